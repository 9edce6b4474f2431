// The painted integer slider and the folding float slider.

#include "commonWidget.h"
#include "edit.h"
#include "numberinput.h"
#include "slider.h"
#include "widgettesthost.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

class TstSliders : public QObject
{
    Q_OBJECT

    TestHost m_host;
    QWidget* m_screen = nullptr;

    Slider* makeSlider(int min, int max, int value, int width, int height = 60)
    {
        auto* s = new Slider(min, max, 1, value, m_screen, "Gain");
        s->setGeometry(0, 100, width, height);
        s->show();
        return s;
    }

    static void press(QWidget* w, int x, int y = 30)
    {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    static void move(QWidget* w, int x, int y = 30)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        m_host.setScreenSize(QSize(1280, 800));
        WidgetHost::setInstance(&m_host);
        m_screen = new QWidget;
        m_screen->setGeometry(0, 0, 1280, 800);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen));
        QApplication::setActiveWindow(m_screen);
        QTRY_COMPARE(QApplication::activeWindow(), m_screen);
    }

    void cleanupTestCase()
    {
        delete m_screen;
        delete gpNumPad;
        delete gpNumCharPad;
        WidgetHost::setInstance(nullptr);
    }

    void cSliderJumpsToTheRelease_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("value");
        // 500 px wide: the outer 10 px (500 / 50) at either end snap to the ends.
        QTest::newRow("middle") << 0 << 100 << 250 << 50;
        QTest::newRow("left snap") << 0 << 100 << 9 << 0;
        QTest::newRow("just inside the left snap") << 0 << 100 << 10 << 2;
        QTest::newRow("right snap") << 0 << 100 << 491 << 100;
        QTest::newRow("offset range") << 20 << 70 << 250 << 45;
    }

    void cSliderJumpsToTheRelease()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, x);
        QFETCH(int, value);
        C_Slider s(m_screen);
        s.setRange(min, max);
        s.setGeometry(0, 0, 500, 30);
        s.show();
        QSignalSpy changed(&s, &C_Slider::cChgValue);
        QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
        QCOMPARE(s.value(), value);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), value);
    }

    void geometry()
    {
        QScopedPointer<Slider> s(makeSlider(0, 100, 50, 1000));
        QCOMPARE(s->trackLength(), 605);
        QCOMPARE(s->fillOffset(), 18);
        QCOMPARE(s->fillSpan(), 562);
        QCOMPARE(s->fillLength(), 281);
        QCOMPARE(s->handleRect(), QRect(614, 3, 10, 54));
        QCOMPARE(s->subButton()->geometry(), QRect(240, 10, 70, 41));
        QCOMPARE(s->addButton()->geometry(), QRect(930, 10, 70, 41));
        QVERIFY(!s->grab().isNull());
    }

    void pressWindowAroundTheHandle_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("drag");
        QTest::newRow("25 px left") << 589 << false;
        QTest::newRow("20 px left") << 594 << true;
        QTest::newRow("on the handle") << 618 << true;
        QTest::newRow("20 px right") << 643 << true;
        QTest::newRow("21 px right") << 644 << false;
    }

    void pressWindowAroundTheHandle()
    {
        QFETCH(int, x);
        QFETCH(bool, drag);
        QScopedPointer<Slider> s(makeSlider(0, 100, 50, 1000));
        press(s.data(), x);
        QCOMPARE(s->dragAnchor().x() > 0, drag);
    }

    void dragAddsUpSmallMoves()
    {
        QScopedPointer<Slider> s(makeSlider(0, 100, 50, 1000));
        press(s.data(), 614);
        move(s.data(), 617); // 3 px: less than one step (5.62 px)
        QCOMPARE(s->value(), 50);
        QCOMPARE(s->dragAnchor().x(), 614);
        move(s.data(), 620); // 6 px in total
        QCOMPARE(s->value(), 51);
        QCOMPARE(s->dragAnchor().x(), 620);
        move(s.data(), 2000); // far right: clamped at the maximum
        QCOMPARE(s->value(), 100);
        QTest::mouseRelease(s.data(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 30));
        QCOMPARE(s->dragAnchor(), QPoint(-1, -1));
        move(s.data(), 100); // no drag after the release
        QCOMPARE(s->value(), 100);
    }

    void setText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("letters") << "abc" << 10;
        QTest::newRow("above the maximum") << "300" << 255;
        QTest::newRow("signed") << "-5" << 10;
        QTest::newRow("empty") << "" << 10;
        QTest::newRow("in range") << "42" << 42;
        QTest::newRow("huge") << "99999999999" << 255;
    }

    void setText()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        Slider s(10, 255, 1, 100, nullptr, "x");
        s.SetText(text);
        QCOMPARE(s.value(), value);
    }

    void releaseOnTheValueBoxOpensThePad()
    {
        QScopedPointer<Slider> s(makeSlider(0, 255, 50, 1000));
        QTest::mouseClick(s.data(), Qt::LeftButton, Qt::NoModifier, QPoint(215, 30));
        QVERIFY(!gpNumPad->isVisible());
        QTest::mouseClick(s.data(), Qt::LeftButton, Qt::NoModifier, QPoint(135, 30));
        QCOMPARE(m_host.curEdit(), s->valueEdit());
        QVERIFY(gpNumPad->isVisible());
        QCOMPARE(gpNumPad->parentWidget(), m_screen);
        gpNumPad->digitKey(3)->click(); // 4
        gpNumPad->digitKey(1)->click(); // 2
        QCOMPARE(s->value(), 42);
        gpNumPad->hide();
        m_host.setCurEdit(nullptr);
    }

    void plusOneRepeatsAndStopsAtTheMaximum()
    {
        QScopedPointer<Slider> s(makeSlider(0, 100, 96, 1000));
        QSignalSpy clicks(s->addButton(), &QPushButton::clicked);
        QTest::mousePress(s->addButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(s->value(), 100, 3000);
        const int seen = clicks.count();
        QTRY_VERIFY_WITH_TIMEOUT(clicks.count() >= seen + 2, 3000); // still repeating
        QCOMPARE(s->value(), 100);
        QTest::mouseRelease(s->addButton(), Qt::LeftButton);
        s->subButton()->click();
        QCOMPARE(s->value(), 99);
    }

    void equalBoundsAndNarrowWidgets_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("width");
        QTest::newRow("equal bounds") << 5 << 5 << 1000;
        QTest::newRow("narrow") << 0 << 100 << 300;
        QTest::newRow("just too narrow") << 0 << 100 << 396;
        QTest::newRow("zero width") << 0 << 100 << 0;
    }

    void equalBoundsAndNarrowWidgets()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, width);
        QScopedPointer<Slider> s(makeSlider(min, max, min, width));
        QVERIFY(s->fillSpan() >= 0);
        QCOMPARE(s->fillLength(), 0);
        s->grab(); // paints without dividing by zero
        const int x = s->handleRect().x();
        press(s.data(), x);
        move(s.data(), x + 300);
        move(s.data(), x - 300);
        QVERIFY(s->value() >= min && s->value() <= max);
        s->Reset(0, 10, 1, 3, "Other");
        QCOMPARE(s->objectName(), QString("Other"));
        QCOMPARE(s->value(), 3);
        QCOMPARE(s->dragAnchor(), QPoint(-1, -1));
    }

    // The name keeps to its 120 pixels before the value box: a long name
    // (another language's) is shrunk instead of being cut at the box.
    void nameKeepsToItsPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Chinese") << "绿色最小";
        QTest::newRow("English") << "Green min";
        QTest::newRow("longer") << "Maximum gradation";
    }
    void nameKeepsToItsPlace()
    {
        QFETCH(QString, name);
        Slider* s = makeSlider(0, 255, 40, 900, 44);
        s->Reset(0, 255, 1, 40, name);
        const QImage img = s->grab().toImage();
        delete s;
        const auto green = [&img](int x0, int x1) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = x0; x <= x1; ++x) {
                    const QRgb c = img.pixel(x, y);
                    n += qGreen(c) > 150 && qRed(c) < 100 && qBlue(c) < 100;
                }
            return n;
        };
        QVERIFY(green(0, 119) > 20);
        QCOMPARE(green(117, 134), 0); // between the name and the value box
    }

    void floatSliderValueAndLabel()
    {
        FloatSlider f(nullptr);
        f.setScale(100);
        f.slider()->setRange(100, 500);
        QCOMPARE(f.fallbackTimer()->interval(), 30000);
        QVERIFY(f.fallbackTimer()->isSingleShot());
        QSignalSpy values(&f, &FloatSlider::updateValue);
        f.slider()->setValue(250);
        QCOMPARE(f.label()->text(), QString("2.50"));
        QCOMPARE(values.count(), 1);
        QCOMPARE(values.at(0).at(0).toFloat(), 2.5f);
        QVERIFY(f.fallbackTimer()->isActive());

        f.setValue(2.345f);
        QCOMPARE(f.slider()->value(), 234);
        QCOMPARE(f.label()->text(), QString("2.35"));
        QCOMPARE(f.value(), 2.345f);
    }

    void floatSliderFallsBackToItsMinimum()
    {
        FloatSlider f(nullptr);
        f.setScale(100);
        f.slider()->setRange(100, 500);
        f.fallbackTimer()->setInterval(20); // the 30 s fall-back, made fast
        QSignalSpy values(&f, &FloatSlider::updateValue);
        f.slider()->setValue(300);
        QTRY_COMPARE(f.slider()->value(), 100);
        QCOMPARE(f.label()->text(), QString("1.00"));
        QCOMPARE(values.last().at(0).toFloat(), 1.0f);
        // Returning to the minimum was itself a change: the timer runs once
        // more and then stops, the slider being at its minimum already.
        QTRY_VERIFY(!f.fallbackTimer()->isActive());
        QCOMPARE(values.count(), 2);
    }

    void floatSliderFolds()
    {
        FloatSlider f(nullptr);
        f.resize(1000, 35);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(f.slider()->isVisible());
        f.foldButton()->click();
        QVERIFY(!f.slider()->isVisible());
        f.foldButton()->click();
        QVERIFY(f.slider()->isVisible());
        QCOMPARE(f.slider()->height(), 35);
    }

    void floatSliderZeroScale()
    {
        FloatSlider f(nullptr);
        f.setScale(0);
        f.slider()->setValue(40);
        QCOMPARE(f.label()->text(), QString("40.00"));
        f.setToMinValue();
        QCOMPARE(f.slider()->value(), 0);
    }
};

QTEST_MAIN(TstSliders)
#include "tst_sliders.moc"
