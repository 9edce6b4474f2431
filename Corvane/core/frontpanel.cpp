#include "frontpanel.h"

#include "commandrunner.h"

#include <QDebug>
#include <QFile>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int gfLED = -1;

namespace {
constexpr unsigned long kLedRequest = 0x5A018000UL;
constexpr unsigned long kDisplayOn = 0x5A018B00UL;
constexpr unsigned long kDisplayOff = 0x5A018A00UL;

unsigned char g_ledByte = 0xFF;
int g_screenOff = 0;
FrontPanel::RequestSender g_sender;
std::function<bool()> g_lcdSupport;
std::function<void(int)> g_screenOffSink;
QString g_backlightPath = QStringLiteral("/sys/class/backlight/intel_backlight/bl_power");

void sendRequest(unsigned long request)
{
    if (gfLED <= 0)
        return;
    if (g_sender)
        g_sender(gfLED, request);
    else
        ::ioctl(gfLED, request); // failures are not reported
}
} // namespace

int openFrontPanel(const QString& devicePath)
{
    gfLED = ::open(QFile::encodeName(devicePath).constData(), O_RDWR);
    return gfLED;
}

void LEDOnOff(int index, int value)
{
    const int bit = index % 32;
    if (bit >= 0 && bit < 8) {
        if (value & 1)
            g_ledByte = static_cast<unsigned char>(g_ledByte | (1u << bit));
        else
            g_ledByte = static_cast<unsigned char>(g_ledByte & ~(1u << bit));
    }
    sendRequest(kLedRequest | g_ledByte);
}

void LCDOnOff(int on)
{
    const bool useBacklight = !g_lcdSupport || !g_lcdSupport();
    qInfo().noquote() << "LCDOnOff isOn" << on << (useBacklight ? "true" : "false");
    if (useBacklight) {
        // The path is passed as an argument, never pasted into the shell text.
        CommandRunner::instance()->run(QStringLiteral("sh"),
                                       {QStringLiteral("-c"), QStringLiteral("echo \"$1\" > \"$2\""),
                                        QStringLiteral("sh"), on ? QStringLiteral("0") : QStringLiteral("1"),
                                        g_backlightPath},
                                       3000);
    } else {
        sendRequest(on ? kDisplayOn : kDisplayOff);
    }
    g_screenOff = on ? 0 : 1;
    if (g_screenOffSink)
        g_screenOffSink(g_screenOff);
}

unsigned char frontPanelLedByte()
{
    return g_ledByte;
}

namespace FrontPanel {
void setRequestSender(RequestSender sender) { g_sender = std::move(sender); }
void setLcdSupportProvider(std::function<bool()> provider) { g_lcdSupport = std::move(provider); }
void setScreenOffSink(std::function<void(int)> sink) { g_screenOffSink = std::move(sink); }
void setBacklightPath(const QString& path) { g_backlightPath = path; }
QString backlightPath() { return g_backlightPath; }
int screenOff() { return g_screenOff; }
void resetLedByte() { g_ledByte = 0xFF; }
} // namespace FrontPanel
