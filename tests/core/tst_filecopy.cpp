// Checked in-process copies: whole files or nothing, trees without links,
// never a write through a link, links removed as links.

#include "filecopy.h"
#include "filefixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace filefixture;

class TstFileCopy : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString at(const QString& rel) const { return m_dir.filePath(rel); }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        for (const QString& e : QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            FileCopy::removePath(at(e));
    }

    void fileArrivesWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("small") << 17;
        QTest::newRow("larger than one read") << (3 << 20) + 5;
    }
    void fileArrivesWhole()
    {
        QFETCH(int, size);
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 31 + 7);
        put(at("src.bin"), data);
        QVERIFY(QFile::setPermissions(at("src.bin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        put(at("dst.bin"), QByteArray(size + 100, 'x')); // longer: must be cut
        QString error;
        QVERIFY2(FileCopy::copyFile(at("src.bin"), at("dst.bin"), &error), qPrintable(error));
        QCOMPARE(get(at("dst.bin")), data);
        // A new file takes the source's permissions.
        QVERIFY2(FileCopy::copyFile(at("src.bin"), at("new.bin"), &error), qPrintable(error));
        QCOMPARE(get(at("new.bin")), data);
        QVERIFY(QFileInfo(at("new.bin")).isExecutable());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("missing source") << "nothing" << "dst";
        QTest::newRow("folder as source") << "folder" << "dst";
        QTest::newRow("target is a link") << "src" << "link";
    }
    void refusals()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        put(at("src"), "S");
        put(at("victim"), "V");
        QDir().mkpath(at("folder"));
        QVERIFY(QFile::link(at("victim"), at("link")));
        QString error;
        QVERIFY(!FileCopy::copyFile(at(from), at(to), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(get(at("victim")), QByteArray("V"));
        QVERIFY(!QFileInfo::exists(at("dst")));
        error.clear();
        QVERIFY(!FileCopy::copyFileAtomic(at(from), at(to), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(get(at("victim")), QByteArray("V"));
        QVERIFY(FileCopy::isLink(at("link")));
    }

    void atomicCopyKeepsTheOldFileOnFailure()
    {
        put(at("old"), "previous");
        QVERIFY(!FileCopy::copyFileAtomic(at("nothing"), at("old")));
        QCOMPARE(get(at("old")), QByteArray("previous"));
        put(at("new"), "replacement");
        QVERIFY(FileCopy::copyFileAtomic(at("new"), at("old")));
        QCOMPARE(get(at("old")), QByteArray("replacement"));
        // No temporary file stays behind.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"new", "old"}));
    }

    void treeLeavesOutLinks()
    {
        put(at("src/a.txt"), "A");
        put(at("src/sub/deeper/b.bmp"), QByteArray(5000, 'b'));
        put(at("src/.hidden"), "H");
        put(at("outside/secret"), "S");
        QVERIFY(QFile::link(at("outside/secret"), at("src/filelink")));
        QVERIFY(QFile::link(at("outside"), at("src/dirlink")));
        FileCopy::TreeResult r;
        QVERIFY2(FileCopy::copyTree(at("src"), at("dst"), &r), qPrintable(r.error));
        QCOMPARE(r.files, 3);
        QCOMPARE(r.bytes, qint64(5002));
        QCOMPARE(r.skipped.size(), 2);
        QVERIFY(!QFileInfo::exists(at("dst/filelink")) && !FileCopy::isLink(at("dst/filelink")));
        QVERIFY(!QFileInfo::exists(at("dst/dirlink")));
        QFile::remove(at("src/filelink"));
        QFile::remove(at("src/dirlink"));
        QVERIFY(sameTree(at("src"), at("dst")));
    }

    void treeNeverWritesThroughALink()
    {
        put(at("src/sub/x"), "X");
        QDir().mkpath(at("dst"));
        QDir().mkpath(at("elsewhere"));
        QVERIFY(QFile::link(at("elsewhere"), at("dst/sub")));
        FileCopy::TreeResult r;
        QVERIFY(!FileCopy::copyTree(at("src"), at("dst"), &r));
        QVERIFY(r.error.contains("link"));
        QVERIFY(QDir(at("elsewhere")).isEmpty());
    }

    void makePathUnderRefusesLinks()
    {
        QDir().mkpath(at("base/a"));
        QDir().mkpath(at("elsewhere"));
        QVERIFY(QFile::link(at("elsewhere"), at("base/a/b")));
        QString error;
        QVERIFY(!FileCopy::makePathUnder(at("base"), "a/b/c", &error));
        QVERIFY(!QFileInfo::exists(at("elsewhere/c")));
        QVERIFY(FileCopy::makePathUnder(at("base"), "a/x/y", &error));
        QVERIFY(QFileInfo(at("base/a/x/y")).isDir());
    }

    void removePathTakesALinkAsALink()
    {
        put(at("kept/file"), "K");
        QVERIFY(QFile::link(at("kept"), at("link")));
        QVERIFY(FileCopy::removePath(at("link")));
        QVERIFY(!FileCopy::isLink(at("link")));
        QCOMPARE(get(at("kept/file")), QByteArray("K"));
        QVERIFY(FileCopy::removePath(at("kept")));
        QVERIFY(!QFileInfo::exists(at("kept")));
        QVERIFY(FileCopy::removePath(at("never-there")));
    }
};

QTEST_GUILESS_MAIN(TstFileCopy)
#include "tst_filecopy.moc"
