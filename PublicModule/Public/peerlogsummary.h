#pragma once
// What peers cause in bulk (requests, connections, refusals) goes into the
// diagnostic log as counts: of each kind of event from each address the
// first is logged with its own line, the others are counted and reported at
// most once a period ("HTTP API requests for /x: 1234 more from 10.0.0.5 in
// the last 60 s"). One peer asking as fast as it can thus adds a few lines a
// minute, not one per ask, and nothing it causes goes uncounted: what is
// left is reported when its period has passed (report), when its owner
// stops (reportAll) and when the program ends (reportEverywhere: the end
// runs no destructor). At most kMaxEntries kinds and addresses are told
// apart at once; beyond them an address's events are counted with those of
// "other addresses". Periods are measured on the monotonic clock. Any
// thread.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class PeerLogSummary
{
public:
    static constexpr qint64 kDefaultPeriodMs = 60000;
    static constexpr int kMaxEntries = 1024;

    explicit PeerLogSummary(qint64 periodMs = kDefaultPeriodMs);
    ~PeerLogSummary();
    PeerLogSummary(const PeerLogSummary&) = delete;
    PeerLogSummary& operator=(const PeerLogSummary&) = delete;

    // Counts an event of the kind (the subject of its summary line, such as
    // "modbus connects") from the address. True when the event's own line is
    // due: the caller logs it. A warning kind has its summary logged as a
    // warning.
    bool count(const QString& kind, const QString& address, bool warning = false);
    // Logs the counts whose period has passed since their kind's last line
    // from that address; the milliseconds until the next is due (-1: none).
    qint64 report();
    // Logs every count not yet reported and starts afresh.
    void reportAll();
    // reportAll of every summary there is (the program's end).
    static void reportEverywhere();

private:
    struct Entry
    {
        QString kind;
        QString address;
        bool warning = false;
        qint64 unreported = 0;
        qint64 lastLineMs = 0; // its own line's or its last summary's
    };
    static qint64 clockMs(); // monotonic
    QString summaryOf(const Entry& e, qint64 nowMs) const;
    // Forgets the entries with nothing to report whose period has passed.
    void forgetQuiet(qint64 nowMs);
    static void log(const QStringList& lines, const QStringList& warnings);

    const qint64 m_periodMs;
    QMutex m_mutex; // guards the rest
    QHash<QString, Entry> m_entries; // by kind and address
    qint64 m_nextDueMs = -1;         // the first summary due, -1: none
    qint64 m_forgotMs = -1;          // when forgetQuiet last looked
};
