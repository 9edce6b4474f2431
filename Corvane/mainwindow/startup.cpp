#include "startup.h"

#include "accountmanager.h"
#include "appresources.h"
#include "miscfunc.h"
#include "camerainterface.h"
#include "cameramanager.h"
#include "commandrunner.h"
#include "commonWidget.h"
#include "controlport.h"
#include "copy2movedisk.h"
#include "diskmanager.h"
#include "failimages.h"
#include "frontpanel.h"
#include "lanstr.h"
#include "logmanager.h"
#include "mapplication.h"
#include "mojuwizard.h"
#include "netapiwiring.h"
#include "parametermanager.h"
#include "programend.h"
#include "publictools.h"
#include "shutdown.h"
#include "splashframe.h"
#include "upaninfo.h"
#include "videoshare.h"
#include "wizardpara.h"

#include <QDebug>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QRect>
#include <QScreen>
#include <QTextCodec>
#include <QThread>
#include <QVector>

#include <functional>
#include <memory>

namespace {
const char kDevelopmentPluginPath[] = "/opt/Qt5.15.7/plugins/platforms";
// Outside programs of the start-up never hold it up for long.
constexpr int kShellWaitMs = 30000;
constexpr int kNoticeWaitMs = 5000;

// The fixed waits of the start-up block the GUI thread, as on the device.
void blockingWait(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

std::function<void(int)>& startupWait()
{
    static std::function<void(int)> wait = blockingWait;
    return wait;
}

void splashStep(int value, const QString& text)
{
    if (g_splashframe)
        g_splashframe->flushstep(value, text);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("main", text);
}

void registerValueTypes()
{
    // The records of the other layers register themselves with their types.
    qRegisterMetaType<QPair<QString, QString>>("QPair<QString, QString>");
    qRegisterMetaType<QVector<float>>("QVector<float>");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<QVector<QRect>>("QVector<QRect>");
    qRegisterMetaType<QList<int>>("QList<int>");
    registerCameraMetaTypes();
    registerUPanInfoMetaTypes();
}

// No code of the monitor uses port I/O, so no port-I/O rights are asked for.
void prepareProcess()
{
    registerValueTypes();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    openFrontPanel(); // a missing device leaves gfLED at -1
}

void openDiagnosticLog()
{
    if (LogManager::__instance)
        LogManager::__instance->deleteLater();
    LogManager_Config logConfig;
    logConfig.logFolder = QStringLiteral("./cnt_net/workspace/log/");
    logConfig.stdoutFolder = QStringLiteral("./cnt_net/workspace/log_stdout/");
    logConfig.copyToStderr = false;
    LogManager::__instance = new LogManager(logConfig);
    qInfo().noquote() << "*********************** application" << kProgramVersion << "***********************";
    // Messages of the layers below the screens show in the touch boxes.
    static WidgetUserPrompt touchPrompt;
    UserPrompt::setInstance(&touchPrompt);
}

void showSplash()
{
    g_splashframe = new SplashFrame;
    g_splashframe->flushstep(0, QStringLiteral("启动..."));
}

// The live settings set the language, so they come before font and translator.
void loadSettings()
{
    ParameterManager* params = ParameterManager::getInstance();
    params->init();
    gpWPara = params->liveRecord();
    gpWParaBak = params->workingCopy();
}

void chooseFontAndTranslator()
{
    chooseFontFamily();
    installLanguageTranslator(gLan);
}


// Accounts before the cameras. The application object restarts the automatic
// logout on presses, the main window records logins and logouts.
void initAccountsAndCameras()
{
    AccountManager::getInstance()->init();
    CameraManager::getInstance()->init();
}

void createProcessMutexes()
{
    // pMutexIO and pMutexSaveFail exist from the start (never null); nothing
    // to create here.
    Q_ASSERT(pMutexIO && pMutexSaveFail);
}

RiDoWizard* buildMainWindow()
{
    return new RiDoWizard(MainWindowOptions::fromEnvironment());
}

// The HTTP API server on the GUI thread, with the cycle engine as its host.
void startNetworkServices(RiDoWizard* window)
{
    wireNetworkServices(window->cycle(), [window] { window->FLushAll(); }, videoshare::windowPicture(window));
}

// The main window put the writer into service and connected the copier and
// the watcher; they start here, before the I/O thread.
void startDiskServices()
{
    const WizardPara& p = liveSettings();
    Copy2MoveDisk* copier = Copy2MoveDisk::getInstance();
    copier->retentionDays = p.saveImageDays;
    if (p.isUseDiskSaveImage != 0)
        copier->start();
    DiskManager::getInstance()->start();
}

void showMainWindow(RiDoWizard* window)
{
    // Without a window manager full-screen is only a request: size it too.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->geometry());
    window->showFullScreen();
}

void finishSplash(RiDoWizard* window)
{
    splashStep(100, lanStr(652));
    if (!g_splashframe)
        return;
    g_splashframe->finish(window);
    g_splashframe->deleteLater();
    g_splashframe = nullptr;
}

void addReadyRecord()
{
    ParameterManager::getInstance()->InsertRecord(lanStr(150).arg(numCamera), QStringLiteral("info"));
}

void notifyDesktop()
{
    CommandRunner::instance()->run(QStringLiteral("notify-send"), {QStringLiteral("监视器已开启")}, kNoticeWaitMs);
}
} // namespace

void setStartupWait(std::function<void(int)> wait)
{
    startupWait() = wait ? std::move(wait) : blockingWait;
}

// On the device the network cards and cameras need their time after power-on.
void waitForNetworkAndCameras()
{
    if (isOpen_Env())
        return;
    CommandRunner::instance()->startDetached(QStringLiteral("python3"),
                                             {QStringLiteral("./cnt_net/qelvo20_upnetcard.py")});
    for (int v = 6; v <= 10; ++v) {
        startupWait()(1000);
        splashStep(v, translated("配置网卡中..."));
    }
    int value = 15;
    splashStep(value, translated("等待相机开启..."));
    for (int pass = 1; pass <= 10; ++pass) {
        startupWait()(1000);
        value += pass % 3 == 0 ? 2 : 3;
        splashStep(value, translated("等待相机开启..."));
    }
}

bool isOpen_Env()
{
    const CommandResult r = CommandRunner::instance()->run(
        QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("echo $QT_QPA_PLATFORM_PLUGIN_PATH")},
        kShellWaitMs);
    QByteArray out = r.output;
    const int nul = out.indexOf('\0');
    if (nul >= 0)
        out.truncate(nul);
    const QString first = QString::fromLatin1(out).split(QLatin1Char('\n')).value(0);
    qInfo().noquote() << first;
    return first == QLatin1String(kDevelopmentPluginPath);
}

void writeVersionToJson(const QString& path)
{
    // The platform-link page owns the file's other keys: they are kept.
    QJsonObject json;
    readJsonObjectFile(path, &json);
    const QJsonObject read = json;
    json.insert(QStringLiteral("version"), QLatin1String(kProgramVersion));
    json.insert(QStringLiteral("camcount"), numCamera);
    // A start writes nothing that is as it should be.
    if (json == read)
        return;
    QString error;
    if (!writeJsonObjectFile(path, json, false, &error))
        qWarning() << "writing" << path << "failed:" << error;
}

int corvane_main(int& argc, char* argv[])
{
    prepareProcess();
    MApplication app(argc, argv);
    openDiagnosticLog();
    showSplash();
    main_init();
    loadSettings();
    chooseFontAndTranslator();
    waitForNetworkAndCameras();
    splashStep(50, translated("相机等待完毕..."));
    initAccountsAndCameras();
    createProcessMutexes();
    splashStep(60, translated("加载应用程序..."));
    std::unique_ptr<RiDoWizard> window(buildMainWindow());
    splashStep(90, lanStr(651));
    gDeviceID = getlocal_deviceid();
    writeVersionToJson();
    startNetworkServices(window.get());
    startDiskServices();
    window->startIOThread(); // InitIOThread on gpControlIO
    // A stop by SIGTERM or SIGINT hands the data over at once, before
    // anything else of the ending (the X server may be going away too).
    QObject::connect(LogManager::__instance, &LogManager::terminationRequested, LogManager::__instance,
                     [] { runShutdownFlush(); }, Qt::DirectConnection);
    // One that came earlier in the start found nothing to hand over yet.
    if (LogManager::terminationWasRequested())
        runShutdownFlush();
    showMainWindow(window.get());
    finishSplash(window.get());
    addReadyRecord();
    notifyDesktop();
    qInfo().noquote() << "start-up complete, device" << gDeviceID << "cameras" << numCamera;
    // The window and the application object stay: threads the disk still
    // holds may use them until the process is gone.
    // A stop asked for while the start ran found no event loop to end.
    ProgramEnd::finish(LogManager::terminationWasRequested() ? 0 : app.exec());
}
