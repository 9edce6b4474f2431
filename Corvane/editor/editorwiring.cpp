#include "editorwiring.h"

#include "alarmwidget.h"
#include "commonWidget.h"
#include "drawroiwidget.h"
#include "mouldcycle.h"
#include "wizardpara.h"

// ---------------------------------------------------------------- EditorViewHost

int EditorViewHost::screenState() const
{
    return m_cycle ? m_cycle->screenState : CammerViewHost::screenState();
}

int EditorViewHost::runState() const
{
    return m_cycle ? m_cycle->runState : CammerViewHost::runState();
}

int EditorViewHost::curDetect() const
{
    return m_cycle ? m_cycle->curDetect : CammerViewHost::curDetect();
}

int EditorViewHost::numCamera() const
{
    return m_panel ? m_panel->numCamera() : CammerViewHost::numCamera();
}

bool EditorViewHost::delayTimerActive(int k) const
{
    if (!m_cycle || k < 0 || k >= 8)
        return CammerViewHost::delayTimerActive(k);
    const CycleTimer* t = m_cycle->detectDelayTimer(k);
    return t && t->isActive();
}

float EditorViewHost::remainingDelay(int k) const
{
    if (!m_cycle || k < 0 || k >= 8)
        return CammerViewHost::remainingDelay(k);
    return m_cycle->remainingDelay[k];
}

bool EditorViewHost::recheckPending() const
{
    return m_cycle ? m_cycle->recheckPending != 0 : CammerViewHost::recheckPending();
}

int EditorViewHost::recheckLeft(int slot) const
{
    if (!m_cycle || slot < 0 || slot >= 8)
        return CammerViewHost::recheckLeft(slot);
    return m_cycle->recheckLeft[slot];
}

int EditorViewHost::imageState(int camera, int detect) const
{
    if (!m_cycle || camera < 0 || camera >= 8 || detect < 0 || detect >= 8)
        return CammerViewHost::imageState(camera, detect);
    return m_cycle->imageState[camera][detect];
}

void EditorViewHost::setImageState(int camera, int detect, int state)
{
    if (!m_cycle || camera < 0 || camera >= 8 || detect < 0 || detect >= 8) {
        CammerViewHost::setImageState(camera, detect, state);
        return;
    }
    m_cycle->imageState[camera][detect] = state;
}

bool EditorViewHost::storeFile(const ViewFileWrite& file)
{
    return m_panel ? m_panel->storeFile(file) : CammerViewHost::storeFile(file);
}

void EditorViewHost::setEditorCamera(int camera)
{
    CammerViewHost::setEditorCamera(camera);
    if (m_panel)
        m_panel->cameraCombo()->setCurrentIndex(camera);
}

void EditorViewHost::startDrawPolygon()
{
    CammerViewHost::startDrawPolygon();
    if (m_panel)
        m_panel->startDrawPloygn();
}

void EditorViewHost::endDrawing(int shape, bool freeHand)
{
    CammerViewHost::endDrawing(shape, freeHand);
    if (!m_panel)
        return;
    if (shape == DRAW_SHAPE_POLYGON && freeHand)
        m_panel->SlotDrawHand();
    else if (shape == DRAW_SHAPE_POLYGON)
        m_panel->SlotDrawPloygn();
    else if (shape == DRAW_SHAPE_CIRCLE)
        m_panel->SlotDrawCircle();
    else if (shape == DRAW_SHAPE_RECT)
        m_panel->SlotDrawRect();
}

// ---------------------------------------------------------------- EditorCycleUi

bool EditorCycleUi::editorVisible() const
{
    return m_panel && m_panel->isVisible();
}

void EditorCycleUi::editorReset(bool on)
{
    if (m_panel)
        m_panel->Reset(on);
}

void EditorCycleUi::editorRestart()
{
    if (m_panel)
        m_panel->Restart();
}

void EditorCycleUi::editorSaveData()
{
    if (m_panel)
        m_panel->SlotSaveData();
}

void EditorCycleUi::editorNotCheckCur()
{
    if (m_panel)
        m_panel->notCheckcur();
}

void EditorCycleUi::editorPressRecheck()
{
    if (m_panel)
        m_panel->pressRecheck();
}

// ---------------------------------------------------------------- wiring

void wireAlarmBar(AlarmWidget* bar, DrawROIWidget* panel)
{
    panel->setAlarmBar(bar);
    QObject::connect(bar, &AlarmWidget::btnsToggled, panel, [panel](AlarmWidget::BTN_TYPE type) {
        switch (type) {
        case AlarmWidget::PASS: panel->SlotNoCheckCur(); break;
        case AlarmWidget::RECHECK: panel->SlotReCheck(); break;
        case AlarmWidget::ADD_TEMPLATE: panel->SlotAddTemp(); break;
        case AlarmWidget::IGNORE_ALARM_POINTS: panel->SlotIgnoreAlarmPoint(); break;
        }
    });
}

EditorParts wireEditor(QWidget* window, const DrawROIServices& services, const QList<CammerWidget*>& views)
{
    EditorParts parts;
    parts.panel = new DrawROIWidget(window, services);
    parts.panel->hide();
    parts.panel->setViews(views);
    parts.alarmBar = new AlarmWidget(window);
    parts.alarmBar->setShowMode(gpWPara && gpWPara->isShowSwitch != 0);
    parts.alarmBar->hide();
    wireAlarmBar(parts.alarmBar, parts.panel);
    return parts;
}
