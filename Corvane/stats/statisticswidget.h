#pragma once
// The statistics screen: the hourly OK and NG counts of one production day
// (the running day or an archived one), a tab per camera and inside it a tab
// per detect, each with the shift totals and a bar chart per shift. It edits
// the four shift hours and starts the statistics export. Every figure comes
// from the statistics model; the screen reads no day file itself.

#include "resstatisticsparam.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTabWidget>
#include <QWidget>

class ComboBox;
class ColorButton;
class ExportResultWorker;
class Histogram;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QThread;

// One camera and one detect (8 = all cameras / the whole cycle).
class CameraStatisticsWidget : public QWidget
{
    Q_OBJECT
public:
    CameraStatisticsWidget(ResStatisticsParam* model, int camera, int detect, QWidget* parent = nullptr);

    void updateData();
    int camera() const { return m_camera; }
    int detect() const { return m_detect; }
    Histogram* chart(ShiftType shift) const { return shift == NightShift ? m_night : m_morning; }
    // The value labels of a shift: inspected, OK, pass rate.
    QLabel* valueLabel(ShiftType shift, int which) const { return m_values[shift * 3 + which]; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    ResStatisticsParam* m_model;
    int m_camera;
    int m_detect;
    Histogram* m_morning = nullptr;
    Histogram* m_night = nullptr;
    QLabel* m_values[9] = {};
};

// One camera's page: a tab per detect (the whole cycle first).
class CamereaTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    CamereaTabWidget(ResStatisticsParam* model, int camera, const QStringList& names, QWidget* parent = nullptr);

    void updateData();
    CameraStatisticsWidget* page(int i) const { return m_pages.value(i); }

private:
    QList<CameraStatisticsWidget*> m_pages;
};

class StatisticsWidget : public QWidget
{
    Q_OBJECT
public:
    // The screen of the process, created hidden on first use, without a parent.
    static StatisticsWidget* instance;
    static StatisticsWidget* getInstance();

    // model null: the process-wide model.
    explicit StatisticsWidget(ResStatisticsParam* model = nullptr, QWidget* parent = nullptr);
    ~StatisticsWidget() override;

    void createWidget(QStringList names);
    void updateList();
    void updateGroupsList(bool block);
    void checkUpdate();

    bool exportAllowed() const { return m_exportAllowed; }
    ExportResultWorker* exportWorker() const { return m_worker; }
    QTabWidget* cameraTabs() const { return m_tabs; }
    CamereaTabWidget* cameraPage(int i) const { return m_pages.value(i); }
    QListWidget* dayList() const { return m_dayList; }
    ComboBox* groupSelector() const { return m_groups; }
    ComboBox* hourSelector(int i) const { return m_hours[i]; }
    ColorButton* returnButton() const { return m_return; }
    ColorButton* exportButton() const { return m_export; }
    // "Reading ..." in front of the charts while an archived day is read.
    QLabel* loadingNotice() const { return m_loading; }

public slots:
    void slotUpdateRecord(bool ok);
    void SlotConfirm();
    void UpdateRecord(QListWidgetItem* item);
    void SlotExportData();

signals:
    void sigUpdateRecord(int row, QString path);
    void sigExportData(QPair<QString, QString> dates);
    void sigExportProgress(int total, int done);
    void sigExportDataFinish();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void groupChanged(const QString& text);
    void exportFinished(bool ok);
    void refreshCurrentPage();
    void presetHours();
    void showLoading(bool loading);
    QWidget* shiftRow(const QString& caption, ComboBox*& from, ComboBox*& to);
    ComboBox* hourBox();

    ResStatisticsParam* m_model;
    ExportResultWorker* m_worker = nullptr;
    QThread* m_exportThread = nullptr;
    bool m_exportAllowed = true;
    QTabWidget* m_tabs = nullptr;
    QList<CamereaTabWidget*> m_pages;
    QListWidget* m_dayList = nullptr;
    ComboBox* m_groups = nullptr;
    ComboBox* m_hours[4] = {};
    ColorButton* m_return = nullptr;
    ColorButton* m_export = nullptr;
    QLabel* m_loading = nullptr;
};
