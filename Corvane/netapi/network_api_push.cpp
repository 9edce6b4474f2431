// Subscriber pushes: the registration route, the subscriber list and its
// file "subscriber.ini", the cycle and picture pushes, handed to the publish
// lanes (publishlanes.h), one per subscriber.

#include "initext.h"
#include "network.h"
#include "network_api.h"
#include "placeshare.h"
#include "publictools.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace {

const char kGroupsKey[] = "subscriber_groups";
const char kInfoTopic[] = "detected_info";
const char kPictureTopic[] = "detected_picture";

// The address becomes the push URL's host: only a dotted IPv4 literal.
bool isIpv4Literal(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    QHostAddress a;
    return dotted.match(text).hasMatch() && a.setAddress(text) && a.protocol() == QAbstractSocket::IPv4Protocol;
}

// 0 unless the value is a JSON number with an integral value.
int portOf(const QJsonValue& v)
{
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < INT_MIN || d > INT_MAX)
        return 0;
    return int(d);
}

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

// ------------------------------------------------------------------ the subscriber list

void NetWorkApi_Server::loadSubscribers()
{
    QMutexLocker lock(&subscriberMutex);
    const QString file = context->workspace + QStringLiteral("subscriber.ini");
    m_subscriberFile = std::make_unique<LatestFileWriter>(file, QStringLiteral("subscriber pushes: the list cannot be written:"));
    QString error;
    m_subscribersRead = readSubscribersLocked(&error);
    if (!m_subscribersRead)
        qWarning().noquote() << "subscriber pushes: the list cannot be read, nothing is written over it until it is:"
                             << error;
}

bool NetWorkApi_Server::readSubscribersLocked(QString* error)
{
    QVariantMap keys;
    if (IniText::read(m_subscriberFile->path(), &keys, error) == AtomicFile::ReadState::Unreadable)
        return false;
    m_storedSubscribers = keys.value(QLatin1String(kGroupsKey)).toMap();
    const QVariantMap meanwhile = subscribers;
    subscribers = m_storedSubscribers;
    for (auto it = meanwhile.constBegin(); it != meanwhile.constEnd(); ++it)
        subscribers.insert(it.key(), it.value());
    return true;
}

// The API's and the pushes' threads never wait for the disk: the list goes
// to the file on a writer thread of its own. A list the disk refused is
// handed over again with the next change or push.
void NetWorkApi_Server::storeSubscribersLocked()
{
    if (!m_subscriberFile)
        return;
    if (!m_subscribersRead) {
        m_subscribersRead = readSubscribersLocked(nullptr);
        if (!m_subscribersRead)
            return;
        qInfo().noquote() << "subscriber pushes: the list is read now";
    }
    if (subscribers == m_storedSubscribers && !m_subscriberFile->failing())
        return;
    m_subscriberFile->write(IniText::encode({{QLatin1String(kGroupsKey), subscribers}}));
    m_storedSubscribers = subscribers;
}

bool NetWorkApi_Server::settleSubscriberFile(int timeoutMs)
{
    return !m_subscriberFile || m_subscriberFile->settle(timeoutMs);
}

bool NetWorkApi_Server::pruneSubscribersLocked(qint64 now)
{
    bool dropped = false;
    const QStringList keys = subscribers.keys();
    for (const QString& key : keys) {
        if (now - subscribers.value(key).toLongLong() > kSubscriberLifeMs) {
            subscribers.remove(key);
            m_subscriberAskers.remove(key);
            dropped = true;
        }
    }
    return dropped;
}

QList<NetWorkApi_Server::Skt_Session> NetWorkApi_Server::getSubscriber_FromTopic(const QString& topic)
{
    QList<Skt_Session> out;
    if (!context || !context->workApiFunc)
        return out;
    QMutexLocker lock(&subscriberMutex);
    pruneSubscribersLocked(context->timing().wallNow());
    for (auto it = subscribers.constBegin(); it != subscribers.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char(';'), Qt::KeepEmptyParts);
        if (parts.size() != 3 || parts.at(2) != topic)
            continue;
        const Skt_Session s{parts.at(0), parts.at(1).toInt()};
        if (!s.address.isEmpty() && s.port != -1)
            out.append(s);
    }
    storeSubscribersLocked();
    return out;
}

QVariantMap NetWorkApi_Server::subscriberMap() const
{
    QMutexLocker lock(&subscriberMutex);
    return subscribers;
}

void NetWorkApi_Server::httpapi__subscriber_baseinfo(const CTask_FormData_Mongoose& formdata)
{
    if (postToOwnThread("httpapi__subscriber_baseinfo", formdata))
        return;
    const Guard guard = guardOf(formdata);
    if (refusedByFrame(formdata))
        return;
    // A body without "subscriber" registers nothing and still gets the list.
    const QJsonArray elements = formdata.json.value(QStringLiteral("subscriber")).toArray();
    QStringList registered, refused, skipped;
    {
        QMutexLocker lock(&subscriberMutex);
        const qint64 now = context->timing().wallNow();
        // (expired entries hold no place)
        pruneSubscribersLocked(now);
        for (const QJsonValue& v : elements) {
            const QJsonObject e = v.toObject();
            if (!e.contains(QStringLiteral("subscriber_ip")) || !e.contains(QStringLiteral("subscriber_port")))
                continue;
            const QString address = e.value(QStringLiteral("subscriber_ip")).toString();
            const QString topic = e.value(QStringLiteral("subscriber_topic")).toString();
            if (!isIpv4Literal(address)) {
                skipped << address;
                continue;
            }
            if (!topic.contains(QLatin1String(kInfoTopic)) && !topic.contains(QLatin1String(kPictureTopic)))
                continue;
            const QString key = address + QLatin1Char(';') + QString::number(portOf(e.value(QStringLiteral("subscriber_port"))))
                                + QLatin1Char(';') + topic;
            const bool listed = subscribers.contains(key);
            if (!listed && subscribers.size() >= kSubscriberLimit && !makeSubscriberRoomLocked(formdata.peer_ip)) {
                refused << key;
                continue;
            }
            subscribers.insert(key, now);
            // Asking again renews an entry (its hour starts anew) and leaves it
            // the address that first asked for it, or the subscriber's own once
            // that asks: handed to any asker, a peer could count another's
            // entries as its own and have them dropped for those it asks for
            // from a second address, despite the share.
            if (!listed || formdata.peer_ip == address)
                m_subscriberAskers.insert(key, formdata.peer_ip);
            registered << key;
        }
        storeSubscribersLocked();
    }
    logRegistration(formdata.peer_ip, registered, refused, skipped);
    // The registered keys, and those refused because the list was full.
    reply(formdata, QJsonObject{{QStringLiteral("subscribe_result"), QJsonArray::fromStringList(subscriberMap().keys())},
                                {QStringLiteral("subscribe_refused"), QJsonArray::fromStringList(refused)}});
}

// One address must not take every place: with the list full, an entry asked
// for from an address holding fewer than its share (the places divided among
// the addresses that asked for those listed, its own counted) takes the place
// of the entry asked for longest ago by the address holding the most beyond
// its share. Entries read from the file count as one address's until their
// subscriber asks for them from its own address.
bool NetWorkApi_Server::makeSubscriberRoomLocked(const QString& asker)
{
    QHash<QString, int> held;
    for (auto it = subscribers.constBegin(); it != subscribers.constEnd(); ++it)
        ++held[m_subscriberAskers.value(it.key())];
    const int share = placeShare(held, asker, kSubscriberLimit, 1, kSubscriberLimit);
    if (held.value(asker) >= share)
        return false;
    QString victim;
    int victimHeld = share;
    qint64 victimAsked = 0;
    for (auto it = subscribers.constBegin(); it != subscribers.constEnd(); ++it) {
        const int n = held.value(m_subscriberAskers.value(it.key()));
        const qint64 asked = it.value().toLongLong();
        if (n > victimHeld || (n == victimHeld && !victim.isEmpty() && asked < victimAsked)) {
            victim = it.key();
            victimHeld = n;
            victimAsked = asked;
        }
    }
    if (victim.isEmpty())
        return false;
    const QString owner = m_subscriberAskers.value(victim);
    qInfo().noquote() << QStringLiteral("subscriber pushes: %1, asked for from %2, which holds %3 of a share of %4, "
                                        "dropped for an entry asked for from %5")
                             .arg(victim, owner.isEmpty() ? QStringLiteral("before the start") : owner,
                                  QString::number(victimHeld), QString::number(share), asker);
    subscribers.remove(victim);
    m_subscriberAskers.remove(victim);
    return true;
}

// A client asking again and again adds a few lines a minute: what it asks is
// logged per address as counts.
void NetWorkApi_Server::logRegistration(const QString& asker, const QStringList& registered,
                                        const QStringList& refused, const QStringList& skipped)
{
    m_registrationLog.report();
    if (!registered.isEmpty() && m_registrationLog.count(QStringLiteral("subscriber pushes: registrations"), asker))
        qInfo().noquote() << "subscriber pushes: registered from" << asker << ":" << registered.join(QLatin1String(", "));
    if (!refused.isEmpty() && m_registrationLog.count(QStringLiteral("subscriber pushes: refusals"), asker))
        qInfo().noquote() << "subscriber pushes: list full," << refused.size() << "refused from" << asker
                          << ", the first:" << refused.first();
    if (!skipped.isEmpty()
        && m_registrationLog.count(QStringLiteral("subscriber pushes: addresses skipped"), asker))
        qInfo().noquote() << "subscriber pushes:" << skipped.size() << "not IPv4 addresses, skipped, from" << asker
                          << ", the first:" << skipped.first();
}

// ------------------------------------------------------------------ composing pushes

void NetWorkApi_Server::finish_PeriodRecord(const KQZ_NETMN::sAPI_LastDetect_Info& record)
{
    if (!context) {
        qWarning() << "finish_PeriodRecord" << "KQZ_NETMN *context is Null";
        return;
    }
    if (!context->workApiFunc)
        return;
    push_record = record;
    if (!push_timer.isActive())
        send_detected_info_delay(context->timing().pushDelayMs);
}

void NetWorkApi_Server::send_detected_info_delay(int ms)
{
    push_timer.setSingleShot(true);
    push_timer.start(ms);
}

QNetworkRequest NetWorkApi_Server::pushRequest(const QString& url, const QString& query, const QByteArray& type,
                                               const QString& taskId, int length) const
{
    QUrl u(url);
    u.setQuery(query, QUrl::StrictMode);
    QNetworkRequest r(u);
    r.setHeader(QNetworkRequest::ContentTypeHeader, type);
    r.setHeader(QNetworkRequest::UserAgentHeader, taskId);
    r.setHeader(QNetworkRequest::ContentLengthHeader, length);
    r.setRawHeader("Device-ID", gDeviceID.toUtf8());
    return r;
}

void NetWorkApi_Server::send_detected_info()
{
    if (!context || !context->workApiFunc)
        return;
    // The record the push was armed with, as it is held while it still is
    // (with the pictures gathered since): the next cycle's record, opened
    // meanwhile, does not take its place.
    KQZ_NETMN::sAPI_LastDetect_Info record;
    const bool stillHeld = context->copyRecord(&record) && record.id == push_record.id && !record.json.isEmpty();
    if (!stillHeld)
        record = push_record;
    push_record = KQZ_NETMN::sAPI_LastDetect_Info();
    if (record.id.isEmpty())
        return;
    const QByteArray body = QJsonDocument(KQZ_NETMN::reportWithPictures(record)).toJson(QJsonDocument::Compact);
    for (const Skt_Session& s : getSubscriber_FromTopic(QLatin1String(kInfoTopic))) {
        const QString url = QStringLiteral("http://%1:%2%3").arg(s.address).arg(s.port).arg(QLatin1String("/v18/http/post_detected_info"));
        queuePush(s, QLatin1String(kInfoTopic),
                  {pushRequest(url, QStringLiteral("business_id=") + encoded(record.id), "application/json", record.id,
                               body.size()),
                   body});
    }
}

void NetWorkApi_Server::send_picture_result(sRequestPictureInfo info)
{
    QFile f(info.picture_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray body = f.readAll();
    if (body.isEmpty())
        return;
    const QString query = QStringLiteral("camera_index=%1&detect_index=%2&camera_result=%3&picture_name=%4&business_id=%5")
                              .arg(info.camera)
                              .arg(info.detect)
                              .arg(info.passed ? 1 : 0)
                              .arg(encoded(QFileInfo(info.picture_path).fileName()), encoded(info.business_id));
    for (const Skt_Session& s : getSubscriber_FromTopic(QLatin1String(kPictureTopic))) {
        const QString url = QStringLiteral("http://%1:%2%3").arg(s.address).arg(s.port).arg(QLatin1String("/v18/http/post_detected_picture"));
        queuePush(s, QLatin1String(kPictureTopic), {pushRequest(url, query, "image/jpeg", info.business_id, body.size()), body},
                  info.business_id);
    }
}

// ------------------------------------------------------------------ the publish lanes

void NetWorkApi_Server::queuePush(const Skt_Session& to, const QString& topic, const sRequestContent& push,
                                  const QString& batch)
{
    const QString port = QString::number(to.port);
    m_publish.queue(to.address + QLatin1Char(';') + port + QLatin1Char(';') + topic,
                    to.address + QLatin1Char(':') + port + QLatin1Char(' ') + topic, to.address, push, batch);
}
