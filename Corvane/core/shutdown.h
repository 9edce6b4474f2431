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

// The device's restart or power-off command (reboot, init 0), carried out
// by the program itself, which nothing outside hurries: it runs in the
// background on the GUI thread once the install folder's disk has taken a
// small synced write of the program's own and the writers have landed what
// was handed over before it, however long the disk holds them (waited for
// off the GUI thread: ProgramEnd::afterWriters), so that no count reported
// is lost to it; the mould cycle, the interlock, Modbus and the API go on
// meanwhile, and once the wait lasts more than a moment (0.2 s) the screen
// says that the restart or power-off waits for the storage device
// (UserPrompt::notify). `sync` first where asked (in the background, the
// command once it has ended or its bound has passed). A command that fails
// or is killed (a disk that holds what it writes holds it past its bound)
// is tried again once the disk takes writes again, the screen saying so;
// after three tries with the disk taking writes the program ends as the
// command would have ended it (ProgramEnd::finish, status 0). The same
// command asked again while one is on its way joins it: it runs once. From
// any thread.
void endWithCommand(const QStringList& command, bool syncFirst = false);
// The same restart or power-off asked on a road that first hands writes of
// its own over (a new language, a parameter group's files, the settings of
// a new time), which then carries it out with endWithCommand: the screen
// says within 0.2 s of this ask that it waits for the storage device, while
// the disk holds the road's writes as while it holds the writers'. From any
// thread.
void endAsked(const QStringList& command);
// The road's own writes of such an ask have landed: what the road does
// before it carries the ask out (a message the operator confirms) is no
// wait for the disk, and is not told as one.
void endAskedLanded(const QStringList& command);
// The road gave such an ask up (the disk refused the language it was to
// restart with): nothing more is told of it.
void endNotCarriedOut(const QStringList& command);
// Whether such a command is on its way (asked, its command not run yet).
// The application's thread.
bool endOnItsWay(const QStringList& command);

// Clears gisRunWTD, then blocks the caller for 1 s.
void StopWTD();
// The shutdown flush, StopWTD, then the end of the program with the status
// (ProgramEnd::finish: the writers waited for while their writes land, within
// the end's bounds, no destructor run).
[[noreturn]] void Exit(int status);

// The fixed waits of the shutdown paths (deviceMs on the device). Tests make
// them 0 so that a power-off path does not hold the test up.
int shutdownWaitMs(int deviceMs);
void setShutdownWaitsSkipped(bool skipped);
