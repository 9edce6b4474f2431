#pragma once
// What the network services need of the running monitor, in one narrow
// interface: the run and result state, the detect in progress, camera count
// and cycle time, saving the counters, closing the databases and switching
// the parameter group. Start-up fills it from the cycle engine; tests put in
// their own. Every call runs on the GUI thread, except cameraCount(): the
// cameras are fixed once the monitor is built, and the picture route reads
// the count on an HTTP worker.

#include <QString>

#include <functional>

class MouldCycle;

class NetApiHost
{
public:
    virtual ~NetApiHost();
    // 1 running, 2 training templates, 3 detection stopped.
    virtual int runState() const = 0;
    // The I/O board does not answer: nothing is detected, whatever the run
    // state says.
    virtual bool boardLinkLost() const { return false; }
    // 1 the last cycle passed, 2 the last detection failed (alarm pending),
    // 3 areas are being edited, other values none.
    virtual int resultState() const = 0;
    // The detect (from 0) the next trigger runs; the failed one while the
    // alarm is pending.
    virtual int currentDetect() const = 0;
    virtual int cameraCount() const = 0;
    // The last mould-cycle time in tenths of a second.
    virtual int cycleTime() const = 0;
    // Writes the production counters to "count.ini".
    virtual void countWrite() = 0;
    // The counts cannot be saved now (the disk refuses or hangs): a clear
    // would not survive a power cut, so it is refused.
    virtual bool clearRefused() const { return false; }
    // Clears the production counters; done is told on the GUI thread whether
    // the clear is on the disk (the record given made then) or was refused
    // (the counts as if it had not come). Here: refused while clearRefused,
    // else cleared, saved through countWrite and told at once.
    virtual void clearCounters(const QString& recordText, std::function<void(bool onDisk)> done);
    // Closes the databases before a restart.
    virtual void flushAll() = 0;
    // Installs the parameter group of that index (its place in the group
    // folder's full name-ordered listing) and restarts the device; `from`
    // names the client in the operation record. The API has asked for the
    // switch first (ParamGroupSwitch::askSwitch).
    virtual void switchGroup(int index, const QString& from) = 0;
};

// The host of the running program: the cycle engine (its state as it is
// reported outside) and the main window's database flush.
class MouldCycleApiHost : public NetApiHost
{
public:
    MouldCycleApiHost(MouldCycle* cycle, std::function<void()> flushAll);
    int runState() const override;
    bool boardLinkLost() const override;
    int resultState() const override;
    int currentDetect() const override;
    int cameraCount() const override;
    int cycleTime() const override;
    void countWrite() override;
    bool clearRefused() const override;
    // Told once the cycle's clear is on the disk or refused (clearCounters).
    void clearCounters(const QString& recordText, std::function<void(bool onDisk)> done) override;
    void flushAll() override;
    void switchGroup(int index, const QString& from) override;

private:
    MouldCycle* m_cycle;
    std::function<void()> m_flushAll;
};
