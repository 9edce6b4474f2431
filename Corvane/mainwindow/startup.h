#pragma once
// The start-up sequence of the monitor; main() only calls it.

// Prepares the process, the log, the splash and the global resources, shows
// the main window full screen and runs the event loop; returns its result.
int corvane_main(int& argc, char* argv[]);
