// The translator files built from the .ts sources load and translate the
// Simplified Chinese tr() texts.
#include <QTranslator>
#include <QtTest>

class TstTranslatorFiles : public QObject
{
    Q_OBJECT
private slots:
    void filesLoadAndTranslate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("colourSpot");
        QTest::newRow("en") << "trans_en_US.qm" << "Color Spot";
        QTest::newRow("ja") << "trans_ja_JP.qm" << QString::fromUtf8("色斑点検出");
        QTest::newRow("vi") << "trans_vi_VN.qm" << QString::fromUtf8("Đốm màu");
        QTest::newRow("ko") << "trans_ko_KR.qm" << QString::fromUtf8("색상 반점");
    }
    void filesLoadAndTranslate()
    {
        QFETCH(QString, file);
        QFETCH(QString, colourSpot);
        const QString path = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/Translator/" + file;
        QTranslator t;
        QVERIFY2(t.load(path), qPrintable(path));
        QCOMPARE(t.translate("CammerSingleton", "颜色斑点"), colourSpot);
        QVERIFY(!t.translate("CammerSingleton", "AI缺陷").isEmpty());
        QVERIFY(!t.translate("CammerSingleton", "温度检测").isEmpty());
        QVERIFY(t.translate("CammerSingleton", "no such text").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTranslatorFiles)
#include "tst_translatorfiles.moc"
