// The board simulator judges the host: what it counts as a violation of the
// protocol, so that "no violation" in the other tests means something.

#include "boardframe.h"
#include "boardsim.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A raw host on the simulator's terminal.
class Host
{
public:
    explicit Host(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios t {};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~Host()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    void send(const std::vector<uint8_t>& bytes) { (void)!::write(m_fd, bytes.data(), bytes.size()); }
    void request(int cmd, int value = 0)
    {
        const boardframe::RequestBytes f = boardframe::encodeRequest(cmd, value);
        send(std::vector<uint8_t>(f.begin(), f.end()));
    }

private:
    int m_fd = -1;
};

} // namespace

class TstBoardSim : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<boardsim::Board> m_board;

private slots:
    void init()
    {
        m_board.reset(new boardsim::Board);
        std::string err;
        QVERIFY2(m_board->start(m_dir.filePath(QStringLiteral("ttyS0")).toStdString(), &err), err.c_str());
    }
    void cleanup() { m_board.reset(); }

    void violations_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("checksum");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("cadence");
        QTest::newRow("a well-behaved host at 5 ms") << "good" << 0 << 0 << 0 << 0;
        QTest::newRow("a wrong checksum") << "checksum" << 1 << 0 << 0 << 0;
        QTest::newRow("a stray byte") << "noise" << 0 << 1 << 0 << 0;
        QTest::newRow("an unknown command") << "command" << 0 << 0 << 1 << 0;
        QTest::newRow("two output commands in one poll period") << "outputs" << 0 << 0 << 0 << 1;
        QTest::newRow("polls every 0.5 ms") << "fast" << 0 << 0 << 0 << -1; // -1: at least one
    }
    void violations()
    {
        QFETCH(QString, what);
        QFETCH(int, checksum);
        QFETCH(int, framing);
        QFETCH(int, command);
        QFETCH(int, cadence);
        Host host(m_board->linkPath());
        QVERIFY(host.ok());
        const bool fast = what == QLatin1String("fast");
        for (int i = 0; i < (fast ? 600 : 60); ++i) {
            if (i == 30) {
                if (what == QLatin1String("checksum")) {
                    std::vector<uint8_t> f = boardsim::Board::makeRequest(2, 0);
                    f[4] ^= 0x01;
                    host.send(f);
                } else if (what == QLatin1String("noise")) {
                    host.send({0x00});
                } else if (what == QLatin1String("command")) {
                    host.request(9);
                } else if (what == QLatin1String("outputs")) {
                    host.request(1, 0x001);
                    host.request(1, 0x002);
                }
            }
            host.request(2);
            // the host's pace is the case under test
            std::this_thread::sleep_for(std::chrono::microseconds(fast ? 500 : 5000));
        }
        const size_t expected = fast ? 600 : 60;
        QVERIFY(m_board->waitUntil([&](const boardsim::Board& b) { return b.countHostCommand(2) >= int(expected); },
                                   5000));
        const boardsim::Violations v = m_board->violations();
        QCOMPARE(v.badChecksum, checksum);
        QCOMPARE(v.badFraming, framing);
        QCOMPARE(v.badCommand, command);
        if (cadence < 0)
            QVERIFY2(v.badCadence >= 1, qPrintable(QString::number(v.badCadence)));
        else
            QCOMPARE(v.badCadence, cadence);
    }
};

QTEST_GUILESS_MAIN(TstBoardSim)
#include "tst_boardsim.moc"
