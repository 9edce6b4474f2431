#pragma once
// Shared fixture of the I/O tests: a private working folder holding a
// RECORD.db with the I/O log table, a settings record with factory values as
// the live record, and a capture of the diagnostic log.

#include "controlport.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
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

// Waits until pred() holds, delivering queued signals meanwhile.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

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

    // The I/O log as stored, oldest first.
    QStringList ioLog() const
    {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("iotest_read"));
            db.setDatabaseName(m_dir.filePath(QStringLiteral("RECORD.db")));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT remarks FROM IO_RECORD ORDER BY rowid"));
                while (q.next())
                    out << q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("iotest_read"));
        return out;
    }

    WizardPara para;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    WizardPara* m_oldPara = nullptr;
};

} // namespace iotest
