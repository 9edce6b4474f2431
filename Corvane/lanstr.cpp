#include "lanstr.h"

QString gaLanStr[LANSTR_ROWS * LANSTR_COLS];
int gLan = 0;

void fillLanStrTable()
{
}
