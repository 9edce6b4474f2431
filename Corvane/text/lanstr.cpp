#include "lanstr.h"

#include "lanstrrows_p.h"

QString gaLanStr[LANSTR_ROWS * LANSTR_COLS];
int gLan = 0;

void fillLanStrTable()
{
    for (int i = 0; i < kLanStrRowCount; ++i) {
        const LanStrConstRow& row = kLanStrRows[i];
        if (row.id < 0 || row.id >= LANSTR_FILLED_ROWS) {
            continue;
        }
        for (int k = 0; k < LANSTR_COLS; ++k) {
            gaLanStr[row.id * LANSTR_COLS + k] = QString::fromUtf8(row.cells[k]);
        }
    }
}

QVector<QPair<QString, int>> languageListEntries()
{
    static const int kOffered[] = {0, 1, 2, 3, 4, 6};
    QVector<QPair<QString, int>> entries;
    for (const int lan : kOffered) {
        entries.append(qMakePair(gaLanStr[LANSTR_LANGUAGE_NAMES * LANSTR_COLS + lan], lan));
    }
    return entries;
}

QString lanStr(int id, int lan)
{
    if (id < 0 || id >= LANSTR_ROWS || lan < 0 || lan >= LANSTR_COLS)
        return QString();
    return gaLanStr[id * LANSTR_COLS + lan];
}

QString lanStr(int id)
{
    return lanStr(id, gLan);
}
