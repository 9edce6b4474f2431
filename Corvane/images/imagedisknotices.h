#pragma once
// The main window's side of the disks, on the GUI thread: hands the watcher's
// list to the copier and tells the operator when the copier's disk comes or
// goes.

#include "upaninfo.h"

#include <QObject>

#include <functional>

class Copy2MoveDisk;

class ImageDiskNotices : public QObject
{
    Q_OBJECT
public:
    using RecordFn = std::function<void(const QString& text, const QString& type)>;
    using WarnFn = std::function<void(const QString& text)>;

    ImageDiskNotices(Copy2MoveDisk* copier, RecordFn addRecord, WarnFn showWarning, QObject* parent = nullptr);

public slots:
    void slotDiskList(QVector<UPanInfo> infos);
    void slotDiskState(bool present);

private:
    Copy2MoveDisk* m_copier;
    RecordFn m_addRecord;
    WarnFn m_showWarning;
};
