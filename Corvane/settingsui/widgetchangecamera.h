#pragma once
// The camera-numbering dialog: for each screen position the camera number it
// is to show from the next start. A number chosen twice is refused; a valid
// numbering reorders the stored camera serial numbers ("SN.db") and leads to
// the settings dialog's power-off question.
//
// GUI thread only.

#include <QVector>
#include <QWidget>

class ColorButton;
class ComboBox;
class WizardParaWidget;

class WidgetChangeCamera : public QWidget
{
    Q_OBJECT
public:
    // settings: whose power-off action follows a saved numbering (not owned).
    WidgetChangeCamera(QWidget* parent, WizardParaWidget* settings);
    ~WidgetChangeCamera() override;

    // Entry k: the 0-based camera position chosen for screen position k.
    const QVector<int>& numbering() const { return *m_numbering; }
    ComboBox* combo(int position) const { return m_combos.value(position); }
    ColorButton* confirmButton() const { return m_confirm; }

public slots:
    void SetCameraNO(int position, int value);
    void SetCameraNO0(int value) { SetCameraNO(0, value); }
    void SetCameraNO1(int value) { SetCameraNO(1, value); }
    void SetCameraNO2(int value) { SetCameraNO(2, value); }
    void SetCameraNO3(int value) { SetCameraNO(3, value); }
    void SetCameraNO4(int value) { SetCameraNO(4, value); }
    void SetCameraNO5(int value) { SetCameraNO(5, value); }
    void SetCameraNO6(int value) { SetCameraNO(6, value); }
    void SetCameraNO7(int value) { SetCameraNO(7, value); }
    void SlotOK();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    WizardParaWidget* m_settings;
    QVector<int>* m_numbering;
    QVector<ComboBox*> m_combos;
    ColorButton* m_confirm = nullptr;
};
