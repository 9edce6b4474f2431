// The camera view against the simulated camera plug-in: opening, buffers and
// templates, the display rule, link loss and reconnection of two cameras side
// by side, and the camera settings.

#include "cammerwidget.h"

#include "../camera/camtestutil.h"
#include "cameramanager.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QImage>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

class TestCammerWidget : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    WizardPara m_para;
    WizardPara m_bak;
    QString m_socket;
    QStringList m_records;
    int m_screenState = 0;
    std::unique_ptr<MainGlobalsScope> m_globals;

    _cameraInfo info(int k)
    {
        CameraManager* m = CameraManager::getInstance();
        for (CameraInterface* p : m->plugins()) {
            const QVector<_cameraInfo> infos = p->EnumCameras();
            if (k < infos.size())
                return infos[k];
        }
        return _cameraInfo();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        fillLanStrTable();
        gLan = 1;
        gpWPara = &m_para;
        gpWParaBak = &m_bak;
        m_globals.reset(new MainGlobalsScope(640, 480, 5));
        gDNum = 2;

        QJsonObject cam1{{"serial", "VIEW0001"}, {"width", 64}, {"height", 48}, {"color", true}, {"fps", 50},
                         {"defaults", QJsonObject{{"exposeTime", 12345}, {"speed", 7}}}};
        QJsonObject cam2{{"serial", "VIEW0002"}, {"width", 64}, {"height", 48}, {"color", true}, {"fps", 50}};
        QJsonObject cam3{{"serial", "VIEW0003"}, {"width", 64}, {"height", 48}, {"openFail", -1}};
        m_socket = m_dir.filePath(QStringLiteral("simcam.sock"));
        QJsonObject config{{"virtual", QJsonObject{{"kind", 0}, {"control", m_socket},
                                                   {"journal", m_dir.filePath("simcam.journal")},
                                                   {"cameras", QJsonArray{cam1, cam2, cam3}}}}};
        camtest::makePluginFolder(m_dir.path(), {QStringLiteral("virtual")}, config);
        CameraManager::getInstance()->setApplicationFolder(m_dir.path());
        CameraManager::getInstance()->loadPlugins();
        QCOMPARE(CameraManager::getInstance()->plugins().size(), 1);

        QSqlDatabase& db = ParameterManager::getInstance()->paramDB();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("PARAM.db")));
        QVERIFY(db.open());

        CammerWidget::setRecordSink([this](const QString& text, const QString&) { m_records << text; });
        CammerWidget::setScreenStateProvider([this] { return m_screenState; });
        CammerWidget::setReconnectIntervalMs(20);
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }

    void opensAndBuildsTheMonoView()
    {
        // A 32-bit template on disk for a mono camera is rejected; an 8-bit one is taken.
        QDir().mkpath(QStringLiteral("cammer11"));
        QImage wrong(64, 48, QImage::Format_RGB32);
        wrong.fill(Qt::gray);
        QVERIFY(wrong.save(QStringLiteral("cammer11/template0.bmp")));
        QImage good(64, 48, QImage::Format_Indexed8);
        QVector<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        good.setColorTable(grey);
        good.fill(77);
        QVERIFY(good.save(QStringLiteral("cammer11/template2.bmp")));

        m_para.isColors[0] = 0;
        CammerWidget view(nullptr, 0, info(0));
        QVERIFY(view.isOpen);
        QVERIFY(view.isSimulated_);
        QVERIFY(!view.isColor);
        QCOMPARE(view.imageWidth, 64);
        QCOMPARE(view.frameBytes, 64 * 48);
        QCOMPARE(view.showSW, 10.0f);
        QCOMPARE(int(view.grabBuffer.size()), 64 * 48);
        QCOMPARE(view.templateCount[0], 2);
        // slot 0: the default template, white centre on black
        QCOMPARE(int(view.templateImages[0][0][24 * 64 + 32]), 0xFF);
        QCOMPARE(int(view.templateImages[0][0][0]), 0);
        QCOMPARE(int(view.templateImages[0][2][100]), 77);
        // free slots hold no memory
        QVERIFY(view.templateImages[0][1].empty());
        QVERIFY(view.templateImages[0][4].empty());
        QVERIFY(view.recentFrames[0][0].empty());
        view.pushRecentNg(0, QStringLiteral("now"));
        QCOMPARE(int(view.recentFrames[0][0].size()), 64 * 48);
        QCOMPARE(view.ngImageCount[0], 1);
    }

    void cameraThatDoesNotOpen()
    {
        CammerWidget view(nullptr, 2, info(2));
        QVERIFY(!view.isOpen);
        QVERIFY(view.isSimulated_);
        QVERIFY(view.grabBuffer.empty());
        QVERIFY(!view.recogniser);
    }

    void displayRule()
    {
        m_para.isColors[0] = 1;
        CammerWidget view(nullptr, 0, info(0));
        QVERIFY(view.isColor);
        m_para.sysUsage = 0;
        gSource = 0; // the editor shows templates
        bool got = false;
        QTRY_VERIFY_WITH_TIMEOUT((got = got || view.UpdateImage()), 5000);
        QVERIFY(std::all_of(view.displayBuffer.begin(), view.displayBuffer.end(), [](unsigned char b) { return b == 0; }));
        gSource = -1;
        view.UpdateImage();
        QCOMPARE(view.displayBuffer, view.grabBuffer);
    }

    void twoLostCamerasReconnectIndependently()
    {
        m_records.clear();
        int losses = 0;
        CammerWidget::setLossHandler([&losses](CammerWidget*) { ++losses; });
        CammerWidget a(nullptr, 0, info(0));
        CammerWidget b(nullptr, 1, info(1));
        QVERIFY(a.isOpen && b.isOpen);
        QCOMPARE(camtest::control(m_socket, "lose VIEW0001"), QStringLiteral("ok"));
        QCOMPARE(camtest::control(m_socket, "lose VIEW0002"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!a.linkUp() && !b.linkUp(), 5000);
        QCOMPARE(losses, 2);
        QCOMPARE(camtest::control(m_socket, "restore VIEW0002"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(b.linkUp(), 5000);
        QVERIFY(!a.linkUp());
        QCOMPARE(camtest::control(m_socket, "restore VIEW0001"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(a.linkUp(), 5000);
        QCOMPARE(a.lossCount, 1);
        QCOMPARE(m_records, QStringList({"Camera 1 lost for the 1 time!", "Camera 2 lost for the 1 time!"}));
        CammerWidget::setLossHandler(nullptr);
    }

    void settings()
    {
        CammerWidget view(nullptr, 0, info(0));
        m_para.exposeTime[0] = 500;
        m_para.isAutoWDR = 1;
        m_para.speed = 3;
        const QJsonObject o = view.cameraSettings();
        QCOMPARE(o.value("exposetime").toInt(), 500);
        QCOMPARE(o.value("WDR").toBool(), true);
        QVERIFY(o.contains("gammma"));
        QCOMPARE(o.value("speed").toInt(), 3);

        // restore defaults: the camera's values, else the working copy, and the
        // live saturation and noise values
        m_bak = m_para;
        m_bak.exposeTime[0] = 1;
        m_bak.gain[0] = 9;
        m_bak.saturation[0] = 40;
        m_para.saturation[0] = 60;
        view.RestoreDefaultSettings();
        QCOMPARE(m_bak.exposeTime[0], 12345);
        QCOMPARE(m_bak.speed, 7);
        QCOMPARE(m_bak.gain[0], 0);
        QCOMPARE(m_bak.saturation[0], 50);
        QVERIFY(view.SetSpeed());
        QCOMPARE(view.IRCameraGetTemperature(0, 0), 0);
    }
};

QTEST_MAIN(TestCammerWidget)
#include "tst_cammerwidget.moc"
