// Filling the settings dialog from the working copy, the layout of its pages,
// the page logins, the mode combo and the count reset.

#include "wizardparawidget.h"

#include "accountmanager.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "mouldcycle.h"
#include "numberinput.h"
#include "paramgroupactions.h"
#include "settingshost.h"
#include "settingsstyle.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QDebug>
#include <QPushButton>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace {
WizardParaWidget::LoginHandler& loginHandler()
{
    static WizardParaWidget::LoginHandler handler;
    return handler;
}

// Blocks the signals of a set of objects for the life of the guard.
class SignalsBlocked
{
public:
    explicit SignalsBlocked(const QList<QObject*>& objects)
    {
        for (QObject* o : objects)
            if (o)
                m_was << qMakePair(o, o->blockSignals(true));
    }
    ~SignalsBlocked()
    {
        for (const auto& w : m_was)
            w.first->blockSignals(w.second);
    }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    QList<QPair<QObject*, bool>> m_was;
};
} // namespace

void WizardParaWidget::setLoginHandler(LoginHandler handler)
{
    loginHandler() = std::move(handler);
}

bool WizardParaWidget::askLogin(int action, bool perAccount)
{
    if (loginHandler())
        return loginHandler()(action, perAccount);
    return AccountManager::getInstance()->login(static_cast<OperateAction>(action), perAccount);
}

int WizardParaWidget::liveMode() const
{
    return liveSettings().sysFun;
}

bool WizardParaWidget::checkOutputNum(int index) const
{
    return liveMode() == 3 || index < 4;
}

// The detects the multi-detect mode shows: "detectNum" of the working copy.
int WizardParaWidget::shownDetects() const
{
    return gpWParaBak ? qBound(2, gpWParaBak->detectNum, 8) : 2;
}

bool WizardParaWidget::factoryEditable() const
{
    return showFactoryBox->isChecked();
}

// ---------------------------------------------------------------- show and hide

void WizardParaWidget::showEvent(QShowEvent* event)
{
    WizardParaInit();
    QWidget::showEvent(event);
}

void WizardParaWidget::hideEvent(QHideEvent* event)
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    m_page = PageCommon;
    DoChangePage();
    // The next filling notes what it shows; until then accept compares with the live settings.
    m_shown.reset();
    QWidget::hideEvent(event);
}

void WizardParaWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- filling

void WizardParaWidget::WizardParaInit()
{
    if (!gpWParaBak)
        return;
    WizardPara& p = *gpWParaBak;
    showEditedCameraFirst();
    setCamerParamRange();
    setCameraCaptions();
    slideToggle->setChecked(true);
    fillCameraValues(p);
    fillBoundControls(p);
    {
        const QSignalBlocker block(languageCombo);
        const int item = languageCombo->findData(gLan);
        // An index without an item (Russian) leaves the combo as it was.
        if (item >= 0)
            languageCombo->setCurrentIndex(item);
    }
    fillGroupControls();
    noteShownValues();
    DoChangePage();
}

// The main window draws the edited camera full size behind the dialog.
void WizardParaWidget::showEditedCameraFirst()
{
    const int n = m_host ? m_host->cameraCount() : 0;
    if (n > 0 && m_host->shownView() >= n)
        m_host->showView(0);
    m_camera = n > 0 ? qBound(0, m_host->shownView(), n - 1) : 0;
    m_simpleDisplay = 0;
    showModeButton->setText(lanStr(300));
    fitCaption(showModeButton, showModeButton->text(), showModeButton->width() - 12, showModeButton->height() - 4);
}

// Filling sends nothing to the cameras: the handlers stay quiet meanwhile.
void WizardParaWidget::fillCameraValues(const WizardPara& p)
{
    const SignalsBlocked quiet({exposureBox, gainBox, sharpBox, contrastBox, gammaBox, saturationBox, noise3DBox,
                                speedBox, noise2DBox, hMirrorBox, vMirrorBox, colourBox});
    setCameraBoxes(p);
}

void WizardParaWidget::setCameraBoxes(const WizardPara& p)
{
    const int c = qBound(0, m_camera, 7);
    exposureBox->setValue(p.exposeTime[c]);
    gainBox->setValue(p.gain[c]);
    sharpBox->setValue(p.sharp[c]);
    contrastBox->setValue(p.contrast[c]);
    gammaBox->setValue(p.gamma[c]);
    saturationBox->setValue(p.saturation[c]);
    noise3DBox->setValue(p.threeDNoise[c]);
    speedBox->setValue(p.speed);
    noise2DBox->setValue(p.twoDNoise[c]);
    hMirrorBox->setValue(p.isHMirror[c]);
    vMirrorBox->setValue(p.isVMirror[c]);
    colourBox->setValue(p.isColors[c]);
}

void WizardParaWidget::fillBoundControls(WizardPara& p)
{
    QList<QObject*> bound;
    for (const BoxField& b : m_boxFields)
        bound << b.box;
    for (const CheckField& b : m_checkFields)
        bound << b.box;
    for (const ComboField& b : m_comboFields)
        bound << b.combo;
    // The automatic-shading switch among them: showing the dialog switches no camera.
    const SignalsBlocked quiet(bound);
    for (const BoxField& b : m_boxFields)
        b.box->setValue(b.field(p));
    for (const CheckField& b : m_checkFields)
        b.box->setValue(b.field(p));
    for (const ComboField& b : m_comboFields) {
        const int v = b.field(p);
        // A stored value the combo cannot show selects nothing, and accept
        // then leaves the field as it was.
        b.combo->setCurrentIndex(v >= 0 && v < b.combo->count() ? v : -1);
    }
}

void WizardParaWidget::fillGroupControls()
{
    groupNameEdit->clear();
    if (groupList->count() > 0)
        groupList->setCurrentIndex(0);
    passwordBox->setValue(gpWParaBak->isPswUsed);
    groupNameEdit->clear();
    // The stored index counts the whole folder listing, "default" included,
    // which the list leaves out: the live group is found by its name.
    const QString live = m_groups->store().nameAtIndex(liveSettings().curGroupIndex);
    const int item = live.isEmpty() ? -1 : groupList->findText(live, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
        groupList->setCurrentIndex(item);
}

// A typed group name filters the list; a name that matches nothing shows the
// whole list again at the item chosen before.
void WizardParaWidget::selectGroupByText(const QString& text)
{
    const int noted = groupList->currentIndex();
    const QSignalBlocker block(groupList);
    groupList->setFilterFixedString(text);
    groupList->checkFilterResult(noted);
}

// ---------------------------------------------------------------- page layout

void WizardParaWidget::DoChangePage()
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    for (QWidget* w : qAsConst(m_allControls))
        w->hide();
    for (ColorButton* b : pageButton)
        b->show();
    showPageControls();
    moveShow();
    update();
}

void WizardParaWidget::showPageControls()
{
    // The boxes' state on their page decides, not the working copy: an
    // unsaved change of either takes effect at the next page change.
    const bool editable = factoryEditable();
    const bool showAll = showAllBox->isChecked();
    switch (m_page) {
    case PageCommon:
        for (QWidget* w : qAsConst(m_commonControls))
            w->show();
        if (liveMode() == 3) {
            for (int k = 2; k < 8; ++k)
                if (delayBox[k] && k < shownDetects())
                    delayBox[k]->show();
            ResetEBoxTrigDelayPos(shownDetects());
        }
        filterSizeBox->setVisible(!showAll);
        alarmAreaBox->setVisible(!showAll);
        break;
    case PageCamera:
        for (QWidget* w : qAsConst(m_cameraControls))
            w->show();
        for (QWidget* w : qAsConst(m_cameraFactoryControls))
            w->setEnabled(editable);
        if (!m_host || m_host->cameraCount() == 0) {
            for (QWidget* w : qAsConst(m_perCameraControls))
                w->hide();
        }
        if (m_simpleDisplay) {
            for (QWidget* w : qAsConst(m_cameraFullOnly))
                w->hide();
            for (ColorButton* b : pageButton)
                b->hide();
            reorderButton->hide();
            slideToggle->show();
        }
        break;
    case PageIO:
        for (QWidget* w : qAsConst(m_ioControls))
            w->show();
        for (int i = 0; i < 9; ++i) {
            if (!outputLevelCombo[i])
                continue;
            outputLevelCombo[i]->setVisible(i < 4 || i <= shownDetects());
            outputLevelCombo[i]->setEnabled(editable);
        }
        comCombo->setEnabled(editable);
        SlotChangeSysFun(modeCombo->currentIndex());
        break;
    case PageAdvanced:
        for (QWidget* w : qAsConst(m_advancedControls))
            w->show();
        break;
    case PageRecord:
        for (QWidget* w : qAsConst(m_recordControls))
            w->show();
        break;
    default:
        break;
    }
}

void WizardParaWidget::ResetReCheck1Text(const QString& text)
{
    reCheckTimesBox->setText(text);
    fitCaptions();
}

void WizardParaWidget::ResetEBoxTrigDelayPos(int detects)
{
    const bool wide = gShowW > 1024;
    const int top = wide ? 105 : 63;
    const int pitch = liveMode() == 3 ? (wide ? 53 : 35) : (wide ? 60 : 35);
    const int edit = wide ? 50 : 30;
    const int caption = wide ? 60 : 35;
    const int y1 = top + detects * pitch + edit;
    const int y3 = y1 + edit + pitch + caption;
    reCheckTimesBox->move(30, y1);
    reCheckDelayBox->move(30, y1 + edit);
    filterSizeBox->move(30, y3);
    alarmAreaBox->move(30, y3 + caption);
}

// ---------------------------------------------------------------- page buttons

void WizardParaWidget::SlotToCommon()
{
    if (m_page == PageCommon)
        return;
    m_page = PageCommon;
    DoChangePage();
}

void WizardParaWidget::SlotToCamera()
{
    if (m_page == PageCamera)
        return;
    m_page = PageCamera;
    DoChangePage();
}

void WizardParaWidget::SlotToIO()
{
    if (m_page == PageIO)
        return;
    if (!askLogin(0x101, liveSettings().isPswUsed != 0))
        return;
    m_page = PageIO;
    DoChangePage();
}

void WizardParaWidget::SlotToAdvance()
{
    if (m_page == PageAdvanced)
        return;
    if (!askLogin(0x201, liveSettings().isPswUsed != 0))
        return;
    m_page = PageAdvanced;
    DoChangePage();
}

void WizardParaWidget::SlotChangeSysFun(int index)
{
    leftRightCombo->hide();
    customIOButton->hide();
    ioNameButton->hide();
    if (index == 1 || index == 2) {
        leftRightCombo->show();
    } else if (index == 3) {
        customIOButton->show();
        ioNameButton->show();
    }
}

// ---------------------------------------------------------------- count reset

namespace {
constexpr int kCountsNotClearedText = 688;
constexpr int kCountsClearedText = 255;
}

// The counters, their registers and "count.ini" are cleared by the cycle, the
// same way a Modbus client clears them; the settings stay untouched. The
// operator is told once the clear is on the disk, or that it was refused (a
// clear that cannot be saved would come back after a power cut); the screen
// goes on meanwhile.
void WizardParaWidget::ResetTotal()
{
    if (!gpChooseBox)
        return;
    gpChooseBox->setText(lanStr(616));
    if (gpChooseBox->exec() != QDialog::Accepted)
        return;
    MouldCycle* cycle = m_host ? m_host->cycle() : nullptr;
    if (!cycle) {
        qWarning() << "count reset without a mould cycle: nothing cleared";
        return;
    }
    const QPointer<WizardParaWidget> self(this);
    cycle->clearCounters(QString(), [self](bool onDisk) {
        if (!onDisk)
            qWarning() << "count reset refused: the counts cannot be saved now";
        if (!self)
            return;
        // Not within the cycle's own call: the box waits for the operator.
        QTimer::singleShot(0, self, [onDisk] {
            UserPrompt::instance()->warn(lanStr(onDisk ? kCountsClearedText : kCountsNotClearedText));
        });
    });
}
