#pragma once
// The statistics export: a date-range dialog, and a worker in a thread of its
// own that hands the day files of the range to the outside export program,
// then moves the result folders it leaves in "./ResStatistics" onto the USB
// disk, into a folder named by the export time.
//
// The disk is found by a replaceable function (the export disk mount); the
// export writes only below the path it answers, and only while the mount
// table lists that path as a mount point, before and after the move.

#include <QDate>
#include <QDialog>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QDateEdit;
class QPushButton;
class QRadioButton;

// ---- finding the USB disk ----------------------------------------------------------
// The export asks the export disk mount (FindAU of the image-saving side) for
// the mount path of a removable disk, an empty text when there is none. It is
// reached through this seam; the main window installs FindAU here. Until then
// the default answers "/mnt", where that mount puts the disk.
using FindAUFunction = std::function<QString()>;
QString statisticsFindAU();
// Installs the function statisticsFindAU() calls; an empty function restores the default.
void setStatisticsFindAU(FindAUFunction f);

// ---- the date range ------------------------------------------------------------------
class DateSeletDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DateSeletDialog(QWidget* parent = nullptr);

    // (start, end) as "yyyy-MM-dd", both days included.
    QPair<QString, QString> getDays() const;
    int choice() const { return m_choice; }
    QDateEdit* startEdit() const { return m_start; }
    QDateEdit* endEdit() const { return m_end; }
    QRadioButton* choiceButton(int id) const;
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The start date of a choice for a given today (choice 0: none).
    static QDate startFor(int choice, const QDate& today);

public slots:
    void updateDate();

private:
    void choose(int id);
    void dateEdited();
    void fitCaptions();

    int m_choice = 1;
    QButtonGroup* m_group = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// ---- the worker ------------------------------------------------------------------------
class ExportResultWorker : public QObject
{
    Q_OBJECT
public:
    static const QString kProgram;

    explicit ExportResultWorker(QObject* parent = nullptr);

    // Where the next export writes (the answer of FindAU); set on the GUI
    // thread before the work is asked for.
    void setExportRoot(const QString& root);
    QString exportRoot() const;
    // The mount table read before and after the move (tests point it at a fixture).
    void setMountTable(const QString& path);
    // The export program's time: perFileMs for each day file plus baseMs.
    void setTimeouts(int perFileMs, int baseMs);

    // Runs the export program and counts its "Done" lines; false when it did
    // not start, crashed, exited non-zero or ran out of time.
    bool exportToHistogram(const QString& program, const QStringList& args, int timeoutMs);

    int total = 0;
    int done = 0;

public slots:
    void work(QPair<QString, QString> dates);

signals:
    void exportProgress(int total, int done);
    // The end of an export; ok false when anything failed on the way.
    void finish(bool ok);

private:
    QStringList dayFilesOf(const QDate& start, const QDate& end) const;
    bool moveResults(const QString& target);

    mutable QMutex m_mutex;
    QString m_root;
    QString m_mountTable = QStringLiteral("/proc/mounts");
    int m_perFileMs = 60000;
    int m_baseMs = 60000;
};
