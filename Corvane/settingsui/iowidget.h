#pragma once
// The multi-output I/O pages: the mapping page of the settings dialog (the
// number of detects and, per detect, its trigger input, its outputs and how
// they are cut) and the I/O name dialog (display names of the eight inputs
// and outputs of the mode). Both edit the working copy of the settings.

#include <QWidget>

class CheckBox;
class ColorButton;
class ComboBox;
class IOWidget;
class QGridLayout;
class QHBoxLayout;
class QLabel;

// What the pages need of the settings dialog that holds them.
class IOPageHost
{
public:
    virtual ~IOPageHost();
    // Lays the dialog out again for its current page.
    virtual void DoChangePage() = 0;
    // Caption of the first recheck-delay box.
    virtual void ResetReCheck1Text(const QString& text) = 0;
    // Shows the dialog again (the name dialog returns to it).
    virtual void showDialog() = 0;
};

// Trigger inputs the page offers: list positions 0..6, inputs 1 and 3 to 8.
// The poll pass scans inputs 1 to 8, so input 9 (position 7) is not offered.
constexpr int kLastOfferedTrigin = 6;

// One row of the mapping page: the detect's trigger input, its output boxes
// and its cut mode.
class IOCheckComBO : public QWidget
{
    Q_OBJECT
public:
    IOCheckComBO(IOWidget* page, const QString& caption, int count);

    void SetIONum(int n, int first);
    void updateTriginCombo(int first);
    void setCheckdisable(int column, bool enable);
    void setCheckdisables(bool enable);
    bool getCheckComboStatus(int column) const;
    void setCheckComboStatus(int column, bool checked);
    void resetName();

    QLabel* labelName = nullptr;
    ComboBox* comboTrigin = nullptr;
    CheckBox* checkOut[8] = {};
    ComboBox* comboCutMode = nullptr;
    IOWidget* ioWidget = nullptr;
    QHBoxLayout* hLayout = nullptr;
    int rowIndex = 0;
    int triginIndex = 0;
    int triginFirst = 0;

public slots:
    void SlotChangeTrigin(int index);
    void SlotChangeCutMode(int mode);
    void Slotclick(int column, int state);

signals:
    void clickeCheckBox(int row, int column, int state);
    void changeTrigin(int row, int trigin);

private:
    void fillTriginCombo(int first, int last);
    void setBoxLook(int column, bool enabled);
};

class IOWidget : public QWidget
{
    Q_OBJECT
public:
    IOWidget(QWidget* parent, IOPageHost* host);

    void initIOWidget();
    void ResetOutput();
    void ResetIOName();
    void reset();
    bool CheckStatus(int Detect, int NO) const;
    void ChangeCheckStatus(int Detect, int NO, int state);

    ComboBox* comboDetectNum = nullptr;
    ColorButton* btnOK = nullptr;
    ColorButton* btnReset = nullptr;
    IOCheckComBO* rows[8] = {};
    CheckBox* checkOrder = nullptr;
    IOPageHost* paraWidget = nullptr;
    int detectNum = 8;
    int curOutDetectNo[8] = {};
    int cutOutputMode[8] = {};
    int inputName[8] = {};
    int outputName[8] = {};

public slots:
    void SlotChangeDetectNum(int index);
    void SlotClickCheckBox(int Detect, int NO, int state);
    void SlotChangeTrigin(int Detect, int index);
    void accept();

signals:
    void currentIndexChanged(int);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyRule(int row, int column, bool enable);
};

// The display names of the eight multi-output inputs and outputs.
class CustomIONameWidget : public QWidget
{
    Q_OBJECT
public:
    // page: the mapping page whose names the dialog edits (null: none yet).
    CustomIONameWidget(QWidget* parent, IOPageHost* host, IOWidget* page);

    void init();

    IOPageHost* paraWidget = nullptr;
    IOWidget* ioWidget = nullptr;
    ComboBox* comboIn[8] = {};
    ComboBox* comboOut[8] = {};
    QLabel* labelIn[8] = {};
    QLabel* labelOut[8] = {};
    ColorButton* btnOK = nullptr;
    QGridLayout* gridLayout = nullptr;

public slots:
    void accept();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// Captions of the eight input and output list positions (5 language columns).
extern const char* const gCustomInputName[8 * 5];
extern const char* const gCustomOutputName[8 * 5];
