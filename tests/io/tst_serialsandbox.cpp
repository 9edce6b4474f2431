// The program opens "/dev/ttyS%1". Whole-program runs bind the board
// simulator's terminal over that name inside a private mount namespace; this
// checks that the board link works through such a binding and that the
// binding stays inside the namespace.

#include "boardsim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Bound of a wait for an effect, with room for a machine whose cores are all busy.
constexpr int kWaitMs = 30000;

class TstSerialSandbox : public QObject
{
    Q_OBJECT
private slots:
    void boardLinkThroughABoundTerminal()
    {
        const QString target = QStringLiteral("/dev/ttyS0");
        struct stat before {};
        if (::stat(target.toLocal8Bit().constData(), &before) != 0)
            QSKIP("no /dev/ttyS0 to bind over on this machine");
        QTemporaryDir dir;
        boardsim::Board board;
        std::string err;
        QVERIFY2(board.start(dir.filePath(QStringLiteral("tty")).toStdString(), &err), err.c_str());
        board.setInputs(0x155);

        QProcess p;
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 // The serial port's lock file goes into a lock folder of
                 // the namespace's own: "/dev/ttyS0" is the same name in
                 // every sandbox, and the machine's folder stays untouched.
                 QStringLiteral("mount -t tmpfs -o mode=1777 io-sandbox-lock /run/lock && "
                                "mount --bind \"$1\" \"$2\" && exec \"$3\" 0 0x155 0x0A3"),
                 QStringLiteral("sh"),
                 QString::fromStdString(board.slavePath()), target, QStringLiteral(IO_SANDBOX_PROBE)});
        QVERIFY(p.waitForStarted(kWaitMs));
        // The probe polls until told to stop: it is told once the board drives
        // its outputs, or it has ended on its own (no namespace, a failure).
        QElapsedTimer t;
        t.start();
        const auto outputsDriven = [](const boardsim::Board& b) { return b.outputs() == 0x0A3; };
        while (!board.waitUntil(outputsDriven, 100) && p.state() != QProcess::NotRunning && t.elapsed() < kWaitMs)
            p.waitForFinished(0);
        p.closeWriteChannel();
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(kWaitMs));
        const QByteArray errText = p.readAllStandardError();
        if (p.exitCode() != 0 && (errText.contains("unshare failed") || errText.contains("mount:")))
            QSKIP(qPrintable(QStringLiteral("no private mount namespace here: %1").arg(QString::fromLocal8Bit(errText))));
        QVERIFY2(p.exitCode() == 0, (p.readAllStandardOutput() + errText).constData());
        QVERIFY(board.hostFrameCount() > 0);
        QCOMPARE(board.outputs(), uint16_t(0x0A3));
        QCOMPARE(board.violations().total(), 0);

        // Outside the namespace the name is still the machine's own device.
        struct stat after {};
        QCOMPARE(::stat(target.toLocal8Bit().constData(), &after), 0);
        QCOMPARE(after.st_rdev, before.st_rdev);
    }
};

QTEST_GUILESS_MAIN(TstSerialSandbox)
#include "tst_serialsandbox.moc"
