#pragma once
// The data export of the settings dialog: chosen kinds of data (test images,
// template images, OK or NG alarm images, the operation records, or the whole
// install folder) are copied onto the first mounted USB disk into a folder
// named after the export time.
//
// Every copy is made in-process and checked; the disk is synced before the
// export counts as done, and the test images leave the device only where
// their copy was checked and synced. A kind that could not be copied
// completely is named in the closing message. Nothing is written through a
// link on the disk.
//
// The copying runs on the global thread pool while the GUI thread waits in a
// local event loop (the screens and the mould cycle keep running). One export
// at a time: the run flag also holds off every restart and power-off of the
// settings dialog until the export has ended.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// One chosen kind: the name the operator chose and the path the main window
// gives for it ("./originalimage", "./cammer_template", "./alarmimage_OK",
// "./alarmimage_NG", "./RECORD", or "./*" for everything).
struct ExportCategory
{
    QString name;
    QString path;
};

class DataExportJob
{
public:
    struct Input
    {
        QString mountPath;       // the disk's mount path
        QList<ExportCategory> categories;
        int cameras = 0;         // numCamera, taken when the job starts
        int detects = 0;         // gDNum, taken when the job starts
        QString installDir;      // where the "./" paths are
        QDateTime startTime;     // names the folder on the disk
    };
    struct Outcome
    {
        QString folder;          // the export's folder on the disk
        QStringList failed;      // names of the kinds not copied completely
        QStringList copiedTestImages; // test images checked on the disk and removed here
        bool ok() const { return failed.isEmpty(); }
    };

    // The folder name of an export started at that time ("yyyy-MM-dd_hh.mm.ss").
    static QString folderName(const QDateTime& startTime);
    // Copies every category, syncs the disk, then removes the test images
    // whose copies arrived. Runs on any thread; touches no widget.
    static Outcome run(const Input& input);
};

class DataExport : public QObject
{
    Q_OBJECT
public:
    // What the main window offers: the kinds' names, the all-files name and
    // the paths of chosen names (RiDoWizard::getPathContext and
    // getExportPathByContext).
    struct Categories
    {
        QStringList names;
        QString allName;
        std::function<QStringList(const QStringList&)> pathsOf;
    };

    explicit DataExport(QObject* parent = nullptr);

    // Whether an export runs (GUI thread).
    static bool isRunning();
    // tr("正在导出"): what a second export, or a restart, is told meanwhile.
    static QString runningText();
    // While an export runs: shows runningText and answers true (the caller
    // then stops); otherwise false.
    static bool refuseWhileRunning();

    // The export button: finds a disk (asking to insert one), lets the
    // operator choose the kinds, asks, then runs the job and waits for it.
    void exportData(QWidget* dialog, const Categories& categories, const std::function<QStringList()>& mountPaths);

    // The disk's folder and failures of the last export (tests, log).
    DataExportJob::Outcome lastOutcome() const { return m_last; }

signals:
    void started();
    void finished();

private:
    QList<ExportCategory> categoriesOf(const Categories& categories, const QStringList& chosen) const;
    void runJob(const DataExportJob::Input& input);

    DataExportJob::Outcome m_last;
};
