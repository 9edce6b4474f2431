// Touch edit and on-screen pads: typing through the pads, pad placement,
// the password shuffle, the keyboard pages and the guarded current edit.

#include "commonWidget.h"
#include "edit.h"
#include "numberinput.h"
#include "testinstallfolder.h"
#include "widgettesthost.h"

#include <QDir>
#include <QScreen>
#include <QSet>
#include <QtTest>

class TstPads : public QObject
{
    Q_OBJECT

    TestHost m_host;
    QWidget* m_screen = nullptr;
    // An install folder laid out by the program's own script, its working
    // directory: the dialogs draw the pictures of its images/.
    TestInstallFolder m_inst;

    // Taps the edit as a finger would: press (focus) and release (pop-up).
    void tap(Edit* edit)
    {
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }

    // A tap as the window system delivers it: to the window under the
    // finger, where a modal window blocks it and a widget's parent clips it.
    void tapThrough(QWidget* w)
    {
        QWidget* top = w->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(top, w->rect().center()));
    }

    void pressKeys(const QString& keys)
    {
        for (const QChar k : keys) {
            if (k == QLatin1Char('E'))
                gpNumPad->eraseKey()->click();
            else
                pressDigit(k);
        }
    }

    Edit* focusedEdit(int type, QWidget* parent, const QRect& geo)
    {
        auto* edit = new Edit(type, parent, 1);
        edit->setGeometry(geo);
        edit->show();
        return edit;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_inst.isValid(), qPrintable(m_inst.errorString()));
        QVERIFY(QDir::setCurrent(m_inst.path()));
        fillLanStrTable();
        gLan = 0;
        ensureText(441, 0, "P1");
        ensureText(442, 0, "P2");
        ensureText(158, 0, "C1");
        ensureText(159, 0, "C2");
        m_host.setScreenSize(QSize(1024, 768));
        WidgetHost::setInstance(&m_host);
        m_screen = new QWidget;
        m_screen->setGeometry(0, 0, 1024, 768);
        m_screen->show();
        m_screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_screen));
        m_host.setMainWindow(m_screen);
    }

    void cleanupTestCase()
    {
        delete m_screen;
        delete gpNumPad;
        delete gpNumCharPad;
        QVERIFY(!gpNumPad && !gpNumCharPad);
        WidgetHost::setInstance(nullptr);
    }

    void init()
    {
        showActive(m_screen);
    }

    void cleanup()
    {
        qDeleteAll(m_screen->findChildren<Edit*>(QString(), Qt::FindDirectChildrenOnly));
        if (gpNumPad)
            gpNumPad->hide();
        if (gpNumCharPad)
            gpNumCharPad->hide();
    }

    void typingWithRange_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("texts");
        // Every digit is clamped the moment it is typed.
        QTest::newRow("clamp at the top") << 0 << 255 << "120" << "300" << QStringList{"3", "30", "255"};
        QTest::newRow("clamp at the bottom") << 10 << 255 << "" << "35" << QStringList{"10", "105"};
        QTest::newRow("swapped range") << 200 << 100 << "" << "150" << QStringList{"100", "200", "200"};
        QTest::newRow("open upper bound") << 0 << -1 << "" << "500" << QStringList{"5", "50", "500"};
        QTest::newRow("open lower bound") << -1 << 9 << "" << "42" << QStringList{"4", "42"};
        QTest::newRow("no range, tap replaces") << -1 << -1 << "120" << "7" << QStringList{"7"};
        QTest::newRow("replace after erase") << -1 << -1 << "" << "7E4E2" << QStringList{"7", "", "4", "", "2"};
        QTest::newRow("erase keeps digits") << -1 << -1 << "" << "12E3" << QStringList{"1", "12", "1", "13"};
        QTest::newRow("erase on empty arms replace") << -1 << -1 << "" << "E5" << QStringList{"", "5"};
    }

    void typingWithRange()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QStringList, texts);

        Edit* edit = focusedEdit(9, m_screen, QRect(100, 100, 150, 50));
        edit->setRange(min, max);
        edit->setText(start);
        tap(edit);
        QCOMPARE(m_host.curEdit(), edit);
        QVERIFY(gpNumPad->isVisible());
        QCOMPARE(edit->text(), QString()); // the tap empties a numeric edit
        QVERIFY(gpNumPad->replaceFlag());
        for (int i = 0; i < keys.size(); ++i) {
            pressKeys(keys.mid(i, 1));
            QCOMPARE(edit->text(), texts.at(i));
        }
    }

    void confirmTakesTheFocus()
    {
        Edit* edit = focusedEdit(9, m_screen, QRect(100, 100, 150, 50));
        QSignalSpy out(edit, &Edit::focusOut);
        tap(edit);
        pressKeys("42");
        gpNumPad->confirmKey()->click();
        QVERIFY(!gpNumPad->isVisible());
        QCOMPARE(out.count(), 1);
        QVERIFY(!m_host.curEdit());
        QCOMPARE(edit->text(), QString("42"));
    }

    void returnPopsUpThePad()
    {
        Edit* edit = focusedEdit(9, m_screen, QRect(100, 100, 150, 50));
        edit->setText("88");
        edit->setFocus();
        QCOMPARE(m_host.curEdit(), edit);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(gpNumPad->isVisible());
        QCOMPARE(edit->text(), QString());
        // Return again with the pad up confirms.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!gpNumPad->isVisible());
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("panel");  // container between screen and edit; null = none
        QTest::addColumn<int>("type");
        QTest::addColumn<QRect>("edit");
        QTest::addColumn<QPoint>("padPos");
        QTest::addColumn<bool>("inScreen"); // pad placed in the screen (else in the panel)
        // Pad 427 x 230 on a 1024 x 768 screen; the bottom limit is 768 - 49.
        QTest::newRow("below the edit") << QRect() << 9 << QRect(100, 100, 150, 30) << QPoint(100, 135) << true;
        QTest::newRow("near the bottom goes above")
            << QRect() << 9 << QRect(10, 700, 150, 30) << QPoint(10, 735 - 230 - 45) << true;
        QTest::newRow("near the right edge shifts left")
            << QRect() << 9 << QRect(900, 100, 100, 30) << QPoint(1024 - 427, 135) << true;
        QTest::newRow("grandparent adds the panel's offset")
            << QRect(50, 60, 600, 400) << 9 << QRect(20, 30, 100, 30) << QPoint(70, 125) << true;
        QTest::newRow("parent placement clamps to the panel's height")
            << QRect(50, 60, 600, 250) << 1 << QRect(20, 30, 100, 30) << QPoint(20, 250 - 230) << false;
        QTest::newRow("bottom and right together")
            << QRect() << 9 << QRect(1000, 720, 24, 30) << QPoint(1024 - 427, 755 - 230 - 45) << true;
    }

    void placement()
    {
        QFETCH(QRect, panel);
        QFETCH(int, type);
        QFETCH(QRect, edit);
        QFETCH(QPoint, padPos);
        QFETCH(bool, inScreen);

        QWidget* holder = m_screen;
        QScopedPointer<QWidget> panelWidget;
        if (!panel.isNull()) {
            panelWidget.reset(new QWidget(m_screen));
            panelWidget->setGeometry(panel);
            panelWidget->show();
            holder = panelWidget.data();
        }
        Edit* e = focusedEdit(type, holder, edit);
        tap(e);
        QVERIFY(gpNumPad->isVisible());
        QCOMPARE(gpNumPad->parentWidget(), inScreen ? m_screen : holder);
        QCOMPARE(gpNumPad->pos(), padPos);
        if (panelWidget) {
            // The pad must outlive the panel it may sit in.
            gpNumPad->setParent(nullptr);
            delete e;
        }
    }

    void placementTwoLevelsUp_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QRect>("edit");
        QTest::addColumn<int>("level");   // 0 screen, 1 outer panel: where the pad must go
        QTest::addColumn<QPoint>("padPos");
        // screen (1024 x 768) > outer (50, 60, 800, 600) > inner (20, 30, 700, 400) > edit.
        QTest::newRow("great-grandparent adds both offsets")
            << 0x10 << QRect(10, 20, 100, 30) << 0 << QPoint(10 + 20 + 50, 20 + 30 + 5 + 30 + 60);
        QTest::newRow("0x08 wins over 0x10") << 0x18 << QRect(10, 20, 100, 30) << 1 << QPoint(30, 85);
        QTest::newRow("great-grandparent, near the bottom goes above")
            << 0x11 << QRect(10, 370, 100, 30) << 0 << QPoint(80, 370 + 30 + 5 + 30 + 60 - 230 - 45);
        QTest::newRow("great-grandparent, right edge")
            << 0x10 << QRect(600, 20, 100, 30) << 0 << QPoint(1024 - 427, 145);
    }

    void placementTwoLevelsUp()
    {
        QFETCH(int, type);
        QFETCH(QRect, edit);
        QFETCH(int, level);
        QFETCH(QPoint, padPos);
        QScopedPointer<QWidget> outer(new QWidget(m_screen));
        outer->setGeometry(50, 60, 800, 600);
        auto* inner = new QWidget(outer.data());
        inner->setGeometry(20, 30, 700, 400);
        outer->show();
        Edit* e = focusedEdit(type, inner, edit);
        tap(e);
        QVERIFY(gpNumPad->isVisible());
        QCOMPARE(gpNumPad->parentWidget(), level == 0 ? m_screen : outer.data());
        QCOMPARE(gpNumPad->pos(), padPos);
        gpNumPad->setParent(nullptr); // the pad must outlive the panels
    }

    void placementInTheNetworkDialog()
    {
        // Type 0x20: the pad goes into the network settings dialog, at the
        // edit's position mapped into it, below or (near the bottom) above;
        // shifted left where it would reach past the dialog's right edge.
        QWidget net(m_screen);
        net.setGeometry(100, 50, 900, 700);
        auto* card = new QWidget(&net);
        card->setGeometry(30, 40, 800, 640);
        net.show();
        m_host.setNetDialog(&net);
        Edit* high = focusedEdit(33, card, QRect(10, 20, 80, 50));
        tap(high);
        QCOMPARE(gpNumPad->parentWidget(), &net);
        QCOMPARE(gpNumPad->pos(), QPoint(40, 60 + 50 + 5));
        gpNumPad->setParent(nullptr);
        Edit* low = focusedEdit(33, card, QRect(600, 560, 80, 50));
        tap(low);
        QCOMPARE(gpNumPad->parentWidget(), &net);
        QCOMPARE(gpNumPad->pos(), QPoint(900 - 427, 600 - 230 - 5)); // the whole pad in the dialog
        gpNumPad->setParent(nullptr);
        m_host.setNetDialog(nullptr);
    }

    // A dialog that is a window of its own (modal, as the card edit dialog):
    // wherever its field sits and whatever its type bits name, the whole pad
    // shows inside that dialog, beside the field, when the dialog has room
    // for it, else whole on the screen; and its keys, tapped as a finger taps
    // them (through the window system, which a modal window blocks), type.
    void wholePadInAWindowOfItsOwn_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<int>("rowY"); // the field's row (550 x 80) in the dialog
        QTest::addColumn<bool>("inDialog");
        QTest::newRow("address part at the top") << 33 << QSize(800, 500) << 100 << true;
        QTest::newRow("address part near the bottom") << 33 << QSize(800, 500) << 400 << true;
        QTest::newRow("value box, pad two levels up") << 9 << QSize(800, 500) << 150 << true;
        QTest::newRow("pad three levels up is the window below") << 0x11 << QSize(800, 500) << 200 << true;
        QTest::newRow("keyboard in a dialog that holds it") << 6 << QSize(800, 500) << 100 << true;
        QTest::newRow("keyboard in a narrower dialog: on the screen") << 6 << QSize(600, 400) << 100 << false;
        QTest::newRow("pad in a lower dialog: on the screen") << 33 << QSize(600, 200) << 60 << false;
    }

    void wholePadInAWindowOfItsOwn()
    {
        QFETCH(int, type);
        QFETCH(QSize, dialog);
        QFETCH(int, rowY);
        QFETCH(bool, inDialog);
        m_host.setNetDialog(m_screen); // the network dialog is another window
        QDialog dlg(m_screen);
        dlg.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
        dlg.setWindowModality(Qt::ApplicationModal);
        dlg.setGeometry(QRect(QPoint(0, 50), dialog));
        auto* content = new QWidget(&dlg);
        content->setGeometry(10, 40, dialog.width() - 20, dialog.height() - 50);
        // A row right in the dialog: the pad's great-grandparent for type
        // 0x10 is then the window below the dialog.
        auto* row = new QWidget((type & 0x10) ? static_cast<QWidget*>(&dlg) : content);
        row->setGeometry(20, rowY - 40, 550, 80);
        Edit* edit = focusedEdit(type, row, QRect(400, 15, 80, 50));
        showActive(&dlg);
        tapThrough(edit);
        QWidget* pad = (type & 0x02) ? static_cast<QWidget*>(gpNumCharPad) : gpNumPad;
        QVERIFY(pad->isVisible());
        const QRect field(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        const QRect shown(pad->mapToGlobal(QPoint(0, 0)), pad->size());
        if (inDialog) {
            QCOMPARE(pad->window(), &dlg);
            QVERIFY2(dlg.geometry().contains(shown), qPrintable(QString("pad at %1,%2").arg(shown.x()).arg(shown.y())));
        } else {
            QVERIFY(pad->isWindow());
            QVERIFY(edit->screen()->geometry().contains(shown));
        }
        QVERIFY(!shown.intersects(field));

        if (type & 0x02) {
            tapThrough(gpNumCharPad->key(11)); // q
            tapThrough(gpNumCharPad->key(1));  // 2
            QCOMPARE(edit->text(), QString("q2"));
        } else {
            for (const QChar digit : QString("12"))
                for (int id = 0; id < 10; ++id)
                    if (gpNumPad->digitKey(id)->text() == QString(digit))
                        tapThrough(gpNumPad->digitKey(id));
            QCOMPARE(edit->text(), QString("12"));
        }
        QCOMPARE(m_host.curEdit(), edit); // the field kept the focus
        QTRY_COMPARE(QApplication::activeWindow(), &dlg);
        // New pads for the cases after this one (the next edit makes them).
        delete pad;
        m_host.setNetDialog(nullptr);
    }

    void passwordPadShuffles()
    {
        Edit* edit = focusedEdit(9, m_screen, QRect(100, 100, 150, 50));
        edit->setEchoMode(QLineEdit::Password);
        QSet<QString> orders;
        for (int round = 0; round < 4; ++round) {
            tap(edit);
            QVERIFY(gpNumPad->isVisible());
            QStringList captions;
            for (int id = 0; id < 10; ++id)
                captions << gpNumPad->digitKey(id)->text();
            QStringList sorted = captions;
            sorted.sort();
            QCOMPARE(sorted, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
            orders.insert(captions.join(','));
            // The key that shows 4 types 4, wherever it is.
            pressDigit('4');
            QCOMPARE(edit->text(), QString("4"));
            gpNumPad->hide();
        }
        // Four draws of 10! orders: the same order every time means no shuffle.
        QVERIFY(orders.size() > 1);

        // A plain edit gets the plain order back.
        Edit* plain = focusedEdit(9, m_screen, QRect(400, 100, 150, 50));
        tap(plain);
        QCOMPARE(gpNumPad->digitKey(0)->text(), QString("1"));
        QCOMPARE(gpNumPad->digitKey(9)->text(), QString("0"));
    }

    void randomDigitsAreAPermutation()
    {
        for (int i = 0; i < 20; ++i) {
            QVector<int> v = genRandomNumber();
            std::sort(v.begin(), v.end());
            QCOMPARE(v, (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        }
    }

    void keyboardPages()
    {
        Edit* edit = focusedEdit(6, m_screen, QRect(100, 100, 300, 50));
        tap(edit);
        NumCharInput* kb = gpNumCharPad;
        QVERIFY(kb->isVisible());
        QVERIFY(!gpNumPad->isVisible());
        auto row1 = [kb] { return kb->key(11)->text(); };
        auto row3 = [kb] { return kb->key(30)->text(); };
        auto page = [kb] { return kb->key(NumCharInput::PageKey)->text(); };
        auto caps = [kb] { return kb->key(NumCharInput::CapsKey)->text(); };

        QCOMPARE(row1(), QString("q"));
        QCOMPARE(page(), lanStr(441));
        QCOMPARE(caps(), lanStr(158));
        kb->key(NumCharInput::PageKey)->click();
        QCOMPARE(row1(), QString("-"));
        QCOMPARE(kb->key(20)->text(), QString("/"));
        QCOMPARE(row3(), QString("`"));
        QCOMPARE(kb->key(36)->text(), QString("\""));
        QCOMPARE(page(), lanStr(442));
        kb->key(NumCharInput::PageKey)->click();
        QCOMPARE(row1(), QString("q"));
        kb->key(NumCharInput::CapsKey)->click();
        QCOMPARE(row1(), QString("Q"));
        QCOMPARE(caps(), lanStr(159));
        kb->key(NumCharInput::CapsKey)->click();
        QCOMPARE(row1(), QString("q"));
        kb->key(NumCharInput::PageKey)->click();
        kb->key(NumCharInput::CapsKey)->click(); // caps on the punctuation page
        QCOMPARE(row1(), QString("Q"));
        QCOMPARE(kb->key(0)->text(), QString("1")); // row 0 never changes
        QCOMPARE(kb->key(10)->text(), QString("_"));

        // Hide and show again: always back on the lower-case page.
        kb->HideUpdate();
        QVERIFY(!kb->isVisible());
        QCOMPARE(m_host.curEdit(), edit); // the keyboard's confirm keeps the focus
        tap(edit);
        QCOMPARE(row1(), QString("q"));
    }

    void keyboardInRussian()
    {
        gLan = 5;
        Edit* edit = focusedEdit(6, m_screen, QRect(100, 100, 300, 50));
        tap(edit);
        NumCharInput* kb = gpNumCharPad;
        const bool samePage = lanStr(441) == lanStr(442);
        const bool sameCaps = lanStr(158) == lanStr(159);
        // The language table leaves these empty in Russian: the page key then
        // cannot tell the pages apart.
        QCOMPARE(kb->key(11)->text(), QString(samePage ? "-" : "q"));
        kb->key(NumCharInput::PageKey)->click();
        QCOMPARE(kb->key(11)->text(), QString(samePage ? "-" : "-"));
        kb->key(NumCharInput::PageKey)->click();
        QCOMPARE(kb->key(11)->text(), QString(samePage ? "-" : "q"));
        kb->key(NumCharInput::CapsKey)->click();
        QCOMPARE(kb->key(11)->text(), QString("Q"));
        kb->key(NumCharInput::CapsKey)->click();
        QCOMPARE(kb->key(11)->text(), QString(sameCaps ? "Q" : "q"));
        gLan = 0;
    }

    void keyboardTypingAndErase()
    {
        Edit* edit = focusedEdit(6, m_screen, QRect(100, 100, 300, 50));
        tap(edit);
        NumCharInput* kb = gpNumCharPad;
        for (int id : {11, 12, 0}) // q w 1
            kb->key(id)->click();
        QCOMPARE(edit->text(), QString("qw1"));
        kb->key(NumCharInput::EraseKey)->click();
        QCOMPARE(edit->text(), QString("qw"));
        QCOMPARE(edit->cursorPosition(), 1); // before the last character
        kb->key(13)->click();               // e: typing still appends
        QCOMPARE(edit->text(), QString("qwe"));
    }

    void destroyedDialogIsNeverTypedInto()
    {
        // The pad sits inside the dialog whose edit has the focus.
        auto* dlg = new Dialog(m_screen);
        dlg->resize(600, 400);
        showActive(dlg);
        Edit* edit = focusedEdit(4, dlg, QRect(20, 20, 150, 50));
        tap(edit);
        QCOMPARE(m_host.curEdit(), edit);
        QCOMPARE(gpNumPad->parentWidget(), dlg);
        NumberInput* pad = gpNumPad;
        QSignalSpy changed(edit, &QLineEdit::textChanged);
        pressDigit('3');
        QCOMPARE(changed.count(), 1); // the pad types into the dialog's edit
        // An edit that stays but is not the current one must not catch the keys either.
        Edit* bystander = focusedEdit(4, m_screen, QRect(300, 600, 150, 50));
        QSignalSpy bystanderChanged(bystander, &QLineEdit::textChanged);
        QSignalSpy gone(edit, &QObject::destroyed);
        delete dlg;
        QCOMPARE(gone.count(), 1);
        QVERIFY(!m_host.curEdit());
        QCOMPARE(gpNumPad, pad); // the pad outlived the dialog
        pressDigit('5');
        gpNumPad->eraseKey()->click();
        gpNumPad->eraseAll();
        gpNumPad->confirmKey()->click();
        gpNumPad->show();
        gpNumPad->HideUpdate();
        QCOMPARE(bystanderChanged.count(), 0);
        QCOMPARE(bystander->text(), QString());

        // The same with the pad placed outside the destroyed widget.
        showActive(m_screen);
        auto* panel = new QWidget(m_screen);
        panel->setGeometry(10, 10, 500, 300);
        panel->show();
        Edit* inner = focusedEdit(9, panel, QRect(10, 10, 100, 40));
        tap(inner);
        QCOMPARE(m_host.curEdit(), inner);
        QCOMPARE(gpNumPad->parentWidget(), m_screen);
        delete panel;
        QVERIFY(!m_host.curEdit());
        pressDigit('7');
        gpNumCharPad->key(3)->click();
        gpNumCharPad->key(NumCharInput::EraseKey)->click();
    }

    void missingPadIsCreatedAgain()
    {
        delete gpNumPad;
        QVERIFY(!gpNumPad);
        Edit* edit = focusedEdit(9, m_screen, QRect(100, 100, 150, 50));
        QVERIFY(gpNumPad); // the edit's first event made a new one
        tap(edit);
        QVERIFY(gpNumPad->isVisible());
    }

    void dialogHideReleasesEditAndPads()
    {
        auto* dlg = new Dialog(m_screen);
        dlg->resize(600, 400);
        showActive(dlg);
        Edit* num = focusedEdit(4, dlg, QRect(20, 20, 150, 50));
        Edit* kbEdit = focusedEdit(6, dlg, QRect(20, 100, 150, 50));
        tap(kbEdit);
        QCOMPARE(gpNumCharPad->parentWidget(), dlg);
        tap(num);
        QCOMPARE(gpNumPad->parentWidget(), dlg);
        dlg->hide();
        QVERIFY(!m_host.curEdit());
        QVERIFY(!gpNumPad->parentWidget());
        QVERIFY(!gpNumPad->isVisible());
        QVERIFY(!gpNumCharPad->parentWidget());
        NumberInput* pad = gpNumPad;
        NumCharInput* kb = gpNumCharPad;
        delete dlg;
        QCOMPARE(gpNumPad, pad);
        QCOMPARE(gpNumCharPad, kb);
    }
};

QTEST_MAIN(TstPads)
#include "tst_pads.moc"
