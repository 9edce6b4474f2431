#pragma once
// The two manufacturer dialogs of the settings dialog: the feature switches
// (advanced page) and the I/O behaviour (I/O page). Each shows the keys it
// knows of the working copy's flat JSON form and writes them back on OK;
// nothing becomes live here (the settings dialog's accept does that).

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class CheckBox;
class ColorButton;
class EditBox;
class QVBoxLayout;

// Frame shared by both: frameless, on top, white border over the background
// picture, a cyan title, OK and cancel (both act on press).
class ManufacturerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ManufacturerDialog(QWidget* parent);

    ColorButton* okButton = nullptr;
    ColorButton* cancelButton = nullptr;

    // Every control from its key (a missing key reads 0); every key from its
    // control.
    virtual void init(QJsonObject values) = 0;
    virtual void save(QJsonObject& values) = 0;
    // What the settings dialog does with it: fills it from values, shows it
    // modal and writes the values back only when it is confirmed. True when
    // confirmed.
    bool edit(QJsonObject& values);

protected:
    // The layout between the title and the buttons.
    QVBoxLayout* content() const { return m_content; }
    // A check box bound to an integer key (1 = ticked).
    CheckBox* addSwitch(const QString& caption, const QString& key);
    void initSwitches(const QJsonObject& values);
    void saveSwitches(QJsonObject& values) const;

private:
    QVBoxLayout* m_content = nullptr;
    QList<QPair<CheckBox*, QString>> m_switches;
};

class SpecialFeaturesDialog : public ManufacturerDialog
{
    Q_OBJECT
public:
    explicit SpecialFeaturesDialog(QWidget* parent = nullptr);

    // Every box from its key, read as an integer (a missing key reads 0).
    void init(QJsonObject values) override;
    // Every key from its box (1 or 0); a missing key is created.
    void save(QJsonObject& values) override;

    // The keys in the order of their boxes.
    static QStringList keys();
};

class IOSpecialFeaturesDialog : public ManufacturerDialog
{
    Q_OBJECT
public:
    explicit IOSpecialFeaturesDialog(QWidget* parent = nullptr);

    // Counters and switches from their keys; the safety-door box from entry 1
    // of "trigIn" (the level inversion of input 2).
    void init(QJsonObject values) override;
    // Writes them back; of "trigIn" only entry 1 changes.
    void save(QJsonObject& values) override;

    EditBox* counter(int i) const { return m_counters[i]; }
    CheckBox* safetyDoorBox() const { return m_safetyDoor; }

    static constexpr int kCounters = 4;
    static const char* const kCounterKeys[kCounters];

private:
    EditBox* m_counters[kCounters] = {};
    CheckBox* m_safetyDoor = nullptr;
};
