#pragma once
// Keeps the window the operator must see on top. The device (and the run
// command) has no window manager: a window that is shown again keeps its old
// place in the stack, so a box could open behind a full-screen screen, and a
// modal box behind a screen leaves that screen frozen. Installed once on the
// application, it raises every window when it is shown and keeps the boxes
// and the modal windows above the screens.

#include <QObject>

class QWidget;

class WindowStacking : public QObject
{
public:
    // Installs the stacking on the application (once; later calls do nothing).
    static void install();
    static bool isInstalled();

    // Raises the window and activates it (unless it is shown without
    // activating), then raises again what must stay above it: the boxes,
    // the windows that stay on top, and the modal windows that block it.
    // For a window that is visible already and must come back to the top.
    static void bringToFront(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // showing: the window is being shown (its show event).
    static void bringToFront(QWidget* window, bool showing);
};
