// The parameter-group store on its own: the listing and the stored index,
// names, finding a group, installing its files, restarting through the
// command runner, backups and deletes with real files.

#include "commandrunner.h"
#include "filefixture.h"
#include "paramgroupswitch.h"
#include "userprompt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace filefixture;

namespace {
// An install folder of 2 cameras with 4 detects, plus folders of other
// cameras and detects that a group must not take.
void makeInstall(const QString& dir)
{
    put(dir + "/PARAM.db", "settings of " + dir.toUtf8());
    for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 5; ++d)
            for (int t = 0; t < 3; ++t)
                put(dir + QString("/cammer%1%2/template%3.bmp").arg(c).arg(d).arg(t),
                    QByteArray(100 + t, char('a' + c * 5 + d)));
    put(dir + "/cammer11/ignorepoint.bmp", "mask");
    put(dir + "/RECORD.db", "records are no group data");
}

// The messages the operator is told, in place of the touch boxes.
class RecordingPrompt : public UserPrompt
{
public:
    QStringList warnings;
    void warn(const QString& text) override { warnings << text; }
};
} // namespace

class TstParamGroupSwitch : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString groups() const { return m_dir.filePath(QStringLiteral("paraGroup")); }

private slots:
    void init()
    {
        QDir(groups()).removeRecursively();
        put(groups() + "/b-second/PARAM.db", "B");
        put(groups() + "/b-second/cammer12/template0.bmp", "T12");
        put(groups() + "/b-second/sub/deep.txt", "D");
        put(groups() + "/a-first/PARAM.db", "A");
        QDir().mkpath(groups() + "/c-empty");
    }

    void find_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("first by name") << 0 << "a-first";
        QTest::newRow("second by name") << 1 << "b-second";
        QTest::newRow("a group without PARAM.db") << 2 << "";
        QTest::newRow("past the list") << 3 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void find()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        if (name.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ignored")));
        QCOMPARE(sw.find(index, &g), !name.isEmpty());
        QCOMPARE(g.name, name);
        if (!name.isEmpty())
            QCOMPARE(g.path, groups() + QLatin1Char('/') + name);
    }

    void installReplacesTemplatesAndCopies()
    {
        const QString target = m_dir.filePath(QStringLiteral("install"));
        QDir(target).removeRecursively();
        put(target + "/cammer12/template5.bmp", "old");   // camera 1, detect 2: replaced
        put(target + "/cammer13/template0.bmp", "keep");  // detect 3 not in use: kept
        put(target + "/PARAM.db", "live");
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        QVERIFY(sw.find(1, &g));
        QVERIFY(sw.install(g, 1, 2, target));
        QCOMPARE(get(target + "/PARAM.db"), QByteArray("B"));
        QCOMPARE(get(target + "/cammer12/template0.bmp"), QByteArray("T12"));
        QVERIFY(!QFile::exists(target + "/cammer12/template5.bmp"));
        QCOMPARE(get(target + "/cammer13/template0.bmp"), QByteArray("keep"));
        QCOMPARE(get(target + "/sub/deep.txt"), QByteArray("D"));
    }

    void symbolicLinksAreNotCopied()
    {
        const QString target = m_dir.filePath(QStringLiteral("install2"));
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), groups() + "/b-second/link"));
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        QVERIFY(sw.find(1, &g));
        QVERIFY(sw.install(g, 1, 2, target));
        QVERIFY(!QFileInfo::exists(target + "/link") && !QFileInfo(target + "/link").isSymLink());
    }

    void vanishedGroupIsReported()
    {
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        QVERIFY(sw.find(0, &g));
        QDir(g.path).removeRecursively();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was incomplete")));
        QVERIFY(!sw.install(g, 1, 2, m_dir.filePath(QStringLiteral("install3"))));
    }

    void listingAndStoredIndex()
    {
        const QString dir = m_dir.filePath("listing");
        for (const char* n : {"mould1", "default", "Default", "A", ".hidden"})
            QDir().mkpath(dir + "/" + n);
        put(dir + "/zfile", "not a group");
        ParamGroupSwitch sw(dir);
        QCOMPARE(sw.allGroups(), (QStringList{"A", "Default", "default", "mould1"}));
        QCOMPARE(sw.listedGroups(), (QStringList{"A", "Default", "mould1"}));
        QCOMPARE(sw.indexOfName("mould1"), 3);
        QCOMPARE(sw.indexOfName("Default"), 1);
        QCOMPARE(sw.indexOfName("default"), 2);
        QCOMPARE(sw.indexOfName("DEFAULT"), -1);
        QCOMPARE(sw.indexOfName(".hidden"), -1);
        QCOMPARE(sw.nameAtIndex(3), QString("mould1"));
        QCOMPARE(sw.nameAtIndex(4), QString());
        QCOMPARE(sw.nameAtIndex(-1), QString());
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("check");
        using C = ParamGroupSwitch::NameCheck;
        QTest::newRow("plain") << "mould1" << int(C::Ok);
        QTest::newRow("capital Default") << "Default" << int(C::Ok);
        QTest::newRow("blank") << "a b" << int(C::Ok);
        QTest::newRow("shell") << "$(touch P)" << int(C::Ok);
        QTest::newRow("star") << "*" << int(C::Ok);
        QTest::newRow("option") << "-rf" << int(C::Ok);
        QTest::newRow("chinese") << QString::fromUtf8("模具一") << int(C::Ok);
        QTest::newRow("empty") << "" << int(C::Empty);
        QTest::newRow("default") << "default" << int(C::Default);
        QTest::newRow("dot") << "." << int(C::Hidden);
        QTest::newRow("dotdot") << ".." << int(C::Hidden);
        QTest::newRow("hidden") << ".x" << int(C::Hidden);
        QTest::newRow("upwards") << "../cammer11" << int(C::Hidden);
        QTest::newRow("slash") << "a/b" << int(C::Slash);
        QTest::newRow("newline") << "a\nb" << int(C::Control);
        QTest::newRow("tab") << "a\tb" << int(C::Control);
        QTest::newRow("255 bytes") << QString(255, 'n') << int(C::Ok);
        QTest::newRow("256 bytes") << QString(256, 'n') << int(C::TooLong);
        QTest::newRow("86 three-byte characters") << QString(86, QChar(0x6A21)) << int(C::TooLong);
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, check);
        QCOMPARE(int(ParamGroupSwitch::checkName(name)), check);
    }

    void backupKeepsTheCamerasAndDetectsInUse()
    {
        const QString install = m_dir.filePath("inst-backup");
        makeInstall(install);
        const QString dir = m_dir.filePath("groups-backup");
        ParamGroupSwitch sw(dir);
        QString error;
        QVERIFY2(sw.backup("mould1", ParamGroupSwitch::groupEntries(2, 4), install, &error), qPrintable(error));
        QStringList expected{"PARAM.db"};
        for (int c = 1; c <= 2; ++c)
            for (int d = 1; d <= 4; ++d)
                expected << QString("cammer%1%2").arg(c).arg(d);
        QStringList got = QDir(dir + "/mould1").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        expected.sort();
        got.sort();
        QCOMPARE(got, expected);
        for (const QString& e : expected)
            QVERIFY2(sameTree(install + "/" + e, dir + "/mould1/" + e), qPrintable(e));
        // No temporary folder is left beside the group.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"mould1"});
    }

    void overwriteReplacesTheGroupCompletely()
    {
        const QString install = m_dir.filePath("inst-over");
        makeInstall(install);
        const QString dir = m_dir.filePath("groups-over");
        put(dir + "/mould1/PARAM.db", "old settings");
        put(dir + "/mould1/cammer31/template0.bmp", "camera no longer in use");
        put(dir + "/mould1/cammer11/template9.bmp", "template since deleted");
        ParamGroupSwitch sw(dir);
        QString error;
        QVERIFY2(sw.backup("mould1", ParamGroupSwitch::groupEntries(2, 4), install, &error), qPrintable(error));
        QCOMPARE(get(dir + "/mould1/PARAM.db"), get(install + "/PARAM.db"));
        QVERIFY(!QFileInfo::exists(dir + "/mould1/cammer31"));
        QVERIFY(!QFileInfo::exists(dir + "/mould1/cammer11/template9.bmp"));
        QVERIFY(sameTree(install + "/cammer11", dir + "/mould1/cammer11"));
        // The replaced folder goes in the background.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"mould1"});
    }

    void leftoversOfAnInterruptedBackupAreSwept()
    {
        const QString install = m_dir.filePath("inst-sweep");
        makeInstall(install);
        const QString dir = m_dir.filePath("groups-sweep");
        put(dir + "/.backup-0badf00d/cammer11/template0.bmp", "half a copy");
        put(dir + "/.replaced-0badf00d/PARAM.db", "an old group");
        put(dir + "/.x/kept", "not ours");
        ParamGroupSwitch sw(dir);
        QString error;
        QVERIFY2(sw.backup("g", ParamGroupSwitch::groupEntries(1, 1), install, &error), qPrintable(error));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{".x", "g"}));
    }

    void backupLeavesLinksOut()
    {
        const QString install = m_dir.filePath("inst-links");
        makeInstall(install);
        QVERIFY(QFile::link("/etc/hostname", install + "/cammer12/template7.bmp"));
        QVERIFY(QFile::link(install + "/cammer13", install + "/cammer14x"));
        const QString dir = m_dir.filePath("groups-links");
        ParamGroupSwitch sw(dir);
        QString error;
        QVERIFY2(sw.backup("g", ParamGroupSwitch::groupEntries(1, 2), install, &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(dir + "/g/cammer12/template7.bmp"));
        QVERIFY(!QFileInfo(dir + "/g/cammer12/template7.bmp").isSymLink());
    }

    void hostileNamesTouchOnlyTheirOwnFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("blank") << "a b" << true;
        QTest::newRow("command") << "$(touch P)" << true;
        QTest::newRow("star") << "*" << true;
        QTest::newRow("option") << "-rf" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("up to a camera folder") << "../cammer11" << false;
        QTest::newRow("hidden") << ".x" << false;
        QTest::newRow("factory") << "default" << false;
    }
    void hostileNamesTouchOnlyTheirOwnFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QTemporaryDir world;
        const QString install = world.filePath("install");
        makeInstall(install);
        const QString dir = install + "/paraGroup";
        put(dir + "/default/PARAM.db", "factory");
        put(dir + "/other/PARAM.db", "other group");
        const QStringList before = treeSums(world.path());
        ParamGroupSwitch sw(dir);
        QString error;
        QCOMPARE(sw.backup(name, ParamGroupSwitch::groupEntries(2, 4), install, &error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        const QStringList own = accepted ? QStringList{"install/paraGroup/" + name} : QStringList();
        QCOMPARE(treeSums(world.path(), own), before);
        if (accepted) {
            QCOMPARE(get(dir + "/" + name + "/PARAM.db"), get(install + "/PARAM.db"));
            QVERIFY(sw.listedGroups().contains(name));
        }
        QCOMPARE(sw.remove(name, &error), accepted);
        QCOMPARE(treeSums(world.path()), before);
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("P")));
    }

    void removeTakesALinkAsALink()
    {
        const QString dir = m_dir.filePath("groups-remove");
        put(m_dir.filePath("precious/PARAM.db"), "kept");
        QDir().mkpath(dir);
        QVERIFY(QFile::link(m_dir.filePath("precious"), dir + "/linked"));
        ParamGroupSwitch sw(dir);
        QCOMPARE(sw.listedGroups(), QStringList{"linked"});
        QString error;
        QVERIFY2(sw.remove("linked", &error), qPrintable(error));
        QVERIFY(!QFileInfo::exists(dir + "/linked") && !QFileInfo(dir + "/linked").isSymLink());
        QCOMPARE(get(m_dir.filePath("precious/PARAM.db")), QByteArray("kept"));
        QVERIFY(!sw.remove("linked", &error));
        QVERIFY(!error.isEmpty());
    }

    void findByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("usable") << "a-first" << true;
        QTest::newRow("factory group") << "default" << true;
        QTest::newRow("without PARAM.db") << "c-empty" << false;
        QTest::newRow("missing") << "nothing" << false;
        QTest::newRow("outside") << "../paraGroup/a-first" << false;
    }
    void findByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        put(groups() + "/default/PARAM.db", "F");
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        if (!found)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("."));
        QCOMPARE(sw.find(name, &g), found);
        if (found)
            QCOMPARE(g.path, groups() + "/" + name);
    }

    void restartSyncsThenReboots()
    {
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        ParamGroupSwitch::restartDevice();
        QTRY_COMPARE(runner.joinedCalls(), QStringList({"sync", "reboot"}));
    }

    // After a group's files were installed (from the screen, Modbus or the
    // API): an incomplete copy is told before the restart, a whole one is not.
    void restartAfterInstallTellsAnIncompleteCopy_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("complete") << true;
        QTest::newRow("incomplete") << false;
    }
    void restartAfterInstallTellsAnIncompleteCopy()
    {
        QFETCH(bool, complete);
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        RecordingPrompt prompt;
        UserPrompt::setInstance(&prompt);
        const auto restore = qScopeGuard([] { UserPrompt::setInstance(nullptr); });
        ParamGroupSwitch::restartAfterInstall(complete);
        QCOMPARE(prompt.warnings,
                 complete ? QStringList() : QStringList{QStringLiteral("参数组还原不完整，设备将重启！")});
        QTRY_COMPARE(runner.joinedCalls(), QStringList({"sync", "reboot"}));
    }
};

QTEST_GUILESS_MAIN(TstParamGroupSwitch)
#include "tst_paramgroupswitch.moc"
