// What the operator reads on the settings dialog and the camera-numbering
// dialog, in every UI language with its translator, on the 1920 x 1080
// screen in the program's own font: captions whole and at a readable size,
// controls that do not run into each other.

#include "accountmanager.h"
#include "appresources.h"
#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "recordviewer.h"
#include "textfit.h"
#include "widgetchangecamera.h"
#include "wizardpara.h"
#include "wizardparawidget.h"

#include <QApplication>
#include <QTableView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyleOption>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {
const int kReadable = 18;   // px: the least caption size on the 1920 x 1080 screen

// The room a check box or radio button gives its caption, beside the indicator.
QRect captionRoom(QAbstractButton* b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    const QStyle::SubElement element =
        qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    return b->style()->subElementRect(element, &option, b);
}

// Why a caption does not show whole in its room at a readable size; empty when it does.
QString captionProblem(QAbstractButton* b)
{
    const QRect room = captionRoom(b);
    const QFontMetrics fm(b->font());
    const QStringList lines = b->text().split(QLatin1Char('\n'));
    QStringList problems;
    if (b->font().pixelSize() < kReadable)
        problems << QStringLiteral("%1 px").arg(b->font().pixelSize());
    for (const QString& line : lines)
        if (fm.horizontalAdvance(line) > room.width())
            problems << QStringLiteral("\"%1\" %2 px wide in %3").arg(line).arg(fm.horizontalAdvance(line)).arg(room.width());
    if (lines.size() * fm.lineSpacing() > room.height())
        problems << QStringLiteral("%1 lines of %2 px in %3").arg(lines.size()).arg(fm.lineSpacing()).arg(room.height());
    return problems.join(QStringLiteral("; "));
}
} // namespace

class TstSettingsLayout : public QObject
{
    Q_OBJECT
    WizardPara m_live;
    WizardPara m_bak;
    QTranslator* m_translator = nullptr;

    // The dialog as start-up builds it in language lan.
    std::unique_ptr<WizardParaWidget> build(int lan)
    {
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
        gLan = lan;
        m_translator = installLanguageTranslator(lan, qEnvironmentVariable("CORVANE_BUILD_DIR") + "/Translator/");
        auto d = std::make_unique<WizardParaWidget>(nullptr, nullptr);
        d->show();
        return d;
    }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        chooseFontFamily(QStringLiteral("./fonts/kopubheiti.otf"));
        gShowW = 1920;
        gShowH = 1080;
        // The pages open without asking for a login.
        WizardParaWidget::setLoginHandler([](int, bool) { return true; });
        m_live.CheckParamRange();
        m_bak = m_live;
        gpWPara = &m_live;
        gpWParaBak = &m_bak;
    }
    void cleanupTestCase()
    {
        gpWPara = gpWParaBak = nullptr;
        gLan = 0;
        WizardParaWidget::setLoginHandler(nullptr);
    }

    void languages_data()
    {
        QTest::addColumn<int>("lan");
        const char* names[7] = {"Simplified Chinese", "English", "Traditional Chinese", "Japanese",
                                "Vietnamese", "Russian", "Korean"};
        for (int lan = 0; lan < 7; ++lan)
            QTest::newRow(names[lan]) << lan;
    }

    // The record page's two kinds: each caption whole beside its indicator,
    // neither button over the other.
    void recordKindsSideBySide_data() { languages_data(); }
    void recordKindsSideBySide()
    {
        QFETCH(int, lan);
        auto d = build(lan);
        d->SlotToRecord();
        const QList<QRadioButton*> kinds = d->recordKind->findChildren<QRadioButton*>();
        QCOMPARE(kinds.size(), 2);
        for (QRadioButton* b : kinds) {
            QVERIFY(b->isVisible());
            const QString problem = captionProblem(b);
            QVERIFY2(problem.isEmpty(), qPrintable(b->text() + ": " + problem));
        }
        QVERIFY2(kinds[0]->geometry().right() < kinds[1]->geometry().left(),
                 qPrintable(QStringLiteral("%1 / %2").arg(kinds[0]->geometry().right()).arg(kinds[1]->geometry().left())));
    }

    // The record table of both logs: every shown column's header whole in
    // its column, at a readable size, and the shown columns inside the table.
    void recordHeadersWhole_data() { languages_data(); }
    void recordHeadersWhole()
    {
        QFETCH(int, lan);
        auto d = build(lan);
        d->SlotToRecord();
        QStringList problems;
        for (const int kind : {RecordViewer::OperationLog, RecordViewer::IOLog}) {
            d->recordKind->setValue(kind);
            d->slotSwitchRecord(kind);
            QHeaderView* header = d->recordTable->horizontalHeader();
            int used = 0;
            int shown = 0;
            for (int c = 0; c < header->count(); ++c) {
                if (d->recordTable->isColumnHidden(c))
                    continue;
                ++shown;
                used += header->sectionSize(c);
                const QString text = header->model()->headerData(c, Qt::Horizontal).toString();
                QVERIFY2(!text.isEmpty() || lan == 5, qPrintable(QStringLiteral("column %1 without a header").arg(c)));
                const QString problem = textfit::headerProblem(header, c, kReadable);
                if (!problem.isEmpty())
                    problems << QStringLiteral("log %1, \"%2\": %3").arg(kind).arg(text, problem);
            }
            QCOMPARE(shown, kind == RecordViewer::OperationLog ? 4 : 2);
            if (used > d->recordTable->viewport()->width())
                problems << QStringLiteral("log %1: columns %2 px wide in a table of %3")
                                .arg(kind)
                                .arg(used)
                                .arg(d->recordTable->viewport()->width());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The operation log's user columns: every level a record can name (those
    // of the accounts, and nobody logged in) whole in the level column, and
    // the name recorded while nobody is logged in whole in the name column.
    void recordLevelsWhole_data() { languages_data(); }
    void recordLevelsWhole()
    {
        QFETCH(int, lan);
        auto d = build(lan);
        d->SlotToRecord();
        QTableView* table = d->recordTable;
        const QString nobody = QCoreApplication::translate("QObject", "未登录");
        const QStringList levels{AccountManager::accounttypeStringFromEnum(Operator),
                                 AccountManager::accounttypeStringFromEnum(Administrator),
                                 AccountManager::accounttypeStringFromEnum(Manufacturer), nobody};
        QStringList problems;
        const auto check = [&](int column, const QString& text) {
            const QString problem = textfit::cellProblem(table, table->columnWidth(column), text, kReadable);
            if (!problem.isEmpty())
                problems << QStringLiteral("column %1, \"%2\": %3").arg(column).arg(text, problem);
        };
        for (const QString& level : levels)
            check(2, level);
        check(1, nobody);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // The record text keeps the rest of the table.
        int used = 0;
        for (int c = 0; c < 4; ++c)
            used += table->columnWidth(c);
        QVERIFY2(used <= table->viewport()->width(), qPrintable(QString::number(used)));
    }

    // The group name is typed in the size the group list beside it shows.
    void groupNameEditReadable()
    {
        auto d = build(0);
        QCOMPARE(d->groupNameEdit->font().pixelSize(), d->groupList->font().pixelSize());
        QCOMPARE(d->groupNameEdit->font().family(), d->groupList->font().family());
    }

    // The camera numbers ("1 号") in the size of the dialog's combo boxes
    // (25 px), whole inside their box.
    void cameraNumberCombosReadable_data() { languages_data(); }
    void cameraNumberCombosReadable()
    {
        QFETCH(int, lan);
        auto d = build(lan);
        const int cameras = numCamera;
        numCamera = 8;
        WidgetChangeCamera numbering(nullptr, d.get());
        numCamera = cameras;
        QVERIFY(numbering.combo(7));
        for (int k = 0; k < 8; ++k) {
            ComboBox* c = numbering.combo(k);
            QCOMPARE(c->font().pixelSize(), 25);
            QStyleOptionComboBox option;
            option.initFrom(c);
            const QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
            for (int i = 0; i < c->count(); ++i)
                QVERIFY2(QFontMetrics(c->font()).horizontalAdvance(c->itemText(i)) <= room.width(),
                         qPrintable(c->itemText(i)));
        }
    }

    // The I/O page's switches: every caption whole, readable, inside the
    // dialog and clear of the other controls of the page.
    void ioSwitchesReadable_data() { languages_data(); }
    void ioSwitchesReadable()
    {
        QFETCH(int, lan);
        auto d = build(lan);
        d->SlotToIO();
        QCOMPARE(d->ioCheckBoxes.size(), 17);
        QStringList problems;
        QList<QWidget*> others;
        for (QWidget* w : d->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !d->ioCheckBoxes.contains(static_cast<CheckBox*>(w)))
                others << w;
        for (CheckBox* b : d->ioCheckBoxes) {
            QVERIFY(b->isVisible());
            const QString problem = captionProblem(b);
            if (!problem.isEmpty())
                problems << b->text() + ": " + problem;
            // The part of the box that the indicator and the caption use.
            const QFontMetrics fm(b->font());
            int widest = 0;
            for (const QString& line : b->text().split(QLatin1Char('\n')))
                widest = qMax(widest, fm.horizontalAdvance(line));
            const QRect used(b->geometry().topLeft(), QSize(captionRoom(b).x() + widest, b->height()));
            if (!d->rect().contains(used))
                problems << b->text() + ": outside the dialog";
            for (QWidget* o : others)
                if (o->geometry().intersects(used))
                    problems << b->text() + ": over " + o->metaObject()->className();
            for (CheckBox* other : d->ioCheckBoxes)
                if (other != b && other->geometry().intersects(used))
                    problems << b->text() + ": over " + other->text();
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

QTEST_MAIN(TstSettingsLayout)
#include "tst_settingslayout.moc"
