#pragma once
// Shared fixture of the I/O tests: a private working folder holding a
// RECORD.db with the I/O log table, a settings record with factory values as
// the live record, and a capture of the diagnostic log.

#include "controlport.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>

namespace iotest {

inline QMutex& logMutex()
{
    static QMutex m;
    return m;
}

inline QStringList& logLines()
{
    static QStringList l;
    return l;
}

inline void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    QMutexLocker lock(&logMutex());
    if (logLines().size() < 5000)
        logLines() << msg;
}

inline int logCount(const QString& part)
{
    QMutexLocker lock(&logMutex());
    int n = 0;
    for (const QString& l : logLines())
        if (l.contains(part))
            ++n;
    return n;
}

inline void clearLog()
{
    QMutexLocker lock(&logMutex());
    logLines().clear();
}

// Bound of a wait for an effect: it ends as soon as the effect is there, and
// leaves room for a machine whose cores are all busy.
constexpr int kWaitMs = 30000;

// Whether this thread delivers its queued events while it waits.
enum class Events { Deliver, Hold };

// Waits until pred() holds or timeoutMs passed; with Events::Hold the calling
// thread handles nothing meanwhile, as a GUI thread busy elsewhere would.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = kWaitMs, Events events = Events::Deliver)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return pred();
        if (events == Events::Deliver)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// Refreshes the I/O thread's heartbeat every 100 ms while this thread
// delivers its events, as the GUI's poll pass does: a test that waits with
// Events::Deliver keeps the link to the board however long it waits, one that
// holds its thread for more than 10 s is a GUI thread that hangs.
class GuiHeartbeat
{
public:
    explicit GuiHeartbeat(std::function<void()> beat)
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(beat));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

inline int sharedIn()
{
    QMutexLocker lock(pMutexIO);
    return gDataIn;
}

inline void setSharedIn(int v)
{
    QMutexLocker lock(pMutexIO);
    gDataIn = v;
}

inline void setSharedOut(int v)
{
    QMutexLocker lock(pMutexIO);
    gDataOut = v;
}

class Env
{
public:
    Env()
    {
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("iotest_setup"));
            db.setDatabaseName(m_dir.filePath(QStringLiteral("RECORD.db")));
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS IO_RECORD (date TEXT, recordtime TEXT, remarks TEXT)"));
            q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS RECORD (recordtime VARCHAR(255), recordpassword "
                                  "VARCHAR(255), remarks VARCHAR(1024), recordtype TEXT, accountName TEXT, date TEXT)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("iotest_setup"));
        m_oldPara = gpWPara;
        gpWPara = &para;
        for (QString& n : gaName)
            n.clear();
        gDataIn = 0;
        gDataOut = 0;
        gIOID = 0;
        gisSafeDoorOpen = 0;
    }
    ~Env()
    {
        gpWPara = m_oldPara;
        ParameterManager::getInstance()->releaseDB();
        QDir::setCurrent(m_oldCwd);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    struct IoRow
    {
        QDateTime when; // the row's stored date and time of day
        QString text;
    };

    // The I/O log as stored, oldest first.
    QList<IoRow> ioRows() const
    {
        QList<IoRow> out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("iotest_read"));
            db.setDatabaseName(m_dir.filePath(QStringLiteral("RECORD.db")));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT date || ' ' || recordtime, remarks FROM IO_RECORD ORDER BY rowid"));
                while (q.next())
                    out << IoRow {QDateTime::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd hh.mm.ss.zzz")),
                                  q.value(1).toString()};
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("iotest_read"));
        return out;
    }

    // The texts of the I/O log as stored, oldest first.
    QStringList ioLog() const
    {
        QStringList out;
        for (const IoRow& row : ioRows())
            out << row.text;
        return out;
    }

    WizardPara para;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    WizardPara* m_oldPara = nullptr;
};

} // namespace iotest
