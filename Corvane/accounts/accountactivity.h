#pragma once
// Presses on the touch screen restart the automatic logout. One filter on the
// application object sees every mouse-button press (touches arrive as
// presses) and passes on at most one per 10 ms: a single touch reaches
// several objects. The application object's own press handling takes this
// over later; it can reuse handlePress().

#include <QObject>

#include <functional>

class PressActivityFilter : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds; the default is the process's steady clock.
    using Clock = std::function<qint64()>;

    explicit PressActivityFilter(std::function<void()> onPress, Clock clock = Clock(),
                                 QObject* parent = nullptr);

    // One press: runs onPress and answers true when it comes more than 10 ms
    // after the last press it passed on (or is the first).
    bool handlePress();

    static constexpr qint64 kMinIntervalMs = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onPress;
    Clock m_clock;
    bool m_seen = false;
    qint64 m_last = 0;
};

// Installs, once, the filter that restarts the account manager's automatic
// logout on presses anywhere in the application. Start-up calls it until the
// application object handles presses itself.
PressActivityFilter* installAccountActivityFilter();
