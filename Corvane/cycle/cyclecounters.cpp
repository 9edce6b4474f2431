// Production counters and their file, the statistics hand-over and the Modbus
// registers: what the cycle publishes and what a client commands. What goes
// out of the process waits for the counter writer: the counts shown are those
// it confirmed, and the reports wait in order for the counts made before them.

#include "mouldcycle.h"

#include "lanstr.h"
#include "wizardpara.h"

#include <QDebug>
#include <QDir>
#include <QThread>

QAtomicInt gAllNum[8];
QAtomicInt gFailNum[8];
QAtomicInt gAllCycleNum[8];
QAtomicInt gFailCycleNum[8];
QAtomicInt gSyncNGNum;
QAtomicInt gSyncNGCycleNum;
QAtomicInteger<quint64> gReportsMade;
QAtomicInteger<quint64> gReportsSent;

void MouldCycle::CountRead()
{
    const ProductionCounts c = m_counts.read();
    c.publish();
    c.publishWritten();
}

void MouldCycle::CountWrite()
{
    handCountsOver();
    countsWritten(m_countWriter->drain());
}

void MouldCycle::setCountCompanion(const CountWriter::Companion& companion)
{
    m_countWriter->setCompanion(companion);
    m_companionConfirmed = companion.confirmed;
}

void MouldCycle::setCountPrerequisite(const std::function<void()>& before)
{
    m_countWriter->setBeforeTurn(before);
}

void MouldCycle::writeCountsInBackground()
{
    makeCountWriter(true);
}

// The writer confirms its turns on its own thread; the cycle takes them on
// its own, in their order (without a background thread, at once).
void MouldCycle::makeCountWriter(bool background)
{
    m_countWriter.reset(new CountWriter(background));
    m_countWriter->setWrittenHandler([this](const CountWriter::Written& w) {
        if (QThread::currentThread() == thread())
            countsWritten(w);
        else
            QMetaObject::invokeMethod(this, [this, w] { countsWritten(w); }, Qt::QueuedConnection);
    });
}

// The counts go to the writer and the cycle goes on: the files are synced
// while the next input edge is answered. Turns that queue while the writer
// is busy are merged into one.
void MouldCycle::handCountsOver()
{
    m_countsToPost = false;
    m_postedTurn = m_countWriter->post(m_counts.path(), ProductionCounts::current());
}

// A turn is on the disk: its counters are shown (registers, the API, the
// screen), so is the companion's store written with them, and the reports
// that waited for it go out.
void MouldCycle::countsWritten(const CountWriter::Written& w)
{
    if (w.turn <= m_writtenTurn)
        return;
    m_writtenTurn = w.turn;
    const bool changed = !(w.counts == ProductionCounts::written());
    w.counts.publishWritten();
    writeStatisticsToModbus();
    if (changed)
        m_s.ui->repaint();
    if (m_companionConfirmed)
        m_companionConfirmed(w.turn);
    sendReports();
}

bool MouldCycle::reportsWait() const
{
    return m_batchDepth > 0 || !m_reports.empty() || m_writtenTurn < m_postedTurn;
}

void MouldCycle::report(std::function<void()> fn)
{
    if (!fn)
        return;
    const quint64 seq = gReportsMade.fetchAndAddOrdered(1) + 1;
    if (m_batchDepth > 0) {
        m_batch.emplace_back(seq, std::move(fn));
    } else if (!reportsWait()) {
        fn();
        gReportsSent.storeRelease(seq);
    } else {
        m_reports.push_back({m_postedTurn, seq, std::move(fn)});
    }
}

void MouldCycle::sendReports()
{
    if (m_sendingReports)
        return;
    m_sendingReports = true;
    while (!m_reports.empty() && m_reports.front().turn <= m_writtenTurn) {
        const Report r = std::move(m_reports.front());
        m_reports.pop_front();
        r.fn();
        if (r.seq)
            gReportsSent.storeRelease(r.seq);
    }
    m_sendingReports = false;
}

MouldCycle::ReportedState MouldCycle::liveState() const
{
    return {runState, screenState, curDetect};
}

MouldCycle::ReportedState MouldCycle::reportedState() const
{
    return reportsWait() ? m_reportedState : liveState();
}

// The state told outside stays the one before the judgement until its
// reports go out.
void MouldCycle::beginReportBatch()
{
    if (m_batchDepth == 0 && !reportsWait())
        m_reportedState = liveState();
    ++m_batchDepth;
}

void MouldCycle::endReportBatch()
{
    if (--m_batchDepth > 0)
        return;
    if (m_countsToPost)
        handCountsOver();
    for (auto& b : m_batch)
        m_reports.push_back({m_postedTurn, b.first, std::move(b.second)});
    m_batch.clear();
    m_reports.push_back({m_postedTurn, 0, [this, s = liveState()] { m_reportedState = s; }});
    sendReports();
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
    m_registers.writeStatistics(ProductionCounts::written(), m_views.size());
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

// The cleared counters are shown (the registers among them) once they are
// on the disk.
void MouldCycle::clearCounters(const QString& from)
{
    qInfo() << "clear count";
    ProductionCounts().publish();
    CountWrite();
    record(from.isEmpty() ? lanStr(255) : lanStr(255) + QStringLiteral(" (") + from + QLatin1Char(')'),
           QStringLiteral("operate"));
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
