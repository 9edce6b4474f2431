#include "windoweditor.h"

#include "cammerwidget.h"
#include "commonWidget.h"
#include "controlport.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "mojuwizard.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QHBoxLayout>

WindowEditor::~WindowEditor() = default;

StandInEditor::StandInEditor(RiDoWizard* window) : m_window(window)
{
    auto* bar = new QWidget(window);
    bar->setObjectName(QStringLiteral("alarmBar"));
    m_pass = new ColorButton(lanStr(47), bar, 2);
    m_recheck = new ColorButton(lanStr(61), bar, 2);
    for (ColorButton* b : {m_pass, m_recheck})
        b->setFixedSize(165, 60);
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(10);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSizeConstraint(QLayout::SetFixedSize);
    row->addWidget(m_pass);
    row->addWidget(m_recheck);
    bar->hide();
    m_bar = bar;
    connect(m_pass, &QPushButton::clicked, this, &StandInEditor::SlotNoCheckCur);
    connect(m_recheck, &QPushButton::clicked, this, &StandInEditor::SlotReCheck);
}

StandInEditor::~StandInEditor() = default;

void StandInEditor::placeBar()
{
    if (!m_bar)
        return;
    m_bar->adjustSize();
    m_bar->move(gShowW - m_bar->width(), gShowH - m_bar->height() - 35);
}

void StandInEditor::Reset(int)
{
    // Only the alarm state opens the bar; there is no panel to adjust areas in.
    MouldCycle* c = m_window->cycle();
    if (!m_bar || !c || c->screenState != 2)
        return;
    placeBar();
    m_bar->show();
    m_bar->raise();
}

void StandInEditor::Restart()
{
    if (m_bar)
        m_bar->hide();
}

void StandInEditor::passAll(const QString& recordType)
{
    MouldCycle* c = m_window->cycle();
    if (!c)
        return;
    gSource = -1;
    c->ResetRun();
    const int d = c->curDetect;
    for (int cam = 0; cam < c->numCamera(); ++cam)
        if (d >= 0 && d < 8 && c->imageState[cam][d] == 3)
            c->imageState[cam][d] = 4;
    c->clearFlag = 1;
    c->CheckNG(true);
    ParameterManager::getInstance()->InsertRecord(lanStr(103), recordType);
}

void StandInEditor::notCheckcur()
{
    passAll(QStringLiteral("run"));
}

void StandInEditor::SlotNoCheckCur()
{
    const WizardPara& p = liveSettings();
    if (!m_window->cycle() || m_window->cycle()->screenState != 2)
        return;
    // Passing a failed mould is guarded: with passwords on, the account asks
    // instead of the question below.
    if (!m_window->permissions() || !m_window->permissions()->login(p.isPswUsed ? 0x202 : 0))
        return;
    if (p.isSafeDoorDealAlarm && !gisSafeDoorOpen) {
        if (gpWarnBox) {
            gpWarnBox->setText(lanStr(195));
            gpWarnBox->exec();
        }
        return;
    }
    if (!p.isPswUsed && gpChooseBox) {
        gpChooseBox->setText(lanStr(102));
        if (gpChooseBox->exec() != QDialog::Accepted)
            return;
    }
    passAll(QStringLiteral("operate"));
}

// Every camera that failed judges the alarm detect again; the interlock
// output of the detect goes on for the time of the new judgement.
void StandInEditor::SlotReCheck()
{
    MouldCycle* c = m_window->cycle();
    ControlPort* port = m_window->controlPort();
    if (!c || !port)
        return;
    const WizardPara& p = liveSettings();
    const int d = c->curDetect;
    if (d < 0 || d >= 8)
        return;
    c->remainingDelay[d] = 0;
    const int mode = p.sysFun;
    const int k = mode == 3 ? d : (mode == 1 || mode == 2) ? d % 2 : d;
    const int last = mode == 3 ? gDNum - 1 : 1;
    c->detectMask[k] = 0;
    if (k == last && !p.isNG1CutT && !p.isNG1Pulse)
        port->IOSetOut(0, 1);
    else if (k == 0 && !p.isNG0NoCut && !p.isNG0Pulse && !p.isNG0CutT)
        port->IOSetOut(1, 1);
    port->IOFlashOut();
    const bool enabled = p.detectEnable[d] != 0;
    QList<int> again;
    for (int cam = 0; cam < c->numCamera(); ++cam) {
        CammerWidget* view = m_window->cameraViews[cam];
        if (!view || view->passed() || !enabled)
            continue;
        c->detectMask[k] |= 1 << cam;
        if (c->imageState[cam][d] == 3)
            c->imageState[cam][d] = 7;
        if (!view->detectHandled(d))
            again << cam;
    }
    for (int cam : again)
        c->RunAlgorithm(cam, d);
    c->clearFlag = 1;
    c->CheckNG(true);
}
