#include "benchenvironment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

QString testSourceDir()
{
    const QString env = qEnvironmentVariable("CORVANE_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(CORVANE_TEST_SOURCE_DIR) : env;
}

QString testBuildDir()
{
    const QString env = qEnvironmentVariable("CORVANE_BUILD_DIR");
    return env.isEmpty() ? QStringLiteral(CORVANE_TEST_BUILD_DIR) : env;
}

void prepareBenchmarkEnvironment()
{
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("CORVANE_SOURCE_DIR"))
        qputenv("CORVANE_SOURCE_DIR", testSourceDir().toUtf8());
    if (qEnvironmentVariableIsEmpty("CORVANE_BUILD_DIR"))
        qputenv("CORVANE_BUILD_DIR", testBuildDir().toUtf8());
    const QByteArray standins = testSourceDir().toUtf8() + "/tests/support/bin";
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(standins + ':') && path != standins)
        qputenv("PATH", standins + (path.isEmpty() ? QByteArray() : ':' + path));
}

bool waitAsleep(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer tick; // wakes the wait for conditions that no event of this thread announces
    tick.start(1);
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
