#include "countstore.h"

#include "atomicfile.h"
#include "cycleservices.h"
#include "initext.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

namespace {

constexpr int kMaxListCount = 100000000;

const char* const kKeys[] = {"list_allnum", "list_failnum", "gSyncNGNum",
                             "list_allcyclenum", "list_failcyclenum", "gSyncNGcycleNum"};
const char kTurnKey[] = "turn";

void readList(const QVariantMap& keys, const char* key, int (&dst)[8])
{
    const QStringList l = keys.value(QLatin1String(key)).toStringList();
    for (int k = 0; k < l.size() && k < 8; ++k) {
        bool ok = false;
        const qlonglong v = l[k].trimmed().toLongLong(&ok);
        dst[k] = (ok && v >= 0 && v <= kMaxListCount) ? static_cast<int>(v) : 0;
    }
}

QStringList listOf(const int (&src)[8])
{
    QStringList l;
    for (int v : src)
        l << QString::number(v);
    return l;
}

void load(QAtomicInt (&src)[8], int (&dst)[8])
{
    for (int k = 0; k < 8; ++k)
        dst[k] = src[k].loadAcquire();
}

void store(const int (&src)[8], QAtomicInt (&dst)[8])
{
    for (int k = 0; k < 8; ++k)
        dst[k].storeRelease(src[k]);
}

// One set of counters as atomics: the live ones (the globals) or those on the disk.
struct CounterSet
{
    QAtomicInt (&all)[8];
    QAtomicInt (&fail)[8];
    QAtomicInt (&allCycle)[8];
    QAtomicInt (&failCycle)[8];
    QAtomicInt& syncNG;
    QAtomicInt& syncNGCycle;
};

CounterSet liveSet()
{
    return {gAllNum, gFailNum, gAllCycleNum, gFailCycleNum, gSyncNGNum, gSyncNGCycleNum};
}

CounterSet writtenSet()
{
    static QAtomicInt all[8], fail[8], allCycle[8], failCycle[8], syncNG, syncNGCycle;
    return {all, fail, allCycle, failCycle, syncNG, syncNGCycle};
}

ProductionCounts loadSet(const CounterSet& s)
{
    ProductionCounts c;
    load(s.all, c.all);
    load(s.fail, c.fail);
    load(s.allCycle, c.allCycle);
    load(s.failCycle, c.failCycle);
    c.syncNG = s.syncNG.loadAcquire();
    c.syncNGCycle = s.syncNGCycle.loadAcquire();
    return c;
}

void storeSet(const ProductionCounts& c, const CounterSet& s)
{
    store(c.all, s.all);
    store(c.fail, s.fail);
    store(c.allCycle, s.allCycle);
    store(c.failCycle, s.failCycle);
    s.syncNG.storeRelease(c.syncNG);
    s.syncNGCycle.storeRelease(c.syncNGCycle);
}

} // namespace

ProductionCounts ProductionCounts::current()
{
    return loadSet(liveSet());
}

void ProductionCounts::publish() const
{
    storeSet(*this, liveSet());
}

ProductionCounts ProductionCounts::written()
{
    return loadSet(writtenSet());
}

void ProductionCounts::publishWritten() const
{
    storeSet(*this, writtenSet());
}

int ProductionCounts::maxAllCycle() const
{
    int m = 0;
    for (int v : allCycle)
        m = qMax(m, v);
    return m;
}

bool ProductionCounts::operator==(const ProductionCounts& o) const
{
    return std::equal(std::begin(all), std::end(all), std::begin(o.all))
           && std::equal(std::begin(fail), std::end(fail), std::begin(o.fail))
           && std::equal(std::begin(allCycle), std::end(allCycle), std::begin(o.allCycle))
           && std::equal(std::begin(failCycle), std::end(failCycle), std::begin(o.failCycle))
           && syncNG == o.syncNG && syncNGCycle == o.syncNGCycle;
}

CountStore::CountStore(const QString& path) : m_path(path)
{
}

QVariantMap ProductionCounts::keys() const
{
    return {{QStringLiteral("list_allnum"), listOf(all)},
            {QStringLiteral("list_failnum"), listOf(fail)},
            {QStringLiteral("gSyncNGNum"), syncNG},
            {QStringLiteral("list_allcyclenum"), listOf(allCycle)},
            {QStringLiteral("list_failcyclenum"), listOf(failCycle)},
            {QStringLiteral("gSyncNGcycleNum"), syncNGCycle}};
}

ProductionCounts ProductionCounts::fromKeys(const QVariantMap& keys)
{
    ProductionCounts c;
    readList(keys, "list_allnum", c.all);
    readList(keys, "list_failnum", c.fail);
    readList(keys, "list_allcyclenum", c.allCycle);
    readList(keys, "list_failcyclenum", c.failCycle);
    c.syncNG = keys.value(QStringLiteral("gSyncNGNum"), 0).toInt();
    c.syncNGCycle = keys.value(QStringLiteral("gSyncNGcycleNum"), 0).toInt();
    return c;
}

ProductionCounts ProductionCounts::plus(const ProductionCounts& more) const
{
    ProductionCounts sum = *this;
    for (int k = 0; k < 8; ++k) {
        sum.all[k] += more.all[k];
        sum.fail[k] += more.fail[k];
        sum.allCycle[k] += more.allCycle[k];
        sum.failCycle[k] += more.failCycle[k];
    }
    sum.syncNG += more.syncNG;
    sum.syncNGCycle += more.syncNGCycle;
    return sum;
}

QString CountStore::journalPath(const QString& countPath)
{
    return countPath + QStringLiteral(".journal");
}

CountStore::Reading CountStore::read() const
{
    Reading r;
    QVariantMap stored;
    QString error;
    r.state = IniText::read(m_path, &stored, &error);
    if (r.state == ReadState::Unreadable)
        qWarning().noquote() << "count.ini cannot be read:" << error;
    QVariantMap keys;
    for (const char* key : kKeys)
        if (stored.contains(QLatin1String(key)))
            keys.insert(QLatin1String(key), stored.value(QLatin1String(key)));
    r.counts = ProductionCounts::fromKeys(keys);
    r.turn = stored.value(QLatin1String(kTurnKey)).toULongLong();
    return r;
}

bool CountStore::write(const ProductionCounts& c, quint64 turn) const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QVariantMap keys = c.keys();
    keys.insert(QLatin1String(kTurnKey), turn);
    QString error;
    if (AtomicFile::write(m_path, IniText::encode(keys), &error))
        return true;
    qWarning().noquote() << "count.ini cannot be written:" << error;
    return false;
}

CountStore::Reading CountStore::readJournal() const
{
    Reading r;
    QByteArray bytes;
    QString error;
    r.state = AtomicFile::read(journalPath(), &bytes, &error);
    if (r.state == ReadState::Unreadable)
        qWarning().noquote() << "count journal cannot be read:" << error;
    if (r.state != ReadState::Read)
        return r;
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    const QJsonValue counts = o.value(QStringLiteral("counts"));
    r.damaged = !counts.isObject();
    r.counts = ProductionCounts::fromKeys(counts.toObject().toVariantMap());
    r.turn = quint64(o.value(QLatin1String(kTurnKey)).toDouble());
    r.companion = o.value(QStringLiteral("companion")).toObject();
    return r;
}

bool CountStore::writeJournal(const ProductionCounts& counts, quint64 turn, const QJsonObject& companion) const
{
    QJsonObject o;
    o.insert(QLatin1String(kTurnKey), double(turn));
    o.insert(QStringLiteral("counts"), QJsonObject::fromVariantMap(counts.keys()));
    o.insert(QStringLiteral("companion"), companion);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString error;
    if (AtomicFile::write(journalPath(), QJsonDocument(o).toJson(QJsonDocument::Compact), &error))
        return true;
    qWarning().noquote() << "count journal cannot be written:" << error;
    return false;
}

void CountStore::setJournalAside() const
{
    qWarning().noquote() << "count journal unreadable, left aside:" << journalPath();
    QFile::rename(journalPath(), journalPath() + QStringLiteral(".unreadable"));
}

bool CountStore::removeJournal() const
{
    return QFile::remove(journalPath()) || !QFileInfo::exists(journalPath());
}

CountStore::Reading CountStore::readNewest(bool* fromJournal) const
{
    const Reading file = read();
    const Reading journal = readJournal();
    const bool journalNewer = journal.state == ReadState::Read && !journal.damaged
                              && (file.state == ReadState::Missing || journal.turn >= file.turn);
    if (fromJournal)
        *fromJournal = journalNewer && file.state != ReadState::Unreadable;
    if (file.state == ReadState::Unreadable || journal.state == ReadState::Unreadable) {
        Reading unread;
        unread.state = ReadState::Unreadable;
        return unread;
    }
    return journalNewer ? journal : file;
}
