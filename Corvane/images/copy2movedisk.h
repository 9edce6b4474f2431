#pragma once
// The USB image copier: mirrors every saved alarm image onto the disk the
// watcher mounted, into "monitor_<uuid>/<yyyyMMdd>/<sub-path>", and keeps the
// newest day folders only.
//
// Threads: add_map_actqueue runs on the alarm-image writer's thread and only
// queues; the copier's loop (a thread of its own) makes folders, applies the
// retention and writes; diskInfoChange, start(), stop() and the retention
// update run on the GUI thread. m_mutex guards the queue and the current
// disk (mount path, node, UUID); the stop flag and the retention are atomics.
// The end of the program waits for the copies queued and names those it
// could not wait for ("USB picture copies", writerregistry.h); a restart
// keeps the end's bounds for them: they go to another disk than the
// install folder's, and their sources stay in the install folder.

#include "diskpaths.h"
#include "passthread.h"
#include "upaninfo.h"
#include "writerregistry.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>

class QThread;

class Copy2MoveDisk : public QObject
{
    Q_OBJECT
public:
    // The one copier, created on first use without a parent (normally on the
    // GUI thread, while the main window is built); never destroyed.
    static Copy2MoveDisk* _instance;
    static Copy2MoveDisk* getInstance();

    explicit Copy2MoveDisk(QObject* parent = nullptr);
    ~Copy2MoveDisk() override;

    // Day folders kept on the disk; start-up and the settings dialog set it.
    std::atomic<int> retentionDays{31};

    // Starts the copier's loop on its own thread; without it (tests,
    // benchmarks) the caller runs the passes with runPass().
    void start(bool ownThread = true);
    // Ends the loop and waits for it; waiting images stay queued.
    void stop();
    bool isStopped() const { return m_passes.isStopped(); }

    // Queues a saved image (its local folder, the name without ".jpg") for the
    // current disk; dropped while stopped, without a disk, or with 11 waiting.
    void add_map_actqueue(QString dirPath, QString fileName, QImage image);

    // The current disk's mount path and UUID (empty without a disk).
    QString prepath() const;
    QString deviceId() const;

    // The local alarm-image root the sub-paths are taken from; by default
    // "alarmimage" in the working directory.
    void setAlarmImageRoot(const QString& root);
    // The mount table consulted before writing (default: the one in force).
    void setMountTable(const QString& path);
    // The clock for the day folder (tests).
    void setClock(std::function<QDateTime()> now);

    // One pass of the loop: writes (or, without a disk, discards) one queued
    // image. True when an image was written.
    bool runPass();
    // The queued target paths in the order they will be written.
    QStringList queuedPaths() const;

    static constexpr int kQueueLimit = 11;

public slots:
    // The current list of mounted disks (GUI thread): keeps the current disk
    // while it is listed, else takes the first; an empty list clears it.
    void diskInfoChange(QVector<UPanInfo> infos);

signals:
    // The copier's disk appeared (true) or disappeared (false) while it runs.
    void diskStateChange(bool present);

private:
    struct Queued
    {
        QImage image;
        QString mountPath;
        QString uuid;
        QStringList parts; // "monitor_<uuid>", day, sub-path parts
        QString fileName;  // with ".jpg"
        quint64 ticket = 0; // its number among the copies queued
    };
    struct Disk
    {
        QString mountPath;
        QString device;
        QString uuid;
    };

    bool takeNext(Queued* item, Disk* disk);
    // Copies queued or being written to the current disk.
    qint64 copiesHeld() const;
    bool waitForCopies(int ms) const;
    // The copies queued so far (a number that only grows); waits at most ms
    // until those up to a ticket are written, replaced or dropped: Landed,
    // Refused while the copier is stopped, or Waiting.
    quint64 copiesTicket() const;
    WriterRegistry::Came copiesDone(quint64 ticket, int ms) const;
    bool stillMounted(const Disk& disk) const;
    bool prepareFolder(const Queued& item, QString* folder);
    void applyRetention(const QString& dayRoot);
    void refuseDisk(const QString& uuid, const QString& why);
    void noteWrite(bool ok, const QString& path);
    QString subPathOf(const QString& dirPath) const;

    PassThread m_passes;
    QMap<QString, Queued> m_queue; // target path -> image, smallest first
    mutable QMutex m_mutex;        // m_queue and m_disk
    Disk m_disk;
    QString m_alarmRoot;
    QString m_mountsFile;
    std::function<QDateTime()> m_now;
    // Copier thread only: a disk found unfit (a link in its folders), the
    // state last logged for writes, the disk that state belongs to.
    QString m_stateUuid;
    QString m_refusedUuid;
    bool m_writeFailing = false;
    bool m_notMountedLogged = false;
    std::atomic<int> m_inHand{0}; // taken from the queue, not yet written
    quint64 m_queued = 0;         // copies queued so far (m_mutex)
    quint64 m_inHandTicket = 0;   // of the copy in hand, 0: none (m_mutex)
    WriterRegistry::Enrolment m_enrolment;
    bool m_enrolled = false; // GUI thread
};
