#pragma once
// Benchmarks are run by hand as build/bin/bench_… from any folder, without the
// environment ctest gives the tests. prepareBenchmarkEnvironment(), first thing
// in main (before the application object), sets what is not set already: the
// offscreen platform when there is no display (on a display a benchmark
// measures there, as the program runs), the source and build folders this
// build was made from (CORVANE_SOURCE_DIR, CORVANE_BUILD_DIR) and the
// outside-program stand-ins first on PATH, so that a benchmark never reboots
// or sets the clock of the machine it runs on.

#include <QString>

#include <functional>

void prepareBenchmarkEnvironment();

// The folders: the environment's when set, else this build's own.
QString testSourceDir();
QString testBuildDir();

// Runs the GUI thread's events until pred holds or ms pass; false on time-out.
// The thread sleeps between its events, as in the program: a wait that polled
// them would count its own polling as the GUI thread's load and hold a
// processor that the judge's workers need.
bool waitAsleep(const std::function<bool()>& pred, int ms);
