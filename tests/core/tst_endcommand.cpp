// The device's restart after the writers: the disks' caches go out first,
// and a sync that the disk holds holds neither the GUI thread nor the
// restart past its bound. `sync` and `reboot` are stood in for by scripts
// first on PATH that note their runs in a file; `sync` waits until the test
// lets it end.

#include "commandrunner.h"
#include "shutdown.h"
#include "writerregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

bool writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body) < 0)
        return false;
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TstEndCommand : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_path;

    QString ranFile() const { return m_dir.filePath(QStringLiteral("ran")); }
    QString gateFile() const { return m_dir.filePath(QStringLiteral("sync-may-end")); }
    QStringList ran() const
    {
        QFile f(ranFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QByteArray ran = m_dir.filePath(QStringLiteral("ran")).toUtf8();
        const QByteArray gate = m_dir.filePath(QStringLiteral("sync-may-end")).toUtf8();
        QVERIFY(writeScript(m_dir.filePath(QStringLiteral("sync")),
                            "echo sync-begins >> '" + ran + "'\nwhile [ ! -e '" + gate + "' ]; do sleep 0.05; done\n"
                                "echo sync-ends >> '" + ran + "'\n"));
        QVERIFY(writeScript(m_dir.filePath(QStringLiteral("reboot")), "echo reboot >> '" + ran + "'\n"));
        m_path = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_path);
        CommandRunner::setInstance(nullptr); // the real runner, on the scripts above
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }
    void init()
    {
        WriterRegistry::resetEndForTests();
        QFile::remove(ranFile());
        QFile::remove(gateFile());
    }

    // While the sync waits for its disk, the GUI thread goes on (its timers
    // tick), and the restart comes only once the sync has ended.
    void theRestartWaitsForTheSyncOffTheGuiThread()
    {
        endWithCommand({QStringLiteral("reboot")}, true);
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList{"sync-begins"}, 20000);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 10000);
        QCOMPARE(ran(), QStringList{"sync-begins"});
        QFile gate(gateFile());
        QVERIFY(gate.open(QIODevice::WriteOnly));
        gate.close();
        QTRY_COMPARE_WITH_TIMEOUT(ran(), (QStringList{"sync-begins", "sync-ends", "reboot"}), 20000);
    }

    // Without the sync, the command alone.
    void aCommandWithoutSyncRunsAlone()
    {
        endWithCommand({QStringLiteral("reboot")});
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList{"reboot"}, 20000);
    }
};

QTEST_GUILESS_MAIN(TstEndCommand)
#include "tst_endcommand.moc"
