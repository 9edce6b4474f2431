// The bounded framer over tables of reads: the events each read gives, the
// bounds a source can break, and the body budget several framers share.
#include "messageframer.h"

#include <QtTest>

#include <memory>

namespace {
QByteArray message(const QByteArray& firstLine, const QByteArray& taskId, const QByteArray& body,
                   const QByteArray& lengthText = QByteArray())
{
    return firstLine + "\r\nHOST: 127.0.0.1:1\r\nUser-Agent: " + taskId + "\r\nContent-Length: "
        + (lengthText.isNull() ? QByteArray::number(body.size()) : lengthText) + "\r\n\r\n" + body;
}

// The events of one read each, "H" head, "B" body read, "C" complete,
// "F" fault, up to and including the NeedMore or Fault that ends the read;
// reads separated by "|". Completed messages are collected.
struct Run
{
    QString events;
    QList<QSharedPointer<SCI_ExecObj_Recv>> complete;
};

Run feed(MessageFramer& framer, const QList<QByteArray>& reads)
{
    Run run;
    for (int i = 0; i < reads.size(); ++i) {
        if (i > 0)
            run.events += QLatin1Char('|');
        framer.append(reads.at(i));
        for (;;) {
            const MessageFramer::Event e = framer.next();
            if (e == MessageFramer::NeedMore)
                break;
            run.events += QLatin1String(e == MessageFramer::Head ? "H" : e == MessageFramer::BodyRead ? "B"
                                                                     : e == MessageFramer::Complete ? "C"
                                                                                                    : "F");
            if (e == MessageFramer::Complete)
                run.complete << framer.message();
            if (e == MessageFramer::Fault)
                break;
        }
    }
    return run;
}

Run feed(const QList<QByteArray>& reads, const FramerLimits& limits = FramerLimits())
{
    MessageFramer framer(5, limits);
    return feed(framer, reads);
}
} // namespace

class TestFramer : public QObject
{
    Q_OBJECT
private slots:
    void eventsPerRead_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QStringList>("taskIds");
        const QByteArray a = message("POST /a HTTP/1.1", "a", "{\"x\":1}");
        const QByteArray b = message("HTTP/1.1 200 OK", "b", QByteArray());
        const QByteArray c = message("POST /c HTTP/1.1", "c", "0123456789");
        QTest::newRow("one message in one read") << QList<QByteArray>{a} << "HC" << QStringList{"a"};
        QTest::newRow("every message of one read") << QList<QByteArray>{a + b + c} << "HCHCHC" << QStringList{"a", "b", "c"};
        QTest::newRow("head split across reads") << QList<QByteArray>{a.left(10), a.mid(10, 20), a.mid(30)} << "||HC"
                                                 << QStringList{"a"};
        QTest::newRow("body in three reads") << QList<QByteArray>{c.left(c.size() - 7), c.right(7).left(3), c.right(4)}
                                             << "H|B|BC" << QStringList{"c"};
        QTest::newRow("rest of one body and the next message in one read")
            << QList<QByteArray>{c.left(c.size() - 4), c.right(4) + a} << "H|BCHC" << QStringList{"c", "a"};
        QTest::newRow("a head without a first line is discarded")
            << QList<QByteArray>{"junk\r\nmore junk\r\n\r\n" + a} << "HC" << QStringList{"a"};
        QTest::newRow("lines before the first line are skipped") << QList<QByteArray>{"junk\r\n" + a} << "HC"
                                                                 << QStringList{"a"};
        QTest::newRow("a status line alone is no message") << QList<QByteArray>{"HTTP/1.1 200 OK\r\n\r\n" + b} << "HC"
                                                           << QStringList{"b"};
        QTest::newRow("a message without Content-Length has no body")
            << QList<QByteArray>{"POST /n HTTP/1.1\r\nUser-Agent: n\r\n\r\n" + b} << "HCHC" << QStringList{"n", "b"};
        QTest::newRow("leading zeros are a length") << QList<QByteArray>{message("POST /z HTTP/1.1", "z", "abcdefg", "007")}
                                                    << "HC" << QStringList{"z"};
        QList<QByteArray> single;
        for (char ch : a + b)
            single << QByteArray(1, ch);
        // Events vary with the read; the messages come out whole.
        QTest::newRow("one-byte reads") << single << QString() << QStringList{"a", "b"};
    }
    void eventsPerRead()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QString, events);
        QFETCH(QStringList, taskIds);
        MessageFramer framer(5);
        const Run run = feed(framer, reads);
        if (!events.isEmpty())
            QCOMPARE(run.events, events);
        QStringList got;
        for (const auto& m : run.complete) {
            got << m->taskId();
            QCOMPARE(m->getNeedLength(), qint64(0));
        }
        QCOMPARE(got, taskIds);
        QVERIFY(!run.events.contains('F'));
        QVERIFY(framer.isEmpty());
        QCOMPARE(framer.heldBytes(), qint64(0));
        QCOMPARE(framer.fault(), MessageFramer::NoFault);
    }

    void bodiesComeOutWhole()
    {
        const QByteArray body = QByteArray(100000, 'q') + "end";
        const QByteArray m = message("POST /big HTTP/1.1", "big", body);
        QList<QByteArray> reads;
        for (int at = 0; at < m.size(); at += 4096)
            reads << m.mid(at, 4096);
        MessageFramer framer(9);
        const Run run = feed(framer, reads);
        QCOMPARE(run.complete.size(), 1);
        QCOMPARE(run.complete.first()->showBody(), body);
        QVERIFY2(run.events.startsWith("H|B|B|"), qPrintable(run.events));
        QVERIFY(run.events.endsWith("|BC"));
        // A generated task id ends with the framer's session id.
        MessageFramer anonymous(-1);
        const Run r = feed(anonymous, {"POST /x HTTP/1.1\r\nHOST: h\r\n\r\n"});
        QCOMPARE(r.complete.size(), 1);
        QVERIFY(r.complete.first()->taskId().endsWith("#-1"));
    }

    // The bytes a source is held to; each row ends in a fault whose text
    // names the bound, and nothing after the fault comes out.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        const QByteArray hidden = message("POST /hidden HTTP/1.1", "hidden", QByteArray());
        auto declared = [&](const QByteArray& length) {
            return message("POST /outer HTTP/1.1", "outer", QByteArray(), length) + hidden;
        };
        QTest::newRow("2147483648") << declared("2147483648") << int(MessageFramer::BodyTooLong)
                                    << "declared body of 2147483648 bytes beyond the limit of 20971520";
        QTest::newRow("4294967296") << declared("4294967296") << int(MessageFramer::BodyTooLong)
                                    << "declared body of 4294967296 bytes beyond the limit of 20971520";
        QTest::newRow("99999999999") << declared("99999999999") << int(MessageFramer::BodyTooLong)
                                     << "declared body of 99999999999 bytes beyond the limit of 20971520";
        QTest::newRow("largest unsigned 64-bit") << declared("18446744073709551615") << int(MessageFramer::BodyTooLong)
                                                 << "declared body of 18446744073709551615 bytes";
        QTest::newRow("one past the limit") << declared("20971521") << int(MessageFramer::BodyTooLong)
                                            << "declared body of 20971521 bytes";
        QTest::newRow("beyond 64 bits") << declared("18446744073709551616") << int(MessageFramer::BadContentLength)
                                        << "Content-Length \"18446744073709551616\" is no length";
        QTest::newRow("negative") << declared("-1") << int(MessageFramer::BadContentLength) << "Content-Length \"-1\"";
        QTest::newRow("plus sign") << declared("+5") << int(MessageFramer::BadContentLength) << "Content-Length \"+5\"";
        QTest::newRow("letters") << declared("abc") << int(MessageFramer::BadContentLength) << "Content-Length \"abc\"";
        QTest::newRow("empty") << declared("") << int(MessageFramer::BadContentLength) << "Content-Length \"\"";
        QTest::newRow("blank inside") << declared("1 2") << int(MessageFramer::BadContentLength) << "Content-Length \"1 2\"";
        QTest::newRow("hex") << declared("0x10") << int(MessageFramer::BadContentLength) << "Content-Length \"0x10\"";
        QTest::newRow("endless head") << QByteArray("POST /x HTTP/1.1\r\nX-Fill: ") + QByteArray(70000, 'a')
                                      << int(MessageFramer::HeadTooLong) << "head longer than 65536 bytes";
        QByteArray manyHeaders = "POST /x HTTP/1.1\r\n";
        for (int i = 0; i < 10000; ++i)
            manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("10000 head lines") << manyHeaders + "\r\n" + hidden << int(MessageFramer::HeadTooLong)
                                          << "head longer than 65536 bytes";
        const QByteArray head = "POST /outer HTTP/1.1\r\nUser-Agent: outer\r\n";
        QTest::newRow("chunked") << head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(hidden.size(), 16)
                + "\r\n" + hidden + "\r\n0\r\n\r\n"
                                 << int(MessageFramer::TransferCoding) << "a Transfer-Encoding line";
        QTest::newRow("transfer coding in lower case beside a length")
            << head + "Content-Length: 0\r\ntransfer-encoding: identity\r\n\r\n" + hidden << int(MessageFramer::TransferCoding)
            << "a Transfer-Encoding line";
        const QByteArray length = QByteArray::number(hidden.size());
        QTest::newRow("a length, then 0") << head + "Content-Length: " + length + "\r\nContent-Length: 0\r\n\r\n" + hidden
                                          << int(MessageFramer::ConflictingLengths)
                                          << "Content-Length lines that disagree, the last \"0\"";
        QTest::newRow("0, then a length") << head + "Content-Length: 0\r\nContent-Length: " + length + "\r\n\r\n" + hidden
                                          << int(MessageFramer::ConflictingLengths) << "Content-Length lines that disagree";
        QTest::newRow("a length, then none") << head + "Content-Length: " + length + "\r\nContent-Length: x\r\n\r\n" + hidden
                                             << int(MessageFramer::BadContentLength) << "Content-Length \"x\" is no length";
        QTest::newRow("none, then a length") << head + "Content-Length: x\r\nContent-Length: " + length + "\r\n\r\n" + hidden
                                             << int(MessageFramer::BadContentLength) << "Content-Length \"x\" is no length";
    }
    void bounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, fault);
        QFETCH(QString, text);
        for (int split : {0, 1, 7}) { // one read, or several
            MessageFramer framer(5);
            QList<QByteArray> reads;
            if (split == 0) {
                reads << bytes;
            } else {
                const int piece = bytes.size() / split + 1;
                for (int at = 0; at < bytes.size(); at += piece)
                    reads << bytes.mid(at, piece);
            }
            const Run run = feed(framer, reads);
            QVERIFY2(run.events.endsWith('F'), qPrintable(run.events));
            QVERIFY(run.complete.isEmpty());
            QCOMPARE(int(framer.fault()), fault);
            QVERIFY2(framer.faultText().contains(text), qPrintable(framer.faultText()));
            framer.append(message("POST /after HTTP/1.1", "after", QByteArray()));
            QCOMPARE(framer.next(), MessageFramer::Fault);
            QCOMPARE(framer.heldBytes(), qint64(0));
        }
    }

    // Only a line whose field name is Content-Length declares the body:
    // the text elsewhere (another field's value, the task id, the target)
    // is no length, and agreeing duplicates are one length.
    void lengthFromItsFieldOnly_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("taskId");
        QTest::newRow("in another field's value") << QByteArray("User-Agent: t\r\nContent-Length: 5\r\nX-Note: Content-Length: 0")
                                                  << "t";
        QTest::newRow("in the task id") << QByteArray("Content-Length: 5\r\nUser-Agent: t-Content-Length-7") << "t-Content-Length-7";
        QTest::newRow("in a field name") << QByteArray("User-Agent: t\r\nX-Content-Length: 0\r\nContent-Length: 5") << "t";
        QTest::newRow("agreeing duplicates") << QByteArray("User-Agent: t\r\nContent-Length: 5\r\nContent-Length: 005") << "t";
    }
    void lengthFromItsFieldOnly()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, taskId);
        const QByteArray after = message("POST /after HTTP/1.1", "after", QByteArray());
        const Run run = feed({"POST /Content-Length HTTP/1.1\r\n" + lines + "\r\n\r\nHELLO" + after});
        QCOMPARE(run.events, QStringLiteral("HCHC"));
        QCOMPARE(run.complete.size(), 2);
        QCOMPARE(run.complete.first()->taskId(), taskId);
        QCOMPARE(run.complete.first()->showBody(), QByteArray("HELLO"));
        QCOMPARE(run.complete.last()->taskId(), QStringLiteral("after"));
    }

    void headAndBodyLimitsAreInclusive()
    {
        FramerLimits limits;
        limits.maxHeadBytes = 100;
        limits.maxContentLength = 10;
        QByteArray head = "POST /h HTTP/1.1\r\nUser-Agent: h\r\nX: ";
        head += QByteArray(100 - head.size(), 'x');
        QCOMPARE(head.size(), 100);
        QCOMPARE(feed({head + "\r\n\r\n"}, limits).events, QStringLiteral("HC"));
        QCOMPARE(feed({head + "y\r\n\r\n"}, limits).events, QStringLiteral("F"));
        // Without its empty line yet: the same bound.
        QCOMPARE(feed({head}, limits).events, QString());
        QCOMPARE(feed({head + "y"}, limits).events, QStringLiteral("F"));
        QCOMPARE(feed({message("POST /b HTTP/1.1", "b", "0123456789")}, limits).events, QStringLiteral("HC"));
        QCOMPARE(feed({message("POST /b HTTP/1.1", "b", "0123456789x")}, limits).events, QStringLiteral("F"));
    }

    // The budget holds the body bytes that arrived, never the declared
    // lengths: heads alone take nothing from it.
    void budgetIsSharedAndGivenBack()
    {
        auto budget = std::make_shared<BodyBudget>(100);
        auto hog = std::make_unique<MessageFramer>(1, FramerLimits(), budget);
        auto a = std::make_unique<MessageFramer>(2, FramerLimits(), budget);
        auto b = std::make_unique<MessageFramer>(3, FramerLimits(), budget);
        QCOMPARE(feed(*hog, {"POST /hog HTTP/1.1\r\nUser-Agent: hog\r\nContent-Length: 20971520\r\n\r\n"}).events,
                 QStringLiteral("H"));
        QCOMPARE(budget->reserved(), qint64(0));
        const QByteArray sixty = message("POST /a HTTP/1.1", "a", QByteArray(60, 'a'));
        const QByteArray bodyStart = sixty.left(sixty.indexOf("\r\n\r\n") + 4);
        QCOMPARE(feed(*a, {sixty.left(sixty.size() - 10)}).events, QStringLiteral("H"));
        QCOMPARE(budget->reserved(), qint64(50));
        // A small body is admitted while the bytes held stay under the limit.
        QCOMPARE(feed(*b, {message("POST /b HTTP/1.1", "b", "payload")}).events, QStringLiteral("HC"));
        QCOMPARE(budget->reserved(), qint64(50));
        // Body bytes beyond it close that source only, giving its share back.
        QCOMPARE(feed(*b, {message("POST /b HTTP/1.1", "b", QByteArray(60, 'b')).left(bodyStart.size() + 40),
                           QByteArray(11, 'b')})
                     .events,
                 QStringLiteral("H|F"));
        QCOMPARE(b->fault(), MessageFramer::BudgetExhausted);
        QVERIFY2(b->faultText().contains("11 more body bytes (40 of 60 held) would take the bodies being received beyond 100 bytes"),
                 qPrintable(b->faultText()));
        QCOMPARE(budget->reserved(), qint64(50));
        // The hog's body grows its share with every byte.
        QCOMPARE(feed(*hog, {QByteArray(30, 'h')}).events, QStringLiteral("B"));
        QCOMPARE(budget->reserved(), qint64(80));
        // Complete: the share goes back.
        QCOMPARE(feed(*a, {sixty.right(10)}).events, QStringLiteral("BC"));
        QCOMPARE(budget->reserved(), qint64(30));
        // A framer that goes, or starts afresh, in the middle of a body
        // gives its share back.
        hog.reset();
        QCOMPARE(budget->reserved(), qint64(0));
        QCOMPARE(feed(*a, {sixty.left(sixty.size() - 1)}).events, QStringLiteral("H"));
        QCOMPARE(budget->reserved(), qint64(59));
        a->clear();
        QCOMPARE(budget->reserved(), qint64(0));
        QVERIFY(a->isEmpty());
        QCOMPARE(a->fault(), MessageFramer::NoFault);
        QVERIFY(budget->tryReserve(100));
        QVERIFY(!budget->tryReserve(1));
        budget->release(100);
    }

    void heldBytesAndEmptiness()
    {
        MessageFramer framer(1);
        QVERIFY(framer.isEmpty());
        const QByteArray m = message("POST /h HTTP/1.1", "h", QByteArray(1000, 'h'));
        const int head = m.indexOf("\r\n\r\n") + 4;
        framer.append(m.left(10));
        QCOMPARE(framer.next(), MessageFramer::NeedMore);
        QVERIFY(!framer.isEmpty());
        QCOMPARE(framer.heldBytes(), qint64(10));
        framer.append(m.mid(10, head - 10 + 300));
        QCOMPARE(framer.next(), MessageFramer::Head);
        QVERIFY(framer.collecting());
        QCOMPARE(framer.next(), MessageFramer::NeedMore);
        QCOMPARE(framer.heldBytes(), qint64(300));
        framer.append(m.mid(head + 300));
        QCOMPARE(framer.next(), MessageFramer::BodyRead);
        QCOMPARE(framer.next(), MessageFramer::Complete);
        QCOMPARE(framer.message()->bodySize(), 1000);
        QCOMPARE(framer.next(), MessageFramer::NeedMore);
        QVERIFY(framer.isEmpty());
        QCOMPARE(framer.heldBytes(), qint64(0));
    }

    void unsignedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("value");
        QTest::newRow("0") << "0" << true << quint64(0);
        QTest::newRow("20971520") << "20971520" << true << quint64(20971520);
        QTest::newRow("max") << "18446744073709551615" << true << std::numeric_limits<quint64>::max();
        QTest::newRow("max + 1") << "18446744073709551616" << false << quint64(0);
        QTest::newRow("far beyond") << "99999999999999999999999999" << false << quint64(0);
        QTest::newRow("empty") << "" << false << quint64(0);
        QTest::newRow("minus") << "-0" << false << quint64(0);
        QTest::newRow("fraction") << "1.5" << false << quint64(0);
        QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\xd9\xa1") << false << quint64(0);
    }
    void unsignedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(quint64, value);
        quint64 got = 12345;
        QCOMPARE(SCI_ExecObj_Recv::parseUnsigned64(text, &got), ok);
        QCOMPARE(got, ok ? value : quint64(12345));
    }
};

QTEST_GUILESS_MAIN(TestFramer)
#include "tst_netcore_framer.moc"
