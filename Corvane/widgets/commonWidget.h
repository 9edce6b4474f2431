#pragma once
// Message and question boxes, the styled push button, the fitted caption,
// combo boxes, the dialog base, grouped check boxes and radio buttons, the
// export selection and the prompt that routes UserPrompt through the touch
// boxes.

#include "publictools_widget.h"
#include "userprompt.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CheckBox;
class QButtonGroup;
class QListView;
class QSortFilterProxyModel;
class QStringListModel;

// Styled push button; the style number picks the caption size.
class ColorButton : public QPushButton
{
    Q_OBJECT
public:
    ColorButton(const QString& text, QWidget* parent = nullptr, int style = 0);

    int style() const { return m_style; }
    // Auto-repeat: first repeat after 300 ms, then every 50 ms.
    void SetRepeat();
    // The caption as painted: a caption too wide or too tall for the button
    // is made to fit (fitText) instead of being cut at both edges.
    FittedText shownCaption() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_style;
};

// Caption of a fixed box laid out for its Chinese text: a text that runs
// longer (another language, a longer message) is drawn by the message boxes'
// fit rule (fitMessage) in the label's contents instead of being cut at its
// edges; text() stays the whole text. Font and colour come from the label
// (its style sheet).
class FitLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as drawn: its font and its lines.
    FittedMessage shownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Base of the modal dialogs: frameless, white border, background picture;
// centred over its parent on show; releases the current edit on hide.
class Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog(QWidget* parent = nullptr);
    ~Dialog() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

// Message box with a red text and one confirm button (750 x 370).
class WarnBox : public Dialog
{
public:
    explicit WarnBox(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    ColorButton* confirmButton() const { return m_confirm; }
    // Where the message is drawn, and the message as drawn there.
    QRect textRect() const;
    FittedMessage shownMessage() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    ColorButton* m_confirm = nullptr;
    QString m_text;
};

// Question box with a yes and a no button.
class ChooseBox : public QDialog
{
public:
    ChooseBox(QWidget* parent, int w, int h);

    void setText(const QString& text);
    QString text() const { return m_text; }
    ColorButton* yesButton() const { return m_yes; }
    // Where the question is drawn, and the question as drawn there.
    QRect textRect() const;
    FittedMessage shownMessage() const;
    ColorButton* noButton() const { return m_no; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    ColorButton* m_yes = nullptr;
    ColorButton* m_no = nullptr;
    QString m_text;
    int m_w;
    int m_h;
};

// Combo box that reports every press on it.
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    void setItemHeight(int h);
    void setItemWidth(int w);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    QListView* m_view = nullptr;
};

// Combo box whose items can be filtered by a text.
class FuzzyComboBox : public ComboBox
{
    Q_OBJECT
public:
    explicit FuzzyComboBox(QWidget* parent = nullptr);

    void setStringList(QStringList items);
    void setFilterFixedString(const QString& text);
    void checkFilterResult(int index);

private:
    QStringListModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
};

class MessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit MessageBox(QWidget* parent = nullptr);
    void setText(QString text);

protected:
    QLabel* m_label = nullptr;
    QPushButton* m_reject = nullptr;
    QPushButton* m_accept = nullptr;
};

class WarnDialog : public MessageBox
{
    Q_OBJECT
public:
    explicit WarnDialog(QWidget* parent = nullptr);
};

// Master check box over child check boxes, four to a row, built from and
// saved to one JSON object ("textName", "objectName", "childs", "value").
class CheckBoxGroup : public QWidget
{
    Q_OBJECT
public:
    CheckBoxGroup(QJsonObject category, QWidget* parent = nullptr);
    ~CheckBoxGroup() override;

    void save(QJsonObject& category);
    void init(QJsonObject values);
    CheckBox* master() const { return m_master; }
    const QList<CheckBox*>& children() const { return m_children; }

public slots:
    void toggleAllCheckBoxes(int state);
    void updateMasterCheckBox();

private:
    CheckBox* m_master = nullptr;
    QList<CheckBox*> m_children;
};

// Caption followed by exclusive radio buttons numbered from 0.
class RadioButtonGroup : public QWidget
{
    Q_OBJECT
public:
    RadioButtonGroup(QString caption, QStringList items, QWidget* parent = nullptr);

    void setValue(int id);
    int getValue() const;
    QButtonGroup* group() const { return m_group; }

signals:
    void idClicked(int id);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QButtonGroup* m_group = nullptr;
};

// Which data folders to export, with a tri-state master check box.
class ExportDataSelectDlg : public QDialog
{
    Q_OBJECT
public:
    ExportDataSelectDlg(QStringList items, QString masterText, QWidget* parent = nullptr);

    QStringList getResult() const;
    CheckBox* master() const { return m_master; }
    const QVector<CheckBox*>& items() const { return m_items; }
    ColorButton* exportButton() const { return m_export; }
    ColorButton* quitButton() const { return m_quit; }

public slots:
    void updateMainCheckState();

private:
    CheckBox* m_master = nullptr;
    QVector<CheckBox*> m_items;
    ColorButton* m_export = nullptr;
    ColorButton* m_quit = nullptr;
};

// Folder listings as JSON text ("ls -R" blocks) and as "name;" list of sub-folders.
QString getStrDirInfo(const QString& dir);
QString getProDirInfo(const QString& dir);

// The operator prompt backed by the touch boxes: the shared boxes once they
// exist, else a local box (start-up shows messages before the main window).
class WidgetUserPrompt : public UserPrompt
{
public:
    void warn(const QString& text) override;
    bool choose(const QString& text) override;
    // The shared message box, shown without waiting for its button.
    void notify(const QString& text) override;
};

extern WarnBox* gpWarnBox;
extern ChooseBox* gpChooseBox;
