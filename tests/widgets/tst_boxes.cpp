// Message and question boxes, buttons, combo boxes, dialog bases, the busy
// indicator, the style-sheet builder and the operator prompt.

#include "appresources.h"
#include "commonWidget.h"
#include "edit.h"
#include "miscfunc.h"
#include "numberinput.h"
#include "publictools_widget.h"
#include "testinstallfolder.h"
#include "v_selectbox.h"
#include "widgettesthost.h"

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QSlider>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {
// Every text the program can show: the text table in all seven languages and
// the translator files' source texts with their translations. A placeholder
// stands for an address, the longest value the boxes are given to fill in.
QStringList allUiTexts(QString* error)
{
    QStringList texts;
    for (int i = 0; i < LANSTR_ROWS * LANSTR_COLS; ++i)
        if (!gaLanStr[i].isEmpty())
            texts << gaLanStr[i];
    const QDir dir(qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/data/Translator"));
    const QStringList files = dir.entryList({QStringLiteral("*.ts")});
    if (files.isEmpty())
        *error = QStringLiteral("no translator files in ") + dir.path();
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.errorString();
            continue;
        }
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && (xml.name() == QLatin1String("source") || xml.name() == QLatin1String("translation")))
                texts << xml.readElementText();
        }
    }
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    for (QString& t : texts)
        t.replace(placeholder, QStringLiteral("255.255.255.255"));
    texts.removeDuplicates();
    return texts;
}

// What of a message is left when its layout (spaces, breaks) is taken away.
QString printedCharacters(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.remove(space);
}

// Accepts (or rejects) the first visible modal dialog once the event loop runs it.
void answerNextDialog(bool yes)
{
    QTimer::singleShot(0, [yes] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<QDialog*>(w))
            yes ? d->accept() : d->reject();
        else
            answerNextDialog(yes);
    });
}
} // namespace

class TstBoxes : public QObject
{
    Q_OBJECT

    TestHost m_host;
    // An install folder laid out by the program's own script, its working
    // directory: the boxes draw the pictures of its images/.
    TestInstallFolder m_inst;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_inst.isValid(), qPrintable(m_inst.errorString()));
        QVERIFY(QDir::setCurrent(m_inst.path()));
        fillLanStrTable();
        gLan = 0;
        m_host.setScreenSize(QSize(1920, 1080));
        WidgetHost::setInstance(&m_host);
    }

    void cleanupTestCase()
    {
        delete gpNumPad;
        delete gpNumCharPad;
        WidgetHost::setInstance(nullptr);
    }

    void warnBoxWakesTheDisplay_data()
    {
        QTest::addColumn<bool>("off");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("wakes");
        QTest::addColumn<QList<int>>("restarts");
        QTest::newRow("dark, backlight 30 s") << true << 30 << 1 << QList<int>{30000};
        QTest::newRow("dark, no backlight time") << true << 0 << 1 << QList<int>{};
        QTest::newRow("display on") << false << 30 << 0 << QList<int>{};
    }

    void warnBoxWakesTheDisplay()
    {
        QFETCH(bool, off);
        QFETCH(int, seconds);
        QFETCH(int, wakes);
        QFETCH(QList<int>, restarts);
        TestHost host;
        host.off = off;
        host.seconds = seconds;
        WidgetHost::setInstance(&host);
        WarnBox box(nullptr);
        box.setText("x");
        box.show();
        QCOMPARE(host.wakes, wakes);
        QCOMPARE(host.timerRestarts, restarts);
        box.hide();
        WidgetHost::setInstance(&m_host);
    }

    void warnBoxWithoutMainWindow()
    {
        // Start-up shows messages before any main window or host exists.
        WidgetHost::setInstance(nullptr);
        WarnBox box(nullptr);
        QCOMPARE(box.size(), QSize(750, 370));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(box.pos(), QPoint((screen.width() - 750) / 2, (screen.height() - 370) / 2));
        box.setText("line one\nline two");
        answerNextDialog(true);
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        WidgetHost::setInstance(&m_host);

        QWidget parent;
        parent.resize(1000, 800);
        WarnBox child(&parent);
        QCOMPARE(child.pos(), QPoint(125, 215));
    }

    void warnBoxKeepsTheEditBelow()
    {
        QWidget screen;
        screen.resize(800, 600);
        auto* edit = new Edit(9, &screen, 1);
        edit->setGeometry(10, 10, 100, 40);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QApplication::setActiveWindow(&screen);
        edit->setFocus();
        QTRY_COMPARE(m_host.curEdit(), edit);
        WarnBox box(&screen);
        box.show();
        box.hide();
        QCOMPARE(m_host.curEdit(), edit);
    }

    void chooseBoxGeometryAndAnswers()
    {
        ChooseBox box(nullptr, 750, 370);
        QCOMPARE(box.geometry(), QRect(585, 355, 750, 370));
        QCOMPARE(box.yesButton()->geometry(), QRect(105, 235, 220, 100));
        QCOMPARE(box.noButton()->geometry(), QRect(425, 235, 220, 100));
        QCOMPARE(box.yesButton()->text(), lanStr(122));
        QCOMPARE(box.noButton()->text(), lanStr(123));
        QVERIFY(!box.isVisible());
        QCOMPARE(box.windowFlags(),
                 Qt::Dialog | Qt::FramelessWindowHint | Qt::CustomizeWindowHint | Qt::WindowFullscreenButtonHint);
        box.setText("?");
        QTimer::singleShot(0, box.yesButton(), &QPushButton::click);
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QTimer::singleShot(0, box.noButton(), &QPushButton::click);
        QCOMPARE(box.exec(), int(QDialog::Rejected));
        QCOMPARE(box.text(), QString("?")); // kept until the next setText
    }

    // The boxes stand on the install folder's background picture: the
    // message box's centred behind it, the question box's stretched over it.
    // Sampled in the corners, inside the frame, clear of text and buttons.
    void boxesStandOnTheirBackground()
    {
        const QImage picture(QStringLiteral("./images/background.png"));
        QVERIFY2(!picture.isNull(), qPrintable(QDir::currentPath() + QStringLiteral(" has no images/background.png")));
        WarnBox warn(nullptr);
        ChooseBox ask(nullptr, 750, 370);
        const QSize size(750, 370);
        const QPoint centred((picture.width() - size.width()) / 2, (picture.height() - size.height()) / 2);
        const auto stretched = [&](const QPoint& p) {
            return QPoint(p.x() * picture.width() / size.width(), p.y() * picture.height() / size.height());
        };
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8;
        };
        const QList<QPoint> corners = {{20, 20}, {729, 20}, {20, 349}, {729, 349}};
        QStringList wrong;
        const QList<QPair<QString, QDialog*>> boxes = {{"WarnBox", &warn}, {"ChooseBox", &ask}};
        for (const auto& box : boxes) {
            QCOMPARE(box.second->size(), size);
            const QImage shown = box.second->grab().toImage();
            for (const QPoint& p : corners) {
                const QRgb want = picture.pixel(box.second == &warn ? p + centred : stretched(p));
                if (!near(shown.pixel(p), want))
                    wrong << QStringLiteral("%1 at (%2, %3): %4 instead of %5")
                                 .arg(box.first)
                                 .arg(p.x())
                                 .arg(p.y())
                                 .arg(QColor(shown.pixel(p)).name(), QColor(want).name());
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Every text, laid out in each box at its real size in the program's own
    // font, keeps every character inside the box's text area, in lines no
    // wider than it and no more lines than it holds, at a readable size.
    void everyTextFitsTheBoxes()
    {
        chooseFontFamily(QStringLiteral("./fonts/kopubheiti.otf"));
        QString error;
        const QStringList texts = allUiTexts(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(texts.size() > 4000);
        WarnBox warn(nullptr);
        ChooseBox ask(nullptr, 750, 370);
        ChooseBox screenAsk(nullptr, 1920, 1080);
        // The version library's own boxes, as on the wide screen.
        const int savedShowW = gShowW;
        gShowW = 1920;
        // Restored however the case ends, so that the cases after it keep the screen they expect.
        auto restoreShowW = qScopeGuard([savedShowW] { gShowW = savedShowW; });
        v_SelectBox versionResult(0, 0, nullptr, 1);
        v_SelectBox versionAsk(0, 0, nullptr, 2);
        v_SelectBox versionProgress(0, 0, nullptr, 0);
        struct Box
        {
            QString name;
            QDialog* box;
            std::function<void(const QString&)> setText;
            std::function<FittedMessage()> shown;
            QRect area;
            QList<QWidget*> buttons;
        };
        const QList<Box> boxes = {
            {"WarnBox", &warn, [&](const QString& t) { warn.setText(t); }, [&] { return warn.shownMessage(); },
             warn.textRect(), {warn.confirmButton()}},
            {"ChooseBox", &ask, [&](const QString& t) { ask.setText(t); }, [&] { return ask.shownMessage(); },
             ask.textRect(), {ask.yesButton(), ask.noButton()}},
            {"full-screen ChooseBox", &screenAsk, [&](const QString& t) { screenAsk.setText(t); },
             [&] { return screenAsk.shownMessage(); }, screenAsk.textRect(),
             {screenAsk.yesButton(), screenAsk.noButton()}},
            {"version library result box", &versionResult, [&](const QString& t) { versionResult.setText(t); },
             [&] { return versionResult.shownMessage(); }, versionResult.textRect(), {versionResult.confirmButton()}},
            {"version library question box", &versionAsk, [&](const QString& t) { versionAsk.setText(t); },
             [&] { return versionAsk.shownMessage(); }, versionAsk.textRect(),
             {versionAsk.confirmButton(), versionAsk.noButton()}},
            {"version library progress box", &versionProgress, [&](const QString& t) { versionProgress.setText(t); },
             [&] { return versionProgress.shownMessage(); }, versionProgress.textRect(), {}},
        };
        const int frame = 5;
        const int readable = 20;
        QStringList failures;
        for (const Box& b : boxes) {
            b.box->show();
            QVERIFY(QTest::qWaitForWindowExposed(b.box));
            // The text area lies inside the white frame and clear of the buttons.
            if (!b.box->rect().adjusted(frame, frame, -frame, -frame).contains(b.area))
                failures << b.name + QStringLiteral(": text area over the frame");
            for (QWidget* button : b.buttons)
                if (button->geometry().intersects(b.area))
                    failures << b.name + QStringLiteral(": text area over a button");
            for (const QString& text : texts) {
                b.setText(text);
                const FittedMessage m = b.shown();
                const QFontMetrics fm(m.font);
                QStringList wrong;
                if (printedCharacters(m.lines.join(QString())) != printedCharacters(text))
                    wrong << QStringLiteral("characters missing: ") + m.lines.join(QLatin1Char('|'));
                for (const QString& line : m.lines)
                    if (fm.horizontalAdvance(line) > b.area.width())
                        wrong << QStringLiteral("line %1 px wide: %2").arg(fm.horizontalAdvance(line)).arg(line);
                if (m.lines.size() * fm.lineSpacing() > b.area.height())
                    wrong << QStringLiteral("%1 lines of %2 px").arg(m.lines.size()).arg(fm.lineSpacing());
                if (m.font.pixelSize() < readable)
                    wrong << QStringLiteral("%1 px font").arg(m.font.pixelSize());
                if (!wrong.isEmpty())
                    failures << QStringLiteral("%1 \"%2\": %3").arg(b.name, text, wrong.join(QStringLiteral("; ")));
            }
            b.box->hide();
        }
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 texts do not fit, e.g.\n")
                                                    .arg(failures.size())
                                                    .arg(texts.size() * boxes.size())
                                                + failures.mid(0, 25).join(QLatin1Char('\n'))));
    }

    void colorButtonFontByStyleAndLanguage_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("lan");
        QTest::addColumn<int>("px");
        QTest::newRow("style 3 Chinese") << 3 << 0 << 27;
        QTest::newRow("style 3 English") << 3 << 1 << 22;
        QTest::newRow("style 4 Chinese") << 4 << 0 << 33;
        QTest::newRow("style 4 Russian") << 4 << 5 << 28;
        QTest::newRow("style 2") << 2 << 0 << 22;
        QTest::newRow("other style") << 7 << 1 << 25;
    }

    void colorButtonFontByStyleAndLanguage()
    {
        QFETCH(int, style);
        QFETCH(int, lan);
        QFETCH(int, px);
        gLan = lan;
        ColorButton b("x", nullptr, style);
        gLan = 0;
        QVERIFY(b.styleSheet().startsWith(QString("QPushButton{outline:0px;border:none;font-size:%1px;").arg(px)));
        QVERIFY(b.testAttribute(Qt::WA_StyledBackground));
    }

    void colorButtonRepeatsWhileHeld()
    {
        ColorButton b("+", nullptr, 3);
        b.SetRepeat();
        QVERIFY(b.autoRepeat());
        QCOMPARE(b.autoRepeatDelay(), 300);
        QCOMPARE(b.autoRepeatInterval(), 50);
        b.resize(100, 50);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QSignalSpy clicked(&b, &QPushButton::clicked);
        QTest::mousePress(&b, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(clicked.count() >= 3, 3000);
        QTest::mouseRelease(&b, Qt::LeftButton);
        QVERIFY(!b.isDown());
    }

    // Captions of other languages run longer than the buttons laid out for
    // the Chinese ones: painted, a caption stays inside its button.
    void colorButtonCaptionStaysInside_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("style");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fitted");
        QTest::newRow("editor tool") << "Draw quadrilateral" << 2 << QSize(165, 60) << true;
        QTest::newRow("button column") << "Stop Detection" << 3 << QSize(165, 60) << true;
        QTest::newRow("half-width template button") << "Previous Template" << 2 << QSize(80, 60) << true;
        QTest::newRow("parameter panel") << "param Switch" << 3 << QSize(120, 45) << true;
        QTest::newRow("one long word") << "Convertrectangletoquadrilateral" << 2 << QSize(165, 60) << true;
        QTest::newRow("Chinese caption") << "画四边形" << 2 << QSize(165, 60) << false;
        QTest::newRow("two lines that fit") << "同步至\n模腔检测" << 3 << QSize(180, 75) << false;
    }
    void colorButtonCaptionStaysInside()
    {
        QFETCH(QString, caption);
        QFETCH(int, style);
        QFETCH(QSize, size);
        QFETCH(bool, fitted);
        gLan = 1;
        ColorButton b(caption, nullptr, style);
        gLan = 0;
        b.setFixedSize(size);
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        const FittedText shown = b.shownCaption();
        QCOMPARE(shown.text != caption || shown.font != b.font(), fitted);
        const QImage img = b.grab().toImage();
        const auto light = [&img](int x0, int x1) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = x0; x <= x1; ++x)
                    n += qGray(img.pixel(x, y)) > 160;
            return n;
        };
        QVERIFY(light(0, img.width() - 1) > 40); // the white caption is there
        QCOMPARE(light(0, 2), 0);                 // and keeps off both edges
        QCOMPARE(light(img.width() - 3, img.width() - 1), 0);
    }

    void fitTextRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<bool>("mayBreak");
        QTest::addColumn<QString>("shown"); // "same", "broken" or "elided"
        QTest::newRow("fits") << "Re-detect" << QSize(165, 56) << true << "same";
        const int wide = QFontMetrics(kitFont(28)).horizontalAdvance("Stop Detection");
        QTest::newRow("a little too wide") << "Stop Detection" << QSize(wide * 9 / 10, 56) << true << "same";
        QTest::newRow("two words, broken") << "Auto switch template" << QSize(170, 56) << true << "broken";
        QTest::newRow("no breaking: shrunk") << "Auto switch template" << QSize(170, 56) << false << "same";
        QTest::newRow("no room: elided") << "Auto switch template" << QSize(60, 56) << false << "elided";
        QTest::newRow("one word: shrunk") << "quadrilateral" << QSize(100, 56) << true << "same";
        QTest::newRow("lines kept") << "Sync to\nMold Detection" << QSize(165, 56) << true << "same";
    }
    void fitTextRules()
    {
        QFETCH(QString, text);
        QFETCH(QSize, box);
        QFETCH(bool, mayBreak);
        QFETCH(QString, shown);
        const QFont font = kitFont(28);
        const FittedText f = fitText(font, text, box, 14, mayBreak);
        QVERIFY(f.font.pixelSize() >= 14);
        QVERIFY(f.font.pixelSize() <= 28);
        const QFontMetrics fm(f.font);
        const QStringList lines = f.text.split('\n');
        for (const QString& line : lines)
            QVERIFY2(fm.horizontalAdvance(line) <= box.width(), qPrintable(line));
        if (shown == "same") {
            QCOMPARE(f.text, text);
        } else if (shown == "broken") {
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.join(' '), text);
            QVERIFY(lines.size() * fm.height() <= box.height());
        } else {
            QVERIFY(f.text.endsWith(QChar(0x2026)));
            QCOMPARE(f.font.pixelSize(), 14);
        }
        // the caption that fits is left alone
        const FittedText again = fitText(f.font, f.text, box, 14, mayBreak);
        QCOMPARE(again.text, f.text);
        QCOMPARE(again.font, f.font);
    }

    void checkBoxCaptionFitsItsRoom()
    {
        CheckBox box(nullptr, "Auto switch template");
        box.fitCaption(QSize(170, 56));
        const QFontMetrics fm(box.font());
        for (const QString& line : box.text().split('\n'))
            QVERIFY2(fm.horizontalAdvance(line) <= 170, qPrintable(box.text()));
        QVERIFY(box.font().pixelSize() >= 14);
        CheckBox chinese(nullptr, "自动切换模板");
        chinese.fitCaption(QSize(170, 56));
        QCOMPARE(chinese.text(), QString("自动切换模板"));
        QCOMPARE(chinese.font().pixelSize(), 28);
    }

    void dialogCentresOverItsParent_data()
    {
        QTest::addColumn<QSize>("parent");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("full screen") << QSize(1920, 1080) << QPoint(585, 355);
        QTest::newRow("one pixel larger") << QSize(751, 371) << QPoint(0, 0);
        QTest::newRow("smaller parent") << QSize(746, 366) << QPoint(-2, -2);
    }

    void dialogCentresOverItsParent()
    {
        QFETCH(QSize, parent);
        QFETCH(QPoint, pos);
        QWidget p;
        p.resize(parent);
        Dialog d(&p);
        d.setFixedSize(750, 370);
        d.show();
        QCOMPARE(d.pos(), pos);
        QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(d.isWindow());
    }

    void dialogFrame()
    {
        QTest::ignoreMessage(QtInfoMsg, "open dialog:Network");
        CComp_DialogFrame dlg("Network", nullptr);
        QCOMPARE(dlg.minimumSize(), QSize(1000, 800));
        QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
        {
            // With a parent the frame loses its window type and is drawn inside it.
            QWidget host;
            QTest::ignoreMessage(QtInfoMsg, "open dialog:inner");
            CComp_DialogFrame inner("inner", &host);
            QCOMPARE(inner.windowFlags(), Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
            QVERIFY(!inner.isWindow());
        }
        auto* ok = dlg.findChild<QPushButton*>("okBtn");
        QVERIFY(ok);
        QCOMPARE(ok->size(), QSize(100, 50));
        auto* a = new QLabel("a");
        auto* b = new QLabel("b");
        dlg.addTitleWgt(a);
        dlg.addTitleWgt(b);
        auto* bar = qobject_cast<QHBoxLayout*>(ok->parentWidget()->layout());
        QVERIFY(bar);
        QCOMPARE(bar->count(), 5);
        QVERIFY(bar->itemAt(1)->spacerItem());
        QCOMPARE(bar->itemAt(2)->widget(), a);
        QCOMPARE(bar->itemAt(3)->widget(), b);
        QCOMPARE(bar->itemAt(4)->widget(), ok);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QSignalSpy done(&dlg, &QDialog::accepted);
        QTest::mousePress(ok, Qt::LeftButton); // a press is enough
        QCOMPARE(done.count(), 1);
        QTest::mouseRelease(ok, Qt::LeftButton);
    }

    void busyIndicatorRunsTheJobOnThePool()
    {
        QThread* jobThread = nullptr;
        CComp_DiaWait wait([&jobThread] { jobThread = QThread::currentThread(); }, nullptr);
        QCOMPARE(wait.size(), QSize(64, 64));
        QVERIFY(wait.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(wait.exec(), int(QDialog::Accepted));
        QVERIFY(jobThread);
        QVERIFY(jobThread != QThread::currentThread());
        QVERIFY(wait.isFinished());
    }

    void busyIndicatorIgnoresEscapeWhileTheJobRuns()
    {
        QSemaphore started;
        QSemaphore release;
        bool jobDone = false;
        CComp_DiaWait wait(
            [&] {
                started.release();
                release.acquire();
                jobDone = true;
            },
            nullptr);
        bool stillOpen = false;
        QTimer::singleShot(0, &wait, [&] {
            QTRY_VERIFY(started.available() > 0);
            QTest::keyClick(&wait, Qt::Key_Escape);
            wait.reject();
            wait.close();
            stillOpen = wait.isVisible();
            release.release();
        });
        QCOMPARE(wait.exec(), int(QDialog::Accepted));
        QVERIFY(stillOpen);
        QVERIFY(jobDone);
    }

    void busyIndicatorDestructorWaits()
    {
        QSemaphore release;
        bool jobDone = false;
        {
            CComp_DiaWait wait(
                [&] {
                    release.acquire();
                    jobDone = true;
                },
                nullptr);
            release.release();
        } // no exec: the destructor still waits for the job
        QVERIFY(jobDone);
    }

    void styleSheets()
    {
        C_Type_COM qss;
        QLineEdit edit;
        qss.setTxtQss(&edit, 2);
        QCOMPARE(edit.styleSheet(), QString("QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px "
                                            "solid #DCE4EC;}QLineEdit:focus{border:2px solid #3498DB;}"));
        qss.setTxtQss(&edit, 4);
        QVERIFY(edit.styleSheet().contains("#3498DB")); // untouched

        QPushButton btn;
        qss.setBtnQss(&btn, 0);
        QCOMPARE(btn.focusPolicy(), Qt::NoFocus);
        QCOMPARE(btn.styleSheet(),
                 QString("QPushButton{border-style:none;padding:3px;border-radius:5px;color:#FFFFFF;background:#323232;}"
                         "QPushButton:hover{color:#FFFFFF;background:#323232;}"
                         "QPushButton:pressed{color:#FFFFFF;background:#C8934A;}"));
        btn.setStyleSheet("keep");
        qss.setBtnQss(&btn, -1);
        QCOMPARE(btn.styleSheet(), QString("keep"));

        QProgressBar bar;
        bar.setStyleSheet("keep");
        qss.setBarQss(&bar, 2);
        QCOMPARE(bar.styleSheet(), QString("keep"));
        qss.setBarQss(&bar, "red", "blue");
        QCOMPARE(bar.styleSheet(), QString("QProgressBar{font:9pt;height:8px;background:red;border-radius:8px;"
                                           "text-align:center;border:1px solid red;}"
                                           "QProgressBar:chunk{border-radius:8px;background-color:blue;}"));

        QSlider slider;
        qss.setSliderQss(&slider, 3);
        QVERIFY(slider.styleSheet().startsWith("QSlider::groove:horizontal,QSlider::add-page:horizontal{height:14px;"
                                               "border-radius:4px;background:#FFFBF0;}QSlider::sub-page:horizontal{"
                                               "height:14px;border-radius:4px;background:#E74C3C;}"));
        QVERIFY(slider.styleSheet().contains("margin-top:-3px;margin-bottom:-3px;border-radius:6px;"));
        QVERIFY(slider.styleSheet().endsWith("stop:1 rgba(50,50,50, 255), stop:0 blue)}"));

        QCOMPARE(C_Type_COM::getSlider().size(), 583);
    }

    // White captions need a dark face: the contrast of text and face (as WCAG
    // measures it) reaches 4.5 on every button of the two message boxes.
    void messageBoxButtonsAreReadable_data()
    {
        QTest::addColumn<bool>("warn");
        QTest::newRow("MessageBox") << false;
        QTest::newRow("WarnDialog") << true;
    }
    void messageBoxButtonsAreReadable()
    {
        QFETCH(bool, warn);
        QScopedPointer<MessageBox> box(warn ? new WarnDialog(nullptr) : new MessageBox(nullptr));
        box->setText(QStringLiteral("x"));
        box->resize(500, 300);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.data()));
        const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        auto luminance = [](QColor c) {
            auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        for (QPushButton* b : buttons) {
            if (!b->isVisible())
                continue;
            const QImage face = b->grab().toImage();
            // A point of the face away from the caption and the rounded corners.
            const QColor back = face.pixelColor(face.width() / 2, 4);
            const QColor text = b->palette().color(QPalette::ButtonText);
            const double hi = std::max(luminance(back), luminance(text)) + 0.05;
            const double lo = std::min(luminance(back), luminance(text)) + 0.05;
            QVERIFY2(hi / lo >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3").arg(text.name(), back.name()).arg(hi / lo)));
        }
    }

    void comboBoxes()
    {
        ComboBox box;
        box.addItems({"a", "b"});
        QCOMPARE(box.focusPolicy(), Qt::NoFocus);
        QSignalSpy clicked(&box, &ComboBox::clicked);
        box.resize(200, 40);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mousePress(&box, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        box.hidePopup();
        box.setItemHeight(45);
        QCOMPARE(box.styleSheet(),
                 QString("QComboBox QAbstractItemView::item{height:45px;}QComboBox::tab-bar{border-width:0px;}"));

        FuzzyComboBox fuzzy;
        fuzzy.setStringList({"Apple", "grape", "Melon"});
        fuzzy.setCurrentIndex(2);
        const int remembered = fuzzy.currentIndex();
        fuzzy.setFilterFixedString("AP");
        QCOMPARE(fuzzy.count(), 2);
        fuzzy.checkFilterResult(remembered);
        QCOMPARE(fuzzy.count(), 2); // a filter that matches stays
        fuzzy.setFilterFixedString("zzz");
        QCOMPARE(fuzzy.count(), 0);
        fuzzy.checkFilterResult(remembered);
        QCOMPARE(fuzzy.count(), 3);
        QCOMPARE(fuzzy.currentText(), QString("Melon"));
    }

    void dialogsNothingConstructsAnswer()
    {
        // MessageBox: "否" rejects, "是" accepts; WarnDialog hides the rejecting key.
        for (bool yes : {false, true}) {
            MessageBox box(nullptr);
            box.setText("q");
            QPushButton* key = nullptr;
            for (QPushButton* b : box.findChildren<QPushButton*>()) {
                if (b->text() == QString::fromUtf8(yes ? "是" : "否"))
                    key = b;
            }
            QVERIFY(key);
            QCOMPARE(key->size(), QSize(180, 60));
            QTimer::singleShot(0, key, &QPushButton::click);
            QCOMPARE(box.exec(), int(yes ? QDialog::Accepted : QDialog::Rejected));
        }
        WarnDialog warn(nullptr);
        int visibleKeys = 0;
        QPushButton* ok = nullptr;
        warn.show();
        for (QPushButton* b : warn.findChildren<QPushButton*>()) {
            if (b->isVisible()) {
                ++visibleKeys;
                ok = b;
            }
        }
        QCOMPARE(visibleKeys, 1);
        QCOMPARE(ok->text(), QString::fromUtf8("确定"));
        warn.hide();

        // The choice list reports the chosen text and accepts.
        CComp_MoreDialog more("cards", nullptr);
        more.addBtn("eth0");
        more.addBtn("wlan0");
        QSignalSpy chosen(&more, &CComp_MoreDialog::sigClick);
        QPushButton* wlan = nullptr;
        for (QPushButton* b : more.findChildren<QPushButton*>()) {
            if (b->text() == "wlan0")
                wlan = b;
        }
        QVERIFY(wlan);
        QCOMPARE(wlan->size(), QSize(500, 40));
        QTimer::singleShot(0, wlan, &QPushButton::click);
        QCOMPARE(more.exec(), int(QDialog::Accepted));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QString("wlan0"));

        // The simple message box: cancel, confirm, and the close mark's -1.
        const QList<QPair<QString, int>> answers{
            {QString::fromUtf8("取消"), int(QDialog::Rejected)},
            {QString::fromUtf8("确定"), int(QDialog::Accepted)},
            {QString(), -1}};
        for (const auto& answer : answers) {
            CComp_SimpMsgBox simp("text", nullptr);
            QPushButton* key = nullptr;
            for (QPushButton* b : simp.findChildren<QPushButton*>()) {
                if (b->text() == answer.first)
                    key = b;
            }
            QVERIFY(key);
            QTimer::singleShot(0, key, &QPushButton::click);
            QCOMPARE(simp.exec(), answer.second);
        }

        CComp_ProgressDialog progress(nullptr);
        // Frameless and nothing else: no title, system menu or close hints.
        QCOMPARE(progress.windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
        QCOMPARE(progress.minimum(), 0);
        QCOMPARE(progress.maximum(), 100);
        QCOMPARE(progress.minimumDuration(), 0);
    }

    void statusLight_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("showsMovie");
        QTest::newRow("right") << 0 << false;
        QTest::newRow("waiting") << 1 << true;
        QTest::newRow("error") << 2 << false;
        QTest::newRow("unknown keeps the picture") << 7 << true;
    }

    void statusLight()
    {
        QFETCH(int, status);
        QFETCH(bool, showsMovie);
        QWidget host;
        CComp_LabStatus light(&host);
        QCOMPARE(light.status(), 1); // starts waiting
        QCOMPARE(light.size(), QSize(35, 35));
        light.hide();
        light.setStatus(status);
        QCOMPARE(light.status(), status);
        QVERIFY(!light.isHidden()); // every call shows the light
        QCOMPARE(light.movie() != nullptr, showsMovie);
    }

    void textShowWidget()
    {
        QWidget parent;
        auto* w = new TextShowWidget(&parent);
        QCOMPARE(w->size(), QSize(560, 300));
        w->m_browser->append("ping");
        parent.show();
        w->show();
        QSignalSpy hidden(w, &TextShowWidget::sigHideWidget);
        auto* close = w->findChild<QPushButton*>();
        QVERIFY(close);
        QCOMPARE(close->geometry(), QRect(500, 0, 60, 60));
        close->click();
        QCOMPARE(hidden.count(), 1);
        QVERIFY(!w->isVisible());
    }

    void ipAddressEdite_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("four parts") << "10.1.2.3" << "10.1.2.3";
        QTest::newRow("three parts") << "10.0.0" << "0.0.0.0";
        QTest::newRow("empty part dropped") << "1..2.3.4" << "1.2.3.4";
    }

    void ipAddressEdite()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        IPAddressEdite ip;
        QCOMPARE(ip.getAddress(), QString("0.0.0.0"));
        ip.setAddress(in);
        QCOMPARE(ip.getAddress(), out);
    }

    void promptUsesTheBoxes()
    {
        WidgetUserPrompt prompt;
        // No shared boxes yet: local ones.
        answerNextDialog(true);
        QVERIFY(prompt.choose("go?"));
        answerNextDialog(false);
        QVERIFY(!prompt.choose("go?"));
        answerNextDialog(true);
        prompt.warn("careful");

        // The shared boxes once the main window made them.
        gpChooseBox = new ChooseBox(nullptr, 750, 370);
        gpWarnBox = new WarnBox(nullptr);
        answerNextDialog(true);
        QVERIFY(prompt.choose("sure?"));
        QCOMPARE(gpChooseBox->text(), QString("sure?"));
        answerNextDialog(true);
        prompt.warn("note");
        QCOMPARE(gpWarnBox->text(), QString("note"));

        // A message while the shared box is already up: a local box shows it.
        bool secondShown = false;
        QTimer::singleShot(0, [&] {
            answerNextDialog(true);
            prompt.warn("second");
            secondShown = true;
            gpWarnBox->accept();
        });
        prompt.warn("first");
        QVERIFY(secondShown);
        QCOMPARE(gpWarnBox->text(), QString("first"));

        // Asked from a worker thread: shown on the GUI thread, answer returned.
        answerNextDialog(true);
        QFuture<bool> f = QtConcurrent::run([&prompt] { return prompt.choose("worker?"); });
        // The pooled question uses this case's prompt: on every way out it ends
        // first, with the GUI thread serving it meanwhile.
        const auto askEnded = qScopeGuard([&f] {
            if (!QTest::qWaitFor([&f] { return f.isFinished(); }, 30000))
                qWarning("the worker's question has not ended");
        });
        QTRY_VERIFY(f.isFinished());
        QVERIFY(f.result());
        QCOMPARE(gpChooseBox->text(), QString("worker?"));

        delete gpChooseBox;
        delete gpWarnBox;
        gpChooseBox = nullptr;
        gpWarnBox = nullptr;
    }
};

QTEST_MAIN(TstBoxes)
#include "tst_boxes.moc"
