#pragma once
// The constant texts of the UI text table, generated at build time from
// data/lanstr/lanstr.txt (UTF-8, one entry per listed text id, all seven
// languages in column order).

struct LanStrConstRow
{
    int id;
    const char* cells[7];
};

extern const LanStrConstRow kLanStrRows[];
extern const int kLanStrRowCount;
