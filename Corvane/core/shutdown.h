#pragma once
// The shutdown helpers of the power-off, restart and exit paths.

// The watchdog run flag: set by the main window, cleared before a restart.
// GUI thread only.
extern bool gisRunWTD;

// Clears gisRunWTD, then blocks the caller for 1 s.
void StopWTD();
// StopWTD, then an ordinary process exit with the status.
[[noreturn]] void Exit(int status);

// The fixed waits of the shutdown paths (deviceMs on the device). Tests make
// them 0 so that a power-off path does not hold the test up.
int shutdownWaitMs(int deviceMs);
void setShutdownWaitsSkipped(bool skipped);
