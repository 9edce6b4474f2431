// The board's frame codec from tables of byte strings: what the host sends,
// what it finds in what the board sends, and what the board finds in what the
// host sends.

#include "boardframe.h"

#include <QtTest>

namespace {

std::vector<uint8_t> bytes(const QString& hex)
{
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

QString hexOf(const uint8_t* p, size_t n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p), int(n)).toHex(' ')).toUpper();
}

} // namespace

class TstBoardFrame : public QObject
{
    Q_OBJECT
private slots:
    void requests_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("frame");
        QTest::newRow("poll") << 2 << 0 << "5F 02 00 00 61 F5";
        QTest::newRow("outputs 1 and 3") << 1 << 0x005 << "5F 01 05 00 65 F5";
        QTest::newRow("output 9 and 10") << 1 << 0x300 << "5F 01 00 03 63 F5";
        QTest::newRow("temperature bank 1") << 3 << 0 << "5F 03 00 00 62 F5";
        QTest::newRow("temperature bank 2") << 4 << 0 << "5F 04 00 00 63 F5";
        QTest::newRow("only the low 16 bits of the value") << 1 << 0x12345 << "5F 01 45 23 C8 F5";
        QTest::newRow("checksum wraps") << 0xFF << 0xFFFF << "5F FF FF FF 5C F5";
    }
    void requests()
    {
        QFETCH(int, cmd);
        QFETCH(int, value);
        QFETCH(QString, frame);
        const boardframe::RequestBytes f = boardframe::encodeRequest(cmd, value);
        QCOMPARE(hexOf(f.data(), f.size()), frame);
    }

    void replies_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<uint>("data");
        QTest::addColumn<QString>("frame");
        QTest::newRow("poll: inputs 1 and 10, echo output 2") << 2 << uint(boardframe::pollData(0x201, 0x002))
                                                             << "5F 02 01 02 02 00 66 F5";
        QTest::newRow("temperature word") << 3 << 0xA1B2C3D4u << "5F 03 D4 C3 B2 A1 4C F5";
        QTest::newRow("zero") << 1 << 0u << "5F 01 00 00 00 00 60 F5";
    }
    void replies()
    {
        QFETCH(int, cmd);
        QFETCH(uint, data);
        QFETCH(QString, frame);
        const boardframe::ReplyBytes f = boardframe::encodeReply(cmd, data);
        QCOMPARE(hexOf(f.data(), f.size()), frame);
        boardframe::Reply r;
        QVERIFY(boardframe::replyAt(f.data(), f.size(), &r));
        QCOMPARE(r.cmd, cmd);
        QCOMPARE(uint(r.data), data);
    }

    void pollFields()
    {
        // Only the low two bits of d1 and d3 carry inputs 9/10 and outputs 9/10.
        const std::vector<uint8_t> f = bytes("5F 02 FF FF 0F FE 00 F5");
        boardframe::Reply r;
        std::vector<uint8_t> fixed = f;
        fixed[6] = boardframe::sum8(fixed.data(), 6);
        QVERIFY(boardframe::replyAt(fixed.data(), fixed.size(), &r));
        QCOMPARE(boardframe::pollInputs(r.data), 0x3FF);
        QCOMPARE(boardframe::pollEcho(r.data), 0x20F);
        QCOMPARE(int(boardframe::sum8(nullptr, 0)), 0);
    }

    // What the host finds in a read: the replies (command and data) and the
    // bytes kept for the next read.
    void hostScan_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<int>("kept");
        QTest::newRow("one poll reply") << "5F 02 05 00 05 00 6B F5" << QStringList{"2:00050005"} << 0;
        QTest::newRow("two replies in one read")
            << "5F 02 05 00 05 00 6B F5 5F 01 05 00 00 00 65 F5" << QStringList{"2:00050005", "1:00000005"} << 0;
        QTest::newRow("first half of a reply is kept") << "5F 02 05 00" << QStringList{} << 4;
        QTest::newRow("seven bytes are kept") << "5F 02 05 00 05 00 6B" << QStringList{} << 7;
        QTest::newRow("a reply then the start of the next")
            << "5F 02 05 00 05 00 6B F5 5F 02 05" << QStringList{"2:00050005"} << 3;
        QTest::newRow("lone 0x5F and noise before a reply")
            << "5F 00 11 22 33 44 5F 02 05 00 05 00 6B F5" << QStringList{"2:00050005"} << 0;
        QTest::newRow("wrong checksum: skipped byte by byte")
            << "5F 02 05 00 05 00 6C F5 00 00 00" << QStringList{} << 7;
        QTest::newRow("wrong end byte") << "5F 02 05 00 05 00 6B F4" << QStringList{} << 7;
        QTest::newRow("temperature replies in a row")
            << "5F 03 01 00 00 00 63 F5 5F 03 02 00 00 00 64 F5" << QStringList{"3:00000001", "3:00000002"} << 0;
        QTest::newRow("empty") << "" << QStringList{} << 0;
    }
    void hostScan()
    {
        QFETCH(QString, stream);
        QFETCH(QStringList, found);
        QFETCH(int, kept);
        const std::vector<uint8_t> in = bytes(stream);
        QStringList seen;
        const size_t used = boardframe::scanReplies(in.data(), in.size(), [&](const boardframe::Reply& r) {
            seen << QStringLiteral("%1:%2").arg(r.cmd).arg(r.data, 8, 16, QLatin1Char('0')).toUpper();
        });
        QCOMPARE(seen, found);
        QCOMPARE(int(in.size() - used), kept);
    }

    // What the board finds in what the host wrote: requests and faults.
    void boardScan_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("checksum");
        QTest::addColumn<int>("kept");
        QTest::newRow("poll") << "5F 02 00 00 61 F5" << QStringList{"2:0"} << 0 << 0 << 0;
        QTest::newRow("outputs then poll") << "5F 01 05 00 65 F5 5F 02 00 00 61 F5" << QStringList{"1:5", "2:0"} << 0
                                           << 0 << 0;
        QTest::newRow("noise byte before a request") << "00 5F 02 00 00 61 F5" << QStringList{"2:0"} << 1 << 0 << 0;
        QTest::newRow("bad checksum skips the frame") << "5F 02 00 00 62 F5 5F 02 00 00 61 F5" << QStringList{"2:0"}
                                                      << 0 << 1 << 0;
        QTest::newRow("half a request waits") << "5F 02 00" << QStringList{} << 0 << 0 << 3;
        QTest::newRow("missing end byte") << "5F 02 00 00 61 00 00" << QStringList{} << 2 << 0 << 5;
    }
    void boardScan()
    {
        QFETCH(QString, stream);
        QFETCH(QStringList, found);
        QFETCH(int, framing);
        QFETCH(int, checksum);
        QFETCH(int, kept);
        const std::vector<uint8_t> in = bytes(stream);
        QStringList seen;
        int badFraming = 0, badChecksum = 0;
        const size_t used = boardframe::scanRequests(
            in.data(), in.size(),
            [&](const boardframe::Request& r, const uint8_t* raw) {
                QCOMPARE(hexOf(raw, boardframe::kRequestSize),
                         hexOf(boardframe::encodeRequest(r.cmd, r.value).data(), boardframe::kRequestSize));
                seen << QStringLiteral("%1:%2").arg(r.cmd).arg(r.value);
            },
            [&](boardframe::RequestFault f, const uint8_t*) {
                (f == boardframe::RequestFault::Framing ? badFraming : badChecksum)++;
            });
        QCOMPARE(seen, found);
        QCOMPARE(badFraming, framing);
        QCOMPARE(badChecksum, checksum);
        QCOMPARE(int(in.size() - used), kept);
    }
};

QTEST_GUILESS_MAIN(TstBoardFrame)
#include "tst_boardframe.moc"
