#pragma once
// For its life, every message (any thread, every kind) is kept from the log
// and counted: what a case makes on purpose (a disk that refuses, said at
// every try) is looked at by the case instead of filling the log. Each one
// starts empty, so a case sees only its own lines.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

class KeptLines
{
public:
    KeptLines()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        warningLines().clear();
        m_previous = qInstallMessageHandler(&KeptLines::take);
    }
    ~KeptLines() { qInstallMessageHandler(m_previous); }
    KeptLines(const KeptLines&) = delete;
    KeptLines& operator=(const KeptLines&) = delete;

    // The lines holding that text.
    static int count(const QString& part)
    {
        QMutexLocker lock(&mutex());
        return lines().filter(part).size();
    }
    // The lines holding that text, in order.
    static QStringList all(const QString& part)
    {
        QMutexLocker lock(&mutex());
        return lines().filter(part);
    }
    // The warnings (or worse) holding that text.
    static int warnings(const QString& part)
    {
        QMutexLocker lock(&mutex());
        return warningLines().filter(part).size();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QStringList& warningLines()
    {
        static QStringList l;
        return l;
    }
    static void take(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&mutex());
        lines() << text;
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            warningLines() << text;
    }
    QtMessageHandler m_previous = nullptr;
};
