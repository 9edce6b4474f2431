#pragma once
// Shared pieces of the touch widget kit: the host that links the kit to the
// main window, the kit's text/font/picture access, the style-sheet builder
// and the framed dialogs, busy indicator and small pop-ups.

#include "lanstr.h"

#include <QDialog>
#include <QFont>
#include <QFuture>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QComboBox>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class Edit;
class QHBoxLayout;
class QLineEdit;
class QMovie;
class QProgressBar;
class QPushButton;
class QSlider;
class QStyledItemDelegate;
class QTextBrowser;
class QListWidget;

// ---------------------------------------------------------------------------
// What the kit needs of the main window. The main window fills one of these
// (or derives from it) and installs it at start-up; until then, and in tests,
// a default host without a main window is in force. The current edit is a
// guarded pointer: an edit that is destroyed reads back as null, so the pads
// can never type into a dead edit.
class WidgetHost
{
public:
    virtual ~WidgetHost();

    // The touch edit that last took the focus (null when none).
    Edit* curEdit() const;
    void setCurEdit(Edit* edit);

    // The main window: repainted when the numeric pad hides; null before it exists.
    QWidget* mainWindow() const { return m_mainWindow.data(); }
    void setMainWindow(QWidget* w) { m_mainWindow = w; }

    // The network settings dialog (pads of type-0x20 edits are placed in it).
    QWidget* netDialog() const { return m_netDialog.data(); }
    void setNetDialog(QWidget* w) { m_netDialog = w; }

    // Screen size used for full-screen placement; gShowW x gShowH unless set.
    QSize screenSize() const;
    void setScreenSize(const QSize& s) { m_screenSize = s; }

    // Display handling that a message box uses to wake a dark screen. The
    // defaults stand for "no main window yet": the display is never off.
    virtual bool displayOff() const { return false; }
    virtual void switchDisplayOn() {}                 // LCDOnOff(1)
    virtual int backlightSeconds() const { return 0; } // setting "pydNum"
    virtual void restartBacklightTimer(int ms) { Q_UNUSED(ms) }

    // The host in force; never null.
    static WidgetHost* instance();
    // Installs a host (not owned); nullptr restores the default one.
    static void setInstance(WidgetHost* host);

private:
    QPointer<Edit> m_curEdit;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_netDialog;
    QSize m_screenSize;
};

// UI font family (gFontfamily) and the kit's pictures (gpPixmapBG, gpPixmapEdit,
// gpPixmapSlideru/d/t) as start-up loaded them; before that the application
// font and the files under "./images/" (a missing file draws nothing).
enum class KitPixmap { Background, Edit, SliderFill, SliderTrack, SliderHandle };
QString kitFontFamily();
// The UI font family at a pixel size.
QFont kitFont(int pixelSize);
const QPixmap& kitPixmap(KitPixmap which);

// A caption made to fit a box (captions of other languages run longer than
// the places laid out for the Chinese ones): the font shrunk a little; else,
// when mayBreak, a one-line caption broken at its middle space; else the
// font shrunk down to minPixelSize; what still does not fit is elided. A
// caption that fits comes back unchanged.
struct FittedText
{
    QFont font;
    QString text;
};
FittedText fitText(const QFont& font, const QString& text, const QSize& box, int minPixelSize, bool mayBreak = true);

// A message as a box shows it: its font and its lines, top to bottom.
struct FittedMessage
{
    QFont font;
    QStringList lines;
};
// A message made to fit a box whole: its lines as written ("\n", "\r\n"),
// the font shrunk a little; else wrapped into more lines (at spaces, or
// anywhere in a word wider than the box, as Chinese text breaks anywhere)
// with the font going down until every line fits. No character is left out.
FittedMessage fitMessage(const QFont& font, const QString& text, const QSize& box);
// Where a message box of that size draws its message: inside its white
// frame, clear of it and of the buttons whose top edge is buttonsTop (the
// box's height for a box without buttons).
QRect messageArea(const QSize& box, int buttonsTop);

// ---------------------------------------------------------------------------
// Stateless style-sheet builder for buttons, line edits, progress bars and sliders.
class C_Type_COM : public QWidget
{
    Q_OBJECT
public:
    enum C_Color { Dark = 0, Green = 1, Blue = 2, Red = 3 };

    explicit C_Type_COM(QWidget* parent = nullptr);
    ~C_Type_COM() override;

    void setBtnQss(QPushButton* btn, QString normalBg, QString normalText, QString hoverBg,
                   QString hoverText, QString pressedBg, QString pressedText);
    void setBtnQss(QPushButton* btn, int color);
    void setTxtQss(QLineEdit* edit, QString normalColor, QString focusColor);
    void setTxtQss(QLineEdit* edit, int color);
    void setBarQss(QProgressBar* bar, QString barColor, QString chunkColor);
    void setBarQss(QProgressBar* bar, int color);
    void setSliderQss(QSlider* slider, QString trackColor, QString filledColor, QString handleColor);
    void setSliderQss(QSlider* slider, int color);
    static QString getSlider();

public slots:
    void initForm();
};

// ---------------------------------------------------------------------------
// Larger frameless dialog base with a 60 px title bar, a title and an OK button.
class CComp_DialogFrame : public QDialog
{
    Q_OBJECT
public:
    explicit CComp_DialogFrame(const QString& title, QWidget* parent = nullptr);

    void setTitleText(QString text);
    void addTitleWgt(QWidget* w);

    static void setStylePushButton(QPushButton* btn, const QString& bgColor, int fontSize,
                                   const QString& extra = QString());
    static void setStyleLineEdit(QLineEdit* edit, const QString& extra = QString());
    static void setStyleCombobox(QComboBox* box, QStyledItemDelegate* delegate,
                                 const QString& extra = QString());
    static void setDefaultWgt(QWidget* w, const QString& extra = QString());

public slots:
    virtual void acceptDialog();

protected:
    QLabel* titleLabel = nullptr;
    QWidget* contentWidget = nullptr;
    QHBoxLayout* titleLayout = nullptr;
};

// ---------------------------------------------------------------------------
// Modal busy indicator: runs one job on the global thread pool and closes
// itself on the GUI thread when the job has returned.
class CComp_DiaWait : public QDialog
{
    Q_OBJECT
public:
    CComp_DiaWait(std::function<void()> job, QWidget* parent = nullptr);
    ~CComp_DiaWait() override;

    // True once the job has returned and the dialog was closed for it.
    bool isFinished() const { return m_finished; }

public slots:
    void finish();
    // Escape and window close do nothing while the job runs: the caller must
    // never go on with a half-done job.
    void reject() override;

private:
    std::function<void()> m_job;
    QFuture<void> m_future;
    bool m_finished = false;
};

// ---------------------------------------------------------------------------
// Framed text pane with a close button (ping output of the network dialog).
class TextShowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TextShowWidget(QWidget* parent = nullptr);

    // The owner reads and writes the text directly.
    QTextBrowser* m_browser = nullptr;

signals:
    void sigHideWidget();
};

// ---------------------------------------------------------------------------
// Kit components kept for completeness of the kit.
class CComp_SimpMsgBox : public QDialog
{
    Q_OBJECT
public:
    CComp_SimpMsgBox(const QString& text, QWidget* parent = nullptr);
};

class CComp_MoreDialog : public QDialog
{
    Q_OBJECT
public:
    CComp_MoreDialog(const QString& title, QWidget* parent = nullptr);
    void addBtn(const QString& text);

signals:
    void sigClick(QString text);

private:
    QWidget* m_btnColumn = nullptr;
};

class CComp_ProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    explicit CComp_ProgressDialog(QWidget* parent = nullptr);
};

class CComp_LabStatus : public QLabel
{
    Q_OBJECT
public:
    enum STATUS { Right = 0, Waiting = 1, Error = 2 };
    explicit CComp_LabStatus(QWidget* parent = nullptr);
    void setStatus(int s);
    int status() const { return m_status; }

private:
    QMovie* m_movie = nullptr;
    int m_status = 1;
};

class CComp_EditComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CComp_EditComboBox(QWidget* parent = nullptr);

signals:
    void click();

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

class MulCheckbox : public QComboBox
{
    Q_OBJECT
public:
    explicit MulCheckbox(QWidget* parent = nullptr);
    void addChkItem(const QString& text, bool checked);

private:
    QListWidget* m_list = nullptr;
};

class IPAddressEdite : public QWidget
{
    Q_OBJECT
public:
    explicit IPAddressEdite(QWidget* parent = nullptr);
    QString getAddress() const;
    void setAddress(QString text);
    void setReadOnly(bool ro);

signals:
    void sigChangeStr(QString text);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    QLineEdit* m_edits[4] = {};
};
