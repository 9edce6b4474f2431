// Case tables of tst_lanstrfile, kept apart because they are written as raw
// string literals, which moc does not read.
#include <QtTest>

void lanStrFileReadCases()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");
    const QStringList seven{"a", "b", "c", "d", "e", "f", "g"};
    QTest::newRow("plain") << R"(5: "a" / "b" / "c" / "d" / "e" / "f" / "g")" << seven;
    QTest::newRow("empty cells") << R"(5: "" / "" / "c" / "" / "" / "" / "")"
                                 << QStringList{"", "", "c", "", "", "", ""};
    QTest::newRow("slash inside") << R"(5: "%1 / %2" / " / " / "c / " / "d" / "e" / "f" / "g")"
                                  << QStringList{"%1 / %2", " / ", "c / ", "d", "e", "f", "g"};
    QTest::newRow("escapes") << R"(5: "x\ny" / "a\r\n b" / "say \"ok\"" / "back\\slash" / "\\n" / "\"" / "\\")"
                             << QStringList{"x\ny", "a\r\n b", "say \"ok\"", "back\\slash", "\\n", "\"", "\\"};
    QTest::newRow("quoted separator") << R"(5: "\" / \"" / "b" / "c" / "d" / "e" / "f" / "g")"
                                      << QStringList{"\" / \"", "b", "c", "d", "e", "f", "g"};
    QTest::newRow("padding") << R"(5: "  a " / " b" / "c  " / "d" / "e" / "f" / "g")"
                             << QStringList{"  a ", " b", "c  ", "d", "e", "f", "g"};
}

void lanStrFileBrokenCases()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("six cells") << R"(1: "a" / "b" / "c" / "d" / "e" / "f")" << "line 1: expected ' / ' before text 7";
    QTest::newRow("eight cells") << R"(1: "a" / "b" / "c" / "d" / "e" / "f" / "g" / "h")" << "line 1: unexpected text after the seventh text";
    QTest::newRow("bare quote") << R"(1: "a"b" / "b" / "c" / "d" / "e" / "f" / "g")" << "line 1: expected ' / ' before text 2";
    QTest::newRow("unknown escape") << R"(1: "a\t" / "b" / "c" / "d" / "e" / "f" / "g")" << "line 1: unknown escape '\\t'";
    QTest::newRow("unterminated") << "1: \"a\" / \"b" << "line 1: unterminated text";
    QTest::newRow("trailing space") << R"(1: "a" / "b" / "c" / "d" / "e" / "f" / "g" )" << "line 1: unexpected text after the seventh text";
    QTest::newRow("bad id") << R"(x: "a" / "b" / "c" / "d" / "e" / "f" / "g")" << "line 1: bad id 'x'";
    QTest::newRow("negative id") << R"(-1: "a" / "b" / "c" / "d" / "e" / "f" / "g")" << "line 1: bad id '-1'";
    QTest::newRow("id too high") << R"(680: "a" / "b" / "c" / "d" / "e" / "f" / "g")" << "line 1: id 680 is above 679";
    QTest::newRow("no separator after id") << R"(1:"a" / "b" / "c" / "d" / "e" / "f" / "g")" << "line 1: expected ': '";
    QTest::newRow("repeated id") << "2: \"\" / \"\" / \"\" / \"\" / \"\" / \"\" / \"\"\n# x\n2: \"\" / \"\" / \"\" / \"\" / \"\" / \"\" / \"\""
                                 << "line 3: id 2 does not ascend";
}
