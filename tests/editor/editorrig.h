#pragma once
// Fixture of the editor tests: a private folder with the parameter and record
// databases made by the program's own set-up (factory PARAM.sql, then
// ParameterManager::init), simulated cameras and their views, the cycle
// engine on a virtual clock with a fake I/O port, and the editor panel and
// alarm bar wired as the main window wires them. The panel's boxes and the
// views' boxes are answered by recording stand-ins; the recognisers record
// their training.

#include "../camera/camtestutil.h"
#include "../cycle/cyclesim.h"
#include "../view/viewrig.h"
#include "alarmwidget.h"
#include "cameramanager.h"
#include "cammersingleton.h"
#include "cammerwidget.h"
#include "drawroiwidget.h"
#include "editorwiring.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "mouldcycle.h"
#include "parametermanager.h"
#include "sqlitetool.h"
#include "wizardpara.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <mutex>

// ---------------------------------------------------------------- tools

// Output of the sqlite3 tool for one statement, trimmed ("<sqlite3 failed ...>" on failure).
inline QString sqlite(const QString& db, const QString& sql)
{
    return sqlitetool::sqlite(db, sql).trimmed();
}

// The operation-log rows of one type, in order, as the sqlite3 tool reads them.
inline QStringList recordRows(const QString& dir, const QString& type)
{
    // records reach the file on the record writer's thread
    if (!ParameterManager::getInstance()->waitForRecords(10000))
        return {QStringLiteral("<records still on their way after 10 s>")};
    // each row ends in '|', so that trailing spaces survive the tool's output
    const QString out = sqlite(dir + QStringLiteral("/RECORD.db"),
                               QStringLiteral("select remarks || '|' from RECORD where recordtype='%1' order by rowid")
                                   .arg(type));
    if (out.isEmpty())
        return QStringList();
    QStringList rows = out.split(QStringLiteral("|\n"));
    if (rows.last().endsWith(QLatin1Char('|')))
        rows.last().chop(1);
    return rows;
}

// Runs the GUI thread and the virtual clock until the condition holds
// (bounded in real time).
inline bool runUntil(VirtualClock& clock, const std::function<bool()>& cond, int realMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < realMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.advance(10);
        if (cond())
            return true;
    }
    return cond();
}

// What the program finds in its install folder: the pictures of the build,
// a processor description and the processor list of "config.json".
inline void layInstallFiles(const QString& dir)
{
    const QString images = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/images");
    if (QFileInfo(images).isDir())
        QFile::link(images, dir + QStringLiteral("/images"));
    QFile cpu(dir + QStringLiteral("/cpuinfo"));
    if (cpu.open(QIODevice::WriteOnly))
        cpu.write("vendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz\n");
    QFile config(dir + QStringLiteral("/config.json"));
    if (config.open(QIODevice::WriteOnly))
        config.write("{\"not_Support_LCD_CPU\": []}");
}

// ---------------------------------------------------------------- stand-ins

// The main window as the panel sees it: boxes answered from a script.
class RecordingWindow : public DrawROIWindow
{
public:
    QStringList warnings;
    QStringList questions;
    QStringList calls;
    QList<bool> answers;       // taken one per question
    bool defaultAnswer = true; // when the script is empty
    QString alarmRoot;
    std::function<void(const QString&)> onAsk;
    std::function<void(const QString&)> onWarn; // runs while the message stands

    void warn(const QString& text) override
    {
        warnings << text;
        if (onWarn)
            onWarn(text);
    }
    bool ask(const QString& text) override
    {
        questions << text;
        if (onAsk)
            onAsk(text);
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    void showhideVersion(bool v) override { calls << QStringLiteral("version:%1").arg(v); }
    void showhideHelp(bool v) override { calls << QStringLiteral("help:%1").arg(v); }
    void MScaleSetToMin() override { calls << QStringLiteral("mscale"); }
    void setIoStatusVisible(bool v) override { calls << QStringLiteral("io:%1").arg(v); }
    void setButtonBarVisible(bool v) override { calls << QStringLiteral("buttons:%1").arg(v); }
    void BackTrain() override { calls << QStringLiteral("backTrain"); }
    QString alarmDir(int camera, int detect, int kind) const override
    {
        if (alarmRoot.isEmpty())
            return DrawROIWindow::alarmDir(camera, detect, kind);
        return QStringLiteral("%1/camera%2/detect%3/%4")
            .arg(alarmRoot)
            .arg(camera + 1)
            .arg(detect + 1)
            .arg(kind == 1 ? QStringLiteral("OK") : QStringLiteral("NG"));
    }
    void clear()
    {
        warnings.clear();
        questions.clear();
        calls.clear();
        answers.clear();
        defaultAnswer = true;
        onAsk = nullptr;
    }
};

// The views' host on the engine and the panel, whose own boxes are recorded.
class RecordingViewHost : public EditorViewHost
{
public:
    using EditorViewHost::EditorViewHost;
    QStringList warnings;
    QStringList questions;
    bool answer = true;
    void warn(const QString& text, bool) override { warnings << text; }
    bool ask(const QString& text) override
    {
        questions << text;
        return answer;
    }
};

// Training and judging as they happen, in one list shared by all views:
// "train <camera>:<detect>", "shape <camera>:<detect>", "run <camera>:<detect>".
// The views' recognisers write it from the workers they run on, and a commit
// trains its cameras at the same time: every access takes the lock (the
// standard library's, which the thread sanitizer sees).
class RecogLog
{
public:
    bool failing[8] = {}; // set between judgements, read by the workers

    void add(const QString& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries << entry;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    QStringList entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    QStringList of(const QString& kind) const
    {
        const QStringList all = entries();
        QStringList out;
        for (const QString& e : all)
            if (e.startsWith(kind + QLatin1Char(' ')))
                out << e.mid(kind.size() + 1);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_entries;
};

class RecordingRecogniser : public ViewRecogniser
{
public:
    RecordingRecogniser(CammerWidget* view, RecogLog* log) : m_view(view), m_log(log) {}
    void ShapeMatch() override {}
    void Run(int d) override
    {
        m_log->add(QStringLiteral("run %1:%2").arg(m_view->cameraIndex).arg(d));
        const bool fail = m_log->failing[m_view->cameraIndex];
        m_view->detectOK = fail ? 0 : 1;
        m_view->roisOK = fail ? 0 : 1;
        const int n = m_view->savedSet ? m_view->savedSet->roiCount[d] : 0;
        for (int r = 0; r < n && r < CAMMER_ROIS; ++r)
            m_view->roiOK[d][r] = fail ? 0 : 1;
    }
    void VarTrain(int d) override { m_log->add(QStringLiteral("train %1:%2").arg(m_view->cameraIndex).arg(d)); }
    void CreateShape(int d) override { m_log->add(QStringLiteral("shape %1:%2").arg(m_view->cameraIndex).arg(d)); }

private:
    CammerWidget* m_view;
    RecogLog* m_log;
};

// ---------------------------------------------------------------- the rig

// The folder, settings and globals the editor rig's engine and views live
// in: made before the engine and taken down after it.
struct EditorRigSurroundings
{
    QTemporaryDir dir;
    QString oldCwd;
    WizardPara para;
    WizardPara bak;
    std::unique_ptr<MainGlobalsScope> globals;
    RecogLog recog;
};

class EditorRig : public EditorRigSurroundings, public VirtualEngine
{
public:
    // the engine's window side: the editor's, in front of the rig's FakeUi
    EditorCycleUi editorUi{&ui};
    // views and editor
    std::unique_ptr<RecordingViewHost> host;
    std::vector<std::unique_ptr<CammerWidget>> views;
    RecordingWindow window;
    std::unique_ptr<DrawROIWidget> panel;
    std::unique_ptr<AlarmWidget> bar;
    QString error;
    // The views' recognisers (default: recording ones); set before setUp.
    CammerWidget::RecogniserFactory recogniserFactory;
    // Colour cameras (4 bytes a pixel); set before setUp.
    bool colour = false;

    // cameras of width x height on a screen of the same size (screen = frame
    // coordinates, so a ROI's screen rectangle is its image rectangle).
    bool setUp(int cameras, int width, int height, int tempNum = 3)
    {
        if (!dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        fillLanStrTable();
        gLan = 1;
        layInstallFiles(dir.path());
        WizardPara::setCpuInfoPath(dir.filePath(QStringLiteral("cpuinfo")));
        const QString sql = qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/data/factory/PARAM.sql");
        const QString made = sqlite(QStringLiteral("PARAM.db"), QStringLiteral(".read %1").arg(sql));
        if (made.startsWith(QLatin1Char('<')))
            return fail(made);
        ParameterManager::getInstance()->init();
        para = WizardPara();
        para.isUse0 = 1;
        para.numTemp = tempNum;
        for (int c = 0; c < 8; ++c)
            para.isColors[c] = colour ? 1 : 0;
        para.CheckParamRange();
        gpWPara = &para;
        gpWParaBak = &bak;
        gLan = 1; // the settings loaded above chose a language
        globals.reset(new MainGlobalsScope(width, height, tempNum));
        gSource = -1;

        QJsonArray cams;
        for (int c = 0; c < cameras; ++c)
            cams << QJsonObject{{"serial", QStringLiteral("EDIT%1").arg(c)}, {"width", width}, {"height", height},
                                {"kind", 0}, {"fps", 25}, {"color", colour}};
        camtest::makePluginFolder(dir.path(), {QStringLiteral("virtual")},
                                  QJsonObject{{"virtual", QJsonObject{{"kind", 0},
                                                                       {"control", dir.filePath("simcam.sock")},
                                                                       {"journal", QString()},
                                                                       {"cameras", cams}}}});
        CameraManager::getInstance()->setApplicationFolder(dir.path());
        CameraManager::getInstance()->loadPlugins();
        CammerWidget::setTemplateRoot(dir.path());
        if (recogniserFactory)
            CammerWidget::setRecogniserFactory(recogniserFactory);
        else
            CammerWidget::setRecogniserFactory([this](CammerWidget* v) { return new RecordingRecogniser(v, &recog); });

        CycleServices s = services();
        s.ui = &editorUi;
        build(s);
        host.reset(new RecordingViewHost(cycle.get(), nullptr));
        CammerWidget::setHost(host.get());
        CammerWidget::setScreenStateProvider([this] { return cycle->screenState; });

        QVector<_cameraInfo> infos;
        for (CameraInterface* p : CameraManager::getInstance()->plugins())
            infos += p->EnumCameras();
        QList<CycleView*> cycleViews;
        QList<CammerWidget*> list;
        for (int c = 0; c < cameras && c < infos.size(); ++c) {
            auto* v = new CammerWidget(nullptr, c, infos[c]);
            if (!v->isOpen) {
                delete v;
                return fail(QStringLiteral("camera %1 did not open").arg(c));
            }
            v->resize(width, height);
            views.emplace_back(v);
            // pointer moves reach shown, exposed windows only, the topmost
            // under the pointer: the views side by side
            v->move(c * width, 0);
            v->show();
            if (!QTest::qWaitForWindowExposed(v))
                return fail(QStringLiteral("view %1 not exposed").arg(c));
            cycleViews << v;
            list << v;
        }
        if (int(views.size()) != cameras)
            return fail(QStringLiteral("%1 of %2 cameras").arg(views.size()).arg(cameras));
        cycle->setViews(cycleViews);
        cycle->setCountFile(dir.filePath(QStringLiteral("cnt_net/workspace/count.ini")));

        DrawROIServices services;
        services.cycle = cycle.get();
        services.io = &io;
        services.perms = &perms;
        services.platform = &platform;
        services.window = &window;
        window.alarmRoot = dir.filePath(QStringLiteral("alarmimage"));
        const EditorParts parts = wireEditor(nullptr, services, list);
        panel.reset(parts.panel);
        bar.reset(parts.alarmBar);
        host->setPanel(panel.get());
        editorUi.setPanel(panel.get());
        return true;
    }

    void tearDown()
    {
        bar.reset();
        panel.reset();
        views.clear();
        CammerWidget::setHost(nullptr);
        CammerWidget::setRecogniserFactory(nullptr);
        CammerWidget::setScreenStateProvider(nullptr);
        host.reset();
        endEngine();
        QDir::setCurrent(oldCwd);
    }

    // Back to a plain state between test functions: settings, screens, sets.
    void reset()
    {
        para = WizardPara();
        para.isUse0 = 1;
        para.numTemp = gTempNum;
        para.CheckParamRange();
        gLan = 1;
        window.clear();
        host->warnings.clear();
        host->questions.clear();
        host->answer = true;
        host->setDrawShape(DRAW_SHAPE_NONE);
        host->setCopyArea(false);
        host->setFreeHand(false);
        host->setDrawingActive(false);
        perms.asked.clear();
        perms.allow = true;
        platform.calls.clear();
        platform.lastTempList = QJsonObject();
        recog.clear();
        std::fill(std::begin(recog.failing), std::end(recog.failing), false);
        cycle->screenState = 0;
        cycle->curDetect = 0;
        for (auto& row : cycle->imageState)
            std::fill(std::begin(row), std::end(row), 0);
        gSource = -1;
        gCurrentDetect = 0;
        gFromTrain = 0;
        panel->hide();
        bar->hide();
        for (auto& v : views) {
            v->resetResults();
            v->setCurRoi(-1);
            v->savedSet->roiCount[0] = v->savedSet->roiCount[1] = 0;
            *v->editSet = *v->savedSet;
            for (int d = 0; d < 2; ++d)
                v->setDetectHandled(d, false);
        }
        host->showViewAlone(0);
        // marks left by the last case: trained away, nothing asked; what the
        // last case left on its way to the disk has landed
        panel->SlotSaveData();
        settle();
        // a refusal the last case left on the notice, tapped away
        if (panel->saveNotice()->state() == SaveNotice::State::Refused)
            QTest::mouseClick(panel->saveNotice(), Qt::LeftButton);
        recog.clear();
        window.clear();
    }

    // Waits until the writes and records handed over so far have landed.
    bool settle()
    {
        return panel->settleWrites(10000) && ParameterManager::getInstance()->waitForRecords(10000);
    }

    CammerWidget& view(int c) { return *views[size_t(c)]; }

    // Runs the GUI thread and the rig's clock until the condition holds
    // (bounded in real time).
    bool waitUntil(const std::function<bool()>& cond, int realMs = 15000) { return runUntil(clock, cond, realMs); }
    // One mould opening on input 1; true once the cycle's detect has been
    // judged (a pass releases the outputs, a failure raises the alarm).
    bool mouldCycle()
    {
        const int judged = recog.of("run").size();
        io.setInput(1, 1);
        const bool ran = waitUntil([&] { return recog.of("run").size() > judged; });
        io.setInput(1, 0);
        return ran && waitUntil([&] { return cycle->screenState == 2 || io.published == 0; });
    }
    // A good part's mould cycle: judged as a pass, its outputs released.
    bool goodCycle() { return mouldCycle() && cycle->screenState != 2 && io.published == 0; }

    // A rectangle ROI in screen (= image) coordinates with its geometry and mask.
    static int addRect(CammerWidget& v, CammerSingleton& s, int d, QRect screen, int func, int a, int b, int c)
    {
        const int r = addRectRoi(v, s, d, screen, func);
        s.paramA[d][r] = a;
        s.paramB[d][r] = b;
        s.paramC[d][r] = c;
        return r;
    }

    // The saved set as stored in PARAM.db, read by the sqlite3 tool.
    QString storedRow(int camera) const
    {
        return sqlite(dir.filePath(QStringLiteral("PARAM.db")),
                      QStringLiteral("select value from cameraparam where name='camera%1'").arg(camera));
    }

private:
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }
};
