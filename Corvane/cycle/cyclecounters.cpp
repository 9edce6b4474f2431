// Production counters and their file, the statistics hand-over and the Modbus
// registers: what the cycle publishes and what a client commands. What goes
// out of the process with the counts passes the report gate (reportgate.h),
// which says what waits for the counter writer and what does not.

#include "mouldcycle.h"

#include "lanstr.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QDebug>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <climits>
#include <utility>

QAtomicInt gAllNum[8];
QAtomicInt gFailNum[8];
QAtomicInt gAllCycleNum[8];
QAtomicInt gFailCycleNum[8];
QAtomicInt gSyncNGNum;
QAtomicInt gSyncNGCycleNum;

void MouldCycle::CountRead()
{
    CountStore::Newest found = m_counts.readNewest();
    // A damaged file that cannot be kept aside is left as one that could not
    // be read: nothing is written over it, and it is tried again.
    const bool keptAside = found.state == CountStore::ReadState::Read && found.damaged();
    if (keptAside && !m_counts.keepAside(found))
        found.state = CountStore::ReadState::Unreadable;
    if (found.state == CountStore::ReadState::Unreadable) {
        if (!m_countsUnread) {
            m_countsUnread = true;
            ProductionCounts().publish(); // what is counted from now on
            m_gate.countsUnread();
            // The operator is told what is so: the counts could not be read.
            m_s.ui->showCountsUnread(true);
            m_countReadTimer->start(kCountReadRetryMs);
        }
        return;
    }
    m_countReadTimer->stop();
    m_countWriter->countAbove(m_counts.path(), found.turnSeen);
    if (found.countsLost()) {
        qWarning().noquote() << "counters: the saved counts could not be read; counting starts from zero";
        m_s.ui->showCountsLost();
    }
    const ProductionCounts& stored = found.reading.counts;
    if (m_countsUnread) {
        m_countsUnread = false;
        m_gate.countsRead();
        m_s.ui->showCountsUnread(false);
        stored.plus(ProductionCounts::current()).publish();
        qInfo().noquote() << "counters: count.ini is read; the counts made meanwhile go on top of it";
        handCountsOver();
        return;
    }
    stored.publish();
    stored.publishWritten();
    // What the disk holds is settled at once: the journal's turn, or the
    // counts above a damaged file's turn.
    if (found.fromJournal || keptAside)
        handCountsOver();
}

void MouldCycle::CountWrite()
{
    handCountsOver();
    const CountWriter::Written w = m_countWriter->drain(CountWriter::kStopWaitMs);
    m_gate.written(w.turn, w.counts);
}

void MouldCycle::CountPost()
{
    handCountsOver();
}

void MouldCycle::setCountCompanion(const CountWriter::Companion& companion)
{
    m_countWriter->setCompanion(companion);
    m_gate.setCompanionConfirmed(companion.confirmed);
}

void MouldCycle::setCountPrerequisite(const std::function<void()>& before)
{
    m_countWriter->setBeforeTurn(before);
}

void MouldCycle::writeCountsInBackground()
{
    makeCountWriter(true);
}

// The writer tells its turns on its own thread; the cycle takes them on its
// own, in their order (without a background thread, at once).
void MouldCycle::makeCountWriter(bool background)
{
    m_countWriter.reset(new CountWriter(background));
    // A clear's records are opened here, not on the cycle's thread: the
    // end of the program waits for the writers there.
    m_countWriter->setWrittenHandler([this, records = m_clearRecords](const CountWriter::Written& w) {
        records->landed(w.turn);
        onCycleThread([this, w] { m_gate.written(w.turn, w.counts); });
    });
    m_countWriter->setRefusedHandler([this](quint64 turn) { onCycleThread([this, turn] { m_gate.refused(turn); }); });
}

void MouldCycle::onCycleThread(std::function<void()> fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// What the gate lets out: the counts shown (registers, the API, the screen)
// and the operator's notice.
void MouldCycle::makeGateOutlets()
{
    ReportGate::Outlets out;
    out.showCounts = [this](const ProductionCounts& c) {
        const bool changed = !(c == ProductionCounts::written());
        c.publishWritten();
        writeStatisticsToModbus();
        if (changed)
            m_s.ui->repaint();
    };
    out.memoryCounts = [this] { return countsWithoutClear(); };
    out.tellRefused = [this](bool on) { m_s.ui->showCountsRefused(on); };
    out.watchWrite = [this](bool on) {
        if (on)
            m_writeBoundTimer->start(ReportGate::kWriteBoundMs);
        else
            m_writeBoundTimer->stop();
    };
    out.turnSettled = [this](quint64 turn, bool onDisk) { settleClear(turn, onDisk); };
    m_gate.setOutlets(out);
}

// The counts go to the writer and the cycle goes on: the files are synced
// while the next input edge is answered. Turns that queue while the writer
// is busy are merged into one.
quint64 MouldCycle::handCountsOver()
{
    m_countsToPost = false;
    const ProductionCounts counts = ProductionCounts::current();
    if (m_countsUnread) {
        m_gate.countedUnread(counts);
        return 0;
    }
    const quint64 turn = m_countWriter->post(m_counts.path(), counts);
    m_gate.posted(turn);
    return turn;
}

void MouldCycle::report(std::function<void()> fn)
{
    m_gate.report(std::move(fn));
}

MouldCycle::ReportedState MouldCycle::reportedState() const
{
    return {runState, screenState, curDetect};
}

void MouldCycle::beginReportBatch()
{
    m_gate.beginBatch();
}

void MouldCycle::endReportBatch()
{
    if (m_gate.endingBatch() && m_countsToPost)
        handCountsOver();
    m_gate.endBatch();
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

void MouldCycle::SlotModbusDataChange(const QList<int>& indexes, const QList<int>& values, const QString& peer,
                                      ClearDone done)
{
    if (deferWhileJudging([this, indexes, values, peer, done] { SlotModbusDataChange(indexes, values, peer, done); }))
        return;
    const QString from = peer.isEmpty() ? QStringLiteral("Modbus") : QStringLiteral("Modbus ") + peer;
    if (!m_s.io->ready()) {
        qWarning() << "Modbus write before start-up has finished is ignored" << indexes;
        if (done)
            done(false);
        return;
    }
    bool inputChanged = false;
    QStringList inputRecords;
    for (int i = 0; i < indexes.size(); ++i) {
        const int idx = indexes.at(i);
        const int value = values.value(i);
        if (idx == CycleRegisterMap::kClearCounters) {
            clearCounters(from, std::exchange(done, ClearDone()));
        } else if (idx == CycleRegisterMap::kSwitchGroup) {
            const int n = value;
            if (n == gpWPara->curGroupIndex) {
                writeChangedNothing(peer, idx, value);
                continue;
            }
            qInfo() << "change paramgroup";
            switchGroup(n, from);
        } else if (idx >= CycleRegisterMap::kFirstVirtualInput
                   && idx < CycleRegisterMap::kFirstVirtualInput + CycleRegisterMap::kVirtualInputs) {
            const int input = idx - CycleRegisterMap::kFirstVirtualInput;
            const bool on = value != 0;
            // The level the clients last wrote, written again: a 0 leaves the
            // input as the board has it, a 1 while the input is still up from
            // the last 1 makes no new edge. A 1 after the board took the input
            // down again is a new pulse, as it always was.
            if (bool(m_virtualInputs & (1 << input)) == on && (!on || m_s.io->inputBit(input))) {
                writeChangedNothing(peer, idx, value);
                continue;
            }
            m_virtualInputs = on ? m_virtualInputs | (1 << input) : m_virtualInputs & ~(1 << input);
            qInfo() << "inputIndex" << input << ", value" << value;
            m_s.io->setVirtualInput(input, on);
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
    if (done)
        done(true); // nothing in it waits for the disk
}

void MouldCycle::writeChangedNothing(const QString& peer, int index, int value)
{
    // The client's address without its port: a master that reconnects is
    // counted as one.
    const int colon = peer.lastIndexOf(QLatin1Char(':'));
    const QString address = colon > 0 ? peer.left(colon) : peer;
    if (m_writeLog.count(QStringLiteral("modbus writes that change nothing"), address))
        qInfo().noquote() << QStringLiteral("modbus write from %1: register %2 = %3 changes nothing")
                                 .arg(peer.isEmpty() ? QStringLiteral("a client") : peer)
                                 .arg(index)
                                 .arg(value);
    if (!m_writeLogTimer->isActive())
        reportClientWrites();
}

void MouldCycle::reportClientWrites()
{
    const qint64 next = m_writeLog.report();
    if (next >= 0)
        m_writeLogTimer->start(int(qMin<qint64>(next + 1, INT_MAX)));
}

// A switch on its way takes no second one: the same group joins it, another
// is refused; a peer asking again and again is logged once.
bool MouldCycle::askedFirst(const QString& group, const QString& from)
{
    const ParamGroupSwitch::SwitchAsk ask = ParamGroupSwitch::askSwitch(group);
    if (ask == ParamGroupSwitch::SwitchAsk::First)
        return true;
    if (std::exchange(m_secondSwitchLogged, true))
        return false;
    if (ask == ParamGroupSwitch::SwitchAsk::Joins)
        qInfo().noquote() << QStringLiteral("%1: the switch to the parameter group %2 joins the one on its way; further "
                                            "asks are not logged")
                                 .arg(from, group);
    else
        qWarning().noquote() << QStringLiteral("%1: the switch to the parameter group %2 is refused: a switch to "
                                               "another group is on its way; further asks are not logged")
                                    .arg(from, group);
    return false;
}

void MouldCycle::switchGroup(int n, const QString& from, bool asked)
{
    ParamGroupSwitch::Group group;
    if (!m_groups.find(n, &group)) {
        if (asked)
            ParamGroupSwitch::switchNotCarriedOut(m_groups.nameAtIndex(n));
        return;
    }
    if (!asked && !askedFirst(group.name, from))
        return;
    // Told from here on while the disk holds the group's files.
    ParamGroupSwitch::restartAsked();
    gpWPara->curGroupIndex = n;
    gpWPara->postSaveAddFile();
    record(ParamGroupSwitch::restoredRecordText(group.name) + QStringLiteral(" (") + from + QLatin1Char(')'),
           QStringLiteral("operate"));
    // Handed over, not waited for: the counters, the statistics and the
    // records go to their writers, the databases of this thread close.
    m_s.ui->flushAll();
    CountPost();
    m_s.records->releaseDB();
    // The copy goes to the settings store's thread after the group index,
    // and the device restarts once it and the writes before it have landed:
    // the cycle, the interlock, Modbus and the API go on while the disk
    // takes them. An incomplete copy is told as the screen's restore tells it.
    const ParamGroupSwitch groups = m_groups;
    const int cameras = m_views.size();
    const int detects = gDNum;
    const QString target = QDir::currentPath();
    ParameterManager::getInstance()->settingsStore().post(
        64 * 1024, [groups, group, cameras, detects, target] { return groups.install(group, cameras, detects, target); },
        [](bool complete) { ParamGroupSwitch::restartAfterInstall(complete); });
}
