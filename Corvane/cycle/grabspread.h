#pragma once
// The frame grabs of one poll pass, side by side: each camera copies its
// newest frame into its own view's buffer, so the copies need not wait for
// each other.

#include <functional>

// Runs call(0) ... call(n - 1), each once, on the calling thread and on up to
// grabHelpers() threads of a small pool of its own, and returns when every
// call has returned. The calling thread takes calls as well: a pool whose
// threads are slow to start (a busy or single processor) only leaves more of
// them to it, so the whole is never much later than the calls in a row.
void spreadGrabs(int n, const std::function<void(int)>& call);

// Threads that help the calling one: one fewer than the processors this
// process may run on (its affinity), at most 3, since a few copies side by
// side already fill the memory's bandwidth.
int grabHelpers();

// The processors this process may run on (its affinity, e.g. "taskset"),
// which QThread::idealThreadCount does not see.
int processorsInUse();
