#include "cycleports.h"

#include "controlport.h"
#include "modbustcp.h"

#include <QPointer>

// ============================================================ real I/O and registers

bool ControlPortCycleIO::inTrigger(int input) { return m_port->IOInTrigger(input); }
int ControlPortCycleIO::inState(int input) { return m_port->IOState(0, input); }
void ControlPortCycleIO::setOut(int output, int on) { m_port->IOSetOut(output, on); }
void ControlPortCycleIO::resetAllOut() { m_port->IOResetAllOut(); }
void ControlPortCycleIO::flashOut() { m_port->IOFlashOut(); }
void ControlPortCycleIO::refreshHeartbeat() { m_port->updateThreadProtectTiming(); }
void ControlPortCycleIO::clearSafeDoor() { gisSafeDoorOpen = 0; }
bool ControlPortCycleIO::ready() const { return m_port->ioThread() != nullptr; }

void ControlPortCycleIO::setVirtualInput(int bit, bool on)
{
    m_port->setVirtualInput(bit, on);
}

bool ControlPortCycleIO::inputBit(int bit)
{
    return m_port->inputWordBit(bit);
}

void ControlPortCycleIO::inputsChanged()
{
    m_port->SlotInputChange();
}

void ModbusCycleRegisters::write(int reg, unsigned short value)
{
    m_server->writeData(reg, value);
}

void ModbusCycleRegisters::writeRange(int start, const QVector<unsigned short>& values)
{
    m_server->writeData(start, values);
}

unsigned short ModbusCycleRegisters::readWritten(int reg)
{
    unsigned short v = 0;
    m_server->readData(reg, v);
    return v;
}

void connectCycle(MouldCycle* cycle, ControlPort* port, ModbusServer* server)
{
    if (port) {
        // The hook must not outlive the cycle it runs.
        const QPointer<MouldCycle> alive(cycle);
        port->setPollPassHook([alive] {
            if (alive)
                alive->Run();
        });
        QObject::connect(cycle, &QObject::destroyed, port, [port] { port->setPollPassHook({}); });
        QObject::connect(port, &ControlPort::sigIOChange, cycle, [cycle] { cycle->requestPass(1); },
                         Qt::QueuedConnection);
        QObject::connect(port, &ControlPort::sigOutputChange, cycle, &MouldCycle::onOutputChange);
        QObject::connect(port, &ControlPort::sigBoardLinkLost, cycle, &MouldCycle::boardLinkChanged);
    }
    if (server) {
        guardCounterClear(server);
        keepOneWriteInHand(server);
        qRegisterMetaType<QList<int>>("QList<int>");
        QObject::connect(server, &ModbusServer::sigWriteChangeFrom, cycle,
                         [cycle](QList<int> indexes, QString peer, QList<int> values) {
                             cycle->SlotModbusDataChange(indexes, values, peer);
                         },
                         Qt::QueuedConnection);
        QObject::connect(server, &ModbusServer::sigWriteAwaiting, cycle,
                         [cycle, server](QList<int> indexes, QString peer, quint64 ticket, QList<int> values) {
                             carryOutAwaitedWrite(cycle, server, indexes, values, peer, ticket);
                         },
                         Qt::QueuedConnection);
    }
}

void guardCounterClear(ModbusServer* server)
{
    server->setWriteGuard(
        [](int index) { return index != CycleRegisterMap::kClearCounters || !MouldCycle::clearRefusedNow(); });
    server->setAwaitedRegisters([](int index) { return index == CycleRegisterMap::kClearCounters; });
}

void keepOneWriteInHand(ModbusServer* server)
{
    server->setOneWriteInHand(true);
}

void carryOutAwaitedWrite(MouldCycle* cycle, ModbusServer* server, const QList<int>& indexes,
                          const QList<int>& values, const QString& peer, quint64 ticket)
{
    if (!server->takeAwaitedWrite(ticket))
        return; // answered already (its client gone, or taken too late): nothing of it is done
    // The server may go before the clear is settled (the program ends).
    const QPointer<ModbusServer> alive(server);
    cycle->SlotModbusDataChange(indexes, values, peer, [alive, ticket](bool done) {
        if (alive)
            alive->finishAwaitedWrite(ticket, done);
    });
}
