#pragma once
// TCP end points of the network core. A reactor owns one event-loop thread
// on which its listening server or client socket and all its sessions live,
// keeps one session per connection, tracks the tasks it sends and re-emits
// every decoded request and response.

#include "ctask_formdata.h"
#include "cvariant.h"
#include "messageframer.h"
#include "netcoresettings.h"

#include <QHostAddress>
#include <QMap>
#include <QHash>
#include "netmutex.h"
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <map>

class QSemaphore;
class Session;

class CQTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
signals:
    void sigNewDescriptor(qintptr socketDescriptor);
};

class CQTcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    using QTcpSocket::QTcpSocket;
};

namespace KQZC {

class TcpReactor : public QObject
{
    Q_OBJECT
public:
    explicit TcpReactor(const NetCoreSettings& settings = NetCoreSettings());
    ~TcpReactor() override;

    virtual bool isRunning() const = 0;
    virtual bool reAction(const QHostAddress& address, quint16 port);
    virtual void blockAllRecvSIG();
    virtual bool post_sync(CTask_FormData& request, CTask_FormData& response, int timeout);
    virtual bool post_async(const CTask_FormData& task);
    virtual QList<int> getAliveSession();
    virtual bool onStart() = 0;
    virtual void onFinish() = 0;
    virtual bool initialize();
    virtual void deinitialize();
    virtual void InitSession(Session* session);
    virtual void addSendQueue(const CTask_FormData& task);
    virtual void updateSoftCnted();

    void append_ClientSession(void* session);
    // id: one session; -1 every session; -2 only entries whose session is gone.
    void remove_ClientSession(int id);

    // Task tracking.
    void append_TcpTask(const CTask_FormData& task);
    void append_TcpTask(const QString& taskId);
    void update_TcpTsk_ByUuid(const QString& taskId, const QString& stamp,
                              const QList<QVariant>& params = QList<QVariant>());
    CVariant<TcpTsk_Info> getTcpTask(const QString& taskId);
    CVariant<TcpTsk_Info> remove_TaskFromList(const QString& taskId);
    bool isAliveTcpTask(const QString& taskId);

    // The housekeeping passes the two timers run.
    void expireTasks();
    void pruneSessions();

    int trackedTaskCount() const;
    // Sessions that exist (each holds its connection's descriptors).
    int liveSessionCount() const { return m_liveSessions.load(); }
    // The key a task id is tracked under: the id itself up to 128
    // characters, else its first characters and a digest of the whole.
    static QString trackedKey(const QString& taskId);
    int sessionEntryCount() const;
    // Milliseconds since the last sign of life (a connection made or
    // accepted, a request or response received), on the monotonic clock;
    // the largest qint64 when there was none yet. Any thread.
    qint64 softConnectedAgeMs() const;
    // Whether the loop task is active, whatever its liveness.
    bool loopActive() const;
    QHostAddress hostAddress() const { return hostAddress_; }
    quint16 hostPort() const { return hostPort_; }
    const NetCoreSettings& settings() const { return m_settings; }
    // The budget of bodies being received, shared by the reactor's sessions.
    const std::shared_ptr<BodyBudget>& bodyBudget() const { return m_bodyBudget; }
    // The loop thread while the loop task runs, else null.
    QThread* loopThread() const { return m_loopThread.load(); }
    // Its connections are its peers' (a listening reactor): they are held
    // to the bounds on idle time, stalled bodies and unanswered requests.
    bool servesPeers() const { return m_closesIdleSessions; }

signals:
    void sigRequest(CTask_FormData obj);
    void sigResponse(CTask_FormData obj, bool stashed);
    void readyToClose();

private slots:
    // The closing handler: a session's socket changed its state.
    void closingState(int sessionId, int state);

protected:
    friend class ::Session;
    // Stops the loop whenever its task is active; destructors use it.
    void stopLoop();
    // On the loop thread, after the loop ended: deletes every session.
    void deleteAllSessions();
    // A session being destroyed leaves its map entry null.
    void detachSession(int id, Session* session);
    void acceptSession(QTcpSocket* socket);
    int loopTickAgeMs() const;
    // On the loop thread: closes the sessions idle beyond the time-out,
    // those whose body stalled, and those whose answers are late.
    void closeIdleSessions();
    void closeAll(const QList<QPointer<Session>>& sessions, const QString& why, int afterMs);

    QSharedPointer<QThreadPool> socketThreadPool_;
    QMap<int, QPointer<Session>> sessionMap_;
    mutable NetMutex sessionMutex_;
    // A tracked task: its record, its monotonic creation time and its place
    // in the order of tracking.
    struct TrackedTask
    {
        TcpTsk_Info info;
        qint64 born = 0;
        quint64 order = 0;
    };
    // Tracked tasks under their key (trackedKey of the task id), and their
    // keys oldest first: a busy server tracks every answer, so both the
    // key's length and the count are bounded; the oldest go first.
    QHash<QString, TrackedTask> taskMap_;
    std::map<quint64, QString> taskOrder_;
    quint64 m_lastTaskOrder = 0;
    NetLogThrottle m_taskDrops; // tasks forgotten to keep the bound
    mutable NetMutex taskMutex_; // taskMap_, taskOrder_, m_lastTaskOrder, m_taskDrops
    QTimer* taskExpiryTimer_ = nullptr;
    QTimer* sessionPruneTimer_ = nullptr;
    QHostAddress hostAddress_;
    quint16 hostPort_ = 0;
    std::atomic<qint64> loopTick_{0}; // monotonic ms of the last loop stamp
    static QAtomicInt _increase_index_session;
    NetCoreSettings m_settings;
    std::shared_ptr<BodyBudget> m_bodyBudget;
    bool m_closesIdleSessions = false; // set by the listening reactor

private:
    void runLoopTask(QSemaphore* ready, bool* started);
    void onSessionRequest(const CTask_FormData& request);
    void onSessionResponse(const CTask_FormData& response);
    void onSessionState(int sessionId, QAbstractSocket::SocketState state);
    // Tracks a task as the newest; its URL when given, else its key.
    void trackTask(const QString& taskId, const QString* url);
    // Under taskMutex_: tracks info under key as the newest task; the
    // number of tasks dropped to keep the bound.
    void trackLocked(const QString& key, const TcpTsk_Info& info);
    void eraseTaskLocked(QHash<QString, TrackedTask>::iterator it);
    // Under taskMutex_: the text of a due report of dropped tasks, or null.
    QString dropReportLocked(qint64 now);

    // Monotonic milliseconds of the last sign of life; 0 before any. Read
    // it as an age through softConnectedAgeMs().
    std::atomic<qint64> lastSoftCnted_{0};
    std::atomic<QThread*> m_loopThread{nullptr};
    std::atomic<int> m_liveSessions{0};

    std::atomic<bool> m_loopActive{false};
    std::atomic<bool> m_stopRequested{false};
};

class TcpServReactor : public TcpReactor
{
    Q_OBJECT
public:
    explicit TcpServReactor(const NetCoreSettings& settings = NetCoreSettings());
    ~TcpServReactor() override;

    bool isRunning() const override;
    bool onStart() override;
    void onFinish() override;
    // The port actually listened on (the chosen one when started with 0).
    quint16 serverPort() const { return m_serverPort.load(); }
    // Connections accepted at once at most: the setting, or fewer when the
    // descriptor limit of the process leaves room for fewer. Taken when
    // the reactor starts.
    int connectionCap() const { return m_connectionCap.load(); }

private:
    void takeConnections(CQTcpServer* server);
    void refuse(QTcpSocket* socket);
    void pauseAccepting(CQTcpServer* server);

    QSharedPointer<CQTcpServer> tcpServer_;
    std::atomic<int> m_connectionCap{0};
    NetLogThrottle m_refusals;     // loop thread
    NetLogThrottle m_acceptErrors; // loop thread
    std::atomic<bool> m_listening{false};
    std::atomic<quint16> m_serverPort{0};
};

class TcpCliReactor : public TcpReactor
{
    Q_OBJECT
public:
    explicit TcpCliReactor(const NetCoreSettings& settings = NetCoreSettings());
    ~TcpCliReactor() override;

    bool isRunning() const override;
    QList<int> getAliveSession() override;
    bool onStart() override;
    void onFinish() override;
    bool hasSession();
};

// Shared ownership of a reactor whose last reference may be dropped on any
// thread: it is then destroyed on the thread that owns it.
QSharedPointer<TcpReactor> shareReactor(TcpReactor* reactor);

} // namespace KQZC
