#pragma once
// The alarm-image writer: turns the marked fail-image buffers (failimages.h)
// into JPEG files, one NG and one OK folder per camera and detect, each kept
// to its limit, and hands every file to the USB copier and the platform link.
// A file is named from the time its image was marked (the failure's time),
// not from when a stalled disk let it be written.
// The GUI thread only copies pixels and sets flags; encoding, pruning and the
// hand-over happen here, with pMutexSaveFail held only around one snapshot,
// one flag read, one copy or one reset.
//
// Every counted failure keeps its NG picture: one still waiting when the
// next failure of its detect is rendered (a stalled disk holds this thread)
// is set aside in a bounded queue (failimages.h) and written first, named
// at its own failure's second.
//
// The NG pictures of counted failures must be on the disk before the counts:
// the counter writer writes those waiting on its own thread at the start of
// each turn (writeWaitingNgPictures). A file is handed over (copier, platform
// link) only once the cycle's reports made before its image was marked have
// gone out (the report gate's ticket, reportgate.h), so that a picture
// follows its cycle record; until then its name is held (not its frame), and
// this thread hands it over at its next step, the copier taking the pixels
// back from the file.

#include "diskfiles.h"
#include "failimages.h"
#include "writerregistry.h"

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

    // Pauses after each file and between the NG and OK image of one detect.
    void setPauses(int afterFileMs, int withinPairMs);
    // Free bytes the local disk must keep; below it images are skipped.
    void setFreeSpaceReserve(qint64 bytes);
    void setCopierHook(CopierHook hook);

    // The platform link's hook for the process (no-op until installed).
    static void setPictureHook(PictureHook hook);
    static PictureHook pictureHookInUse();

    // Ends the loop at its next step (an interruption request) and wakes any pause.
    void requestStop();

    // One pass over every camera and detect; false once a stop was requested.
    bool writePass();
    // The marked NG pictures of failures that have no file yet (those set
    // aside first, with their OK images), written now on the calling thread
    // and forced onto the disk: an alarm's picture
    // stamped with its clearing before its own file was written goes with
    // the OK image beside it; any other OK image is left to this thread.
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
    struct Snapshot
    {
        bool ng = false;
        bool ok = false;
        char ngFlag = 0; // FailImageFlag of the NG slot
        int failIndex = 0;
        bool taken[2] = {false, false};
        unsigned long long after[2] = {0, 0}; // the report gate's ticket of each slot
        qint64 stamp[2] = {0, 0};              // when each slot was marked (gFailImageStamp)
        // Set aside: named from its stamp alone, whatever file of its detect
        // this writer names meanwhile (an alarm's stamped picture has the name
        // of the alarm's own file).
        bool setAside = false;
    };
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

    Snapshot takeSnapshot(int camera, int detect, QImage* images, bool failuresOnly) const;
    // The pictures set aside while the writer was held (failimages.h), oldest
    // first; synced: on the counter writer's thread, forced onto the disk,
    // without pauses. False once a stop was requested.
    bool writeSetAside(bool synced);
    bool writeSetAsideImage(SetAsideFailImage& image, bool synced);
    // image: the pixels when still at hand, else read back from the file.
    void handOver(const HandOver& h, const QImage& image);
    static bool copySlot(int index, QImage& image, bool keep);
    // File names without ".jpg": of the NG image, the alarm's own when the
    // image is its stamped clearing, else a new one.
    QString ngName(int camera, int detect, const Snapshot& snap);
    // The slot's name from the time it was marked, however late it is written.
    static QString newName(const Snapshot& snap, int slot);
    // True when a file was written; synced: forced onto the disk.
    bool writeSlot(int camera, int detect, int slot, const Snapshot& snap, const QImage& image, bool synced);
    bool enoughSpace(const QString& folder);
    bool pause(int ms);
    qint64 markedPictures() const;
    bool waitForPictures(int ms) const;

    Layout m_layout;
    std::atomic<int> m_afterFileMs{kAfterFileMs};
    std::atomic<int> m_withinPairMs{kWithinPairMs};
    std::atomic<qint64> m_reserve{kFreeSpaceReserve};
    CopierHook m_copier;
    // Held by whoever writes a file (this thread, or the counter writer's),
    // from taking an image to its file; guards what writing uses below.
    QMutex m_writeMutex;
    bool m_lowSpaceLogged = false;
    // The file name of each camera × 8 + detect's alarm NG image, until its
    // clearing is written over it.
    QString m_alarmNames[64];
    DiskFiles::JpegPruner m_pruner;
    QMutex m_handOverMutex;
    QVector<HandOver> m_held; // written, not yet handed over, in order
    QMutex m_waitMutex;
    QWaitCondition m_wake;
    std::atomic<quint64> m_passesDone{0}; // whole passes over every camera and detect
    std::atomic<int> m_inHand{0};         // pictures taken from their slots, not yet in a file
    WriterRegistry::Enrolment m_enrolment;
};

// The one writer, kept by the main window: set once on the GUI thread when
// the writer is created, null before; never deleted.
extern SaveFialImageThread* gpSaveFialImageThread;
