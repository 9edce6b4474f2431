// Settings files written as bytes: the text is the one QSettings writes for
// the same keys, and QSettings reads every value back as it was given.

#include "atomicfile.h"
#include "initext.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TstIniText : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QByteArray writtenByQSettings(const QVariantMap& keys, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        {
            QSettings s(path, QSettings::IniFormat);
            for (auto it = keys.begin(); it != keys.end(); ++it)
                s.setValue(it.key(), it.value());
        }
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void sameTextAsQSettings_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QVariantMap subscribers;
        subscribers.insert("127.0.0.1;8080;detected_info", qint64(1717000000123));
        subscribers.insert("10.0.0.5;9\"0;detected_picture", qint64(5));
        QTest::newRow("counters") << QVariantMap{
            {"list_allnum", QStringList{"24", "24", "0", "0", "0", "0", "0", "0"}},
            {"list_failnum", QStringList{"0", "1", "0", "0", "0", "0", "0", "0"}},
            {"gSyncNGNum", 1},
            {"list_allcyclenum", QStringList{"12", "12", "0", "0", "0", "0", "0", "0"}},
            {"list_failcyclenum", QStringList{"0", "1", "0", "0", "0", "0", "0", "0"}},
            {"gSyncNGcycleNum", 1}};
        QTest::newRow("subscriber map") << QVariantMap{{"subscriber_groups", subscribers}};
        QTest::newRow("empty map") << QVariantMap{{"subscriber_groups", QVariantMap()}};
        QTest::newRow("strings that need escapes") << QVariantMap{
            {"quotes", QString("a \"b\" \\c")},
            {"separators", QString("x;y,z=w")},
            {"blanks at the ends", QString("  padded ")},
            {"at sign", QString("@Variant(not one)")},
            {"controls", QString("tab\tline\nnul").append(QChar(0)).append("0f")},
            {"hex after escape", QString("\x01" "abc")},
            {"unicode", QString::fromUtf8("检测 Ünï")},
            {"empty", QString()}};
        QTest::newRow("lists") << QVariantMap{
            {"none", QStringList()},
            {"one", QStringList{"only"}},
            {"with commas", QStringList{"a,b", " c", "@d"}}};
        QTest::newRow("other types") << QVariantMap{
            {"bytes", QByteArray("\0\x01\xff raw", 8)},
            {"flag", true},
            {"number", -42},
            {"large", qint64(1) << 40},
            {"fraction", 2.5},
            {"nested list", QVariantList{1, QString("two"), QVariantList{3}}}};
    }
    void sameTextAsQSettings()
    {
        QFETCH(QVariantMap, keys);
        QCOMPARE(QString::fromLatin1(IniText::encode(keys)),
                 QString::fromLatin1(writtenByQSettings(keys, QString(QTest::currentDataTag()) + ".ini")));
    }

    void readsBackAsGiven_data() { sameTextAsQSettings_data(); }
    void readsBackAsGiven()
    {
        QFETCH(QVariantMap, keys);
        const QString path = m_dir.filePath(QString(QTest::currentDataTag()) + "-encoded.ini");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(IniText::encode(keys));
        }
        const QSettings s(path, QSettings::IniFormat);
        QCOMPARE(s.status(), QSettings::NoError);
        QCOMPARE(s.allKeys().size(), keys.size());
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QVariant got = s.value(it.key());
            if (it.value().userType() == QMetaType::QStringList)
                QCOMPARE(got.toStringList(), it.value().toStringList());
            else if (it.value().userType() == QMetaType::QVariantMap || it.value().userType() == QMetaType::QVariantList
                     || it.value().userType() == QMetaType::QByteArray)
                QCOMPARE(got, it.value());
            else
                QCOMPARE(got.toString(), it.value().toString());
        }
    }

    // A file replaced many times in quick succession by one of the same size
    // (a counter going from 1 to 2) reads back as the newest every time, as
    // the counter file must when the cycle writes it twice within one tick of
    // the file system's clock (QSettings alone gives the older text back).
    void replacedFileReadsAsTheNewest()
    {
        const QString path = m_dir.filePath(QStringLiteral("replaced.ini"));
        QStringList stale;
        for (int i = 0; i < 2000; ++i) {
            const QString value = QString::number(i % 10);
            QVERIFY(AtomicFile::write(path, IniText::encode({{"count", value}})));
            const QString got = IniText::read(path).value("count").toString();
            if (got != value)
                stale << QStringLiteral("%1 read as %2").arg(value, got);
        }
        QVERIFY2(stale.isEmpty(), qPrintable(stale.mid(0, 5).join("; ")));
        QVERIFY(IniText::read(m_dir.filePath(QStringLiteral("missing.ini"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstIniText)
#include "tst_initext.moc"
