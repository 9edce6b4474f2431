#pragma once
// The full-screen start-up splash: background picture, progress bar and a
// status line. Start-up and the main window's constructor advance it with
// flushstep(); every step repaints at once because the event loop is not
// running yet.

#include <QSplashScreen>
#include <QString>

class QDialog;
class QProgressBar;

class SplashFrame : public QSplashScreen
{
    Q_OBJECT
public:
    SplashFrame();
    ~SplashFrame() override;

    // Clamps value to 0..100, never moves backwards, sets text when it is not
    // empty, and closes the progress panel at 100 or more.
    void flushstep(int value, QString text);
    static QString getStyle();

    // The highest value shown so far.
    int currentValue() const { return m_value; }

private:
    QProgressBar* m_progressBar = nullptr;
    QDialog* m_dialog = nullptr;
    int m_value = 0;
};

// The one splash of the process, set by start-up.
extern SplashFrame* g_splashframe;
