#pragma once
// Benchmarks are run by hand as build/bin/bench_… from any folder, without the
// environment ctest gives the tests. prepareBenchmarkEnvironment(), first thing
// in main (before the application object), sets what is not set already: the
// offscreen platform, the source and build folders this build was made from
// (CORVANE_SOURCE_DIR, CORVANE_BUILD_DIR) and the outside-program stand-ins
// first on PATH, so that a benchmark never reboots or sets the clock of the
// machine it runs on.

#include <QString>

void prepareBenchmarkEnvironment();

// The folders: the environment's when set, else this build's own.
QString testSourceDir();
QString testBuildDir();
