// Face registration and face login end to end: the simulated analog face
// camera loaded through the real plug-in loader and found by the camera
// manager's search, its frames through the face dialog, the real face
// library with Debian's landmark model and the generated network, and the
// account store read back with sqlite3. The camera's journal shows what the
// accounts asked of it; its control socket switches pictures and injects
// failures.
#include "accountfacedlg.h"
#include "accountmanagerdlg.h"
#include "accountparamdlg.h"
#include "accounttestutil.h"
#include "cameramanager.h"
#include "camtestutil.h"
#include "edit.h"
#include "facetestutil.h"
#include "logindialogs.h"
#include "poolhold.h"
#include "savenotice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace facetest;

namespace {
const QString kSerial = QStringLiteral("FACE0001");

// Rejects whatever modal dialog is still open after the bound, so that a
// case that waits in vain fails instead of hanging.
class Watchdog : public QObject
{
public:
    explicit Watchdog(int ms)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            fired = true;
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                d->reject();
                m_timer.start(100);
            }
        });
        m_timer.start(ms);
    }
    bool fired = false;

private:
    QTimer m_timer;
};
} // namespace

class TstFacePipeline : public QObject
{
    Q_OBJECT

    std::unique_ptr<acctest::WorkFolder> m_work;
    std::unique_ptr<acctest::Accounts> m_accounts;
    QString m_pluginDir;
    AccountManager* mgr() const { return m_accounts->get(); }

    QString socket() const { return m_pluginDir + QStringLiteral("/simcam-analog.sock"); }
    QString journal() const { return m_pluginDir + QStringLiteral("/simcam-analog.journal"); }

    void showPicture(const QString& path)
    {
        const QString answer = camtest::control(
            socket(), QStringLiteral("frame %1 %2").arg(kSerial, QString::fromUtf8(QJsonDocument(QJsonObject{
                                                                     {"image", path}}).toJson(QJsonDocument::Compact))));
        QVERIFY2(answer.startsWith("ok"), qPrintable(answer));
    }

    // The journal's lines of the face camera from line `from` on, as
    // "operation args result" without the calls that only ask.
    QStringList journalSince(int from) const
    {
        QStringList out;
        const QList<camtest::JournalLine> lines = camtest::readJournal(journal(), kSerial);
        for (int i = from; i < lines.size(); ++i) {
            const camtest::JournalLine& l = lines.at(i);
            if (l.operation == "IsOpen" || l.operation == "control" || l.operation == "GrabImage")
                continue;
            out << QStringList{l.operation, l.args, l.result}.join(QLatin1Char(' ')).trimmed();
        }
        return out;
    }
    int journalSize() const { return camtest::readJournal(journal(), kSerial).size(); }

    // What one face login left behind.
    struct Login
    {
        bool granted = false;
        QString status;
        QStringList errors;
        bool watchdog = false;
    };

    // A switch-account login through the choice dialog; without a match the
    // dialog is left once its status line shows `leaveOn`.
    Login faceLogin(const QString& leaveOn = QString(), std::function<void(AccountFaceRecognizeDlg*)> whileOpen = {})
    {
        Login out;
        ModalDriver driver;
        driver.step<LoginSelectDlg>("choose face", [](LoginSelectDlg* d) {
            d->faceButton()->click();
            return true;
        });
        bool hooked = false;
        driver.step<AccountFaceRecognizeDlg>("face dialog", [&](AccountFaceRecognizeDlg* d) {
            if (!hooked && whileOpen) {
                hooked = true;
                whileOpen(d);
            }
            if (leaveOn.isEmpty() || d->statusLabel()->text() != leaveOn)
                return false;
            out.status = d->statusLabel()->text();
            d->exitButton()->click();
            return true;
        });
        Watchdog dog(120000);
        driver.start();
        out.granted = mgr()->login(SwitchAccount, true);
        driver.stop();
        out.errors = driver.errors;
        out.watchdog = dog.fired;
        if (!leaveOn.isEmpty() && !driver.done())
            out.errors << QStringLiteral("not reached: ") + driver.pending();
        return out;
    }

    // Registration of the account's face in the management dialog; the capture
    // dialog is left when done() says so.
    QStringList registerFace(const QString& name, std::function<bool(AccountFaceRecognizeDlg*)> done)
    {
        AccountManagerDlg manager(mgr()->accountInfos);
        ModalDriver driver;
        driver.step<AccountManagerDlg>("face button", [&](AccountManagerDlg* d) {
            d->rowButton(name, "faceBtn")->click();
            return true;
        });
        driver.step<AccountFaceRecognizeDlg>("start", [](AccountFaceRecognizeDlg* d) {
            d->setCountdownIntervalMs(10);
            d->registerButton()->click();
            return true;
        });
        driver.step<AccountFaceRecognizeDlg>("captured", [&](AccountFaceRecognizeDlg* d) {
            if (!done(d))
                return false;
            d->exitButton()->click();
            return true;
        });
        return driven(manager, driver);
    }

    // Runs the manager dialog through the driver's steps: what went wrong,
    // a step not reached and the watchdog firing among it.
    QStringList driven(AccountManagerDlg& manager, ModalDriver& driver)
    {
        const bool fired = runManagerDialog(manager, driver, 120000);
        QStringList errors = driver.errors;
        if (!driver.done())
            errors << QStringLiteral("not reached: ") + driver.pending();
        if (fired)
            errors << QStringLiteral("watchdog");
        return errors;
    }

    // The account's face deleted in its capture dialog; the dialog is left
    // once done() says so.
    QStringList deleteFace(const QString& name, std::function<bool()> done)
    {
        AccountManagerDlg manager(mgr()->accountInfos);
        ModalDriver driver;
        driver.step<AccountManagerDlg>("face button", [&](AccountManagerDlg* d) {
            d->rowButton(name, "faceBtn")->click();
            return true;
        });
        driver.step<AccountFaceRecognizeDlg>("delete", [](AccountFaceRecognizeDlg* d) {
            d->deleteButton()->click();
            return true;
        });
        driver.step<ChooseBox>("confirm", [](ChooseBox* b) {
            b->yesButton()->click();
            return true;
        });
        driver.step<AccountFaceRecognizeDlg>("leave capture", [&](AccountFaceRecognizeDlg* d) {
            if (!done())
                return false;
            d->exitButton()->click();
            return true;
        });
        return driven(manager, driver);
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // Runs the management dialog under the driver, whose last step leaves it;
    // whether the watchdog had to end it.
    bool runManagerDialog(AccountManagerDlg& manager, ModalDriver& driver, int watchdogMs)
    {
        driver.step<AccountManagerDlg>("leave", [](AccountManagerDlg* d) {
            d->exitButton()->click();
            return true;
        });
        Watchdog dog(watchdogMs);
        driver.start();
        manager.exec();
        driver.stop();
        return dog.fired;
    }

    QJsonObject storedSpecialValue(const QString& name) const
    {
        const QString text = acctest::sqlite(
            m_work->db(), QStringLiteral("SELECT specialValue FROM account_infos WHERE name='%1';").arg(name));
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

private slots:
    void initTestCase()
    {
        acctest::initGuiCase();
        m_work = std::make_unique<acctest::WorkFolder>();
        QVERIFY(linkModels(m_work->path()));

        // The analog plug-in with one face camera showing the one-face picture at 25 frames a second.
        const QJsonObject camera{{"serial", kSerial}, {"width", 640}, {"height", 480}, {"fps", 25},
                                 {"frames", QJsonObject{{"image", fixture("face_one.png")}}}};
        const QJsonObject config{{"analog", QJsonObject{{"kind", 1}, {"cameras", QJsonArray{camera}}}}};
        m_pluginDir = camtest::makePluginFolder(m_work->file("install"), {QStringLiteral("analog")}, config);
        CameraManager* cameras = CameraManager::getInstance();
        cameras->setApplicationFolder(m_work->file("install"));
        cameras->setFaceSearchIntervalMs(20);
        cameras->loadPlugins();
        QCOMPARE(cameras->plugins().size(), 1);

        // Face login on in the stored parameters, so that start-up searches the face camera.
        {
            acctest::Accounts first;
            first->init();
            QVERIFY(first->setValueParamsFromJson(QJsonObject{{"isUseFace", true}, {"isUsePWD", true}}, true));
            QVERIFY(first->addAccountInfo(acctest::operatorAccount("alice", "1111")));
            QVERIFY(first->addAccountInfo(acctest::operatorAccount("bob", "2222")));
            QVERIFY(first->settleWrites(30000));
        }
        m_accounts = std::make_unique<acctest::Accounts>();
        mgr()->init();
        QVERIFY(mgr()->isFaceRecognizeReady());
        QVERIFY(mgr()->isUseFace);
        QTRY_VERIFY_WITH_TIMEOUT(mgr()->faceCamera, 20000);
        QCOMPARE(mgr()->faceCamera->PluginName(), QStringLiteral(CameraAnalog_PluginName));
        QVERIFY(!mgr()->isFaceCameraWork()); // opened only around its dialogs
    }
    void init()
    {
        if (m_accounts)
            mgr()->logout();
        showPicture(fixture("face_one.png"));
    }
    void cleanupTestCase()
    {
        m_accounts.reset();
        acctest::deletePads();
    }

    void framesArriveQueuedAsBgr()
    {
        CameraInterface* cam = mgr()->faceCamera;
        cam->SetColorMode(false); // the face camera's frames are BGR whatever is asked
        QThread* emitter = nullptr;
        QThread* receiver = nullptr;
        cv::Mat frame;
        QObject context;
        connect(cam, &CameraInterface::sigCaptureCompleted, &context,
                [&](const cv::Mat&) { emitter = QThread::currentThread(); }, Qt::DirectConnection);
        connect(cam, &CameraInterface::sigCaptureCompleted, &context, [&](const cv::Mat& f) {
            receiver = QThread::currentThread();
            frame = f;
        });
        mgr()->cameraOpen();
        QVERIFY(mgr()->isFaceCameraWork());
        QTRY_VERIFY_WITH_TIMEOUT(!frame.empty(), 10000);
        mgr()->cameraClose();
        QVERIFY(!mgr()->isFaceCameraWork());
        QCOMPARE(frame.type(), CV_8UC3);
        QCOMPARE(frame.cols, 640);
        QCOMPARE(frame.rows, 480);
        QVERIFY(emitter && emitter != QThread::currentThread());
        QCOMPARE(receiver, QThread::currentThread());
    }

    void laterAndNullOffersAreIgnored()
    {
        CameraInterface* first = mgr()->faceCamera;
        QTest::ignoreMessage(QtInfoMsg, "face camera offer without a camera ignored");
        mgr()->slotFindCamera(nullptr);
        QCOMPARE(mgr()->faceCamera, first);
        CameraInterface* plugin = CameraManager::getInstance()->plugins().first();
        CameraInterface* second = plugin->CreateCamera(plugin->EnumCameras().first());
        QVERIFY(second && second != first);
        mgr()->slotFindCamera(second);
        QCOMPARE(mgr()->faceCamera, first);
        // A manager without a camera takes the first real offer only.
        AccountManager fresh;
        fresh.slotFindCamera(nullptr);
        QVERIFY(!fresh.faceCamera);
        fresh.slotFindCamera(second);
        QCOMPARE(fresh.faceCamera, second);
        delete second;
    }

    void openingAppliesTheStoredValuesInOrder()
    {
        QVERIFY(acctest::storeNow(mgr()->setCameraParamsFromJson(
            QJsonObject{{"exposeTime", 77}, {"adjustPlus", 33}, {"sharp", 44}, {"contrast", 55}, {"gamma", 66}}, true)));
        const int mark = journalSize();
        mgr()->cameraOpen();
        mgr()->cameraClose();
        QCOMPARE(journalSince(mark),
                 (QStringList{"Open  true", "StartGrab", "SetColorMode true", "SetParam id=8 77", "SetExposeTime 77",
                              "SetGain 33", "SetGamma 66", "SetContrast 55", "SetSharp 44", "StopGrab", "Close"}));
    }

    void cameraDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("cancelled keeps the stored values") << false;
        QTest::newRow("accepted stores them") << true;
    }
    void cameraDialog()
    {
        QFETCH(bool, accept);
        QVERIFY(acctest::storeNow(mgr()->setCameraParamsFromJson(
            QJsonObject{{"exposeTime", 77}, {"adjustPlus", 33}, {"sharp", 44}, {"contrast", 55}, {"gamma", 66}}, true)));
        const int mark = journalSize();
        AccountManagerDlg manager(mgr()->accountInfos);
        ModalDriver driver;
        bool pictureShown = false;
        driver.step<AccountManagerDlg>("camera settings", [](AccountManagerDlg* d) {
            d->cameraButton()->click(); // runs the camera dialog inside
            return true;
        });
        driver.step<CameraParamDlg>("live picture, exposure +1", [&](CameraParamDlg* d) {
            if (d->pictureLabel()->pixmap(Qt::ReturnByValue).isNull())
                return false;
            pictureShown = true;
            d->box("exposeTime")->AddOne();
            (accept ? d->confirmButton() : d->cancelButton())->click();
            return true;
        });
        const bool fired = runManagerDialog(manager, driver, 60000);
        QVERIFY2(driver.errors.isEmpty() && driver.done() && !fired,
                 qPrintable(driver.errors.join("; ") + " pending " + driver.pending()));
        QVERIFY(pictureShown);
        // The stored values reach the boxes (and the closed camera) first, then
        // the opening applies them, then the live change, then the closing.
        QCOMPARE(journalSince(mark),
                 (QStringList{"SetParam id=8 77", "SetExposeTime 77", "SetGain 33", "SetSharp 44", "SetContrast 55",
                              "SetGamma 66", "Open  true", "StartGrab", "SetColorMode true", "SetParam id=8 77",
                              "SetExposeTime 77", "SetGain 33", "SetGamma 66", "SetContrast 55", "SetSharp 44",
                              "SetParam id=8 78", "SetExposeTime 78", "StopGrab", "Close"}));
        const int kept = accept ? 78 : 77;
        QCOMPARE(mgr()->exposeTime, kept);
        const QString row = acctest::sqlite(m_work->db(), "SELECT value FROM account_params WHERE name='cameraParams';");
        QCOMPARE(QJsonDocument::fromJson(row.toUtf8()).object().value("exposeTime").toInt(), kept);
        // The next opening applies what is stored.
        const int next = journalSize();
        mgr()->cameraOpen();
        mgr()->cameraClose();
        QVERIFY(journalSince(next).contains(QStringLiteral("SetExposeTime %1").arg(kept)));
    }

    void lostLinkAndFailedOpening()
    {
        const int mark = journalSize();
        QTest::ignoreMessage(QtInfoMsg, "face camera disconnect");
        QCOMPARE(camtest::control(socket(), "lose " + kSerial), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(journalSince(mark).contains("OnCameraLost"), 10000);
        QCOMPARE(mgr()->faceCamera->PluginName(), QStringLiteral(CameraAnalog_PluginName)); // kept
        // While the device is gone the next opening fails and says so.
        QTest::ignoreMessage(QtInfoMsg, "face camera open fail");
        mgr()->cameraOpen();
        QVERIFY(!mgr()->isFaceCameraWork());
        QCOMPARE(camtest::control(socket(), "restore " + kSerial), QStringLiteral("ok"));
        QTest::ignoreMessage(QtInfoMsg, "face camera open success");
        mgr()->cameraOpen();
        QVERIFY(mgr()->isFaceCameraWork());
        mgr()->cameraClose();
    }

    // A camera that does not open still gives the dialog; its buttons work.
    void dialogWithoutPicture()
    {
        QCOMPARE(camtest::control(socket(), "openfail " + kSerial + " 1"), QStringLiteral("ok"));
        QTest::ignoreMessage(QtInfoMsg, "face camera open fail");
        ModalDriver driver;
        bool working = true;
        driver.step<LoginSelectDlg>("choose face", [](LoginSelectDlg* d) {
            d->faceButton()->click();
            return true;
        });
        driver.step<AccountFaceRecognizeDlg>("no picture", [&](AccountFaceRecognizeDlg* d) {
            working = mgr()->isFaceCameraWork();
            d->exitButton()->click();
            return true;
        });
        driver.start();
        QVERIFY(!mgr()->login(SwitchAccount, true));
        driver.stop();
        QVERIFY2(driver.errors.isEmpty() && driver.done(), qPrintable(driver.errors.join("; ")));
        QVERIFY(!working);
    }

    void registrationThenLogin()
    {
        // Registration: 128 values and the picture with its face box.
        QVERIFY(mgr()->getAccountInfoFromName("alice").faceData.isEmpty());
        QDir(m_work->file("account")).removeRecursively();
        QString status = "unset";
        const QStringList errors = registerFace("alice", [&](AccountFaceRecognizeDlg* d) {
            if (d->registeredPicture().isNull() || d->isRecognize)
                return false;
            status = d->statusLabel()->text();
            return true;
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        QCOMPARE(status, QString());
        QCOMPARE(mgr()->getAccountInfoFromName("alice").faceData.size(), 128);
        QCOMPARE(storedSpecialValue("alice").value("faceData").toArray().size(), 128);
        const QString picturePath = m_work->file("account/alice.bmp");
        QImage picture(picturePath);
        QCOMPARE(picture.size(), QSize(320, 480));
        QCOMPARE(QDir(m_work->file("account")).entryList(QDir::Files), QStringList{"alice.bmp"});
        int green = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                green += picture.pixelColor(x, y) == QColor(Qt::green) ? 1 : 0;
        QVERIFY2(green > 300, qPrintable(QString::number(green))); // the face box

        // The same picture logs alice in.
        QSignalSpy in(mgr(), &AccountManager::SigLogIn);
        const Login login = faceLogin();
        QVERIFY2(login.errors.isEmpty() && !login.watchdog, qPrintable(login.errors.join("; ")));
        QVERIFY(login.granted);
        QCOMPARE(mgr()->curAccountInfo.name, QStringLiteral("alice"));
        QCOMPARE(in.last().first().value<AccountInfo>().name, QStringLiteral("alice"));
        QVERIFY(!mgr()->getAccountInfoFromName("alice").lastlogintime.isEmpty());
        QVERIFY(!mgr()->isFaceCameraWork());
    }

    void otherPicturesDoNotLogIn_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("status");
        QTest::newRow("another face") << "mirrored" << "未识别到对应的账户";
        QTest::newRow("grey frame") << "grey.png" << "未识别到人脸";
        QTest::newRow("two faces") << "face_two.png" << "识别到多个人脸，多余的人请退出画面";
    }
    void otherPicturesDoNotLogIn()
    {
        QFETCH(QString, picture);
        QFETCH(QString, status);
        QVERIFY2(!mgr()->getAccountInfoFromName("alice").faceData.isEmpty(), "runs after the registration");
        QString path = fixture(picture);
        if (picture == "mirrored") {
            cv::Mat m;
            cv::flip(facetest::picture("face_one.png"), m, 1);
            path = m_work->file("mirrored.png");
            QVERIFY(cv::imwrite(path.toStdString(), m));
        }
        showPicture(path);
        QSignalSpy in(mgr(), &AccountManager::SigLogIn);
        const Login login = faceLogin(status);
        QVERIFY2(login.errors.isEmpty() && !login.watchdog, qPrintable(login.errors.join("; ")));
        QCOMPARE(login.status, status);
        QVERIFY(!login.granted);
        for (const QList<QVariant>& s : qAsConst(in))
            QVERIFY(s.first().value<AccountInfo>().name != QStringLiteral("alice"));
    }

    // A recognition still running when the login dialog opens judges an
    // earlier frame (alice's): its result must not log her in. The job is held
    // behind a full thread pool until the dialog is open.
    void anEarlierJobsResultDoesNotLogIn()
    {
        QVERIFY2(!mgr()->getAccountInfoFromName("alice").faceData.isEmpty(), "runs after the registration");
        cv::Mat mirrored;
        cv::flip(facetest::picture("face_one.png"), mirrored, 1);
        const QString path = m_work->file("mirrored-late.png");
        QVERIFY(cv::imwrite(path.toStdString(), mirrored));
        showPicture(path);

        PoolHold hold;
        QSignalSpy results(mgr()->faceRecognize, &FaceRecognize::sigRecognizeData);
        mgr()->faceRecognize->face_recognize(facetest::centreHalf(facetest::picture("face_one.png", cv::Size(640, 480))));
        QVERIFY(mgr()->faceRecognize->isBusy());

        bool released = false;
        const Login login = faceLogin("未识别到对应的账户", [&](AccountFaceRecognizeDlg*) {
            released = true;
            hold.release();
        });
        QVERIFY(hold.releaseAndWait());
        QVERIFY(released);
        QVERIFY2(login.errors.isEmpty() && !login.watchdog, qPrintable(login.errors.join("; ")));
        QVERIFY(!login.granted);
        QVERIFY(results.size() >= 2); // the earlier job's result and at least one of the dialog's own
    }

    void twoFacesAreNotRegistered()
    {
        showPicture(fixture("face_two.png"));
        const QString picturePath = m_work->file("account/bob.bmp");
        QString status;
        const QStringList errors = registerFace("bob", [&](AccountFaceRecognizeDlg* d) {
            // The capture ends with the first result with faces.
            if (d->statusLabel()->text().isEmpty() || d->isRecognize)
                return false;
            status = d->statusLabel()->text();
            return true;
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        QCOMPARE(status, QStringLiteral("识别到多个人脸，多余的人请退出画面"));
        QVERIFY(mgr()->getAccountInfoFromName("bob").faceData.isEmpty());
        QCOMPARE(storedSpecialValue("bob").value("faceData").toArray().size(), 0);
        QVERIFY(!QFile::exists(picturePath));
    }

    // A job still running from an earlier dialog ends after this capture has
    // begun: its result neither registers the earlier face nor ends the
    // capture, which goes on to a result of its own.
    void anEarlierJobDoesNotEndARegistration()
    {
        showPicture(fixture("face_two.png"));
        PoolHold hold;
        QSignalSpy results(mgr()->faceRecognize, &FaceRecognize::sigRecognizeData);
        mgr()->faceRecognize->face_recognize(facetest::centreHalf(facetest::picture("face_one.png", cv::Size(640, 480))));
        QVERIFY(mgr()->faceRecognize->isBusy());

        bool released = false;
        QString status;
        const QStringList errors = registerFace("bob", [&](AccountFaceRecognizeDlg* d) {
            // The earlier job goes on once this capture has begun.
            if (!released && d->isRecognize) {
                released = true;
                hold.release();
            }
            if (!released || d->statusLabel()->text().isEmpty() || d->isRecognize)
                return false;
            status = d->statusLabel()->text();
            return true;
        });
        QVERIFY(hold.releaseAndWait());
        QVERIFY(released);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        QVERIFY(results.size() >= 2); // the earlier job's result and the capture's own
        QCOMPARE(status, QStringLiteral("识别到多个人脸，多余的人请退出画面"));
        QVERIFY(mgr()->getAccountInfoFromName("bob").faceData.isEmpty());
    }

    // Stills keep coming while a recognition runs; those are dropped, not queued.
    void stillsWhileBusyAreDropped()
    {
        cv::Mat m;
        cv::flip(picture("face_one.png"), m, 1);
        const QString path = m_work->file("mirrored.png");
        QVERIFY(cv::imwrite(path.toStdString(), m));
        showPicture(path);
        ResultRecorder results(mgr()->faceRecognize);
        int stills = 0;
        const Login login = faceLogin("done", [&](AccountFaceRecognizeDlg* d) {
            connect(d, &AccountFaceRecognizeDlg::sigRecognizeImage, d, [&] { ++stills; });
            // Left once two results are in.
            auto* t = new QTimer(d);
            connect(t, &QTimer::timeout, d, [&, d] {
                if (results.results.size() >= 2)
                    d->statusLabel()->setText("done");
            });
            t->start(20);
        });
        QVERIFY2(login.errors.isEmpty() && !login.watchdog, qPrintable(login.errors.join("; ")));
        QVERIFY2(stills > results.results.size(),
                 qPrintable(QString("%1 stills, %2 results").arg(stills).arg(results.results.size())));
    }

    // Grey, BGRA, another size and unusable frames between the camera's own:
    // nothing breaks, and the login still succeeds.
    void framesOfAnyForm()
    {
        CameraInterface* cam = mgr()->faceCamera;
        const cv::Mat bgr = picture("face_one.png", cv::Size(640, 480));
        cv::Mat grey, bgra, large;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
        cv::resize(bgr, large, cv::Size(1280, 1024));
        const QVector<cv::Mat> frames = {grey, bgra, large, cv::Mat(480, 640, CV_8UC2, cv::Scalar::all(1)),
                                         cv::Mat(), grey, bgra, large, bgra, bgra, bgra};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("face dialog skips camera frames of type"));
        // No face until the odd frames are in, so they all reach the dialog.
        showPicture(fixture("grey.png"));
        QSignalSpy in(mgr(), &AccountManager::SigLogIn);
        const Login login = faceLogin(QString(), [&](AccountFaceRecognizeDlg*) {
            // From another thread, as a camera driver sends them.
            std::thread pusher([cam, frames] {
                for (const cv::Mat& f : frames)
                    emit cam->sigCaptureCompleted(f);
            });
            pusher.join();
            showPicture(fixture("face_one.png"));
        });
        QVERIFY2(login.errors.isEmpty() && !login.watchdog, qPrintable(login.errors.join("; ")));
        QVERIFY(login.granted);
        QCOMPARE(mgr()->curAccountInfo.name, QStringLiteral("alice"));
        QCOMPARE(in.count(), 1);
        QCOMPARE(in.at(0).at(0).value<AccountInfo>().name, QStringLiteral("alice"));
    }

    // The face deleted inside the capture dialog: descriptor and picture go.
    void deleteFaceInCaptureDialog()
    {
        QVERIFY(QFile::exists(m_work->file("account/alice.bmp")));
        AccountManagerDlg manager(mgr()->accountInfos);
        ModalDriver driver;
        driver.step<AccountManagerDlg>("face button", [](AccountManagerDlg* d) {
            d->rowButton("alice", "faceBtn")->click();
            return true;
        });
        bool shownBefore = false;
        bool emptyAfter = false;
        driver.step<AccountFaceRecognizeDlg>("delete", [&](AccountFaceRecognizeDlg* d) {
            shownBefore = !d->registeredPicture().isNull();
            d->deleteButton()->click();
            return true;
        });
        driver.step<ChooseBox>("confirm", [](ChooseBox* b) {
            b->yesButton()->click();
            return true;
        });
        // The picture goes from the dialog once the account writer has
        // stored the removal, which on a busy machine is some polls later.
        driver.step<AccountFaceRecognizeDlg>("leave capture", [&](AccountFaceRecognizeDlg* d) {
            emptyAfter = d->registeredPicture().isNull();
            if (!emptyAfter)
                return false;
            d->exitButton()->click();
            return true;
        });
        const bool fired = runManagerDialog(manager, driver, 60000);
        QVERIFY2(driver.errors.isEmpty() && driver.done() && !fired, qPrintable(driver.errors.join("; ")));
        QVERIFY(shownBefore);
        QVERIFY(emptyAfter);
        QVERIFY(mgr()->getAccountInfoFromName("alice").faceData.isEmpty());
        QCOMPARE(storedSpecialValue("alice").value("faceData").toArray().size(), 0);
        QVERIFY(!QFile::exists(m_work->file("account/alice.bmp")));
    }

    // A face whose picture cannot be written (a folder stands at its name),
    // or whose row another program's lock refuses: the operator is told it
    // was refused, and the file holds the face of before with the picture
    // of before (none, or the older one), so that no restart logs the new
    // face in; nothing is left beside the pictures. The same for a face
    // deleted in the capture dialog while the row is refused.
    void refusedFaceLeavesFaceAndPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("registered, the picture cannot be written") << "dora" << "register" << "folder";
        QTest::newRow("registered, the row refused") << "emil" << "register" << "lock";
        QTest::newRow("deleted, the row refused") << "fritz" << "delete" << "lock";
    }
    void refusedFaceLeavesFaceAndPicture()
    {
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(QString, obstacle);
        QVERIFY(acctest::storeNow(mgr()->addAccountInfo(acctest::operatorAccount(name, "1111"))));
        const QString folder = m_work->file("account");
        const QString picturePath = m_work->file("account/" + name + ".bmp");
        QVERIFY(QDir().mkpath(folder));
        QVector<double> oldFace;
        QByteArray oldPicture;
        if (obstacle == "folder") {
            QVERIFY(QDir().mkpath(picturePath));
        } else {
            QImage old(64, 48, QImage::Format_RGB888);
            old.fill(Qt::red);
            QVERIFY(old.save(picturePath, "BMP"));
            oldPicture = fileBytes(picturePath);
            oldFace = QVector<double>(128, 0.5);
            QVERIFY(acctest::storeNow(mgr()->modifyAccountInfoFaceData(name, oldFace)));
        }
        const QStringList filesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        sqlitetool::OutsideLock lock;
        if (obstacle == "lock")
            QVERIFY(lock.hold(m_work->db()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^(face registration|account store): "));

        QSignalSpy results(mgr()->faceRecognize, &FaceRecognize::sigRecognizeData);
        const auto landed = [&] { return mgr()->pendingWrites() == 0; };
        QStringList errors;
        if (action == "register") {
            errors = registerFace(name, [&](AccountFaceRecognizeDlg* d) {
                return !results.isEmpty() && !d->isRecognize && landed();
            });
        } else {
            errors = deleteFace(name, landed);
        }
        QVERIFY(mgr()->settleWrites(30000));
        if (obstacle == "lock")
            QVERIFY(lock.release());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));

        QVERIFY(mgr()->saveNotice());
        QCOMPARE(mgr()->saveNotice()->state(), SaveNotice::State::Refused);
        QCOMPARE(mgr()->getAccountInfoFromName(name).faceData, oldFace);
        QCOMPARE(storedSpecialValue(name).value("faceData").toArray().size(), oldFace.size());
        if (obstacle == "folder")
            QVERIFY(QFileInfo(picturePath).isDir());
        else
            QCOMPARE(fileBytes(picturePath), oldPicture);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), filesBefore);
    }

    // A missing or damaged model: the log line, the message, then the password login.
    void unusableModel_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("network missing") << "missing";
        QTest::newRow("network truncated") << "truncated";
    }
    void unusableModel()
    {
        QFETCH(QString, damage);
        acctest::WorkFolder other;
        QVERIFY(linkModels(other.path()));
        const QString network = other.file(FaceRecognize::kNetworkModelFile);
        QFile::remove(network);
        if (damage == "truncated")
            QVERIFY(writeTruncated(testNetwork(), network, 1 << 20));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^face login unavailable: model .*dlib_face_recognition_resnet_model_v1"
                                                "\\.dat cannot be used: "));
        // One account store at a time: the last cases run without the first manager.
        m_accounts.reset();
        CameraInterface* camera = CameraManager::getInstance()->faceCamera();
        QVERIFY(camera);
        acctest::Accounts accounts;
        AccountManager* second = accounts.get();
        second->init();
        QVERIFY(!second->isFaceRecognizeReady());
        QVERIFY(second->setValueParamsFromJson(QJsonObject{{"isUseFace", true}, {"isUsePWD", true}}, true));
        QVERIFY(second->addAccountInfo(acctest::operatorAccount("carol", "3333")));
        QVERIFY(second->settleWrites(30000));
        second->slotFindCamera(camera);

        // Login: the message, then the password dialog.
        ModalDriver driver;
        QString message;
        driver.step<LoginSelectDlg>("choose face", [](LoginSelectDlg* d) {
            d->faceButton()->click();
            return true;
        });
        driver.step<WarnBox>("model missing", [&](WarnBox* b) {
            message = b->text();
            b->confirmButton()->click();
            return true;
        });
        driver.step<AccountPassWordDlg>("password login", [](AccountPassWordDlg* d) {
            d->cancelButton()->click();
            return true;
        });
        // Registration: the same message, no capture dialog.
        QString registrationMessage;
        driver.step<AccountManagerDlg>("face button", [](AccountManagerDlg* d) {
            d->rowButton("carol", "faceBtn")->click();
            return true;
        });
        driver.step<WarnBox>("model missing again", [&](WarnBox* b) {
            registrationMessage = b->text();
            b->confirmButton()->click();
            return true;
        });
        driver.step<AccountManagerDlg>("leave", [](AccountManagerDlg* d) {
            d->exitButton()->click();
            return true;
        });
        Watchdog dog(60000);
        driver.start();
        const bool granted = second->login(SwitchAccount, true);
        {
            AccountManagerDlg manager(second->accountInfos);
            manager.exec();
        }
        driver.stop();
        QVERIFY2(driver.errors.isEmpty() && driver.done() && !dog.fired,
                 qPrintable(driver.errors.join("; ") + " pending " + driver.pending()));
        QVERIFY(!granted);
        QCOMPARE(message, AccountManager::faceModelMissingText());
        QCOMPARE(registrationMessage, AccountManager::faceModelMissingText());
        QVERIFY(!second->isFaceCameraWork());
    }
};

QTEST_MAIN(TstFacePipeline)
#include "tst_facepipeline.moc"
