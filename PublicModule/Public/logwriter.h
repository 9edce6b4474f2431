#pragma once
// The diagnostic log's files are written off the threads that log. glog
// formats a record on the thread that logs and hands it to the file writer of
// its severity; in their place stand writers that only put the record into one
// bounded queue in memory (diskqueue.h). The queue's thread hands it on to
// glog's own file writers, which write it unbuffered, so a record is on the
// disk as soon as the disk takes it, the records keep their order in every
// file, and a kill loses only what still waited in the queue. A thread that
// logs never waits for the disk: while it stalls, records that find the queue
// full are dropped and counted, and the count is logged once the disk takes
// writes again.

#include <QString>
#include <QtGlobal>

#include <functional>

namespace LogWriter {

// What may wait for the disk, at most.
constexpr qint64 kQueueBytes = 2 * 1024 * 1024;
// How long the end of the process waits for the queue to be written, in
// all: a fatal message (glog flushes the file of each severity in turn), a
// crash report (written in many pieces) and the exit each wait only for
// what is left of one deadline, set by the first of them.
constexpr int kLastWordsMs = 5000;

// Puts the queue between glog and its files; once per process, after glog is
// initialised (later calls do nothing). On the queue's thread: written runs
// after each record, with the bytes it put into the files; warn logs the
// count of dropped lines as a warning record (default: qWarning).
void install(std::function<void(qint64 bytes)> written = {}, std::function<void(const QString& text)> warn = {});
// Whether install() has run.
bool isInstalled();
// Runs a job on the log's files (the tidying of earlier runs' files at a
// start) on the queue's thread, after the records handed over before it and
// before those after it; false (nothing run) when nothing was installed or
// the queue is full.
bool post(std::function<void()> job);
// Waits until every record logged so far is in the files; false when
// timeoutMs passed first (or nothing was installed).
bool drain(int timeoutMs);
// The process is ending (a fatal message, a crash report, the exit):
// waits for the queue at most until kLastWordsMs after the first call; false
// when records still wait then (or nothing was installed).
bool drainLastWords();
// Records dropped since the start because the queue was full.
quint64 droppedTotal();

} // namespace LogWriter
