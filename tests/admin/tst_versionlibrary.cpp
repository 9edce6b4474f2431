// The version library against the stand-in version server and nginx: the
// listing (depth, folders, packages, pages), the download with its backup
// and staging, the answers that are no package (redirects, error pages,
// wrong kind, wrong size, over the limit, a file that is not whole when read
// through) and the failures that must leave the old files alone, a 1 GiB
// package at loopback speed, the library as a modal window and its Exit at
// every moment of a download.

#include "adminpaths.h"
#include "commandrunner.h"
#include "commonWidget.h"
#include "diskdoor.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "packagecheck.h"
#include "packagedownload.h"
#include "residentsize.h"
#include "v_selectbox.h"
#include "versiondownloaddialog.h"
#include "versionserverfixture.h"
#include "wizardpara.h"
#include "writerregistry.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace versionfixture;

namespace {

// Answers the version library's boxes (question and result) in order while
// the dialog waits in their loops; records the texts of every box it saw.
class SelectBoxAnswerer : public QObject
{
public:
    SelectBoxAnswerer(QWidget* dialog, QList<bool> answers) : m_dialog(dialog), m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(5);
    }
    QStringList seen;

private:
    void poll()
    {
        if (!m_dialog)
            return;
        const QList<v_SelectBox*> boxes = m_dialog->findChildren<v_SelectBox*>();
        for (v_SelectBox* box : boxes) {
            if (box->isHidden() || box->type() == 0 || box == m_last)
                continue;
            m_last = box;
            seen << box->text();
            const bool yes = m_answers.isEmpty() ? false : m_answers.takeFirst();
            if (yes)
                box->accept();
            else
                box->reject();
            return;
        }
    }
    QPointer<QWidget> m_dialog;
    QList<bool> m_answers;
    QPointer<v_SelectBox> m_last;
    QTimer m_timer;
};

QStringList visibleCaptions(QButtonGroup* group)
{
    QStringList out;
    if (!group)
        return out;
    const QList<QAbstractButton*> buttons = group->buttons();
    for (QAbstractButton* b : buttons)
        if (b->isVisibleTo(b->parentWidget()))
            out << b->text();
    return out;
}

QStringList allCaptions(const VersionDownloadDialog& dialog)
{
    QStringList out;
    for (const stu_packageInfos& list : dialog.packageLists())
        out << list.names.join(QLatin1Char('|'));
    return out;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList tarMembers(const QString& archive)
{
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("--force-local"), QStringLiteral("-tzf"), archive});
    if (!tar.waitForFinished(60000) || tar.exitCode() != 0)
        return {QStringLiteral("<tar failed>")};
    return QString::fromUtf8(tar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A package of the install folder's "bin-VOV/" made by the tools
// themselves in dir: "tar.gz" and "tar" by tar, "gz" by gzip (of a text),
// "rar" by hand (RAR's signature and a body).
QByteArray madeByTools(const QString& made, const QString& dir)
{
    if (made == QLatin1String("rar"))
        return QByteArray("Rar!\x1a\x07\x01\x00", 8) + "body";
    if (!writeFile(dir, QStringLiteral("bin-VOV/VERSION"), "18.0\n") ||
        !writeFile(dir, QStringLiteral("bin-VOV/Corvane"), QByteArray(20000, 'p')))
        return {};
    QProcess tool;
    tool.setWorkingDirectory(dir);
    if (made == QLatin1String("gz"))
        tool.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("bin-VOV/VERSION")});
    else
        tool.start(QStringLiteral("tar"), {made == QLatin1String("tar") ? QStringLiteral("-cf") : QStringLiteral("-czf"),
                                           QStringLiteral("-"), QStringLiteral("bin-VOV")});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

// The process's resident size now, in bytes, the peak reset to it (Linux).
qint64 resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return qint64(residentKb()) * 1024;
}

// The resident peak since the last reset, in bytes.
qint64 peakResident()
{
    return qint64(statusKb("VmHWM")) * 1024;
}

int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A backup that never ends by itself: the archive begun, the program
// running until it is killed.
class HangingTar : public AsyncCommand
{
public:
    HangingTar(const QString& archive, QAtomicInt* kills, QObject* parent) : AsyncCommand(parent), m_kills(kills)
    {
        writeFile(QFileInfo(archive).absolutePath(), QFileInfo(archive).fileName(), "half an archive");
    }

protected:
    void killProgram() override
    {
        m_kills->ref();
        QTimer::singleShot(0, this, [this] {
            CommandResult r;
            r.started = true;
            deliverEnd(r);
        });
    }

private:
    QAtomicInt* m_kills;
};

class HangingTarRunner : public RecordingCommandRunner
{
public:
    AsyncCommand* startAsync(const QString& program, const QStringList& args, QObject* parent, int = -1,
                             const QString& = QString()) override
    {
        if (program != QLatin1String("tar"))
            return RecordingCommandRunner::startAsync(program, args, parent);
        return new HangingTar(args.value(2), &kills, parent);
    }
    QAtomicInt kills;
};

} // namespace

class TstVersionLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listingCases_data();
    void listingCases();
    void standInTree();
    void nginxGivesTheSameButtons();
    void fifteenPackagesMakeThreePages();
    void packageKinds_data();
    void packageKinds();
    void packageChecks_data();
    void packageChecks();
    void packageCheckStops();
    void stagedNames_data();
    void stagedNames();
    void downloadReplacesOldBackupAndPackage();
    void answeringNoDownloadsNothing();
    void downloadTable_data();
    void downloadTable();
    void libraryBlocksInputBehindIt();
    void exitStopsTheWork_data();
    void exitStopsTheWork();
    void failedBackupKeepsOldFiles();
    void stagingAtTheDoor_data();
    void stagingAtTheDoor();
    void backupExitStatus_data();
    void backupExitStatus();
    void misbehavingServer_data();
    void misbehavingServer();
    void namesArePercentEncoded();
    void narrowScreenSizes();

private:
    void pointAt(const QString& server);
    // The standard tree: two categories with packages, one in its "V17"
    // folder and one directly, and one without packages.
    void writeTree();
    void writeOldFiles();

    QTemporaryDir m_tmp;
    QString m_tree;
    QString m_install;
    QString m_backups;
    int m_savedW = 0;
    int m_savedH = 0;
};

void TstVersionLibrary::initTestCase()
{
    // The boxes' texts come from the UI text table, as the program fills it
    // at start-up (in Chinese).
    fillLanStrTable();
}

void TstVersionLibrary::init()
{
    QVERIFY(m_tmp.isValid());
    const QString base = m_tmp.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction());
    QDir(base).removeRecursively();
    m_tree = base + QStringLiteral("/tree");
    m_install = base + QStringLiteral("/root/bin-VOV");
    m_backups = base + QStringLiteral("/root");
    QVERIFY(QDir().mkpath(m_tree + QStringLiteral("/monitor")));
    QVERIFY(writeFile(m_install, QStringLiteral("Corvane"), "program\n"));
    QVERIFY(writeFile(m_install, QStringLiteral("cnt_net/config.json"), "{}\n"));
    m_savedW = gShowW;
    m_savedH = gShowH;
    gShowW = 1920;
    gShowH = 1080;
}

void TstVersionLibrary::cleanup()
{
    gShowW = m_savedW;
    gShowH = m_savedH;
    AdminPaths::setCurrent(AdminPaths());
}

void TstVersionLibrary::pointAt(const QString& server)
{
    AdminPaths p;
    p.versionServer = server;
    p.installFolder = m_install;
    p.backupFolder = m_backups;
    AdminPaths::setCurrent(p);
}

void TstVersionLibrary::writeTree()
{
    const QString m = m_tree + QStringLiteral("/monitor/");
    for (const char* name : {"V17_18.0.2.3.tar.gz", "V17_18.1.0.0.rar"})
        QVERIFY(writeFile(m + QStringLiteral("stable/V17"), QString::fromLatin1(name), packageBytes(name)));
    QVERIFY(writeFile(m + QStringLiteral("stable/V17"), QStringLiteral("V18_19.0.tar.gz"), "x"));
    QVERIFY(writeFile(m + QStringLiteral("beta"), QStringLiteral("v17_18.2.0.1.rar"), packageBytes("v17_18.2.0.1.rar")));
    QVERIFY(writeFile(m + QStringLiteral("tools"), QStringLiteral("readme.txt"), "no packages\n"));
}

void TstVersionLibrary::writeOldFiles()
{
    QVERIFY(writeFile(m_backups, QStringLiteral("bin-VOV-2024-01-01-10:00:00.tar.gz"), "old backup"));
    QVERIFY(writeFile(m_backups, QStringLiteral("other-2024.tar.gz"), "not ours"));
    QVERIFY(writeFile(m_install, QStringLiteral("newupdate.rar"), "old staged"));
}

// Listing pages given straight to the parser (the server is a closed port:
// folders found are fetched in vain, but recorded).
void TstVersionLibrary::listingCases_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QStringList>("packages");
    QTest::addColumn<QStringList>("folders");
    const QString crlf = QStringLiteral("\r\n");
    QTest::newRow("package line gives the name and its tar")
        << QStringLiteral("x\r\nV17_a.tar.gz     15-Dec-2026 02:00   1234\r\n") << true
        << QStringList{QStringLiteral("V17_a.tar.gz|V17_a.tar")} << QStringList{};
    QTest::newRow("other versions and inner V17 give none")
        << QStringLiteral("x\r\nV18_a.tar.gz  1\r\nx_V17.gz  2\r\n") << true << QStringList{} << QStringList{};
    QTest::newRow("last entry is never a package")
        << QStringLiteral("x\r\nV17_last.tar.gz") << true << QStringList{} << QStringList{};
    QTest::newRow("first entry never marks a folder")
        << QStringLiteral(" 15-Dec-2026 -\r\nend") << true << QStringList{} << QStringList{};
    QTest::newRow("category folder")
        << QStringLiteral("x\r\nstable/     15-Dec-2026 02:00   -\r\n") << true << QStringList{}
        << QStringList{QStringLiteral("stable")};
    QTest::newRow("lower-case v17 is a category")
        << QStringLiteral("x\r\nv17/     15-Dec-2026 02:00   -\r\n") << true << QStringList{}
        << QStringList{QStringLiteral("v17")};
    QTest::newRow("packages end the page: its folders are not followed")
        << QStringLiteral("x\r\nstable/   15-Dec-2026 -\r\nv17_b.rar   15-Dec-2026 9\r\n") << true
        << QStringList{QStringLiteral("v17_b.rar")} << QStringList{};
    QTest::newRow("a V17 folder on the base listing is not a category")
        << QStringLiteral("x\r\nV17/   15-Dec-2026 -\r\n") << true << QStringList{} << QStringList{};
    QTest::newRow("parent entries are no folders")
        << QStringLiteral("x\r\n../   -\r\n") << true << QStringList{} << QStringList{};
    QTest::newRow("unclosed tag") << QStringLiteral("<pre>x") + crlf << false << QStringList{} << QStringList{};
}

void TstVersionLibrary::listingCases()
{
    QFETCH(QString, body);
    QFETCH(bool, parses);
    QFETCH(QStringList, packages);
    QFETCH(QStringList, folders);
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    VersionDownloadDialog dialog(nullptr);
    QVERIFY(dialog.isNetOk);
    QVERIFY(dialog.packageLists().isEmpty());
    // Each row's text is one listing page as the server writes it, "<hr>" and all.
    QString page = QStringLiteral("<html><head><title>t</title></head><body><h1>Index</h1><hr><pre>") + body +
                   QStringLiteral("</pre><hr></body></html>");
    page.remove(QStringLiteral("<hr>"));
    QCOMPARE(dialog.analysisdata(page), parses);
    QCOMPARE(allCaptions(dialog), packages);
    QCOMPARE(dialog.categoryFolders().toList(), folders);
}

void TstVersionLibrary::standInTree()
{
    writeTree();
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    QVERIFY(dialog.isNetOk);
    QCOMPARE(dialog.categoryFolders().toList(),
             (QStringList{QStringLiteral("beta"), QStringLiteral("stable"), QStringLiteral("tools")}));
    QCOMPARE(allCaptions(dialog), (QStringList{QStringLiteral("v17_18.2.0.1.rar"),
                                               QStringLiteral("V17_18.0.2.3.tar.gz|V17_18.0.2.3.tar|V17_18.1.0.0.rar")}));
    QCOMPARE(dialog.packageLists().at(1).urls.first(),
             server.url() + QStringLiteral("/monitor/stable/V17/V17_18.0.2.3.tar.gz"));
    // The size column belongs to the line's own name, not to the shorter one.
    QCOMPARE(dialog.listedSize(dialog.packageLists().at(1).urls.at(0)), qint64(4096));
    QCOMPARE(dialog.listedSize(dialog.packageLists().at(1).urls.at(1)), qint64(-1));
    // base, three categories, one V17 folder: each once.
    const QStringList requests = server.requests();
    QCOMPARE(requests.size(), 5);
    QCOMPARE(QSet<QString>(requests.begin(), requests.end()).size(), 5);
    QCOMPARE(visibleCaptions(dialog.packageGroup(1)).size(), 3);
    QCOMPARE(dialog.previousPageButtons()->buttons().size(), 3);
}

void TstVersionLibrary::nginxGivesTheSameButtons()
{
    writeTree();
    QVERIFY(writeFile(m_tree + QStringLiteral("/monitor/正式版/V17"), QStringLiteral("V17_中文 包.tar.gz"),
                      packageBytes(QStringLiteral("V17_中文 包.tar.gz"))));
    StandInServer standIn;
    QString err;
    QVERIFY2(standIn.start(m_tree, {}, &err), qPrintable(err));
    pointAt(standIn.url());
    VersionDownloadDialog fromStandIn(nullptr);
    NginxServer nginx;
    QVERIFY2(nginx.start(m_tree, &err), qPrintable(err));
    pointAt(nginx.url());
    VersionDownloadDialog fromNginx(nullptr);
    QVERIFY(fromNginx.isNetOk);
    QCOMPARE(fromNginx.categoryFolders().size(), 4);
    QCOMPARE(fromNginx.categoryFolders(), fromStandIn.categoryFolders());
    QCOMPARE(allCaptions(fromNginx), allCaptions(fromStandIn));
    QCOMPARE(allCaptions(fromNginx).size(), 3);
    // And a package with blanks and Chinese in its name downloads from nginx.
    SelectBoxAnswerer answers(&fromNginx, {true, true});
    QButtonGroup* group = fromNginx.packageGroup(2);
    QVERIFY(group);
    QAbstractButton* chinese = nullptr;
    for (QAbstractButton* b : group->buttons())
        if (b->text() == QStringLiteral("V17_中文 包.tar.gz"))
            chinese = b;
    QVERIFY(chinese);
    chinese->click();
    QCOMPARE(answers.seen.value(1), QStringLiteral("下载成功\n重启后自动更新"));
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.tar.gz")), packageBytes(QStringLiteral("V17_中文 包.tar.gz")));
}

void TstVersionLibrary::fifteenPackagesMakeThreePages()
{
    for (int i = 1; i <= 15; ++i)
        QVERIFY(writeFile(m_tree + QStringLiteral("/monitor/stable"),
                          QStringLiteral("V17_p%1.rar").arg(i, 2, 10, QLatin1Char('0')), "p"));
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    QButtonGroup* group = dialog.packageGroup(0);
    QVERIFY(group);
    QCOMPARE(group->buttons().size(), 15);
    const auto page = [&] { return visibleCaptions(group); };
    QCOMPARE(page().size(), 7);
    QCOMPARE(page().first(), QStringLiteral("V17_p01.rar"));
    dialog.previousPageButtons()->button(0)->click();
    QCOMPARE(dialog.currentPage(0), 0);
    QCOMPARE(page().first(), QStringLiteral("V17_p01.rar"));
    dialog.nextPageButtons()->button(0)->click();
    QCOMPARE(page().size(), 7);
    QCOMPARE(page().first(), QStringLiteral("V17_p08.rar"));
    dialog.nextPageButtons()->button(0)->click();
    QCOMPARE(page(), QStringList{QStringLiteral("V17_p15.rar")});
    dialog.nextPageButtons()->button(0)->click();
    QCOMPARE(dialog.currentPage(0), 2);
    QCOMPARE(page(), QStringList{QStringLiteral("V17_p15.rar")});
    dialog.previousPageButtons()->button(0)->click();
    QCOMPARE(page().first(), QStringLiteral("V17_p08.rar"));
}

// The leading bytes of what gzip and tar write, and RAR's signature,
// against the kind each name announces.
void TstVersionLibrary::packageKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("made");
    QTest::addColumn<bool>("matches");
    QTest::newRow("gzip as .tar.gz") << "V17_a.tar.gz" << "tar.gz" << true;
    QTest::newRow("gzip as .gz") << "V17_a.gz" << "gz" << true;
    QTest::newRow("tar as .tar") << "V17_a.tar" << "tar" << true;
    QTest::newRow("rar as .rar") << "V17_a.rar" << "rar" << true;
    QTest::newRow("tar named .tar.gz") << "V17_a.tar.gz" << "tar" << false;
    QTest::newRow("gzip named .tar") << "V17_a.tar" << "tar.gz" << false;
    QTest::newRow("gzip named .rar") << "V17_a.rar" << "gz" << false;
    QTest::newRow("no package ending") << "V17_a.zip" << "tar.gz" << false;
}

void TstVersionLibrary::packageKinds()
{
    QFETCH(QString, name);
    QFETCH(QString, made);
    QFETCH(bool, matches);
    QTemporaryDir dir;
    const QByteArray bytes = madeByTools(made, dir.path());
    QVERIFY(!bytes.isEmpty());
    const PackageKind kind = PackageDownload::kindOf(name);
    QCOMPARE(PackageDownload::isKind(kind, bytes.left(PackageDownload::leadingBytes(kind))), matches);
}

// Packages made by gzip and tar themselves, whole and spoilt, read through
// as the kind their name announces.
void TstVersionLibrary::packageChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("made");
    // What is done to the tool's bytes: "", "twice" (two gzip members),
    // "garbage" (bytes after the end), "half" (the first half only),
    // "header" (a byte of the first header changed).
    QTest::addColumn<QString>("spoilt");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("format");
    const int whole = int(PackageCheck::Verdict::Whole);
    const int cut = int(PackageCheck::Verdict::Cut);
    const int damaged = int(PackageCheck::Verdict::Damaged);
    QTest::newRow("tar.gz") << "V17_a.tar.gz" << "tar.gz" << "" << whole << "";
    QTest::newRow("tar") << "V17_a.tar" << "tar" << "" << whole << "";
    QTest::newRow("gz of a text") << "V17_a.gz" << "gz" << "" << whole << "";
    QTest::newRow("two gzip members") << "V17_a.gz" << "gz" << "twice" << whole << "";
    QTest::newRow("rar is not read") << "V17_a.rar" << "rar" << "half" << whole << "";
    QTest::newRow("tar.gz, bytes after its end") << "V17_a.tar.gz" << "tar.gz" << "garbage" << damaged << "gzip";
    QTest::newRow("tar.gz, first half") << "V17_a.tar.gz" << "tar.gz" << "half" << cut << "gzip";
    QTest::newRow("tar, first half") << "V17_a.tar" << "tar" << "half" << cut << "tar";
    QTest::newRow("tar, header changed") << "V17_a.tar" << "tar" << "header" << damaged << "tar";
    QTest::newRow("tar named .tar.gz") << "V17_a.tar.gz" << "tar" << "" << damaged << "gzip";
}

void TstVersionLibrary::packageChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, made);
    QFETCH(QString, spoilt);
    QFETCH(int, verdict);
    QFETCH(QString, format);
    QTemporaryDir dir;
    QByteArray bytes = madeByTools(made, dir.path());
    QVERIFY(!bytes.isEmpty());
    if (spoilt == QLatin1String("twice"))
        bytes += bytes;
    else if (spoilt == QLatin1String("garbage"))
        bytes += "<html></html>";
    else if (spoilt == QLatin1String("half"))
        bytes.truncate(bytes.size() / 2);
    else if (spoilt == QLatin1String("header"))
        bytes[3] = char(bytes.at(3) ^ 0x20);
    QVERIFY(writeFile(dir.path(), name, bytes));
    const PackageCheck::Result r = PackageCheck::check(dir.filePath(name), PackageDownload::kindOf(name));
    QVERIFY2(int(r.verdict) == verdict, qPrintable(r.detail));
    QCOMPARE(r.format, format);
}

// A check asked to stop ends before it has read the file.
void TstVersionLibrary::packageCheckStops()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.path(), QStringLiteral("V17_a.tar.gz"), madeByTools(QStringLiteral("tar.gz"), dir.path())));
    const std::atomic<bool> stop{true};
    const PackageCheck::Result r = PackageCheck::check(dir.filePath(QStringLiteral("V17_a.tar.gz")), PackageKind::TarGzip, &stop);
    QCOMPARE(int(r.verdict), int(PackageCheck::Verdict::Stopped));
}

void TstVersionLibrary::stagedNames_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("staged");
    QTest::newRow("tar.gz") << "V17_2.0.tar.gz" << "newupdate.tar.gz";
    QTest::newRow("rar") << "v17_x.rar" << "newupdate.rar";
    QTest::newRow("tar inside the name") << "V17_start.tar.gz" << "newupdate.tar.gz";
    QTest::newRow("rar inside the name") << "V17_library.tar" << "newupdate.tar";
    QTest::newRow("gz") << "V17_a.gz" << "newupdate.gz";
    QTest::newRow("gz inside a rar") << "V17_gzip.rar" << "newupdate.rar";
    QTest::newRow("no ending") << "V17_a.zip" << "";
}

void TstVersionLibrary::stagedNames()
{
    QFETCH(QString, package);
    QFETCH(QString, staged);
    QCOMPARE(VersionDownloadDialog::stagedFileName(package), staged);
}

void TstVersionLibrary::downloadReplacesOldBackupAndPackage()
{
    writeTree();
    writeOldFiles();
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    dialog.show();
    QButtonGroup* group = dialog.packageGroup(1);
    QVERIFY(group);
    SelectBoxAnswerer answers(&dialog, {true, true});
    group->button(0)->click();
    QCOMPARE(answers.seen, (QStringList{QStringLiteral("是否开始下载该版本?"), QStringLiteral("下载成功\n重启后自动更新")}));
    QVERIFY(dialog.exitBtn()->isEnabled());
    QVERIFY(group->button(0)->isEnabled());
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.tar.gz")), packageBytes("V17_18.0.2.3.tar.gz"));
    QCOMPARE(entries(m_install), (QStringList{QStringLiteral("Corvane"), QStringLiteral("newupdate.tar.gz")}));
    QStringList backups = entries(m_backups);
    QCOMPARE(backups.size(), 2);
    QVERIFY(backups.removeOne(QStringLiteral("other-2024.tar.gz")));
    QVERIFY2(QRegularExpression(QStringLiteral("^bin-VOV-\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d\\.tar\\.gz$"))
                 .match(backups.first())
                 .hasMatch(),
             qPrintable(backups.first()));
    // The backup holds the install folder as it was, the old staged package too.
    QStringList members = tarMembers(m_backups + QLatin1Char('/') + backups.first());
    members.sort();
    QCOMPARE(members, (QStringList{QStringLiteral("bin-VOV/"), QStringLiteral("bin-VOV/Corvane"),
                                   QStringLiteral("bin-VOV/cnt_net/"), QStringLiteral("bin-VOV/cnt_net/config.json"),
                                   QStringLiteral("bin-VOV/newupdate.rar")}));
}

void TstVersionLibrary::answeringNoDownloadsNothing()
{
    writeTree();
    writeOldFiles();
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    const int listed = server.requests().size();
    SelectBoxAnswerer answers(&dialog, {false});
    dialog.packageGroup(0)->button(0)->click();
    QCOMPARE(answers.seen, QStringList{QStringLiteral("是否开始下载该版本?")});
    QCOMPARE(server.requests().size(), listed);
    QVERIFY(dialog.exitBtn()->isEnabled());
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
}

// Each answer of the server to the package request, with an old backup and
// an old staged package beside: a refused answer leaves both as they were
// and says why; a whole package replaces both.
void TstVersionLibrary::downloadTable_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("package");
    // "versionPackageLimitBytes" of config.json; 0: not set (2 GiB).
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("message");
    // The staged package's size; 0: refused.
    QTest::addColumn<qint64>("staged");
    const QString tgz = QStringLiteral("V17_18.0.2.3.tar.gz");
    const QString notAPackage = QStringLiteral("下载失败\n服务器应答%1，不是版本包");
    const QString notGzip = QStringLiteral("下载失败\n文件不是gzip格式的版本包");
    const QString tooLarge = QStringLiteral("下载失败\n版本包超过1 MB上限");
    const qint64 mib = 1024 * 1024;
    const QString twoMib = QString::number(2 * mib);
    QTest::newRow("redirect") << QStringList{"--redirect"} << tgz << qint64(0) << notAPackage.arg(302) << qint64(0);
    QTest::newRow("redirect to itself") << QStringList{"--self-redirect"} << tgz << qint64(0) << notAPackage.arg(302)
                                        << qint64(0);
    QTest::newRow("listed but gone: 404") << QStringList{} << "V17_18.0.2.3.tar" << qint64(0) << notAPackage.arg(404)
                                          << qint64(0);
    QTest::newRow("HTML page with 200") << QStringList{"--html"} << tgz << qint64(0) << notGzip << qint64(0);
    QTest::newRow("wrong leading bytes") << QStringList{"--wrong-magic"} << tgz << qint64(0) << notGzip << qint64(0);
    QTest::newRow("short body, announced so") << QStringList{"--short"} << tgz << qint64(0)
                                              << QStringLiteral("下载失败\n文件大小与列表不符") << qint64(0);
    QTest::newRow("connection closed half way") << QStringList{"--truncate"} << tgz << qint64(0)
                                                << QStringLiteral("下载失败\n文件不完整") << qint64(0);
    QTest::newRow("over the limit, announced") << QStringList{"--size", twoMib} << tgz << mib << tooLarge << qint64(0);
    QTest::newRow("over the limit, no size named")
        << QStringList{"--size", twoMib, "--no-length"} << tgz << mib << tooLarge << qint64(0);
    QTest::newRow("fast 1 GiB") << QStringList{"--size", QString::number(1024 * mib)} << tgz << qint64(0)
                                << QStringLiteral("下载成功\n重启后自动更新") << 1024 * mib;
    // The whole file is read before anything older goes: gzip's leading
    // bytes alone make no package, nor does a stream without its end.
    QTest::newRow("gzip's leading bytes, then an HTML page")
        << QStringList{"--magic-html"} << tgz << qint64(0) << notGzip << qint64(0);
    QTest::newRow("gzip's leading bytes, then an HTML page, no size named")
        << QStringList{"--magic-html", "--no-length"} << tgz << qint64(0) << notGzip << qint64(0);
    QTest::newRow("connection closed half way, no size named")
        << QStringList{"--truncate", "--no-length"} << tgz << qint64(0) << QStringLiteral("下载失败\n文件不完整")
        << qint64(0);
    QTest::newRow("gzip trailer does not match") << QStringList{"--bad-trailer"} << tgz << qint64(0) << notGzip
                                                 << qint64(0);
    QTest::newRow("whole gzip of a tar cut short")
        << QStringList{"--cut-tar"} << tgz << qint64(0) << QStringLiteral("下载失败\n文件不完整") << qint64(0);
    QTest::newRow("RAR without a size to judge it by")
        << QStringList{"--no-length"} << "V17_18.1.0.0.rar" << qint64(0)
        << QStringLiteral("下载失败\n服务器未给出文件大小，无法确认文件完整") << qint64(0);
    QTest::newRow("whole, no size named") << QStringList{"--no-length"} << tgz << qint64(0)
                                          << QStringLiteral("下载成功\n重启后自动更新") << qint64(4096);
}

void TstVersionLibrary::downloadTable()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, package);
    QFETCH(qint64, limit);
    QFETCH(QString, message);
    QFETCH(qint64, staged);
    writeTree();
    writeOldFiles();
    WizardPara settings;
    if (limit > 0)
        settings.configJson.insert(QStringLiteral("versionPackageLimitBytes"), double(limit));
    WizardPara* const savedSettings = gpWPara;
    gpWPara = &settings;
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, switches, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    const QStringList installBefore = entries(m_install);
    const QStringList backupsBefore = entries(m_backups);
    QVERIFY(dialog.packageGroup(1));
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : dialog.packageGroup(1)->buttons())
        if (b->text() == package)
            button = b;
    QVERIFY(button);
    SelectBoxAnswerer answers(&dialog, {true, true});
    const qint64 residentBefore = resetPeakResident();
    button->click();
    const qint64 growth = peakResident() - residentBefore;
    gpWPara = savedSettings;
    QCOMPARE(answers.seen.value(1), message);
    // The body passes through a small buffer, however large and fast it is.
    QVERIFY2(growth < 256 * 1024 * 1024, qPrintable(QStringLiteral("resident growth %1 MiB").arg(growth >> 20)));
    const QString stagedFile = m_install + QStringLiteral("/newupdate.tar.gz");
    if (staged == 0) {
        QCOMPARE(entries(m_install), installBefore);
        QCOMPARE(entries(m_backups), backupsBefore);
        QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
        QCOMPARE(readFile(m_backups + QStringLiteral("/bin-VOV-2024-01-01-10:00:00.tar.gz")), QByteArray("old backup"));
        return;
    }
    QCOMPARE(entries(m_install), (QStringList{QStringLiteral("Corvane"), QStringLiteral("newupdate.tar.gz")}));
    QCOMPARE(QFileInfo(stagedFile).size(), staged);
    // What was staged is a whole tar.gz as tar itself reads it.
    QCOMPARE(tarMembers(stagedFile).size(), 1);
    QVERIFY(QFile::remove(stagedFile));
    QStringList backups = entries(m_backups);
    QVERIFY(backups.removeOne(QStringLiteral("other-2024.tar.gz")));
    QCOMPARE(backups.size(), 1);
    QVERIFY(backups.first() != QStringLiteral("bin-VOV-2024-01-01-10:00:00.tar.gz"));
}

void TstVersionLibrary::failedBackupKeepsOldFiles()
{
    writeTree();
    writeOldFiles();
    // A file tar cannot read makes it exit non-zero: the archive is not whole.
    QVERIFY(writeFile(m_install, QStringLiteral("secret.db"), "x"));
    QVERIFY(QFile::setPermissions(m_install + QStringLiteral("/secret.db"), QFileDevice::Permissions()));
    if (QFile(m_install + QStringLiteral("/secret.db")).open(QIODevice::ReadOnly))
        QSKIP("this user reads every file (root): the failing backup is tested in the sandbox");
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    SelectBoxAnswerer answers(&dialog, {true, true});
    dialog.packageGroup(1)->button(0)->click();
    QCOMPARE(answers.seen.value(1), QStringLiteral("下载失败"));
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
    QCOMPARE(entries(m_backups).size(), 2);
}

// The staging at the writers' one door to the disk: the new backup is
// named, then the package takes its staged name, each synced before its
// rename and its folder after, on the library's writer thread. Held there,
// the progress box stays and the package buttons take no second choice;
// refused, the result says that the package could not be written and the
// older package and backup stay; a power cut while it waits finds the older
// package staged, one at the success finds the new one whole; the end names
// the staging it still holds.
void TstVersionLibrary::stagingAtTheDoor_data()
{
    QTest::addColumn<QString>("way");
    for (const char* way : {"held, cut meanwhile", "refused", "cut at the success", "chosen twice", "the end while it waits"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void TstVersionLibrary::stagingAtTheDoor()
{
    QFETCH(QString, way);
    DiskDoor::install();
    WriterRegistry::resetEndForTests();
    writeTree();
    writeOldFiles();
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    QTemporaryDir cuts;
    QVERIFY(cuts.isValid());
    int cutCount = 0;
    // The install folder and the backups as a power cut leaves them now.
    const auto cut = [&] {
        const QString into = cuts.filePath(QString::number(++cutCount));
        QString error;
        if (!DiskDoor::cut(m_backups, into, &error))
            qWarning().noquote() << "power cut not taken:" << error;
        return into;
    };
    std::unique_ptr<DiskDoor::Hold> hold;
    std::unique_ptr<DiskDoor::Refuse> refuse;
    if (way == QLatin1String("refused"))
        refuse.reset(new DiskDoor::Refuse(QStringLiteral("newupdate"), ENOSPC));
    else if (way != QLatin1String("cut at the success"))
        hold.reset(new DiskDoor::Hold(QStringLiteral("newupdate")));

    VersionDownloadDialog dialog(nullptr);
    dialog.show();
    QButtonGroup* group = dialog.packageGroup(1);
    QVERIFY(group && group->buttons().size() > 1);
    QStringList seen;
    QString heldCut, successCut, said;
    bool progressWhileHeld = false;
    bool secondChoiceOffered = true;
    // The operator's answers and the test's acts, inside the library's loops.
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (hold && hold->entered() > 0 && heldCut.isNull() && said.isNull()) {
            for (v_SelectBox* box : dialog.findChildren<v_SelectBox*>())
                progressWhileHeld = progressWhileHeld || (box->type() == 0 && box->isVisible());
            if (way == QLatin1String("chosen twice")) {
                secondChoiceOffered = group->button(1)->isEnabled();
                group->button(1)->click();
            }
            if (way == QLatin1String("the end while it waits"))
                said = WriterRegistry::describe(WriterRegistry::drainAll());
            heldCut = cut();
            hold->letGo();
            return;
        }
        for (v_SelectBox* box : dialog.findChildren<v_SelectBox*>()) {
            if (box->type() == 0 || !box->isVisible() || box->result() != 0)
                continue;
            seen << box->text();
            if (box->type() == 1 && way == QLatin1String("cut at the success"))
                successCut = cut();
            box->accept();
        }
    });
    watch.start();
    group->button(0)->click();
    watch.stop();

    const QString success = QStringLiteral("下载成功\n重启后自动更新");
    const QString question = QStringLiteral("是否开始下载该版本?");
    const QString relative = QDir(m_backups).relativeFilePath(m_install);
    if (way == QLatin1String("refused")) {
        QVERIFY(refuse->refused() > 0);
        QCOMPARE(seen, (QStringList{question, QStringLiteral("下载失败\n版本包无法写入磁盘")}));
        QCOMPARE(entries(m_install), (QStringList{QStringLiteral("Corvane"), QStringLiteral("newupdate.rar")}));
        QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
        QCOMPARE(entries(m_backups),
                 (QStringList{QStringLiteral("bin-VOV-2024-01-01-10:00:00.tar.gz"), QStringLiteral("other-2024.tar.gz")}));
        return;
    }
    QCOMPARE(seen, (QStringList{question, success}));
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.tar.gz")), packageBytes("V17_18.0.2.3.tar.gz"));
    QCOMPARE(entries(m_install), (QStringList{QStringLiteral("Corvane"), QStringLiteral("newupdate.tar.gz")}));
    if (way == QLatin1String("cut at the success")) {
        QCOMPARE(readFile(successCut + QLatin1Char('/') + relative + QStringLiteral("/newupdate.tar.gz")),
                 packageBytes("V17_18.0.2.3.tar.gz"));
        return;
    }
    QVERIFY2(!heldCut.isEmpty(), "the staging never came to the door");
    QVERIFY(progressWhileHeld);
    QCOMPARE(readFile(heldCut + QLatin1Char('/') + relative + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
    QVERIFY(!QFileInfo::exists(heldCut + QLatin1Char('/') + relative + QStringLiteral("/newupdate.tar.gz")));
    if (way == QLatin1String("chosen twice"))
        QVERIFY(!secondChoiceOffered);
    if (way == QLatin1String("the end while it waits"))
        QVERIFY2(said.contains(QStringLiteral("version library")), qPrintable(said));
}

// While the library is open, a tap on the window behind it (the settings
// page buttons) reaches nothing.
void TstVersionLibrary::libraryBlocksInputBehindIt()
{
    QWidget behind;
    behind.setGeometry(0, 0, 1920, 1080);
    auto* pageButton = new QPushButton(QStringLiteral("page"), &behind);
    pageButton->setGeometry(10, 10, 200, 60);
    QSignalSpy taps(pageButton, &QPushButton::clicked);
    QVERIFY(taps.isValid());
    behind.show();
    QVERIFY(QTest::qWaitForWindowExposed(&behind));
    // The button is reachable before the library opens.
    QTest::mouseClick(behind.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 40));
    QCOMPARE(taps.count(), 1);

    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    auto* dialog = new VersionDownloadDialog(&behind);
    bool tried = false;
    bool modal = false;
    bool besideTheButton = false;
    // Observed inside the dialog's loop, checked after it: the loop ends
    // whatever is found.
    QTimer::singleShot(0, dialog, [&] {
        modal = QTest::qWaitForWindowExposed(dialog) && QApplication::activeModalWidget() == dialog;
        besideTheButton = !dialog->geometry().contains(QPoint(110, 40));
        QTest::mouseClick(behind.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 40));
        tried = true;
        dialog->exitBtn()->click();
    });
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    delete dialog;
    QVERIFY(tried);
    QVERIFY(besideTheButton);
    QVERIFY(modal);
    QCOMPARE(taps.count(), 1);
}

// Exit at every moment of a download: it closes the library at once, so
// that the screen behind it (an alarm waiting there) takes the next tap; a
// download, check or backup still running is stopped, its partial file and
// partial archive removed, the older package and backup left as they were,
// and a message that does not wait for an answer says which work stopped.
// While the work runs, the progress box says which it is.
void TstVersionLibrary::exitStopsTheWork_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QStringList>("switches");
    // The progress box's text when Exit is tapped; empty: none shown.
    QTest::addColumn<QString>("progress");
    // The message shown when the library has closed; empty: none.
    QTest::addColumn<QString>("notice");
    const QString unchanged = QStringLiteral("\n旧版本包和备份未改动");
    QTest::newRow("while asking") << "asking" << QStringList{} << QString() << QString();
    // 10 bytes every 100 ms: the package would take 40 s.
    QTest::newRow("during the download") << "download" << QStringList{"--slow", "100"}
                                         << QStringLiteral("下载中...") << QStringLiteral("已停止下载") + unchanged;
    // A package that takes minutes to read through.
    QTest::newRow("during the check") << "check" << QStringList{} << QStringLiteral("校验中...")
                                      << QStringLiteral("已停止校验版本包") + unchanged;
    QTest::newRow("during the backup") << "backup" << QStringList{} << QStringLiteral("备份中...")
                                       << QStringLiteral("已停止备份") + unchanged;
    QTest::newRow("on the result") << "result" << QStringList{} << QString() << QString();
}

void TstVersionLibrary::exitStopsTheWork()
{
    QFETCH(QString, moment);
    QFETCH(QStringList, switches);
    QFETCH(QString, progress);
    QFETCH(QString, notice);
    writeTree();
    writeOldFiles();
    const QString slowPackage = QStringLiteral("V17_18.0.2.4.gz");
    if (moment == QLatin1String("check")) {
        const QByteArray slow = slowToReadGzip(200, 64);
        QVERIFY(!slow.isEmpty());
        QVERIFY(writeFile(m_tree + QStringLiteral("/monitor/stable/V17"), slowPackage, slow));
    }
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, switches, &err), qPrintable(err));
    pointAt(server.url());
    HangingTarRunner runner;
    std::unique_ptr<ScopedCommandRunner> scoped;
    if (moment == QLatin1String("backup"))
        scoped.reset(new ScopedCommandRunner(&runner));
    // The shared message box's look reads the install folder's "./images/":
    // the build folder has them.
    struct WorkingFolder
    {
        const QString saved = QDir::currentPath();
        ~WorkingFolder() { QDir::setCurrent(saved); }
    } workingFolder;
    QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath() + QStringLiteral("/..")));
    WarnBox noticeBox(nullptr);
    WarnBox* const savedWarnBox = gpWarnBox;
    gpWarnBox = &noticeBox;

    QWidget behind;
    behind.setGeometry(0, 0, 1920, 1080);
    auto* alarmButton = new QPushButton(QStringLiteral("re-detect"), &behind);
    alarmButton->setGeometry(1700, 1000, 200, 60);
    QSignalSpy taps(alarmButton, &QPushButton::clicked);
    QVERIFY(taps.isValid());
    behind.show();
    QVERIFY(QTest::qWaitForWindowExposed(&behind));
    auto* dialog = new VersionDownloadDialog(&behind);
    const QStringList installBefore = entries(m_install);
    const QStringList backupsBefore = entries(m_backups);
    QAbstractButton* package = dialog->packageGroup(1)->button(0);
    if (moment == QLatin1String("check")) {
        const QList<QAbstractButton*> buttons = dialog->packageGroup(1)->buttons();
        const auto slow = std::find_if(buttons.begin(), buttons.end(),
                                       [&](QAbstractButton* b) { return b->text() == slowPackage; });
        package = slow == buttons.end() ? nullptr : *slow;
    }
    QVERIFY(package);

    // The operator's taps, each when the screen shows what it is for.
    enum Step { Choose, Confirm, AwaitMoment, Done } step = Choose;
    QString progressAtExit;
    bool exitTapped = false;
    bool hiddenAtOnce = false;
    bool gaveUp = false;
    // A tap runs what it starts (a box's own loop) in a turn of its own, so
    // that this timer keeps ticking meanwhile.
    const auto tapSoon = [this](QWidget* w, std::function<void()> after = {}) {
        QTimer::singleShot(0, this, [w, after] {
            QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              w->mapTo(w->window(), w->rect().center()));
            if (after)
                after();
        });
    };
    const auto visibleBox = [&](int type) -> v_SelectBox* {
        for (v_SelectBox* box : dialog->findChildren<v_SelectBox*>())
            if (box->isVisible() && box->type() == type)
                return box;
        return nullptr;
    };
    const auto momentCame = [&] {
        if (moment == QLatin1String("asking"))
            return true;
        if (moment == QLatin1String("result"))
            return visibleBox(1) != nullptr;
        if (moment == QLatin1String("backup"))
            return QFileInfo::exists(m_backups + QStringLiteral("/.bin-VOV-backup.part"));
        // The whole package is in and is being read through.
        if (moment == QLatin1String("check"))
            return visibleBox(0) && visibleBox(0)->text() == progress;
        // The server has begun sending the package, which takes it 40 s.
        return server.requests().contains(QStringLiteral("/monitor/stable/V17/V17_18.0.2.3.tar.gz"));
    };
    QTimer operatorTaps;
    connect(&operatorTaps, &QTimer::timeout, this, [&] {
        if (gaveUp) {
            // The library did not close: answer what it asks so that its loops end.
            for (v_SelectBox* box : dialog->findChildren<v_SelectBox*>())
                if (!box->isHidden() && box->type() != 0)
                    box->reject();
            dialog->done(QDialog::Rejected);
            return;
        }
        if (step == Choose && dialog->isVisible()) {
            step = Confirm;
            tapSoon(package);
        } else if (step == Confirm && visibleBox(2)) {
            step = AwaitMoment;
            if (moment != QLatin1String("asking"))
                tapSoon(visibleBox(2)->confirmButton());
        } else if (step == AwaitMoment && momentCame()) {
            step = Done;
            progressAtExit = visibleBox(0) ? visibleBox(0)->text() : QString();
            tapSoon(dialog->exitBtn(), [&] {
                exitTapped = true;
                hiddenAtOnce = dialog->isHidden();
                // The next tap goes to the screen behind.
                tapSoon(alarmButton);
            });
        }
    });
    operatorTaps.start(5);
    QTimer::singleShot(25000, dialog, [&] { gaveUp = true; });
    const int result = dialog->exec();
    operatorTaps.stop();
    delete dialog;
    gpWarnBox = savedWarnBox;
    QVERIFY(exitTapped);
    QVERIFY2(!gaveUp, "the library did not close on Exit");
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(hiddenAtOnce);
    QCOMPARE(progressAtExit, progress);
    QTRY_COMPARE_WITH_TIMEOUT(taps.count(), 1, 10000);
    QCOMPARE(noticeBox.isVisible(), !notice.isEmpty());
    if (!notice.isEmpty()) {
        QCOMPARE(noticeBox.text(), notice);
        QVERIFY(!noticeBox.isModal());
    }
    if (moment == QLatin1String("backup"))
        QCOMPARE(runner.kills.loadAcquire(), 1);
    if (moment == QLatin1String("result")) {
        // The download had ended: its package is staged.
        QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.tar.gz")), packageBytes("V17_18.0.2.3.tar.gz"));
        return;
    }
    QCOMPARE(entries(m_install), installBefore);
    QCOMPARE(entries(m_backups), backupsBefore);
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
    QCOMPARE(readFile(m_backups + QStringLiteral("/bin-VOV-2024-01-01-10:00:00.tar.gz")), QByteArray("old backup"));
}

void TstVersionLibrary::backupExitStatus_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("exitCode");
    // Every name the new backup can get is taken by a folder.
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<QString>("message");
    const QString staged = QStringLiteral("下载成功\n重启后自动更新");
    const QString notWhole = QStringLiteral("下载失败\n安装目录备份失败");
    QTest::newRow("whole") << true << 0 << false << staged;
    QTest::newRow("files changed while read") << true << 1 << false << staged;
    QTest::newRow("fatal error") << true << 2 << false << notWhole;
    QTest::newRow("killed after its bound") << false << -1 << false << notWhole;
    QTest::newRow("the backup cannot take its name") << true << 0 << true << QStringLiteral("下载失败\n备份无法保存");
}

// tar as the recording runner answers it: the archive is written by the
// handler, the exit status decides; a backup that cannot take its name
// leaves the old backup and package too, the new archive and the download go.
void TstVersionLibrary::backupExitStatus()
{
    QFETCH(bool, finished);
    QFETCH(int, exitCode);
    QFETCH(bool, nameTaken);
    QFETCH(QString, message);
    const bool staged = message.startsWith(QStringLiteral("下载成功"));
    writeTree();
    writeOldFiles();
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    RecordingCommandRunner runner;
    runner.handler = [&](const QString&, const QStringList& args) {
        CommandResult r;
        r.started = true;
        r.finished = finished;
        r.exitCode = exitCode;
        writeFile(QFileInfo(args.value(2)).absolutePath(), QFileInfo(args.value(2)).fileName(), "archive");
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = -1; nameTaken && s < 120; ++s)
            QDir().mkpath(m_backups + now.addSecs(s).toString(QStringLiteral("'/bin-VOV-'yyyy-MM-dd-hh:mm:ss'.tar.gz/x'")));
        return r;
    };
    ScopedCommandRunner scoped(&runner);
    VersionDownloadDialog dialog(nullptr);
    SelectBoxAnswerer answers(&dialog, {true, true});
    dialog.packageGroup(0)->button(0)->click();
    QCOMPARE(answers.seen.value(1), message);
    const QList<RecordingCommandRunner::Call> calls = runner.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().program, QStringLiteral("tar"));
    const QStringList args = calls.first().args;
    QCOMPARE(args.mid(0, 2), (QStringList{QStringLiteral("--force-local"), QStringLiteral("-czf")}));
    QCOMPARE(QFileInfo(args.value(2)).absolutePath(), QDir(m_backups).absolutePath());
    QCOMPARE(args.mid(3, 3), (QStringList{QStringLiteral("-C"), QDir(m_install).absolutePath(), QStringLiteral("--no-wildcards")}));
    QVERIFY(args.value(6).startsWith(QStringLiteral("--exclude=./.newupdate-download-")));
    QCOMPARE(args.last(), QStringLiteral("."));
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.rar")),
             staged ? packageBytes("v17_18.2.0.1.rar") : QByteArray("old staged"));
    QCOMPARE(QFile::exists(m_backups + QStringLiteral("/bin-VOV-2024-01-01-10:00:00.tar.gz")), !staged);
    QCOMPARE(entries(m_backups).size(), 2);
    QVERIFY(!entries(m_install).join(QLatin1Char(' ')).contains(QStringLiteral(".newupdate-download")));
}

// The server's failure switches over the standard tree.
void TstVersionLibrary::misbehavingServer_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<bool>("netOk");
    QTest::addColumn<int>("categories");
    QTest::addColumn<int>("requests");
    // Answers after 1.5 s: the opener shows its message instead.
    QTest::newRow("slow") << QStringList{QStringLiteral("--delay"), QStringLiteral("1.5")} << false << 0 << 1;
    QTest::newRow("404 everywhere") << QStringList{QStringLiteral("--not-found")} << true << 0 << 1;
    // The base, then each category once; their pages (the base again) lead
    // nowhere further.
    QTest::newRow("one page for every path") << QStringList{QStringLiteral("--same-page")} << true << 3 << 4;
    QTest::newRow("not XML") << QStringList{QStringLiteral("--not-xml")} << true << 0 << 1;
}

void TstVersionLibrary::misbehavingServer()
{
    QFETCH(QStringList, switches);
    QFETCH(bool, netOk);
    QFETCH(int, categories);
    QFETCH(int, requests);
    writeTree();
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, switches, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    QCOMPARE(dialog.isNetOk, netOk);
    QVERIFY(dialog.packageLists().isEmpty());
    QCOMPARE(dialog.categoryFolders().size(), categories);
    QCOMPARE(dialog.fetchedUrls().size(), requests);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), requests, 10000);
}

void TstVersionLibrary::namesArePercentEncoded()
{
    QVERIFY(writeFile(m_tree + QStringLiteral("/monitor/a#b?c"), QStringLiteral("V17_x #1.rar"), packageBytes("V17_x #1.rar", 100)));
    StandInServer server;
    QString err;
    QVERIFY2(server.start(m_tree, {}, &err), qPrintable(err));
    pointAt(server.url());
    VersionDownloadDialog dialog(nullptr);
    QCOMPARE(dialog.categoryFolders().toList(), QStringList{QStringLiteral("a#b?c")});
    QCOMPARE(allCaptions(dialog), QStringList{QStringLiteral("V17_x #1.rar")});
    QVERIFY(server.requests().contains(QStringLiteral("/monitor/a%23b%3Fc/")));
    SelectBoxAnswerer answers(&dialog, {true, true});
    dialog.packageGroup(0)->button(0)->click();
    QCOMPARE(answers.seen.value(1), QStringLiteral("下载成功\n重启后自动更新"));
    QCOMPARE(readFile(m_install + QStringLiteral("/newupdate.rar")), packageBytes("V17_x #1.rar", 100));
}

void TstVersionLibrary::narrowScreenSizes()
{
    gShowW = 1024;
    gShowH = 768;
    pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    VersionDownloadDialog dialog(nullptr);
    QCOMPARE(dialog.size(), QSize(700, 500));
    for (int type : {0, 1, 2}) {
        v_SelectBox box(dialog.width() / 2 - 375, dialog.height() / 2 - 185, &dialog, type);
        box.show();
        QCOMPARE(box.size(), QSize(420, 180));
    }
    gShowW = 1920;
    gShowH = 1080;
    VersionDownloadDialog wide(nullptr);
    QCOMPARE(wide.size(), QSize(1280, 960));
    v_SelectBox box(0, 0, &wide, 2);
    box.show();
    QCOMPARE(box.size(), QSize(750, 370));
    QCOMPARE(box.noButton()->geometry(), QRect(750 - 320, 370 - 150, 220, 100));
}

QTEST_MAIN(TstVersionLibrary)
#include "tst_versionlibrary.moc"
