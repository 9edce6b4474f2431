#pragma once
// The main window as the ROI editor panel and the camera views see it.
//
// WindowDrawROI: the panel's calls on the window (version and help captions,
// zoom, status strip, button bar, return from re-sampling, alarm folders).
// WindowViewHost: the one host of every camera view (CammerWidget::setHost),
// answering from the window's shown view, zoom, drawing tools, grey table and
// timers, and from the cycle engine and the panel (EditorViewHost).
//
// GUI thread only.

#include "editorservices.h"
#include "editorwiring.h"

class RiDoWizard;

class WindowDrawROI : public DrawROIWindow
{
public:
    explicit WindowDrawROI(RiDoWizard* window) : m_w(window) {}

    void showhideVersion(bool visible) override;
    void showhideHelp(bool visible) override;
    void MScaleSetToMin() override;
    void setIoStatusVisible(bool visible) override;
    void setButtonBarVisible(bool visible) override;
    void BackTrain() override;
    void repaintWindow() override;
    QString alarmDir(int camera, int detect, int kind) const override;

private:
    RiDoWizard* m_w;
};

class WindowViewHost : public EditorViewHost
{
public:
    // The engine and the panel come later in the window's construction
    // (setCycle, setPanel); until then the engine's state reads as idle.
    explicit WindowViewHost(RiDoWizard* window) : EditorViewHost(nullptr, nullptr), m_w(window) {}

    int shownView() const override;
    int numCamera() const override;
    double zoomOffsetX() const override;
    double zoomOffsetY() const override;
    double zoomScale() const override;
    bool showTimerActive() const override;
    bool safeDoorDetect() const override;
    QVector<QRgb> greyTable() const override;

    int drawShape() const override;
    void setDrawShape(int shape) override;
    bool freeHand() const override;
    void setFreeHand(bool on) override;
    bool copyArea() const override;
    void setCopyArea(bool on) override;

    void setDragPoint(QPoint p) override;
    void setZoomAnchor(QPoint p) override;
    void setReadout(quint32 value) override;
    quint32 readout() const override;

    void pointerPressed() override;
    void showViewAlone(int camera) override;
    void panZoom(int x, int y) override;
    void startDrawHintTimer() override;

private:
    RiDoWizard* m_w;
};
