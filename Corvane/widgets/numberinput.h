#pragma once
// The two on-screen pads of the touch panel. Each exists once in the process
// (gpNumPad, gpNumCharPad) and types only into the host's current edit.

#include <QVector>
#include <QWidget>

class ColorButton;
class QButtonGroup;

class NumberInput : public QWidget
{
    Q_OBJECT
public:
    explicit NumberInput(QWidget* parent = nullptr);
    ~NumberInput() override;

    bool replaceFlag() const { return m_replace; }
    ColorButton* digitKey(int id) const { return m_digits[id]; }
    ColorButton* eraseKey() const { return m_erase; }
    ColorButton* confirmKey() const { return m_confirm; }

public slots:
    void setContent(int id);
    void eraseContent();
    void eraseAll();
    void HideUpdate();

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QButtonGroup* m_group = nullptr;
    ColorButton* m_digits[10] = {};
    ColorButton* m_erase = nullptr;
    ColorButton* m_confirm = nullptr;
    bool m_replace = true;
};

class NumCharInput : public QWidget
{
    Q_OBJECT
public:
    enum { CharKeys = 37, PageKey = 37, CapsKey = 38, EraseKey = 39, ConfirmKey = 40, KeyCount = 41 };

    explicit NumCharInput(QWidget* parent = nullptr);
    ~NumCharInput() override;

    ColorButton* key(int i) const { return m_keys[i]; }

public slots:
    void SlotChgChar_Punc();
    void setContent(int id);
    void eraseContent();
    void HideUpdate();
    void SlotCap();

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void setPage(const char* row1, const char* row2, const char* row3, const QString& pageCaption,
                 const QString& capsCaption);

    QButtonGroup* m_group = nullptr;
    ColorButton* m_keys[KeyCount] = {};
};

// The ten digits 0..9 in a fresh random order.
QVector<int> genRandomNumber();

extern NumberInput* gpNumPad;
extern NumCharInput* gpNumCharPad;

// Whether the pad sits in owner: inside it, or as a window of its own that
// owner (or a widget in it) holds, which goes when owner goes. Null pad: no.
bool padIn(const QWidget* owner, const QWidget* pad);
