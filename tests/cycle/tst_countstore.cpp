// The production counters' file "count.ini" on its own: what is read from the
// file as written by hand, what is written, and a file that cannot be written.

#include "countstore.h"
#include "cycleservices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TstCountStore : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString& name = QStringLiteral("cnt_net/workspace/count.ini")) const { return m_dir.filePath(name); }

private slots:
    void missingFileReadsZeros()
    {
        const ProductionCounts c = CountStore(path(QStringLiteral("none/count.ini"))).read();
        QVERIFY(c == ProductionCounts());
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("allCycle");
        QTest::addColumn<int>("syncNG");
        QTest::newRow("as the file is written")
            << QByteArray("[General]\nlist_allcyclenum=12, 12, 0, 0, 0, 0, 0, 0\ngSyncNGNum=3\n") << "12 12 0 0 0 0 0 0" << 3;
        QTest::newRow("out of range entries read 0")
            << QByteArray("[General]\nlist_allcyclenum=-4, 100000001, 100000000, x, 7\n") << "0 0 100000000 0 7 0 0 0" << 0;
        QTest::newRow("entries past the eighth are ignored")
            << QByteArray("[General]\nlist_allcyclenum=1, 2, 3, 4, 5, 6, 7, 8, 9, 10\n") << "1 2 3 4 5 6 7 8" << 0;
        QTest::newRow("a short list leaves the rest 0") << QByteArray("[General]\nlist_allcyclenum=5\n") << "5 0 0 0 0 0 0 0" << 0;
        QTest::newRow("scalar counts are taken as read") << QByteArray("[General]\ngSyncNGNum=-5\n") << "0 0 0 0 0 0 0 0" << -5;
    }
    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, allCycle);
        QFETCH(int, syncNG);
        writeText(path(), text);
        const ProductionCounts c = CountStore(path()).read();
        QStringList got;
        for (int v : c.allCycle)
            got << QString::number(v);
        QCOMPARE(got.join(QLatin1Char(' ')), allCycle);
        QCOMPARE(c.syncNG, syncNG);
    }

    void writeThenRead()
    {
        ProductionCounts c;
        for (int i = 0; i < 8; ++i) {
            c.all[i] = 100 + i;
            c.fail[i] = i;
            c.allCycle[i] = 50 + i;
            c.failCycle[i] = i / 2;
        }
        c.syncNG = 9;
        c.syncNGCycle = 4;
        QFile::remove(path());
        const CountStore store(path());
        QVERIFY(store.write(c));
        QVERIFY(store.read() == c);
        // Keys as the stored file has them: lists joined by ", ".
        const QByteArray text = readText(path());
        QVERIFY2(text.contains("list_allnum=100, 101, 102, 103, 104, 105, 106, 107"), text.constData());
        QVERIFY2(text.contains("list_failcyclenum=0, 0, 1, 1, 2, 2, 3, 3"), text.constData());
        QVERIFY2(text.contains("gSyncNGcycleNum=4"), text.constData());
        QVERIFY2(text.contains("gSyncNGNum=9"), text.constData());
    }

    void unwritableFileIsReported()
    {
        // A folder where the file should be: nothing can be written there.
        const QString blocked = path(QStringLiteral("blocked/count.ini"));
        QVERIFY(QDir().mkpath(blocked));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("count.ini cannot be written")));
        QVERIFY(!CountStore(blocked).write(ProductionCounts()));
    }

    void liveCountersRoundTrip()
    {
        ProductionCounts c;
        c.all[3] = 7;
        c.failCycle[7] = 2;
        c.syncNGCycle = 1;
        c.publish();
        QCOMPARE(gAllNum[3].loadAcquire(), 7);
        QCOMPARE(gFailCycleNum[7].loadAcquire(), 2);
        QVERIFY(ProductionCounts::current() == c);
        ProductionCounts().publish();
        QVERIFY(ProductionCounts::current() == ProductionCounts());
    }
};

QTEST_GUILESS_MAIN(TstCountStore)
#include "tst_countstore.moc"
