#pragma once
// The two small boxes of the settings dialog built on the choice box: the
// date and time of the clock action and the point count of the touch-screen
// calibration. The settings dialog creates one of each without a parent.

#include "commonWidget.h"

class ComboBox;
class EditDateTime;

// The settings dialog's date-and-time box.
class ModifyTimeWidget : public ChooseBox
{
public:
    explicit ModifyTimeWidget(QWidget* parent);
    EditDateTime* dateTime = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A box offering a calibration point count (4, 9, 25).
class ChooseCaliNumWidget : public ChooseBox
{
public:
    explicit ChooseCaliNumWidget(QWidget* parent);
    ComboBox* combo = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
