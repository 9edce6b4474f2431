// The parameter-group buttons with real files in an install folder whose
// path holds a blank and a quote: backups of the cameras and detects in use,
// overwrite, refused names, the live group index after backups and deletes
// before and after the current group, restore through the one group store.

#include "commandrunner.h"
#include "edit.h"
#include "filefixture.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "paramgroupactions.h"
#include "parametermanager.h"
#include "resstatisticsparam.h"
#include "settingsfixture.h"
#include "sqlitetool.h"
#include "wizardpara.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

using namespace filefixture;

class TstParamGroupActions : public QObject
{
    Q_OBJECT
private:
    SettingsFixture m_fixture;
    std::unique_ptr<QWidget> m_page;
    FuzzyComboBox* m_list = nullptr;
    Edit* m_name = nullptr;
    std::unique_ptr<ParamGroupActions> m_actions;
    RecordingCommandRunner m_runner;
    int m_accepts = 0;
    int m_flushes = 0;

    QString sysadd() const { return QString::fromLatin1(get("sysadd.txt")).trimmed(); }
    void setLive(const QString& name)
    {
        gpWPara->curGroupIndex = name.isEmpty() ? -1 : m_actions->store().indexOfName(name);
        gpWPara->SaveAddFile();
        QCOMPARE(gpWPara->getCurGroupName(), name.isEmpty() ? QString("default") : name);
    }
    void select(const QString& name)
    {
        m_list->setCurrentIndex(m_list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
        QCOMPARE(m_list->currentText(), name);
    }

    // The copies go to the settings store's thread: their results once landed.
    void settleCopies() { QVERIFY(ParameterManager::getInstance()->settingsStore().settle(30000)); }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        gLan = 0;
        QVERIFY(m_fixture.setUpFolder("group actions 'quoted'-XXXXXX"));
    }
    void cleanupTestCase() { m_fixture.tearDownFolder(); }

    void init()
    {
        // Each case starts from the factory state of the install folder, once
        // the previous case's replaced group has been removed in the background.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        for (const QString& g : QDir("paraGroup").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (g != "default")
                QVERIFY(QDir("paraGroup/" + g).removeRecursively());
        for (const QString& c : QDir().entryList({"cammer*"}, QDir::Dirs))
            QVERIFY(QDir(c).removeRecursively());
        QFile::remove("sysadd.txt");
        m_fixture.startSettings();
        numCamera = 2;
        gDNum = 4;
        for (int c = 1; c <= 3; ++c)
            for (int d = 1; d <= 5; ++d) {
                put(QString("cammer%1%2/template0.bmp").arg(c).arg(d), QByteArray(300, char('a' + c + d)));
                put(QString("cammer%1%2/ignorepoint.bmp").arg(c).arg(d), "mask");
            }
        m_page.reset(new QWidget);
        m_list = new FuzzyComboBox(m_page.get());
        m_name = new Edit(6, m_page.get(), 1);
        m_accepts = m_flushes = 0;
        ParamGroupActions::Hooks hooks;
        hooks.acceptAndShow = [this](std::function<void()> then) {
            ++m_accepts;
            then();
        };
        hooks.flushAll = [this] {
            ++m_flushes;
            ParameterManager::getInstance()->releaseDB();
        };
        m_actions.reset(new ParamGroupActions(m_list, m_name, hooks));
        m_runner.clear();
        m_runner.handler = nullptr;
        CommandRunner::setInstance(&m_runner);
    }
    void cleanup()
    {
        CommandRunner::setInstance(nullptr);
        m_actions.reset();
        m_page.reset();
        m_fixture.stopSettings();
    }

    void backupOfANewGroup()
    {
        m_name->setText("mould 1");
        m_fixture.script->answers = {true};
        m_actions->backup();
        settleCopies();
        QCOMPARE(m_fixture.script->seen, QStringList{"ask: " + lanStr(283)});
        QCOMPARE(m_accepts, 1);
        const QStringList entries =
            QDir("paraGroup/mould 1").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(entries, (QStringList{"PARAM.db", "cammer11", "cammer12", "cammer13", "cammer14", "cammer21",
                                       "cammer22", "cammer23", "cammer24"}));
        for (const QString& e : entries)
            QVERIFY2(sameTree(e, "paraGroup/mould 1/" + e), qPrintable(e));
        QCOMPARE(m_list->currentText(), QString("mould 1"));
        QCOMPARE(m_name->text(), QString("mould 1"));
        // "default" is folder 0, so the new group is stored as 1.
        QCOMPARE(sysadd(), QString("1"));
        QCOMPARE(gpWPara->getCurGroupName(), QString("mould 1"));
        QCOMPARE(gpWParaBak->curGroupIndex, 1);
        QCOMPARE(gpWParaBak->getCurGroupName(), QString("mould 1"));
        QCOMPARE(ResStatisticsParam::getInstance()->curGroupName, QString("mould 1"));
        QVERIFY(m_runner.calls().isEmpty());
    }

    void overwriteAsksFirst_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void overwriteAsksFirst()
    {
        QFETCH(bool, overwrite);
        put("paraGroup/mould1/PARAM.db", "old");
        put("paraGroup/mould1/cammer31/template0.bmp", "old");
        m_actions->updateList();
        m_name->setText("mould1");
        m_fixture.script->answers = {true, overwrite};
        m_actions->backup();
        settleCopies();
        QCOMPARE(m_fixture.script->seen, (QStringList{"ask: " + lanStr(283), "ask: " + lanStr(284)}));
        QCOMPARE(m_accepts, 1); // the dialog's edits are saved before the question
        QCOMPARE(get("paraGroup/mould1/PARAM.db"), overwrite ? get("PARAM.db") : QByteArray("old"));
        QCOMPARE(QFileInfo::exists("paraGroup/mould1/cammer31"), !overwrite);
        QCOMPARE(sysadd(), overwrite ? QString("1") : QString("-1"));
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString badName = QString::fromUtf8("参数组名称不可用：不能以“.”开头，不能含“/”或控制字符，\n"
                                                  "且不能超过255字节，请重新输入！");
        QTest::newRow("empty") << "" << QString::fromUtf8("参数组名称为空，请确认输入！");
        QTest::newRow("default") << "default"
                                 << QString::fromUtf8("default为默认参数组，无法被操作，\n 请重新选择名称进行备份！");
        QTest::newRow("hidden") << ".x" << badName;
        QTest::newRow("upwards") << "../cammer11" << badName;
        QTest::newRow("slash") << "a/b" << badName;
        QTest::newRow("control character") << "a\tb" << badName;
        QTest::newRow("too long") << QString(300, 'x') << badName;
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        m_name->setText(name);
        m_fixture.script->answers = {true, true};
        m_actions->backup();
        settleCopies();
        QCOMPARE(m_fixture.script->seen, QStringList{"tell: " + message});
        QCOMPARE(m_accepts, 0);
        QCOMPARE(QDir("paraGroup").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"default"});
        QCOMPARE(sysadd(), QString("-1"));
    }

    void liveIndexFollowsTheName_data()
    {
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("liveAfter");
        QTest::addColumn<int>("indexAfter");
        // Folders: A, Default, default, mould1.
        QTest::newRow("delete before the current") << "mould1" << "delete" << "A" << "mould1" << 2;
        QTest::newRow("delete after the current") << "A" << "delete" << "mould1" << "A" << 0;
        QTest::newRow("delete the current") << "mould1" << "delete" << "mould1" << "default" << -1;
        QTest::newRow("capital Default is a group") << "Default" << "delete" << "A" << "Default" << 0;
        QTest::newRow("none current") << "" << "delete" << "A" << "default" << -1;
        QTest::newRow("backup before the current") << "mould1" << "backup" << "B" << "B" << 1;
        QTest::newRow("backup after the current") << "A" << "backup" << "z" << "z" << 4;
        QTest::newRow("backup over the current") << "Default" << "backup" << "Default" << "Default" << 1;
    }
    void liveIndexFollowsTheName()
    {
        QFETCH(QString, live);
        QFETCH(QString, op);
        QFETCH(QString, group);
        QFETCH(QString, liveAfter);
        QFETCH(int, indexAfter);
        for (const char* g : {"A", "Default", "mould1"})
            put(QString("paraGroup/%1/PARAM.db").arg(g), g);
        m_actions->updateList();
        QCOMPARE(m_actions->store().listedGroups(), (QStringList{"A", "Default", "mould1"}));
        setLive(live);
        if (op == "delete") {
            select(group);
            m_fixture.script->answers = {true};
            m_actions->remove();
            settleCopies();
            QCOMPARE(m_fixture.script->seen, QStringList{"ask: " + lanStr(287)});
            QVERIFY(!QFileInfo::exists("paraGroup/" + group));
            QVERIFY(m_list->findText(group, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0);
            QCOMPARE(m_name->text(), m_list->currentText());
        } else {
            m_name->setText(group);
            m_fixture.script->answers = {true, true};
            m_actions->backup();
            settleCopies();
        }
        QCOMPARE(gpWPara->getCurGroupName(), liveAfter);
        QCOMPARE(sysadd(), QString::number(indexAfter));
        QCOMPARE(m_actions->store().nameAtIndex(indexAfter), indexAfter < 0 ? QString() : liveAfter);
        QCOMPARE(gpWParaBak->curGroupIndex, indexAfter);
        QCOMPARE(gpWParaBak->getCurGroupName(), liveAfter);
        QCOMPARE(ResStatisticsParam::getInstance()->curGroupName, liveAfter);
        QVERIFY(QFileInfo::exists("paraGroup/default/PARAM.db"));
    }

    void deleteDeclinedKeepsEverything()
    {
        put("paraGroup/mould1/PARAM.db", "m");
        m_actions->updateList();
        select("mould1");
        m_fixture.script->answers = {false};
        m_actions->remove();
        settleCopies();
        QVERIFY(QFileInfo::exists("paraGroup/mould1/PARAM.db"));
        QCOMPARE(m_list->count(), 1);
    }

    void restoreReplacesFilesThenRestarts()
    {
        put("paraGroup/saved/PARAM.db", get("paraGroup/default/PARAM.db"));
        put("paraGroup/saved/cammer11/template0.bmp", "saved template");
        put("paraGroup/saved/cammer12/template5.bmp", "another");
        put("paraGroup/other/PARAM.db", "x");
        m_actions->updateList();
        select("saved");
        QByteArray paramAtSync;
        m_runner.handler = [&paramAtSync](const QString& program, const QStringList&) {
            if (program == "sync")
                paramAtSync = get("cammer11/template0.bmp");
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            return r;
        };
        m_fixture.script->answers = {true};
        m_actions->restore();
        settleCopies();
        QCOMPARE(m_fixture.script->seen, QStringList{"ask: " + lanStr(285)});
        QTRY_COMPARE_WITH_TIMEOUT(m_runner.joinedCalls(), (QStringList{"sync", "reboot"}), 15000);
        QCOMPARE(paramAtSync, QByteArray("saved template"));
        QCOMPARE(m_flushes, 1);
        QCOMPARE(get("cammer12/template5.bmp"), QByteArray("another"));
        QVERIFY(!QFileInfo::exists("cammer12/template0.bmp")); // the group's folder replaced it
        QVERIFY(!QFileInfo::exists("cammer13"));                // in use, not in the group: gone
        QVERIFY(QFileInfo::exists("cammer15/template0.bmp"));  // detect 5 is not in use: kept
        QCOMPARE(sysadd(), QString::number(m_actions->store().indexOfName("saved")));
        QCOMPARE(sqlitetool::sqlite("RECORD.db", "SELECT remarks FROM RECORD WHERE recordtype='operate';"),
                 ParamGroupSwitch::restoredRecordText("saved"));
    }

    void restoreOfAGroupWithoutSettings()
    {
        put("paraGroup/broken/cammer11/template0.bmp", "t");
        m_actions->updateList();
        select("broken");
        m_fixture.script->answers = {true};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("holds no PARAM.db"));
        m_actions->restore();
        settleCopies();
        QCOMPARE(m_fixture.script->seen, (QStringList{"ask: " + lanStr(285), "tell: " + ParamGroupActions::tr("需要切换的工程不存在！")}));
        QVERIFY(m_runner.calls().isEmpty());
        QCOMPARE(m_flushes, 0);
        QCOMPARE(sysadd(), QString("-1"));
    }

    void restoreDeclined()
    {
        put("paraGroup/saved/PARAM.db", "p");
        m_actions->updateList();
        m_fixture.script->answers = {false};
        m_actions->restore();
        settleCopies();
        QVERIFY(m_runner.calls().isEmpty());
        QCOMPARE(get("PARAM.db"), get("paraGroup/default/PARAM.db"));
    }
};

QTEST_MAIN(TstParamGroupActions)
#include "tst_paramgroupactions.moc"
