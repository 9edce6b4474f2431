// The camera manager with the real plug-in loader, real simulated plug-ins,
// a real "SN.db" and recorded restart commands.
#include "cameramanager.h"
#include "camtestutil.h"
#include "commandrunner.h"
#include "lanstr.h"
#include "sqlitetool.h"
#include "userprompt.h"

#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace camtest;

namespace {

const QString kFewer = QStringLiteral("系统检测到相机数量减少，请排查原因！\n是否确认进入系统？");
const QString kMore = QStringLiteral("系统检测相机数量增加，\n是否重新启动确认变更？");
const QString kReplaced = QStringLiteral("系统检测到当前相机已被更换，\n是否重新启动进行加载？");
const QString kNoCamera = QStringLiteral("系统未检测到相机，请检查连线及相机！\n是否确认进入系统？");

class ScriptedPrompt : public UserPrompt
{
public:
    bool answer = false;
    QStringList asked;
    QStringList warned;
    bool choose(const QString& text) override
    {
        asked.append(text);
        return answer;
    }
    void warn(const QString& text) override { warned.append(text); }
};

// Writes "SN.db" with the factory table and the given row values.
void writeSnDb(const QString& path, const QStringList& rows)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_sn_write"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table sysparam (name TEXT, value TEXT)")));
        for (int i = 0; i < 8; ++i) {
            q.prepare(QStringLiteral("insert into sysparam values(?, ?)"));
            q.addBindValue(QStringLiteral("serialNB%1").arg(i));
            q.addBindValue(i < rows.size() ? rows.at(i) : QStringLiteral("0"));
            QVERIFY(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_sn_write"));
}

// The eight rows of "SN.db" in row order, the free ones left out.
QStringList readSnDb(const QString& path)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_sn_read"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        for (int i = 0; i < 8; ++i) {
            q.prepare(QStringLiteral("select value from sysparam where name=?"));
            q.addBindValue(QStringLiteral("serialNB%1").arg(i));
            if (q.exec() && q.next() && q.value(0).toString() != QLatin1String("0"))
                out.append(q.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_sn_read"));
    return out;
}

QStringList serials(const QVector<_cameraInfo>& infos)
{
    QStringList out;
    for (const _cameraInfo& i : infos)
        out.append(i.serialNumber());
    return out;
}

QJsonArray cameras(const QStringList& list, const QJsonObject& extra = {})
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(camera(s, extra));
    return a;
}

} // namespace

class TstCameraManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_startDir;
    int m_roots = 0;
    QString m_root;
    ScriptedPrompt m_prompt;
    RecordingCommandRunner m_runner;

    // A fresh install folder as working directory, with the plug-ins.
    QString newRoot(const QStringList& variants, const QJsonObject& config)
    {
        m_root = m_tmp.filePath(QStringLiteral("r%1").arg(++m_roots));
        QDir().mkpath(m_root);
        QDir::setCurrent(m_root);
        return makePluginFolder(m_root, variants, config);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_startDir = QDir::currentPath();
        UserPrompt::setInstance(&m_prompt);
        CommandRunner::setInstance(&m_runner);
    }
    void cleanupTestCase()
    {
        QDir::setCurrent(m_startDir);
        UserPrompt::setInstance(nullptr);
        CommandRunner::setInstance(nullptr);
    }
    void init()
    {
        m_prompt.answer = false;
        m_prompt.asked.clear();
        m_prompt.warned.clear();
        m_runner.clear();
    }

    void faceMarkOfARecord_data()
    {
        QTest::addColumn<QJsonObject>("properties");
        QTest::addColumn<bool>("face");
        QTest::newRow("no key") << QJsonObject{} << false;
        QTest::newRow("false") << QJsonObject{{"is_face_recongnize", false}} << false;
        QTest::newRow("true") << QJsonObject{{"is_face_recongnize", true}} << true;
        QTest::newRow("text, not a boolean") << QJsonObject{{"is_face_recongnize", "true"}} << false;
        QTest::newRow("number, not a boolean") << QJsonObject{{"is_face_recongnize", 1}} << false;
        QTest::newRow("other keys only") << QJsonObject{{"is_face", true}} << false;
    }
    void faceMarkOfARecord()
    {
        QFETCH(QJsonObject, properties);
        QFETCH(bool, face);
        _cameraInfo info;
        info.jsonProperties = properties;
        QCOMPARE(info.isFaceCamera(), face);
    }

    void cameraRecordValues()
    {
        const _cameraInfo empty;
        QCOMPARE(empty.nReserved1, -1);
        QCOMPARE(empty.nReserved2, -1);
        QVERIFY(empty.isEmpty());
        QCOMPARE(QByteArray(empty.szSerialNumber, int(sizeof(empty.szSerialNumber))),
                 QByteArray(int(sizeof(empty.szSerialNumber)), '\0'));

        // At most 255 bytes of text and the zero byte; a character is never cut.
        _cameraInfo info;
        info.setSerialNumber(QString(300, QLatin1Char('A')));
        QCOMPARE(info.serialNumber(), QString(255, QLatin1Char('A')));
        info.setSerialNumber(QStringLiteral("X") + QString(200, QChar(0x76F8)));   // 3 UTF-8 bytes each
        QCOMPARE(info.serialNumber().toUtf8().size(), 1 + 84 * 3);
        QCOMPARE(info.serialNumber(), QStringLiteral("X") + QString(84, QChar(0x76F8)));

        // The record travels through queued signals under both of its names,
        // registered as soon as the manager exists.
        CameraManager mgr;
        QVERIFY(QMetaType::type("cameraInfo") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("_cameraInfo") != QMetaType::UnknownType);
    }

    void onlyOwnPluginsAreLoaded()
    {
        const QString dir = newRoot({"real", "virtual", "analog"},
                                    QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001"})}}}});
        QVERIFY(QFile::copy(QStringLiteral(OTHERIID_PLUGIN_PATH), dir + QStringLiteral("/libother.so")));
        QFile junk(dir + QStringLiteral("/libjunk.so"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("this is not a shared library\n");
        junk.close();
        const QString writable = dir + QStringLiteral("/libwritable.so");
        QVERIFY(QFile::copy(builtPlugin(QStringLiteral("real")), writable));
        QVERIFY(QFile::setPermissions(writable, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::WriteGroup | QFileDevice::ExeGroup));

        // Each refusal says why.
        for (const char* why : {"libwritable.so is writable by group or others", "libjunk.so is not a plug-in",
                                "libother.so has the interface id com.example.some.other.interface"})
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("load fail: ") + why));
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.loadPlugins();
        QStringList names;
        for (CameraInterface* p : mgr.plugins())
            names.append(p->PluginName());
        names.sort();
        QCOMPARE(names, (QStringList{"com.zel.corvane.camerainterface.CameraAnalog",
                                     "com.zel.corvane.camerainterface.CameraSim",
                                     "com.zel.corvane.camerainterface.CameraVirtual"}));
        // The foreign library never ran any code.
        QVERIFY(!QFile::exists(m_root + QStringLiteral("/otheriid-loaded.marker")));
    }

    void noPluginFolderMeansSimulatedNothing()
    {
        m_root = m_tmp.filePath(QStringLiteral("empty%1").arg(++m_roots));
        QDir().mkpath(m_root);
        QDir::setCurrent(m_root);
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.init();
        QVERIFY(mgr.plugins().isEmpty());
        QVERIFY(mgr.cameraInfos.isEmpty());
        QVERIFY(mgr.isNoCamera);
        QCOMPARE(mgr.status(), 0);
        mgr.checkCameraCount();
        QVERIFY(m_prompt.asked.isEmpty());
    }

    void orderAndCountCheck_data()
    {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("savedAfter");

        const QString A = "CAMA0001", B = "CAMB0002", C = "CAMC0003", X = "CAMX0004", Y = "CAMY0005";
        const QString V1 = "SIMV0001", V2 = "SIMV0002";
        QTest::newRow("same") << QStringList{A, B} << QStringList{A, B} << true << QStringList{A, B} << 0
                              << QString() << QString() << QStringList{A, B};
        QTest::newRow("reordered") << QStringList{B, A} << QStringList{A, B} << true << QStringList{B, A} << 0
                                   << QString() << QString() << QStringList{B, A};
        QTest::newRow("fresh, yes") << QStringList{} << QStringList{A, B} << true << QStringList{A, B} << 0x20
                                    << kMore << "reboot" << QStringList{A, B};
        QTest::newRow("fresh, no") << QStringList{} << QStringList{A, B} << false << QStringList{A, B} << 0x20
                                   << kMore << QString() << QStringList{};
        QTest::newRow("more, no") << QStringList{A} << QStringList{B, A} << false << QStringList{A, B} << 0x20
                                  << kMore << QString() << QStringList{A};
        QTest::newRow("fewer, no") << QStringList{A, B} << QStringList{B} << false << QStringList{B} << 0x11
                                   << kFewer << "init 0" << QStringList{B};
        QTest::newRow("fewer, yes") << QStringList{A, B} << QStringList{B} << true << QStringList{B} << 0x11
                                    << kFewer << QString() << QStringList{A, B};
        QTest::newRow("replaced, yes") << QStringList{A, B} << QStringList{C, A} << true << QStringList{A, C} << 0x01
                                       << kReplaced << "reboot" << QStringList{A, C};
        QTest::newRow("replaced, no") << QStringList{A, B} << QStringList{C, A} << false << QStringList{A, C} << 0x01
                                      << kReplaced << QString() << QStringList{A, B};
        QTest::newRow("none, no") << QStringList{A, B} << QStringList{} << false << QStringList{V1, V2} << 0x11
                                  << kNoCamera << "init 0" << QStringList{V1, V2};
        QTest::newRow("none, yes") << QStringList{A, B} << QStringList{} << true << QStringList{V1, V2} << 0x11
                                   << kNoCamera << QString() << QStringList{A, B};
        QTest::newRow("none, nothing saved") << QStringList{} << QStringList{} << true << QStringList{V1, V2} << 0
                                             << QString() << QString() << QStringList{};
        // Simulated cameras sampled on purpose are the remembered ones.
        QTest::newRow("none, the simulated cameras remembered") << QStringList{V1, V2} << QStringList{} << false
                                                                 << QStringList{V1, V2} << 0 << QString() << QString()
                                                                 << QStringList{V1, V2};
        QTest::newRow("none, the simulated cameras renumbered") << QStringList{V2, V1} << QStringList{} << false
                                                                 << QStringList{V2, V1} << 0 << QString() << QString()
                                                                 << QStringList{V2, V1};
        QTest::newRow("none, a simulated camera more than remembered, yes")
            << QStringList{V1} << QStringList{} << true << QStringList{V1, V2} << 0x20 << kMore << "reboot"
            << QStringList{V1, V2};
        QTest::newRow("none, a real camera among the remembered, no")
            << QStringList{V1, A} << QStringList{} << false << QStringList{V1, V2} << 0x01 << kReplaced << QString()
            << QStringList{V1, A};
        QTest::newRow("free middle row") << QStringList{A, "0", B} << QStringList{B, A} << true << QStringList{A, B}
                                         << 0 << QString() << QString() << QStringList{A, B};
        QTest::newRow("example") << QStringList{A, B, C} << QStringList{C, X, A, Y} << false
                                 << QStringList{A, X, C, Y} << 0x21 << kMore << QString() << QStringList{A, B, C};
        QTest::newRow("saved twice") << QStringList{A, A} << QStringList{A, B} << false << QStringList{A, B} << 0x01
                                     << kReplaced << QString() << QStringList{A, A};
        QTest::newRow("short serial") << QStringList{"S1"} << QStringList{"S1"} << true << QStringList{"S1"} << 0
                                      << QString() << QString() << QStringList{"S1"};
        QStringList nine;
        for (int i = 1; i <= 9; ++i)
            nine.append(QStringLiteral("CAMN000%1").arg(i));
        QTest::newRow("nine cameras, only eight rows") << QStringList{} << nine << true << nine << 0x20 << kMore
                                                       << "reboot" << QStringList(nine.mid(0, 8));
        QTest::newRow("quote in serial") << QStringList{"O'BRIEN1"} << QStringList{"O'BRIEN1", A} << true
                                         << QStringList{"O'BRIEN1", A} << 0x20 << kMore << "reboot"
                                         << QStringList{"O'BRIEN1", A};
    }

    void orderAndCountCheck()
    {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, found);
        QFETCH(bool, answer);
        QFETCH(QStringList, order);
        QFETCH(int, status);
        QFETCH(QString, question);
        QFETCH(QString, command);
        QFETCH(QStringList, savedAfter);

        newRoot({"real", "virtual"},
                QJsonObject{{"real", QJsonObject{{"cameras", cameras(found)}}},
                            {"virtual", QJsonObject{{"cameras", cameras({"SIMV0001", "SIMV0002"})}}}});
        writeSnDb(m_root + QStringLiteral("/SN.db"), saved);
        m_prompt.answer = answer;

        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        QStringList events;
        mgr.setFlushAllHook([&] { events.append(QStringLiteral("flush")); });
        mgr.setRecordSink([&](const QString& text, const QString& type) { events.append(type + ": " + text); });
        mgr.init();

        QCOMPARE(serials(mgr.cameraInfos), order);
        QCOMPARE(mgr.status(), status);
        QCOMPARE(mgr.isNoCamera, found.isEmpty());

        mgr.checkCameraCount();
        QCOMPARE(m_prompt.asked, question.isEmpty() ? QStringList() : QStringList{question});
        // A restart or power-off comes once the writes before it have landed.
        QTRY_COMPARE_WITH_TIMEOUT(m_runner.joinedCalls(), command.isEmpty() ? QStringList() : QStringList{command},
                                  15000);
        QCOMPARE(readSnDb(m_root + QStringLiteral("/SN.db")), savedAfter);
        if (!command.isEmpty()) {
            QStringList expected;
            for (int i = 0; i < order.size(); ++i)
                expected.append(QStringLiteral("info: Save SN %1: %2").arg(i + 1).arg(order.at(i)));
            expected.append(QStringLiteral("flush"));
            QCOMPARE(events, expected);
        } else {
            QVERIFY(events.isEmpty());
        }
    }

    void countQuestionGoesToTheInstalledPrompt()
    {
        newRoot({"real"}, QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001"})}}}});
        writeSnDb(m_root + QStringLiteral("/SN.db"), {});
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.setRecordSink([](const QString&, const QString&) {});
        QStringList asked;
        mgr.setCountQuestionPrompt([&](const QString& text) {
            asked.append(text);
            return true;
        });
        mgr.init();
        mgr.checkCameraCount();
        QCOMPARE(asked, QStringList{kMore});
        QVERIFY(m_prompt.asked.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_runner.joinedCalls(), QStringList{"reboot"}, 15000);
    }

    void factorySerialStoreTakesTheFoundCameras()
    {
        newRoot({"real"}, QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMB0002", "CAMA0001"})}}}});
        const QString sql = qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/data/factory/SN.sql");
        QVERIFY(QFile::exists(sql));
        QProcess sqlite;
        sqlite.setStandardInputFile(sql);
        sqlitetool::start(sqlite, {m_root + QStringLiteral("/SN.db")});
        QVERIFY(sqlite.waitForFinished(10000));
        QCOMPARE(sqlite.exitCode(), 0);
        m_prompt.answer = true;
        {
            CameraManager mgr;
            mgr.setApplicationFolder(m_root);
            mgr.setRecordSink([](const QString&, const QString&) {});
            mgr.init();
            QCOMPARE(mgr.status(), 0x20);
            mgr.checkCameraCount();
            QTRY_COMPARE_WITH_TIMEOUT(m_runner.joinedCalls(), QStringList{"reboot"}, 15000);
            QCOMPARE(readSnDb(m_root + QStringLiteral("/SN.db")), (QStringList{"CAMB0002", "CAMA0001"}));
        }

        // The next start finds what was saved: no question.
        CameraManager next;
        next.setApplicationFolder(m_root);
        next.loadCameraSN();
        QCOMPARE(next.savedSerials(), (QVector<QString>{"CAMB0002", "CAMA0001"}));
    }

    void unreadableSerialStoreRestoresFactoryCopy()
    {
        newRoot({"real"}, QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001"})}}}});
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("SN.db")));   // a folder cannot be opened as a database
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^SN.db open fail: unable to open database file")));
        mgr.init();
        QCOMPARE(m_prompt.warned, QStringList{gaLanStr[160 * LANSTR_COLS + gLan]});
        QCOMPARE(m_runner.joinedCalls(),
                 (QStringList{"cp -f ./paraGroup/default/SN.db ./", "sync", "reboot"}));
        QVERIFY(mgr.savedSerials().isEmpty());
        QCOMPARE(serials(mgr.cameraInfos), QStringList{"CAMA0001"});
    }

    void missingSerialStoreStaysEmptySilently()
    {
        newRoot({"real"}, QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001"})}}}});
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.init();
        QVERIFY(m_prompt.warned.isEmpty());
        QVERIFY(m_runner.joinedCalls().isEmpty());
        QVERIFY(mgr.savedSerials().isEmpty());
        mgr.resetCameraSN();
        // no table: nothing is stored, nothing breaks, and the log names the cause once
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^saveCameraSN: no such table: sysparam")));
        mgr.saveCameraSN();
        QVERIFY(readSnDb(m_root + QStringLiteral("/SN.db")).isEmpty());
    }

    void renumbering_data()
    {
        QTest::addColumn<QVector<int>>("order");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("ignored"); // the warning's number and camera
        QTest::newRow("swap") << QVector<int>{1, 0} << QStringList{"CAMB0002", "CAMA0001"} << QString();
        QTest::newRow("same") << QVector<int>{0, 1} << QStringList{"CAMA0001", "CAMB0002"} << QString();
        QTest::newRow("longer order") << QVector<int>{1, 0, 2} << QStringList{"CAMB0002", "CAMA0001"} << QString();
        QTest::newRow("out of range") << QVector<int>{5, 0} << QStringList{"CAMB0002"}
                                      << QStringLiteral("number 5 for camera 0");
        QTest::newRow("duplicate") << QVector<int>{0, 0} << QStringList{"CAMA0001"}
                                   << QStringLiteral("number 0 for camera 1");
    }

    void renumbering()
    {
        QFETCH(QVector<int>, order);
        QFETCH(QStringList, rows);
        QFETCH(QString, ignored);
        if (!ignored.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("resortCameraSN: ignoring ") + ignored));
        newRoot({"real"}, QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001", "CAMB0002"})}}}});
        writeSnDb(m_root + QStringLiteral("/SN.db"), {"CAMA0001", "CAMB0002"});
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.init();
        mgr.resortCameraSN(order);
        QCOMPARE(readSnDb(m_root + QStringLiteral("/SN.db")), rows);
    }

    void createCameraByType()
    {
        newRoot({"real"}, QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001"})}}}});
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.init();
        QCOMPARE(mgr.cameraInfos.size(), 1);
        CameraInterface* cam = mgr.createCamera(mgr.cameraInfos.at(0));
        QVERIFY(cam);
        QVERIFY(cam->Open());
        _cameraInfo unknown = mgr.cameraInfos.at(0);
        unknown.strType = QStringLiteral("com.zel.corvane.camerainterface.camerasim");   // case matters
        QVERIFY(!mgr.createCamera(unknown));
    }

    void faceCameraFoundAtStartIsHandedOverOnce()
    {
        newRoot({"real", "analog"},
                QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001", "CAMB0002"})}}},
                            {"analog", QJsonObject{{"cameras", cameras({"FACE0001"})}}}});
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.setFaceSearchIntervalMs(20);
        QSignalSpy handed(&mgr, QOverload<CameraInterface*>::of(&CameraManager::sigFindFaceCamera));
        // The accounts start the search before the plug-ins are loaded.
        mgr.findFaceCamera();
        QVERIFY(mgr.isFaceSearchRunning());
        mgr.init();

        QCOMPARE(serials(mgr.cameraInfos), (QStringList{"CAMA0001", "CAMB0002"}));
        QCOMPARE(mgr.faceCameraInfo().serialNumber(), QStringLiteral("FACE0001"));
        QCOMPARE(handed.count(), 1);
        auto* face = handed.first().first().value<CameraInterface*>();
        QVERIFY(face);
        QCOMPARE(face, mgr.faceCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!mgr.isFaceSearchRunning(), 5000);
        QCoreApplication::processEvents();
        QCOMPARE(handed.count(), 1);
        mgr.findFaceCamera();   // the face camera exists: no new search
        QVERIFY(!mgr.isFaceSearchRunning());
    }

    void faceCameraFoundLaterBySearch()
    {
        const QString dir = newRoot(
            {"real", "analog"},
            QJsonObject{{"real", QJsonObject{{"cameras", cameras({"CAMA0001"})}}},
                        {"analog", QJsonObject{{"cameras", cameras({"FACE0002"}, {{"present", false}})}}}});
        CameraManager mgr;
        mgr.setApplicationFolder(m_root);
        mgr.setFaceSearchIntervalMs(20);
        QSignalSpy handed(&mgr, QOverload<CameraInterface*>::of(&CameraManager::sigFindFaceCamera));
        mgr.init();
        QCOMPARE(handed.count(), 0);
        mgr.findFaceCamera();
        QVERIFY(mgr.isFaceSearchRunning());
        QCOMPARE(control(dir + QStringLiteral("/simcam-analog.sock"), QStringLiteral("plug FACE0002")),
                 QStringLiteral("ok"));
        QVERIFY(handed.wait(5000));
        QCOMPARE(handed.count(), 1);
        QVERIFY(handed.first().first().value<CameraInterface*>());
        QCOMPARE(mgr.faceCameraInfo().serialNumber(), QStringLiteral("FACE0002"));
        QTRY_VERIFY_WITH_TIMEOUT(!mgr.isFaceSearchRunning(), 5000);
        QCOMPARE(serials(mgr.cameraInfos), QStringList{"CAMA0001"});
    }
};

QTEST_MAIN(TstCameraManager)
#include "tst_cameramanager.moc"
