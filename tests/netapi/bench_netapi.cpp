// The HTTP API under load beside a plain libmicrohttpd "hello" server in the
// same process that answers the same bytes (status and headers taken from
// the API's own replies; the JSON body stored, the picture read from its
// file through a descriptor at every request) from a pool of three threads,
// with the API's rule that a path is answered once at a time (a second
// request meanwhile gets 503 and the connection closes):
//   - requests/s, p50 and p99 of get_product_infos and get_detected_picture
//     (a 300 KB JPEG) on 1 and 8 keep-alive connections (503 refusals of a
//     path still being handled are counted apart and not timed), and the GUI
//     thread's time per answered request;
//   - the jitter of a 100 ms timer on the GUI thread (where most routes run)
//     while the load runs;
//   - the GUI-thread time of get_records over 100 000 rows and of
//     production_count_bytime over 365 day files, and their reply times.
//
//   bench_netapi             full run (about a minute, most of it making day files)
//   bench_netapi --smoke     short run with small data, to see that it runs

#include "benchenvironment.h"
#include "apitestfolder.h"
#include "cameramanager.h"
#include "countrecords.h"
#include "netapihost.h"
#include "network.h"
#include "network_api.h"
#include "parametermanager.h"
#include "publictools.h"
#include "resstatisticsdatabase.h"
#include "resstatisticsparam.h"
#include "testinstallfolder.h"
#include "wizardpara.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool g_smoke = false;

class BenchHost : public NetApiHost
{
public:
    int runState() const override { return 1; }
    int resultState() const override { return 1; }
    int currentDetect() const override { return 0; }
    int cameraCount() const override { return 2; }
    int cycleTime() const override { return 42; }
    void countWrite() override {}
    void flushAll() override {}
    void switchGroup(int, const QString&) override {}
};

// ---- a keep-alive client on a raw socket ------------------------------------------

class Client
{
public:
    explicit Client(quint16 port) : m_port(port) { open(); }
    ~Client() { close(); }

    // One exchange; the status, or 0 on a broken connection (reopened).
    int exchange(const QByteArray& request, QByteArray* body = nullptr, QByteArray* head = nullptr)
    {
        if (m_fd < 0 && !open())
            return 0;
        if (!sendAll(request)) {
            reopen();
            return 0;
        }
        int headEnd;
        while ((headEnd = m_buf.indexOf("\r\n\r\n")) < 0)
            if (!fill())
                return reopen(), 0;
        const QByteArray h = m_buf.left(headEnd);
        const int status = h.mid(9, 3).toInt();
        const int at = h.toLower().indexOf("content-length:");
        const qint64 length = at < 0 ? 0 : h.mid(at + 15, h.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        while (m_buf.size() < headEnd + 4 + length)
            if (!fill())
                return reopen(), 0;
        if (head)
            *head = h;
        if (body)
            *body = m_buf.mid(headEnd + 4, int(length));
        m_buf.remove(0, int(headEnd + 4 + length));
        if (h.toLower().contains("connection: close"))
            reopen();
        return status;
    }

private:
    bool open()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close();
            return false;
        }
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_buf.clear();
    }
    void reopen()
    {
        close();
        open();
    }
    bool sendAll(const QByteArray& b)
    {
        qint64 done = 0;
        while (done < b.size()) {
            const ssize_t n = ::send(m_fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    bool fill()
    {
        pollfd p = {m_fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return false;
        char chunk[262144];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buf.append(chunk, int(n));
        return true;
    }

    quint16 m_port;
    int m_fd = -1;
    QByteArray m_buf;
};

// ---- the reference: a plain hello server answering stored replies ----------------

struct StoredReply
{
    QByteArray body;
    QString file; // the body's file instead, opened at every request
    QList<QPair<QByteArray, QByteArray>> headers;
};

class HelloServer
{
public:
    ~HelloServer()
    {
        if (m_daemon)
            MHD_stop_daemon(m_daemon);
    }
    void add(const QByteArray& path, const StoredReply& r) { m_replies.insert(path, r); }
    quint16 start()
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_SUPPRESS_DATE_NO_CLOCK,
                                    0, nullptr, nullptr, &HelloServer::answer, this, MHD_OPTION_SOCK_ADDR, &a,
                                    MHD_OPTION_THREAD_POOL_SIZE, 3u, MHD_OPTION_END);
        const MHD_DaemonInfo* info = m_daemon ? MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
        return info ? info->port : 0;
    }

private:
    static MHD_Result answer(void* cls, MHD_Connection* c, const char* url, const char*, const char*, const char*,
                             size_t* size, void** state)
    {
        auto* self = static_cast<HelloServer*>(cls);
        if (!*state) { // the head; the body (if any) comes next
            *state = self;
            return MHD_YES;
        }
        if (*size) {
            *size = 0;
            return MHD_YES;
        }
        const QByteArray path(url);
        const auto it = self->m_replies.constFind(path);
        if (it == self->m_replies.constEnd())
            return MHD_NO;
        if (!self->mark(path))
            return refuse(c);
        const MHD_Result ok = self->reply(c, *it);
        self->unmark(path);
        return ok;
    }
    static MHD_Result refuse(MHD_Connection* c)
    {
        static const char text[] = "busy";
        MHD_Response* r = MHD_create_response_from_buffer(sizeof text - 1, const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result ok = MHD_queue_response(c, 503, r);
        MHD_destroy_response(r);
        return ok;
    }
    MHD_Result reply(MHD_Connection* c, const StoredReply& stored)
    {
        MHD_Response* r = nullptr;
        if (stored.file.isEmpty()) {
            r = MHD_create_response_from_buffer(size_t(stored.body.size()), const_cast<char*>(stored.body.constData()),
                                                MHD_RESPMEM_PERSISTENT);
        } else {
            const int fd = ::open(QFile::encodeName(stored.file).constData(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                if (fd >= 0)
                    ::close(fd);
                return MHD_NO;
            }
            r = MHD_create_response_from_fd64(uint64_t(st.st_size), fd);
        }
        for (const auto& h : stored.headers)
            MHD_add_response_header(r, h.first.constData(), h.second.constData());
        const MHD_Result ok = MHD_queue_response(c, 200, r);
        MHD_destroy_response(r);
        return ok;
    }
    bool mark(const QByteArray& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_working.contains(path))
            return false;
        m_working.insert(path);
        return true;
    }
    void unmark(const QByteArray& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_working.remove(path);
    }

    MHD_Daemon* m_daemon = nullptr;
    QHash<QByteArray, StoredReply> m_replies;
    std::mutex m_mutex;
    QSet<QByteArray> m_working;
};

StoredReply storedFrom(const QByteArray& head, const QByteArray& body)
{
    StoredReply r;
    r.body = body;
    for (const QByteArray& line : head.split('\n').mid(1)) {
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed();
        if (colon > 0 && name.toLower() != "content-length")
            r.headers.append({name, line.mid(colon + 1).trimmed()});
    }
    return r;
}

// ---- load ------------------------------------------------------------------------

struct LoadResult
{
    double rps = 0;
    double p50us = 0;
    double p99us = 0;
    double maxus = 0;
    long answered = 0;
    long refused = 0;
    long failed = 0;
};

double percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The GUI thread keeps its event loop running meanwhile (most routes answer
// there); onTick sees every 100 ms timer tick.
LoadResult runLoad(quint16 port, const QByteArray& request, int conns, int durationMs)
{
    std::atomic<bool> stop {false};
    std::atomic<int> done {0};
    const size_t n = static_cast<size_t>(conns);
    std::vector<std::vector<double>> latencies(n);
    std::vector<long> refused(n, 0), failed(n, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < conns; ++i) {
        threads.emplace_back([&, i] {
            Client c(port);
            while (!stop.load()) {
                QElapsedTimer t;
                t.start();
                const int status = c.exchange(request);
                const double us = double(t.nsecsElapsed()) / 1000.0;
                if (status == 200)
                    latencies[size_t(i)].push_back(us);
                else if (status == 503)
                    ++refused[size_t(i)];
                else
                    ++failed[size_t(i)];
            }
            ++done;
        });
    }
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(durationMs, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    // The exchanges in flight may still need the GUI thread.
    while (done.load() < conns)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto& t : threads)
        t.join();
    const double seconds = double(wall.elapsed()) / 1000.0;
    LoadResult r;
    std::vector<double> all;
    for (int i = 0; i < conns; ++i) {
        all.insert(all.end(), latencies[size_t(i)].begin(), latencies[size_t(i)].end());
        r.refused += refused[size_t(i)];
        r.failed += failed[size_t(i)];
    }
    r.answered = long(all.size());
    r.rps = double(all.size()) / seconds;
    r.p50us = percentile(all, 0.50);
    r.p99us = percentile(all, 0.99);
    r.maxus = all.empty() ? 0 : all.back();
    return r;
}

QByteArray post(const QByteArray& path, const QByteArray& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nUser-Agent: bench\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void printRow(const char* route, int conns, const char* server, const LoadResult& r, double guiUs)
{
    std::printf("  %-22s %5d  %-6s %10.0f %10.1f %10.1f %10.1f %8ld %6ld %10.2f\n", route, conns, server, r.rps, r.p50us,
                r.p99us, r.maxus, r.refused, r.failed, guiUs);
}

// ---- fixtures ------------------------------------------------------------------

QByteArray noisyJpeg(int targetBytes)
{
    for (int side = 400;; side += 40) {
        QImage img(side, side * 3 / 4, QImage::Format_RGB32);
        quint32 x = 12345;
        for (int y = 0; y < img.height(); ++y)
            for (int i = 0; i < img.width(); ++i) {
                x = x * 1103515245u + 12345u;
                img.setPixel(i, y, qRgb(int(x >> 24), int(x >> 16) & 255, (i + y) & 255));
            }
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG", 90);
        if (out.size() >= targetBytes)
            return out;
    }
}

bool fillRecords(int rows)
{
    QSqlDatabase& db = ParameterManager::getInstance()->dbRecord;
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare("INSERT INTO RECORD (date, recordtime, recordpassword, remarks, recordtype) VALUES (?, ?, ?, ?, ?)");
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const QDateTime t = start.addSecs(qint64(i) * 300);
        q.addBindValue(t.toString("yyyy-MM-dd"));
        q.addBindValue(t.toString("hh.mm.ss"));
        q.addBindValue(i % 3 ? QStringLiteral("admin") : gStrAccounNoneName);
        q.addBindValue(QStringLiteral("record %1 of the benchmark").arg(i));
        q.addBindValue(i % 2 ? QStringLiteral("run") : QStringLiteral("operate"));
        if (!q.exec())
            return false;
    }
    return db.commit();
}

void makeDayFiles(int days)
{
    ResStatisticsDatabase worker(nullptr);
    const QDate first(2024, 1, 1);
    for (int d = 0; d < days; ++d) {
        CountGroup g;
        g.groupName = liveSettings().getCurGroupName();
        for (int c = 0; c < 2; ++c) {
            CountCamera cam;
            for (int k = 0; k < 2; ++k) {
                CountDetect row;
                for (int h = 0; h < 24; ++h) {
                    row.OK << d + h + c;
                    row.NG << (d + h) % 3;
                }
                cam.data << row;
            }
            cam.total = cam.data.first();
            g.datas << cam;
        }
        g.total = g.datas.first();
        CountGroupList day;
        day.date = first.addDays(d).toString("yyyy-MM-dd");
        day.groups << g;
        worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), true);
    }
}

// Counts the GUI thread's time in the API server's own events (the handlers
// posted there and what they post on).
class TimingApp : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!watched || receiver != watched)
            return QCoreApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const bool done = QCoreApplication::notify(receiver, event);
        guiNs += t.nsecsElapsed();
        return done;
    }
    QObject* watched = nullptr;
    qint64 guiNs = 0;
};

// Twice (the second finds what the first left in caches): the GUI thread's
// time for the request and the time until its reply.
void measureGuiTime(TimingApp& app, quint16 port, const QByteArray& path, const QByteArray& body, const char* what)
{
    for (const char* pass : {"first", "again"}) {
        app.guiNs = 0;
        std::atomic<double> replyMs {0};
        std::atomic<int> status {0};
        std::atomic<int> bytes {0};
        std::thread client([&] {
            Client c(port);
            QByteArray b;
            QElapsedTimer e;
            e.start();
            status = c.exchange(post(path, body), &b);
            bytes = b.size();
            replyMs = std::max(0.001, double(e.nsecsElapsed()) / 1e6);
        });
        while (replyMs.load() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        client.join();
        std::printf("  %-40s %-5s GUI thread %8.2f ms; reply %8.1f ms (status %d, %d bytes)\n", what, pass,
                    double(app.guiNs) / 1e6, replyMs.load(), status.load(), bytes.load());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    prepareBenchmarkEnvironment();
    TimingApp app(argc, argv);
    g_smoke = app.arguments().contains("--smoke");
    const int duration = g_smoke ? 300 : 3000;
    // The per-request log lines would measure the logger.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(m));
    });

    TestInstallFolder inst;
    const QString why = apitest::enterInstallFolder(inst, QStringLiteral("BENCH-1"));
    if (!why.isEmpty()) {
        std::fprintf(stderr, "no install folder: %s\n", qPrintable(why));
        return 1;
    }
    const QByteArray jpeg = noisyJpeg(300 * 1024);
    QDir().mkpath("alarmimage/camera1/detect1/NG");
    QFile pic("alarmimage/camera1/detect1/NG/part.jpg");
    pic.open(QIODevice::WriteOnly);
    pic.write(jpeg);
    pic.close();

    HttpBusiness_MG_Config apiConfig = KQZ_NETMN::defaultApiConfig();
    apiConfig.address = QHostAddress::LocalHost;
    apiConfig.port = 0;
    KQZ_NETMN net(apiConfig);
    net.setHost(std::make_shared<BenchHost>());
    net.initStart();
    const quint16 apiPort = net.apiServer->getReactor()->listeningPort();

    const QByteArray infos = post("/v18/http/get_product_infos", "{}");
    const QByteArray picture = post("/v18/http/get_detected_picture",
                                    R"({"camera_index":0,"detect_index":0,"detect_result":false,"picture_name":"part.jpg"})");
    // The hello server answers what the API answers, byte for byte.
    HelloServer hello;
    for (const QByteArray& request : {infos, picture}) {
        QByteArray head, body;
        std::thread t([&] { Client(apiPort).exchange(request, &body, &head); });
        while (head.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        t.join();
        StoredReply stored = storedFrom(head, body);
        if (request == picture)
            stored.file = QFileInfo(pic).absoluteFilePath();
        hello.add(request.mid(5, request.indexOf(' ', 5) - 5), stored);
    }
    const quint16 helloPort = hello.start();
    std::printf("HTTP API beside a plain libmicrohttpd server answering the same bytes (%d ms per row; picture %d bytes)\n",
                duration, int(jpeg.size()));
    std::printf("  %-22s %5s  %-6s %10s %10s %10s %10s %8s %6s %10s\n", "route", "conns", "server", "req/s", "p50 us",
                "p99 us", "max us", "503s", "failed", "GUI us/req");

    // The GUI timer: how late its 100 ms ticks come while the load runs.
    std::vector<double> lateMs;
    QElapsedTimer tickClock;
    tickClock.start();
    qint64 lastTick = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = tickClock.nsecsElapsed();
        if (lastTick)
            lateMs.push_back(std::max(0.0, double(now - lastTick) / 1e6 - 100.0));
        lastTick = now;
    });
    tick.start(100);

    struct Row
    {
        const char* name;
        QByteArray request;
    };
    const Row rows[] = {{"get_product_infos", infos}, {"get_detected_picture", picture}};
    // The GUI thread's time in the API server's events (requests or answers
    // handed to it) per answered request.
    app.watched = net.apiServer;
    for (const Row& row : rows) {
        for (int conns : {1, 8}) {
            app.guiNs = 0;
            const LoadResult api = runLoad(apiPort, row.request, conns, duration);
            const double guiUs = api.answered > 0 ? double(app.guiNs) / 1000.0 / double(api.answered) : 0.0;
            const LoadResult ref = runLoad(helloPort, row.request, conns, duration);
            printRow(row.name, conns, "api", api, guiUs);
            printRow(row.name, conns, "hello", ref, 0.0);
            std::printf("  %-22s %5d  throughput api/hello %.2f\n", row.name, conns, ref.rps > 0 ? api.rps / ref.rps : 0);
        }
    }
    app.watched = nullptr;
    tick.stop();
    std::vector<double> late = lateMs;
    const double lateP50 = percentile(late, 0.5);
    const double lateP99 = percentile(late, 0.99);
    const double lateMax = late.empty() ? 0.0 : late.back();
    std::printf("GUI thread 100 ms timer under that load: %zu ticks, late p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                late.size(), lateP50, lateP99, lateMax);

    const int rowsWanted = g_smoke ? 2000 : 100000;
    const int days = g_smoke ? 10 : 365;
    if (!fillRecords(rowsWanted)) {
        std::fprintf(stderr, "records not written\n");
        return 1;
    }
    std::printf("Slow routes (%d operation records, %d statistics day files being made...)\n", rowsWanted, days);
    makeDayFiles(days);
    app.watched = net.apiServer;
    measureGuiTime(app, apiPort, "/v18/http/get_records",
                   R"({"datetime_start":"2024-01-01 00:00:00","datetime_end":"2025-12-31 23:59:59"})",
                   qPrintable(QString("get_records, %1 rows").arg(rowsWanted)));
    const QString last = QDate(2024, 1, 1).addDays(days - 1).toString("yyyy-MM-dd");
    measureGuiTime(app, apiPort, "/v18/http/production_count_bytime",
                   QString(R"({"starttime":"2024-01-01 08:00:00","finishtime":"%1 07:59:59"})").arg(last).toUtf8(),
                   qPrintable(QString("production_count_bytime, %1 days").arg(days)));
    return 0;
}
