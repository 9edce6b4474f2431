#pragma once
// The UI text table: row = text id, column = language (0 Simplified Chinese,
// 1 English, 2 Traditional Chinese, 3 Japanese, 4 Vietnamese, 5 Russian,
// 6 Korean). Read as gaLanStr[id * 7 + gLan]; an empty cell shows as empty text.

#include <QString>

constexpr int LANSTR_ROWS = 2048;
constexpr int LANSTR_COLS = 7;

extern QString gaLanStr[LANSTR_ROWS * LANSTR_COLS];
extern int gLan;

// Fills rows 0..679 from the program's constant texts; called once at start-up.
void fillLanStrTable();
