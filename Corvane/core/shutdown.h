#pragma once
// The shutdown helpers of the power-off, restart and exit paths.

#include <functional>

// The watchdog run flag: set by the main window, cleared before a restart.
// GUI thread only.
extern bool gisRunWTD;

// The one routine that puts the program's data on disk before it ends (the
// main window's FLushAll: statistics, counters, databases). The main window
// installs it; an empty function removes it. It runs on a stop by SIGTERM or
// SIGINT (start-up connects it), in Exit, and at a process exit while it is
// still installed. GUI thread only.
void setShutdownFlush(std::function<void()> flush);
// Runs the installed routine, if any.
void runShutdownFlush();

// Clears gisRunWTD, then blocks the caller for 1 s.
void StopWTD();
// The shutdown flush, StopWTD, then an ordinary process exit with the status.
[[noreturn]] void Exit(int status);

// The fixed waits of the shutdown paths (deviceMs on the device). Tests make
// them 0 so that a power-off path does not hold the test up.
int shutdownWaitMs(int deviceMs);
void setShutdownWaitsSkipped(bool skipped);
