#include "startup.h"

#include "accountactivity.h"
#include "accountmanager.h"
#include "accountrecords.h"
#include "appresources.h"
#include "camerainterface.h"
#include "cameramanager.h"
#include "commandrunner.h"
#include "commonWidget.h"
#include "frontpanel.h"
#include "lanstr.h"
#include "logmanager.h"
#include "parametermanager.h"
#include "publictools.h"
#include "splashframe.h"
#include "upaninfo.h"
#include "wizardpara.h"

#include <QApplication>
#include <QDebug>
#include <QList>
#include <QPair>
#include <QRect>
#include <QScreen>
#include <QTextCodec>
#include <QVector>
#include <QWidget>

#include <memory>

namespace {
const char kVersion[] = "18.0.2.2";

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
} // namespace

int corvane_main(int& argc, char* argv[])
{
    registerValueTypes();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    openFrontPanel(); // a missing device leaves gfLED at -1

    std::unique_ptr<QApplication> ownApp;
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        ownApp = std::make_unique<QApplication>(argc, argv);
        app = ownApp.get();
    }

    if (LogManager::__instance)
        LogManager::__instance->deleteLater();
    LogManager_Config logConfig;
    logConfig.logFolder = QStringLiteral("./cnt_net/workspace/log/");
    logConfig.stdoutFolder = QStringLiteral("./cnt_net/workspace/log_stdout/");
    logConfig.copyToStderr = false;
    LogManager::__instance = new LogManager(logConfig);
    qInfo().noquote() << "*********************** application" << kVersion << "***********************";

    // Messages of the layers below the screens show in the touch boxes.
    static WidgetUserPrompt touchPrompt;
    UserPrompt::setInstance(&touchPrompt);

    g_splashframe = new SplashFrame;
    g_splashframe->flushstep(0, QStringLiteral("启动..."));

    main_init();

    // The live settings set the language, so they come before font and translator.
    ParameterManager* params = ParameterManager::getInstance();
    params->init();
    gpWPara = params->liveRecord();
    gpWParaBak = params->workingCopy();

    chooseFontFamily();
    installLanguageTranslator(gLan);

    g_splashframe->flushstep(50, QCoreApplication::translate("main", "相机等待完毕..."));

    // Accounts before the cameras; until the main window and the application
    // object exist, start-up records the logins and passes presses on.
    AccountManager::getInstance()->init();
    connectLoginRecords(AccountManager::getInstance());
    installAccountActivityFilter();

    CameraManager::getInstance()->init();
    g_splashframe->flushstep(60, QCoreApplication::translate("main", "加载应用程序..."));

    // The main window of the monitor takes this place; until then an empty one.
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("mainwindow"));
    window->setWindowTitle(QStringLiteral("Corvane"));

    g_splashframe->flushstep(90, lanStr(651));
    gDeviceID = getlocal_deviceid();

    // Without a window manager full-screen is only a request: size it too.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->geometry());
    window->showFullScreen();
    g_splashframe->flushstep(100, lanStr(652));
    g_splashframe->finish(window);
    g_splashframe->deleteLater();
    g_splashframe = nullptr;
    qInfo().noquote() << "start-up complete, device" << gDeviceID;

    CommandRunner::instance()->run(QStringLiteral("notify-send"), {QStringLiteral("监视器已开启")}, 5000);

    const int rc = app->exec();
    delete window;
    return rc;
}
