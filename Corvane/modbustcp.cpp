#include "modbustcp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QRunnable>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtDebug>

namespace {
constexpr int kMbapHeader = 6;     // transaction, protocol, length
constexpr int kMaxPduLength = 254; // unit byte included, as the length field counts it
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;

inline int be16(const uchar* p)
{
    return (p[0] << 8) | p[1];
}

QHostAddress plainAddress(const QHostAddress& a)
{
    bool ok = false;
    quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}
} // namespace

struct ModbusServer::Connection
{
    QByteArray buffer;
    QElapsedTimer lastData;
    QString peer;
};

ModbusServer::ModbusServer(unsigned short port, const QHostAddress& address, QObject* parent)
    : QObject(parent)
    , socketThreadPool_(new QThreadPool)
    , readRegs_(kRegisterCount, 0)
    , writeRegs_(kRegisterCount, 0)
{
    qRegisterMetaType<QList<int>>("QList<int>");
    socketThreadPool_->setMaxThreadCount(1);
    // The pool's one thread must stay for the life of the server task.
    socketThreadPool_->setExpiryTimeout(-1);
    reAction(address, port);
}

ModbusServer::~ModbusServer()
{
    if (isRunning())
        deinitialize();
    socketThreadPool_->waitForDone();
}

bool ModbusServer::reAction(QHostAddress address, unsigned short port)
{
    deinitialize();
    hostAddress_ = address;
    port_ = port;
    return initialize();
}

bool ModbusServer::initialize()
{
    if (isRunning())
        return true;
    socketThreadPool_->start(QRunnable::create([this] { runTask(); }));
    started_.acquire();
    return isRunning();
}

void ModbusServer::deinitialize()
{
    if (!isRunning())
        return;
    emit readyToClose();
    socketThreadPool_->waitForDone();
}

bool ModbusServer::isRunning() const
{
    return running_.loadAcquire() != 0;
}

unsigned short ModbusServer::serverPort() const
{
    return static_cast<unsigned short>(listenPort_.loadAcquire());
}

void ModbusServer::runTask()
{
    QEventLoop loop;
    QMetaObject::Connection quitConn =
        connect(this, &ModbusServer::readyToClose, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    bool ok = onStart();
    if (ok)
        running_.storeRelease(1);
    started_.release();
    if (ok)
        loop.exec();
    disconnect(quitConn);
    onFinish();
}

bool ModbusServer::onStart()
{
    tcpServer_.reset(new QTcpServer);
    QObject::connect(tcpServer_.data(), &QTcpServer::newConnection, tcpServer_.data(),
                     [this] { onNewConnection(); }, Qt::DirectConnection);
    if (!tcpServer_->listen(hostAddress_, port_)) {
        qWarning().noquote() << QStringLiteral("modbus server cannot listen on port %1: %2")
                                    .arg(port_)
                                    .arg(tcpServer_->errorString());
        tcpServer_.reset();
        return false;
    }
    listenPort_.storeRelease(tcpServer_->serverPort());
    return true;
}

void ModbusServer::onFinish()
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        it.key()->disconnect(tcpServer_.data());
        delete it.value();
    }
    connections_.clear();
    connectionCount_.storeRelease(0);
    tcpServer_.reset(); // closes the server and deletes its sockets
    running_.storeRelease(0);
}

void ModbusServer::setAllowedClients(const QStringList& clients)
{
    QList<QPair<QHostAddress, int>> parsed;
    for (const QString& raw : clients) {
        QString c = raw.trimmed();
        if (c.isEmpty())
            continue;
        QPair<QHostAddress, int> subnet = c.contains(QLatin1Char('/'))
                                              ? QHostAddress::parseSubnet(c)
                                              : qMakePair(QHostAddress(c), -1);
        if (subnet.first.isNull()) {
            qWarning().noquote() << QStringLiteral("modbus allowed-client entry ignored: %1").arg(c);
            continue;
        }
        QHostAddress a = plainAddress(subnet.first);
        if (subnet.second < 0)
            subnet.second = a.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        parsed.append(qMakePair(a, subnet.second));
    }
    QMutexLocker lock(&configMutex_);
    allowed_ = parsed;
    allowedText_ = clients;
}

QStringList ModbusServer::allowedClients() const
{
    QMutexLocker lock(&configMutex_);
    return allowedText_;
}

void ModbusServer::setMaxConnections(int n)
{
    maxConnections_.storeRelease(qMax(1, n));
}

void ModbusServer::setPartialTimeoutMs(int ms)
{
    partialTimeoutMs_.storeRelease(qMax(1, ms));
}

int ModbusServer::connectionCount() const
{
    return connectionCount_.loadAcquire();
}

bool ModbusServer::peerAllowed(const QHostAddress& peer) const
{
    QMutexLocker lock(&configMutex_);
    if (allowedText_.isEmpty())
        return true;
    for (const auto& s : allowed_)
        if (peer.isInSubnet(s.first, s.second))
            return true;
    return false;
}

void ModbusServer::onNewConnection()
{
    while (QTcpSocket* socket = tcpServer_->nextPendingConnection()) {
        QHostAddress peerAddr = plainAddress(socket->peerAddress());
        QString peer = QStringLiteral("%1:%2").arg(peerAddr.toString()).arg(socket->peerPort());
        if (!peerAllowed(peerAddr)) {
            qWarning().noquote() << QStringLiteral("modbus connection refused, address not allowed: %1").arg(peer);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (connections_.size() >= maxConnections_.loadAcquire()) {
            qWarning().noquote() << QStringLiteral("modbus connection refused, %1 clients already connected: %2")
                                        .arg(connections_.size())
                                        .arg(peer);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        qInfo().noquote() << QStringLiteral("connect ip: %1, port:%2").arg(peerAddr.toString()).arg(socket->peerPort());
        auto* c = new Connection;
        c->peer = peer;
        c->lastData.start();
        connections_.insert(socket, c);
        connectionCount_.storeRelease(connections_.size());
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, tcpServer_.data(), [this, socket] { onReadyRead(socket); },
                Qt::DirectConnection);
        connect(socket, &QTcpSocket::disconnected, tcpServer_.data(), [this, socket] { onDisconnected(socket); },
                Qt::DirectConnection);
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void ModbusServer::onDisconnected(QTcpSocket* socket)
{
    Connection* c = connections_.take(socket);
    if (!c)
        return;
    qInfo().noquote() << QStringLiteral("disconnect ip: %1").arg(c->peer);
    delete c;
    connectionCount_.storeRelease(connections_.size());
    socket->disconnect(tcpServer_.data());
    socket->deleteLater();
}

void ModbusServer::onReadyRead(QTcpSocket* socket)
{
    Connection* c = connections_.value(socket);
    if (!c)
        return;
    if (!c->buffer.isEmpty() && c->lastData.elapsed() > partialTimeoutMs_.loadAcquire())
        c->buffer.clear(); // a request that never completed
    c->lastData.restart();
    if (c->buffer.isEmpty())
        c->buffer = socket->readAll();
    else
        c->buffer.append(socket->readAll());

    QByteArray out;
    QByteArray& buf = c->buffer;
    int pos = 0;
    while (buf.size() - pos >= kMbapHeader + 1) {
        const uchar* p = reinterpret_cast<const uchar*>(buf.constData()) + pos;
        int protocol = be16(p + 2);
        int length = be16(p + 4);
        if (protocol != 0 || length < 2 || length > kMaxPduLength) {
            // Not a Modbus TCP frame: the next frame boundary cannot be found.
            buf.clear();
            pos = 0;
            break;
        }
        if (buf.size() - pos < kMbapHeader + length)
            break; // wait for the rest
        handleFrame(QByteArray::fromRawData(buf.constData() + pos, kMbapHeader + length), c->peer, out);
        pos += kMbapHeader + length;
    }
    if (pos > 0)
        buf.remove(0, pos);
    if (!out.isEmpty()) {
        socket->write(out);
        socket->flush(); // answer within this arrival, not at the next turn of the event loop
    }
}

void ModbusServer::handleFrame(const QByteArray& frame, const QString& peer, QByteArray& out)
{
    const uchar* f = reinterpret_cast<const uchar*>(frame.constData());
    const int length = be16(f + 4);
    if (f[6] != 1 || length < 6)
        return; // another unit, or too short for either function
    const int function = f[7];
    const int start = be16(f + 8);
    const int count = be16(f + 10);
    if (start >= kRegisterCount)
        return;

    if (function == 0x03) {
        if (length != 6 || count > kMaxReadCount)
            return;
        const int n = qMin(count, kRegisterCount - start);
        const int pduLen = 3 + 2 * n;
        int at = out.size();
        out.resize(at + 6 + pduLen);
        uchar* r = reinterpret_cast<uchar*>(out.data()) + at;
        memcpy(r, f, 5); // transaction, protocol, high byte of the length
        r[5] = static_cast<uchar>(pduLen);
        r[6] = 0x01;
        r[7] = 0x03;
        r[8] = static_cast<uchar>(2 * n);
        uchar* d = r + 9;
        {
            // One lock for the whole copy: a 32-bit counter pair is never torn.
            QMutexLocker lock(&banksMutex_);
            const unsigned short* regs = readRegs_.constData() + start;
            for (int i = 0; i < n; ++i) {
                d[2 * i] = static_cast<uchar>(regs[i] >> 8);
                d[2 * i + 1] = static_cast<uchar>(regs[i] & 0xFF);
            }
        }
        return;
    }

    if (function == 0x10) {
        if (count > kMaxWriteCount || length != 7 + 2 * count || f[12] != 2 * count)
            return;
        const int n = qMin(count, kRegisterCount - start);
        QList<int> indexes;
        indexes.reserve(n);
        {
            QMutexLocker lock(&banksMutex_);
            unsigned short* regs = writeRegs_.data();
            for (int i = 0; i < n; ++i) {
                regs[start + i] = static_cast<unsigned short>((f[13 + 2 * i] << 8) | f[14 + 2 * i]);
                indexes.append(start + i);
            }
        }
        if (!indexes.isEmpty()) {
            qInfo().noquote() << QStringLiteral("modbus write from %1: registers %2 to %3")
                                     .arg(peer)
                                     .arg(indexes.first())
                                     .arg(indexes.last());
            emit sigWriteChange(indexes);
        }
        const char head[] = {static_cast<char>(f[0]), static_cast<char>(f[1]), static_cast<char>(f[2]),
                             static_cast<char>(f[3]), static_cast<char>(f[4]), 0x06, 0x01, 0x10,
                             static_cast<char>(f[8]), static_cast<char>(f[9]), static_cast<char>(f[10]),
                             static_cast<char>(f[11])};
        out.append(head, sizeof head);
    }
}

void ModbusServer::writeData(int index, unsigned short value)
{
    if (index < 0 || index >= kRegisterCount)
        return;
    QMutexLocker lock(&banksMutex_);
    readRegs_[index] = value;
}

void ModbusServer::writeData(int start, QVector<unsigned short> values)
{
    if (values.isEmpty() || start < 0 || start >= kRegisterCount)
        return;
    QMutexLocker lock(&banksMutex_);
    const int n = qMin(values.size(), kRegisterCount - start);
    for (int i = 0; i < n; ++i)
        readRegs_[start + i] = values[i];
}

void ModbusServer::readData(int index, unsigned short& value)
{
    if (index < 0 || index >= kRegisterCount)
        return;
    QMutexLocker lock(&banksMutex_);
    value = writeRegs_[index];
}

QVector<unsigned short> ModbusServer::readData(int start, int count)
{
    QVector<unsigned short> out;
    if (start < 0 || start >= kRegisterCount || count <= 0)
        return out;
    out.resize(count);
    QMutexLocker lock(&banksMutex_);
    for (int i = 0; i < count; ++i)
        out[i] = start + i < kRegisterCount ? writeRegs_[start + i] : 0;
    return out;
}

QVariant ModbusServer::CRC_Check(unsigned char* data, int len)
{
    unsigned short crc = 0xFFFF;
    for (int i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<unsigned short>((crc >> 1) ^ 0xA001) : static_cast<unsigned short>(crc >> 1);
    }
    return QVariant::fromValue<unsigned short>(crc);
}
