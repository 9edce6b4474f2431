#pragma once
// The engine's I/O and registers on the real serial I/O port and Modbus server.

#include "mouldcycle.h"

// ---- the real I/O port and register banks -------------------------------------------
class ControlPort;
class ModbusServer;

// The cycle's I/O through the I/O port object.
class ControlPortCycleIO : public CycleIO
{
public:
    explicit ControlPortCycleIO(ControlPort* port) : m_port(port) {}
    bool inTrigger(int input) override;
    int inState(int input) override;
    void setOut(int output, int on) override;
    void resetAllOut() override;
    void flashOut() override;
    void refreshHeartbeat() override;
    void clearSafeDoor() override;
    bool ready() const override;
    void setVirtualInput(int bit, bool on) override;
    bool inputBit(int bit) override;
    void inputsChanged() override;

private:
    ControlPort* m_port;
};

// The cycle's registers in the Modbus server's banks.
class ModbusCycleRegisters : public CycleRegisters
{
public:
    explicit ModbusCycleRegisters(ModbusServer* server) : m_server(server) {}
    void write(int reg, unsigned short value) override;
    // Under the server's one lock: a client's read sees all or none of them.
    void writeRange(int start, const QVector<unsigned short>& values) override;
    unsigned short readWritten(int reg) override;

private:
    ModbusServer* m_server;
};

// Connects the engine to the port and the server: the port's input handler
// runs the pass, a published output change asks for a pass 1 ms later and
// mirrors the mask into registers 10..17, the board's link state reaches
// boardLinkChanged, client writes reach SlotModbusDataChange on the GUI thread
// (the clear of the counters guarded, below).
void connectCycle(MouldCycle* cycle, ControlPort* port, ModbusServer* server);

// A client's clear of the counters (register 0) is refused on the server's
// thread while the counts cannot be saved (reportgate.h), no clear is on its
// way to join and something was counted since the last clear landed
// (MouldCycle::clearRefusedNow): the client gets an exception instead of a
// clear that a power cut would undo. Otherwise its
// answer waits until the clear is on the disk (exception 04 only once it can
// no longer land, MouldCycle::clearCounters: a clear whose turn the writer
// has begun is answered when that turn settles, however late); the server
// goes on meanwhile.
void guardCounterClear(ModbusServer* server);

// The server hands the cycle one write per connection at a time
// (ModbusServer::setOneWriteInHand): a master that writes faster than the
// GUI thread carries its writes out is held by TCP, and what waits for the
// GUI thread is bounded by the server's places. Each write is carried out
// with the values it wrote, in order, through carryOutAwaitedWrite.
void keepOneWriteInHand(ModbusServer* server);

// A write the server awaits (sigWriteAwaiting) carried out by the cycle and
// answered when the cycle says how its clear ended; a write in hand is
// answered already, and the server reads its connection's next frame then.
void carryOutAwaitedWrite(MouldCycle* cycle, ModbusServer* server, const QList<int>& indexes,
                          const QList<int>& values, const QString& peer, quint64 ticket);
