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
#include <QWindow>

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
        if (onPress(receiver))
            return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        onRelease();
    } else if (releaseLost(receiver, event)) {
        endHold();
    }
    return QApplication::notify(receiver, event);
}

namespace {
QWindow* windowOf(QObject* receiver)
{
    if (auto* window = qobject_cast<QWindow*>(receiver))
        return window;
    if (receiver && receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window()->windowHandle();
    return nullptr;
}

// Whether the modal window lets w have input: w is it or belongs to it.
bool modalLets(const QWindow* modal, const QWindow* w)
{
    for (; w; w = w->parent() ? w->parent() : w->transientParent())
        if (w == modal)
            return true;
    return false;
}
} // namespace

bool MApplication::releaseLost(QObject* receiver, const QEvent* event) const
{
    switch (event->type()) {
    case QEvent::TouchCancel:
        return holdTimer->isActive() || calibrationArmed;
    case QEvent::WindowBlocked:
    case QEvent::Hide:
    case QEvent::Close:
        return m_holdWindow && (receiver == m_holdWindow || (receiver->isWidgetType() &&
                                                             static_cast<QWidget*>(receiver)->isWindow() &&
                                                             windowOf(receiver) == m_holdWindow));
    default:
        return false;
    }
}

// The press is still down on a window that can take its release.
bool MApplication::stillHeld() const
{
    if (!m_holdWindow || !m_holdWindow->isVisible())
        return false;
    // The window system had the release, but Qt handed it to no one.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        return false;
    const QWindow* modal = QGuiApplication::modalWindow();
    return !modal || modalLets(modal, m_holdWindow);
}

QWidget* MApplication::heldWidget() const
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (m_holdWindow && top->windowHandle() == m_holdWindow)
            return top;
    return nullptr;
}

void MApplication::endHold()
{
    holdTimer->stop();
    m_holdWindow.clear();
    if (!calibrationArmed)
        return;
    calibrationArmed = false;
    if (m_armedBox)
        m_armedBox->close();
    qInfo() << "touch calibration not started: the held press's release was lost";
}

// True when the press is consumed (it only woke the display).
bool MApplication::onPress(QObject* receiver)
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
        m_holdWindow = windowOf(receiver);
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
    m_holdWindow.clear();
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
    endWithCommand({QStringLiteral("reboot")});
    calibrationArmed = false;
}

void MApplication::onHoldTimeout()
{
    holdTimer->stop();
    if (!gpWin || !simulatedCameras() || !stillHeld()) {
        m_holdWindow.clear();
        return;
    }
    calibrationArmed = true;
    // Not modal: Qt hands no mouse event to a window that a modal box blocks,
    // and the finger's release on the window is what starts the calibration.
    auto* box = new WarnBox(nullptr);
    // A window of the held one (a dialog, maybe modal): shown above it, where
    // a box of no window would stay below a modal dialog.
    if (QWidget* held = heldWidget())
        box->setParent(held, box->windowFlags());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(lanStr(370));
    m_armedBox = box;
    box->show();
}
