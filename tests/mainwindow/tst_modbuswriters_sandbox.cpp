// Modbus masters on the whole program, as a plant's PLC and a hostile peer
// meet it: the program in the sandbox as the run command sets it up
// (simulated cameras, demonstration settings, Modbus on port 502, the API on
// port 10100, the board simulator over the serial port), mould cycles
// running through the board meanwhile.
//
// A PLC that writes the ten virtual inputs (registers 10 to 19, all 0) at
// its scan rate, every 20 ms, changes nothing: RECORD.db and the diagnostic
// log grow by a few KB, not by a record and a log line per register.
//
// One connection that writes them as fast as its answers come, 16 frames in
// flight: the API answers within 2 s every second, while it writes and
// after; the program's memory stays within 150 MB of where it was; RECORD.db
// grows by less than 1 MB; and the mould cycles go on.

#include "boardsim.h"
#include "corvanesandbox.h"
#include "rawhttp.h"
#include "residentsize.h"
#include "sqlitetool.h"
#include "testinstallfolder.h"
#include "testlimit.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kModbusPort = 502;
constexpr int kApiPort = 10100;
// How long each master writes: long enough for the faults to show (the
// API fell silent within seconds of a flood), short enough for the suite.
constexpr int kWriteMs = 20000;
// The PLC's scan, and the mould cycles alone before it.
constexpr int kScanMs = 15000;
// The API is asked once a second, and must answer within this.
constexpr int kApiAnswerMs = 2000;
// After the flood the API is watched for as long again as the issue's
// "after" needs to show a backlog.
constexpr int kAfterMs = 10000;

// A function-16 write of registers 10 to 19, all 0, with its transaction id.
QByteArray zeroInputsFrame(quint16 transaction)
{
    QByteArray f;
    f.append(char(transaction >> 8)).append(char(transaction & 0xFF));
    f.append("\x00\x00\x00\x1B\x01\x10\x00\x0A\x00\x0A\x14", 11);
    f.append(QByteArray(20, '\0'));
    return f;
}

// A Modbus TCP connection on loopback: blocking sends, answers counted as
// they come.
class Master
{
public:
    bool ok() const { return m_connection.isOpen(); }
    bool send(const QByteArray& bytes) { return m_connection.send(bytes); }
    // The whole answers that came within waitMs (a write's answer is 12
    // bytes); -1 when the connection ended.
    int answers(int waitMs)
    {
        if (!m_connection.take(65536, waitMs))
            return m_connection.eof() ? -1 : 0;
        const qint64 whole = m_connection.pending().size() / 12;
        const int fresh = int(whole - m_counted);
        m_counted = whole;
        return fresh;
    }

private:
    rawhttp::Connection m_connection {kModbusPort};
    qint64 m_counted = 0;
};

// The program's resident size in MB, -1 when it cannot be read.
qint64 residentMb(qint64 pid)
{
    const long kb = statusKb("VmRSS", pid);
    return kb < 0 ? -1 : kb / 1024;
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// The bytes of the diagnostic log folder.
qint64 logBytes(const QString& folder)
{
    qint64 n = 0;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();)
        n += QFileInfo(it.next()).size();
    return n;
}

// One ask of the API's product infos: its cycles judged ("detect_all"),
// -1 when no whole answer came within the bound.
int apiCycles(int waitMs)
{
    static const QByteArray request = "POST /v18/http/get_product_infos HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                      "Connection: close\r\n\r\n{}";
    const rawhttp::Response r = rawhttp::exchange(kApiPort, request, waitMs);
    if (r.status != 200)
        return -1;
    return QJsonDocument::fromJson(r.body).object().value("result").toObject().value("detect_all").toInt(-1);
}

// What the API told, asked once a second from a thread of its own while a
// master writes and after: the asks it did not answer within the bound, and
// the program's largest resident size meanwhile.
class ApiWatch
{
public:
    explicit ApiWatch(qint64 pid) : m_pid(pid)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ApiWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    QStringList silent;       // "at <ms>: ..." for each ask unanswered in time
    int firstCycles = -1, lastCycles = -1;
    qint64 largestMb = -1;
    int asks = 0;

private:
    void run()
    {
        QElapsedTimer t;
        t.start();
        while (!m_stop) {
            const qint64 at = t.elapsed();
            QElapsedTimer took;
            took.start();
            const int cycles = apiCycles(kApiAnswerMs + 1000);
            const qint64 ms = took.elapsed();
            ++asks;
            if (cycles < 0 || ms > kApiAnswerMs)
                silent << QStringLiteral("at %1 ms: %2").arg(at).arg(cycles < 0 ? QStringLiteral("no answer")
                                                                                  : QStringLiteral("%1 ms").arg(ms));
            if (cycles >= 0) {
                if (firstCycles < 0)
                    firstCycles = cycles;
                lastCycles = cycles;
            }
            largestMb = qMax(largestMb, residentMb(m_pid));
            // The next ask a second after this one began.
            while (!m_stop && t.elapsed() < at + 1000)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    qint64 m_pid;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

} // namespace

class TstModbusWritersSandbox : public QObject
{
    Q_OBJECT
    boardsim::Board board;
    std::unique_ptr<TestInstallFolder> inst;
    QProcess proc;
    QTimer mouldCycles;

    struct Growth
    {
        qint64 records = 0; // bytes of RECORD.db
        qint64 log = 0;     // bytes of the diagnostic log
    };
    // What RECORD.db and the log grow by over kScanMs, the mould cycles
    // going on; step (when given) is called with the milliseconds gone,
    // over and over, and false from it ends the window.
    Growth growthOver(const std::function<bool(qint64)>& step)
    {
        const qint64 records = fileSize(recordFile()), log = logBytes(logFolder());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kScanMs) {
            if (step && !step(t.elapsed()))
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, step ? 1 : 100);
        }
        return Growth{fileSize(recordFile()) - records, logBytes(logFolder()) - log};
    }
    QString recordFile() const { return inst->filePath(QStringLiteral("RECORD.db")); }
    QString logFolder() const { return inst->filePath(QStringLiteral("cnt_net/workspace/log")); }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        std::string err;
        QVERIFY2(board.start(std::string(), &err), err.c_str());
        QString error;
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromStdString(board.slavePath()), &error), qPrintable(error));
        inst = std::make_unique<TestInstallFolder>();
        QVERIFY2(inst->isValid(), qPrintable(inst->errorString()));
        QByteArray said;
        QVERIFY2(inst->runCommandSteps({"30-cameras", "35-demo", "40-modbus", "45-api"}, 2, &said), said.constData());
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(CorvaneSandbox::startProgram(*inst, proc));
        QVERIFY(CorvaneSandbox::waitForPort(kModbusPort));
        QVERIFY(CorvaneSandbox::waitForPort(kApiPort));
        // A mould opening every 2 s, as the run's board driver makes them.
        connect(&mouldCycles, &QTimer::timeout, this, [this] { board.pulseInput(0, 300); });
        mouldCycles.start(2000);
    }
    void cleanupTestCase()
    {
        mouldCycles.stop();
        CorvaneSandbox::stopProgram(proc);
        board.stop();
    }

    // A PLC's scan: the ten virtual inputs written 0 every 20 ms, while
    // the mould cycles close input 1 now and then. Nothing changes, so
    // nothing is recorded, no input is pulled down, and the log says it in
    // a line or two: RECORD.db and the log grow by what the mould cycles
    // alone add in as long (measured first), and a few KB.
    void scanRateWritesOfNoChange()
    {
        const Growth cyclesAlone = growthOver(nullptr);
        Master plc;
        QVERIFY(plc.ok());
        int frames = 0, answered = 0;
        const Growth withPlc = growthOver([&](qint64 elapsed) {
            if (elapsed < qint64(frames) * 20)
                return true;
            if (!plc.send(zeroInputsFrame(quint16(++frames))))
                return false;
            // A PLC waits for its answer before its next scan's write.
            QElapsedTimer wait;
            wait.start();
            int got = 0;
            while (got == 0 && wait.elapsed() < 5000)
                got = plc.answers(50);
            answered += qMax(0, got);
            return got > 0;
        });
        qInfo("mould cycles alone: RECORD.db +%lld bytes, the log +%lld bytes; with %d frames of the PLC: "
              "RECORD.db +%lld bytes, the log +%lld bytes",
              cyclesAlone.records, cyclesAlone.log, frames, withPlc.records, withPlc.log);
        QVERIFY(frames > 500);
        QCOMPARE(answered, frames);
        QCOMPARE(sqlitetool::sqlite(recordFile(), "SELECT count(*) FROM RECORD WHERE remarks LIKE 'Modbus input%'"),
                 QString("0"));
        QVERIFY2(withPlc.records - cyclesAlone.records < 16 * 1024, qPrintable(QString::number(withPlc.records)));
        QVERIFY2(withPlc.log - cyclesAlone.log < 16 * 1024, qPrintable(QString::number(withPlc.log)));
    }

    // One connection writing as fast as its answers come, 16 frames in
    // flight, while the API is asked once a second.
    void oneConnectionFlooding()
    {
        const qint64 pid = proc.processId();
        const qint64 residentBefore = residentMb(pid);
        const qint64 recordsBefore = fileSize(recordFile());
        QVERIFY(residentBefore > 0);
        ApiWatch watch(pid);
        std::atomic<int> answered {0};
        std::atomic<bool> lost {false};
        std::thread flood([&] {
            Master m;
            if (!m.ok()) {
                lost = true;
                return;
            }
            quint16 transaction = 0;
            QByteArray burst;
            for (int i = 0; i < 16; ++i)
                burst += zeroInputsFrame(++transaction);
            if (!m.send(burst)) {
                lost = true;
                return;
            }
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < kWriteMs) {
                const int got = m.answers(100);
                if (got < 0) {
                    lost = true;
                    return;
                }
                answered += got;
                QByteArray more;
                for (int i = 0; i < got; ++i)
                    more += zeroInputsFrame(++transaction);
                if (!more.isEmpty() && !m.send(more)) {
                    lost = true;
                    return;
                }
            }
        });
        // The mould cycles go on meanwhile (this thread's timer).
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWriteMs + kAfterMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        flood.join();
        watch.stop();
        const qint64 recordsGrew = fileSize(recordFile()) - recordsBefore;
        qInfo("%d writes answered; the API asked %d times, cycles %d -> %d; resident %lld MB -> at most %lld MB; "
              "RECORD.db +%lld bytes",
              answered.load(), watch.asks, watch.firstCycles, watch.lastCycles, residentBefore, watch.largestMb,
              recordsGrew);
        QVERIFY(!lost);
        QVERIFY(answered > 16);
        QVERIFY2(watch.silent.isEmpty(), qPrintable(watch.silent.join(QStringLiteral("; "))));
        QVERIFY(watch.largestMb - residentBefore < 150);
        QVERIFY2(recordsGrew < 1024 * 1024, qPrintable(QString::number(recordsGrew)));
        // A mould cycle every 2 s for 30 s: most of them counted.
        QVERIFY2(watch.lastCycles - watch.firstCycles >= 5,
                 qPrintable(QStringLiteral("%1 -> %2").arg(watch.firstCycles).arg(watch.lastCycles)));
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstModbusWritersSandbox)
#include "tst_modbuswriters_sandbox.moc"
