#pragma once
// What the statistics tests share: an install folder whose path holds a blank
// and a quote (laid out by the program's own layout script, with the factory
// template), the working directory set to it, day files read back with the
// sqlite3 tool and jq, a prompt that records instead of showing boxes, and a
// model started against a clock the test moves.

#include "commandrunner.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "resstatisticsdatabase.h"
#include "resstatisticsparam.h"
#include "sqlitetool.h"
#include "statisticsclock.h"
#include "testinstallfolder.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace statstest {

// The install folder lives below a folder named with a blank and quotes, so
// every path the program builds from it has them too.
class OddInstallFolder
{
public:
    OddInstallFolder()
        : m_parent(QDir::tempPath() + QStringLiteral("/corvane stats 'q\" XXXXXX"))
    {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_parent.path()));
        m_install = std::make_unique<TestInstallFolder>();
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        m_oldCwd = QDir::currentPath();
    }
    ~OddInstallFolder() { QDir::setCurrent(m_oldCwd); }

    bool isValid() const { return m_parent.isValid() && m_install && m_install->isValid(); }
    QString errorString() const { return m_install ? m_install->errorString() : QStringLiteral("no folder"); }
    QString path() const { return m_install->path(); }
    QString filePath(const QString& rel) const { return m_install->filePath(rel); }
    const TestInstallFolder& folder() const { return *m_install; }
    bool enter() const { return QDir::setCurrent(path()); }

    // Back to the state of a fresh install: no running file (nor one kept
    // aside as damaged), no archive, no configuration (the factory template
    // stays).
    void resetStatistics() const
    {
        QFile::remove(filePath(QStringLiteral("ResStatistics.db")));
        const QDir here(path());
        for (const QString& aside : here.entryList({QStringLiteral("ResStatistics.db.damaged-*")}))
            QFile::remove(here.filePath(aside));
        QFile::remove(filePath(QStringLiteral("resstatistics.json")));
        QFile::remove(filePath(QStringLiteral("ResStatistics")));
        QDir(filePath(QStringLiteral("ResStatistics"))).removeRecursively();
    }

private:
    QTemporaryDir m_parent;
    std::unique_ptr<TestInstallFolder> m_install;
    QString m_oldCwd;
};

// Runs a tool; the sqlite3 tool waits for the statistics worker's lock.
inline QByteArray runTool(const QString& program, const QStringList& args, const QByteArray& input = {},
                          int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, program == QLatin1String("sqlite3") ? sqlitetool::arguments(args) : args);
    if (!p.waitForStarted(10000))
        return QByteArray("<" + program.toUtf8() + " did not start>");
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// One value read by the sqlite3 tool (trailing line feed removed).
inline QString sqlite(const QString& db, const QString& sql)
{
    return QString::fromUtf8(runTool(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), db, sql})).trimmed();
}

// The count JSON text of a day file, through sqlite3.
inline QByteArray countText(const QString& db)
{
    return runTool(QStringLiteral("sqlite3"),
                   {QStringLiteral("-readonly"), db,
                    QStringLiteral("select value1 from resstatistics where name='statisticsjson'")});
}

// jq over the count JSON of a day file; compact output, trimmed.
inline QString jqOf(const QString& db, const QString& filter)
{
    return QString::fromUtf8(runTool(QStringLiteral("jq"), {QStringLiteral("-c"), filter}, countText(db))).trimmed();
}

// Every detect result of the camera rows of a day file (not the all-camera
// and whole-cycle rows): what the counted detects must add up to.
inline qint64 detectResultsIn(const QString& db)
{
    const QString sum = jqOf(db, QStringLiteral("[.groups[]?.datas[]? | select(.cameraID != -1) | .data[]? | "
                                                "select(.detectID != -1) | (.OK + .NG)[]] | add // 0"));
    return sum.toLongLong();
}

// The same over the running file and every archived day file of the folder.
inline qint64 detectResultsInAllDayFiles(const QString& installDir)
{
    qint64 total = 0;
    const QString running = installDir + QStringLiteral("/ResStatistics.db");
    if (QFile::exists(running))
        total += detectResultsIn(running);
    const QDir archive(installDir + QStringLiteral("/ResStatistics"));
    for (const QString& f : archive.entryList({QStringLiteral("*.db")}, QDir::Files))
        total += detectResultsIn(archive.filePath(f));
    return total;
}

// Records every message and answers questions from a list (default: no).
class RecordingPrompt : public UserPrompt
{
public:
    QStringList warnings;
    QStringList questions;
    QList<bool> answers;
    void warn(const QString& text) override { warnings << text; }
    bool choose(const QString& text) override
    {
        questions << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

class ScopedPrompt
{
public:
    explicit ScopedPrompt(UserPrompt* p) { UserPrompt::setInstance(p); }
    ~ScopedPrompt() { UserPrompt::setInstance(nullptr); }
};

// Local date-times written as the tests think of them.
inline QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The worker's save reports, delivered to the test's thread (a QSignalSpy
// on another thread's signal could miss one that comes before its wait).
class SaveReports : public QObject
{
public:
    QList<QPair<QString, bool>> saves;
    explicit SaveReports(ResStatisticsDatabase* db)
    {
        connect(
            db, &ResStatisticsDatabase::sigSaveFinish, this,
            [this](const QString& date, bool ok) { saves << qMakePair(date, ok); }, Qt::QueuedConnection);
    }
    bool waitFor(int n, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return saves.size() >= n; }, ms);
    }
};

// Waits for the worker's answer to the save that the model's minute check
// hands it; true when it answered (stored: whether it reports the day stored).
inline bool checkAndWait(ResStatisticsParam& model, bool* stored = nullptr)
{
    SaveReports reports(model.database());
    model.checkDate();
    if (!reports.waitFor(1))
        return false;
    if (stored)
        *stored = reports.saves.first().second;
    return true;
}

// The start every statistics case shares: the odd install folder made and
// entered, the clock the test moves and the prompt of the test in place.
// A test class derives from it after QObject and calls enterInstallFolder()
// in initTestCase.
template <typename Prompt = RecordingPrompt>
class StatsCase
{
protected:
    // Empty when the folder is ready and entered, else what went wrong.
    QString enterInstallFolder()
    {
        m_inst = std::make_unique<OddInstallFolder>();
        if (!m_inst->isValid())
            return m_inst->errorString();
        if (!m_inst->enter())
            return QStringLiteral("cannot enter %1").arg(m_inst->path());
        m_clockScope = std::make_unique<ScopedStatisticsClock>(&m_clock);
        m_promptScope = std::make_unique<ScopedPrompt>(&m_prompt);
        return QString();
    }

    std::unique_ptr<OddInstallFolder> m_inst;
    ManualStatisticsClock m_clock;
    std::unique_ptr<ScopedStatisticsClock> m_clockScope;
    Prompt m_prompt;
    std::unique_ptr<ScopedPrompt> m_promptScope;
};

} // namespace statstest
