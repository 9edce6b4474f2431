// The queue of writes for the disk with a write held by the test, as a
// stalled disk holds it: the threads that hand writes over never wait, what
// waits stays within the bound, the writes kept run in the order they came
// once the disk lets them, and the count of those dropped follows them.

#include "diskqueue.h"
#include "writegate.h"

#include <QtTest>

class TstDiskQueue : public QObject
{
    Q_OBJECT
private slots:
    void aHeldWriteHoldsNoOneElse_data()
    {
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("bytesEach");
        QTest::addColumn<int>("fitting"); // writes that fit beside the held one
        QTest::newRow("all fit") << 5 << 10 << 5;
        QTest::newRow("ten times the bound") << 100 << 10 << 9;
        QTest::newRow("the third is over") << 3 << 30 << 2;
    }
    void aHeldWriteHoldsNoOneElse()
    {
        QFETCH(int, writes);
        QFETCH(int, bytesEach);
        QFETCH(int, fitting);
        auto gate = std::make_shared<WriteGate>();
        auto done = std::make_shared<QStringList>(); // the queue's thread only, read after a drain
        DiskQueue queue("tst-diskqueue", 100, [done](quint64 dropped) { *done << QStringLiteral("dropped %1").arg(dropped); });
        QVERIFY(queue.post(bytesEach, [gate, done] {
            gate->hold();
            *done << QStringLiteral("held");
        }));
        QVERIFY(gate->waitEntered(10000));
        QStringList kept;
        for (int i = 0; i < writes; ++i) {
            const QString name = QStringLiteral("write %1").arg(i);
            if (queue.post(bytesEach, [done, name] { *done << name; }))
                kept << name;
        }
        // Every post returned while the first write is still held.
        QCOMPARE(kept.size(), fitting);
        QCOMPARE(queue.droppedTotal(), quint64(writes - fitting));
        QVERIFY(!queue.drain(0));
        gate->open();
        QVERIFY(queue.drain(10000));
        QStringList expected = QStringList{"held"} + kept;
        if (writes > fitting)
            expected << QStringLiteral("dropped %1").arg(writes - fitting);
        QTRY_COMPARE_WITH_TIMEOUT(queue.drain(0) ? *done : QStringList(), expected, 10000);
    }

    // The queue's own thread may hand writes over whatever waits: a drop
    // report that writes through the queue is never itself dropped.
    void theQueuesOwnThreadIsNeverRefused()
    {
        auto done = std::make_shared<QStringList>();
        std::shared_ptr<DiskQueue> queue;
        queue = std::make_shared<DiskQueue>("tst-diskqueue", 10, [done, &queue](quint64 dropped) {
            queue->post(1000, [done, dropped] { *done << QStringLiteral("dropped %1").arg(dropped); });
        });
        auto gate = std::make_shared<WriteGate>();
        QVERIFY(queue->post(10, [gate] { gate->hold(); }));
        QVERIFY(gate->waitEntered(10000));
        QVERIFY(!queue->post(1, [] {}));
        gate->open();
        QTRY_COMPARE_WITH_TIMEOUT(queue->drain(0) ? *done : QStringList(), QStringList{"dropped 1"}, 10000);
    }
};

QTEST_GUILESS_MAIN(TstDiskQueue)
#include "tst_diskqueue.moc"
