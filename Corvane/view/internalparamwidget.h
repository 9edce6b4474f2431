#pragma once
// The dialog in which a privileged user sets the defaults and limits of
// defect detection: the sensitivity and alarm area a new defect ROI starts
// with, and the highest values the parameter panel's sliders offer. It edits
// the "internalparam" member of a settings object (the settings dialog's
// working copy); nothing becomes live here.

#include <QDialog>
#include <QJsonObject>

class ColorButton;
class EditBox;

class InternalParamWidget : public QDialog
{
    Q_OBJECT
public:
    explicit InternalParamWidget(QWidget* parent = nullptr);

    // Fills the boxes from settings["internalparam"] (a missing key reads 0;
    // the minimum boxes always hold 0).
    void init(QJsonObject settings);
    // Replaces settings["internalparam"] by the six values of the boxes.
    void save(QJsonObject& settings);
    // What the settings dialog does with it: fills it from settings, shows it
    // modal and reads the values back only when it is confirmed. True when
    // confirmed.
    bool edit(QJsonObject& settings);

    EditBox* sensitivityDefault = nullptr;
    EditBox* sensitivityMin = nullptr;
    EditBox* sensitivityMax = nullptr;
    EditBox* areaDefault = nullptr;
    EditBox* areaMin = nullptr;
    EditBox* areaMax = nullptr;
    ColorButton* okButton = nullptr;
    ColorButton* cancelButton = nullptr;

public slots:
    // Closes as accepted unless a default lies outside its limits.
    void accept() override;

protected:
    // Tells the user why the dialog stays open (a local message box).
    virtual void showRangeError(const QString& text);
};
