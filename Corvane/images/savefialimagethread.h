#pragma once
// The alarm-image writer: turns the failures' pictures queued for it and the
// OK pictures marked in their buffers (failimages.h) into JPEG files, one NG
// and one OK folder per camera and detect, each kept to its limit, and hands
// every file to the USB copier and the platform link.
// Every file is named from the moment the cycle decided what it shows,
// carried with the picture, never from when a stalled disk let it be
// written: a failure's picture "<failing ROI>_<its second>" in its NG folder,
// its clearing's picture over that same file, the OK picture of the re-check
// that cleared it (its companion) beside it as "<failing ROI>_<the
// clearing's second>_OK", an OK picture "<its second>" in the OK folder.
// A name another file of the folder has is never taken: "_2", "_3", ... go
// after it. Nothing else goes into an NG folder.
// Every file goes through the one atomic write (beside its place, synced,
// renamed, the folder synced): a cut at any moment leaves the old file whole
// or the new one, never an empty or torn one.
// The GUI thread only renders, moves or copies pixels and sets flags;
// encoding, pruning and the hand-over happen here, with pMutexSaveFail held
// only around taking one picture.
//
// The failures' pictures must be on the disk before the counts: the counter
// writer writes those waiting on its own thread at the start of each turn
// (writeWaitingNgPictures), after the one this thread is writing. A file is
// handed over (copier, platform link) only once the cycle's reports made
// before its picture was handed to the writer have gone out (the report
// gate's ticket, reportgate.h), so that a picture follows its cycle record;
// until then its name is held (not its frame), and this thread hands it over
// at its next step, the copier taking the pixels back from the file.

#include "diskfiles.h"
#include "failimages.h"
#include "writerregistry.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class SaveFialImageThread : public QThread
{
    Q_OBJECT
public:
    // What the main window fixes when it is built: each camera's frame size
    // (the number of cameras is its length) and the absolute, cleaned folder
    // of every buffer index (camera × 8 + detect) × 2 + slot.
    struct Layout
    {
        QVector<QSize> frames;
        QVector<QString> folders;
    };

    // Called for every file written, after the copier: the platform link's
    // add_PeriodRecord_Picture(camera, detect, isOK, path).
    using PictureHook = std::function<void(int camera, int detect, bool isOK, const QString& path)>;
    // Called for every file written, first: the copier's add_map_actqueue.
    using CopierHook = std::function<void(const QString& dirPath, const QString& fileName, const QImage& image)>;

    explicit SaveFialImageThread(const Layout& layout, QObject* parent = nullptr);
    ~SaveFialImageThread() override;

    // Pauses after each file, and between a failure's NG picture and its
    // companion (this thread's own pass only).
    void setPauses(int afterFileMs, int withinPairMs);
    // Free bytes the local disk must keep; below it images are skipped.
    void setFreeSpaceReserve(qint64 bytes);
    void setCopierHook(CopierHook hook);

    // The platform link's hook for the process (no-op until installed).
    static void setPictureHook(PictureHook hook);
    static PictureHook pictureHookInUse();

    // Ends the loop at its next step (an interruption request) and wakes any pause.
    void requestStop();

    // One pass: the failures' pictures queued, then the OK pictures of
    // every camera and detect; false once a stop was requested.
    bool writePass();
    // The failures' pictures waiting in the queue (their clearings and
    // companions with them), written now on the calling thread, oldest
    // first. OK pictures are left to this thread.
    void writeWaitingNgPictures();
    // Hands over the files whose reports have gone out (this thread, or tests).
    void handOverReady();

    static constexpr int kAfterFileMs = 200;
    static constexpr int kWithinPairMs = 1000;
    static constexpr int kIdleMs = 100;
    static constexpr qint64 kFreeSpaceReserve = 200LL * 1024 * 1024;

protected:
    void run() override;

private:
    // A file written (or tried), waiting to be handed over: its name only.
    struct HandOver
    {
        unsigned long long after = 0;
        QString folder;
        QString name;
        int camera = 0;
        int detect = 0;
        bool isOK = false;
        QString path;
        bool onDisk = false; // the file was written: the copier can read it back
    };

    // A failure's picture taken from the queue: its pixels as images of the
    // camera's frame (a frame of another size, a camera back at another
    // resolution, is dropped), counted in hand until written.
    struct Taken
    {
        FailPicture picture;
        QImage images[2];
    };
    bool takeQueued(Taken& t);
    // The queue, oldest first; paced: this thread's pass, with its pauses
    // (else the counter writer's turn, without). False once a stop was
    // requested.
    bool writeQueued(bool paced);
    // slot 0: the NG picture, 1: its companion. True when a file was written.
    bool writeQueuedSlot(const Taken& t, int slot);
    // The file a failure's picture took in the NG folder of index
    // (camera × 8 + detect) × 2, for its clearing; empty when none was
    // written. Under m_writeMutex.
    void noteFailureFile(int index, qint64 stamp, const QString& name);
    QString failureFile(int index, qint64 stamp) const;
    // `name`, or the first of "<name>_2", "<name>_3", ... that no entry of
    // the folder has (with ".jpg"). Under m_writeMutex, which every write
    // into the folders holds.
    static QString freeName(const QString& folder, const QString& name);
    // The OK picture waiting in the slot of (camera, detect), if any.
    bool writeOkPicture(int camera, int detect, QImage& work);
    // image: the pixels when still at hand, else read back from the file.
    void handOver(const HandOver& h, const QImage& image);
    // "<failIndex>_<time>" (the time alone without a failing ROI): the time
    // of the stamp (now without one).
    static QString fileName(qint64 stamp, int failIndex);
    // The file named in the folder (pruned to its limit first unless the
    // file is there already), held for its hand-over; true when tried,
    // *onDisk whether it was written.
    bool writeFile(const QString& folder, int limit, const QString& name, const QImage& image, const HandOver& h,
                   bool* onDisk);
    bool enoughSpace(const QString& folder);
    bool pause(int ms);
    qint64 markedPictures() const;
    bool waitForPictures(int ms) const;
    // What is marked now is written once two whole passes have ended from
    // now: the ticket is that count of passes.
    quint64 picturesTicket() const;
    WriterRegistry::Came picturesWritten(quint64 ticket, int ms) const;

    Layout m_layout;
    std::atomic<int> m_afterFileMs{kAfterFileMs};
    std::atomic<int> m_withinPairMs{kWithinPairMs};
    std::atomic<qint64> m_reserve{kFreeSpaceReserve};
    CopierHook m_copier;
    // Held by whoever writes a file (this thread, or the counter writer's),
    // from taking an image to its file; guards what writing uses below.
    QMutex m_writeMutex;
    bool m_lowSpaceLogged = false;
    DiskFiles::JpegPruner m_pruner;
    struct FailureFile
    {
        qint64 stamp = 0;
        QString name;
    };
    static constexpr int kFailureFilesKept = 8;
    QHash<int, QVector<FailureFile>> m_failureFiles; // NG folder index -> the newest failures' files
    QMutex m_handOverMutex;
    QVector<HandOver> m_held; // written, not yet handed over, in order
    QMutex m_waitMutex;
    QWaitCondition m_wake;
    std::atomic<quint64> m_passesDone{0}; // whole passes over every camera and detect
    std::atomic<int> m_inHand{0};         // pictures taken from the queue or a slot, not yet in a file
    WriterRegistry::Enrolment m_enrolment;
};

// The one writer, kept by the main window: set once on the GUI thread when
// the writer is created, null before; never deleted.
extern SaveFialImageThread* gpSaveFialImageThread;
