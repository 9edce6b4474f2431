#include "commandrunner.h"
#include "publictools.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TstPublicTools : public QObject
{
    Q_OBJECT
private slots:
    void tickStampWraps_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<int>("tick");
        QTest::newRow("zero") << qint64(0) << 0;
        QTest::newRow("ten ms") << qint64(19) << 1;
        QTest::newRow("last before wrap") << qint64(9999999990) << 999999999;
        QTest::newRow("wraps to zero") << qint64(10000000000) << 0;
        QTest::newRow("today") << qint64(1797241500123) << int((1797241500123LL / 10) % 1000000000LL);
    }
    void tickStampWraps()
    {
        QFETCH(qint64, msecs);
        QFETCH(int, tick);
        QCOMPARE(msecs_2_tick(msecs), tick);
    }

    void tickStampFollowsClock()
    {
        const qint64 before = gettimeofday_ms();
        const int tick = curtime_qint64_2_int();
        const qint64 after = gettimeofday_ms();
        QVERIFY(tick >= 0 && tick < 1000000000);
        QVERIFY(qAbs(before - QDateTime::currentMSecsSinceEpoch()) < 5000);
        // Unless the count wrapped in between, the tick lies between the two stamps.
        if (msecs_2_tick(before) <= msecs_2_tick(after))
            QVERIFY(tick >= msecs_2_tick(before) && tick <= msecs_2_tick(after));
    }

    void uuidForms()
    {
        const QRegularExpression shortForm(QStringLiteral("^[0-9a-f]{8}$"));
        const QRegularExpression longForm(QStringLiteral("^SC_#[0-9a-f]{8}_#\\d{8}_\\d{9}$"));
        QVERIFY(shortForm.match(new_uuid(1)).hasMatch());
        QVERIFY(new_uuid(1) != new_uuid(1));
        for (int mode : {0, 2, -1}) {
            const QString id = new_uuid(mode);
            QVERIFY2(longForm.match(id).hasMatch(), qPrintable(id));
            QCOMPARE(id.size(), 32);
            const QDateTime t = QDateTime::fromString(id.mid(14), QStringLiteral("yyyyMMdd_hhmmsszzz"));
            QVERIFY(t.isValid());
            QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 60);
        }
    }

    void cpuinfoSerial_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("serial");
        QTest::newRow("none") << "processor\t: 0\nmodel name\t: x86\n\n" << "";
        QTest::newRow("one") << "processor\t: 0\nSerial\t\t: 00000000abcdef01\n" << "00000000abcdef01";
        QTest::newRow("last wins") << "Serial : first\nSerial\t: second\n" << "second";
        QTest::newRow("not at line start") << " Serial : x\n" << "";
        QTest::newRow("needs a blank before colon") << "Serial: x\n" << "";
    }
    void cpuinfoSerial()
    {
        QFETCH(QString, text);
        QFETCH(QString, serial);
        QCOMPARE(parse_cpuinfo_serial(text), serial);
    }

    void blkidUuid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no ext4")
            << "/dev/sda1: UUID=\"7C1A-0F2B\" BLOCK_SIZE=\"512\" TYPE=\"vfat\" PARTUUID=\"1\"\n" << "";
        QTest::newRow("last ext4 of any device")
            << "/dev/sda2: UUID=\"11111111-2222-3333-4444-555555555555\" BLOCK_SIZE=\"4096\" TYPE=\"ext4\"\n"
               "/dev/sda1: UUID=\"7C1A-0F2B\" TYPE=\"vfat\"\n"
               "/dev/nvme0n1p3: UUID=\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\" TYPE=\"ext4\" PARTUUID=\"9\"\n"
            << "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
        QTest::newRow("TYPE twice is skipped")
            << "/dev/sdb1: UUID=\"good-1\" TYPE=\"ext4\"\n"
               "/dev/sdc1: UUID=\"bad-2\" TYPE=\"ext4\" PARTTYPE=\"x\" SEC_TYPE=\"ext2\"\n"
            << "good-1";
        QTest::newRow("text containing ext4 counts")
            << "/dev/sdd1: UUID=\"u-3\" TYPE=\"myext4fs\"\n" << "u-3";
        QTest::newRow("UUID must follow a blank") << "/dev/sde1:UUID=\"x-4\" TYPE=\"ext4\"\n" << "";
    }
    void blkidUuid()
    {
        QFETCH(QString, text);
        QFETCH(QString, uuid);
        QCOMPARE(parse_blkid_ext4_uuid(text), uuid);
    }

    void shortening_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("id");
        QTest::newRow("plain serial") << "00000000abcdef01" << "00000000abcdef01";
        QTest::newRow("uuid keeps last group") << "11111111-2222-3333-4444-555555555555" << "555555555555";
        QTest::newRow("semicolons removed") << "ab;cd-e;f" << "ef";
        QTest::newRow("trailing dash") << "abc-" << "";
    }
    void shortening()
    {
        QFETCH(QString, raw);
        QFETCH(QString, id);
        QCOMPARE(shorten_deviceid(raw), id);
    }

    void deviceIdSources()
    {
        QTemporaryDir dir;
        RecordingCommandRunner rec;
        ScopedCommandRunner guard(&rec);
        rec.handler = [](const QString&, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            r.output = QByteArray("/dev/sda2: UUID=\"11111111-2222-3333-4444-abcdefabcdef\" TYPE=\"ext4\"\n");
            r.output.append('\0');
            r.output.append("/dev/sdz9: UUID=\"after-nul\" TYPE=\"ext4\"\n");
            return r;
        };

        // With a Serial line blkid is not asked.
        const QString withSerial = dir.filePath(QStringLiteral("cpuinfo1"));
        QFile f1(withSerial);
        QVERIFY(f1.open(QIODevice::WriteOnly));
        f1.write("processor\t: 0\nSerial\t\t: 1000-2000;x\n");
        f1.close();
        QCOMPARE(getlocal_deviceid(withSerial), QStringLiteral("2000x"));
        QVERIFY(rec.calls().isEmpty());

        // Without one, blkid's listing (up to its first NUL) gives the id, within a bounded wait.
        const QString noSerial = dir.filePath(QStringLiteral("cpuinfo2"));
        QFile f2(noSerial);
        QVERIFY(f2.open(QIODevice::WriteOnly));
        f2.write("processor\t: 0\nmodel name\t: x\n");
        f2.close();
        QCOMPARE(getlocal_deviceid(noSerial), QStringLiteral("abcdefabcdef"));
        QCOMPARE(rec.calls().size(), 1);
        QCOMPARE(rec.calls().at(0).program, QStringLiteral("blkid"));
        QCOMPARE(rec.calls().at(0).timeoutMs, 1000);

        // Neither: the current time in milliseconds.
        rec.handler = nullptr;
        const qint64 before = gettimeofday_ms();
        const qint64 fromBlank = getlocal_deviceid(noSerial).toLongLong();
        QVERIFY(fromBlank >= before && fromBlank <= gettimeofday_ms());

        // A missing file: the time, nothing run.
        rec.clear();
        const qint64 fromMissing = getlocal_deviceid(dir.filePath(QStringLiteral("nope"))).toLongLong();
        QVERIFY(fromMissing >= before);
        QVERIFY(rec.calls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstPublicTools)
#include "tst_publictools.moc"
