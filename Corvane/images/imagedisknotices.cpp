#include "imagedisknotices.h"

#include "copy2movedisk.h"
#include "wizardpara.h"

ImageDiskNotices::ImageDiskNotices(Copy2MoveDisk* copier, RecordFn addRecord, WarnFn showWarning, QObject* parent)
    : QObject(parent), m_copier(copier), m_addRecord(std::move(addRecord)), m_showWarning(std::move(showWarning))
{
}

void ImageDiskNotices::slotDiskList(QVector<UPanInfo> infos)
{
    m_copier->diskInfoChange(infos);
}

void ImageDiskNotices::slotDiskState(bool present)
{
    if (present) {
        m_addRecord(tr("存图磁盘已经插入"), QStringLiteral("info"));
        return;
    }
    if (liveSettings().isDiskLostAlarm == 1)
        m_showWarning(tr("警告：存图磁盘已拔出或是\n接触不良，请确认！"));
    m_addRecord(tr("存图磁盘已拔出或是接触不良"), QStringLiteral("info"));
}
