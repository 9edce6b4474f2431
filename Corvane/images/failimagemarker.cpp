#include "failimagemarker.h"

#include "failimages.h"
#include "reportgate.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>

FailImageMarker::FailImageMarker(Clock now) : m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void FailImageMarker::beforeNgRender(int camera, int detect)
{
    const int ngIndex = failImageIndex(camera, detect, 0);
    if (ngIndex < 0)
        return;
    SetAsideFailImage dropped;
    quint64 droppedSoFar = 0;
    {
        QMutexLocker lock(pMutexSaveFail);
        const unsigned long long tickets[2] = {ReportGate::pictureTicket(ngIndex),
                                               ReportGate::pictureTicket(ngIndex + 1)};
        if (setAsideWaitingNg(camera, detect, tickets, &dropped))
            return;
        droppedSoFar = gSetAsideFailImagesDropped;
    }
    // Logged without the buffers' lock: the log's queue never waits, but
    // neither need the writer for it.
    qWarning().noquote() << QStringLiteral("alarm pictures: the queue of pictures waiting for the disk is full (at "
                                           "most %1 pictures, %2 MB of frames): the NG picture of camera %3, "
                                           "detect %4 of %5 is dropped (%6 dropped since the start)")
                                .arg(kSetAsideFailImagesMax)
                                .arg(kSetAsideFailImageBytesMax / (1024 * 1024))
                                .arg(camera + 1)
                                .arg(detect + 1)
                                .arg(QDateTime::fromMSecsSinceEpoch(dropped.stamp[0])
                                         .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                                .arg(droppedSoFar);
}

void FailImageMarker::setPending(int camera, int detect, bool ok, bool ng)
{
    mark(camera, detect, ok, ng, kFailImageWrite);
}

void FailImageMarker::setAlarmPending(int camera, int detect)
{
    mark(camera, detect, false, true, kFailImageAlarm);
}

void FailImageMarker::setAlarmCleared(int camera, int detect, bool ok)
{
    mark(camera, detect, ok, true, kFailImageCleared);
}

void FailImageMarker::mark(int camera, int detect, bool ok, bool ng, char ngFlag) const
{
    const int ngIndex = failImageIndex(camera, detect, 0);
    const int okIndex = failImageIndex(camera, detect, 1);
    if (ngIndex < 0 || okIndex < 0)
        return;
    const qint64 stamp = m_now();
    QMutexLocker lock(pMutexSaveFail);
    const bool markNg = ng && gPicNumNG >= 1;
    if (markNg) {
        gisSaveFail[ngIndex] = ngFlag;
        // The clearing is stamped into the alarm's picture, which keeps the
        // failure's time: its file is named from it, even where a stalled
        // disk let the clearing come before the alarm's own file.
        if (ngFlag != kFailImageCleared || gFailImageStamp[ngIndex] == 0)
            gFailImageStamp[ngIndex] = stamp;
        ReportGate::stampPicture(ngIndex);
    }
    // The view noted the first failing ROI while rendering an NG image that
    // will not be written: it must not name later images.
    else if (ng && !gisSaveFail[ngIndex])
        gFailIndex[camera * 8 + detect] = 0;
    if (ok && (markNg || gPicNumOK >= 1)) {
        gisSaveFail[okIndex] = kFailImageWrite;
        gFailImageStamp[okIndex] = stamp;
        ReportGate::stampPicture(okIndex);
    }
}
