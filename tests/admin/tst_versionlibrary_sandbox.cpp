// Runs inside the sandbox (the main re-runs this executable there), where a
// small tmpfs stands for a full disk: a package that does not fit (known
// before the transfer from its listed and announced size, or found on the
// way when the server names no size), or a backup that does not fit, ends
// in "下载失败" and the reason, with the old backup and the old staged
// package intact and no partial file left behind.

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
    gen.generate(reinterpret_cast<quint32*>(out.data()), reinterpret_cast<quint32*>(out.data()) + size / 4);
    return out;
}

// A RAR package of that size whose body does not compress.
QByteArray rarPackage(int size)
{
    return QByteArray("Rar!\x1a\x07\x01\x00", 8) + noise(size - 8);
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
    QTest::addColumn<QString>("disk");
    QTest::addColumn<int>("packageBytes");
    QTest::addColumn<int>("installBytes");
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("message");
    const int mib = 1024 * 1024;
    const QString noRoom = QStringLiteral("下载失败\n磁盘空间不足");
    // A download leaves 16 MiB free for the running program.
    QTest::newRow("package larger than the room") << "24m" << 12 * mib << 64 * 1024 << QStringList() << noRoom;
    QTest::newRow("no size named, the room runs out on the way")
        << "24m" << 12 * mib << 64 * 1024 << QStringList{QStringLiteral("--no-length")} << noRoom;
    QTest::newRow("backup larger than the room left")
        << "44m" << 16 * 1024 << 24 * mib << QStringList() << QStringLiteral("下载失败\n安装目录备份失败");
}

void TstVersionLibrarySandbox::fullDiskKeepsOldFiles()
{
    QFETCH(QString, disk);
    QFETCH(int, packageBytes);
    QFETCH(int, installBytes);
    QFETCH(QStringList, switches);
    QFETCH(QString, message);
    QVERIFY(QDir().mkpath(m_disk));
    QString err;
    QVERIFY2(CorvaneSandbox::mountTmpfs(m_disk, disk, &err), qPrintable(err));
    QVERIFY(CorvaneSandbox::isTmpfs(m_disk));
    const QString install = m_disk + QStringLiteral("/root/bin-VOV");
    const QString backups = m_disk + QStringLiteral("/root");
    QVERIFY(writeFile(install, QStringLiteral("Corvane"), noise(installBytes)));
    QVERIFY(writeFile(install, QStringLiteral("newupdate.rar"), "old staged"));
    QVERIFY(writeFile(backups, QStringLiteral("bin-VOV-2024-01-01-10:00:00.tar.gz"), "old backup"));

    QTemporaryDir tree;
    QVERIFY(writeFile(tree.path(), QStringLiteral("monitor/stable/V17_big.rar"), rarPackage(packageBytes)));
    StandInServer server;
    QVERIFY2(server.start(tree.path(), switches, &err), qPrintable(err));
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
    QCOMPARE(confirm.seen.value(1), message);
    QCOMPARE(entries(install), installBefore);
    QCOMPARE(entries(backups), backupsBefore);
    QCOMPARE(readFile(install + QStringLiteral("/newupdate.rar")), QByteArray("old staged"));
    QCOMPARE(readFile(backups + QStringLiteral("/bin-VOV-2024-01-01-10:00:00.tar.gz")), QByteArray("old backup"));
}

CORVANE_SANDBOX_TEST_MAIN_WITH(QApplication, TstVersionLibrarySandbox)
#include "tst_versionlibrary_sandbox.moc"
