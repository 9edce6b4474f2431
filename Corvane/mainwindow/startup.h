#pragma once
// The start-up sequence of the monitor; main() only calls it.

#include <QString>

#include <functional>

// Prepares the process, the log, the splash and the global resources, builds
// the main window, starts the I/O thread, shows the window full screen and
// runs the event loop; returns its result.
int corvane_main(int& argc, char* argv[]);

// True on the development machine: the shell's QT_QPA_PLATFORM_PLUGIN_PATH is
// "/opt/Qt5.15.7/plugins/platforms" (then the start-up neither starts the
// network-card script nor waits for the cameras).
bool isOpen_Env();

// Unless on the development machine: starts the network-card script in the
// background and waits the fixed 5 s for the network cards and 10 s for the
// cameras, stepping the splash.
void waitForNetworkAndCameras();
// The wait of those fixed steps (milliseconds; blocking by default). Tests
// put the waits on their own clock; an empty function restores the default.
void setStartupWait(std::function<void(int)> wait);

// Sets "version" and "camcount" in the network side's configuration file,
// keeping its other keys.
void writeVersionToJson(const QString& path = QStringLiteral("./cnt_net/config.json"));
