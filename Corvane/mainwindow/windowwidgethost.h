#pragma once
// The widget kit's view of the main window: the display and its backlight
// timer, for the message boxes that wake a dark screen.

#include "publictools_widget.h"

class RiDoWizard;

class WindowWidgetHost : public WidgetHost
{
public:
    explicit WindowWidgetHost(RiDoWizard* window) : m_w(window) {}

    bool displayOff() const override;
    void switchDisplayOn() override;
    int backlightSeconds() const override;
    void restartBacklightTimer(int ms) override;

private:
    RiDoWizard* m_w;
};
