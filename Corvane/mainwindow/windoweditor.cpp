#include "windoweditor.h"

#include "indexbutton.h"
#include "iostatus.h"
#include "mainglobals.h"
#include "mojuwizard.h"

#include <QTimer>

// ---------------------------------------------------------------- WindowDrawROI

void WindowDrawROI::showhideVersion(bool visible)
{
    m_w->showhideVersion(visible);
}

void WindowDrawROI::showhideHelp(bool visible)
{
    m_w->showhideHelp(visible);
}

void WindowDrawROI::MScaleSetToMin()
{
    m_w->MScaleSetToMin();
}

void WindowDrawROI::setIoStatusVisible(bool visible)
{
    if (m_w->ioStatus)
        m_w->ioStatus->setVisible(visible);
}

void WindowDrawROI::setButtonBarVisible(bool visible)
{
    if (m_w->buttonBar)
        m_w->buttonBar->setVisible(visible);
}

void WindowDrawROI::BackTrain()
{
    m_w->BackTrain();
}

void WindowDrawROI::repaintWindow()
{
    m_w->update();
}

// The window made these folders at construction, one pair per camera and detect.
QString WindowDrawROI::alarmDir(int camera, int detect, int kind) const
{
    if (camera < 0 || camera >= 8 || detect < 0 || detect >= 8)
        return DrawROIWindow::alarmDir(camera, detect, kind);
    return m_w->alarmDirs[camera][detect][kind == 1 ? 1 : 0].path();
}

// ---------------------------------------------------------------- WindowViewHost

int WindowViewHost::shownView() const
{
    return m_w->shownView;
}

int WindowViewHost::numCamera() const
{
    return ::numCamera;
}

double WindowViewHost::zoomOffsetX() const
{
    return m_w->zoomOffsetX;
}

double WindowViewHost::zoomOffsetY() const
{
    return m_w->zoomOffsetY;
}

double WindowViewHost::zoomScale() const
{
    return m_w->zoomScale;
}

// The engine keeps a pass or fail on screen for its 2000 ms in screen state 1.
bool WindowViewHost::showTimerActive() const
{
    return m_w->cycle() && m_w->cycle()->screenState == 1;
}

bool WindowViewHost::safeDoorDetect() const
{
    return m_w->cycle() && m_w->cycle()->safeDoorRun != 0;
}

QVector<QRgb> WindowViewHost::greyTable() const
{
    return m_w->greyTable.size() == 256 ? m_w->greyTable : EditorViewHost::greyTable();
}

int WindowViewHost::drawShape() const
{
    return m_w->drawShape;
}

void WindowViewHost::setDrawShape(int shape)
{
    m_w->drawShape = shape;
}

bool WindowViewHost::freeHand() const
{
    return m_w->freeHandOn != 0;
}

void WindowViewHost::setFreeHand(bool on)
{
    m_w->freeHandOn = on ? 1 : 0;
}

bool WindowViewHost::copyArea() const
{
    return m_w->copyAreaArmed != 0;
}

void WindowViewHost::setCopyArea(bool on)
{
    m_w->copyAreaArmed = on ? 1 : 0;
}

void WindowViewHost::setDragPoint(QPoint p)
{
    m_w->dragPoint = p;
}

void WindowViewHost::setZoomAnchor(QPoint p)
{
    m_w->zoomAnchor = p;
}

void WindowViewHost::setReadout(quint32 value)
{
    m_w->pixelReadout = int(value);
}

quint32 WindowViewHost::readout() const
{
    return quint32(m_w->pixelReadout);
}

// A press on a view brings the button bar out.
void WindowViewHost::pointerPressed()
{
    if (m_w->buttonBar)
        m_w->buttonBar->checkShowHide();
}

void WindowViewHost::showViewAlone(int camera)
{
    m_w->shownView = camera;
    m_w->ChangeCammer();
}

void WindowViewHost::panZoom(int x, int y)
{
    m_w->updateMScale(x, y);
}

void WindowViewHost::startDrawHintTimer()
{
    if (QTimer* t = m_w->drawHintTimer())
        t->start();
}
