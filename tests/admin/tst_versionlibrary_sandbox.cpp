// Runs inside the sandbox (the main re-runs this executable there), where a
// small tmpfs stands for a full disk: a package that does not fit, or a
// backup that does not fit, ends in "下载失败" with the old backup and the
// old staged package intact and no partial file left behind.

#include "adminpaths.h"
#include "corvanesandbox.h"
#include "miscfunc.h"
#include "v_selectbox.h"
#include "versiondownloaddialog.h"
#include "versionserverfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

using namespace versionfixture;

namespace {

QByteArray noise(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Confirms every question and result box of the dialog, recording their texts.
class Confirmer : public QObject
{
public:
    explicit Confirmer(QWidget* dialog) : m_dialog(dialog)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (v_SelectBox* box : m_dialog->findChildren<v_SelectBox*>()) {
                if (!box->isHidden() && box->type() != 0 && box != m_last) {
                    m_last = box;
                    seen << box->text();
                    box->accept();
                    return;
                }
            }
        });
        m_timer.start(5);
    }
    QStringList seen;

private:
    QPointer<QWidget> m_dialog;
    QPointer<v_SelectBox> m_last;
    QTimer m_timer;
};

} // namespace

class TstVersionLibrarySandbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fullDiskKeepsOldFiles_data();
    void fullDiskKeepsOldFiles();

private:
    QString m_disk = QStringLiteral("/tmp/version-disk");
};

void TstVersionLibrarySandbox::initTestCase()
{
    QVERIFY(CorvaneSandbox::isInside());
    gShowW = 1920;
    gShowH = 1080;
}

void TstVersionLibrarySandbox::cleanup()
{
    CorvaneSandbox::unmount(m_disk);
    AdminPaths::setCurrent(AdminPaths());
}

void TstVersionLibrarySandbox::fullDiskKeepsOldFiles_data()
{
    QTest::addColumn<int>("packageBytes");
    QTest::addColumn<int>("installBytes");
    // 512 KiB disk: the package alone does not fit; the package fits, the
    // backup of an incompressible install folder beside it does not.
    QTest::newRow("package larger than the disk") << 800 * 1024 << 16 * 1024;
    QTest::newRow("backup larger than the room left") << 16 * 1024 << 300 * 1024;
}

void TstVersionLibrarySandbox::fullDiskKeepsOldFiles()
{
    QFETCH(int, packageBytes);
    QFETCH(int, installBytes);
    QVERIFY(QDir().mkpath(m_disk));
    QString err;
    QVERIFY2(CorvaneSandbox::mountTmpfs(m_disk, QStringLiteral("512k"), &err), qPrintable(err));
    QVERIFY(CorvaneSandbox::isTmpfs(m_disk));
    const QString install = m_disk + QStringLiteral("/root/bin-VOV");
    const QString backups = m_disk + QStringLiteral("/root");
    QVERIFY(writeFile(install, QStringLiteral("Corvane"), noise(installBytes)));
    QVERIFY(writeFile(install, QStringLiteral("newupdate.rar"), "old staged"));
    QVERIFY(writeFile(backups, QStringLiteral("bin-VOV-2024-01-01-10:00:00.tar.gz"), "old backup"));

    QTemporaryDir tree;
    QVERIFY(writeFile(tree.path(), QStringLiteral("monitor/stable/V17_big.rar"), noise(packageBytes)));
    StandInServer server;
    QVERIFY2(server.start(tree.path(), {}, &err), qPrintable(err));
    AdminPaths p;
    p.versionServer = server.url();
    p.installFolder = install;
    p.backupFolder = backups;
    AdminPaths::setCurrent(p);

    VersionDownloadDialog dialog(nullptr);
    QVERIFY(dialog.packageGroup(0));
    const QStringList installBefore = entries(install);
    const QStringList backupsBefore = entries(backups);
    Confirmer confirm(&dialog);
    dialog.packageGroup(0)->button(0)->click();
    QCOMPARE(confirm.seen.value(1), QStringLiteral("下载失败"));
    QCOMPARE(entries(install), installBefore);
    QCOMPARE(entries(backups), backupsBefore);
    QCOMPARE(readFile(install + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
    QCOMPARE(readFile(backups + QStringLiteral("/bin-VOV-2024-01-01-10:00:00.tar.gz")), QByteArray("old backup"));
}

CORVANE_SANDBOX_TEST_MAIN_WITH(QApplication, TstVersionLibrarySandbox)
#include "tst_versionlibrary_sandbox.moc"
