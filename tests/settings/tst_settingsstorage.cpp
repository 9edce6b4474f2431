// Settings storage in PARAM.db, the older parameter-file conversion, the
// factory restore, the parameter-group file and the operation and I/O logs in
// RECORD.db. Every case runs in a fresh install folder; the sqlite3 tool reads
// the files back as an outside peer.

#include "commandrunner.h"
#include "devicefiles.h"
#include "frontpanel.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "sqlitetool.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR", QStringLiteral(CORVANE_TEST_SOURCE_DIR));
}

using sqlitetool::sqlite;

bool buildDb(const QString& db, const QString& sqlFile)
{
    QFile::remove(db);
    QDir().mkpath(QFileInfo(db).absolutePath());
    return !sqlite(db, QStringLiteral(".read %1").arg(sqlFile)).startsWith(QLatin1String("<sqlite3"));
}

// Collects the texts of the diagnostic messages while installed.
QStringList* g_messages = nullptr;
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_messages)
        g_messages->append(text);
}

// The settings a save case changes, by the names its rows give them.
int* settingOf(WizardPara& p, const QString& name)
{
    if (name == QLatin1String("numTemp"))
        return &p.numTemp;
    if (name == QLatin1String("isShowSwitch"))
        return &p.isShowSwitch;
    if (name == QLatin1String("camera 1 exposure"))
        return &p.exposeTime[0];
    if (name == QLatin1String("camera 2 exposure"))
        return &p.exposeTime[1];
    return nullptr;
}

// Where the stored record holds the same setting, for another program's write.
QString jsonPathOf(const QString& name)
{
    if (name == QLatin1String("camera 1 exposure"))
        return QStringLiteral("$.cameras[0].exposeTime");
    if (name == QLatin1String("camera 2 exposure"))
        return QStringLiteral("$.cameras[1].exposeTime");
    return QStringLiteral("$.") + name;
}

class RecordingPrompt : public UserPrompt
{
public:
    void warn(const QString& text) override { warnings << text; }
    bool choose(const QString&) override { return false; }
    QStringList warnings;
};

} // namespace

class TstSettingsStorage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_origDir = QDir::currentPath();
        fillLanStrTable();
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        // The device's files as a new install folder has them, on a processor
        // without AI support: the machine's own processor must not matter.
        QVERIFY(devicefiles::layConfig(m_dir->path(), sourceDir()));
        const QString processor = devicefiles::writeProcessor(m_dir->path());
        QVERIFY(!processor.isEmpty());
        WizardPara::setCpuInfoPath(processor);
        QVERIFY(buildDb(QStringLiteral("paraGroup/default/PARAM.db"),
                        sourceDir() + QStringLiteral("/data/factory/PARAM.sql")));
        QVERIFY(buildDb(QStringLiteral("paraGroup/default/SN.db"),
                        sourceDir() + QStringLiteral("/data/factory/SN.sql")));
        m_runner.clear();
        CommandRunner::setInstance(&m_runner);
        m_prompt.warnings.clear();
        UserPrompt::setInstance(&m_prompt);
        ParameterManager::setAccountProvider(nullptr);
        ParameterManager::setRecordForwarder(nullptr);
        gLan = 0;
    }

    void cleanup()
    {
        delete ParameterManager::instance;
        QVERIFY(ParameterManager::instance == nullptr);
        ParameterManager::setAccountProvider(nullptr);
        ParameterManager::setRecordForwarder(nullptr);
        CommandRunner::setInstance(nullptr);
        UserPrompt::setInstance(nullptr);
        QDir::setCurrent(m_origDir);
        m_dir.reset();
    }

    void factoryStart()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        WizardPara* live = pm->liveRecord();
        QVERIFY(live && pm->workingCopy());
        QVERIFY(live->checkPassword(QStringLiteral("6058")));
        QCOMPARE(live->exposeTime[7], 30);
        QCOMPARE(live->contrast[0], 120);
        QCOMPARE(live->accuracy, 5);
        QCOMPARE(live->zoomLayers, 5);
        QCOMPARE(live->defectSensitivity, 45);
        QCOMPARE(live->saveImageDays, 31);
        QCOMPARE(live->cannyT, 8000);
        QCOMPARE(live->isUseTempMatch, 1);
        QCOMPARE(live->curGroupName, QStringLiteral("default"));
        QCOMPARE(live->curGroupIndex, -1);
        QCOMPARE(gDNum, 2);
        QVERIFY(m_runner.calls().isEmpty());
        QVERIFY(m_prompt.warnings.isEmpty());

        // The working copy keeps the constructor's values.
        QVERIFY(*pm->workingCopy() == WizardPara());

        // Side files and record tables.
        QFile add(QStringLiteral("sysadd.txt"));
        QVERIFY(add.open(QIODevice::ReadOnly));
        QCOMPARE(add.readAll(), QByteArray("-1"));
        QVERIFY(QDir(QStringLiteral("paraGroup")).exists());
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"),
                        QStringLiteral("select name from sqlite_master order by name")),
                 QStringLiteral("IO_RECORD\nRECORD\nidx_IO_RECORD_date\nidx_IO_RECORD_date_time\nidx_RECORD_date\n"
                                "idx_RECORD_date_time"));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("PRAGMA journal_mode")),
                 QStringLiteral("delete"));

        // A save stores the record; the stored text has no clear-text password.
        QVERIFY(live->SaveDatatoDB());
        const QString first = sqlite(QStringLiteral("PARAM.db"),
                                     QStringLiteral("select value from sysparam where name='paramsjson'"));
        QVERIFY(live->SaveDatatoDB());
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"),
                        QStringLiteral("select value from sysparam where name='paramsjson'")),
                 first);
        QVERIFY(!first.contains(QStringLiteral("\"6058\"")));
        QCOMPARE(QJsonDocument::fromJson(first.toUtf8()).object().value("cannyT").toInt(), 8000);
    }

    void missingParamIsRestoredAndRestartRequested()
    {
        QVERIFY(!QFile::exists(QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QCOMPARE(m_prompt.warnings,
                 QStringList{QStringLiteral("系统参数文件错误，请还原\n参数组或联系供应商！")});
        QCOMPARE(m_runner.joinedCalls(), (QStringList{QStringLiteral("sync"), QStringLiteral("reboot")}));
        QVERIFY(QFile::exists(QStringLiteral("PARAM.db")));
        // Start-up goes on with the restored file until the restart.
        QVERIFY(pm->liveRecord()->checkPassword(QStringLiteral("6058")));
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("select count(*) from sysparam where name='paramsjson'")),
                 QStringLiteral("1"));
    }

    void failedFactoryCopyRequestsNoRestart()
    {
        QVERIFY(QFile::remove(QStringLiteral("paraGroup/default/PARAM.db")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not restored: the copy failed")));
        // Start-up goes on with built-in settings, which have no file to go to.
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: update of the paramsjson row failed");
        ParameterManager::getInstance()->init();
        QCOMPARE(m_prompt.warnings,
                 (QStringList{QStringLiteral("系统参数文件错误，请还原\n参数组或联系供应商！"),
                              QStringLiteral("出厂参数文件无法恢复，系统不会重启！\n请联系供应商！")}));
        QVERIFY(m_runner.calls().isEmpty());
    }

    void damagedParamIsSetAsideAndRestored_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray noise(5000, Qt::Uninitialized);
        QRandomGenerator rng(13);
        for (char& c : noise)
            c = char(rng.bounded(256));
        // Random bytes never start with SQLite's header; make sure of it.
        noise[0] = 'x';
        QTest::newRow("5000 random bytes") << noise;
        QTest::newRow("empty file") << QByteArray();
    }

    void damagedParamIsSetAsideAndRestored()
    {
        QFETCH(QByteArray, content);
        {
            QFile f(QStringLiteral("PARAM.db"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), qint64(content.size()));
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^PARAM.db is not a usable parameter database")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^damaged PARAM.db set aside as PARAM.db.damaged-")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();

        // The damaged file is kept as it was, under a name of its own.
        const QStringList aside = QDir().entryList({QStringLiteral("PARAM.db.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // The operator is told, the factory file is in place and a restart is requested.
        QCOMPARE(m_prompt.warnings,
                 QStringList{QStringLiteral("系统参数文件错误，请还原\n参数组或联系供应商！")});
        QCOMPARE(m_runner.joinedCalls(), (QStringList{QStringLiteral("sync"), QStringLiteral("reboot")}));
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("select count(*) from sysparam where name='paramsjson'")),
                 QStringLiteral("1"));
        // Start-up goes on with the factory settings, which the file now holds.
        QVERIFY(pm->liveRecord()->checkPassword(QStringLiteral("6058")));
        QVERIFY(pm->liveRecord()->SaveDatatoDB());
    }

    void damagedParamWithDamagedFactoryFileRequestsNoRestart()
    {
        QFile::remove(QStringLiteral("paraGroup/default/PARAM.db"));
        for (const QString& name : {QStringLiteral("PARAM.db"), QStringLiteral("paraGroup/default/PARAM.db")}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'z'));
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^PARAM.db is not a usable parameter database")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^damaged PARAM.db set aside")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not restored: .*; no restart$")));
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: update of the paramsjson row failed");
        ParameterManager::getInstance()->init();
        QCOMPARE(m_prompt.warnings.size(), 2);
        QCOMPARE(m_prompt.warnings.last(), QStringLiteral("出厂参数文件无法恢复，系统不会重启！\n请联系供应商！"));
        QVERIFY(m_runner.calls().isEmpty());
    }

    void presentParamIsNotRestored()
    {
        QVERIFY(buildDb(QStringLiteral("PARAM.db"), sourceDir() + QStringLiteral("/tests/settings/fixtures/legacy_param.sql")));
        ParameterManager::getInstance()->init();
        QVERIFY(m_runner.calls().isEmpty());
        QVERIFY(m_prompt.warnings.isEmpty());
    }

    void legacyFileIsConvertedOnce()
    {
        QVERIFY(buildDb(QStringLiteral("PARAM.db"), sourceDir() + QStringLiteral("/tests/settings/fixtures/legacy_param.sql")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        const WizardPara* p = pm->liveRecord();

        QCOMPARE(p->trigInDelay[0], 1);
        QCOMPARE(p->trigInDelay[7], 8);
        QCOMPARE(p->trigInDelay[8], 0);
        QCOMPARE(p->exposeTime[0], 100);
        QCOMPARE(p->exposeTime[3], 400);
        QCOMPARE(p->exposeTime[4], 500);
        QCOMPARE(p->exposeTime[5], 600);
        QCOMPARE(p->gain[1], 11);
        QCOMPARE(p->gain[4], 20);
        QCOMPARE(p->sysFun, 1);
        QCOMPARE(p->sysFunSaved, 1);
        QCOMPARE(p->isLeftR, 2);
        QCOMPARE(p->isAutoWDR, 1);
        QCOMPARE(p->isUseColorSpot, 1);
        QCOMPARE(p->isUseWhiteArea, 1);
        QCOMPARE(p->gamma[7], 78);
        QCOMPARE(p->isPswUsed, 1);
        QVERIFY(p->checkPassword(QStringLiteral("12'34")));
        QCOMPARE(p->preCut, 5);
        QCOMPARE(p->reCheckTimes[1], 3);
        QCOMPARE(p->numPicOK, 100);
        QCOMPARE(p->numTemp, 16); // 0x10
        QCOMPARE(p->minSpot, 8);  // 010, octal
        QCOMPARE(p->isCameraDisconnect, 1);
        QCOMPARE(gLan, 0);        // the short row gives 0 from the language on
        QCOMPARE(p->cannyT, 8000);
        QCOMPARE(p->isAllSafeDoor, 1);
        QCOMPARE(p->defect_minWH, 5);
        QCOMPARE(p->defect_areaMin, 100); // "abc": 0, clamped
        QCOMPARE(p->contrast[2], 103);
        QCOMPARE(p->angle, 45);
        QCOMPARE(p->sysUsage, 1);
        QCOMPARE(p->isCom, 3);
        QCOMPARE(p->trigOut[0], 1);
        QCOMPARE(p->trigOut[1], 0);
        QCOMPARE(p->trigOut[3], 1);
        QCOMPARE(p->trigOut[8], 1);
        QCOMPARE(p->isHMirror[0], 1);
        QCOMPARE(p->isHMirror[7], 1);
        QCOMPARE(p->isVMirror[7], 1);
        QCOMPARE(p->isAlarmStopUpdate, 1);
        QCOMPARE(p->isSignalSeparation, 1);
        QCOMPARE(p->accuracy, 5); // its row was missing: the record's own value stays
        QCOMPARE(p->detectNum, 2);
        QCOMPARE(gDNum, 4);

        const QString db = QStringLiteral("PARAM.db");
        QCOMPARE(sqlite(db, QStringLiteral("select value from sysparam where name='system8'")),
                 QString(QStringLiteral("0 ").repeated(19) + QStringLiteral("0")));
        QCOMPARE(sqlite(db, QStringLiteral("select value from sysparam where name='isColors'")),
                 QStringLiteral("0 0 0 0 0 0 0 0"));
        QCOMPARE(sqlite(db, QStringLiteral("select count(*) from sysparam where name in "
                                           "('system9','system10','system11','system13','system14')")),
                 QStringLiteral("5"));
        QCOMPARE(sqlite(db, QStringLiteral("select value from sysparam where name='system12'")),
                 QStringLiteral("0 1 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 1 0 1"));
        const QString json = sqlite(db, QStringLiteral("select value from sysparam where name='paramsjson'"));
        QVERIFY(json.startsWith(QLatin1Char('{')));
        QVERIFY(!json.contains(QStringLiteral("12'34")));

        // From now on the JSON row is read: legacy rows no longer count.
        QCOMPARE(sqlite(db, QStringLiteral("update sysparam set value='1 77 77' where name='system4'")), QString());
        delete ParameterManager::instance;
        pm = ParameterManager::getInstance();
        pm->init();
        QCOMPARE(pm->liveRecord()->defect_minWH, 5);
        QCOMPARE(pm->liveRecord()->exposeTime[5], 600);
        QVERIFY(pm->liveRecord()->checkPassword(QStringLiteral("12'34")));
        QCOMPARE(sqlite(db, QStringLiteral("select count(*) from sysparam where name='system8'")), QStringLiteral("1"));
    }

    void legacyNumberForms_data()
    {
        QTest::addColumn<QString>("row");      // value of the older "trigInDelay" row
        QTest::addColumn<QString>("delays");   // trigInDelay entries 0..8 after conversion
        QTest::newRow("signs and bases") << "-3 0x1F 0b101 017 +4 0 9 10" << "-3,31,5,15,4,0,9,10,0";
        QTest::newRow("bad octal stops the row") << "1 2 08 4 5 6 7 8" << "1,2,0,0,0,0,0,0,0";
        QTest::newRow("extra blanks") << "  1\t2   3 " << "1,2,3,0,0,0,0,0,0";
        QTest::newRow("int32 min") << "-2147483648" << "-2147483648,0,0,0,0,0,0,0,0";
    }

    void legacyNumberForms()
    {
        QFETCH(QString, row);
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"),
                        QStringLiteral("CREATE TABLE sysparam (name TEXT, value TEXT);"
                                       "INSERT INTO sysparam VALUES('trigInDelay', '%1');")
                            .arg(row)),
                 QString());
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QStringList got;
        for (int v : pm->liveRecord()->trigInDelay)
            got << QString::number(v);
        QTEST(got.join(QLatin1Char(',')), "delays");
    }

    void legacyPasswordLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("taken");
        QTest::newRow("99 characters are taken") << 99 << true;
        QTest::newRow("100 characters keep the password") << 100 << false;
    }

    void legacyPasswordLength()
    {
        QFETCH(int, length);
        QFETCH(bool, taken);
        const QString text = QString(length - 1, QLatin1Char('p')) + QLatin1Char('9');
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"),
                        QStringLiteral("CREATE TABLE sysparam (name TEXT, value TEXT);"
                                       "INSERT INTO sysparam VALUES('password', '%1');")
                            .arg(text)),
                 QString());
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QCOMPARE(pm->liveRecord()->checkPassword(text), taken);
        QCOMPARE(pm->liveRecord()->checkPassword(QStringLiteral("6058")), !taken);
    }

    void quotesSurviveEverywhere()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        const QString group = QStringLiteral("grp 'a\";b");
        QVERIFY(QDir().mkpath(QStringLiteral("paraGroup/") + group));
        QFile add(QStringLiteral("sysadd.txt"));
        QVERIFY(add.open(QIODevice::WriteOnly));
        add.write("1\n"); // sorted: default, "grp 'a\";b"
        add.close();

        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        WizardPara* live = pm->liveRecord();
        QCOMPARE(live->getCurGroupName(), group);

        const QString password = QStringLiteral("p'1\";x); DROP TABLE sysparam; --");
        QVERIFY(live->setPassword(password));
        QVERIFY(live->SaveDatatoDB());

        const QStringList texts{QStringLiteral("it's \"quoted\"; ok"),
                                QStringLiteral("x'); DROP TABLE RECORD; --"),
                                QStringLiteral("参数组 ") + group};
        pm->InsertRecord(texts, QStringLiteral("set"));
        pm->InsertRecord(texts.at(1), QStringLiteral("io"));
        QVERIFY(pm->waitForRecords(10000));

        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select remarks from RECORD order by rowid")),
                 texts.join(QLatin1Char('\n')));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select remarks from IO_RECORD")), texts.at(1));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select distinct recordtype from RECORD")),
                 QStringLiteral("set"));

        delete ParameterManager::instance;
        pm = ParameterManager::getInstance();
        pm->init();
        QVERIFY(pm->liveRecord()->checkPassword(password));
        QCOMPARE(pm->liveRecord()->getCurGroupName(), group);
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("select count(*) from sysparam")), QStringLiteral("1"));
    }

    void recordsGoToTheirTables()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();

        QList<QJsonObject> forwarded;
        QStringList visibleWhenForwarded;
        ParameterManager::setRecordForwarder([&](const QJsonObject& o) {
            forwarded << o;
            // Another reader already sees the row: it was committed before forwarding.
            visibleWhenForwarded << sqlite(QStringLiteral("RECORD.db"),
                                           QStringLiteral("select count(*) from RECORD where remarks='%1'")
                                               .arg(o.value("remarks").toString()));
        });
        ParameterManager::setAccountProvider([] {
            return RecordAccount{QStringLiteral("管理员"), QStringLiteral("_admin")};
        });

        pm->InsertRecord(QStringLiteral("io change"), QStringLiteral("io"));
        QVERIFY(pm->waitForRecords(10000));
        QCoreApplication::processEvents();
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select count(*) from RECORD")), QStringLiteral("0"));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select count(*) from IO_RECORD")), QStringLiteral("1"));
        QVERIFY(forwarded.isEmpty());
        const QString ioTime = sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select date || ' ' || recordtime from IO_RECORD"));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}$")).match(ioTime).hasMatch(),
                 qPrintable(ioTime));

        pm->InsertRecord(QStringLiteral("upper"), QStringLiteral("IO"));
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select recordtype, accountName, recordpassword from RECORD")),
                 QStringLiteral("IO|admin|管理员"));
        // forwarded on the GUI thread once committed
        QTRY_COMPARE(forwarded.size(), 1);
        QStringList keys = forwarded.first().keys();
        QCOMPARE(keys, (QStringList{"recorddate", "recordpassword", "recordtime", "recordtype", "remarks"}));
        QCOMPARE(forwarded.first().value("recordpassword").toString(), QStringLiteral("管理员"));
        QCOMPARE(visibleWhenForwarded, QStringList{QStringLiteral("1")});

        pm->InsertRecord(QStringList{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}, QStringLiteral("operate"));
        QTRY_COMPARE(forwarded.size(), 4);
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"),
                        QStringLiteral("select count(distinct date || recordtime) from RECORD where recordtype='operate'")),
                 QStringLiteral("1"));
        QCOMPARE(forwarded.at(3).value("recordtime").toString(), forwarded.at(1).value("recordtime").toString());
        QCOMPARE(visibleWhenForwarded.last(), QStringLiteral("1"));

        pm->InsertRecord(QStringList{}, QStringLiteral("run"));
        QVERIFY(pm->waitForRecords(10000));
        QCoreApplication::processEvents();
        QCOMPARE(forwarded.size(), 4);
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select count(*) from RECORD")), QStringLiteral("4"));

        // Nobody logged in: the default provider names nobody in both columns.
        ParameterManager::setAccountProvider(nullptr);
        pm->InsertRecord(QStringLiteral("anon"), QStringLiteral("info"));
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"),
                        QStringLiteral("select recordpassword = accountName and accountName <> '' from RECORD where remarks='anon'")),
                 QStringLiteral("1"));
    }

    void failedRecordCallStoresAndForwardsNothing()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        int forwarded = 0;
        ParameterManager::setRecordForwarder([&](const QJsonObject&) { ++forwarded; });
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"),
                        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON RECORD WHEN NEW.remarks='boom' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;")),
                 QString());
        // handed over; the writer stores all of the call or none of it
        QVERIFY(pm->InsertRunRecord({QStringLiteral("a"), QStringLiteral("boom"), QStringLiteral("c")},
                                    QStringLiteral("run")));
        QVERIFY(pm->waitForRecords(10000));
        QCoreApplication::processEvents();
        QCOMPARE(forwarded, 0);
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select count(*) from RECORD")), QStringLiteral("0"));
        // The connection is usable afterwards.
        QVERIFY(pm->InsertRunRecord({QStringLiteral("a")}, QStringLiteral("run")));
        QVERIFY(pm->waitForRecords(10000));
        QTRY_COMPARE(forwarded, 1);
    }

    // A writer on another thread: its statements and records reach the same
    // files through its own connections, the records carry the account it was
    // given, and the forwarder still runs on the GUI thread.
    void writersOffTheGuiThread()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QList<QThread*> forwardedOn;
        QStringList forwarded;
        ParameterManager::setRecordForwarder([&](const QJsonObject& o) {
            forwardedOn << QThread::currentThread();
            forwarded << o.value(QStringLiteral("remarks")).toString();
        });
        bool stored = false;
        bool recorded = false;
        QThread* worker = QThread::create([&] {
            stored = pm->executeTransaction(
                QList<SqlStatement>{SqlStatement("create table if not exists offthread (v text)"),
                                    SqlStatement("insert into offthread values(?)", {QStringLiteral("it's mine")})});
            recorded = pm->InsertRunRecord({QStringLiteral("from a worker")}, QStringLiteral("set"),
                                           RecordAccount{QStringLiteral("Engineer"), QStringLiteral("_admin")});
        });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        QVERIFY(stored);
        QVERIFY(recorded);
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("select v from offthread")), QStringLiteral("it's mine"));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"),
                        QStringLiteral("select remarks, recordtype, recordpassword, accountName from RECORD")),
                 QStringLiteral("from a worker|set|Engineer|admin"));
        QTRY_COMPARE(forwarded, QStringList{QStringLiteral("from a worker")});
        QCOMPARE(forwardedOn, QList<QThread*>{QThread::currentThread()});
        // the GUI thread's own connections go on as before
        QVERIFY(pm->InsertRunRecord({QStringLiteral("from the GUI thread")}, QStringLiteral("info")));
        QVERIFY(pm->executeTransaction(QList<SqlStatement>{SqlStatement("delete from offthread")}));
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select count(*) from RECORD")), QStringLiteral("2"));
    }

    void recordConnectionReopensAfterRelease()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        pm->releaseDB();
        QVERIFY(!pm->dbRecord.isOpen());
        pm->InsertRecord(QStringLiteral("after release"), QStringLiteral("info"));
        pm->InsertRecord(QStringLiteral("io after release"), QStringLiteral("io"));
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select remarks from RECORD")),
                 QStringLiteral("after release"));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select remarks from IO_RECORD")),
                 QStringLiteral("io after release"));
        // Statements on the closed parameter connection fail (and say so).
        QTest::ignoreMessage(QtInfoMsg, "Failed to start transaction: \"\"");
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: update of the paramsjson row failed");
        QVERIFY(!pm->liveRecord()->SaveDatatoDB());
        QTest::ignoreMessage(QtWarningMsg, "QSqlQuery::prepare: database not open");
        QVERIFY(pm->getValueFromDatabase(QStringLiteral("select 1")).isEmpty());
        // The record viewer's form opens a closed connection itself.
        QSqlDatabase& db = pm->paramDB();
        QCOMPARE(pm->getValueFromDatabase(db, QStringLiteral("select 40 + 2")), QVariantList{QStringLiteral("42")});
    }

    void olderRecordFileIsUpgraded()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        QVERIFY(buildDb(QStringLiteral("RECORD.db"), sourceDir() + QStringLiteral("/tests/settings/fixtures/old_record.sql")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select group_concat(name, ',') from pragma_table_info('RECORD')")),
                 QStringLiteral("recordtime,recordpassword,remarks,recordtype,accountName,date"));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select remarks, recordtype is null, date is null from RECORD")),
                 QStringLiteral("old row|1|1"));
        pm->InsertRecord(QStringLiteral("new"), QStringLiteral("info"));
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select count(*) from RECORD where date is not null")),
                 QStringLiteral("1"));
        // The record page's day order is served by an index for older files too.
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"),
                        QStringLiteral("select group_concat(name || ':' || sql, '\n') from (select name, sql from "
                                       "sqlite_master where type = 'index' order by name)")),
                 QStringLiteral("idx_IO_RECORD_date:CREATE INDEX idx_IO_RECORD_date ON IO_RECORD(date)\n"
                                "idx_IO_RECORD_date_time:CREATE INDEX idx_IO_RECORD_date_time ON IO_RECORD(date, recordtime)\n"
                                "idx_RECORD_date:CREATE INDEX idx_RECORD_date ON RECORD(date)\n"
                                "idx_RECORD_date_time:CREATE INDEX idx_RECORD_date_time ON RECORD(date, recordtime)"));
    }

    void missingLogTableIsReportedAsSuch()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        // A record file without the I/O log, as a hand-made rig would have it.
        QVERIFY(QSqlQuery(pm->dbRecord).exec(QStringLiteral("drop table IO_RECORD")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^I/O record not stored: no such table: IO_RECORD")));
        QVERIFY(pm->InsertIORecord({QStringLiteral("input 1 on")}));
        QVERIFY(pm->waitForRecords(10000));
        // The connection is left usable: the operation log still takes records.
        QVERIFY(pm->InsertRunRecord({QStringLiteral("after")}, QStringLiteral("info")));
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"), QStringLiteral("select remarks from RECORD")), QStringLiteral("after"));
    }

    void transactionsAndQueries()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QVERIFY(pm->executeTransaction(QStringList{QStringLiteral("create table t (a INTEGER, b TEXT)")}));
        // A failing second statement undoes the first.
        QVERIFY(!pm->executeTransaction(QList<SqlStatement>{
            SqlStatement("insert into t values(?, ?)", {1, QStringLiteral("x")}),
            SqlStatement("insert into nosuchtable values(1)")}));
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("select count(*) from t")), QStringLiteral("0"));
        int rows = -1;
        QVERIFY(pm->executeTransaction(QList<SqlStatement>{
            SqlStatement("insert into t values(?, ?)", {7, QStringLiteral("a'b")}),
            SqlStatement("insert into t values(?, ?)", {8, QStringLiteral("c")})}, &rows));
        QCOMPARE(rows, 2);
        QCOMPARE(pm->getValueFromDatabase(QStringLiteral("select a from t order by a")),
                 (QVariantList{QStringLiteral("7"), QStringLiteral("8")}));
        QCOMPARE(pm->getValueFromDatabase(QStringLiteral("select a from t where b=?"), {QStringLiteral("a'b")}),
                 QVariantList{QStringLiteral("7")});
        QVERIFY(pm->getValueFromDatabase(QStringLiteral("select nope from t")).isEmpty());
    }

    void failedStatementsNeverLogValues_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QString>("statementInLog"); // empty: the text must not appear
        QTest::newRow("pasted values") << false << QString();
        QTest::newRow("bound values") << true << QStringLiteral("insert into sysparam values(?, ?)");
    }

    void failedStatementsNeverLogValues()
    {
        QFETCH(bool, bound);
        QFETCH(QString, statementInLog);
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        const QString secret = QStringLiteral("pw-s3cret");
        QStringList messages;
        g_messages = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        // The row exists already: the insert fails on the unique name.
        const bool ok = bound
            ? pm->executeTransaction(QList<SqlStatement>{
                  SqlStatement("insert into sysparam values(?, ?)", {QStringLiteral("paramsjson"), secret})})
            : pm->executeTransaction(
                  QStringList{QStringLiteral("insert into sysparam values('paramsjson', '%1')").arg(secret)});
        qInstallMessageHandler(previous);
        g_messages = nullptr;
        QVERIFY(!ok);
        const QString log = messages.join(QLatin1Char('\n'));
        QVERIFY2(log.contains(QStringLiteral("SQL execution failed:")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("statement 1 of 1")), qPrintable(log));
        QVERIFY2(!log.contains(secret), qPrintable(log));
        if (!statementInLog.isEmpty())
            QVERIFY2(log.contains(statementInLog), qPrintable(log));
        else
            QVERIFY2(!log.contains(QStringLiteral("insert into")), qPrintable(log));
    }

    void displaySwitchingFollowsLiveSettings_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: the new install folder's
        QTest::addColumn<bool>("processorFile");
        QTest::addColumn<bool>("device");
        QTest::newRow("no exceptions: panel device") << QByteArray() << true << true;
        QTest::newRow("processor listed: backlight file")
            << QByteArray(R"({"not_Support_LCD_CPU":[")" + devicefiles::kPanelProcessor + R"("]})") << true << false;
        // Without a processor file the model name is empty, and that name is listed.
        QTest::newRow("no processor file, empty name listed: backlight file")
            << QByteArray(R"({"not_Support_LCD_CPU":[""]})") << false << false;
    }

    void displaySwitchingFollowsLiveSettings()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, processorFile);
        QFETCH(bool, device);
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        if (!processorFile) {
            QVERIFY(QFile::remove(WizardPara::cpuInfoPath()));
            QTest::ignoreMessage(QtWarningMsg, "Failed to open /proc/cpuinfo");
        }
        if (!config.isEmpty()) {
            QFile f(QStringLiteral("config.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(config);
        }
        QList<unsigned long> sent;
        FrontPanel::setRequestSender([&sent](int, unsigned long request) { sent << request; });
        FrontPanel::setLcdSupportProvider(nullptr);
        gfLED = 7; // as if the panel device were open
        auto restore = qScopeGuard([] {
            FrontPanel::setRequestSender(nullptr);
            FrontPanel::setLcdSupportProvider(nullptr);
            FrontPanel::setScreenOffSink(nullptr);
            gfLED = -1;
        });

        // No settings loaded yet: the backlight file.
        LCDOnOff(1);
        QVERIFY(sent.isEmpty());
        QCOMPARE(m_runner.calls().size(), 1);

        ParameterManager::getInstance()->init();
        m_runner.clear();
        LCDOnOff(0);
        QCOMPARE(FrontPanel::screenOff(), 1);
        if (device) {
            QCOMPARE(sent, QList<unsigned long>{0x5A018A00UL});
            QVERIFY(m_runner.calls().isEmpty());
        } else {
            QVERIFY(sent.isEmpty());
            QCOMPARE(m_runner.calls().size(), 1);
            QCOMPARE(m_runner.calls().first().args.mid(3, 1), QStringList{QStringLiteral("1")});
        }
    }

    void saveReportsFailure()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QVERIFY(pm->liveRecord()->SaveDatatoDB());
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("delete from sysparam where name='paramsjson'")), QString());
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: PARAM.db has no paramsjson row");
        QVERIFY(!pm->liveRecord()->SaveDatatoDB());
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("drop table sysparam")), QString());
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: update of the paramsjson row failed");
        QVERIFY(!pm->liveRecord()->SaveDatatoDB());
    }

    // Two saves of the live record while another program holds PARAM.db,
    // as the settings dialog hands them over (the second made on what the
    // reopened dialog showed: the live record, the first save in it): each
    // carries the whole record as it was then, the writer takes them in
    // turn, and the file ends with the second, which was told stored last.
    void laterSaveIsWhatTheFileHolds()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        WizardPara* live = pm->liveRecord();
        const int before = live->numTemp;
        sqlitetool::OutsideLock lock;
        QVERIFY(lock.hold(QStringLiteral("PARAM.db")));
        QStringList told;
        live->numTemp = before + 1;
        live->postSave([&told](bool stored) { told << (stored ? "first stored" : "first refused"); });
        QCOMPARE(live->numTemp, before + 1); // what the dialog shows when it opens again
        live->numTemp = before + 2;
        live->postSave([&told](bool stored) { told << (stored ? "second stored" : "second refused"); });
        QVERIFY(lock.release());
        QVERIFY(pm->settingsStore().settle(30000));
        QCOMPARE(told, QStringList({"first stored", "second stored"}));
        const QJsonObject stored =
            QJsonDocument::fromJson(sqlite(QStringLiteral("PARAM.db"),
                                           QStringLiteral("select value from sysparam where name='paramsjson'"))
                                        .toUtf8())
                .object();
        QCOMPARE(stored.value(QStringLiteral("numTemp")).toInt(), before + 2);
    }

    // Two changes, the first refused by the disk (PARAM.db held past the
    // writer's lock wait), handed over together while the file is held,
    // stored one after the other, or written into the row by another
    // program; then a second change is saved. The row is the factory's,
    // which lists few settings, or one a whole-record write has completed.
    // The record loaded again from the file has the second change, and the
    // first only when it was stored: a later save never writes a change the
    // disk refused, and never undoes one stored before it.
    void eachSaveStoresOnlyItsOwnChange_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("firstValue");
        QTest::addColumn<QString>("how"); // refused, in flight, landed, outside
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondValue");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<bool>("firstStays");
        QTest::addColumn<bool>("wholeRow");
        const QStringList refused{"first refused", "second stored"};
        const QStringList stored{"first stored", "second stored"};
        const QStringList alone{"second stored"};
        QTest::newRow("refused, then another setting")
            << "numTemp" << 20 << "refused" << "isShowSwitch" << 1 << refused << false << false;
        QTest::newRow("refused, then another camera's")
            << "camera 1 exposure" << 55 << "refused" << "camera 2 exposure" << 66 << refused << false << false;
        QTest::newRow("refused, then another camera's, whole row")
            << "camera 1 exposure" << 55 << "refused" << "camera 2 exposure" << 66 << refused << false << true;
        QTest::newRow("refused, then the same setting")
            << "numTemp" << 20 << "refused" << "numTemp" << 30 << refused << false << false;
        QTest::newRow("in flight together")
            << "numTemp" << 20 << "in flight" << "isShowSwitch" << 1 << stored << true << false;
        QTest::newRow("in flight together, two cameras")
            << "camera 1 exposure" << 55 << "in flight" << "camera 2 exposure" << 66 << stored << true << false;
        QTest::newRow("landed, then another")
            << "numTemp" << 20 << "landed" << "camera 2 exposure" << 66 << stored << true << false;
        QTest::newRow("row changed outside, then another setting")
            << "numTemp" << 20 << "outside" << "isShowSwitch" << 1 << alone << true << false;
        QTest::newRow("row changed outside, then another camera's")
            << "camera 1 exposure" << 55 << "outside" << "camera 2 exposure" << 66 << alone << true << true;
    }

    void eachSaveStoresOnlyItsOwnChange()
    {
        QFETCH(QString, first);
        QFETCH(int, firstValue);
        QFETCH(QString, how);
        QFETCH(QString, second);
        QFETCH(int, secondValue);
        QFETCH(bool, firstStays);
        QFETCH(bool, wholeRow);
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        WizardPara* live = pm->liveRecord();
        if (wholeRow)
            QVERIFY(live->SaveDatatoDB());
        QVERIFY(settingOf(*live, first) && settingOf(*live, second));
        const int firstBefore = *settingOf(*live, first);
        QVERIFY(firstBefore != firstValue);
        QVERIFY(*settingOf(*live, second) != secondValue);

        QStringList told;
        const auto tell = [&told](const QString& which) {
            return [&told, which](bool stored) { told << which + (stored ? " stored" : " refused"); };
        };
        sqlitetool::OutsideLock lock;
        if (how == QLatin1String("outside")) {
            QCOMPARE(sqlite(QStringLiteral("PARAM.db"),
                            QStringLiteral("update sysparam set value=json_set(value, '%1', %2) where name='paramsjson'")
                                .arg(jsonPathOf(first))
                                .arg(firstValue)),
                     QString());
            QCOMPARE(sqlite(QStringLiteral("PARAM.db"),
                            QStringLiteral("select json_extract(value, '%1') from sysparam where name='paramsjson'")
                                .arg(jsonPathOf(first))),
                     QString::number(firstValue));
        } else {
            if (how != QLatin1String("landed"))
                QVERIFY(lock.hold(QStringLiteral("PARAM.db")));
            if (how == QLatin1String("refused")) {
                QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Failed to start transaction: ")));
                QTest::ignoreMessage(QtInfoMsg, "settings not saved: update of the paramsjson row failed");
            }
            *settingOf(*live, first) = firstValue;
            live->postSave(tell(QStringLiteral("first")));
            if (how == QLatin1String("refused")) {
                QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 60000);
                QVERIFY(lock.release());
                QCOMPARE(*settingOf(*live, first), firstValue); // in force until a restart
            } else if (how == QLatin1String("landed")) {
                QVERIFY(pm->settingsStore().settle(30000));
            }
        }
        *settingOf(*live, second) = secondValue;
        live->postSave(tell(QStringLiteral("second")));
        if (how == QLatin1String("in flight"))
            QVERIFY(lock.release());
        QVERIFY(pm->settingsStore().settle(60000));
        QTEST(told, "told");

        // What the next start reads.
        delete ParameterManager::instance;
        QVERIFY(ParameterManager::instance == nullptr);
        ParameterManager* again = ParameterManager::getInstance();
        again->init();
        if (first != second)
            QCOMPARE(*settingOf(*again->liveRecord(), first), firstStays ? firstValue : firstBefore);
        QCOMPARE(*settingOf(*again->liveRecord(), second), secondValue);
    }

    void unreadableSettingsGiveEmptyForm()
    {
        QVERIFY(QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")));
        QCOMPARE(sqlite(QStringLiteral("PARAM.db"), QStringLiteral("update sysparam set value='not json {' where name='paramsjson'")),
                 QString());
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        QCOMPARE(pm->liveRecord()->passwordText().isEmpty(), false); // an empty password, hashed
        QVERIFY(pm->liveRecord()->checkPassword(QString()));
        QCOMPARE(pm->liveRecord()->numTemp, 10);
        QCOMPARE(pm->liveRecord()->isSaveMode, 0);
    }

    void groupFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("group");
        const QStringList abd{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("default")};
        QTest::newRow("2 of A B default") << QByteArray("2") << abd << 2 << "default";
        QTest::newRow("1 of A B default") << QByteArray("1\n") << abd << 1 << "B";
        QTest::newRow("5 of three") << QByteArray("5") << abd << 5 << "default";
        QTest::newRow("-1") << QByteArray("-1") << abd << -1 << "default";
        QTest::newRow("case order") << QByteArray("0") << QStringList{"b", "C", "a"} << 0 << "C";
        QTest::newRow("word") << QByteArray("abc 1") << abd << 0 << "A";
        QTest::newRow("trailing text") << QByteArray("1xyz") << abd << 1 << "B";
        QTest::newRow("empty file") << QByteArray(" ") << abd << -1 << "default";
        QTest::newRow("hidden folder skipped") << QByteArray("0") << QStringList{".hidden", "Z"} << 0 << "Z";
    }

    void groupFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, folders);
        QDir(QStringLiteral("paraGroup")).removeRecursively();
        for (const QString& f : folders)
            QVERIFY(QDir().mkpath(QStringLiteral("paraGroup/") + f));
        QFile f(QStringLiteral("sysadd.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        WizardPara p;
        p.LoadAddFile();
        QTEST(p.curGroupIndex, "index");
        QTEST(p.getCurGroupName(), "group");
    }

    void groupFileMissingAndSaved()
    {
        QDir(QStringLiteral("paraGroup")).removeRecursively();
        WizardPara p;
        p.LoadAddFile();
        QVERIFY(QDir(QStringLiteral("paraGroup")).exists());
        QCOMPARE(p.getCurGroupName(), QStringLiteral("default"));
        QFile f(QStringLiteral("sysadd.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("-1"));
        f.close();

        QVERIFY(QDir().mkpath(QStringLiteral("paraGroup/G1")));
        p.curGroupIndex = 0;
        p.SaveAddFile();
        QCOMPARE(p.getCurGroupName(), QStringLiteral("G1"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("0\n"));
    }

    void groupFileFailuresAreReported()
    {
        // A folder where the file should be: it can be neither read, created nor replaced.
        QVERIFY(QDir().mkpath(QStringLiteral("sysadd.txt")));
        QVERIFY(QDir().mkpath(QStringLiteral("paraGroup/G1")));
        WizardPara p;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^sysadd.txt cannot be created")));
        QVERIFY(!p.LoadAddFile());
        QCOMPARE(p.curGroupIndex, -1);
        p.curGroupIndex = 0;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^sysadd.txt cannot be written")));
        QVERIFY(!p.SaveAddFile());
        // Nothing was stored, so the group name stays as it was.
        QCOMPARE(p.getCurGroupName(), QStringLiteral("default"));

        QVERIFY(QDir(QStringLiteral("sysadd.txt")).removeRecursively());
        QVERIFY(p.SaveAddFile());
        QCOMPARE(p.getCurGroupName(), QStringLiteral("G1"));
        QVERIFY(p.LoadAddFile());
        QCOMPARE(p.curGroupIndex, 0);
    }

private:
    QString m_origDir;
    QScopedPointer<QTemporaryDir> m_dir;
    RecordingCommandRunner m_runner;
    RecordingPrompt m_prompt;
};

QTEST_GUILESS_MAIN(TstSettingsStorage)
#include "tst_settingsstorage.moc"
