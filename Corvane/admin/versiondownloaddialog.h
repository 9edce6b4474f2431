#pragma once
// The version library: lists the packages of the version server (base
// listing -> category folders -> their "V17" folders), shows them as buttons
// in up to three columns of seven-button pages, and on a choice downloads
// the package, backs the install folder up beside it and stages the package
// as "newupdate" plus its ending for the next start. Like every companion
// dialog it is a modal window: nothing behind it takes input while it is open.
// Its Exit therefore works at every moment: an alarm raised meanwhile waits
// behind it. While a chosen package is downloaded, read through and the
// install folder backed up, the progress box says which of the three runs.
// Exit during one of them stops it, leaves the older package and backup as
// they were, closes the library at once and says which work it stopped in
// the shared message box, which does not wait for an answer.

#include "packagedownload.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

class AsyncCommand;
class DiskStore;
class ColorButton;
struct CommandResult;
class v_SelectBox;
class QAbstractButton;
class QButtonGroup;
class QDomElement;
class QFile;
class QNetworkReply;

// One package list: the names as listed and the URL of each.
struct stu_packageInfos
{
    QStringList names;
    QStringList urls;
};

class VersionDownloadDialog : public QDialog
{
    Q_OBJECT
public:
    // The works of a download, one after another.
    enum class Work { Download, Check, Backup };

    // Fetches and parses the whole listing before it returns.
    explicit VersionDownloadDialog(QWidget* parent);
    ~VersionDownloadDialog() override;

    // Whether the server answered the listing in time; read by the opener.
    bool isNetOk = true;

    void getNodeInfos(QString url);
    bool analysisdata(QString text);
    void parseTrxMembers(const QDomElement& root);
    bool downloadPackage(QString name);
    bool backUpPackage();
    // Remove the older backups and staged packages, all but keep.
    void deleteBackupFile(const QString& keep = QString());
    void deleteFile(const QString& keep = QString());
    using QDialog::show;
    void show(int group);
    void vhide(int group);
    void setEnable(bool enable);

    // The file name a package is staged under: "newupdate" followed by the
    // package's own ending (".tar.gz", ".gz", ".tar" or ".rar"); empty when
    // the name has none of them.
    static QString stagedFileName(const QString& packageName);
    // The largest package taken: "versionPackageLimitBytes" of the install
    // folder's "config.json", 2 GiB when it sets none.
    static qint64 packageLimit();
    // The result box's text of the last download that failed.
    const QString& failureText() const { return m_failure; }
    // What the progress box says while the work runs.
    static QString workText(Work work);
    // What Exit says when it stopped the work.
    static QString stoppedText(Work work);
    // The size the listing gave for a package's URL; -1 when it gave none.
    qint64 listedSize(const QString& url) const { return m_listedSizes.value(url, -1); }

    // What the listing gave, for the opener's log and for tests.
    const QVector<QString>& categoryFolders() const { return folderNames; }
    const QList<stu_packageInfos>& packageLists() const { return packageInfos; }
    QButtonGroup* packageGroup(int group) const { return packageGroups.value(group); }
    int currentPage(int group) const { return curPages.value(group); }
    QButtonGroup* previousPageButtons() const { return lastPageGroup; }
    QButtonGroup* nextPageButtons() const { return nextPageGroup; }
    ColorButton* exitBtn() const { return exitButton; }
    // Every listing URL fetched, in order.
    const QStringList& fetchedUrls() const { return m_fetched; }

public slots:
    void slotToLastPage(int column);
    void slotToNextPage(int column);
    virtual void acceptDialog();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void buildButtons();
    void onPackageClicked(QAbstractButton* button);
    // Runs a box of the download in its own loop; Exit ends it (false).
    bool runBox(v_SelectBox* box);
    // After Exit ended the library while a download was in hand: the
    // outcome in the shared message box, which does not wait.
    void tellAfterExit(const QString& text);
    void takePackages(const QStringList& lines, const QString& pageUrl, QStringList* names, QStringList* urls);
    void followFolders(const QStringList& lines, int depth, const QString& pageUrl);
    QString urlOf(const QString& name) const;
    // Runs the GUI's events until the reply has finished or timeoutMs passed.
    static void waitForReply(QNetworkReply* reply, int timeoutMs);
    bool fetchPackage(const QString& url, const QString& stagedName, QFile* file);
    // The work running now, shown in the progress box.
    void showWork(Work work);
    // during: the work the outcome came in (a stop names it).
    QString failureText(const PackageDownload::Outcome& out, PackageKind kind, qint64 limit, Work during) const;
    bool stageDownload(class QTemporaryFile* download, const QString& stagedName);
    // tar over args, beside the GUI thread's events, killed by Exit.
    CommandResult runBackup(const QStringList& args);
    // Removes the archive a backup left under its temporary name.
    void dropBackupPart();
    // Empties a download that is not staged (on a worker) before it goes.
    void discard(QFile* download);
    // Steps of the staging, run on its worker: each says why it failed.
    static bool nameBackup(const QString& part, const QString& backup);
    static bool stageFile(const QString& download, const QString& target, const QString& backup);

    QString curUrl;
    QVector<QButtonGroup*> packageGroups;
    QVector<QString> groupTitles;
    QVector<int> curPages;
    QVector<int> pageCounts;
    QVector<QString> folderNames;
    QList<stu_packageInfos> packageInfos;
    QButtonGroup* lastPageGroup = nullptr;
    QButtonGroup* nextPageGroup = nullptr;
    ColorButton* exitButton = nullptr;

    // The listing's depth: 0 the base, 1 a category, 2 its "V17" folder;
    // each URL is fetched at most once.
    int m_depth = 0;
    QSet<QString> m_visited;
    QStringList m_fetched;
    // Files of the install folder the backup leaves out (the download in
    // progress), and the archive it wrote under a temporary name.
    QStringList m_backupExcludes;
    QString m_backupPart;
    // The sizes the listing gave, by package URL.
    QHash<QString, qint64> m_listedSizes;
    QString m_failure;

    // From the choice of a package to the confirmation of its result.
    bool m_busy = false;
    // Exit was pressed while m_busy: the library is closing.
    bool m_exiting = false;
    // Asks the running step to stop; read by the transfer's worker.
    std::atomic<bool> m_stop{false};
    // The question or result box waiting for an answer, the backup running.
    QPointer<v_SelectBox> m_openBox;
    // The progress box while a download is in hand.
    QPointer<v_SelectBox> m_progress;
    QPointer<AsyncCommand> m_backupCommand;
    // The staging's outcome once told: -1 while it waits for the disk.
    int m_stagingTold = -1;
    // The staging's writer: a thread of its own, named by the end.
    std::unique_ptr<DiskStore> m_store;
};
