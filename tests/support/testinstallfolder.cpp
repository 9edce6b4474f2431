#include "testinstallfolder.h"

#include "benchenvironment.h"
#include "corvanesandbox.h"

#include <QDir>
#include <QFile>
#include <QProcess>

TestInstallFolder::TestInstallFolder(const QString& buildDir, const QString& sourceDir, const QString& nameTemplate)
    : m_dir(QDir::tempPath() + QLatin1Char('/')
            + (nameTemplate.isEmpty() ? QStringLiteral("corvane-install-XXXXXX") : nameTemplate))
{
    m_buildDir = buildDir.isEmpty() ? testBuildDir() : buildDir;
    const QString& build = m_buildDir;
    m_sourceDir = sourceDir.isEmpty() ? testSourceDir() : sourceDir;
    if (!m_dir.isValid() || build.isEmpty() || m_sourceDir.isEmpty()) {
        m_error = QStringLiteral("no temporary folder, or no build or source folder");
        return;
    }
    QProcess layout;
    layout.setProcessChannelMode(QProcess::MergedChannels);
    layout.start(m_sourceDir + QStringLiteral("/scripts/layout-install.sh"), {build, m_dir.path()});
    if (!layout.waitForFinished(120000) || layout.exitStatus() != QProcess::NormalExit || layout.exitCode() != 0) {
        m_error = QStringLiteral("layout-install.sh failed: ") + QString::fromLocal8Bit(layout.readAll());
        return;
    }
    m_ok = true;
}

QProcessEnvironment TestInstallFolder::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), m_sourceDir + QStringLiteral("/tests/support/bin:") + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVANE_STANDIN_LOG"), standinLog());
    // The development machine's mark: no network-card script, no fixed waits.
    // Qt then also reads every file of the install folder looking for
    // platform plug-ins: keep pseudo-terminals (board links) out of it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"), QStringLiteral("/opt/Qt5.15.7/plugins/platforms"));
    if (!CorvaneSandbox::isInside()) {
        // On the machine itself the program must not open its serial port or
        // take port 502 or 10100: a device that is not there, and free ports.
        env.insert(QStringLiteral("CORVANE_IO_DEVICE"), filePath(QStringLiteral("no-serial-port-outside-the-sandbox")));
        env.insert(QStringLiteral("CORVANE_MODBUS_PORT"), QStringLiteral("0"));
        env.insert(QStringLiteral("CORVANE_API_PORT"), QStringLiteral("0"));
    }
    return env;
}

bool TestInstallFolder::runCommandSteps(const QStringList& steps, int cameras, QByteArray* said) const
{
    QProcessEnvironment setup = QProcessEnvironment::systemEnvironment();
    setup.insert(QStringLiteral("root"), m_sourceDir);
    setup.insert(QStringLiteral("build"), m_buildDir);
    setup.insert(QStringLiteral("inst"), path());
    setup.insert(QStringLiteral("CORVANE_RUN_CAMERAS"), QString::number(cameras));
    setup.remove(QStringLiteral("CORVANE_API_PORT"));
    QProcess p;
    p.setProcessEnvironment(setup);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                     QStringLiteral("set -e; at_exit() { :; }; for s in %1; do "
                                                    ". \"$root/scripts/run.d/$s.sh\"; done")
                                         .arg(steps.join(QLatin1Char(' ')))});
    const bool ran = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (said)
        *said = p.readAll();
    return ran;
}

QStringList TestInstallFolder::standinCalls() const
{
    QFile f(standinLog());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
