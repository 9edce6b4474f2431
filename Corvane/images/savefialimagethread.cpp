#include "savefialimagethread.h"

#include "atomicfiledoor.h"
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
        {QStringLiteral("alarm pictures"), [this] { return markedPictures(); }, [this](int ms) { return waitForPictures(ms); }});
}

// The pictures marked or taken and not yet in a file: what the end of the
// program waits for and names when the disk still holds them (none while the
// writer does not run: nobody would write them).
qint64 SaveFialImageThread::markedPictures() const
{
    if (!isRunning())
        return 0;
    QMutexLocker lock(pMutexSaveFail);
    return m_inHand.load() + setAsidePictures()
           + std::count_if(std::begin(gisSaveFail), std::end(gisSaveFail), [](char flag) { return flag != 0; });
}

// The writer takes the marked pictures at its own pace (a pause after each
// file). The cycle may go on marking new ones meanwhile (a restart waits for
// the writers while it runs): what was marked before the wait is written
// once a whole pass has begun and ended after it.
bool SaveFialImageThread::waitForPictures(int ms) const
{
    const QDeadlineTimer deadline(ms);
    const quint64 wholePassDone = m_passesDone.load() + 2;
    while (markedPictures() > 0 && m_passesDone.load() < wholePassDone) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(kIdleMs, deadline.remainingTime())));
    }
    return true;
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
    if (!writeSetAside(false))
        return false;
    // numCamera and gDNum are read anew at every step: both may change while we run.
    for (int c = 0; c < m_layout.frames.size() && c < 8; ++c) {
        QImage work[2] = {QImage(m_layout.frames.at(c), QImage::Format_RGB32),
                          QImage(m_layout.frames.at(c), QImage::Format_RGB32)};
        for (int d = 0; d < gDNum && d < 8; ++d) {
            Snapshot snap;
            for (int slot = 0; slot < 2; ++slot) {
                bool written = false;
                {
                    // The snapshot and the NG image's file under one hold: a
                    // counter writer that finds the NG flag cleared finds the file.
                    QMutexLocker write(&m_writeMutex);
                    if (slot == 0) {
                        snap = takeSnapshot(c, d, work, false);
                        m_inHand = int(snap.taken[0]) + int(snap.taken[1]);
                    }
                    if (snap.taken[slot]) {
                        written = writeSlot(c, d, slot, snap, work[slot], false);
                        --m_inHand;
                    }
                }
                handOverReady();
                // The paired OK image is named at least a second after its NG image.
                const int ms = slot == 0 && snap.ng && snap.ok ? m_withinPairMs.load() : m_afterFileMs.load();
                if (written && !pause(ms))
                    return false;
            }
        }
    }
    ++m_passesDone;
    return !isInterruptionRequested();
}

void SaveFialImageThread::writeWaitingNgPictures()
{
    writeSetAside(true);
    QMutexLocker write(&m_writeMutex);
    for (int c = 0; c < m_layout.frames.size() && c < 8; ++c) {
        QImage work[2] = {QImage(m_layout.frames.at(c), QImage::Format_RGB32),
                          QImage(m_layout.frames.at(c), QImage::Format_RGB32)};
        for (int d = 0; d < gDNum && d < 8; ++d) {
            const Snapshot snap = takeSnapshot(c, d, work, true);
            for (int slot = 0; slot < 2; ++slot)
                if (snap.taken[slot])
                    writeSlot(c, d, slot, snap, work[slot], true);
        }
    }
}

// Before the slots: a clearing set aside goes over its alarm's file before
// a later alarm of the same detect names a file of its own.
bool SaveFialImageThread::writeSetAside(bool synced)
{
    for (;;) {
        bool written = false;
        {
            QMutexLocker write(&m_writeMutex);
            SetAsideFailImage image;
            int inHand = 0;
            {
                QMutexLocker lock(pMutexSaveFail);
                if (gSetAsideFailImages.empty())
                    return true;
                image = gSetAsideFailImages.front();
                gSetAsideFailImages.pop_front();
                inHand = int(image.pixels[0] != nullptr) + int(image.pixels[1] != nullptr);
                m_inHand += inHand;
            }
            written = writeSetAsideImage(image, synced);
            m_inHand -= inHand;
        }
        if (synced)
            continue;
        handOverReady();
        if (written && !pause(m_afterFileMs.load()))
            return false;
    }
}

// The buffers become the images' own pixels (freed with the last copy, the
// copier's perhaps); a buffer of another size than the camera's frame (a
// camera back at another resolution) is dropped.
bool SaveFialImageThread::writeSetAsideImage(SetAsideFailImage& image, bool synced)
{
    const QSize frame = m_layout.frames.value(image.camera);
    const std::size_t frameBytes = std::size_t(qMax(0, frame.width())) * std::size_t(qMax(0, frame.height())) * 4;
    Snapshot snap;
    snap.ngFlag = image.flag[0];
    snap.ng = image.flag[0] != 0;
    snap.ok = image.flag[1] != 0;
    snap.failIndex = image.failIndex;
    snap.setAside = true;
    QImage pixels[2];
    for (int slot = 0; slot < 2; ++slot) {
        snap.after[slot] = image.ticket[slot];
        snap.stamp[slot] = image.stamp[slot];
        if (!image.pixels[slot] || image.bytes[slot] != frameBytes || frameBytes == 0)
            continue;
        pixels[slot] = QImage(
            image.pixels[slot], frame.width(), frame.height(), QImage::Format_RGB32,
            [](void* data) { std::free(data); }, image.pixels[slot]);
        image.pixels[slot] = nullptr;
        snap.taken[slot] = true;
    }
    freeSetAside(image);
    bool written = false;
    for (int slot = 0; slot < 2; ++slot)
        if (snap.taken[slot])
            written = writeSlot(image.camera, image.detect, slot, snap, pixels[slot], synced) || written;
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

// The flags, the failing ROI's number, the tickets and the pixels of the
// slots are taken under one lock: an image rendered while this pass writes
// keeps its own number for the next pass. failuresOnly: only a failure's NG
// image that has no file yet, and the NG slot alone, unless it is an alarm's
// picture already stamped with its clearing (a stalled disk kept the alarm's
// own file back), whose OK image beside it goes with it; a clearing's stamp
// over a file already there may wait for this thread. The caller holds
// m_writeMutex. images: one per slot.
SaveFialImageThread::Snapshot SaveFialImageThread::takeSnapshot(int camera, int detect, QImage* images,
                                                                bool failuresOnly) const
{
    // The copier may still hold the previous images: take fresh pixels rather
    // than have bits() copy the old ones first.
    for (int slot = 0; slot < 2; ++slot)
        if (!images[slot].isDetached())
            images[slot] = QImage(images[slot].size(), images[slot].format());
    const bool alarmFile = !m_alarmNames[camera * 8 + detect].isEmpty();
    QMutexLocker lock(pMutexSaveFail);
    Snapshot s;
    s.ngFlag = gisSaveFail[failImageIndex(camera, detect, 0)];
    const bool clearedFirst = s.ngFlag == kFailImageCleared && !alarmFile;
    if (failuresOnly && s.ngFlag != kFailImageWrite && s.ngFlag != kFailImageAlarm && !clearedFirst)
        return Snapshot();
    const int taking = failuresOnly && !clearedFirst ? 1 : 2;
    s.ng = s.ngFlag != 0;
    s.ok = taking == 2 && gisSaveFail[failImageIndex(camera, detect, 1)] != 0;
    s.failIndex = gFailIndex[camera * 8 + detect];
    // An alarm's NG image stays for its clearing, which is stamped into the
    // same buffer and keeps the failing ROI's number.
    const bool alarm = s.ngFlag == kFailImageAlarm;
    for (int slot = 0; slot < taking; ++slot) {
        const int index = failImageIndex(camera, detect, slot);
        s.after[slot] = ReportGate::pictureTicket(index);
        s.stamp[slot] = gFailImageStamp[index];
        s.taken[slot] = copySlot(index, images[slot], slot == 0 && alarm);
    }
    if (s.ng && !alarm)
        gFailIndex[camera * 8 + detect] = 0;
    return s;
}

// Under pMutexSaveFail: copies the slot's pixels out, clears its flag and
// frees the buffer unless it is kept (a frame's worth per camera and detect
// that would otherwise sit idle until the next render); false when nothing
// waits or the slot has no buffer of the camera's size.
bool SaveFialImageThread::copySlot(int index, QImage& image, bool keep)
{
    if (!gisSaveFail[index])
        return false;
    gisSaveFail[index] = 0;
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    if (!gpFailImage[index] || gFailImageBytes[index] != bytes || bytes == 0)
        return false;
    std::memcpy(image.bits(), gpFailImage[index], bytes);
    if (!keep)
        releaseFailImageBuffer(index);
    return true;
}

// The time the slot was marked (now for a slot marked without one), after
// the first failing ROI's number when there is one. The OK image of a pair
// goes a second after its NG image, so that the two names differ.
QString SaveFialImageThread::newName(const Snapshot& snap, int slot)
{
    QDateTime when = snap.stamp[slot] > 0 ? QDateTime::fromMSecsSinceEpoch(snap.stamp[slot])
                                          : QDateTime::currentDateTime();
    if (slot == 1 && snap.ng)
        when = when.addSecs(1);
    const QString time = when.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    return snap.failIndex > 0 ? QStringLiteral("%1_%2").arg(snap.failIndex).arg(time) : time;
}

QString SaveFialImageThread::ngName(int camera, int detect, const Snapshot& snap)
{
    if (snap.setAside)
        return newName(snap, 0);
    QString& alarmName = m_alarmNames[camera * 8 + detect];
    const QString name =
        snap.ngFlag == kFailImageCleared && !alarmName.isEmpty() ? alarmName : newName(snap, 0);
    alarmName = snap.ngFlag == kFailImageAlarm ? name : QString();
    return name;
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
// Forced onto the disk when asked: the counts that report it follow.
bool saveJpeg(const QImage& image, const QString& path, bool synced)
{
    if (!synced) {
        // The same door to the disk as the synced writes.
        if (const int refused = AtomicFile::askDoor(path)) {
            qWarning().noquote() << "alarm images: not written:" << path << QString::fromLocal8Bit(std::strerror(refused));
            return false;
        }
        return image.save(path, "JPG");
    }
    QString error;
    if (writeImageFile(path, image, "JPG", &error))
        return true;
    qWarning().noquote() << "alarm images: not written:" << error;
    return false;
}
} // namespace

// The file is held for its hand-over (handOverReady).
bool SaveFialImageThread::writeSlot(int camera, int detect, int slot, const Snapshot& snap, const QImage& image,
                                    bool synced)
{
    // An OK image whose NG image waits beside it goes with it into the NG folder.
    const bool toNg = slot == 0 || snap.ng;
    const int limit = toNg ? gPicNumNG : gPicNumOK;
    const QString folder = m_layout.folders.value(failImageIndex(camera, detect, toNg ? 0 : 1));
    // A folder without a limit of at least 1 is never marked, so never pruned.
    if (limit < 1 || folder.isEmpty())
        return false;
    const QString name = slot == 0 ? ngName(camera, detect, snap) : newName(snap, slot);
    const QString path = QStringLiteral("%1/%2.jpg").arg(folder, name);
    const bool existed = QFileInfo::exists(path);
    // Pruned first: a folder at its limit makes room for the new image
    // before the reserve is judged, so that a full disk keeps rotating. An
    // alarm's image stamped over its own file adds none.
    if (!(existed && snap.ngFlag == kFailImageCleared && slot == 0))
        m_pruner.prune(folder, limit);
    if (!enoughSpace(folder))
        return false;
    // A file that cannot be written is skipped; the hand-over goes on.
    const bool onDisk = saveJpeg(image, path, synced);
    m_pruner.noteWritten(folder, name + QStringLiteral(".jpg"), existed);

    const HandOver h{snap.after[slot], folder, name, camera, detect, slot == 1 && snap.ok, path, onDisk};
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
