#pragma once
// The shutdown helpers of the power-off, restart and exit paths.

#include <QStringList>

#include <functional>

// The watchdog run flag: set by the main window, cleared before a restart.
// GUI thread only.
extern bool gisRunWTD;

// The one routine that hands the program's data over to their writers
// before it ends (the main window's FLushAll: statistics, counters,
// databases), without waiting for the disk: the end waits for the writers
// (programend.h). The main window installs it; an empty function removes
// it. It runs on a stop by SIGTERM or SIGINT (start-up connects it), in
// Exit, before a restart or power-off, and at a process exit while it is
// still installed (which then ends as Exit does). GUI thread only.
void setShutdownFlush(std::function<void()> flush);
// Runs the installed routine, if any.
void runShutdownFlush();

// The device's restart or power-off command (reboot, init 0), `sync` first
// where asked (in the background, the command once it has ended or its bound
// has passed): run through the command runner on the GUI thread once the
// writers have landed what was handed over before (waited for off the GUI
// thread, within the end's one deadline: ProgramEnd::afterWriters), so that
// the mould cycle, the interlock, Modbus and the API go on meanwhile.
void endWithCommand(const QStringList& command, bool syncFirst = false);

// Clears gisRunWTD, then blocks the caller for 1 s.
void StopWTD();
// The shutdown flush, StopWTD, then the end of the program with the status
// (ProgramEnd::finish: the writers waited for within the end's deadline, no
// destructor run).
[[noreturn]] void Exit(int status);

// The fixed waits of the shutdown paths (deviceMs on the device). Tests make
// them 0 so that a power-off path does not hold the test up.
int shutdownWaitMs(int deviceMs);
void setShutdownWaitsSkipped(bool skipped);
