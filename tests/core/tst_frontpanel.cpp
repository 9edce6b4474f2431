#include "commandrunner.h"
#include "frontpanel.h"

#include <QTemporaryDir>
#include <QtTest>

class TstFrontPanel : public QObject
{
    Q_OBJECT
    QList<QPair<int, unsigned long>> m_sent;

private slots:
    void init()
    {
        m_sent.clear();
        FrontPanel::resetLedByte();
        FrontPanel::setRequestSender([this](int fd, unsigned long req) { m_sent.append({fd, req}); });
        FrontPanel::setLcdSupportProvider(nullptr);
        gfLED = 7; // pretend the device is open
    }
    void cleanup()
    {
        FrontPanel::setRequestSender(nullptr);
        FrontPanel::setLcdSupportProvider(nullptr);
        FrontPanel::setScreenOffSink(nullptr);
        gfLED = -1;
    }

    void ledRequests_data()
    {
        QTest::addColumn<QList<int>>("calls"); // index, value pairs
        QTest::addColumn<unsigned long>("last");
        QTest::newRow("first clear of bit 6") << QList<int>{6, 0} << 0x5A0180BFUL;
        QTest::newRow("only the lowest bit of the value") << QList<int>{4, 2} << 0x5A0180EFUL;
        QTest::newRow("index 8 or more sends the byte unchanged") << QList<int>{5, 0, 9, 1} << 0x5A0180DFUL;
        QTest::newRow("index wraps modulo 32") << QList<int>{38, 0} << 0x5A0180BFUL;
        QTest::newRow("pass then end of result") << QList<int>{6, 1, 7, 0, 6, 1, 7, 1} << 0x5A0180FFUL;
    }
    void ledRequests()
    {
        QFETCH(QList<int>, calls);
        QFETCH(unsigned long, last);
        for (int i = 0; i + 1 < calls.size(); i += 2)
            LEDOnOff(calls.at(i), calls.at(i + 1));
        QCOMPARE(m_sent.size(), calls.size() / 2);
        QCOMPARE(m_sent.last().first, 7);
        QCOMPARE(m_sent.last().second, last);
    }

    void missingDeviceIsTolerated()
    {
        QTemporaryDir dir;
        QCOMPARE(openFrontPanel(dir.filePath(QStringLiteral("led"))), -1);
        QCOMPARE(gfLED, -1);
        FrontPanel::setRequestSender(nullptr); // the real ioctl path
        LEDOnOff(6, 0);
        QCOMPARE(int(frontPanelLedByte()), 0xBF);
        FrontPanel::setLcdSupportProvider([] { return true; });
        LCDOnOff(0);
        QCOMPARE(FrontPanel::screenOff(), 1);
    }

    void displayThroughBacklightFile()
    {
        RecordingCommandRunner rec;
        ScopedCommandRunner guard(&rec);
        int flag = -1;
        FrontPanel::setScreenOffSink([&flag](int off) { flag = off; });
        FrontPanel::setLcdSupportProvider([] { return false; });
        LCDOnOff(0);
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(flag, 1);
        QCOMPARE(rec.calls().size(), 1);
        const RecordingCommandRunner::Call c = rec.calls().first();
        QCOMPARE(c.program, QStringLiteral("sh"));
        QCOMPARE(c.args.mid(3), (QStringList{"1", "/sys/class/backlight/intel_backlight/bl_power"}));
        QVERIFY(c.timeoutMs > 0);

        // No settings yet: the backlight file too.
        FrontPanel::setLcdSupportProvider(nullptr);
        LCDOnOff(1);
        QCOMPARE(flag, 0);
        QCOMPARE(rec.calls().last().args.at(3), QStringLiteral("0"));
    }

    void backlightCommandWritesTheFile()
    {
        // The command itself, run for real against a file of our own.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bl_power"));
        FrontPanel::setBacklightPath(file);
        LCDOnOff(0);
        FrontPanel::setBacklightPath(QStringLiteral("/sys/class/backlight/intel_backlight/bl_power"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("1\n"));
    }

    void displayThroughDevice()
    {
        RecordingCommandRunner rec;
        ScopedCommandRunner guard(&rec);
        FrontPanel::setLcdSupportProvider([] { return true; });
        LCDOnOff(1);
        LCDOnOff(0);
        QVERIFY(rec.calls().isEmpty());
        QCOMPARE(m_sent.size(), 2);
        QCOMPARE(m_sent.at(0).second, 0x5A018B00UL);
        QCOMPARE(m_sent.at(1).second, 0x5A018A00UL);
        QCOMPARE(FrontPanel::screenOff(), 1);
    }
};

QTEST_GUILESS_MAIN(TstFrontPanel)
#include "tst_frontpanel.moc"
