#include "countstore.h"

#include "atomicfile.h"
#include "cycleservices.h"
#include "initext.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace {

constexpr int kMaxListCount = 100000000;

const char kTurnKey[] = "turn";

// Eight whole numbers, an entry outside 0..kMaxListCount read as 0; false
// for anything else.
bool readList(const QVariant& value, int (&dst)[8])
{
    if (value.userType() != QMetaType::QStringList && value.userType() != QMetaType::QVariantList)
        return false;
    const QStringList l = value.toStringList();
    if (l.size() != 8)
        return false;
    for (int k = 0; k < 8; ++k) {
        bool ok = false;
        const qlonglong v = l[k].trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        dst[k] = (v >= 0 && v <= kMaxListCount) ? static_cast<int>(v) : 0;
    }
    return true;
}

// One whole number of the counters' range, taken as it is.
bool readCount(const QVariant& value, int* dst)
{
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList)
        return false;
    bool ok = false;
    *dst = value.toString().trimmed().toInt(&ok);
    return ok;
}

// The turn of a "count.ini" (its text) or of a journal (a JSON number);
// false when it is none: no whole number, or not below the limit.
bool readTurn(const QVariant& value, bool json, quint64* turn)
{
    bool ok = false;
    *turn = 0;
    if (json) {
        const double d = value.toDouble(&ok);
        ok = ok && value.userType() == QMetaType::Double && d >= 0 && d < double(CountStore::kTurnLimit)
             && d == std::floor(d);
        if (ok)
            *turn = quint64(d);
        return ok;
    }
    if (value.userType() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    const quint64 t = text.toULongLong(&ok);
    ok = ok && !text.isEmpty() && text.at(0).isDigit() && t < CountStore::kTurnLimit;
    if (ok)
        *turn = t;
    return ok;
}

// The turn a file names (none: a file written before turns), into the
// reading; the damage when it names one that is no turn.
void takeTurn(const QVariant& value, bool json, CountStore::Reading* r)
{
    if (!value.isValid())
        return;
    r->hasTurn = readTurn(value, json, &r->turn);
    if (!r->hasTurn && r->damage.isEmpty())
        r->damage = QStringLiteral("its turn \"%1\" is no whole number below 2^53").arg(value.toString());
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

ProductionCounts ProductionCounts::fromKeys(const QVariantMap& keys, QString* damage)
{
    ProductionCounts c;
    struct
    {
        const char* key;
        int (*list)[8];
        int* count;
    } const fields[] = {{"list_allnum", &c.all, nullptr},         {"list_failnum", &c.fail, nullptr},
                        {"gSyncNGNum", nullptr, &c.syncNG},        {"list_allcyclenum", &c.allCycle, nullptr},
                        {"list_failcyclenum", &c.failCycle, nullptr}, {"gSyncNGcycleNum", nullptr, &c.syncNGCycle}};
    damage->clear();
    for (const auto& f : fields) {
        const QVariant value = keys.value(QLatin1String(f.key));
        if (!value.isValid())
            *damage = QStringLiteral("the key %1 is missing").arg(QLatin1String(f.key));
        else if (f.list && !readList(value, *f.list))
            *damage = QStringLiteral("%1 is not a list of eight numbers").arg(QLatin1String(f.key));
        else if (f.count && !readCount(value, f.count))
            *damage = QStringLiteral("%1 is not a number").arg(QLatin1String(f.key));
        if (!damage->isEmpty())
            return ProductionCounts();
    }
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
    QByteArray bytes;
    QString error;
    r.state = AtomicFile::read(m_path, &bytes, &error);
    if (r.state == ReadState::Unreadable)
        qWarning().noquote() << "count.ini cannot be read:" << error;
    if (r.state != ReadState::Read)
        return r;
    const QVariantMap stored = IniText::parse(bytes);
    if (bytes.trimmed().isEmpty())
        r.damage = QStringLiteral("it is empty");
    else
        r.counts = ProductionCounts::fromKeys(stored, &r.damage);
    takeTurn(stored.value(QLatin1String(kTurnKey)), false, &r);
    if (r.damaged())
        r.counts = ProductionCounts();
    return r;
}

bool CountStore::write(const ProductionCounts& c, quint64 turn) const
{
    AtomicFile::makeFolder(QFileInfo(m_path).absolutePath());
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
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
    const QJsonObject o = doc.object();
    const QJsonValue counts = o.value(QStringLiteral("counts"));
    if (!doc.isObject())
        r.damage = QStringLiteral("it is no JSON object (%1)").arg(parsed.errorString());
    else if (!counts.isObject())
        r.damage = QStringLiteral("it holds no counts");
    else
        r.counts = ProductionCounts::fromKeys(counts.toObject().toVariantMap(), &r.damage);
    const QJsonValue turn = o.value(QLatin1String(kTurnKey));
    takeTurn(turn.isDouble() ? QVariant(turn.toDouble()) : turn.toVariant(), true, &r);
    if (r.damaged())
        r.counts = ProductionCounts();
    r.companion = o.value(QStringLiteral("companion")).toObject();
    return r;
}

bool CountStore::writeJournal(const ProductionCounts& counts, quint64 turn, const QJsonObject& companion) const
{
    QJsonObject o;
    o.insert(QLatin1String(kTurnKey), double(turn));
    o.insert(QStringLiteral("counts"), QJsonObject::fromVariantMap(counts.keys()));
    o.insert(QStringLiteral("companion"), companion);
    AtomicFile::makeFolder(QFileInfo(m_path).absolutePath());
    QString error;
    if (AtomicFile::write(journalPath(), QJsonDocument(o).toJson(QJsonDocument::Compact), &error))
        return true;
    qWarning().noquote() << "count journal cannot be written:" << error;
    return false;
}

bool CountStore::removeJournal() const
{
    return QFile::remove(journalPath()) || !QFileInfo::exists(journalPath());
}

CountStore::Newest CountStore::readNewest() const
{
    const Reading file = read();
    const Reading journal = readJournal();
    Newest n;
    n.fileDamage = file.damaged() ? file.damage : QString();
    n.journalDamage = journal.damaged() ? journal.damage : QString();
    n.turnSeen = qMax(file.turn, journal.turn);
    if (file.state == ReadState::Unreadable || journal.state == ReadState::Unreadable) {
        n.state = ReadState::Unreadable;
        return n;
    }
    const bool journalNewer = journal.whole() && (!file.whole() || (journal.hasTurn && journal.turn >= file.turn));
    n.fromJournal = journalNewer;
    if (journalNewer)
        n.reading = journal;
    else if (file.whole())
        n.reading = file;
    const bool anyRead = file.state == ReadState::Read || journal.state == ReadState::Read;
    n.state = anyRead ? ReadState::Read : ReadState::Missing;
    return n;
}

bool CountStore::keepAside(const Newest& found) const
{
    bool kept = true;
    const auto keep = [&kept](const QString& path, const QString& what) {
        QString error;
        const QString aside = AtomicFile::setAsideDamaged(path, &error);
        if (aside.isEmpty()) {
            qCritical().noquote() << "counters:" << path << "is damaged (" + what + ") and could not be kept aside:"
                                  << error << "; nothing is written over it";
            kept = false;
            return;
        }
        qWarning().noquote() << "counters:" << path << "is damaged (" + what + "); its bytes are kept as" << aside;
    };
    if (!found.fileDamage.isEmpty())
        keep(m_path, found.fileDamage);
    if (!found.journalDamage.isEmpty())
        keep(journalPath(), found.journalDamage);
    return kept;
}
