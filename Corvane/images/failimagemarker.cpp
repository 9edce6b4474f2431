#include "failimagemarker.h"

#include "failimages.h"
#include "reportgate.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
// What the full queue dropped, told without the buffers' lock: the log's
// queue never waits, but neither need the writer for it.
struct Dropped
{
    const char* what = nullptr; // null: nothing dropped
    int camera = 0;
    int detect = 0;
    qint64 stamp = 0;
    quint64 sinceStart = 0;
};

void logDropped(const Dropped& d)
{
    if (!d.what)
        return;
    qWarning().noquote() << QStringLiteral("alarm pictures: the queue of pictures waiting for the disk is full (at "
                                           "most %1 failures, %2 MB of frames): the %3 of camera %4, detect %5 of "
                                           "%6 is dropped (%7 dropped since the start)")
                                .arg(kFailPicturesMax)
                                .arg(kFailPictureBytesMax / (1024 * 1024))
                                .arg(QLatin1String(d.what))
                                .arg(d.camera + 1)
                                .arg(d.detect + 1)
                                .arg(QDateTime::fromMSecsSinceEpoch(d.stamp).toString(
                                    QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                                .arg(d.sinceStart);
}

// The failure's picture as the cycle decided it: camera, detect, the
// failing ROI its view noted (released for the next render) and its moment.
FailPicture failureOf(int camera, int detect, qint64 at)
{
    FailPicture p;
    p.camera = camera;
    p.detect = detect;
    p.stamp = at;
    p.ticket = ReportGate::ticket();
    std::swap(p.failIndex, gFailIndex[camera * 8 + detect]);
    return p;
}

// The slot's buffer becomes the picture's own (no copy); the next render
// allocates the slot anew. Whatever waited in the slot goes with it.
void takeBuffer(FailPicture& p, int slot, int index)
{
    std::swap(p.pixels[slot], gpFailImage[index]);
    std::swap(p.bytes[slot], gFailImageBytes[index]);
    gisSaveFail[index] = 0;
}

// Queues the picture (one without pixels is none); what did not fit is
// noted for the log.
void queue(FailPicture& p, bool clearing, Dropped* dropped)
{
    if (!p.pixels[0] && !p.pixels[1])
        return;
    const int camera = p.camera, detect = p.detect;
    const qint64 stamp = p.stamp;
    bool companionDropped = false;
    const bool queued = queueFailPicture(p, &companionDropped);
    if (queued && !companionDropped)
        return;
    dropped->what = queued ? "OK picture beside the NG picture" : clearing ? "clearing of the NG picture" : "NG picture";
    dropped->camera = camera;
    dropped->detect = detect;
    dropped->stamp = stamp;
    dropped->sinceStart = gFailPicturesDropped;
}
} // namespace

void FailImageMarker::setPending(int camera, int detect, bool ok, bool ng, qint64 at)
{
    const int ngIndex = failImageIndex(camera, detect, 0);
    if (ngIndex < 0)
        return;
    Dropped dropped;
    {
        QMutexLocker lock(pMutexSaveFail);
        if (ng && gPicNumNG >= 1) {
            FailPicture p = failureOf(camera, detect, at);
            takeBuffer(p, 0, ngIndex);
            if (ok) {
                takeBuffer(p, 1, ngIndex + 1);
                p.companionStamp = at;
            }
            queue(p, false, &dropped);
        } else if (ng) {
            gFailIndex[camera * 8 + detect] = 0;
        }
    }
    logDropped(dropped);
    if (ok && !(ng && gPicNumNG >= 1))
        markOk(camera, detect, at);
}

void FailImageMarker::setAlarmPending(int camera, int detect, qint64 at)
{
    const int ngIndex = failImageIndex(camera, detect, 0);
    if (ngIndex < 0)
        return;
    Dropped dropped;
    {
        QMutexLocker lock(pMutexSaveFail);
        WaitingAlarm& alarm = gWaitingAlarms[camera * 8 + detect];
        alarm = WaitingAlarm();
        FailPicture p = failureOf(camera, detect, at);
        const std::size_t bytes = gFailImageBytes[ngIndex];
        if (gPicNumNG < 1 || !gpFailImage[ngIndex] || bytes == 0)
            return;
        p.pixels[0] = static_cast<unsigned char*>(std::malloc(bytes));
        if (p.pixels[0]) {
            std::memcpy(p.pixels[0], gpFailImage[ngIndex], bytes);
            p.bytes[0] = bytes;
        }
        const int failIndex = p.failIndex;
        queue(p, false, &dropped);
        // A picture that was dropped leaves its clearing nothing to stamp.
        if (!dropped.what)
            alarm = WaitingAlarm{at, failIndex};
    }
    logDropped(dropped);
}

void FailImageMarker::setAlarmCleared(int camera, int detect, bool ok, qint64 at)
{
    const int ngIndex = failImageIndex(camera, detect, 0);
    if (ngIndex < 0)
        return;
    Dropped dropped;
    {
        QMutexLocker lock(pMutexSaveFail);
        const WaitingAlarm alarm = std::exchange(gWaitingAlarms[camera * 8 + detect], WaitingAlarm());
        if (alarm.stamp != 0) {
            FailPicture p = failureOf(camera, detect, alarm.stamp);
            p.failIndex = alarm.failIndex;
            p.clearing = true;
            takeBuffer(p, 0, ngIndex);
            if (ok) {
                takeBuffer(p, 1, ngIndex + 1);
                p.companionStamp = at;
            }
            queue(p, true, &dropped);
            ok = false;
        }
    }
    logDropped(dropped);
    // No alarm's picture to go beside: the re-check's OK picture is one of its own.
    if (ok)
        markOk(camera, detect, at);
}

void FailImageMarker::markOk(int camera, int detect, qint64 at) const
{
    const int okIndex = failImageIndex(camera, detect, 1);
    if (okIndex < 0 || gPicNumOK < 1)
        return;
    QMutexLocker lock(pMutexSaveFail);
    gisSaveFail[okIndex] = kFailImageWrite;
    gFailImageStamp[okIndex] = at;
    ReportGate::stampPicture(okIndex);
}
