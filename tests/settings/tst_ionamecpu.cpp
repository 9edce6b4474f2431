// I/O display names per I/O mode, the processor classification from the
// kernel's processor file, and the display-switching exceptions of config.json.

#include "lanstr.h"
#include "wizardpara.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
QString lan(int id)
{
    return gaLanStr[id * LANSTR_COLS + gLan];
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
} // namespace

class TstIoNameCpu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_origDir = QDir::currentPath();
        fillLanStrTable();
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        gLan = 0;
        for (QString& n : gaName)
            n.clear();
    }

    void cleanup()
    {
        QDir::setCurrent(m_origDir);
        m_dir.reset();
    }

    void fixedModeNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("language");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("mode 0") << 0 << 0 << QList<int>{301, 302, 303, 304, 305, 306, 307, 304};
        QTest::newRow("mode 1") << 1 << 1 << QList<int>{301, 302, 376, 377, 305, 378, 307, 304};
        QTest::newRow("mode 2") << 2 << 2 << QList<int>{379, 380, 381, 382, 378, 306, 307, 304};
    }

    void fixedModeNames()
    {
        QFETCH(int, mode);
        QFETCH(int, language);
        QFETCH(QList<int>, ids);
        gLan = language;
        WizardPara p;
        p.sysFun = mode;
        p.LoadIOName();
        for (int i = 0; i < 8; ++i)
            QCOMPARE(gaName[i], lan(ids[i]));
        for (int i = 8; i < GANAME_COUNT; ++i)
            QCOMPARE(gaName[i], lan(304));
        if (mode == 0)
            QCOMPARE(gaName[1], QStringLiteral("安全门"));
    }

    void customModeNames()
    {
        WizardPara p;
        p.sysFun = 3;
        p.LoadIOName();
        QCOMPARE(gaName[0], QStringLiteral("开模到位"));
        QCOMPARE(gaName[1], lan(302));
        for (int i = 2; i <= 8; ++i)
            QCOMPARE(gaName[i], QStringLiteral("开模到位"));
        QCOMPARE(gaName[9], QStringLiteral("允许合模"));
        QCOMPARE(gaName[11], lan(307));

        const int in[8] = {15, 0, 1, 2, 3, 4, 5, 6};
        const int out[8] = {13, 1, 2, 3, 4, 5, 6, 12};
        std::copy(in, in + 8, p.InputName);
        std::copy(out, out + 8, p.OutputName);
        gLan = 2;
        p.LoadIOName();
        QCOMPARE(gaName[0], QStringLiteral("中子C退"));
        QCOMPARE(gaName[2], QStringLiteral("開模到位"));
        QCOMPARE(gaName[8], QStringLiteral("機械手"));
        QCOMPARE(gaName[9], QStringLiteral("機手動作"));
        QCOMPARE(gaName[10], QStringLiteral("允許頂針"));
        QCOMPARE(gaName[12], QStringLiteral("中子A進"));
        QCOMPARE(gaName[17], QStringLiteral("允許移模"));

        // Russian and Korean use the English column; a choice outside the table gives no name.
        gLan = 6;
        p.InputName[0] = 16;
        p.LoadIOName();
        QCOMPARE(gaName[2], QStringLiteral("Mol op"));
        QCOMPARE(gaName[0], QString());
    }

    void otherModeLeavesTheSpareName()
    {
        WizardPara p;
        p.sysFun = 7;
        p.LoadIOName();
        for (const QString& n : gaName)
            QCOMPARE(n, lan(304));
    }

    void nameFileWins()
    {
        writeFile(QStringLiteral("name.txt"), "Eins\nZwei 'x'\n三\n");
        gaName[12] = QStringLiteral("kept");
        WizardPara p;
        p.sysFun = 0;
        p.LoadIOName();
        QCOMPARE(gaName[0], QStringLiteral("Eins"));
        QCOMPARE(gaName[1], QStringLiteral("Zwei 'x'"));
        QCOMPARE(gaName[2], QStringLiteral("三"));
        for (int i = 3; i < 8; ++i)
            QCOMPARE(gaName[i], QString());
        QCOMPARE(gaName[12], QStringLiteral("kept"));
    }

    void tablesAreConstant()
    {
        QCOMPARE(QList<int>(TriginNo, TriginNo + 8), (QList<int>{1, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(QString::fromUtf8(gInName[7 * IONAME_COLS + 2]), QStringLiteral("復位鍵"));
        QCOMPARE(QString::fromUtf8(gOutName[9 * IONAME_COLS + 4]), QStringLiteral("Rot"));
    }

    void processor_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("generation");
        QTest::addColumn<bool>("ai");
        QTest::newRow("i5-8265U") << "Intel(R) Core(TM) i5-8265U CPU @ 1.60GHz" << "Core" << "i5" << "8265" << 8 << true;
        QTest::newRow("12th gen") << "12th Gen Intel(R) Core(TM) i5-12400" << "Core" << "i5" << "12400" << 12 << true;
        QTest::newRow("1135G7") << "Intel(R) Core(TM) i5-1135G7 @ 2.40GHz" << "Core" << "i5" << "1135G7" << 113 << true;
        QTest::newRow("3470") << "Intel(R) Core(TM) i5-3470 CPU @ 3.20GHz" << "Core" << "i5" << "3470" << 3 << false;
        QTest::newRow("N100") << "Intel(R) N100" << "Core" << "N" << "N100" << 99 << true;
        QTest::newRow("J4125") << "Intel(R) Celeron(R) J4125 CPU @ 2.00GHz" << "Celeron" << "Celeron J4125" << "" << 11 << false;
        QTest::newRow("Ryzen") << "AMD Ryzen 5 5600G with Radeon Graphics" << "Ryzen" << "Ryzen 5" << "" << 5 << false;
        QTest::newRow("Atom") << "Intel(R) Atom(TM) x5-E3940 CPU @ 1.60GHz" << "Atom" << "x5" << "E3940" << 0 << false;
        QTest::newRow("Pentium Silver") << "Intel(R) Pentium(R) Silver N5000 CPU @ 1.10GHz" << "" << "" << "" << 0 << false;
        QTest::newRow("Pentium N") << "Intel(R) Pentium(R) N4200 CPU @ 1.10GHz" << "Pentium" << "Pentium N4200" << "" << 11 << false;
        QTest::newRow("i7 N model") << "Intel(R) Core(TM) i3-N305" << "Core" << "i3" << "N305" << 99 << true;
    }

    void processor()
    {
        QFETCH(QString, model);
        // The kernel repeats the block per logical processor.
        const QByteArray block = "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: " + model.toUtf8()
                                 + "\nflags\t\t: fpu vme\n\n";
        writeFile(QStringLiteral("cpuinfo"), block + block);
        WizardPara p;
        p.loadCpuInfo(QStringLiteral("cpuinfo"));
        QCOMPARE(p.cpuVendor, QStringLiteral("GenuineIntel"));
        QCOMPARE(p.cpuModelName, model);
        QTEST(p.cpuProductLine, "line");
        QTEST(p.cpuSeries, "series");
        QTEST(p.cpuGenerationText, "number");
        QTEST(p.cpuGeneration, "generation");
        QTEST(p.isSupportAI(), "ai");
    }

    void processorWithoutModelName()
    {
        writeFile(QStringLiteral("cpuinfo"), QByteArray("processor\t: 0\nBogoMIPS\t: 48.00\nSerial\t: 00000000abcd\n"));
        WizardPara p;
        p.loadCpuInfo(QStringLiteral("cpuinfo"));
        QVERIFY(p.cpuModelName.isEmpty());
        QVERIFY(p.cpuProductLine.isEmpty());
        QVERIFY(!p.isSupportAI());
        // A missing file keeps the description and is not fatal.
        QTest::ignoreMessage(QtWarningMsg, "Failed to open /proc/cpuinfo");
        p.loadCpuInfo(QStringLiteral("no-such-file"));
        QVERIFY(!p.isSupportAI());
    }

    void processorTextEndsAtZeroByte()
    {
        writeFile(QStringLiteral("cpuinfo"),
                  QByteArray("model name\t: Intel(R) Core(TM) i5-8265U CPU\n") + QByteArray(1, '\0')
                      + "model name\t: AMD Ryzen 7 3700X\n");
        WizardPara p;
        p.loadCpuInfo(QStringLiteral("cpuinfo"));
        QCOMPARE(p.cpuProductLine, QStringLiteral("Core"));
    }

    void displaySwitching_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: no file
        QTest::addColumn<bool>("lcd");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("warning"); // what the log says; empty: nothing
        const QByteArray model = "Intel(R) Celeron(R) J4125 CPU @ 2.00GHz";
        QTest::newRow("no file") << QByteArray() << true << false << "Failed to open file: config.json";
        QTest::newRow("listed") << QByteArray("{\"not_Support_LCD_CPU\":[\"x\",\"" + model + "\"]}") << false << true << "";
        QTest::newRow("other spacing") << QByteArray("{\"not_Support_LCD_CPU\":[\"Intel(R)  Celeron(R) J4125 CPU @ 2.00GHz\"]}") << true << true << "";
        QTest::newRow("number skipped") << QByteArray("{\"not_Support_LCD_CPU\":[5]}") << true << true << "";
        QTest::newRow("no list") << QByteArray("{\"other\":1}") << true << true
                                 << "JSON does not contain 'cpu_list' array.";
        QTest::newRow("not json") << QByteArray("{nope") << true << false << "JSON parse error: unterminated object";
        QTest::newRow("not an object") << QByteArray("[1]") << true << false << "JSON is not an object.";
    }

    void displaySwitching()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, warning);
        if (!config.isEmpty())
            writeFile(QStringLiteral("config.json"), config);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        WizardPara p;
        p.cpuModelName = QStringLiteral("Intel(R) Celeron(R) J4125 CPU @ 2.00GHz");
        p.loadConfigFromJson();
        QTEST(p.isSupportLCD(), "lcd");
        QTEST(!p.configJson.isEmpty(), "loaded");
    }

private:
    QString m_origDir;
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TstIoNameCpu)
#include "tst_ionamecpu.moc"
