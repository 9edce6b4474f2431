// The translator files: every entry of each .ts source is translated, keeps
// the placeholders of its Simplified Chinese source text, and the .qm built
// from it gives that translation; every text the program passes through tr()
// has one in each of them.
#include "placeholders.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct TsEntry
{
    QString context;
    QString source;
    QString translation;
    bool unfinished = false;
};

QVector<TsEntry> readTs(const QString& path, QString* error)
{
    QVector<TsEntry> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return entries;
    }
    QXmlStreamReader xml(&f);
    QString context;
    TsEntry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                entry = TsEntry();
                entry.context = context;
            } else if (xml.name() == QLatin1String("source")) {
                entry.source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                entry.unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                entry.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            entries.append(entry);
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
    }
    return entries;
}

} // namespace

class TstTranslatorFiles : public QObject
{
    Q_OBJECT
    // Every text of the program's sources that Qt's own extractor finds.
    QVector<TsEntry> m_programTexts;

private slots:
    void initTestCase()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ts = dir.filePath("program.ts");
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(CORVANE_LUPDATE),
                      {"-locations", "none", qEnvironmentVariable("CORVANE_SOURCE_DIR") + "/Corvane", "-ts", ts});
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAll().constData());
        QString error;
        m_programTexts = readTs(ts, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Far more than the handful a broken scan would give.
        QVERIFY2(m_programTexts.size() > 300, qPrintable(QString::number(m_programTexts.size())));
    }

    void filesLoadAndTranslate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("colourSpot");
        QTest::newRow("en") << "trans_en_US" << "Color Spot";
        QTest::newRow("ja") << "trans_ja_JP" << QString::fromUtf8("色斑点検出");
        QTest::newRow("vi") << "trans_vi_VN" << QString::fromUtf8("Đốm màu");
        QTest::newRow("ko") << "trans_ko_KR" << QString::fromUtf8("색상 반점");
    }
    void filesLoadAndTranslate()
    {
        QFETCH(QString, name);
        QFETCH(QString, colourSpot);
        const QString ts = qEnvironmentVariable("CORVANE_SOURCE_DIR") + "/data/Translator/" + name + ".ts";
        const QString qm = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/Translator/" + name + ".qm";

        QString error;
        const QVector<TsEntry> entries = readTs(ts, &error);
        QVERIFY2(error.isEmpty(), qPrintable(ts + ": " + error));
        QVERIFY(!entries.isEmpty());

        QTranslator t;
        QVERIFY2(t.load(qm), qPrintable(qm));
        for (const TsEntry& e : entries) {
            const QString where = e.context + "/" + e.source;
            QVERIFY2(!e.unfinished && !e.translation.isEmpty(), qPrintable(where));
            QVERIFY2(placeholders(e.translation) == placeholders(e.source), qPrintable(where));
            QCOMPARE(t.translate(e.context.toUtf8().constData(), e.source.toUtf8().constData()), e.translation);
        }
        QCOMPARE(t.translate("CammerSingleton", "颜色斑点"), colourSpot);
        QVERIFY(t.translate("CammerSingleton", "no such text").isEmpty());
    }

    // English translations that once read wrong.
    void englishReadsRight_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("english");
        QTest::newRow("nobody logged in") << "QObject" << QString::fromUtf8("未登录") << "Not logged in";
    }
    void englishReadsRight()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, english);
        QTranslator t;
        QVERIFY(t.load(qEnvironmentVariable("CORVANE_BUILD_DIR") + "/Translator/trans_en_US.qm"));
        QCOMPARE(t.translate(context.toUtf8().constData(), source.toUtf8().constData()), english);
    }

    // A text without a translation shows in Chinese whatever the language
    // (the network dialog's title, its check box and its cancel button did).
    void everyProgramTextIsTranslated_data() { filesLoadAndTranslate_data(); }
    void everyProgramTextIsTranslated()
    {
        QFETCH(QString, name);
        const QString qm = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/Translator/" + name + ".qm";
        QTranslator t;
        QVERIFY2(t.load(qm), qPrintable(qm));
        QStringList missing;
        for (const TsEntry& e : qAsConst(m_programTexts))
            if (t.translate(e.context.toUtf8().constData(), e.source.toUtf8().constData()).isEmpty())
                missing << e.context + "/" + e.source;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TstTranslatorFiles)
#include "tst_translatorfiles.moc"
