#pragma once
// The start-up sequence of the monitor; main() only calls it.

#include <QString>

// Prepares the process, the log, the splash and the global resources, builds
// the main window, starts the I/O thread, shows the window full screen and
// runs the event loop; returns its result.
int corvane_main(int& argc, char* argv[]);

// True on the development machine: the shell's QT_QPA_PLATFORM_PLUGIN_PATH is
// "/opt/Qt5.15.7/plugins/platforms" (then the start-up neither starts the
// network-card script nor waits for the cameras).
bool isOpen_Env();

// Sets "version" and "camcount" in the network side's configuration file,
// keeping its other keys.
void writeVersionToJson(const QString& path = QStringLiteral("./cnt_net/config.json"));
