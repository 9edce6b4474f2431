#pragma once
// The front panel of the industrial PC: eight LED outputs and the display,
// driven through requests on the "/dev/led" character device. Where the
// processor cannot switch the display through that device, the kernel's
// backlight file is used instead (through the command runner).

#include <QString>
#include <functional>

// Descriptor of the front-panel device; -1 when it could not be opened.
extern int gfLED;

// Opens the device read-write into gfLED; a missing device leaves -1.
int openFrontPanel(const QString& devicePath = QStringLiteral("/dev/led"));

// Sets bit (index % 32) of the kept LED byte to the lowest bit of value and
// sends the whole byte while the device is open.
void LEDOnOff(int index, int value);
// Switches the display on (on != 0) or off.
void LCDOnOff(int on);

// The LED byte as it stands (starts at 0xFF).
unsigned char frontPanelLedByte();

// Seams installed by start-up and by tests.
namespace FrontPanel {
// Sends one request number on the descriptor (default: ioctl without argument).
using RequestSender = std::function<void(int fd, unsigned long request)>;
void setRequestSender(RequestSender sender); // empty restores ioctl
// Whether the live settings say the processor switches the display through
// the device; not installed (no settings yet) means the backlight file.
void setLcdSupportProvider(std::function<bool()> provider);
// Receives the screen-off flag (1 off, 0 on) after every LCDOnOff.
void setScreenOffSink(std::function<void(int)> sink);
// The backlight control file (real default below).
void setBacklightPath(const QString& path);
QString backlightPath();
// The last screen-off flag written by LCDOnOff.
int screenOff();
// Resets the LED byte to 0xFF (tests).
void resetLedByte();
} // namespace FrontPanel
