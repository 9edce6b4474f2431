#pragma once
// A temporary install folder laid out from the build under test (binary,
// plug-ins, libraries, pictures, translations, factory databases, cnt_net/),
// removed when the object goes. End-to-end tests start the program in it
// with environment(): outside-program stand-ins first on PATH, offscreen
// display, the stand-ins' record file inside the folder, the development
// machine's mark (no fixed start-up waits) and, outside the sandbox, no serial
// device and free Modbus and HTTP API ports.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestInstallFolder
{
public:
    // buildDir/sourceDir default to $CORVANE_BUILD_DIR / $CORVANE_SOURCE_DIR,
    // else to the folders this build was made from;
    // nameTemplate (a QTemporaryDir template inside the temporary folder, by
    // default "corvane-install-XXXXXX") lets a test put blanks or quotes
    // into the folder's path.
    explicit TestInstallFolder(const QString& buildDir = QString(), const QString& sourceDir = QString(),
                               const QString& nameTemplate = QString());

    bool isValid() const { return m_ok; }
    QString errorString() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    QString binary() const { return filePath(QStringLiteral("Corvane")); }

    QProcessEnvironment environment() const;
    // Prepares the folder as the run command does, with its steps
    // (scripts/run.d/<step>.sh, in the order given) for a new install folder
    // of that many cameras, the API on its device port; false when a step
    // failed. said: what the steps printed.
    bool runCommandSteps(const QStringList& steps, int cameras, QByteArray* said = nullptr) const;
    // The file the stand-ins append to, and its lines so far.
    QString standinLog() const { return filePath(QStringLiteral("standins.log")); }
    QStringList standinCalls() const;

private:
    QTemporaryDir m_dir;
    QString m_sourceDir;
    QString m_buildDir;
    bool m_ok = false;
    QString m_error;
};
