#include "mojuwizard.h"

#include "accountbutton.h"
#include "accountmanager.h"
#include "accountpermissions.h"
#include "appresources.h"
#include "alarmwidget.h"
#include "atomicfile.h"
#include "cameramanager.h"
#include "cammerrecongnize.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "controlport.h"
#include "copy2movedisk.h"
#include "cycleports.h"
#include "drawroiwidget.h"
#include "editorwiring.h"
#include "failimagemarker.h"
#include "failimages.h"
#include "findau.h"
#include "hardwareconfigurationwidget.h"
#include "helpwidget.h"
#include "frontpanel.h"
#include "imagesavingwiring.h"
#include "indexbutton.h"
#include "iostatus.h"
#include "iowidget.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "modbustcp.h"
#include "netcycleplatform.h"
#include "numberinput.h"
#include "paramgroupswitch.h"
#include "programend.h"
#include "resstatisticsparam.h"
#include "savefialimagethread.h"
#include "shutdown.h"
#include "slider.h"
#include "splashframe.h"
#include "statisticsexport.h"
#include "statisticswidget.h"
#include "statisticswiring.h"
#include "windowcycleui.h"
#include "windoweditor.h"
#include "widgetchangecamera.h"
#include "windowsettings.h"
#include "windowwidgethost.h"
#include "wizardparawidget.h"
#include "wizardpara.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTextStream>
#include <QTimer>

RiDoWizard* gpWin = nullptr;

namespace {

void splashStep(int value, const QString& text)
{
    if (g_splashframe)
        g_splashframe->flushstep(value, text);
}

} // namespace

MainWindowOptions MainWindowOptions::fromEnvironment()
{
    MainWindowOptions o;
    o.ioDevice = qEnvironmentVariable("CORVANE_IO_DEVICE");
    bool ok = false;
    const int port = qEnvironmentVariable("CORVANE_MODBUS_PORT").toInt(&ok);
    if (ok && port >= 0 && port <= 65535)
        o.modbusPort = static_cast<quint16>(port);
    return o;
}

// ============================================================ construction

RiDoWizard::RiDoWizard(QWidget* parent) : RiDoWizard(MainWindowOptions::fromEnvironment(), parent) {}

// The window is a top-level widget whatever the parent. Nothing that drives
// the cycle (Modbus writes, board inputs, the cycle's timers) is connected
// before the last step, so that no event processed by the splash meanwhile
// can run the cycle on a half-built window; client writes are kept until the
// I/O thread runs (startIOThread).
RiDoWizard::RiDoWizard(const MainWindowOptions& options, QWidget*) : QWidget(nullptr), m_options(options)
{
    initMembers();
    splashStep(71, tr("加载界面中..."));
    takeScreen();
    createWindowTimers();
    splashStep(75, tr("加载记录..."));
    createSharedBoxesAndPads();
    splashStep(78, tr("配置通讯"));
    createMachineLink();
    splashStep(80, lanStr(649));
    greyTable.resize(256);
    for (int i = 0; i < 256; ++i)
        greyTable[i] = qRgb(i, i, i);
    wireViews();
    createCameraViews();
    splashStep(90, lanStr(650));
    createCaptions();
    createScreens();
    wireSettings();
    createZoomSlider();
    if (ioNameDialog) {
        ioNameDialog->init();
        ioNameDialog->hide();
    }
    for (QWidget* w : {helpWidget, settingsDialog, roiEditor, changeCameraDialog, alarmBar, hardwareDialog})
        if (w)
            w->hide();
    ChangeCammer();
    createImageFolders();
    removeWriteLeftovers();
    wireImages();
    wireAccounts();
    createCycle();
    wireEditor();
    readFirstStartDate();
    wireStatistics();
    adoptSharedBoxes();
    createAlarmBoxes();
    fillExportCategories();
    finishConstruction();
}

void RiDoWizard::initMembers()
{
    zoomScale = 1.0;
    zoomOffsetX = zoomOffsetY = 0.0;
    displayOff = 0;
    gisTempAlarm = 0;
    m_cycleUi.reset(new WindowCycleUi(this));
    m_editorUi.reset(new EditorCycleUi(m_cycleUi.get()));
    m_editorWindow.reset(new WindowDrawROI(this));
    m_platform.reset(new NetCyclePlatform);
}

void RiDoWizard::takeScreen()
{
    gpWin = this;
    FrontPanel::setScreenOffSink([](int off) {
        if (gpWin)
            gpWin->displayOff = off;
    });
    LCDOnOff(1);
    setWindowFlags(Qt::CustomizeWindowHint);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    gShowW = screen.width();
    gShowH = screen.height();
    setFixedSize(gShowW, gShowH);
    // Cells that no view fills (3 or 7 cameras) stay dark, as the views' surround.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    m_widgetHost.reset(new WindowWidgetHost(this));
    m_widgetHost->setMainWindow(this);
    WidgetHost::setInstance(m_widgetHost.get());
    AtomicFile::makeFolder(QDir::currentPath() + QStringLiteral("/cnt_net/workspace/"));
}

void RiDoWizard::createWindowTimers()
{
    m_logoutTimer = new QTimer(this);
    connect(m_logoutTimer, &QTimer::timeout, this, &RiDoWizard::TimerLogout);
    m_backlightTimer = new QTimer(this);
    connect(m_backlightTimer, &QTimer::timeout, this, &RiDoWizard::TimerLCD);
    m_drawHintTimer = new QTimer(this);
    m_drawHintTimer->setInterval(3000);
    connect(m_drawHintTimer, &QTimer::timeout, this, &RiDoWizard::SlotDrawHint);
}

void RiDoWizard::createSharedBoxesAndPads()
{
    gpWarnBox = new WarnBox(nullptr);
    const WizardPara& p = liveSettings();
    gTempNum = p.numTemp;
    gisCOM = p.isCom;
    gisGrayHue = p.isGrayHue;
    gisTempAlarm = 0;
    gpChooseBox = new ChooseBox(nullptr, 750, 370);
    if (!gpNumPad)
        gpNumPad = new NumberInput(nullptr);
    if (!gpNumCharPad)
        gpNumCharPad = new NumCharInput(nullptr);
    m_padConnections << connect(gpNumPad, &QObject::destroyed, this, &RiDoWizard::onSharedPadDestroyed);
    m_padConnections << connect(gpNumCharPad, &QObject::destroyed, this, &RiDoWizard::onSharedPadDestroyed);
}

// A destroyed pad is replaced at once, so that every edit always finds one.
void RiDoWizard::onSharedPadDestroyed()
{
    if (!gpNumPad) {
        gpNumPad = new NumberInput(nullptr);
        m_padConnections << connect(gpNumPad, &QObject::destroyed, this, &RiDoWizard::onSharedPadDestroyed);
    }
    if (!gpNumCharPad) {
        gpNumCharPad = new NumCharInput(nullptr);
        m_padConnections << connect(gpNumCharPad, &QObject::destroyed, this, &RiDoWizard::onSharedPadDestroyed);
    }
}

void RiDoWizard::createMachineLink()
{
    m_port.reset(new ControlPort(m_options.ioDevice));
    gpControlIO = m_port.get();
    m_server.reset(new ModbusServer(m_options.modbusPort, m_options.modbusAddress, nullptr, true));
    modbusServer = m_server.get();
    if (!m_server->isRunning())
        qWarning() << "Modbus server did not start on port" << m_options.modbusPort;
    guardCounterClear(m_server.get());
    keepOneWriteInHand(m_server.get());
    // Client writes are kept until the window is complete (see finishConstruction):
    // one per connection, as the server reads no further frame of it meanwhile.
    connect(m_server.get(), &ModbusServer::sigWriteChangeFrom, this,
            [this](const QList<int>& indexes, const QString& peer, const QList<int>& values) {
                onModbusWrite(indexes, peer, 0, values);
            },
            Qt::QueuedConnection);
    connect(m_server.get(), &ModbusServer::sigWriteAwaiting, this, &RiDoWizard::onModbusWrite, Qt::QueuedConnection);
    m_port->init();
    m_port->IOSetOut(0, 1);
    m_port->IOFlashOut();
}

void RiDoWizard::createCameraViews()
{
    CameraManager* cm = CameraManager::getInstance();
    numCamera = 0;
    QVector<_cameraInfo> kept;
    openViews(cm->cameraInfos, &kept);
    cm->cameraInfos = kept;
    cm->checkCameraCount();
    if (numCamera == 0) {
        gpWarnBox->setText(tr("相机打开失败，请检查连线！"));
        gpWarnBox->show();
        cm->findSumulateCameras();
        openViews(cm->cameraInfos, nullptr);
    }
    shownView = numCamera == 1 ? 0 : numCamera;
}

int RiDoWizard::openViews(const QVector<_cameraInfo>& cameras, QVector<_cameraInfo>* kept)
{
    for (int i = 0; i < cameras.size() && numCamera < 8; ++i) {
        auto* view = new CammerWidget(this, numCamera, cameras.at(i));
        if (!view->isOpen) {
            delete view;
            continue;
        }
        cameraViews[numCamera++] = view;
        if (kept)
            kept->append(cameras.at(i));
    }
    return numCamera;
}

QString RiDoWizard::modeCaption(int mode)
{
    return tr("模式: ") + (mode == 3 ? lanStr(472) : lanStr(384 + qBound(0, mode, 2)));
}

void RiDoWizard::createCaptions()
{
    const int W = gShowW, H = gShowH;
    helpButton = new ColorButton(QString(), this, 3);
    helpButton->setGeometry(5, 300, 70, 70);
    helpButton->setIcon(QIcon(QStringLiteral("./images/help.png")));
    helpButton->setIconSize(QSize(70, 70));
    connect(helpButton, &QPushButton::clicked, this, &RiDoWizard::SlotHelp);

    const QString green = QStringLiteral("QLabel{outline:0px;border:none;font-size:25px;color:#00FF00;}");
    versionLabel = new FitLabel(QStringLiteral("Ver:") + QLatin1String(kProgramVersion), this);
    versionLabel->setStyleSheet(green);
    modeLabel = new FitLabel(modeCaption(liveSettings().sysFun), this);
    modeLabel->setStyleSheet(green);
    statusLabel = new FitLabel(this);
    statusLabel->setStyleSheet(QStringLiteral("QLabel{outline:0px;border:none;font-size:25px;color:#ff9900;}"));
    const QVector<QRect> boxes = cornerCaptionBoxes(QSize(W, H));
    FitLabel* const labels[] = {statusLabel, modeLabel, versionLabel};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setFixedSize(boxes[i].size());
        labels[i]->move(boxes[i].topLeft());
        labels[i]->setAlignment(Qt::AlignCenter);
    }
}

// Texts of other languages and the longer messages run wider than the 240 px
// laid out for the Chinese ones: the captions keep their rows and the right
// edge, and take the room left of them up to the strip's cycle time and clock
// (1920 - 1650 px on the device's screen); there the fit rule holds every
// text on one line at a readable size.
QVector<QRect> RiDoWizard::cornerCaptionBoxes(const QSize& screen)
{
    constexpr int kWidth = 270, kHeight = 30;
    const int x = screen.width() - kWidth, h = screen.height();
    return {QRect(x, h - 120, kWidth, kHeight), QRect(x, h - 85, kWidth, kHeight), QRect(x, h - 50, kWidth, kHeight)};
}

// Above the status strip, not on it: there it ran through the notices the
// strip says in its middle (the counters' three lines, the board link's).
QRect RiDoWizard::zoomSliderBox(const QSize& screen)
{
    constexpr int kHeight = 35, kGap = 10;
    return QRect((screen.width() - 1000) / 2, screen.height() - IOStatusWidget::kHeight - kGap - kHeight, 1000, kHeight);
}

void RiDoWizard::createScreens()
{
    ioStatus = new IOStatusWidget(this, m_port.get(), [this] { return m_cycle ? m_cycle->cycleTime : 0; }, gShowW,
                                  gShowH);
    buttonBar = new IndexButton(this);
    // The editor panel and its alarm bar follow the cycle engine (wireEditor),
    // the I/O mapping page and name dialog the settings dialog (wireSettings).
    ioStatus->showhideAccount(liveSettings().isPswUsed != 0);
}

void RiDoWizard::createZoomSlider()
{
    zoomSlider = new FloatSlider(this);
    const QRect box = zoomSliderBox(QSize(gShowW, gShowH));
    zoomSlider->setFixedSize(box.size());
    zoomSlider->move(box.topLeft());
    zoomSlider->setScale(100);
    zoomSlider->slider()->setRange(100, 500);
    connect(zoomSlider, &FloatSlider::updateValue, this, &RiDoWizard::MScale);
}

void RiDoWizard::createImageFolders()
{
    for (int c = 1; c <= numCamera; ++c) {
        for (int d = 1; d <= 8; ++d) {
            const QString base = QStringLiteral("%1//camera%2//detect%3//").arg(QStringLiteral("./alarmimage")).arg(c).arg(d);
            alarmDirs[c - 1][d - 1][0] = QDir(base + QStringLiteral("NG"));
            alarmDirs[c - 1][d - 1][1] = QDir(base + QStringLiteral("OK"));
            for (const QDir& dir : alarmDirs[c - 1][d - 1])
                AtomicFile::makeFolder(dir.path());
            AtomicFile::makeFolder(QStringLiteral("./cammer%1%2").arg(c).arg(d));
            AtomicFile::makeFolder(QStringLiteral("%1//cammer%2%3").arg(QStringLiteral("./originalimage")).arg(c).arg(d));
        }
    }
}

// The engine's timers (poll, debounce, countdowns, pulses, show, clearing,
// temperature) are created here with it; none runs before the last step.
void RiDoWizard::createCycle()
{
    m_cycleIO.reset(new ControlPortCycleIO(m_port.get()));
    m_cycleRegs.reset(new ModbusCycleRegisters(m_server.get()));
    CycleServices s;
    s.io = m_cycleIO.get();
    s.regs = m_cycleRegs.get();
    s.ui = m_editorUi.get();
    s.platform = m_platform.get();
    wireAccountPermissions(s);
    s.stats = nullptr; // one counting route: sendRecord -> ResStatisticsParam::addRecord
    s.images = m_images;
    m_cycle.reset(new MouldCycle(s));
    // A failure counted has its NG picture on the disk before its count.
    m_cycle->setCountPrerequisite([] {
        if (gpSaveFialImageThread)
            gpSaveFialImageThread->writeWaitingNgPictures();
    });
    m_viewHost->setCycle(m_cycle.get());
    QList<CycleView*> views;
    for (int c = 0; c < numCamera; ++c)
        views << cameraViews[c];
    m_cycle->setViews(views);
    m_cycle->setCountFile(QDir::currentPath() + QStringLiteral("/cnt_net/workspace/count.ini"));
    connect(m_cycle.get(), &MouldCycle::sendRecord, this, &RiDoWizard::sendRecord);
    // No fail image is waiting for a camera that has just been opened.
    QMutexLocker lock(pMutexSaveFail);
    for (int c = 0; c < numCamera; ++c)
        for (int d = 0; d < 8; ++d)
            for (int slot = 0; slot < 2; ++slot) {
                const int i = failImageIndex(c, d, slot);
                if (i >= 0)
                    gisSaveFail[i] = 0;
            }
}

// A power cut during an atomic write leaves its temporary file beside the
// target, which nothing else ever removes. They go at the start, from the
// folders the program writes that way (settings side files, the platform
// JSON, counters, journal and subscriber list, statistics, templates and
// masks, NG pictures), before anything writes there, with what a parameter
// group backup and a restart's probe of the disk cut short left: once per process, since a window built again
// may find a write of the process's own on its way. The face pictures'
// folder is the account writer's to settle (FacePictureChange).
void RiDoWizard::removeWriteLeftovers()
{
    static bool removed = false;
    if (removed)
        return;
    removed = true;
    QStringList folders{QStringLiteral("."), QStringLiteral("./cnt_net"), QStringLiteral("./cnt_net/workspace"),
                        ResStatisticsParam::kArchiveFolder};
    for (int c = 1; c <= numCamera; ++c) {
        for (int d = 1; d <= 8; ++d) {
            folders << QStringLiteral("./cammer%1%2").arg(c).arg(d);
            for (const QDir& dir : alarmDirs[c - 1][d - 1])
                folders << dir.path();
        }
    }
    for (const QString& folder : qAsConst(folders))
        for (const QString& name : AtomicFile::removeLeftovers(folder))
            qInfo().noquote() << "removed" << QDir(folder).filePath(name) << "left by a write a power cut cut short";
    if (ProgramEnd::removeProbeLeftover())
        qInfo().noquote() << "removed the disk's probe of a restart's wait that a power cut cut short";
    // A group backup cut short leaves a hidden copy that no listing shows;
    // nobody waits for its removal.
    for (const QString& path : ParamGroupSwitch().sweepLeftovers())
        qInfo().noquote() << "removing" << path << "left by a parameter group backup cut short";
}

void RiDoWizard::readFirstStartDate()
{
    recordDir = QDir(QStringLiteral("./RECORD"));
    AtomicFile::makeFolder(recordDir.path());
    QFile f(QStringLiteral("time.txt"));
    if (f.open(QIODevice::ReadOnly)) {
        QTextStream in(&f);
        in >> firstStartDate;
        return;
    }
    firstStartDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (f.open(QIODevice::WriteOnly))
        f.write(firstStartDate.toUtf8());
}

void RiDoWizard::adoptSharedBoxes()
{
    gpWarnBox->setParent(this, gpWarnBox->windowFlags());
    gpChooseBox->setParent(this, gpChooseBox->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    if (gpNumPad)
        gpNumPad->setParent(this, gpNumPad->windowFlags());
    if (gpNumCharPad)
        gpNumCharPad->setParent(this, gpNumCharPad->windowFlags());
}

void RiDoWizard::createAlarmBoxes()
{
    gpLostCameraWarnBox = new LostCameraWarnBox(nullptr);
    gpProductAlarmWarnBox = new ProductAlarmWarnBox(this);
    gpProductAlarmWarnBox->hide();
}

void RiDoWizard::fillExportCategories()
{
    exportAllName = tr("全部文件");
    exportAllPath = QStringLiteral("./*");
    exportCategories = {
        {tr("测试图"), QStringLiteral("./originalimage")},
        {tr("模板图"), QStringLiteral("./cammer") + QStringLiteral("_template")},
        {tr("OK警报图"), QStringLiteral("./alarmimage") + QStringLiteral("_OK")},
        {tr("NG警报图"), QStringLiteral("./alarmimage") + QStringLiteral("_NG")},
        {tr("操作记录"), QStringLiteral("./RECORD")},
    };
}

// The cycle starts, and only now do board inputs, published outputs and the
// cycle's timers reach it; client writes wait for the I/O thread
// (startIOThread).
void RiDoWizard::finishConstruction()
{
    const WizardPara& p = liveSettings();
    m_cycle->start();
    // The counts read back and the run state are in the registers now.
    if (m_server)
        m_server->started();
    if (p.isStopCutOutput4)
        m_port->IOSetOut(3, 0);
    m_port->IOFlashOut();
    installEventFilter(this);
    gpWarnBox->hide();
    // The exit and a stop by signal run the same flush as a restart.
    setShutdownFlush([this] { FLushAll(); });

    connectCycle(m_cycle.get(), m_port.get(), nullptr);
    connect(m_port.get(), &ControlPort::sigIOChange, ioStatus, QOverload<>::of(&QWidget::update),
            Qt::QueuedConnection);
    flushOutputsToRegisters();

    m_fpsTimer = new QTimer(this);
    connect(m_fpsTimer, &QTimer::timeout, this, &RiDoWizard::SlotFPS);
    m_fpsTimer->start(1000);
    if (p.pydNum > 0)
        m_backlightTimer->start(p.pydNum * 1000);

    gisRunWTD = true;
}

void RiDoWizard::setIOPageHost(IOPageHost* host)
{
    ioPage->paraWidget = host;
    ioNameDialog->paraWidget = host;
}

void RiDoWizard::startIOThread()
{
    m_port->InitIOThread();
    m_ready = true;
    const auto pending = m_pendingWrites;
    m_pendingWrites.clear();
    for (const auto& w : pending)
        QMetaObject::invokeMethod(
            this, [this, w] { onModbusWrite(w.indexes, w.peer, w.ticket, w.values); }, Qt::QueuedConnection);
}

// Registers 10 to 17 mirror the published outputs from the start.
void RiDoWizard::flushOutputsToRegisters()
{
    m_cycle->onOutputChange(m_port->pendingOut());
}

void RiDoWizard::onModbusWrite(const QList<int>& indexes, const QString& peer, quint64 ticket,
                               const QList<int>& values)
{
    if (!m_ready || !m_cycle) {
        m_pendingWrites << PendingWrite{indexes, peer, ticket, values};
        return;
    }
    if (ticket)
        carryOutAwaitedWrite(m_cycle.get(), m_server.get(), indexes, values, peer, ticket);
    else
        m_cycle->SlotModbusDataChange(indexes, values, peer);
}

// ============================================================ neighbour wiring

void RiDoWizard::wireViews()
{
    m_viewHost.reset(new WindowViewHost(this));
    CammerWidget::setHost(m_viewHost.get());
    CammerWidget::setRecogniserFactory([](CammerWidget* v) -> ViewRecogniser* {
        return new ViewRecogniserOf<CammerRecong>(v->savedParams.get(), v);
    });
    CammerWidget::setLossHandler([this](CammerWidget*) {
        if (m_ready)
            LostCamera();
    });
    CammerWidget::setScreenStateProvider([this] { return m_cycle ? m_cycle->screenState : 0; });
    CammerWidget::setSettingsVisibleProvider([this] { return settingsDialog && settingsDialog->isVisible(); });
    CameraManager* cm = CameraManager::getInstance();
    cm->setFlushAllHook([this] { FLushAll(); });
    cm->setCountQuestionPrompt([](const QString& text) {
        ChooseBox box(nullptr, gShowW, gShowH);
        box.setText(text);
        return box.exec() == QDialog::Accepted;
    });
}

// The panel works on the engine, the outputs, the account-backed rights and
// this window; the engine's editor calls and the views' taps reach it.
void RiDoWizard::wireEditor()
{
    DrawROIServices s;
    s.cycle = m_cycle.get();
    s.io = m_cycleIO.get();
    s.perms = m_perms;
    s.platform = m_platform.get();
    s.window = m_editorWindow.get();
    QList<CammerWidget*> views;
    for (int c = 0; c < numCamera; ++c)
        views << cameraViews[c];
    const EditorParts parts = ::wireEditor(this, s, views);
    m_roiPanel = parts.panel;
    m_alarmWidget = parts.alarmBar;
    roiEditor = m_roiPanel;
    alarmBar = m_alarmWidget;
    m_editorUi->setPanel(m_roiPanel);
    m_viewHost->setPanel(m_roiPanel);
}

// The statistics objects live for the process: the first window initialises
// them and creates the screen, a window built again in the same process only
// connects to them. The running day is written by the counter writer in the
// same turn as the counters; a turn that a kill cut short is written again
// before either is read. Export progress and end show in the status label.
void RiDoWizard::wireStatistics()
{
    static bool statisticsWired = false;
    ResStatisticsParam* model = ResStatisticsParam::getInstance();
    if (!statisticsWired) {
        const QJsonObject journalDay = CountWriter::settleJournal(
            m_cycle->countFile(), [model](const QJsonObject& day) { return model->writeRunningDay(day); });
        const WizardPara& p = liveSettings();
        StatisticsWiring w;
        w.recordSource = this;
        w.groupName = p.getCurGroupName();
        w.detectCount = gDNum;
        w.ioMode = p.sysFun;
        w.useStatistics = p.isUseStatistics != 0;
        w.writerThread = CountWriter::thread();
        w.journalDay = journalDay;
        ::wireStatistics(w);
        statisticsWired = true;
    } else {
        connect(this, &RiDoWizard::sendRecord, model, &ResStatisticsParam::addRecord);
    }
    // A window built again while saves fail shows it at once.
    auto showSavingRefused = [this](bool refused) {
        if (ioStatus)
            ioStatus->setStatisticsRefused(refused);
    };
    showSavingRefused(model->savingRefused());
    connect(model, &ResStatisticsParam::sigSavingRefused, this, showSavingRefused);
    CountWriter::Companion day;
    day.name = QStringLiteral("statistics");
    day.snapshot = [model](quint64 turn) { return model->runningDaySnapshot(turn); };
    day.write = [model](const QJsonObject& snapshot) { return model->writeRunningDay(snapshot); };
    // The statistics screen shows the running day once it is on the disk.
    day.confirmed = [model](quint64 turn) { model->runningDayWritten(turn); };
    m_cycle->setCountCompanion(day);
    StatisticsWidget* screen = StatisticsWidget::getInstance();
    connect(screen, &StatisticsWidget::sigExportProgress, this, &RiDoWizard::onStatisticsExportProgress);
    connect(screen, &StatisticsWidget::sigExportDataFinish, this, &RiDoWizard::onDataExportFinished);
    // The export writes to the disk the export mount makes available.
    setStatisticsFindAU([] { return FindAU(); });
}

// The writer, the copier and the watcher live for the process: the first
// window puts them into service, a window built again only takes the
// settings' limits and the marker. Copier and watcher are started by the
// start-up (startDiskServices), before the I/O thread.
void RiDoWizard::wireImages()
{
    static ImageSaving saving;
    if (!saving.writer) {
        ImageSavingSetup setup;
        for (int c = 0; c < numCamera; ++c)
            setup.cameraFrames << QSize(cameraViews[c]->imageWidth, cameraViews[c]->imageHeight);
        setup.startDisks = false;
        saving = wireImageSaving(setup);
    } else {
        gPicNumNG = liveSettings().numPicNG;
        gPicNumOK = liveSettings().numPicOK;
    }
    m_images = saving.pending;
    ioStatus->setDiskPresentProvider([] { return !Copy2MoveDisk::getInstance()->prepath().isEmpty(); });
    connect(Copy2MoveDisk::getInstance(), &Copy2MoveDisk::diskStateChange, this, &RiDoWizard::onImageDiskChanged);
}

// The dialogs are children of the window, created hidden; the settings
// button and the "?" button show them. The I/O name dialog edits the names
// of the settings dialog's mapping page and returns to the dialog.
void RiDoWizard::wireSettings()
{
    m_settingsHost.reset(new WindowSettingsHost(this));
    m_settings = new WizardParaWidget(this, m_settingsHost.get());
    settingsDialog = m_settings;
    connect(m_settings, &WizardParaWidget::sigExportDataStart, this, &RiDoWizard::onDataExportStarted);
    connect(m_settings, &WizardParaWidget::sigExportDataFinish, this, &RiDoWizard::onDataExportFinished);
    helpWidget = new HelpWidget(this);
    changeCameraDialog = new WidgetChangeCamera(this, m_settings);
    hardwareDialog = new HardwareConfigurationWidget(this, m_settings);
    ioPage = m_settings->ioWidget();
    ioNameDialog = new CustomIONameWidget(this, m_settings, ioPage);
}

// Every guarded operation asks the account manager; the strip carries the
// account button; logins and logouts are recorded by this window.
void RiDoWizard::wireAccounts()
{
    m_perms = accountCyclePermissions();
    auto* button = new AccountButton(ioStatus);
    button->setText(gStrAccounNoneName);
    button->init(200, 60);
    ioStatus->setAccountButton(button);
    AccountManager* accounts = AccountManager::getInstance();
    connect(accounts, &AccountManager::SigLogIn, this,
            [this](const AccountInfo& a) { onAccountChanged(a.name, a.accounttype, true); });
    connect(accounts, &AccountManager::SigLogOut, this,
            [this](const AccountInfo& a) { onAccountChanged(a.name, a.accounttype, false); });
}

// ============================================================ destruction

RiDoWizard::~RiDoWizard()
{
    m_ready = false;
    // The pads are children now: they go with the window and are not replaced.
    for (const QMetaObject::Connection& c : m_padConnections)
        disconnect(c);
    m_padConnections.clear();
    if (m_port)
        m_port->setPollPassHook(nullptr);
    // The settings dialog and its companions go before the window services
    // they use (their host, the views, the engine).
    for (QWidget* w : {static_cast<QWidget*>(ioNameDialog), hardwareDialog, changeCameraDialog, helpWidget})
        delete w;
    ioNameDialog = nullptr;
    ioPage = nullptr;
    hardwareDialog = changeCameraDialog = helpWidget = nullptr;
    delete m_settings;
    m_settings = nullptr;
    settingsDialog = nullptr;
    m_settingsHost.reset();
    // The panel and the bar go before the engine they work on.
    m_editorUi->setPanel(nullptr);
    m_viewHost->setPanel(nullptr);
    delete m_roiPanel;
    delete m_alarmWidget;
    m_roiPanel = nullptr;
    m_alarmWidget = nullptr;
    roiEditor = alarmBar = nullptr;
    m_cycle.reset();
    m_viewHost->setCycle(nullptr);
    // The views outlive this body (children): they fall back to the plain host.
    CammerWidget::setHost(nullptr);
    CammerWidget::setRecogniserFactory(nullptr);
    CammerWidget::setLossHandler(nullptr);
    CammerWidget::setScreenStateProvider(nullptr);
    CammerWidget::setSettingsVisibleProvider(nullptr);
    CameraManager::getInstance()->setFlushAllHook(nullptr);
    setShutdownFlush(nullptr);
    CameraManager::getInstance()->setCountQuestionPrompt(nullptr);
    FrontPanel::setScreenOffSink(nullptr);
    WidgetHost::setInstance(nullptr);
    delete gpLostCameraWarnBox;
    gpLostCameraWarnBox = nullptr;
    gpProductAlarmWarnBox = nullptr;
    gpWarnBox = nullptr;
    gpChooseBox = nullptr;
    m_server.reset();
    modbusServer = nullptr;
    if (gpControlIO == m_port.get())
        gpControlIO = nullptr;
    m_port.reset();
    if (gpWin == this)
        gpWin = nullptr;
    numCamera = 0;
}

// ============================================================ events

bool RiDoWizard::eventFilter(QObject* watched, QEvent* event)
{
    // Presses on the views reach the window through the views' host.
    if (event->type() == QEvent::MouseButtonPress && watched == this) {
        if (gpNumPad && gpNumPad->isVisible())
            gpNumPad->hide();
        if (gpNumCharPad && gpNumCharPad->isVisible())
            gpNumCharPad->hide();
    }
    return QWidget::eventFilter(watched, event);
}

void RiDoWizard::mouseReleaseEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    QWidget::mouseReleaseEvent(event);
}
