// The multi-output mapping page and the I/O name dialog: the page's rules as
// tables of click sequences (output boxes, detect count, trigger chain), what
// confirming writes into the working copy, and the names chosen in the dialog.
#include "iowidget.h"

#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "testinstallfolder.h"
#include "wizardpara.h"

#include <QDir>
#include <QtTest>

#include <limits>

namespace {

class Host : public IOPageHost
{
public:
    QStringList calls;
    void DoChangePage() override { calls << "DoChangePage"; }
    void ResetReCheck1Text(const QString& text) override { calls << "recheck:" + text; }
    void showDialog() override { calls << "showDialog"; }
};

// Rows of the square as text: X checked, o free, - disabled; rows joined by '|'.
QString grid(const IOWidget& page)
{
    QStringList rows;
    for (int r = 0; r < page.detectNum; ++r) {
        QString row;
        for (int c = 0; c < page.detectNum; ++c) {
            const CheckBox* b = page.rows[r]->checkOut[c];
            row += b->isChecked() ? QLatin1Char('X') : b->isEnabled() ? QLatin1Char('o') : QLatin1Char('-');
        }
        rows << row;
    }
    return rows.join(QLatin1Char('|'));
}

QVector<int> owners(const IOWidget& page)
{
    return QVector<int>(std::begin(page.curOutDetectNo), std::end(page.curOutDetectNo));
}

// "c r k": click box k of row r; "n N": N detects; "t r k": trigger item k of row r; "reset".
void perform(IOWidget& page, const QString& action)
{
    const QStringList a = action.split(QLatin1Char(' '));
    if (a[0] == QLatin1String("c"))
        page.rows[a[1].toInt()]->checkOut[a[2].toInt()]->click();
    else if (a[0] == QLatin1String("n"))
        page.comboDetectNum->setCurrentIndex(a[1].toInt() - 2);
    else if (a[0] == QLatin1String("t"))
        page.rows[a[1].toInt()]->comboTrigin->setCurrentIndex(a[2].toInt());
    else if (a[0] == QLatin1String("reset"))
        page.btnReset->click();
}

} // namespace

class TstIOWidget : public QObject
{
    Q_OBJECT
    WizardPara live, bak;
    Host host;
    // An install folder laid out by the program's own script, its working
    // directory: the message box draws the pictures of its images/.
    TestInstallFolder m_inst;

    void settings(int detects, const QVector<int>& owner, const QVector<int>& trigin)
    {
        live = WizardPara();
        live.sysFun = 3;
        live.detectNum = detects;
        for (int i = 0; i < 8; ++i) {
            live.CurOutDetectNo[i] = owner.value(i, -1);
            live.CutOutputMode[i] = 0;
            live.InputName[i] = i;
            live.OutputName[i] = i;
        }
        live.CheckParamRange();
        // The trigger inputs as stored, past the settings' own range check.
        for (int i = 0; i < 8; ++i)
            live.CurDetectTrigin[i] = trigin.value(i, 0);
        bak = live;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_inst.isValid(), qPrintable(m_inst.errorString()));
        QVERIFY(QDir::setCurrent(m_inst.path()));
        fillLanStrTable();
        gLan = 1;
        gpWPara = &live;
        gpWParaBak = &bak;
        gpWarnBox = new WarnBox(nullptr);
    }
    void cleanupTestCase()
    {
        delete gpWarnBox;
        gpWarnBox = nullptr;
        gpWPara = gpWParaBak = nullptr;
    }

    void outputBoxRules_data()
    {
        QTest::addColumn<int>("detects");
        QTest::addColumn<QVector<int>>("stored");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("want");
        QTest::addColumn<QVector<int>>("wantOwners");
        const QVector<int> none(8, -1);
        QTest::newRow("a box disables the later columns above and the earlier ones below")
            << 4 << none << QStringList{"c 1 2"} << "oo--|ooXo|---o|---o" << QVector<int>{-1, -1, 1, -1, -1, -1, -1, -1};
        QTest::newRow("clearing it frees them again")
            << 4 << none << QStringList{"c 1 2", "c 1 2"} << "oooo|oooo|oooo|oooo" << none;
        QTest::newRow("clearing keeps what another box forbids")
            << 4 << none << QStringList{"c 0 0", "c 1 2", "c 1 2"} << "Xooo|-ooo|-ooo|-ooo"
            << QVector<int>{0, -1, -1, -1, -1, -1, -1, -1};
        QTest::newRow("a detect may drive several outputs, each output one detect")
            << 3 << none << QStringList{"c 0 0", "c 0 1", "c 2 2", "c 1 0"} << "XX-|---|--X"
            << QVector<int>{0, 0, 2, -1, -1, -1, -1, -1};
        QTest::newRow("five detects down to three: the boxes outside the square are released")
            << 5 << none << QStringList{"c 3 3", "c 4 4", "c 0 0", "n 3"} << "Xoo|-oo|-oo"
            << QVector<int>{0, -1, -1, -1, -1, -1, -1, -1};
        QTest::newRow("reset: no output belongs to any detect")
            << 3 << QVector<int>{0, 1, 2, -1, -1, -1, -1, -1} << QStringList{"reset"} << "ooo|ooo|ooo" << none;
        QTest::newRow("stored assignments come back checked")
            << 3 << QVector<int>{0, 1, 2, -1, -1, -1, -1, -1} << QStringList{} << "X--|-X-|--X"
            << QVector<int>{0, 1, 2, -1, -1, -1, -1, -1};
        // every column stored as row 0's (the factory values): the second detect can still
        // be given its output once row 0 lets it go
        QTest::newRow("columns of hidden rows and columns constrain nothing")
            << 2 << QVector<int>(8, 0) << QStringList{"c 0 1", "c 1 1"} << "X-|-X"
            << QVector<int>{0, 1, 0, 0, 0, 0, 0, 0};
    }
    void outputBoxRules()
    {
        QFETCH(int, detects);
        QFETCH(QVector<int>, stored);
        QFETCH(QStringList, actions);
        QFETCH(QString, want);
        QFETCH(QVector<int>, wantOwners);
        settings(detects, stored, {});
        IOWidget page(nullptr, &host);
        for (const QString& a : actions)
            perform(page, a);
        QCOMPARE(grid(page), want);
        QCOMPARE(owners(page), wantOwners);
    }

    void triggerChain_data()
    {
        QTest::addColumn<int>("detects");
        QTest::addColumn<QVector<int>>("stored");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QVector<int>>("want");
        QTest::addColumn<QVector<int>>("offered");
        QTest::newRow("a later input on row 0 moves the rows after it")
            << 5 << QVector<int>{0, 1, 1, 2, 3} << QStringList{"t 0 3"} << QVector<int>{3, 3, 3, 3, 3}
            << QVector<int>{5, 2, 2, 2, 2};
        QTest::newRow("rows already past it keep their choice")
            << 5 << QVector<int>{0, 1, 2, 4, 4} << QStringList{"t 0 2"} << QVector<int>{2, 2, 2, 4, 4}
            << QVector<int>{5, 3, 3, 3, 1};
        QTest::newRow("stored positions outside the input list are the first input")
            << 3 << QVector<int>{-40, 1, 2} << QStringList{} << QVector<int>{0, 1, 2} << QVector<int>{3, 3, 2};
        QTest::newRow("the lowest and highest stored numbers")
            << 3 << QVector<int>{0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}
            << QStringList{} << QVector<int>{0, 0, 0} << QVector<int>{3, 3, 3};
        QTest::newRow("eight detects: input 9 is not offered")
            << 8 << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7} << QStringList{} << QVector<int>{0, 1, 2, 3, 4, 5, 6, 6}
            << QVector<int>{7, 7, 6, 5, 4, 3, 2, 1};
    }
    void triggerChain()
    {
        QFETCH(int, detects);
        QFETCH(QVector<int>, stored);
        QFETCH(QStringList, actions);
        QFETCH(QVector<int>, want);
        QFETCH(QVector<int>, offered);
        settings(detects, {}, stored);
        IOWidget page(nullptr, &host);
        for (const QString& a : actions)
            perform(page, a);
        QVector<int> got, count;
        for (int r = 0; r < detects; ++r) {
            got << page.rows[r]->triginIndex;
            count << page.rows[r]->comboTrigin->count();
        }
        QCOMPARE(got, want);
        QCOMPARE(count, offered);
        // the combo shows the chosen input's name
        QCOMPARE(page.rows[detects - 1]->comboTrigin->currentText(), gInNameText(want.last()));
    }

    void confirmWithoutTheLastOutputIsRefused()
    {
        settings(3, {0, 1, -1}, {0, 1, 2});
        IOWidget page(nullptr, &host);
        page.show();
        host.calls.clear();
        QTimer::singleShot(0, [] { gpWarnBox->accept(); });
        page.btnOK->click();
        QCOMPARE(gpWarnBox->text(), lanStr(512));
        QVERIFY(page.isVisible());
        QVERIFY(host.calls.isEmpty());
        QCOMPARE(bak.CurOutDetectNo[2], -1);
    }

    void confirmWritesTheWorkingCopy()
    {
        settings(3, {0, 1, 2}, {0, 0, 0});
        IOWidget page(nullptr, &host);
        page.show();
        host.calls.clear();
        perform(page, "t 2 2"); // row 2 on input list position 2
        page.rows[1]->comboCutMode->setCurrentIndex(4);
        page.checkOrder->setChecked(true);
        page.btnOK->click();
        QVERIFY(!page.isVisible());
        QCOMPARE(bak.detectNum, 3);
        QCOMPARE(bak.CurDetectTrigin[2], 2);
        QCOMPARE(bak.CutOutputMode[1], 4);
        QCOMPARE(bak.CurOutDetectNo[0], 0);
        QCOMPARE(bak.isOrderdetect, 0); // checked: not in order
        QCOMPARE(host.calls, QStringList({"recheck:" + lanStr(511).arg(lanStr(479)), "DoChangePage"}));
        // the live settings are untouched until the settings dialog is accepted
        QCOMPARE(live.CurDetectTrigin[2], 0);
    }

    void namesChosenInTheDialog()
    {
        settings(3, {0, 1, 2}, {0, 1, 2});
        IOWidget page(nullptr, &host);
        CustomIONameWidget names(nullptr, &host, &page);
        names.init();
        QCOMPARE(names.comboOut[2]->currentIndex(), 2);
        QCOMPARE(names.labelIn[1]->text(), QStringLiteral("Input 3"));
        host.calls.clear();
        names.comboOut[2]->setCurrentIndex(4);
        names.btnOK->click();
        QVERIFY(!names.isVisible());
        QCOMPARE(page.outputName[2], 4);
        QCOMPARE(bak.OutputName[2], 4);
        // column 1 is output list position 2: captioned with the new name in every row
        for (int r = 0; r < 3; ++r)
            QCOMPARE(page.rows[r]->checkOut[1]->text(), gOutNameText(4));
        QCOMPARE(host.calls, QStringList{"showDialog"});
    }

    void traditionalChineseCaptionsAreEmpty()
    {
        gLan = 2;
        CustomIONameWidget names(nullptr, &host, nullptr);
        for (int i = 0; i < 8; ++i) {
            QVERIFY(names.labelIn[i]->text().isEmpty());
            QVERIFY(names.labelOut[i]->text().isEmpty());
        }
        gLan = 1;
    }
};

QTEST_MAIN(TstIOWidget)
#include "tst_iowidget.moc"
