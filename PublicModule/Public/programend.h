#pragma once
// The end of the program, one way for every road (a stop by signal, the exit,
// a restart or power-off, a parameter group's restart): once the program's
// data are handed over to their writers, each step of the end waits for the
// writers while their writes land, within a bound of its own
// (writerregistry.h), what is still on its way is named by writer, the diagnostic log gets its last words within its own
// bound, and the process ends at once, as a power cut would end it: no
// destructor runs, so no thread that the disk still holds runs on into an
// object the end took down. Every store here survives a power cut; a write
// the disk still holds finishes, or not, as it would then.

#include <QString>

#include <functional>

namespace ProgramEnd {

// Waits for the writers (one step of the end), logs what is still on
// its way by writer (and says it on the error output too: the log may be on
// the disk that holds or refuses them), stops serving (Modbus and the API),
// lets the log write its last words and ends the process with the status. The waiting is
// a thread of the end's own: asked on the application's thread, that thread
// serves its events meanwhile (the mould cycle, the interlock, the API's
// answers) until the process ends. A second end asked meanwhile joins the
// first.
[[noreturn]] void finish(int status);
// The same with the caller waiting, its events not served: within the
// process's exit(), where no event loop may run again.
[[noreturn]] void finishWaiting(int status);

// A restart or power-off that the program carries out itself, handed over
// by a thread that must not wait (the GUI thread: the mould cycle, the
// interlock, Modbus and the API go on): on a thread of the end's own, the
// install folder's disk is waited for until it answers a small synced write
// of the program's own (a disk that holds no writer's write may still hold
// every write, the device's command's among them), then the writers for the
// writes handed over before it, as long as the disk holds them (a writer on
// another device within the end's bounds, writerregistry.h); what a disk
// that refuses writes still holds then is logged, and said on the error
// output; then `then` runs on the application's thread (on the caller's,
// once waited for there, when the caller is another thread or there is no
// event loop). what: the step in log lines ("reboot").
void afterWriters(const QString& what, std::function<void()> then);

// At a start, before any restart's wait: removes the program's own write
// of that wait that a cut left in the install folder (a plain file of that
// name only). Whether there was one.
bool removeProbeLeftover();

// The line on the error output too, for what the log's own disk may not
// take (the log may be on the disk that refused): written only if it fits
// at once, never waited for. Any thread.
void tellErrorOutput(const QString& line);

} // namespace ProgramEnd
