#include "udpreactor.h"

#include <QDebug>
#include <QMetaType>
#include <QNetworkDatagram>

namespace KQZC {

namespace {
QString senderText(const QHostAddress& address, quint16 port)
{
    return address.toString().remove(QStringLiteral("::ffff:")) + QLatin1Char(':') + QString::number(port);
}
} // namespace

UdpReactor::UdpReactor(const EndpointPeriods& periods, std::shared_ptr<NetClock> clock)
    : periods_(periods)
    , clock_(std::move(clock))
    , bodyBudget_(std::make_shared<BodyBudget>(periods.maxReceivingBodyBytes))
{
    qRegisterMetaType<CTask_FormData>("CTask_FormData");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
}

UdpReactor::~UdpReactor()
{
    deinitialize();
}

bool UdpReactor::isRunning()
{
    return loop_.isRunning();
}

bool UdpReactor::initialize()
{
    if (isRunning())
        return false;
    ReactorLoop::Steps steps;
    steps.onStart = [this] {
        const bool ok = onStart();
        loopTick_ = clock_->nowMs();
        return ok;
    };
    steps.onFinish = [this] { onFinish(); };
    steps.tickMs = periods_.loopTickMs;
    steps.onTick = [this] {
        loopTick_ = clock_->nowMs();
        expireSenders();
    };
    return loop_.start(steps);
}

void UdpReactor::deinitialize()
{
    if (!isRunning())
        return;
    if (loop_.onLoopThread()) {
        qWarning() << "UdpReactor: deinitialize called on the reactor's own loop thread; ignored";
        return;
    }
    emit readyToClose();
    if (!loop_.stop())
        qInfo() << "socketThreadPool_->waitForDone error!";
}

void UdpReactor::reAction()
{
    deinitialize();
    initialize();
}

bool UdpReactor::getTimerAlived() const
{
    return clock_->nowMs() - loopTick_.load() < periods_.livenessMs;
}

bool UdpReactor::onStart()
{
    udpSocket_ = std::make_shared<QUdpSocket>();
    QUdpSocket* socket = udpSocket_.get();
    connect(socket, &QUdpSocket::readyRead, socket, [this] { readDatagrams(); });
    connect(this, &UdpReactor::sigSendMsg, socket,
            [this](const QByteArray& content, const QString& ip, int port) { writeDatagram(content, ip, port); });
    hasSocket_ = true;
    return true;
}

void UdpReactor::onFinish()
{
    hasSocket_ = false;
    localPort_ = 0;
    udpSocket_.reset();
    senders_.clear();
    senderCount_ = 0;
}

bool UdpReactor::sendMsg(const QByteArray& content, QString ip, int port, bool isReAction)
{
    if (!hasSocket_.load() || isReAction)
        reAction();
    emit sigSendMsg(content, ip, port);
    return true;
}

void UdpReactor::writeDatagram(const QByteArray& content, const QString& ip, int port)
{
    if (!udpSocket_)
        return;
    const qint64 written = udpSocket_->writeDatagram(content, QHostAddress(ip), quint16(port));
    localPort_ = udpSocket_->localPort();
    if (written != content.size())
        qInfo().noquote() << "udp heartsend error:" << written << content.size() << udpSocket_->localPort();
}

void UdpReactor::readDatagrams()
{
    while (udpSocket_ && udpSocket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udpSocket_->receiveDatagram();
        if (!datagram.isValid())
            break;
        analyseBuffer_Setup1(datagram.senderAddress(), quint16(datagram.senderPort()), datagram.data());
    }
}

// Every complete message of the datagram goes out now; a sender's bytes
// only ever join that sender's own stream.
void UdpReactor::analyseBuffer_Setup1(const QHostAddress& sender, quint16 port, const QByteArray& datagram)
{
    const auto it = senderFor(sender, port);
    MessageFramer& framer = *it->second.framer;
    framer.append(datagram);
    for (;;) {
        switch (framer.next()) {
        case MessageFramer::NeedMore:
            if (framer.isEmpty()) // nothing held: no state to keep for this sender
                forgetSender(it);
            else
                keepSendersBounded();
            return;
        case MessageFramer::Head:
            framer.message()->setDuplex_Info(sender, port);
            break;
        case MessageFramer::BodyRead:
            break;
        case MessageFramer::Complete:
            analyseBuffer_Setup2_5(framer.message());
            break;
        case MessageFramer::Fault:
            qInfo().noquote() << "UdpReactor: dropped the stream of" << senderText(sender, port) << "-" << framer.faultText();
            forgetSender(it);
            return;
        }
    }
}

// The framing state of a sender, made when it is new.
std::map<UdpReactor::SenderKey, UdpReactor::Sender>::iterator UdpReactor::senderFor(const QHostAddress& sender,
                                                                                  quint16 port)
{
    const SenderKey key{sender.toIPv4Address(), port};
    auto it = senders_.find(key);
    if (it == senders_.end()) {
        FramerLimits limits;
        limits.maxHeadBytes = periods_.maxHeadBytes;
        limits.maxContentLength = periods_.maxBodyBytes;
        Sender fresh;
        fresh.framer = std::make_unique<MessageFramer>(-1, limits, bodyBudget_);
        it = senders_.emplace(key, std::move(fresh)).first;
        senderCount_ = int(senders_.size());
    }
    it->second.lastMs = clock_->nowMs();
    it->second.lastTurn = ++lastTurn_;
    return it;
}

// However many source ports a peer sends from, the states kept stay
// bounded: the sender heard from longest ago goes first (never the one just
// heard from, which is the most recent).
void UdpReactor::keepSendersBounded()
{
    while (int(senders_.size()) > qMax(1, periods_.maxSenders))
        dropLeastRecentSender();
}

void UdpReactor::dropLeastRecentSender()
{
    auto oldest = senders_.begin();
    for (auto it = senders_.begin(); it != senders_.end(); ++it) {
        if (it->second.lastTurn < oldest->second.lastTurn)
            oldest = it;
    }
    const qint64 dropped = senderDrops_.count(clock_->nowMs());
    if (dropped > 0) {
        qInfo().noquote() << "UdpReactor:" << dropped << "sender states dropped to keep at most" << periods_.maxSenders
                          << "- the latest of" << senderText(QHostAddress(oldest->first.first), oldest->first.second);
    }
    forgetSender(oldest);
}

void UdpReactor::forgetSender(std::map<SenderKey, Sender>::iterator it)
{
    senders_.erase(it);
    senderCount_ = int(senders_.size());
}

void UdpReactor::analyseBuffer_Setup2_5(const QSharedPointer<SCI_ExecObj_Recv>& recv)
{
    if (!recv || !recv->analysisIntegrality())
        return;
    const CTask_FormData record = recv->getFormData();
    if (!record.url.isEmpty())
        emit sigRequest(record);
    else
        emit sigResponse(record);
}

void UdpReactor::expireSenders()
{
    const qint64 now = clock_->nowMs();
    for (auto it = senders_.begin(); it != senders_.end();) {
        if (now - it->second.lastMs >= periods_.senderIdleMs)
            it = senders_.erase(it);
        else
            ++it;
    }
    senderCount_ = int(senders_.size());
}

} // namespace KQZC
