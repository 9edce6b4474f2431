#pragma once
// A raw-socket HTTP/1.1 client for the tests: sends exactly the bytes given
// and reads responses framed by their Content-Length, so that every byte the
// server writes can be checked.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rawhttp {

struct Response
{
    int status = 0;
    QByteArray head; // status line and header lines, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray raw;  // the whole response as sent

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
    bool hasHeader(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

class Connection
{
public:
    // `from`: the local address to connect from (any of 127.0.0.0/8 stands
    // for another client on loopback); `receiveBuffer`: the socket's receive
    // buffer in bytes (0: the system's).
    explicit Connection(quint16 port, const char* host = "127.0.0.1", const char* from = nullptr,
                        int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &a.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        const int one = 1;
        if (m_fd >= 0)
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Shuts the sending side: the server reads the end of the request's
    // stream, while the answer can still come.
    bool shutdownSend() { return m_fd >= 0 && ::shutdown(m_fd, SHUT_WR) == 0; }

    bool send(const QByteArray& bytes)
    {
        qint64 done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return m_fd >= 0;
    }

    // One response; false when none came complete within the time.
    bool read(Response* out, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        int headEnd = -1;
        while ((headEnd = m_buf.indexOf("\r\n\r\n")) < 0) {
            if (!fill(timeoutMs - int(t.elapsed())))
                return false;
        }
        Response r;
        r.head = m_buf.left(headEnd);
        const QList<QByteArray> lines = r.head.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        r.status = status.value(1).toInt();
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        length = r.header("Content-Length").toLongLong();
        const qint64 total = headEnd + 4 + length;
        while (m_buf.size() < total) {
            if (!fill(timeoutMs - int(t.elapsed())))
                return false;
        }
        r.raw = m_buf.left(int(total));
        r.body = r.raw.mid(headEnd + 4);
        m_buf.remove(0, int(total));
        *out = r;
        return true;
    }

    // True when the server closes the connection within the time (bytes
    // that come first are kept for read()).
    bool waitClosed(int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (!fill(timeoutMs - int(t.elapsed())))
                return m_eof;
        }
        return m_eof;
    }
    // True when the server resets the connection within the time; nothing
    // that waits in it is read meanwhile (a reader that takes nothing).
    bool waitDropped(int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        do {
            pollfd p = {m_fd, 0, 0};
            if (::poll(&p, 1, int(qMax<qint64>(0, timeoutMs - t.elapsed()))) > 0 && (p.revents & (POLLERR | POLLHUP)))
                return true;
        } while (m_fd >= 0 && t.elapsed() < timeoutMs);
        return false;
    }
    // Whether the server has sent anything yet (nothing is read).
    bool hasInput(int timeoutMs)
    {
        pollfd p = {m_fd, POLLIN, 0};
        return m_fd >= 0 && (!m_buf.isEmpty() || (::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)));
    }
    // Takes at most `maxBytes` of what the server sends within the time
    // into the bytes that read() goes on from (a reader at a pace of its
    // own); false when nothing came or the server has closed.
    bool take(int maxBytes, int timeoutMs) { return fill(timeoutMs, maxBytes); }
    bool eof() const { return m_eof; }
    QByteArray pending() const { return m_buf; }

private:
    bool fill(int timeoutMs, int maxBytes = 65536)
    {
        if (m_fd < 0 || m_eof || timeoutMs <= 0)
            return false;
        pollfd p = {m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, size_t(qBound(1, maxBytes, int(sizeof chunk))), 0);
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        m_buf.append(chunk, int(n));
        return true;
    }

    int m_fd = -1;
    QByteArray m_buf;
    bool m_eof = false;
};

// One request on a new connection.
inline Response exchange(quint16 port, const QByteArray& request, int timeoutMs = 10000)
{
    Connection c(port);
    Response r;
    if (c.send(request))
        c.read(&r, timeoutMs);
    return r;
}

} // namespace rawhttp
