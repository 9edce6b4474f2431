#pragma once
// Pieces the network-core benchmarks share: a listening manager that
// answers, framing an answer by its Content-Length, the order statistics of
// measured figures, and serving events while a client thread measures.

#include "httpmanager.h"

#include <QByteArray>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

// A listening manager that answers every request to its URL with {"ok":1},
// in whichever thread mode it is started.
class AnsweringManager : public HttpManager
{
public:
    AnsweringManager(const QString& url, const NetCoreSettings& settings) : HttpManager(0, settings)
    {
        urlHandlers_.insert(url, [this](CTask_FormData req) {
            CTask_FormData a;
            a.taskId = req.taskId;
            a.sessionId = req.sessionId;
            a.jsonObject.insert("ok", 1);
            sendAsync(a);
        });
    }
    ~AnsweringManager() override { stopReactor(); }
    quint16 port() const { return static_cast<KQZC::TcpServReactor*>(reactor().data())->serverPort(); }
};

// Length of the first complete message in buf from the given offset (head +
// Content-Length body), or 0.
inline qint64 completeMessage(const QByteArray& buf, int from)
{
    const int end = buf.indexOf("\r\n\r\n", from);
    if (end < 0)
        return 0;
    qint64 length = 0;
    const int cl = buf.indexOf("Content-Length: ", from);
    if (cl >= 0 && cl < end)
        length = buf.mid(cl + 16, buf.indexOf("\r\n", cl) - cl - 16).toLongLong();
    const qint64 total = end + 4 - from + length;
    return buf.size() - from >= total ? total : 0;
}

inline double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

// Runs this thread's events until done() holds.
inline void runEventsUntil(const std::function<bool()>& done, int pollMs = 5)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(pollMs);
    if (!done())
        loop.exec();
}

// A benchmark's process: only warnings and worse are printed (the network
// core's information lines would drown the figures), and it may open as
// many descriptors as the system lets it.
inline void prepareBenchProcess()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}
