// Production counters and their file, the statistics hand-over and the Modbus
// registers: what the cycle publishes and what a client commands.

#include "mouldcycle.h"

#include "lanstr.h"
#include "wizardpara.h"

#include <QDebug>
#include <QDir>

QAtomicInt gAllNum[8];
QAtomicInt gFailNum[8];
QAtomicInt gAllCycleNum[8];
QAtomicInt gFailCycleNum[8];
QAtomicInt gSyncNGNum;
QAtomicInt gSyncNGCycleNum;

void MouldCycle::CountRead()
{
    m_counts.read().publish();
}

void MouldCycle::CountWrite()
{
    handCountsOver();
    m_countWriter->drain();
}

void MouldCycle::setCountCompanion(const CountWriter::Companion& companion)
{
    m_countWriter->setCompanion(companion);
}

// Whatever was counted goes to the writer at once and the cycle goes on: the
// files are synced while the next input edge is answered. Within a second of
// the last hand-over the counts wait until that second is over and go then,
// as they are by that time: the files are written at most once a second.
void MouldCycle::postCounts()
{
    const qint64 now = m_s.timers->monotonicMs();
    const qint64 due = m_lastCountPostMs + kCountPostIntervalMs;
    if (m_lastCountPostMs >= 0 && now < due) {
        if (!m_countPostTimer->isActive())
            m_countPostTimer->start(int(due - now));
        return;
    }
    handCountsOver();
}

void MouldCycle::handCountsOver()
{
    m_countPostTimer->stop();
    m_lastCountPostMs = m_s.timers->monotonicMs();
    m_countWriter->post(m_counts.path(), ProductionCounts::current());
}

void MouldCycle::AddStatistics()
{
    if (deferWhileJudging([this] { AddStatistics(); }))
        return;
    QList<bool> ok;
    for (CycleView* v : m_views)
        ok << v->passed();
    const int hour = m_s.timers->now().time().hour();
    const bool lastDetect = slotOf(curDetect) == lastSlot();
    emit sendRecord(curDetect, hour, ok, lastDetect);
    m_s.stats->addRecord(curDetect, hour, ok, lastDetect);
}

void MouldCycle::writeStatisticsToModbus()
{
    m_registers.writeStatistics(ProductionCounts::current(), m_views.size());
}

void MouldCycle::writeDetectResultToModbus()
{
    if (deferWhileJudging([this] { writeDetectResultToModbus(); }))
        return;
    m_registers.writeDetectResults(m_views, curDetect);
}

void MouldCycle::onOutputChange(int mask)
{
    m_registers.writeOutputs(mask);
}

void MouldCycle::SlotModbusDataChange(const QList<int>& indexes, const QString& peer)
{
    if (deferWhileJudging([this, indexes, peer] { SlotModbusDataChange(indexes, peer); }))
        return;
    qInfo() << "SlotModbusDataChange";
    const QString from = peer.isEmpty() ? QStringLiteral("Modbus") : QStringLiteral("Modbus ") + peer;
    if (!m_s.io->ready()) {
        qWarning() << "Modbus write before start-up has finished is ignored" << indexes;
        return;
    }
    bool inputChanged = false;
    QStringList inputRecords;
    for (int idx : indexes) {
        if (idx == CycleRegisterMap::kClearCounters) {
            clearCounters(from);
        } else if (idx == CycleRegisterMap::kSwitchGroup) {
            qInfo() << "change paramgroup";
            const int n = m_registers.written(CycleRegisterMap::kSwitchGroup);
            if (n == gpWPara->curGroupIndex) {
                qInfo() << "paramgroup index is same" << ", index is" << n;
                continue;
            }
            switchGroup(n, from);
        } else if (idx >= CycleRegisterMap::kFirstVirtualInput
                   && idx < CycleRegisterMap::kFirstVirtualInput + CycleRegisterMap::kVirtualInputs) {
            const int input = idx - CycleRegisterMap::kFirstVirtualInput;
            const int value = m_registers.written(idx);
            qInfo() << "inputIndex" << input << ", value" << value;
            m_s.io->setVirtualInput(input, value != 0);
            inputRecords << QStringLiteral("Modbus input %1 = %2 (%3)").arg(input + 1).arg(value ? 1 : 0).arg(from);
            inputChanged = true;
        }
    }
    // The next board poll replaces the input word: the pass must see the
    // virtual inputs before anything slow (the records) runs.
    if (inputChanged)
        m_s.io->inputsChanged();
    for (const QString& text : qAsConst(inputRecords))
        record(text, QStringLiteral("operate"));
}

void MouldCycle::clearCounters(const QString& from)
{
    qInfo() << "clear count";
    ProductionCounts().publish();
    writeStatisticsToModbus();
    record(from.isEmpty() ? lanStr(255) : lanStr(255) + QStringLiteral(" (") + from + QLatin1Char(')'),
           QStringLiteral("operate"));
    CountWrite();
}

void MouldCycle::switchGroup(int n, const QString& from)
{
    ParamGroupSwitch::Group group;
    if (!m_groups.find(n, &group))
        return;
    gpWPara->curGroupIndex = n;
    gpWPara->SaveAddFile();
    record(ParamGroupSwitch::restoredRecordText(group.name) + QStringLiteral(" (") + from + QLatin1Char(')'),
           QStringLiteral("operate"));
    m_s.ui->flushAll();
    CountWrite();
    m_s.records->releaseDB();
    m_groups.install(group, m_views.size(), gDNum, QDir::currentPath());
    ParamGroupSwitch::restartDevice();
}
