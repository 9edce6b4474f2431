#pragma once
// Reading and writing the text table's source file (data/lanstr/lanstr.txt).
//
// One line per text id:
//     <id>: "<col 0>" / "<col 1>" / "<col 2>" / "<col 3>" / "<col 4>" / "<col 5>" / "<col 6>"
// Every cell is quoted, so a text may itself contain " / ". Inside the quotes
// \n is a line feed, \r a carriage return, \" a double quote and \\ a
// backslash; any other backslash sequence is an error. Every other character,
// spaces included, is part of the text. Empty lines and lines starting with
// '#' are comments. Ids ascend strictly; ids that do not appear are empty.
//
// The build turns this file into constant texts of the program; the file is
// not read at run time.

#include <QString>
#include <QVector>

struct LanStrFileRow
{
    int id = -1;
    QString cells[7];
};

// Parses the whole text of the file. On failure returns false and sets
// *error to "line <n>: <reason>"; *rows is then unspecified.
bool parseLanStrText(const QString& text, int maxId, QVector<LanStrFileRow>* rows, QString* error);
// Reads the file as UTF-8 and parses it.
bool parseLanStrFile(const QString& path, int maxId, QVector<LanStrFileRow>* rows, QString* error);
// The quoted form of one cell (with the quotes), as parseLanStrText reads it.
QString quoteLanStrCell(const QString& text);
