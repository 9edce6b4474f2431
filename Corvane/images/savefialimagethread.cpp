#include "savefialimagethread.h"

#include "copy2movedisk.h"
#include "cycleservices.h"
#include "diskfiles.h"
#include "failimages.h"
#include "miscfunc.h"
#include "reportgate.h"
#include "wizardpara.h"
#include "writerregistry.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <cstring>

SaveFialImageThread* gpSaveFialImageThread = nullptr;

namespace {
QMutex& hookMutex()
{
    static QMutex m;
    return m;
}
SaveFialImageThread::PictureHook& pictureHook()
{
    static SaveFialImageThread::PictureHook hook;
    return hook;
}
} // namespace

SaveFialImageThread::SaveFialImageThread(const Layout& layout, QObject* parent) : QThread(parent), m_layout(layout)
{
    // The copier lives on the thread that builds the writer, not on the writer's.
    Copy2MoveDisk* copier = Copy2MoveDisk::getInstance();
    m_copier = [copier](const QString& dir, const QString& name, const QImage& image) {
        copier->add_map_actqueue(dir, name, image);
    };
    m_layout.folders.resize(128);
    m_enrolment = WriterRegistry::Enrolment(
        {QStringLiteral("alarm pictures"), [this] { return markedPictures(); }, [this](int ms) { return waitForPictures(ms); },
         [this] { return picturesTicket(); }, [this](quint64 t, int ms) { return picturesWritten(t, ms); }});
}

// The pictures marked, queued or taken and not yet in a file: what the end
// of the program waits for and names when the disk still holds them (none
// while the writer does not run: nobody would write them).
qint64 SaveFialImageThread::markedPictures() const
{
    if (!isRunning())
        return 0;
    QMutexLocker lock(pMutexSaveFail);
    return m_inHand.load() + queuedFailPictures()
           + std::count_if(std::begin(gisSaveFail), std::end(gisSaveFail), [](char flag) { return flag != 0; });
}

// The writer takes the marked pictures at its own pace (a pause after each
// file). The cycle may go on marking new ones meanwhile (a restart waits for
// the writers while it runs): what was marked before the wait is written
// once a whole pass has begun and ended after it.
bool SaveFialImageThread::waitForPictures(int ms) const
{
    return picturesWritten(picturesTicket(), ms) == WriterRegistry::Came::Landed;
}

quint64 SaveFialImageThread::picturesTicket() const
{
    return m_passesDone.load() + 2;
}

WriterRegistry::Came SaveFialImageThread::picturesWritten(quint64 ticket, int ms) const
{
    const QDeadlineTimer deadline(ms);
    while (markedPictures() > 0 && m_passesDone.load() < ticket) {
        if (deadline.hasExpired())
            return WriterRegistry::Came::Waiting;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(kIdleMs, deadline.remainingTime())));
    }
    return WriterRegistry::Came::Landed;
}

SaveFialImageThread::~SaveFialImageThread()
{
    m_enrolment.reset();
    requestStop();
    wait();
}

void SaveFialImageThread::setPauses(int afterFileMs, int withinPairMs)
{
    m_afterFileMs = afterFileMs;
    m_withinPairMs = withinPairMs;
}

void SaveFialImageThread::setFreeSpaceReserve(qint64 bytes)
{
    m_reserve = bytes;
}

void SaveFialImageThread::setCopierHook(CopierHook hook)
{
    m_copier = std::move(hook);
}

void SaveFialImageThread::setPictureHook(PictureHook hook)
{
    QMutexLocker lock(&hookMutex());
    pictureHook() = std::move(hook);
}

SaveFialImageThread::PictureHook SaveFialImageThread::pictureHookInUse()
{
    QMutexLocker lock(&hookMutex());
    return pictureHook();
}

void SaveFialImageThread::requestStop()
{
    requestInterruption();
    QMutexLocker lock(&m_waitMutex);
    m_wake.wakeAll();
}

bool SaveFialImageThread::pause(int ms)
{
    QMutexLocker lock(&m_waitMutex);
    if (isInterruptionRequested())
        return false;
    if (ms > 0)
        m_wake.wait(&m_waitMutex, ms);
    return !isInterruptionRequested();
}

void SaveFialImageThread::run()
{
    while (writePass() && pause(kIdleMs)) {
    }
}

bool SaveFialImageThread::writePass()
{
    handOverReady();
    if (!writeQueued(true))
        return false;
    // numCamera and gDNum are read anew at every step: both may change while we run.
    for (int c = 0; c < m_layout.frames.size() && c < 8; ++c) {
        QImage work(m_layout.frames.at(c), QImage::Format_RGB32);
        for (int d = 0; d < gDNum && d < 8; ++d) {
            const bool written = writeOkPicture(c, d, work);
            handOverReady();
            if (written && !pause(m_afterFileMs.load()))
                return false;
        }
    }
    ++m_passesDone;
    return !isInterruptionRequested();
}

void SaveFialImageThread::writeWaitingNgPictures()
{
    writeQueued(false);
}

// One picture at a time, each taken and written under one hold of the
// write lock: a counter writer that finds the queue empty finds every
// failure's file on the disk before its count. This thread pauses between
// a picture and its companion, which waits in hand meanwhile (named only
// when it is written).
bool SaveFialImageThread::writeQueued(bool paced)
{
    for (;;) {
        Taken t;
        bool written = false;
        {
            QMutexLocker write(&m_writeMutex);
            if (!takeQueued(t))
                return true;
            written = writeQueuedSlot(t, 0);
            if (!paced)
                writeQueuedSlot(t, 1);
        }
        if (!paced)
            continue;
        handOverReady();
        if (!t.images[1].isNull()) {
            if (written && !pause(m_withinPairMs.load())) {
                --m_inHand;
                return false;
            }
            QMutexLocker write(&m_writeMutex);
            written = writeQueuedSlot(t, 1) || written;
        }
        handOverReady();
        if (written && !pause(m_afterFileMs.load()))
            return false;
    }
}

// The pixels become the images' own (freed with the last copy, the
// copier's perhaps). The caller holds m_writeMutex.
bool SaveFialImageThread::takeQueued(Taken& t)
{
    {
        QMutexLocker lock(pMutexSaveFail);
        if (gFailPictures.empty())
            return false;
        t.picture = gFailPictures.front();
        gFailPictures.pop_front();
        m_inHand += int(t.picture.pixels[0] != nullptr) + int(t.picture.pixels[1] != nullptr);
    }
    FailPicture& p = t.picture;
    const QSize frame = m_layout.frames.value(p.camera);
    const std::size_t frameBytes = std::size_t(qMax(0, frame.width())) * std::size_t(qMax(0, frame.height())) * 4;
    for (int slot = 0; slot < 2; ++slot) {
        if (!p.pixels[slot])
            continue;
        if (p.bytes[slot] != frameBytes || frameBytes == 0) {
            --m_inHand;
            continue;
        }
        t.images[slot] = QImage(
            p.pixels[slot], frame.width(), frame.height(), QImage::Format_RGB32,
            [](void* data) { std::free(data); }, p.pixels[slot]);
        p.pixels[slot] = nullptr;
        p.bytes[slot] = 0;
    }
    freeFailPicture(p);
    return true;
}

bool SaveFialImageThread::writeQueuedSlot(const Taken& t, int slot)
{
    if (t.images[slot].isNull())
        return false;
    const FailPicture& p = t.picture;
    const int index = failImageIndex(p.camera, p.detect, 0);
    const QString folder = m_layout.folders.value(index);
    // A clearing goes over the file its failure's picture took; one whose
    // failure has no file (the disk refused it) is a picture of its own.
    QString name;
    if (slot == 1)
        name = freeName(folder, fileName(p.companionStamp, p.failIndex) + QStringLiteral("_OK"));
    else if (p.clearing)
        name = failureFile(index, p.stamp);
    if (name.isEmpty())
        name = freeName(folder, fileName(p.stamp, p.failIndex));
    const HandOver h{p.ticket, folder, name, p.camera, p.detect, slot == 1, QString(), false};
    bool onDisk = false;
    const bool written = writeFile(folder, gPicNumNG, name, t.images[slot], h, &onDisk);
    if (slot == 0 && !p.clearing && onDisk)
        noteFailureFile(index, p.stamp, name);
    --m_inHand;
    return written;
}

// Kept per NG folder for the failures written last: one alarm waits per
// camera and detect, its clearing follows its picture.
void SaveFialImageThread::noteFailureFile(int index, qint64 stamp, const QString& name)
{
    QVector<FailureFile>& files = m_failureFiles[index];
    if (files.size() >= kFailureFilesKept)
        files.removeFirst();
    files.append(FailureFile{stamp, name});
}

QString SaveFialImageThread::failureFile(int index, qint64 stamp) const
{
    for (const FailureFile& f : m_failureFiles.value(index))
        if (f.stamp == stamp)
            return f.name;
    return QString();
}

// The name itself, or with "_2", "_3", ... after it: the first that no entry
// of the folder has (a link that leads nowhere included).
QString SaveFialImageThread::freeName(const QString& folder, const QString& name)
{
    const auto taken = [&folder](const QString& candidate) {
        const QFileInfo info(QStringLiteral("%1/%2.jpg").arg(folder, candidate));
        return info.exists() || info.isSymLink();
    };
    QString free = name;
    for (int n = 2; taken(free); ++n)
        free = QStringLiteral("%1_%2").arg(name).arg(n);
    return free;
}

// Under pMutexSaveFail: the slot's pixels copied out, its flag cleared and
// its buffer freed (a frame's worth per camera and detect that would
// otherwise sit idle until the next render); a slot without a buffer of the
// camera's size has nothing to write.
bool SaveFialImageThread::writeOkPicture(int camera, int detect, QImage& work)
{
    // The copier may still hold the previous image: take fresh pixels rather
    // than have bits() copy the old ones first.
    if (!work.isDetached())
        work = QImage(work.size(), work.format());
    const int index = failImageIndex(camera, detect, 1);
    QMutexLocker write(&m_writeMutex);
    HandOver h;
    {
        QMutexLocker lock(pMutexSaveFail);
        if (!gisSaveFail[index])
            return false;
        gisSaveFail[index] = 0;
        const std::size_t bytes = std::size_t(work.sizeInBytes());
        if (!gpFailImage[index] || gFailImageBytes[index] != bytes || bytes == 0)
            return false;
        std::memcpy(work.bits(), gpFailImage[index], bytes);
        releaseFailImageBuffer(index);
        h.after = ReportGate::pictureTicket(index);
        h.name = fileName(gFailImageStamp[index], 0);
        gFailImageStamp[index] = 0;
        ++m_inHand;
    }
    h.folder = m_layout.folders.value(index);
    h.name = freeName(h.folder, h.name);
    h.camera = camera;
    h.detect = detect;
    h.isOK = true;
    bool onDisk = false;
    const bool written = writeFile(h.folder, gPicNumOK, h.name, work, h, &onDisk);
    --m_inHand;
    return written;
}

// A held file is handed over with its pixels read back from the disk: what
// waits is a file name, not a frame.
void SaveFialImageThread::handOverReady()
{
    QVector<HandOver> ready;
    {
        QMutexLocker lock(&m_handOverMutex);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (ReportGate::released(it->after)) {
                ready << *it;
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const HandOver& h : qAsConst(ready))
        handOver(h, QImage());
}

void SaveFialImageThread::handOver(const HandOver& h, const QImage& image)
{
    // A file held that could not be written has no pixels left to copy.
    if (m_copier) {
        const QImage pixels = !image.isNull() ? image : h.onDisk ? QImage(h.path) : QImage();
        if (!pixels.isNull())
            m_copier(h.folder, h.name, pixels);
    }
    if (const PictureHook hook = pictureHookInUse())
        hook(h.camera, h.detect, h.isOK, h.path);
}

QString SaveFialImageThread::fileName(qint64 stamp, int failIndex)
{
    const QDateTime when = stamp > 0 ? QDateTime::fromMSecsSinceEpoch(stamp) : QDateTime::currentDateTime();
    const QString time = when.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    return failIndex > 0 ? QStringLiteral("%1_%2").arg(failIndex).arg(time) : time;
}

bool SaveFialImageThread::enoughSpace(const QString& folder)
{
    const qint64 free = DiskFiles::freeBytes(folder);
    if (free >= 0 && free < m_reserve.load()) {
        if (!m_lowSpaceLogged)
            qWarning().noquote() << "alarm images: less than" << m_reserve.load() / (1024 * 1024)
                                 << "MB free on the disk of" << folder << "; images are skipped until space returns";
        m_lowSpaceLogged = true;
        return false;
    }
    if (m_lowSpaceLogged)
        qInfo().noquote() << "alarm images: disk space is back; images are written again";
    m_lowSpaceLogged = false;
    return true;
}

namespace {
// The one atomic write (beside its place, synced, renamed, the folder
// synced): a cut leaves the file that was there whole, or the new one.
bool saveJpeg(const QImage& image, const QString& path)
{
    QString error;
    if (writeImageFile(path, image, "JPG", &error))
        return true;
    qWarning().noquote() << "alarm images: not written:" << error;
    return false;
}
} // namespace

bool SaveFialImageThread::writeFile(const QString& folder, int limit, const QString& name, const QImage& image,
                                    const HandOver& handOverAs, bool* onDiskOut)
{
    // A folder without a limit of at least 1 is never marked, so never pruned.
    if (limit < 1 || folder.isEmpty())
        return false;
    const QString path = QStringLiteral("%1/%2.jpg").arg(folder, name);
    const bool existed = QFileInfo::exists(path);
    // Pruned first: a folder at its limit makes room for the new image
    // before the reserve is judged, so that a full disk keeps rotating. A
    // picture written over its file (a clearing's stamp) adds none.
    if (!existed)
        m_pruner.prune(folder, limit);
    if (!enoughSpace(folder))
        return false;
    // A file that cannot be written is skipped; the hand-over goes on.
    const bool onDisk = saveJpeg(image, path);
    *onDiskOut = onDisk;
    m_pruner.noteWritten(folder, name + QStringLiteral(".jpg"), existed);

    HandOver h = handOverAs;
    h.path = path;
    h.onDisk = onDisk;
    {
        QMutexLocker lock(&m_handOverMutex);
        // Held while its reports wait, or behind files held before it.
        if (!ReportGate::released(h.after) || !m_held.isEmpty()) {
            m_held << h;
            return true;
        }
    }
    handOver(h, image);
    return true;
}
