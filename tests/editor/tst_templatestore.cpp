// The template and picture rules apart from the panel: file names and slot
// numbers, the slot a new template takes in a full store (files on disk with
// set modification times), the picture listing, and the Previous/Next steps.

#include "templatestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Files in the order given, each a minute older than the next.
void makeFiles(const QString& dir, const QStringList& names)
{
    const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    for (int i = 0; i < names.size(); ++i) {
        QFile f(dir + "/" + names[i]);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime));
    }
}
} // namespace

class TstTemplateStore : public QObject
{
    Q_OBJECT
private slots:
    void slotOfName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("slot");
        QTest::newRow("0") << "template0.bmp" << 0;
        QTest::newRow("12") << "template12.bmp" << 12;
        QTest::newRow("minus") << "template-1.bmp" << -1;
        QTest::newRow("letter") << "templateX.bmp" << -1;
        QTest::newRow("empty") << "template.bmp" << -1;
        QTest::newRow("other ending") << "template3.bmp.bak" << -1;
        QTest::newRow("plus") << "template+2.bmp" << -1;
        QTest::newRow("space") << "template 2.bmp" << -1;
    }
    void slotOfName()
    {
        QFETCH(QString, name);
        QFETCH(int, slot);
        QCOMPARE(templatestore::slotOfName(name), slot);
    }

    // Files oldest first; the slot replaced and the file deleted first.
    void fullStore_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("tempNum");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stale");
        QTest::newRow("oldest other than 0") << QStringList{"template0.bmp", "template3.bmp", "template1.bmp"} << 4
                                             << 3 << "";
        QTest::newRow("template 0 newest") << QStringList{"template2.bmp", "template1.bmp", "template0.bmp"} << 3 << 2
                                           << "";
        QTest::newRow("left from a larger limit")
            << QStringList{"template0.bmp", "template7.bmp", "template2.bmp"} << 5 << 4 << "template7.bmp";
        QTest::newRow("stray names never count")
            << QStringList{"template-1.bmp", "templateX.bmp", "template0.bmp", "template2.bmp", "template1.bmp"} << 3
            << 2 << "";
        QTest::newRow("only template 0") << QStringList{"template0.bmp"} << 4 << 1 << "";
        QTest::newRow("only template 0 and strays") << QStringList{"template-1.bmp", "template0.bmp"} << 4 << 1 << "";
        QTest::newRow("empty folder") << QStringList{} << 3 << 1 << "";
        QTest::newRow("one slot") << QStringList{"template0.bmp"} << 1 << -1 << "";
    }
    void fullStore()
    {
        QFETCH(QStringList, files);
        QFETCH(int, tempNum);
        QFETCH(int, slot);
        QFETCH(QString, stale);
        QTemporaryDir dir;
        makeFiles(dir.path(), files);
        const templatestore::FullStoreChoice c = templatestore::fullStoreSlot(dir.path(), tempNum);
        QCOMPARE(c.slot, slot);
        QCOMPARE(QFileInfo(c.staleFile).fileName(), stale);
    }

    // Files the store thread has not written or removed yet: the choice
    // takes the folder as it will be, so that two templates added while the
    // disk stalls do not take the same slot.
    void fullStoreWithFilesOnTheirWay_data()
    {
        QTest::addColumn<QStringList>("files"); // oldest first
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("stale");
        QTest::newRow("the oldest being written anew")
            << QStringList{"template0.bmp", "template1.bmp", "template2.bmp"} << QStringList{"template1.bmp"}
            << QStringList() << 2 << "";
        QTest::newRow("two being written")
            << QStringList{"template0.bmp", "template1.bmp", "template2.bmp", "template3.bmp"}
            << QStringList{"template1.bmp", "template2.bmp"} << QStringList() << 3 << "";
        QTest::newRow("a stale file being removed")
            << QStringList{"template0.bmp", "template7.bmp", "template2.bmp"} << QStringList()
            << QStringList{"template7.bmp"} << 2 << "";
    }
    void fullStoreWithFilesOnTheirWay()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, written);
        QFETCH(QStringList, removed);
        QFETCH(int, slot);
        QFETCH(QString, stale);
        QTemporaryDir dir;
        makeFiles(dir.path(), files);
        templatestore::PendingFiles pending;
        for (const QString& name : written)
            pending.written << QDir(dir.path()).absoluteFilePath(name);
        for (const QString& name : removed)
            pending.removed << QDir(dir.path()).absoluteFilePath(name);
        const templatestore::FullStoreChoice c = templatestore::fullStoreSlot(dir.path(), 5, pending);
        QCOMPARE(c.slot, slot);
        QCOMPARE(QFileInfo(c.staleFile).fileName(), stale);
    }

    void pictures()
    {
        QTemporaryDir dir;
        makeFiles(dir.path(), {"a.jpg", "b.jpg", "c.txt", "d.jpg"});
        QDir(dir.path()).mkdir("e.jpg");
        QFile::link(dir.path() + "/a.jpg", dir.path() + "/f.jpg");
        QCOMPARE(templatestore::pictureList(dir.path()), QStringList({"d.jpg", "b.jpg", "a.jpg"}));
        QCOMPARE(templatestore::pictureList(dir.path() + "/none"), QStringList());
    }

    void ranges()
    {
        QCOMPARE(templatestore::rangeItems(250), QStringList({"1~100", "101~200", "201~300"}));
        QCOMPARE(templatestore::rangeItems(100), QStringList({"1~100", "101~200"}));
        QCOMPARE(templatestore::rangeItems(0), QStringList({"1~100"}));
    }

    void ring_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("next");
        QTest::newRow("3 stored, at 2") << 3 << 2 << 1 << 0;
        QTest::newRow("3 stored, at 0") << 3 << 0 << 2 << 1;
        QTest::newRow("15 stored, at 0") << 15 << 0 << 9 << 1;
        QTest::newRow("15 stored, at 9") << 15 << 9 << 8 << 0;
        QTest::newRow("10 stored, at 9") << 10 << 9 << 8 << 0;
        QTest::newRow("none") << 0 << 0 << 0 << 0;
    }
    void ring()
    {
        QFETCH(int, stored);
        QFETCH(int, from);
        QFETCH(int, previous);
        QFETCH(int, next);
        QCOMPARE(templatestore::ringPrevious(stored, from), previous);
        QCOMPARE(templatestore::ringNext(stored, from), next);
    }

    void pictureSteps_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("next");
        QTest::newRow("inside a block") << 250 << 0 << 5 << 4 << 6;
        QTest::newRow("first of a block wraps to its last") << 250 << 1 << 100 << 199 << 101;
        QTest::newRow("last block is short") << 250 << 2 << 200 << 249 << 201;
        QTest::newRow("end of the pictures wraps to the block start") << 250 << 2 << 249 << 248 << 200;
        QTest::newRow("end of a full block") << 250 << 0 << 99 << 98 << 0;
    }
    void pictureSteps()
    {
        QFETCH(int, count);
        QFETCH(int, block);
        QFETCH(int, from);
        QFETCH(int, previous);
        QFETCH(int, next);
        QCOMPARE(templatestore::picturePrevious(from, block, count), previous);
        QCOMPARE(templatestore::pictureNext(from, block, count), next);
    }

    void templateSteps()
    {
        const std::vector<int> used{1, 0, 1, 0, 1};
        QCOMPARE(templatestore::templateStep(used, 0, true), 2);
        QCOMPARE(templatestore::templateStep(used, 4, true), 0);
        QCOMPARE(templatestore::templateStep(used, 0, false), 4);
        QCOMPARE(templatestore::templateStep(used, 2, false), 0);
        // no other used slot: the search stops after one round
        QCOMPARE(templatestore::templateStep({1, 0, 0}, 0, true), 0);
        QCOMPARE(templatestore::templateStep({0, 0, 0}, 1, false), 1);
        QCOMPARE(templatestore::templateStep({}, 0, true), 0);
    }
};

QTEST_GUILESS_MAIN(TstTemplateStore)
#include "tst_templatestore.moc"
