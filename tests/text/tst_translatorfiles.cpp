// The translator files: every entry of each .ts source is translated, keeps
// the placeholders of its Simplified Chinese source text, and the .qm built
// from it gives that translation.
#include "placeholders.h"

#include <QFile>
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
private slots:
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
};

QTEST_GUILESS_MAIN(TstTranslatorFiles)
#include "tst_translatorfiles.moc"
