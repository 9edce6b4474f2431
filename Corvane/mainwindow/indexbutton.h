#pragma once
// The button column at the right edge of the production screen and the three
// message boxes of the cycle (product alarm, lost camera, triggers while
// detection is stopped).

#include "commonWidget.h"

#include <QWidget>

class ComboBox;
class QPushButton;
class QTimer;
class RiDoWizard;

class IndexButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 120000;

    explicit IndexButton(RiDoWizard* window);

    // 0: the bar hides itself; 1: it follows `expanded`; others: unchanged.
    // The snapshot controls follow "isShowManTrig" and the I/O mode.
    void ShowHide(int mode);
    void checkShowHide();
    void Reset();
    void ResetComboChooseManualTrig();
    int CurChooseTrig() const;
    void setBtnText_CaptureMode(QString& text);

    int expanded = 0;
    QTimer* hideTimer = nullptr;

    QPushButton* logoButton = nullptr;
    ColorButton* multiScreenButton = nullptr;
    ColorButton* startStopButton = nullptr;
    ColorButton* systemParamButton = nullptr;
    ColorButton* resampleButton = nullptr;
    ColorButton* areaButton = nullptr;
    ColorButton* statisticsButton = nullptr;
    ColorButton* moldSnapButton = nullptr;
    ColorButton* prodSnapButton = nullptr;
    ColorButton* snapButton = nullptr;
    ComboBox* snapCombo = nullptr;
    ColorButton* captureModeButton = nullptr;

public slots:
    void SlotShowHideTimeout();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ColorButton* addButton(const QString& text);
    void connectButtons(RiDoWizard* window);
};

// Product alarm: the mould passed too often in a row; confirming resets it.
class ProductAlarmWarnBox : public WarnBox
{
public:
    explicit ProductAlarmWarnBox(QWidget* parent);

protected:
    void accept() override;
};

// A camera link broke; the button powers the device off.
class LostCameraWarnBox : public WarnBox
{
public:
    explicit LostCameraWarnBox(QWidget* parent);

protected:
    void accept() override;
};

// Triggers keep arriving while detection is stopped; the button starts it.
class StopTrigDetectWarnBox : public WarnBox
{
public:
    explicit StopTrigDetectWarnBox(QWidget* parent);

protected:
    void accept() override;
    void hideEvent(QHideEvent* event) override;
};

extern ProductAlarmWarnBox* gpProductAlarmWarnBox;
extern LostCameraWarnBox* gpLostCameraWarnBox;
