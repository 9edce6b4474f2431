#pragma once
// The application object: every press (at most one per 10 ms) restarts the
// automatic logout and the display's backlight timer and wakes a dark display;
// on simulated cameras a long press arms the touch-screen calibration, which
// runs "./tsc" on release and restarts the device.
//
// GUI thread only.

#include "commonWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;
class QWindow;

class MApplication : public QApplication
{
public:
    static constexpr int kHoldMs = 5000;
    // The calibration program is the operator's; it may take its time.
    static constexpr int kCalibrationWaitMs = 10 * 60 * 1000;

    MApplication(int& argc, char** argv);
    ~MApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
    void manualStopTscTimeup();

    // Runs at every counted press, after the account manager's automatic
    // logout was restarted (tests count the presses with it).
    static void setPressObserver(std::function<void()> observer);
    // Length of the calibration hold (tests shorten it).
    void setHoldMs(int ms) { m_holdMs = ms; }
    // Milliseconds of a monotonic clock for the press throttle (tests).
    void setClock(std::function<qint64()> clock) { m_now = std::move(clock); }

    QTimer* holdTimer = nullptr;
    bool calibrationArmed = false;

private:
    bool onPress(QObject* receiver);
    void onRelease();
    void onHoldTimeout();
    static bool simulatedCameras();
    // A hold lasts only while its release can still come: the press's window
    // blocked by a modal window, hidden or closed, or a touch cancelled, and
    // the release will never reach the application.
    bool releaseLost(QObject* receiver, const QEvent* event) const;
    bool stillHeld() const;
    QWidget* heldWidget() const;
    void endHold();

    QElapsedTimer m_clock;        // monotonic: a clock set back cannot stop the presses
    std::function<qint64()> m_now;
    qint64 m_lastTouch = -1000;   // ms of m_clock of the last accepted press
    bool m_firstEnable = false;
    int m_holdMs = kHoldMs;
    QPointer<QWindow> m_holdWindow; // the window the holding press went to
    QPointer<WarnBox> m_armedBox;   // "release to calibrate", while armed
};

// Time stamps of the calibration record ("yyyyMMdd_hhmmss.zzz").
extern QString ts_create;
extern QString ts_firstpress;
extern QString ts_calibrate;
extern int ts_calibrate_times;
