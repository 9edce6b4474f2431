// The UI text table as the program holds it after start-up.
#include "lanstr.h"
#include "lanstrfile.h"
#include "placeholders.h"

#include <QSet>
#include <QtTest>

namespace {

enum Lan { ZH = 0, EN = 1, TW = 2, JA = 3, VI = 4, RU = 5, KO = 6 };

const QString& cell(int id, int lan)
{
    return gaLanStr[id * LANSTR_COLS + lan];
}

// Ids that hold no text.
const QSet<int> kUnlisted{153, 321, 322, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 578, 632, 633,
                          634, 635, 636, 637, 638, 639, 648, 689, 690, 691, 692, 693, 694, 695, 696, 697, 698,
                          699, 702, 703, 704, 705, 706, 707, 708, 709, 722, 723, 724, 725, 726, 727,
                          728, 729, 739, 740, 741, 742, 743, 744};
// Ids above 138 that have a Russian text.
const QSet<int> kRussianAbove138{179, 183, 184, 190, 192, 193, 194, 201, 219, 394, 395, 427, 513, 515, 562,
                                  574, 594, 595, 604, 659, 680, 681, 682, 683, 684, 685, 686, 687, 688, 700,
                                  701, 710, 711, 712, 713, 714, 715, 716, 717, 718, 719, 720, 721, 730, 731, 732,
                                  733, 734, 735, 736, 737, 738, 745, 746, 747, 748};
// Pieces of records that are joined to names without a blank in
// between: the languages that put blanks between words carry their own.
const QSet<int> kJoinedPieces{82, 83, 84, 139};
// The languages the settings dialog's language list offers (Russian is not).
const int kOffered[] = {ZH, EN, TW, JA, VI, KO};
// Rows whose seven texts are fixed because they are compared, stored or read
// by fixed column; their wording is checked as given, not against the Chinese.
const QSet<int> kFixedRows{15, 17, 21, 25, 158, 159, 317, 392, 393, 398, 441, 442, 521, 626};

// Letters of the text that belong to another language's script than the
// column's, in order.
QString foreignLetters(const QString& text, int lan)
{
    static const QString vietnameseOnly = QString::fromUtf8("ăĂđĐơƠưƯ");
    QString out;
    for (const QChar c : text) {
        const QChar::Script script = c.script();
        const bool han = script == QChar::Script_Han;
        const bool kana = script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
        const bool hangul = script == QChar::Script_Hangul;
        const bool cyrillic = script == QChar::Script_Cyrillic;
        const bool vietnamese = vietnameseOnly.contains(c) || (c.unicode() >= 0x1EA0 && c.unicode() <= 0x1EF9);
        if ((han && lan != ZH && lan != TW && lan != JA) || (kana && lan != JA) || (hangul && lan != KO)
            || (cyrillic && lan != RU) || (vietnamese && lan != VI)) {
            out += c;
        }
    }
    return out;
}

bool isListed(int id)
{
    return id < LANSTR_FILLED_ROWS && !kUnlisted.contains(id);
}

// The sequence of line breaks: "n" for LF alone, "rn" for CR LF, "r" for CR alone.
QStringList lineBreaks(const QString& s)
{
    QStringList out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\r')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\n')) {
                out << "rn";
                ++i;
            } else {
                out << "r";
            }
        } else if (s[i] == QLatin1Char('\n')) {
            out << "n";
        }
    }
    return out;
}

int leadingSpaces(const QString& s)
{
    int n = 0;
    while (n < s.size() && s[n] == QLatin1Char(' ')) {
        ++n;
    }
    return n;
}

int trailingSpaces(const QString& s)
{
    int n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == QLatin1Char(' ')) {
        ++n;
    }
    return n;
}

} // namespace

class TstLanStr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fillLanStrTable();
    }

    void trickyRowsAreExact_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("lan");
        QTest::addColumn<QString>("text");
        QTest::newRow("LF inside") << 1 << int(ZH) << QString::fromUtf8("区域参数文件错误，请还原\n参数组或联系供应商！");
        QTest::newRow("CR LF inside") << 1 << int(EN)
                                      << "Regional parameter file error, \r\n please restore the Parameter Group \r\n or contact the supplier!";
        QTest::newRow("quotes inside") << 68 << int(ZH) << QString::fromUtf8("若要删除第一张模板，请按\"重新取样\"！");
        QTest::newRow("quotes inside en") << 296 << int(EN) << "Please click on \"OK\" to exit!";
        QTest::newRow("slash inside") << 314 << int(ZH) << QString::fromUtf8("%1最近NG %2 / %3");
        QTest::newRow("slash inside en") << 316 << int(EN) << "NG %1 / Total %2      FPS %3";
        QTest::newRow("slash inside 549") << 549 << int(ZH) << QString::fromUtf8("早班 / 晚班");
        QTest::newRow("padding both sides") << 16 << int(ZH) << QString::fromUtf8(" 保    留 ");
        QTest::newRow("leading padding") << 43 << int(ZH) << QString::fromUtf8("    %1 号相机");
        QTest::newRow("trailing space en") << 55 << int(EN) << "Del This ROI ";
        QTest::newRow("inner padding") << 173 << int(ZH) << QString::fromUtf8("     无   ");
        QTest::newRow("LF in key caption") << 158 << int(VI) << QString::fromUtf8("Chữ\n hoa");
        QTest::newRow("LF in key caption 442") << 442 << int(VI) << QString::fromUtf8("Ký\n tự");
        QTest::newRow("arrow") << 212 << int(EN) << QString::fromUtf8("Live↔Temp");
        QTest::newRow("type 0 Russian") << 25 << int(RU) << QString::fromUtf8("Детектор дефектов");
        QTest::newRow("type 4 Russian") << 392 << int(RU) << QString();
        QTest::newRow("type 8 Korean") << 626 << int(KO) << QString::fromUtf8("검은 반점의 수");
        QTest::newRow("type 2 Vietnamese") << 17 << int(VI) << QString::fromUtf8("bỏ qua khu vực");
        QTest::newRow("type 7 Japanese") << 521 << int(JA) << QString::fromUtf8("白斑点の数");
        QTest::newRow("last row") << 679 << int(ZH) << QString::fromUtf8("温度类型");
    }
    void trickyRowsAreExact()
    {
        QFETCH(int, id);
        QFETCH(int, lan);
        QFETCH(QString, text);
        QCOMPARE(cell(id, lan), text);
    }

    // Each language is listed under its own name.
    void languageNameRowHasSevenCells()
    {
        const QStringList expected{QString::fromUtf8("简体中文"), "English", QString::fromUtf8("繁體中文"),
                                   QString::fromUtf8("日本語"), QString::fromUtf8("Tiếng Việt"), QString(),
                                   QString::fromUtf8("한국어")};
        for (int k = 0; k < LANSTR_COLS; ++k) {
            QCOMPARE(cell(317, k), expected.at(k));
        }
    }

    void languageListReadsFixedColumns()
    {
        const int saved = gLan;
        for (const int lan : {0, 1, 5, 6}) {
            gLan = lan;
            const QVector<QPair<QString, int>> entries = languageListEntries();
            QCOMPARE(entries.size(), 6);
            const int indexes[] = {0, 1, 2, 3, 4, 6};
            for (int i = 0; i < 6; ++i) {
                QCOMPARE(entries[i].second, indexes[i]);
                QCOMPARE(entries[i].first, cell(317, indexes[i]));
                QVERIFY(!entries[i].first.isEmpty());
            }
        }
        gLan = saved;
    }

    void unlistedIdsAreEmpty()
    {
        for (int id = 0; id < LANSTR_ROWS; ++id) {
            if (isListed(id)) {
                continue;
            }
            for (int k = 0; k < LANSTR_COLS; ++k) {
                QVERIFY2(cell(id, k).isEmpty(), qPrintable(QStringLiteral("id %1 language %2").arg(id).arg(k)));
            }
        }
    }

    // Every language the language list offers has a text wherever Chinese has one.
    void everyOfferedLanguageHasEveryText()
    {
        int checked = 0;
        for (int id = 0; id < LANSTR_FILLED_ROWS; ++id) {
            if (!isListed(id)) {
                continue;
            }
            QVERIFY2(!cell(id, ZH).isEmpty(), qPrintable(QStringLiteral("id %1").arg(id)));
            for (const int k : kOffered) {
                QVERIFY2(!cell(id, k).isEmpty(), qPrintable(QStringLiteral("id %1 language %2").arg(id).arg(k)));
                ++checked;
            }
        }
        QVERIFY(checked > 3500);
    }

    // No column holds letters of another language's script: Han only in the
    // two Chinese columns and Japanese, kana only in Japanese, Hangul only in
    // Korean, Cyrillic only in Russian, Vietnamese-only letters only in
    // Vietnamese.
    void scriptsBelongToTheirLanguage()
    {
        for (int id = 0; id < LANSTR_FILLED_ROWS; ++id) {
            for (int k = 0; k < LANSTR_COLS; ++k) {
                const QString foreign = foreignLetters(cell(id, k), k);
                QVERIFY2(foreign.isEmpty(), qPrintable(QStringLiteral("id %1 language %2: \"%3\" holds \"%4\"")
                                                           .arg(id)
                                                           .arg(k)
                                                           .arg(cell(id, k), foreign)));
            }
        }
    }

    // Filled with as many values as the Chinese text takes, every text of
    // every language shows each value once and keeps no placeholder.
    void placeholdersAreFilledInEveryLanguage()
    {
        int checked = 0;
        for (int id = 0; id < LANSTR_FILLED_ROWS; ++id) {
            const int n = placeholders(cell(id, ZH)).size();
            QStringList values;
            for (int i = 1; i <= n; ++i) {
                values << QStringLiteral("<value %1>").arg(i);
            }
            for (int k = 0; k < LANSTR_COLS; ++k) {
                const QString& t = cell(id, k);
                if (t.isEmpty()) {
                    continue;
                }
                const QString where = QStringLiteral("id %1 language %2: \"%3\"").arg(id).arg(k).arg(t);
                QVERIFY2(placeholders(t) == placeholders(cell(id, ZH)), qPrintable(where));
                QString filled = t;
                for (const QString& v : values) {
                    filled = filled.arg(v);
                }
                static const QRegularExpression unfilled(QStringLiteral("%\\d"));
                QVERIFY2(!filled.contains(unfilled), qPrintable(where + " -> " + filled));
                for (const QString& v : values) {
                    QVERIFY2(filled.count(v) == 1, qPrintable(where + " -> " + filled));
                }
                ++checked;
            }
        }
        QVERIFY(checked > 4000);
    }

    // Texts an operator reads that once said something else.
    void textsReadRight_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("lan");
        QTest::addColumn<QString>("text");
        QTest::newRow("group name label") << 557 << int(EN) << "Product name:";
        QTest::newRow("OK count") << 542 << int(EN) << "Total OK";
        QTest::newRow("NG count") << 543 << int(EN) << "Total NG";
        QTest::newRow("motion correction") << 176 << int(EN) << "Motion correction";
        QTest::newRow("alarm after the camera list") << 152 << int(EN) << " Alarm";
        QTest::newRow("shifts") << 549 << int(EN) << "Morning Shift / Night Shift";
        QTest::newRow("group restored") << 286 << int(EN) << "Restore the parameter group to %1";
        QTest::newRow("statistics button, as the others on the bar") << 541 << int(EN) << "Statistics";
        QTest::newRow("all cameras in the area editor") << 44 << int(EN) << "All Cameras";
        QTest::newRow("all cameras on the statistics tab") << 585 << int(EN) << "All Cameras";
        QTest::newRow("start-up record") << 150 << int(EN) << "The system is ready, cameras: %1";
        QTest::newRow("resample record after a camera") << 139 << int(EN) << ": templates resampled";
        QTest::newRow("filter size box") << 22 << int(EN) << "Filter Size";
        QTest::newRow("alarm area box") << 24 << int(EN) << "Alarm Area";
        QTest::newRow("heading of the two boxes") << 333 << int(EN) << "Use the same Filter Size and Alarm Area";
        QTest::newRow("user level beside the user name") << 289 << int(EN) << "User level";
        QTest::newRow("server address, as the other languages name it") << 602 << int(EN) << "Server IP:";
        QTest::newRow("nobody logged in") << 156 << int(EN) << "Not logged in";
        QTest::newRow("mould-close output") << 305 << int(EN) << "Clamp";
        QTest::newRow("mould-close output in the back-out list") << 407 << int(EN) << "    Clamp";
        QTest::newRow("the device's name on the platform page") << 600 << int(EN) << "Device name";
        QTest::newRow("fixed address mode of a card") << 608 << int(EN) << "Static";
    }

    // The heading above the common filter-size and alarm-area boxes names
    // them as their captions do, in every offered language.
    void headingNamesItsBoxes()
    {
        for (const int k : kOffered) {
            const QString heading = cell(333, k);
            for (const int box : {22, 24})
                QVERIFY2(heading.contains(cell(box, k).trimmed(), Qt::CaseInsensitive),
                         qPrintable(QStringLiteral("language %1: \"%2\" without \"%3\"").arg(k).arg(heading, cell(box, k))));
        }
    }

    // The resample record joins a camera text and text 139; in the languages
    // that put blanks between words the two do not run together.
    void joinedRecordKeepsItsWordsApart()
    {
        for (const int k : {EN, VI, KO}) {
            for (const QString& camera : {cell(585, k), cell(586, k).arg(2)}) {
                const QString record = camera + cell(139, k);
                const QChar last = camera.at(camera.size() - 1);
                const QChar next = cell(139, k).at(0);
                QVERIFY2(!last.isLetterOrNumber() || !next.isLetterOrNumber(),
                         qPrintable(QStringLiteral("language %1: \"%2\"").arg(k).arg(record)));
            }
        }
    }
    void textsReadRight()
    {
        QFETCH(int, id);
        QFETCH(int, lan);
        QFETCH(QString, text);
        QCOMPARE(cell(id, lan), text);
    }

    void russianOnlyWhereItBelongs()
    {
        for (int id = 0; id < LANSTR_FILLED_ROWS; ++id) {
            if (!isListed(id)) {
                continue;
            }
            const QString where = QStringLiteral("id %1").arg(id);
            if (kFixedRows.contains(id)) {
                continue; // given texts, checked above
            }
            QVERIFY2(cell(id, RU).isEmpty() == (id > 138 && !kRussianAbove138.contains(id)), qPrintable(where));
        }
        // With Russian chosen, the stored names of types 4 to 8 are all empty.
        for (const int id : {392, 393, 398, 521, 626}) {
            QVERIFY(cell(id, RU).isEmpty());
        }
    }

    // Every translation keeps the placeholders, the line breaks and the
    // leading/trailing padding of its Simplified Chinese text.
    void translationsKeepPlaceholdersBreaksAndPadding()
    {
        int checked = 0;
        for (int id = 0; id < LANSTR_FILLED_ROWS; ++id) {
            if (!isListed(id) || kFixedRows.contains(id)) {
                continue;
            }
            const QString& zh = cell(id, ZH);
            for (const int k : {TW, JA, VI, RU, KO}) {
                const QString& t = cell(id, k);
                if (t.isEmpty()) {
                    continue;
                }
                const QString where = QStringLiteral("id %1 language %2: \"%3\"").arg(id).arg(k).arg(t);
                QVERIFY2(placeholders(t) == placeholders(zh), qPrintable(where + " placeholders"));
                QVERIFY2(lineBreaks(t) == lineBreaks(zh), qPrintable(where + " line breaks"));
                if (kJoinedPieces.contains(id)) {
                    ++checked;
                    continue;
                }
                QVERIFY2(leadingSpaces(t) == leadingSpaces(zh), qPrintable(where + " leading spaces"));
                QVERIFY2(trailingSpaces(t) == trailingSpaces(zh), qPrintable(where + " trailing spaces"));
                ++checked;
            }
        }
        QVERIFY(checked > 2500);
    }

    // The compiled table holds exactly the texts of the checked-in file.
    void tableMatchesSourceFile()
    {
        const QString path = qEnvironmentVariable("CORVANE_SOURCE_DIR") + "/data/lanstr/lanstr.txt";
        QVector<LanStrFileRow> rows;
        QString error;
        QVERIFY2(parseLanStrFile(path, LANSTR_FILLED_ROWS - 1, &rows, &error), qPrintable(error));
        QSet<int> seen;
        for (const LanStrFileRow& row : rows) {
            seen.insert(row.id);
            for (int k = 0; k < LANSTR_COLS; ++k) {
                QCOMPARE(cell(row.id, k), row.cells[k]);
            }
        }
        for (int id = 0; id < LANSTR_FILLED_ROWS; ++id) {
            QCOMPARE(seen.contains(id), isListed(id));
        }
    }
};

QTEST_GUILESS_MAIN(TstLanStr)
#include "tst_lanstr.moc"
