#pragma once
// Touch line edit and the entry widgets built on it: value boxes, check box,
// address and date/time entries and a few smaller kit widgets.

#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

class ColorButton;
class EditBox;
class QDateEdit;
class QHBoxLayout;
class QIntValidator;
class QTimeEdit;

// Touch line edit. The type bits choose the pad and where it is shown:
// 0x02 keyboard (else numeric pad); pad placed in the grandparent (0x08),
// the great-grandparent (0x10), the network settings dialog (0x20), else the
// parent. Where that place would cut the pad or put it into another window
// (which a dialog of its own blocks), the pad shows whole beside the field in
// the field's window, or, when that window is smaller than the pad, on the
// screen. A range, when both bounds are set, clamps every text change at once.
class Edit : public QLineEdit
{
    Q_OBJECT
public:
    Edit(int type, QWidget* parent = nullptr, int style = 0);

    int value();
    double valueToDouble();
    void setValue(int v);
    void setValue(double v);
    void setRange(int min, int max);
    void init();

    int type() const { return m_type; }
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

    // Called by the pads; derived edits type arithmetically instead.
    virtual void addValue(QString key, bool replace);
    virtual void deleteValue(bool& emptied);

signals:
    void focusOut();
    void focusIn();
    void sig_Dot();

public slots:
    void SlotRange(const QString& text);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Where the pad goes: a widget to hold it and the pad's place in it, or
    // no widget and the pad's place on the screen.
    struct PadPlace
    {
        QWidget* parent;
        QPoint pos;
    };
    void popUpPad();
    bool padTookTheActivation(const QFocusEvent* e) const;
    // The place the type bits give.
    PadPlace givenPlace(const QWidget* pad) const;
    // The given place where it shows the whole pad; else the whole pad beside
    // the field in that parent or in the field's window, or on the screen.
    PadPlace wholePlace(const QWidget* pad) const;

    int m_type;
    QIntValidator* m_range = nullptr; // holds the range only; never installed as validator
    int m_min = -1;
    int m_max = -1;
};

// The edit inside a value box: digits build the box's integer value.
class EditParam : public Edit
{
    Q_OBJECT
public:
    EditParam(int type, QString unit, EditBox* box);

    void addValue(QString key, bool replace) override;
    void deleteValue(bool& emptied) override;

public slots:
    void ChangeLabelP(QString text);

private:
    EditBox* m_box;
    QLabel* m_unit = nullptr;
    int m_unitFontSize = 27;
    int m_unitX = 0;
};

// Value box: title, -5, -1, value edit (with unit), +1, +5.
class EditBox : public QWidget
{
    Q_OBJECT
public:
    EditBox(int min, int max, QWidget* parent, const QString& title, QString unit = QString(), int type = 0,
            int scale = 1);

    void setRange(int min, int max);
    void setUse0(bool use0);
    void setSampleMode();
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    EditParam* edit() const { return m_edit; }

signals:
    void valueChanged(int value);

public slots:
    void AddOne();
    void SubOne();
    void AddFive();
    void SubFive();
    int value();
    void setInputValue(int v);
    void setValue(int v);
    void setValue();
    void CheckRange();
    void setText(const QString& text);
    int getType();
    void setSampleShow();
    void setLabelColor(QColor c);

protected:
    void showEvent(QShowEvent* e) override;

private:
    EditParam* m_edit = nullptr;
    ColorButton* m_add1 = nullptr;
    ColorButton* m_sub1 = nullptr;
    ColorButton* m_add5 = nullptr;
    ColorButton* m_sub5 = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_layout = nullptr;
    int m_min;
    int m_max;
    int m_value = 0;
    bool m_use0 = false;
    int m_scale;
    int m_type;
    QString m_titleText;
};

// The kit's styled check box.
class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& text);
    int value();
    void setValue(int v);
    // Makes the caption fit a box beside the indicator (fitText): the room
    // the check box has in a bar, whatever the language.
    void fitCaption(const QSize& box);
};

// IPv4 address entry: caption and four touch fields 0..255.
class EditIP : public QWidget
{
    Q_OBJECT
public:
    EditIP(const QString& caption, int mode, QWidget* parent = nullptr);

    QString getAddress();
    void setAddress(const QString& address);
    void setTitleColor(const QColor& c);
    using QWidget::setGeometry;
    void setGeometry(int x, int y, int w, int h);
    Edit* field(int i) const { return m_fields[i]; }

signals:
    void textchange(QString curtext);

public slots:
    void SlotPressDot_0();
    void SlotPressDot_1();
    void SlotPressDot_2();

private:
    void focusField(int i);

    QLabel* m_caption = nullptr;
    QLabel* m_dots[3] = {};
    Edit* m_fields[4] = {};
    QHBoxLayout* m_layout = nullptr;
    QColor m_captionColor = Qt::yellow;
    QString m_address;
};

// Date and time entry that sets the system clock.
class EditDateTime : public QWidget
{
    Q_OBJECT
public:
    EditDateTime(const QString& caption, QWidget* parent = nullptr);

    void ShowDateTime();
    // Sets the system clock ("date -s"), then the hardware clock from it;
    // false when "date" did not exit with 0 (the hardware clock is left alone).
    bool setSysDateTime();
    QDateEdit* dateEdit() const { return m_date; }
    QTimeEdit* timeEdit() const { return m_time; }

private:
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    QLabel* m_caption = nullptr;
    QDateTime m_dateTime = QDateTime::currentDateTime();
};

class EditTempParam;

// A value with a settable band (lower and upper bound edits).
class EditTempBox : public QWidget
{
    Q_OBJECT
public:
    EditTempBox(int lo, int hi, int, int, QWidget* parent, const QString& title, QString unit = QString(),
                int type = 0, int scale = 1);

    void setValue(int v);
    void setValueRange(int a, int b);
    void setValueRange();
    void setMinValue(int v);
    void setMaxValue(int v);
    int getMinValue() const { return m_lower; }
    int getMaxValue() const { return m_upper; }
    bool judgeValue() const;
    bool checkFocus(QLineEdit* e) const;
    EditTempParam* lowerEdit() const { return m_lowerEdit; }
    EditTempParam* upperEdit() const { return m_upperEdit; }

signals:
    void valueChanged(int value);

public slots:
    void CheckRange();

private:
    QString format(int v) const;

    QLabel* m_title = nullptr;
    EditTempParam* m_lowerEdit = nullptr;
    QLabel* m_valueLabel = nullptr;
    EditTempParam* m_upperEdit = nullptr;
    int m_lo;
    int m_hi;
    int m_lower = 0;
    int m_upper = 0;
    int m_value = 0;
    int m_type;
    int m_scale;
};

class EditTempParam : public Edit
{
    Q_OBJECT
public:
    EditTempParam(int type, QString unit, EditTempBox* box);

    void addValue(QString key, bool replace) override;

signals:
    void focusOut();

public slots:
    void ChangeLabelP(QString text);

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    EditTempBox* m_box;
    QLabel* m_unit = nullptr;
};

// Caption, "缩小" and "放大" repeat buttons around a 1..300 edit.
class EditAutoFocusBox : public QWidget
{
    Q_OBJECT
public:
    EditAutoFocusBox(QString caption, QWidget* parent = nullptr);
    void setBtnText(int which, QString subText, QString addText);
    Edit* edit() const { return m_edit; }

signals:
    void ValueChange(int type, int value);

private:
    Edit* m_edit = nullptr;
};

// Picture label that reports a left press.
class Label : public QLabel
{
    Q_OBJECT
public:
    Label(QWidget* parent, QPixmap pixmap);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// Slider that jumps to the released position.
class C_Slider : public QSlider
{
    Q_OBJECT
public:
    explicit C_Slider(QWidget* parent = nullptr);

signals:
    void cChgValue(int value);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
