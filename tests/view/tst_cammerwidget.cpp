// The camera view against the simulated camera plug-in: opening, buffers and
// templates, the display rule, the failure blink, link loss and reconnection
// of two cameras side by side, and the camera settings with the record each
// setter reads.

#include "cammerwidget.h"
#include "fixtureglobals.h"

#include "../camera/camtestutil.h"
#include "cameramanager.h"
#include "cammersingleton.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "parametermanager.h"
#include "testlimit.h"
#include "wizardpara.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <thread>

namespace {
bool allZero(const std::vector<unsigned char>& v)
{
    return std::all_of(v.begin(), v.end(), [](unsigned char b) { return b == 0; });
}
// The pixels of a template slot as the training reads them (empty: none).
std::vector<unsigned char> templateOf(const CammerWidget& v, int d, int slot)
{
    std::vector<unsigned char> read;
    const unsigned char* p = v.templatePixels(d, slot, read);
    return p ? std::vector<unsigned char>(p, p + v.frameBytes) : std::vector<unsigned char>();
}
QImage greyImage(int w, int h, int value)
{
    QImage img(w, h, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    img.setColorTable(grey);
    img.fill(static_cast<uint>(value));
    return img;
}
// A camera that has no defaults and measures nothing: it fills in no key of
// the defaults object and leaves every answer as it was. It keeps the object
// it was given.
class SilentCamera : public CameraInterface
{
public:
    QJsonObject defaultsAsked;
    QVariant answer; // what GetParam puts into its answer; invalid: nothing
    bool Open() override { return true; }
    void Close() override {}
    void StartGrab() override {}
    void StopGrab() override {}
    void OnCameraLost() override {}
    bool Reconnect() override { return true; }
    void Reserved7() override {}
    void ApplySettings(const QJsonObject&) override {}
    void SetExposeTime(int) override {}
    void SetGain(int) override {}
    void SetSharp(int) override {}
    void SetContrast(int) override {}
    void SetGamma(int) override {}
    void Reserved14() override {}
    void SetWDR(bool) override {}
    void GetExposeTimeRange(int*, int*) override {}
    void GetGainRange(int*, int*) override {}
    void GetSharpRange(int*, int*) override {}
    void GetContrastRange(int*, int*) override {}
    void GetGammaRange(int*, int*) override {}
    void GetSaturationRange(int*, int*) override {}
    void SetHMirror(bool) override {}
    void SetVMirror(bool) override {}
    void OnceWhiteBalance() override {}
    void Reserved25() override {}
    void SetColorMode(bool) override {}
    bool IsColor() override { return false; }
    void SetSpeed(int) override {}
    void SetParam(const QVariant&, int) override {}
    void GetParam(const QVariant&, QVariant& out, int) override
    {
        if (answer.isValid())
            out = answer;
    }
    void GetFPS(int*) override {}
    void SetExternalTrigger(bool) override {}
    void SetTriggerMode(CAMERA_TRIG_MODE) override {}
    void SoftTrigger() override {}
    void GetSize(int*, int*) override {}
    QString PluginName() override { return QString(); }
    void Reserved37() override {}
    bool GrabImage(char*) override { return false; }
    void GetDefaultSettings(QJsonObject& settings, int) override { defaultsAsked = settings; }
    QVector<_cameraInfo> EnumCameras() override { return {}; }
    void Reserved41() override {}
    CameraInterface* CreateCamera(_cameraInfo) override { return nullptr; }
    int CameraKind() override { return 0; }
    bool IsOpen() override { return true; }
    void Reserved45() override {}
};
} // namespace

class TestCammerWidget : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    WizardPara m_para;
    WizardPara m_bak;
    QString m_socket;
    QString m_journal;
    QStringList m_records;
    int m_screenState = 0;
    bool m_dialogVisible = false;
    int m_roots = 0;
    std::unique_ptr<MainGlobalsScope> m_globals;
    std::unique_ptr<CycleGlobalsScope> m_cycleGlobals;
    std::unique_ptr<ScopedGlobal<int>> m_detects;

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

    // A template folder of its own for each view under test.
    QString freshTemplateRoot()
    {
        const QString root = m_dir.filePath(QStringLiteral("tpl%1").arg(++m_roots));
        QDir().mkpath(root);
        CammerWidget::setTemplateRoot(root);
        return root;
    }

    QList<camtest::JournalLine> journal(const QString& serial) { return camtest::readJournal(m_journal, serial); }

    // Arguments of the newest call of an operation, "<none>" without one.
    QString lastArgs(const QString& serial, const QString& op)
    {
        const QList<camtest::JournalLine> lines = journal(serial);
        for (int i = lines.size() - 1; i >= 0; --i) {
            if (lines[i].operation == op)
                return lines[i].args;
        }
        return QStringLiteral("<none>");
    }

    int count(const QString& serial, const QString& op)
    {
        const QList<camtest::JournalLine> lines = journal(serial);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&op](const camtest::JournalLine& l) { return l.operation == op; }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        fillLanStrTable();
        m_cycleGlobals.reset(new CycleGlobalsScope(&m_para, &m_bak, 1));
        m_globals.reset(new MainGlobalsScope(640, 480, 5));
        m_detects.reset(new ScopedGlobal<int>(gDNum, 2));

        QJsonObject cam1{{"serial", "VIEW0001"}, {"width", 64}, {"height", 48}, {"color", true}, {"fps", 50},
                         {"defaults", QJsonObject{{"exposeTime", 12345}, {"speed", 7}, {"contrast", "high"},
                                                  {"gamma", 33.0}}}};
        QJsonObject cam2{{"serial", "VIEW0002"}, {"width", 64}, {"height", 48}, {"color", true}, {"fps", 50}};
        QJsonObject cam3{{"serial", "VIEW0003"}, {"width", 64}, {"height", 48}, {"openFail", -1}};
        QJsonObject cam4{{"serial", "VIEW0004"}, {"width", 64}, {"height", 48}, {"kind", 2}, {"temperature", 85}};
        m_socket = m_dir.filePath(QStringLiteral("simcam.sock"));
        m_journal = m_dir.filePath(QStringLiteral("simcam.journal"));
        QJsonObject config{{"virtual", QJsonObject{{"kind", 0}, {"control", m_socket}, {"journal", m_journal},
                                                   {"cameras", QJsonArray{cam1, cam2, cam3, cam4}}}}};
        camtest::makePluginFolder(m_dir.path(), {QStringLiteral("virtual")}, config);
        CameraManager::getInstance()->setApplicationFolder(m_dir.path());
        CameraManager::getInstance()->loadPlugins();
        QCOMPARE(CameraManager::getInstance()->plugins().size(), 1);

        QSqlDatabase& db = ParameterManager::getInstance()->paramDB();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("PARAM.db")));
        QVERIFY(db.open());

        CammerWidget::setRecordSink([this](const QString& text, const QString& type) {
            m_records << type + QLatin1Char(' ') + text;
        });
        CammerWidget::setScreenStateProvider([this] { return m_screenState; });
        CammerWidget::setSettingsVisibleProvider([this] { return m_dialogVisible; });
        CammerWidget::setReconnectIntervalMs(20);
    }
    void init()
    {
        m_para = WizardPara();
        m_bak = WizardPara();
        m_screenState = 0;
        m_dialogVisible = false;
        gSource = -1;
        gDNum = 2;
        freshTemplateRoot();
    }
    void cleanupTestCase()
    {
        QDir::setCurrent(m_oldCwd);
        m_detects.reset();
        m_globals.reset();
        m_cycleGlobals.reset();
    }

    void opensAndBuildsTheMonoView()
    {
        // A 32-bit template on disk for a mono camera is rejected (and logged);
        // an 8-bit one is taken.
        const QString root = freshTemplateRoot();
        QDir().mkpath(root + QStringLiteral("/cammer11"));
        QImage wrong(64, 48, QImage::Format_RGB32);
        wrong.fill(Qt::gray);
        QVERIFY(wrong.save(root + QStringLiteral("/cammer11/template0.bmp")));
        QVERIFY(greyImage(64, 48, 77).save(root + QStringLiteral("/cammer11/template2.bmp")));

        m_para.isColors[0] = 0;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("template file ignored.*template0")));
        CammerWidget view(nullptr, 0, info(0));
        QVERIFY(view.isOpen);
        QVERIFY(view.isSimulated_);
        QVERIFY(!view.isInfrared);
        QVERIFY(!view.isColor);
        QVERIFY(view.isHidden());
        QCOMPARE(view.imageWidth, 64);
        QCOMPARE(view.pixelCount, 64 * 48);
        QCOMPARE(view.frameBytes, 64 * 48);
        QCOMPARE(view.showSW, 10.0f);
        QCOMPARE(view.imageSH, 10.0f);
        QCOMPARE(int(view.grabBuffer.size()), 64 * 48);
        // the live frame is shown without a copy of it; the marks' scratch
        // comes when marks are first painted
        QVERIFY(view.displayBuffer.empty());
        QVERIFY(view.paintBuffer.empty());
        QVERIFY(view.shown == CammerWidget::Shown::Grab);
        QVERIFY(view.planeBuffer.empty()); // mono: no plane buffer
        QCOMPARE(int(view.alarmPointMask.size()), 64 * 48);
        QCOMPARE(view.templateCount[0], 2);
        QCOMPARE(view.templateCount[1], 1);
        QCOMPARE(view.templateCount[2], 0); // beyond the detect count: nothing
        // slot 0: the default template, white centre on black
        const std::vector<unsigned char> t0 = templateOf(view, 0, 0);
        QCOMPARE(int(t0.size()), 64 * 48);
        QCOMPARE(int(t0[24 * 64 + 32]), 0xFF);
        QCOMPARE(int(t0[12 * 64 + 16]), 0xFF);  // (W/4, H/4)
        QCOMPARE(int(t0[36 * 64 + 48]), 0xFF);  // (3W/4, 3H/4) inclusive
        QCOMPARE(int(t0[37 * 64 + 48]), 0);
        QCOMPARE(int(t0[0]), 0);
        QCOMPARE(int(templateOf(view, 0, 2).size()), 64 * 48);
        QCOMPARE(int(templateOf(view, 0, 2)[100]), 77);
        QCOMPARE(view.templateUsed[0], std::vector<int>({1, 0, 1, 0, 0}));
        // free slots and the NG ring hold no memory until used; templates
        // are read again when needed, not held
        QVERIFY(view.templateImages[0][1].empty() && !view.hasTemplate(0, 1));
        QVERIFY(view.templateImages[0][4].empty() && !view.hasTemplate(0, 4));
        QVERIFY(view.templateImages[0][0].empty() && view.templateImages[0][2].empty());
        // a slot taken for writing starts from its picture, then stays held
        QCOMPARE(int(view.templateSlot(0, 2)[100]), 77);
        QCOMPARE(int(view.templateSlot(0, 0)[24 * 64 + 32]), 0xFF);
        QVERIFY(view.templateHeld(0, 2) && view.templateHeld(0, 0) && !view.templateHeld(0, 1));
        QCOMPARE(templateOf(view, 0, 2), view.templateImages[0][2]);
        QVERIFY(view.recentFrames[0][0].empty());
        view.pushRecentNg(0, QStringLiteral("now"));
        QCOMPARE(int(view.recentFrames[0][0].size()), 64 * 48);
        QCOMPARE(view.ngImageCount[0], 1);
        QCOMPARE(view.currentTemplateIndex, 0);
        QVERIFY(view.savedSet && view.editSet);
        QVERIFY(view.fpsTimer && view.fpsTimer->isActive() && view.fpsTimer->interval() == 1000);
        QVERIFY(view.blinkTimer && !view.blinkTimer->isActive());
        QCOMPARE(view.softTriggerTimer.interval(), 100);
        QVERIFY(!view.softTriggerTimer.isActive());
        QVERIFY(view.passed());
        QCOMPARE(view.curRoi, -1);
    }

    void templateFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("taken");
        QTest::newRow("32-bit of the frame size") << "rgb32" << true;
        QTest::newRow("8-bit for a colour camera") << "grey8" << false;
        QTest::newRow("other size") << "rgb32-small" << false;
        QTest::newRow("not a picture") << "garbage" << false;
    }
    void templateFiles()
    {
        // A bad file counts as missing: slot 0 falls back to the default template.
        QFETCH(QString, kind);
        QFETCH(bool, taken);
        const QString root = freshTemplateRoot();
        QDir().mkpath(root + QStringLiteral("/cammer12"));
        const QString file = root + QStringLiteral("/cammer12/template0.bmp");
        if (kind == QLatin1String("grey8")) {
            QVERIFY(greyImage(64, 48, 9).save(file));
        } else if (kind == QLatin1String("garbage")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("BM this is no bitmap");
        } else {
            QImage img(kind == QLatin1String("rgb32") ? 64 : 32, 48, QImage::Format_RGB32);
            img.fill(qRgb(1, 2, 3));
            QVERIFY(img.save(file));
        }
        m_para.isColors[0] = 1;
        if (!taken)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("template file ignored")));
        CammerWidget view(nullptr, 0, info(0));
        QVERIFY(view.isColor);
        QCOMPARE(view.templateCount[1], 1);
        QCOMPARE(view.templateUsed[1][0], 1);
        const std::vector<unsigned char> t0 = templateOf(view, 1, 0);
        const unsigned char* px = t0.data();
        QCOMPARE(int(t0.size()), 64 * 48 * 4);
        if (taken) {
            QCOMPARE(int(px[0]), 3); // blue byte of the first pixel
            QCOMPARE(int(px[2]), 1);
        } else {
            QCOMPARE(int(px[0]), 0);
            QCOMPARE(int(px[(24 * 64 + 32) * 4 + 3]), 0xFF); // all four bytes of a centre pixel
        }
    }

    void detectCount_data()
    {
        QTest::addColumn<int>("sysFun");
        QTest::addColumn<int>("dnum");
        QTest::addColumn<int>("detects");
        QTest::newRow("normal mode") << 0 << 2 << 2;
        QTest::newRow("multi-output: 8 whatever gDNum") << 3 << 3 << 8;
        QTest::newRow("no detects") << 0 << 0 << 0;
    }
    void detectCount()
    {
        QFETCH(int, sysFun);
        QFETCH(int, dnum);
        QFETCH(int, detects);
        m_para.sysFun = sysFun;
        gDNum = dnum;
        CammerWidget view(nullptr, 1, info(1));
        QVERIFY(view.isOpen);
        for (int d = 0; d < 8; ++d) {
            QCOMPARE(view.templateCount[d], d < detects ? 1 : 0);
            QCOMPARE(int(view.templateImages[d].size()), d < detects ? 5 : 0);
        }
        QCOMPARE(view.ringPosition, 0);
    }

    // No ignore mask holds pixels while it ignores nothing; the detects in
    // use have their mask file all the same, the others none. A mask gets
    // the frame's pixels, none ignored, when it is first written.
    void ignoreMasksOfTheDetectsInUse_data()
    {
        QTest::addColumn<int>("sysFun");
        QTest::addColumn<int>("dnum");
        QTest::addColumn<int>("detects");
        QTest::newRow("normal mode") << 0 << 2 << 2;
        QTest::newRow("left and right") << 1 << 4 << 4;
        QTest::newRow("multi-output") << 3 << 3 << 8;
    }
    void ignoreMasksOfTheDetectsInUse()
    {
        QFETCH(int, sysFun);
        QFETCH(int, dnum);
        QFETCH(int, detects);
        m_para.sysFun = sysFun;
        ScopedGlobal<int> detectCount(gDNum, dnum);
        CammerWidget view(nullptr, 1, info(1)); // in a template folder of its own
        QVERIFY(view.isOpen);
        const size_t plane = size_t(view.pixelCount);
        QVERIFY(plane > 0);
        for (int d = 0; d < 8; ++d) {
            QCOMPARE(view.ignoreMask[d].capacity(), size_t(0));
            QCOMPARE(QFile::exists(view.ignoreFile(d)), d < detects);
        }
        std::vector<unsigned char>& m = view.ignoreMaskOf(7);
        QCOMPARE(m.size(), plane);
        QVERIFY(std::all_of(m.begin(), m.end(), [](unsigned char b) { return b == 0; }));
    }

    void cameraThatDoesNotOpen()
    {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral(
                                            "camera open fail.*camera NO.*2.*camera SN.*VIEW0003")));
        CammerWidget view(nullptr, 2, info(2));
        QVERIFY(!view.isOpen);
        QVERIFY(view.camera);
        QVERIFY(view.isSimulated_);
        QVERIFY(view.grabBuffer.empty());
        QVERIFY(view.displayBuffer.empty());
        QVERIFY(view.templateImages[0].empty());
        QVERIFY(!view.recogniser);
        QVERIFY(!view.savedSet && !view.editSet);
        QVERIFY(!view.blinkTimer && !view.fpsTimer);
        QCOMPARE(QString::fromLatin1(view.serialNumber), QStringLiteral("VIEW0003"));

        // Camera operations and setters do nothing on a camera that is not open;
        // the two infrared operations still reach it.
        const int calls = journal(QStringLiteral("VIEW0003")).size();
        QVERIFY(!view.SetSpeed());
        QVERIFY(!view.CameraStart());
        view.SetExposeTime();
        view.SetWDR();
        view.SetHMirror();
        view.initSetting();
        view.RestoreDefaultSettings();
        view.ManualUpdateImage();
        QVERIFY(!view.UpdateImage());
        QCOMPARE(journal(QStringLiteral("VIEW0003")).size(), calls);
        view.IRCameraUpdateROI();
        QCOMPARE(lastArgs(QStringLiteral("VIEW0003"), QStringLiteral("SetParam")),
                 QStringLiteral("id=0 rois=0 showAW=1 showAH=1"));
        QCOMPARE(view.IRCameraGetTemperature(0, 0), 0);
        QCOMPARE(count(QStringLiteral("VIEW0003"), QStringLiteral("GetParam")), 1);
        // No frame: no ignore mask to store.
        view.DeleteIgnorePoint();
        view.SaveIgnorePoint(0);
        QVERIFY(!QFile::exists(view.ignoreFile(0)));
    }

    void displayRule_data()
    {
        QTest::addColumn<int>("sysUsage");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("trigContinue");
        QTest::addColumn<int>("alarmStop");
        QTest::addColumn<bool>("shown");
        QTest::newRow("external, editor closed") << 0 << -1 << 0 << 0 << 0 << true;
        QTest::newRow("external, editor live") << 0 << 1 << 0 << 0 << 0 << true;
        QTest::newRow("external, editor templates") << 0 << 0 << 0 << 0 << 0 << false;
        QTest::newRow("external, editor NG ring") << 0 << 2 << 0 << 0 << 0 << false;
        QTest::newRow("external, alarm, stop update") << 0 << -1 << 2 << 0 << 1 << false;
        QTest::newRow("external, no alarm, stop update") << 0 << -1 << 0 << 0 << 1 << true;
        QTest::newRow("external, alarm") << 0 << -1 << 2 << 0 << 0 << true;
        QTest::newRow("continuous, alarm, trig continue") << 1 << 0 << 2 << 1 << 0 << true;
        QTest::newRow("continuous, alarm") << 1 << -1 << 2 << 0 << 0 << false;
        QTest::newRow("continuous, trig continue") << 1 << -1 << 0 << 1 << 0 << false;
        QTest::newRow("other usage") << 2 << -1 << 2 << 1 << 0 << false;
    }
    void displayRule()
    {
        QFETCH(int, sysUsage);
        QFETCH(int, source);
        QFETCH(int, screen);
        QFETCH(int, trigContinue);
        QFETCH(int, alarmStop);
        QFETCH(bool, shown);
        m_para.isColors[0] = 1;
        CammerWidget view(nullptr, 0, info(0)); // free-running: built with "sysUsage" 0
        m_para.sysUsage = sysUsage;
        m_para.isTrigContinue = trigContinue;
        m_para.isAlarmStopUpdate = alarmStop;
        m_screenState = screen;
        gSource = source;
        // (the macro tests its expression once more at the end: keep the result)
        bool fresh = false;
        QTRY_VERIFY_WITH_TIMEOUT((fresh = fresh || view.UpdateImage()), 5000);
        QVERIFY(!allZero(view.grabBuffer));
        // a pull that is not shown leaves the picture before it (black)
        if (shown)
            QCOMPARE(view.shownFrame(), view.grabBuffer);
        else
            QVERIFY(allZero(view.shownFrame()));
    }

    // The cycle's verdict shows its frame only where the live picture is
    // shown; the editor's template, recent NG frame or stored picture stays.
    void verdictFrameRule_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("shown");
        QTest::newRow("editor closed") << -1 << true;
        QTest::newRow("editor live") << 1 << true;
        QTest::newRow("editor templates") << 0 << false;
        QTest::newRow("editor NG ring") << 2 << false;
        QTest::newRow("editor OK pictures") << 3 << false;
        QTest::newRow("editor NG pictures") << 4 << false;
    }
    void verdictFrameRule()
    {
        QFETCH(int, source);
        QFETCH(bool, shown);
        CammerWidget view(nullptr, 0, info(0));
        gSource = source;
        bool fresh = false;
        QTRY_VERIFY_WITH_TIMEOUT((fresh = fresh || view.UpdateImage()), 5000);
        QVERIFY(!allZero(view.grabBuffer));
        QVERIFY(view.holdDisplay(std::vector<unsigned char>(size_t(view.frameBytes), 0x5A))); // what the editor shows
        view.showFrame(false);
        if (shown)
            QCOMPARE(view.shownFrame(), view.grabBuffer);
        else
            QVERIFY(std::all_of(view.shownFrame().begin(), view.shownFrame().end(),
                                [](unsigned char b) { return b == 0x5A; }));
    }

    void triggerOperations()
    {
        const QString cam = QStringLiteral("VIEW0002");
        CammerWidget view(nullptr, 1, info(1));
        view.CameraChangeTrig(true);
        QCOMPARE(lastArgs(cam, QStringLiteral("SetExternalTrigger")), QStringLiteral("true"));
        view.CameraChangeTrig(false);
        QCOMPARE(lastArgs(cam, QStringLiteral("SetExternalTrigger")), QStringLiteral("false"));
        view.CameraChangeTrig(CAMERA_TRIG_SOFT);
        QCOMPARE(lastArgs(cam, QStringLiteral("SetTriggerMode")), QStringLiteral("1"));
        // the software trigger timer fires SoftTrigger, each taken as one frame
        const int before = count(cam, QStringLiteral("SoftTrigger"));
        view.setSoftTrigger(true);
        QTRY_VERIFY_WITH_TIMEOUT(count(cam, QStringLiteral("SoftTrigger")) >= before + 2, 5000);
        view.setSoftTrigger(false);
        QVERIFY(!view.softTriggerTimer.isActive());
        view.CameraChangeTrig(CAMERA_TRIG_EXTERNAL);
        QCOMPARE(lastArgs(cam, QStringLiteral("SetTriggerMode")), QStringLiteral("2"));
        // a picture camera takes a manual frame by software trigger
        const int soft = count(cam, QStringLiteral("SoftTrigger"));
        view.ManualUpdateImage();
        QCOMPARE(count(cam, QStringLiteral("SoftTrigger")), soft + 1);
        const int fpsReads = count(cam, QStringLiteral("GetFPS"));
        view.TimerFPS();
        QCOMPARE(count(cam, QStringLiteral("GetFPS")), fpsReads + 1);
    }

    void failureBlink()
    {
        CammerWidget view(nullptr, 1, info(1));
        view.setPassed(false);
        view.startBlink();
        QVERIFY(view.blinkTimer->isActive());
        QCOMPARE(view.blinkTimer->interval(), 1000);
        QList<int> phases;
        for (int i = 0; i < 3; ++i) {
            view.TimerShowAlarm();
            phases << view.blinkPhase;
        }
        QCOMPARE(phases, QList<int>({1, 0, 1}));
        QVERIFY(view.blinkTimer->isActive());
        view.blinkPhase = 5; // any other value stays
        view.TimerShowAlarm();
        QCOMPARE(view.blinkPhase, 5);
        view.setPassed(true);
        view.TimerShowAlarm();
        QCOMPARE(view.blinkPhase, 0);
        QVERIFY(!view.blinkTimer->isActive());
    }

    void detectFailsWithoutRecogniser()
    {
        CammerWidget view(nullptr, 1, info(1));
        QVERIFY(!view.recogniser);
        QTest::ignoreMessage(QtWarningMsg, "no recogniser installed: detects fail unjudged");
        view.runRecogniser(0);
        QVERIFY(!view.passed());
        QVERIFY(!view.allRoisPassed());
        QVERIFY(view.auxPassed());
    }

    // Position correction only where an ROI of the detect reads the corrected
    // frame: otherwise the frame is judged as it came, on the GUI thread and
    // on a worker alike, and the recogniser still judges the detect.
    void positionCorrectionOnlyWhereUsed_data()
    {
        QTest::addColumn<QList<int>>("types"); // function types of the detect's ROIs
        QTest::addColumn<bool>("offThread");
        QTest::addColumn<bool>("corrected");
        QTest::newRow("no ROI") << QList<int>{} << false << false;
        QTest::newRow("no ROI, on a worker") << QList<int>{} << true << false;
        QTest::newRow("ignore and position areas only") << QList<int>{FUNC_IGNORE, FUNC_POSITION} << false << false;
        QTest::newRow("a defect area") << QList<int>{FUNC_POSITION, FUNC_DEFECT} << false << true;
        QTest::newRow("a black area, on a worker") << QList<int>{FUNC_BLACK_AREA} << true << true;
    }
    void positionCorrectionOnlyWhereUsed()
    {
        QFETCH(QList<int>, types);
        QFETCH(bool, offThread);
        QFETCH(bool, corrected);
        struct CountingRecogniser : ViewRecogniser
        {
            CammerWidget* v = nullptr;
            int shapeMatches = 0;
            QList<int> runs;
            void ShapeMatch() override
            {
                ++shapeMatches;
                std::fill(v->judgedFrame.begin(), v->judgedFrame.end(), 0x5A); // "corrected"
            }
            void Run(int detect) override { runs << detect; }
        };
        CountingRecogniser* rec = nullptr;
        CammerWidget::setRecogniserFactory([&rec](CammerWidget* view) -> ViewRecogniser* {
            rec = new CountingRecogniser;
            rec->v = view;
            return rec;
        });
        CammerWidget view(nullptr, 1, info(1));
        CammerWidget::setRecogniserFactory(nullptr);
        QVERIFY(rec);
        bool fresh = false;
        QTRY_VERIFY_WITH_TIMEOUT((fresh = fresh || view.UpdateImage()), 5000);
        std::fill(view.judgedFrame.begin(), view.judgedFrame.end(), 0x11); // left over from before
        CammerSingleton* s = view.savedSet.get();
        s->roiCount[1] = types.size();
        for (int r = 0; r < types.size(); ++r)
            s->funcType[1][r] = types[r];
        QVERIFY(view.judgeableOffThread());
        if (offThread) {
            view.beginJudgement(1);
            QVERIFY(view.isBeingJudged());
            std::thread worker([&view] { view.judgeOffThread(1); });
            worker.join();
            view.endJudgement(1);
            QVERIFY(!view.isBeingJudged());
        } else {
            view.runRecogniser(1);
        }
        QCOMPARE(rec->runs, QList<int>({1}));
        QCOMPARE(rec->shapeMatches, corrected ? 1 : 0);
        if (corrected)
            QVERIFY(std::all_of(view.judgedFrame.begin(), view.judgedFrame.end(), [](unsigned char b) { return b == 0x5A; }));
        else
            QCOMPARE(view.judgedFrame, view.pulledFrame());
        QCOMPARE(gRunDetect, 1);
    }

    // A detect whose frame is not moved is judged on the pulled frame itself:
    // the judged picture, the live picture, the recent-NG ring and the saved
    // original are all that frame. The next pull shows the next frame and
    // leaves the judged one alone, and a detect corrected later on the same
    // pull reads the pulled frame, not what the judgement before left.
    void judgementWithoutCorrectionTakesThePulledFrame_data()
    {
        QTest::addColumn<bool>("offThread");
        QTest::newRow("on the GUI thread") << false;
        QTest::newRow("on a worker") << true;
    }
    void judgementWithoutCorrectionTakesThePulledFrame()
    {
        QFETCH(bool, offThread);
        struct Mover : ViewRecogniser
        {
            CammerWidget* v = nullptr;
            bool corrects = false;
            int shapeMatches = 0;
            std::vector<unsigned char> judged; // the frame Run judged
            bool correctsPosition(int) const override { return corrects; }
            void ShapeMatch() override
            {
                ++shapeMatches; // "corrected": the pulled frame inverted
                std::transform(v->grabFrame.begin(), v->grabFrame.end(), v->algoFrame.begin(),
                               [](unsigned char b) { return static_cast<unsigned char>(255 - b); });
            }
            void Run(int) override { judged = v->algoFrame; }
        };
        // Two pictures the camera delivers as they are (its frame size).
        auto picture = [this](const QString& name, int seed) {
            QImage img(64, 48, QImage::Format_RGB32);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    img.setPixel(x, y, qRgb((x * 4 + seed) & 255, (y * 5 + 3 * seed) & 255, (x * y + seed) & 255));
            const QString path = m_dir.filePath(QStringLiteral("Plugins/Cameras/") + name);
            if (!img.save(path))
                return std::vector<unsigned char>();
            const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
            return std::vector<unsigned char>(back.constBits(), back.constBits() + back.sizeInBytes());
        };
        const std::vector<unsigned char> a = picture(QStringLiteral("pulled-a.png"), 11);
        const std::vector<unsigned char> b = picture(QStringLiteral("pulled-b.png"), 97);
        QCOMPARE(int(a.size()), 64 * 48 * 4);
        QVERIFY(a != b);
        std::vector<unsigned char> bInverted(b);
        for (unsigned char& x : bInverted)
            x = static_cast<unsigned char>(255 - x);

        m_para.isColors[1] = 1;
        Mover* rec = nullptr;
        CammerWidget::setRecogniserFactory([&rec](CammerWidget* view) -> ViewRecogniser* {
            rec = new Mover;
            rec->v = view;
            return rec;
        });
        CammerWidget view(nullptr, 1, info(1));
        CammerWidget::setRecogniserFactory(nullptr);
        QVERIFY(rec);
        QVERIFY(view.isColor);
        CammerSingleton* s = view.savedSet.get();
        s->roiCount[1] = 1;
        s->funcType[1][0] = FUNC_BLACK_AREA; // reads the corrected frame when there is one
        auto judge = [&view, offThread] {
            if (!offThread) {
                view.runRecogniser(1);
                return;
            }
            view.beginJudgement(1);
            std::thread worker([&view] { view.judgeOffThread(1); });
            worker.join();
            view.endJudgement(1);
        };
        auto deliver = [this](const char* name) {
            const QString request = QStringLiteral("frame VIEW0002 {\"image\":\"%1\"}").arg(QLatin1String(name));
            return camtest::control(m_socket, request).startsWith(QLatin1String("ok"));
        };
        auto pulls = [&view](const std::vector<unsigned char>& frame) {
            view.UpdateImage();
            return view.pulledFrame() == frame;
        };

        // A frame judged as it came.
        QVERIFY(deliver("pulled-a.png"));
        QTRY_VERIFY_WITH_TIMEOUT(pulls(a), 5000);
        judge();
        QCOMPARE(rec->shapeMatches, 0);
        QVERIFY(rec->judged == a);
        QVERIFY(view.judgedFrame == a);
        QVERIFY(view.pulledFrame() == a);
        view.showFrame(false);
        QVERIFY(view.shown == CammerWidget::Shown::Grab);
        QVERIFY(view.shownFrame() == a);
        view.showFrame(true);
        QVERIFY(view.shownFrame() == a);
        const int ring = view.ngImageCount[1] % CammerWidget::kRecentFrames;
        view.pushRecentNg(1, QStringLiteral("now"));
        QVERIFY(view.recentFrames[1][ring] == a);
        const QString original = m_dir.filePath(QStringLiteral("pulled-original.bmp"));
        QVERIFY(view.saveOriginal(original));
        // written by the pictures' own writer thread, which a machine busy
        // with other writes may hold for a while
        const auto savedPixels = [&original] {
            const QImage saved = QImage(original).convertToFormat(QImage::Format_RGB32);
            return std::vector<unsigned char>(saved.constBits(), saved.constBits() + saved.sizeInBytes());
        };
        QTRY_VERIFY_WITH_TIMEOUT(savedPixels() == a, TestLimit::remainingMs(30000));

        // The next frame is shown live; the judged one stays as it was.
        view.showFrame(false);
        QVERIFY(deliver("pulled-b.png"));
        QTRY_VERIFY_WITH_TIMEOUT(pulls(b), 5000);
        QVERIFY(view.shownFrame() == b);
        QVERIFY(view.judgedFrame == a);

        // Judged as it came, then corrected on the same pull.
        judge();
        QVERIFY(rec->judged == b);
        rec->corrects = true;
        judge();
        QCOMPARE(rec->shapeMatches, 1);
        QVERIFY(rec->judged == bInverted);
        QVERIFY(view.judgedFrame == bInverted);
        QVERIFY(view.pulledFrame() == b);
        view.showFrame(false);
        QVERIFY(view.shownFrame() == b);
    }

    // What recognisers report on worker threads is kept per view and reported
    // on the GUI thread in the order the views are ended, through the sinks
    // that were in force; a report made on the GUI thread meanwhile passes
    // straight through; closing puts the sinks back.
    void recogniserReportsKeepCameraOrder()
    {
        struct FakeRecogniser
        {
            using RecordSink = std::function<void(const QString&, const QString&)>;
            using ResultPublisher = std::function<void(const QString&, const param_roi&)>;
            static RecordSink& sink() { static RecordSink s; return s; }
            static ResultPublisher& publisher() { static ResultPublisher p; return p; }
            static void setRecordSink(RecordSink s) { sink() = std::move(s); }
            static RecordSink recordSinkInUse() { return sink(); }
            static void setResultPublisher(ResultPublisher p) { publisher() = std::move(p); }
            static ResultPublisher resultPublisherInUse() { return publisher(); }
            static QMap<QString, param_roi>& localResultCache() { static QMap<QString, param_roi> m; return m; }
        };
        using Reports = RecogniserReports<FakeRecogniser>;
        QStringList got;
        FakeRecogniser::setRecordSink([&got](const QString& t, const QString& type) { got << type + ':' + t; });
        Reports::open();
        Reports::open(); // one per view
        Reports::Kept camera1, camera2;
        std::thread w2([&] {
            Reports::Keep keep(&camera2);
            FakeRecogniser::sink()(QStringLiteral("camera 2 a"), QStringLiteral("info"));
            FakeRecogniser::sink()(QStringLiteral("camera 2 b"), QStringLiteral("info"));
            param_roi r;
            r.value = 7;
            FakeRecogniser::publisher()(QStringLiteral("1;0;0"), r);
        });
        std::thread w1([&] {
            Reports::Keep keep(&camera1);
            FakeRecogniser::sink()(QStringLiteral("camera 1"), QStringLiteral("info"));
        });
        w1.join();
        w2.join();
        FakeRecogniser::sink()(QStringLiteral("GUI"), QStringLiteral("set"));
        QCOMPARE(got, QStringList({"set:GUI"}));
        Reports::report(camera1);
        Reports::close();
        Reports::report(camera2);
        Reports::close();
        QCOMPARE(got, QStringList({"set:GUI", "info:camera 1", "info:camera 2 a", "info:camera 2 b"}));
        QCOMPARE(FakeRecogniser::localResultCache().value(QStringLiteral("1;0;0")).value, 7);
        FakeRecogniser::sink()(QStringLiteral("after"), QStringLiteral("run"));
        QCOMPARE(got.last(), QStringLiteral("run:after")); // the sink of before is back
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
        // a loss reported while the link is down changes nothing
        a.SlotLoss();
        QCOMPARE(a.lossCount, 1);
        QCOMPARE(losses, 2);
        QCOMPARE(count(QStringLiteral("VIEW0001"), QStringLiteral("OnCameraLost")), 1);
        // both keep retrying side by side
        QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("VIEW0001"), QStringLiteral("Reconnect")) >= 2, 5000);
        QCOMPARE(camtest::control(m_socket, "restore VIEW0002"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(b.linkUp(), 5000);
        QVERIFY(!a.linkUp());
        QCOMPARE(camtest::control(m_socket, "restore VIEW0001"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(a.linkUp(), 5000);
        QCOMPARE(a.lossCount, 1);
        QCOMPARE(m_records, QStringList({"info Camera 1 lost for the 1 time!", "info Camera 2 lost for the 1 time!"}));
        // a second loss after the recovery counts
        QCOMPARE(camtest::control(m_socket, "lose VIEW0001"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!a.linkUp(), 5000);
        QCOMPARE(a.lossCount, 2);
        QCOMPARE(m_records.last(), QStringLiteral("info Camera 1 lost for the 2 time!"));
        QCOMPARE(camtest::control(m_socket, "restore VIEW0001"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(a.linkUp(), 5000);
        CammerWidget::setLossHandler(nullptr);
    }

    void reconnectionReappliesSettings_data()
    {
        QTest::addColumn<int>("trigContinue");
        QTest::addColumn<int>("sysUsage");
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("softMode");
        QTest::newRow("alarm shown, continuous") << 1 << 1 << 2 << true;
        QTest::newRow("no alarm") << 1 << 1 << 0 << false;
        QTest::newRow("external triggering") << 1 << 0 << 2 << false;
        QTest::newRow("trig continue off") << 0 << 1 << 2 << false;
    }
    void reconnectionReappliesSettings()
    {
        QFETCH(int, trigContinue);
        QFETCH(int, sysUsage);
        QFETCH(int, screen);
        QFETCH(bool, softMode);
        const QString cam = QStringLiteral("VIEW0002");
        CammerWidget view(nullptr, 1, info(1));
        QCOMPARE(camtest::control(m_socket, "lose VIEW0002"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!view.linkUp(), 5000);
        m_para.isTrigContinue = trigContinue;
        m_para.sysUsage = sysUsage;
        m_para.exposeTime[1] = 777;
        m_screenState = screen;
        const int before = journal(cam).size();
        QCOMPARE(camtest::control(m_socket, "restore VIEW0002"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(view.linkUp(), 5000);
        const QList<camtest::JournalLine> after = journal(cam).mid(before);
        QStringList ops = camtest::operations(after, {"control", "GrabImage", "GetFPS", "Reconnect"});
        QCOMPARE(ops.value(0), QStringLiteral("ApplySettings"));
        QVERIFY(lastArgs(cam, QStringLiteral("ApplySettings")).contains(QLatin1String("\"exposetime\":777")));
        QCOMPARE(ops.contains(QStringLiteral("SetTriggerMode")), softMode);
        if (softMode)
            QCOMPARE(lastArgs(cam, QStringLiteral("SetTriggerMode")), QStringLiteral("1"));
        QVERIFY(!view.softTriggerTimer.isActive());
    }

    void settersReadTheRecordOfTheDialog_data()
    {
        QTest::addColumn<int>("setter");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("working");
        const char* names[] = {"exposure", "gain", "sharp", "contrast", "gamma", "saturation",
                               "3D noise", "2D noise", "WDR", "H mirror", "V mirror"};
        const char* ops[] = {"SetExposeTime", "SetGain", "SetSharp", "SetContrast", "SetGamma", "SetParam",
                             "SetParam", "SetParam", "SetWDR", "SetHMirror", "SetVMirror"};
        const char* live[] = {"500", "20", "30", "40", "50", "id=11 60", "id=9 3", "id=10 5", "false", "false", "true"};
        const char* work[] = {"501", "21", "31", "41", "51", "id=11 61", "id=9 4", "id=10 6", "true", "true", "false"};
        for (int i = 0; i < 11; ++i) {
            for (bool visible : {false, true}) {
                QTest::addRow("%s, dialog %s", names[i], visible ? "visible" : "hidden")
                    << i << QString::fromLatin1(ops[i]) << QString::fromLatin1(live[i])
                    << QString::fromLatin1(visible ? work[i] : live[i]);
            }
        }
    }
    void settersReadTheRecordOfTheDialog()
    {
        QFETCH(int, setter);
        QFETCH(QString, op);
        QFETCH(QString, working);
        const QString cam = QStringLiteral("VIEW0002");
        CammerWidget view(nullptr, 1, info(1));
        auto fill = [](WizardPara& p, int k) {
            p.exposeTime[1] = 500 + k;
            p.gain[1] = 20 + k;
            p.sharp[1] = 30 + k;
            p.contrast[1] = 40 + k;
            p.gamma[1] = 50 + k;
            p.saturation[1] = 60 + k;
            p.threeDNoise[1] = 3 + k;
            p.twoDNoise[1] = 5 + k;
            p.isAutoWDR = k;
            p.isHMirror[1] = k;
            p.isVMirror[1] = 1 - k;
            p.speed = 2 + k;
        };
        fill(m_para, 0);
        m_bak = m_para;
        fill(m_bak, 1);
        m_dialogVisible = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("visible"));
        CammerWidget* const v = &view;
        const std::function<void()> setters[] = {
            [v] { v->SetExposeTime(); }, [v] { v->SetAdjustPlus(); }, [v] { v->SetSharp(); },
            [v] { v->SetContrast(); },   [v] { v->SetGamma(); },      [v] { v->SetSaturation(); },
            [v] { v->Set3DNoise(); },    [v] { v->Set2DNoise(); },    [v] { v->SetWDR(); },
            [v] { v->SetHMirror(); },    [v] { v->SetVMirror(); }};
        const int before = journal(cam).size();
        setters[setter]();
        QCOMPARE(lastArgs(cam, op), working);
        const QStringList ops = camtest::operations(journal(cam).mid(before), {"control", "GrabImage", "GetFPS"});
        if (setter >= 8) // WDR and mirrors stop and restart the grab around the change
            QCOMPARE(ops, QStringList({"StopGrab", op, "StartGrab"}));
        else
            QCOMPARE(ops, QStringList({op}));

        // the speed and the whole set always come from the live record
        QVERIFY(view.SetSpeed());
        QCOMPARE(lastArgs(cam, QStringLiteral("SetSpeed")), QStringLiteral("2"));
        view.initSetting();
        QVERIFY(lastArgs(cam, QStringLiteral("ApplySettings")).contains(QLatin1String("\"exposetime\":500")));
    }

    void settings()
    {
        m_para.isColors[0] = 1;
        CammerWidget view(nullptr, 0, info(0));
        m_para.exposeTime[0] = 500;
        m_para.gamma[0] = 44;
        m_para.isAutoWDR = 1;
        m_para.isVMirror[0] = 2;
        m_para.speed = 3;
        const QJsonObject o = view.cameraSettings();
        QCOMPARE(o.size(), 13);
        QCOMPARE(o.value("exposetime").toInt(), 500);
        QCOMPARE(o.value("gammma").toInt(), 44);
        QCOMPARE(o.value("WDR"), QJsonValue(true));
        QCOMPARE(o.value("VMirror"), QJsonValue(true));
        QCOMPARE(o.value("HMirror"), QJsonValue(false));
        QCOMPARE(o.value("sysUsage"), QJsonValue(false));
        QCOMPARE(o.value("speed").toInt(), 3);

        // restore defaults: the camera's values over the working copy and the
        // live saturation and noise values; a non-numeric default reads 0
        m_bak = m_para;
        m_bak.exposeTime[0] = 1;
        m_bak.gain[0] = 9;
        m_bak.contrast[0] = 8;
        m_bak.saturation[0] = 40;
        m_para.saturation[0] = 60;
        m_dialogVisible = true;
        const WizardPara liveBefore = m_para;
        view.RestoreDefaultSettings();
        QCOMPARE(m_bak.exposeTime[0], 12345);
        QCOMPARE(m_bak.speed, 7);
        QCOMPARE(m_bak.gain[0], 0);
        QCOMPARE(m_bak.contrast[0], 0);
        QCOMPARE(m_bak.gamma[0], 33);
        QCOMPARE(m_bak.saturation[0], 50);
        QCOMPARE(m_para.exposeTime[0], liveBefore.exposeTime[0]); // the live record is untouched
        QCOMPARE(m_para.saturation[0], 60);

        // white balance only for a colour camera
        const int wb = count(QStringLiteral("VIEW0001"), QStringLiteral("OnceWhiteBalance"));
        view.SetWB();
        QCOMPARE(count(QStringLiteral("VIEW0001"), QStringLiteral("OnceWhiteBalance")), wb + 1);
        view.isColor = false;
        view.SetWB();
        QCOMPARE(count(QStringLiteral("VIEW0001"), QStringLiteral("OnceWhiteBalance")), wb + 1);
        QCOMPARE(view.IRCameraGetTemperature(0, 0), 0); // a camera that answers nothing
    }

    void restoreDefaultsFromACameraWithoutDefaults()
    {
        // Nothing filled in: the live saturation and noise values replace the
        // working copy's, the other ten settings stay as they were.
        CammerWidget view(nullptr, 1, info(1));
        SilentCamera silent;
        CameraInterface* const sim = view.camera;
        view.camera = &silent;
        auto fill = [](WizardPara& p, int k) {
            p.exposeTime[1] = 500 + k;
            p.gain[1] = 20 + k;
            p.sharp[1] = 30 + k;
            p.contrast[1] = 40 + k;
            p.gamma[1] = 50 + k;
            p.saturation[1] = 60 + k;
            p.threeDNoise[1] = 3 + k;
            p.twoDNoise[1] = 5 + k;
            p.isAutoWDR = k;
            p.isHMirror[1] = k;
            p.isVMirror[1] = 1 - k;
            p.speed = 2 + k;
            p.sysUsage = k;
        };
        fill(m_para, 0);
        m_bak = m_para;
        fill(m_bak, 1);
        view.RestoreDefaultSettings();
        view.camera = sim;
        const QJsonObject asked{{"exposeTime", 501}, {"adjustPlus", 21}, {"sharp", 31}, {"contrast", 41},
                                {"gamma", 51},       {"saturation", 60}, {"ThreeDNoise", 3}, {"speed", 3},
                                {"TwoDNoise", 5},    {"isHMirror", 1},   {"isVMirror", 0}, {"sysUsage", 1},
                                {"isWDR", 1}};
        QCOMPARE(silent.defaultsAsked, asked);
        WizardPara expected = m_para;
        fill(expected, 1);
        expected.saturation[1] = 60;
        expected.threeDNoise[1] = 3;
        expected.twoDNoise[1] = 5;
        QCOMPARE(m_bak.exposeTime[1], expected.exposeTime[1]);
        QCOMPARE(m_bak.gain[1], expected.gain[1]);
        QCOMPARE(m_bak.sharp[1], expected.sharp[1]);
        QCOMPARE(m_bak.contrast[1], expected.contrast[1]);
        QCOMPARE(m_bak.gamma[1], expected.gamma[1]);
        QCOMPARE(m_bak.saturation[1], 60);
        QCOMPARE(m_bak.threeDNoise[1], 3);
        QCOMPARE(m_bak.twoDNoise[1], 5);
        QCOMPARE(m_bak.speed, expected.speed);
        QCOMPARE(m_bak.isHMirror[1], expected.isHMirror[1]);
        QCOMPARE(m_bak.isVMirror[1], expected.isVMirror[1]);
        QCOMPARE(m_bak.sysUsage, expected.sysUsage);
        QCOMPARE(m_bak.isAutoWDR, expected.isAutoWDR);
    }

    void temperatureAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("temperature");
        QTest::newRow("no answer") << QVariant() << 0;
        QTest::newRow("an int") << QVariant(72) << 72;
        QTest::newRow("not a number") << QVariant(QStringLiteral("hot")) << 0;
    }
    void temperatureAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, temperature);
        CammerWidget view(nullptr, 1, info(1));
        SilentCamera silent;
        silent.answer = answer;
        CameraInterface* const sim = view.camera;
        view.camera = &silent;
        const int t = view.IRCameraGetTemperature(2, 7);
        view.camera = sim;
        QCOMPARE(t, temperature);
    }

    void infraredCamera()
    {
        const QString cam = QStringLiteral("VIEW0004");
        CammerWidget view(nullptr, 3, info(3));
        QVERIFY(view.isOpen);
        QVERIFY(view.isInfrared);
        QVERIFY(!view.isSimulated_);
        // the constructor hands the ROI list and the image scale to the camera
        QCOMPARE(lastArgs(cam, QStringLiteral("SetParam")), QStringLiteral("id=0 rois=0 showAW=10 showAH=10"));
        QCOMPARE(view.IRCameraGetTemperature(0, 0), 85);
        QCOMPARE(camtest::control(m_socket, "temp VIEW0004 61 1 2"), QStringLiteral("ok"));
        QCOMPARE(view.IRCameraGetTemperature(1, 2), 61);
        QCOMPARE(lastArgs(cam, QStringLiteral("GetParam")), QStringLiteral("id=0 detect=1 funcNO=2"));
        // a manual trigger is only for picture cameras
        const int soft = count(cam, QStringLiteral("SoftTrigger"));
        view.ManualUpdateImage();
        QCOMPARE(count(cam, QStringLiteral("SoftTrigger")), soft);
    }
};

QTEST_MAIN(TestCammerWidget)
#include "tst_cammerwidget.moc"
