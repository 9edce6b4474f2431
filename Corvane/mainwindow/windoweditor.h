#pragma once
// What the main window and the mould cycle ask of the ROI and template editor
// panel and its alarm bar. The window holds one of these; until the editor
// panel exists, StandInEditor serves the alarm state with a bar of two
// buttons (pass the mould on every camera, judge it again).

#include <QPointer>
#include <QWidget>

class RiDoWizard;
class ColorButton;

class WindowEditor
{
public:
    virtual ~WindowEditor();
    // The editor panel and the alarm bar (children of the window; may be null).
    virtual QWidget* panel() const = 0;
    virtual QWidget* alarmBar() const = 0;
    // Opens the panel: 0 for area adjustment, false (0) also at an alarm,
    // where the panel's live page shows the alarm bar.
    virtual void Reset(int mode) = 0;
    // Closes the panel after an alarm was cleared.
    virtual void Restart() = 0;
    // Commits the views' edit copies.
    virtual void SlotSaveData() = 0;
    // An input settles the alarm without a new evaluation.
    virtual void notCheckcur() = 0;
    // The alarm bar's buttons.
    virtual void SlotNoCheckCur() = 0;
    virtual void SlotReCheck() = 0;
    virtual void SlotAddTemp() = 0;
    virtual void SlotIgnoreAlarmPoint() = 0;
    // The image source of the panel (4: the alarm images).
    virtual void setSource(int source) = 0;
    // Re-sampling deletes every template first.
    virtual void SlotTempDeleteAll() = 0;
};

// The alarm bar as the window shows it before the editor panel exists: at the
// bottom right, a "Don't Detect" button (the mould passes on every camera)
// and a "Re-detected" button (every failed camera judges the detect again).
// Each ends with CheckNG(true), as the real bar does.
class StandInEditor : public QObject, public WindowEditor
{
    Q_OBJECT
public:
    explicit StandInEditor(RiDoWizard* window);
    ~StandInEditor() override;

    QWidget* panel() const override { return nullptr; }
    QWidget* alarmBar() const override { return m_bar.data(); }
    void Reset(int mode) override;
    void Restart() override;
    void SlotSaveData() override {}
    void notCheckcur() override;
    void SlotNoCheckCur() override;
    void SlotReCheck() override;
    void SlotAddTemp() override {}
    void SlotIgnoreAlarmPoint() override {}
    void setSource(int) override {}
    void SlotTempDeleteAll() override {}

    ColorButton* passButton() const { return m_pass; }
    ColorButton* recheckButton() const { return m_recheck; }

private:
    void passAll(const QString& recordType);
    void placeBar();

    RiDoWizard* m_window;
    QPointer<QWidget> m_bar;
    ColorButton* m_pass = nullptr;
    ColorButton* m_recheck = nullptr;
};
