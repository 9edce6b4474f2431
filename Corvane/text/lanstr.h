#pragma once
// The UI text table: row = text id, column = language (0 Simplified Chinese,
// 1 English, 2 Traditional Chinese, 3 Japanese, 4 Vietnamese, 5 Russian,
// 6 Korean). Read as gaLanStr[id * 7 + gLan]; an empty cell shows as empty text.

#include <QPair>
#include <QString>
#include <QVector>

constexpr int LANSTR_ROWS = 2048;
constexpr int LANSTR_COLS = 7;
// Rows 0..LANSTR_FILLED_ROWS-1 may hold texts; the rest stay empty.
constexpr int LANSTR_FILLED_ROWS = 749;
// The row of the language names, read by fixed column (one name per language).
constexpr int LANSTR_LANGUAGE_NAMES = 317;

extern QString gaLanStr[LANSTR_ROWS * LANSTR_COLS];
extern int gLan;

// The text of row id in the current language (gLan); empty for an id or a
// language outside the table, so a bad id never reads past it.
QString lanStr(int id);
// The text of row id in the given language column; empty outside the table.
QString lanStr(int id, int lan);

// Fills rows 0..LANSTR_FILLED_ROWS-1 from the program's constant texts; called once at start-up.
void fillLanStrTable();

// The entries of the settings dialog's language list, in order: the name of
// each offered language in its own column of the language-name row, and that
// language's index (0, 1, 2, 3, 4, 6; Russian is not offered). Independent of
// gLan. Needs fillLanStrTable() to have run.
QVector<QPair<QString, int>> languageListEntries();
