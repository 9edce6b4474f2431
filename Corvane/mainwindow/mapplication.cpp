#include "mapplication.h"

#include "accountmanager.h"
#include "cameramanager.h"
#include "commandrunner.h"
#include "frontpanel.h"
#include "lanstr.h"
#include "mojuwizard.h"
#include "parametermanager.h"
#include "publictools_widget.h"
#include "shutdown.h"
#include "windowstacking.h"
#include "wizardpara.h"

#include <QDateTime>
#include <QDebug>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

QString ts_create;
QString ts_firstpress;
QString ts_calibrate;
int ts_calibrate_times = 0;

namespace {
std::function<void()> g_pressObserver;

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss.zzz"));
}
} // namespace

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    m_clock.start();
    holdTimer = new QTimer(this);
    holdTimer->setSingleShot(true);
    QObject::connect(holdTimer, &QTimer::timeout, holdTimer, [this] { onHoldTimeout(); });
    ts_create = stamp();
    // No window manager on the device: boxes and screens stack themselves.
    WindowStacking::install();
}

MApplication::~MApplication() = default;

void MApplication::setPressObserver(std::function<void()> observer)
{
    g_pressObserver = std::move(observer);
}

void MApplication::manualStopTscTimeup()
{
    holdTimer->stop();
}

bool MApplication::simulatedCameras()
{
    return CameraManager::_instance && CameraManager::_instance->isNoCamera;
}

bool MApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (onPress())
            return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        onRelease();
    }
    return QApplication::notify(receiver, event);
}

// True when the press is consumed (it only woke the display).
bool MApplication::onPress()
{
    const qint64 now = m_now ? m_now() : m_clock.elapsed();
    if (now - m_lastTouch <= 10)
        return false;
    m_lastTouch = now;
    if (simulatedCameras() && !holdTimer->isActive() && !calibrationArmed) {
        ++ts_calibrate_times;
        if (!m_firstEnable) {
            ts_firstpress = stamp();
            m_firstEnable = true;
            return false;
        }
        holdTimer->start(m_holdMs);
    }
    // Every counted press restarts the automatic logout (once the accounts exist).
    if (AccountManager::_instance)
        AccountManager::_instance->autoLogoutTimerStart();
    if (g_pressObserver)
        g_pressObserver();
    if (!gpWin)
        return false;
    if (gpWPara && gpWin->backlightTimer() && gpWPara->pydNum > 0)
        gpWin->backlightTimer()->start(gpWPara->pydNum * 1000);
    if (gpWin->displayOff) {
        LCDOnOff(1);
        return true;
    }
    return false;
}

void MApplication::onRelease()
{
    if (!calibrationArmed) {
        if (holdTimer->isActive())
            holdTimer->stop();
        return;
    }
    ts_calibrate = stamp();
    qInfo().noquote() << "ts_calibrate: create/press/release,times" << ts_create << ts_firstpress << ts_calibrate
                      << ts_calibrate_times;
    CommandRunner::instance()->run(QStringLiteral("./tsc"), {}, kCalibrationWaitMs);
    qInfo() << "isTs Timeout ./tsc running";
    if (!gpWin)
        return;
    QThread::msleep(static_cast<unsigned long>(shutdownWaitMs(500)));
    gisRunWTD = false;
    gpWin->FLushAll();
    CommandRunner::instance()->run(QStringLiteral("reboot"), {}, ParameterManager::kCommandTimeoutMs);
    calibrationArmed = false;
}

void MApplication::onHoldTimeout()
{
    holdTimer->stop();
    if (!gpWin || !simulatedCameras())
        return;
    calibrationArmed = true;
    // Not modal: Qt hands no mouse event to a window that a modal box blocks,
    // and the finger's release on the window is what starts the calibration.
    auto* box = new WarnBox(nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(lanStr(370));
    box->show();
}
