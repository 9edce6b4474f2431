// Settings files written as bytes: the text is the one QSettings writes for
// the same keys, and QSettings reads every value back as it was given. Read
// back from memory: every text reads as QSettings reads it from a file, and a
// read writes nothing.

#include "atomicfile.h"
#include "initext.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>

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
            QVariantMap keys;
            IniText::read(path, &keys);
            const QString got = keys.value("count").toString();
            if (got != value)
                stale << QStringLiteral("%1 read as %2").arg(value, got);
        }
        QVERIFY2(stale.isEmpty(), qPrintable(stale.mid(0, 5).join("; ")));
    }

    // Texts as QSettings or a hand wrote them: each reads as QSettings reads
    // the same bytes from a file.
    void parsesAsQSettings_data()
    {
        QTest::addColumn<QByteArray>("text");
        auto row = [](const char* name, const QByteArray& text) { QTest::newRow(name) << text; };
        row("counter file", "[General]\nlist_allnum=24, 24, 0, 0, 0, 0, 0, 0\ngSyncNGNum=1\nturn=17\n");
        row("no section", "a=1\nb = two words \n");
        row("other sections", "[General]\na=1\n[cam%201]\nb=2\n[%General]\nc=3\n[General]\nd=4\n");
        row("comments and blank lines", "; comment\n\n[General]\n  ; indented comment\na=1 ; not a comment?\n");
        row("crlf and cr", "[General]\r\na=1\r\nb=2\rc=3\r\n");
        row("line continued", "[General]\na=first \\\n  second\nb=x\\\r\ny\n");
        row("quotes", "[General]\na=\"  padded \"\nb=\"x;y,z=w\"\nc=\"open\nd=after\n");
        row("quoted line break", "[General]\na=\"one\ntwo\"\nb=3\n");
        row("lists", "[General]\na=1,2 , 3\nb=\"a,b\", c\nc=,\nd=x,\n");
        row("escapes", "[General]\na=\\a\\b\\f\\n\\r\\t\\v\\\"\\?\\'\\\\\nb=\\x41\\x4g\\101\\0\\q\nc=\\x263a!\n");
        row("escapes at the end", "[General]\na=abc  \\\nb=abc  \\x\nc=abc  \\x41\nd=a  \\n  \n");
        row("key escapes", "[General]\nsub\\key=1\n%41%U263a=2\n%4=3\n%zz=4\nUPPER=5\n");
        row("at forms", "[General]\na=@Invalid()\nb=@@at\nc=@String(x)\nd=@ByteArray(raw)\ne=@Unknown(1)\nf=@, x\ng=@@a, b\n");
        row("latin-1 bytes", "[General]\na=caf\xe9\n");
        row("utf-8 with mark", "\xef\xbb\xbf[General]\na=caf\xc3\xa9\n");
        row("no equals sign", "[General]\njunk\na=1\n");
        row("section without end", "[open\na=1\n");
        row("sections without end", "[\n[\n[x\nb=2\n[General]\na=1\n[y]z\nc=3\n");
        row("duplicate keys", "[General]\na=1\na=2\n");
        row("empty", "");
    }
    void parsesAsQSettings()
    {
        QFETCH(QByteArray, text);
        const QString path = m_dir.filePath(QStringLiteral("parsed-%1.ini").arg(QTest::currentDataTag()));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        const QSettings s(path, QSettings::IniFormat);
        QVariantMap expected;
        for (const QString& key : s.allKeys())
            expected.insert(key, s.value(key));
        QCOMPARE(IniText::parse(text), expected);
    }

    // Every value of the written rows comes back from memory as QSettings
    // gives it back from the file.
    void encodedTextParsesAsQSettings_data() { sameTextAsQSettings_data(); }
    void encodedTextParsesAsQSettings()
    {
        QFETCH(QVariantMap, keys);
        const QString path = m_dir.filePath(QString(QTest::currentDataTag()) + "-parsed.ini");
        QVERIFY(AtomicFile::write(path, IniText::encode(keys)));
        const QSettings s(path, QSettings::IniFormat);
        QVariantMap expected;
        for (const QString& key : s.allKeys())
            expected.insert(key, s.value(key));
        QVariantMap got;
        QCOMPARE(IniText::read(path, &got), AtomicFile::ReadState::Read);
        QCOMPARE(got, expected);
    }

    // A line that opens a section and never closes it is a section line of
    // its own: its bracket is looked for within the line, not through the
    // rest of the text, so that such lines cost what their length costs
    // (the whole rest was searched for each one: 1 MB of them took 98 s).
    // 4 MB of them are read well within a bound some hundred times what
    // that takes on a busy machine; a search through the rest would take
    // half an hour.
    void unclosedSectionsAreReadLineByLine()
    {
        struct Result
        {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            QVariantMap keys;
        };
        const auto result = std::make_shared<Result>();
        const QByteArray text = QByteArray("[\n").repeated(2 * 1024 * 1024) + "[General]\na=1\n";
        // Left to itself if it does not end: the process ends it.
        std::thread([text, result] {
            const QVariantMap keys = IniText::parse(text);
            std::lock_guard<std::mutex> lock(result->mutex);
            result->keys = keys;
            result->finished = true;
            result->done.notify_all();
        }).detach();
        std::unique_lock<std::mutex> lock(result->mutex);
        QVERIFY2(result->done.wait_for(lock, std::chrono::seconds(120), [&] { return result->finished; }),
                 "4 MB of unclosed sections were not read within 120 s");
        QCOMPARE(result->keys, QVariantMap({{QStringLiteral("a"), QStringLiteral("1")}}));
    }

    // A read tells a missing file from one that is there but cannot be read
    // (a folder stands at its name), and leaves no keys but those read.
    void readTellsMissingFromUnreadable()
    {
        QVariantMap keys{{"stale", 1}};
        QCOMPARE(IniText::read(m_dir.filePath(QStringLiteral("missing.ini")), &keys), AtomicFile::ReadState::Missing);
        QVERIFY(keys.isEmpty());
        const QString folder = m_dir.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        keys = {{"stale", 1}};
        QCOMPARE(IniText::read(folder, &keys, &error), AtomicFile::ReadState::Unreadable);
        QVERIFY(keys.isEmpty());
        QVERIFY2(error.contains(QStringLiteral("folder.ini")), qPrintable(error));
    }

    // A full disk with the temp folder unusable (on a one-disk device a full
    // disk fills it too): the file still reads whole, and nothing is made
    // anywhere.
    void readNeedsNoTemporaryFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("counts.ini"));
        QVERIFY(AtomicFile::write(path, IniText::encode({{"gSyncNGNum", 157}, {"list", QStringList{"1", "2"}}})));
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_dir.filePath(QStringLiteral("no-such-folder")).toLocal8Bit());
        // No file may grow meanwhile, as on a full disk (also for root).
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        rlimit none = limit;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        QVariantMap keys;
        const AtomicFile::ReadState state = IniText::read(path, &keys);
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, signal);
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QCOMPARE(state, AtomicFile::ReadState::Read);
        QCOMPARE(keys.value("gSyncNGNum").toInt(), 157);
        QCOMPARE(keys.value("list").toStringList(), QStringList({"1", "2"}));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
};

QTEST_GUILESS_MAIN(TstIniText)
#include "tst_initext.moc"
