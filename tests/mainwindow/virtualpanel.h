#pragma once
// The panel of a whole program that runs on a virtual display inside the
// sandbox: Xvfb keeps its frame buffer in a folder of its own, read as a
// picture; touches are the pointer's clicks (xdotool). The places below are
// those of the production screen, its button column, the shared question
// box and the settings dialog at 1920x1080.

#include "corvanesandbox.h"
#include "framebuffer.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace panel {

const QPoint kFirstView(480, 400);
const QPoint kSettingsButton(1838, 233);
const QPoint kResampleButton(1838, 299);
const QPoint kYes(800, 640);
// The one button of a box that tells something ("确定").
const QPoint kToldOk(959, 640);
const QPoint kIoPage(1109, 953);
const QPoint kPasswordConfirm(866, 604);
const QPoint kRecheckDelayUp(480, 149);
const QPoint kSettingsConfirm(1709, 953);
const QPoint kCommonPage(210, 953);
const QPoint kCountReset(1774, 202);
const QPoint kPowerButton(1774, 331);

inline bool isWhite(QRgb c)
{
    return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
}

// The shared question box (and the password box of the same size) by its
// white frame.
inline bool boxShown(const QImage& img)
{
    for (int x = 575; x < 600; ++x)
        if (isWhite(img.pixel(x, 540)))
            return true;
    return false;
}

// A box that tells something: its one button in the middle, where a
// question has the box's blue between its two.
inline bool toldShown(const QImage& img)
{
    const QRgb c = img.pixel(kToldOk);
    return boxShown(img) && qAbs(qRed(c) - qBlue(c)) < 12 && qRed(c) < 90;
}

// The lines of red text in a box.
inline int redLinesInBox(const QImage& img)
{
    int lines = 0;
    int lastRed = -100;
    for (int y = 370; y < 600; ++y) {
        bool red = false;
        for (int x = 600; x < 1320 && !red; x += 2) {
            const QRgb c = img.pixel(x, y);
            red = qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
        }
        if (!red)
            continue;
        if (y - lastRed > 4)
            ++lines;
        lastRed = y;
    }
    return lines;
}

// The settings dialog's dark blue background where the camera picture is
// grey (above the editor's notice at the bottom right).
inline bool settingsShown(const QImage& img)
{
    for (const QPoint p : {QPoint(300, 850), QPoint(1500, 650)}) {
        const QRgb c = img.pixel(p);
        if (qBlue(c) - qRed(c) < 20)
            return false;
    }
    return true;
}

} // namespace panel

class VirtualPanel
{
public:
    QProcess xvfb;
    const QString display = QStringLiteral(":47");
    QTemporaryDir frames;

    bool startPanel(QString* error)
    {
        if (!frames.isValid()) {
            *error = QStringLiteral("no folder for the frame buffer");
            return false;
        }
        return CorvaneSandbox::startDisplay(xvfb, display, {"-fbdir", frames.path()}, error);
    }
    void stopPanel()
    {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    QImage screenshot(const QString& reviewName = QString()) { return screenshotOf(frames.path(), reviewName); }
    bool showsWithin(const std::function<bool(const QImage&)>& shown, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return shown(screenshot()); }, ms);
    }
    void xdotool(const QStringList& args)
    {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        x.setProcessEnvironment(env);
        x.start("xdotool", args);
        x.waitForFinished(10000);
    }
    // A synced move to where the pointer already is would wait for ever: it
    // comes from beside the place.
    void tap(const QPoint& p)
    {
        xdotool({"mousemove", QString::number(p.x() + 3), QString::number(p.y() + 3)});
        xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }
    // The settings dialog opened from the bar and its I/O page's password
    // (the maintenance one) given; an empty string, or the step that failed.
    QString openSettingsAndLogIn()
    {
        using namespace panel;
        tap(kSettingsButton);
        if (!showsWithin(settingsShown))
            return QStringLiteral("no settings dialog");
        tap(kIoPage);
        if (!showsWithin(boxShown))
            return QStringLiteral("no password box for the I/O page");
        xdotool({"type", "6835"});
        tap(kPasswordConfirm);
        if (!showsWithin([](const QImage& img) { return !boxShown(img); }))
            return QStringLiteral("the password was not taken");
        return QString();
    }
};
