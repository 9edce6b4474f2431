// The I/O status strip: where its lamps and captions go in each I/O mode, and
// what the lamps show, sampled from the painted strip while the I/O port
// talks to the board simulator.
#include "facemodelnotice.h"
#include "windowrig.h"

#include "iostatus.h"
#include "lanstr.h"
#include "textfit.h"

#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

using Positions = QVector<QPoint>;

namespace {

Positions lampPositions(const QVector<IOStatusWidget::Lamp>& lamps, bool outputs)
{
    Positions p;
    for (const auto& l : lamps)
        if (l.output == outputs)
            p << l.lampPos;
    return p;
}

QVector<int> points(const QVector<IOStatusWidget::Lamp>& lamps, bool outputs)
{
    QVector<int> p;
    for (const auto& l : lamps)
        if (l.output == outputs)
            p << l.index + 1;
    return p;
}

// The colour of a lamp picture at the lamp's centre, drawn as the strip draws it.
QRgb lampColour(int level)
{
    QImage img(IOStatusWidget::kLampW, IOStatusWidget::kLampH, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.drawPixmap(img.rect(), *gpPixmapOUT[level]);
    p.end();
    return img.pixel(img.width() / 2, img.height() / 2);
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 12 && qAbs(qGreen(a) - qGreen(b)) < 12 && qAbs(qBlue(a) - qBlue(b)) < 12;
}

} // namespace

class TstIOStatus : public QObject
{
    Q_OBJECT
    WindowRig rig;
    std::unique_ptr<ControlPort> port;
    WizardPara factory;

    void setMode(int mode, int detects, bool ngPulse)
    {
        *gpWPara = factory;
        gpWPara->sysFun = mode;
        gpWPara->isNG0Pulse = ngPulse ? 1 : 0;
        if (mode == 3) {
            gpWPara->detectNum = detects;
            for (int i = 0; i < 8; ++i) {
                gpWPara->CurOutDetectNo[i] = i < detects ? i : -1;
                gpWPara->CurDetectTrigin[i] = i < detects ? i : 0;
            }
        }
        gpWPara->CheckParamRange();
    }

    QImage paintStrip(int screenW)
    {
        QWidget screen;
        screen.setFixedSize(screenW, 1080);
        QPalette pal = screen.palette();
        pal.setColor(QPalette::Window, Qt::black);
        screen.setPalette(pal);
        screen.setAutoFillBackground(true);
        new IOStatusWidget(&screen, port.get(), [] { return 125; }, screenW, 1080);
        return screen.grab(QRect(0, 1080 - IOStatusWidget::kHeight, screenW, IOStatusWidget::kHeight)).toImage();
    }

    // Closes the board's inputs (numbered from 1) and waits until the port has them.
    void boardInputs(const QVector<int>& closed)
    {
        int word = 0;
        for (int n : closed)
            word |= 1 << (n - 1);
        rig.board.setInputs(static_cast<uint16_t>(word));
        QTRY_VERIFY_WITH_TIMEOUT(port->latchedIn() == word, 5000);
    }

private slots:
    void initTestCase()
    {
        expectNoFaceNetwork();
        QString error;
        QVERIFY2(rig.prepare(&error), qPrintable(error));
        factory = *gpWPara;
        port.reset(new ControlPort(rig.options.ioDevice));
        gpControlIO = port.get();
        port->init();
        port->InitIOThread();
        QVERIFY(gpPixmapOUT[0] && gpPixmapOUT[1] && !gpPixmapOUT[1]->isNull());
        QVERIFY(!near(lampColour(0), lampColour(1)));
    }
    void cleanupTestCase()
    {
        gpControlIO = nullptr;
        port.reset();
    }

    void lampLayout_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("detects");
        QTest::addColumn<bool>("ngPulse");
        QTest::addColumn<int>("screenW");
        QTest::addColumn<QVector<int>>("inputs");
        QTest::addColumn<Positions>("inputAt");
        QTest::addColumn<QVector<int>>("outputs");
        QTest::addColumn<Positions>("outputAt");
        QTest::newRow("normal mode") << 0 << 2 << false << 1920 << QVector<int>{1, 2, 3, 4}
                                     << Positions{{7, 98}, {82, 98}, {157, 98}, {232, 98}} << QVector<int>{1, 2, 3, 4}
                                     << Positions{{322, 98}, {397, 98}, {472, 98}, {547, 98}};
        QTest::newRow("normal mode, NG pulses: eight outputs")
            << 0 << 2 << true << 1920 << QVector<int>{1, 2, 3, 4}
            << Positions{{7, 98}, {82, 98}, {157, 98}, {232, 98}} << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8}
            << Positions{{322, 98}, {397, 98}, {472, 98}, {547, 98}, {622, 98}, {697, 98}, {772, 98}, {847, 98}};
        // inputs 1, 3 and 4 trigger the three detects; input 2 takes no place
        QTest::newRow("multi-output, three detects") << 3 << 3 << false << 1920 << QVector<int>{1, 3, 4}
                                                     << Positions{{7, 10}, {82, 10}, {157, 10}} << QVector<int>{1, 2, 3, 4}
                                                     << Positions{{7, 95}, {82, 95}, {157, 95}, {232, 95}};
        QTest::newRow("multi-output, six detects: inputs 5 to 7, outputs 5 to 7")
            << 3 << 6 << false << 1920 << QVector<int>{1, 3, 4, 5, 6, 7}
            << Positions{{7, 10}, {82, 10}, {157, 10}, {232, 10}, {307, 10}, {382, 10}}
            << QVector<int>{1, 2, 3, 4, 5, 6, 7}
            << Positions{{7, 95}, {82, 95}, {157, 95}, {232, 95}, {307, 95}, {382, 95}, {457, 95}};
        QTest::newRow("multi-output on a narrow screen: outputs on the input row")
            << 3 << 2 << false << 1024 << QVector<int>{1, 3} << Positions{{7, 10}, {82, 10}}
            << QVector<int>{1, 2, 3, 4} << Positions{{172, 10}, {247, 10}, {322, 10}, {397, 10}};
    }
    void lampLayout()
    {
        QFETCH(int, mode);
        QFETCH(int, detects);
        QFETCH(bool, ngPulse);
        QFETCH(int, screenW);
        QFETCH(QVector<int>, inputs);
        QFETCH(Positions, inputAt);
        QFETCH(QVector<int>, outputs);
        QFETCH(Positions, outputAt);
        setMode(mode, detects, ngPulse);
        const auto lamps = IOStatusWidget::layoutLamps(*gpWPara, gDNum, screenW);
        QCOMPARE(points(lamps, false), inputs);
        QCOMPARE(lampPositions(lamps, false), inputAt);
        QCOMPARE(points(lamps, true), outputs);
        QCOMPARE(lampPositions(lamps, true), outputAt);
    }

    void captions()
    {
        setMode(0, 2, true);
        auto lamps = IOStatusWidget::layoutLamps(*gpWPara, gDNum, 1920);
        QCOMPARE(lamps.at(0).caption, gaName[0]);
        QCOMPARE(lamps.at(0).captionPos, QPoint(7, 157));
        QCOMPARE(lamps.at(4).caption, gaName[4]); // output 1
        QCOMPARE(lamps.at(8).caption, QStringLiteral(" N 1 "));
        QCOMPARE(lamps.at(11).caption, QStringLiteral(" N 4 "));
        setMode(3, 3, false);
        lamps = IOStatusWidget::layoutLamps(*gpWPara, gDNum, 1920);
        QCOMPARE(lamps.at(1).caption, gaName[2]); // input 3
        QCOMPARE(lamps.at(1).captionPos, QPoint(82, 70));
        QCOMPARE(lamps.at(3).caption, gaName[9]); // output 1 in the multi-output mode
        QCOMPARE(lamps.at(3).captionPos, QPoint(7, 154));
    }

    // In every offered language and I/O mode the default names of the lamps
    // are drawn whole, each inside a box of its own that meets no other and
    // stays on the strip, at a readable size.
    void captionsApartAndWhole_data()
    {
        QTest::addColumn<int>("lan");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("detects");
        QTest::addColumn<bool>("ngPulse");
        const struct
        {
            const char* name;
            int mode;
            int detects;
            bool ngPulse;
        } modes[] = {{"normal", 0, 2, false},         {"normal, NG pulses", 0, 2, true}, {"two-colour", 1, 2, false},
                     {"left/right", 2, 2, false},     {"multi-output, eight detects", 3, 8, false},
                     {"multi-output, NG pulses", 3, 4, true}};
        for (const auto& e : languageListEntries())
            for (const auto& m : modes)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(e.first, m.name)))
                    << e.second << m.mode << m.detects << m.ngPulse;
    }
    void captionsApartAndWhole()
    {
        QFETCH(int, lan);
        QFETCH(int, mode);
        QFETCH(int, detects);
        QFETCH(bool, ngPulse);
        const int readable = 12;
        const QRect strip(0, 0, 1920, IOStatusWidget::kHeight);
        gLan = lan;
        setMode(mode, detects, ngPulse);
        gpWPara->LoadIOName();
        const auto lamps = IOStatusWidget::layoutLamps(*gpWPara, gDNum, strip.width());
        gLan = 0;
        QVERIFY(lamps.size() >= 8);
        static const QRegularExpression space(QStringLiteral("\\s+"));
        QStringList problems;
        for (int i = 0; i < lamps.size(); ++i) {
            const IOStatusWidget::Lamp& l = lamps[i];
            QVERIFY(!l.caption.trimmed().isEmpty());
            const QRect box = IOStatusWidget::captionBox(l);
            const FittedMessage shown = IOStatusWidget::shownCaption(l);
            QStringList wrong;
            if (!strip.contains(box))
                wrong << QStringLiteral("box off the strip");
            if (shown.lines.join(QString()).remove(space) != QString(l.caption).remove(space))
                wrong << QStringLiteral("shows ") + shown.lines.join(QLatin1Char('|'));
            const QString room = textfit::problem(shown.font, shown.lines.join(QLatin1Char('\n')), box.size(), readable);
            if (!room.isEmpty())
                wrong << room;
            for (int j = i + 1; j < lamps.size(); ++j)
                if (box.intersects(IOStatusWidget::captionBox(lamps[j])))
                    wrong << QStringLiteral("over \"%1\"").arg(lamps[j].caption);
            if (!wrong.isEmpty())
                problems << QStringLiteral("\"%1\": %2").arg(l.caption, wrong.join(QStringLiteral("; ")));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The notices that the saved counts could not be read (damaged and kept
    // aside, or a file that cannot be read now) stand whole and readable in
    // their place in every language, on the device's screen and a narrow one.
    void countsLostNoticeWhole_data()
    {
        QTest::addColumn<int>("lan");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("unread");
        for (const bool unread : {false, true})
            for (const auto& e : languageListEntries())
                for (int width : {1920, 1024})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3 px")
                                                 .arg(unread ? QStringLiteral("unread") : QStringLiteral("lost"))
                                                 .arg(e.first)
                                                 .arg(width)))
                        << e.second << width << unread;
    }
    void countsLostNoticeWhole()
    {
        QFETCH(int, lan);
        QFETCH(int, width);
        QFETCH(bool, unread);
        gLan = lan;
        const QString text = unread ? IOStatusWidget::countsUnreadText() : IOStatusWidget::countsLostText();
        gLan = 0;
        QVERIFY(!text.isEmpty());
        const QRect box = IOStatusWidget::countsRefusedRect(width);
        QVERIFY(QRect(0, 0, width, IOStatusWidget::kHeight).contains(box));
        const FittedMessage shown = IOStatusWidget::shownNotice(box, IOStatusWidget::kCountsNoticePx, text);
        static const QRegularExpression space(QStringLiteral("\\s+"));
        QCOMPARE(shown.lines.join(QString()).remove(space), QString(text).remove(space));
        const QString room = textfit::problem(shown.font, shown.lines.join(QLatin1Char('\n')), box.size() - QSize(10, 6), 16);
        QVERIFY2(room.isEmpty(), qPrintable(room));
    }

    // The notice stands until the operator taps it; what cannot be saved now
    // (the counters, the statistics) is said over it meanwhile, and a tap
    // then acknowledges nothing.
    void countsLostNoticeStandsUntilTapped()
    {
        QWidget screen;
        screen.setFixedSize(1920, 1080);
        auto* strip = new IOStatusWidget(&screen, port.get(), [] { return 0; }, 1920, 1080);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QRect place = IOStatusWidget::countsRefusedRect(strip->width());
        const auto shown = [&] { return strip->grab(place).toImage(); };
        const QImage none = shown();
        strip->setCountsLost(true);
        QVERIFY(strip->countsLostShown());
        const QImage lost = shown();
        QVERIFY(lost != none);

        strip->setCountsRefused(true);
        QVERIFY(!strip->countsLostShown());
        QVERIFY(shown() != lost);
        QTest::mouseClick(strip, Qt::LeftButton, {}, place.center());
        QVERIFY(strip->countsLostStanding());
        strip->setCountsRefused(false);
        QVERIFY(strip->countsLostShown());
        strip->setStatisticsRefused(true);
        QVERIFY(!strip->countsLostShown());
        QVERIFY(strip->statisticsRefusedShown());
        strip->setStatisticsRefused(false);
        QCOMPARE(shown(), lost);

        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(place.right() + 20, place.center().y()));
        QVERIFY(strip->countsLostShown());
        QTest::mouseClick(strip, Qt::LeftButton, {}, place.center());
        QVERIFY(!strip->countsLostShown());
        QVERIFY(!strip->countsLostStanding());
        QCOMPARE(shown(), none);
    }

    void cycleTimeText()
    {
        const QDateTime t(QDate(2026, 3, 2), QTime(8, 5, 9));
        QCOMPARE(IOStatusWidget::cycleText(125, t), IOStatusWidget::tr("周期 %1 秒\n").arg("12.5") + "2026-03-02 08.05.09");
        QCOMPARE(IOStatusWidget::cycleText(0, t), IOStatusWidget::tr("周期 %1 秒\n").arg(" 0.0") + "2026-03-02 08.05.09");
    }

    // Mode 0: input 1 closed, input 2 open, output 3 energised.
    void lampsShowTheLevels()
    {
        setMode(0, 2, false);
        boardInputs({1, 3});
        port->IOResetAllOut();
        port->IOSetOut(2, 1);
        port->IOFlashOut();
        const QImage strip = paintStrip(1920);
        const QRgb on = lampColour(1), off = lampColour(0);
        auto at = [&strip](int x, int y) { return strip.pixel(x + 35, y + 40); };
        QVERIFY(near(at(7, 98), on));    // input 1
        QVERIFY(near(at(82, 98), off));  // input 2
        QVERIFY(near(at(157, 98), on));  // input 3
        QVERIFY(near(at(232, 98), off)); // input 4
        QVERIFY(near(at(322, 98), off)); // output 1
        QVERIFY(near(at(472, 98), on));  // output 3
        QVERIFY(near(at(547, 98), off)); // output 4
        // nothing is drawn where no lamp is
        QVERIFY(near(at(622, 98), qRgb(0, 0, 0)));
    }

    void multiOutputLampsByPixel()
    {
        setMode(3, 3, false);
        boardInputs({3});
        port->IOResetAllOut();
        port->IOSetOut(1, 1); // output 2
        port->IOFlashOut();
        const QImage strip = paintStrip(1920);
        const QRgb on = lampColour(1), off = lampColour(0);
        auto at = [&strip](int x, int y) { return strip.pixel(x + 35, y + 40); };
        QVERIFY(near(at(7, 10), off)); // input 1
        QVERIFY(near(at(82, 10), on)); // input 3 in input 2's place
        QVERIFY(near(at(7, 95), off)); // output 1, second row
        QVERIFY(near(at(82, 95), on)); // output 2
        QVERIFY(near(at(232, 10), qRgb(0, 0, 0))); // no fourth input
    }
};

QTEST_MAIN(TstIOStatus)
#include "tst_iostatus.moc"
