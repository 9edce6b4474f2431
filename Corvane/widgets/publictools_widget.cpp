#include "publictools_widget.h"

#include "appresources.h"
#include "lanstr.h"
#include "miscfunc.h"

#include <QApplication>
#include <QDebug>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTextLayout>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QtConcurrent/QtConcurrentRun>

#include "edit.h"

// ---------------------------------------------------------------------------
// Host

namespace {
WidgetHost g_defaultHost;
WidgetHost* g_host = nullptr;
} // namespace

WidgetHost::~WidgetHost()
{
    if (g_host == this)
        g_host = nullptr;
}

Edit* WidgetHost::curEdit() const
{
    return m_curEdit.data();
}

void WidgetHost::setCurEdit(Edit* edit)
{
    m_curEdit = edit;
}

QSize WidgetHost::screenSize() const
{
    if (m_screenSize.isValid())
        return m_screenSize;
    return QSize(gShowW, gShowH);
}

WidgetHost* WidgetHost::instance()
{
    return g_host ? g_host : &g_defaultHost;
}

void WidgetHost::setInstance(WidgetHost* host)
{
    g_host = host;
}

// ---------------------------------------------------------------------------
// Texts, font and pictures


namespace {
// Until start-up has loaded the pictures (tests, early start) each one is
// read once from "./images/" on first use and kept for the process.
struct PixmapSlot
{
    const char* file;
    QPixmap** global;
    QPixmap* loaded;
};

PixmapSlot g_pixmaps[] = {
    {"./images/background.png", &gpPixmapBG, nullptr}, {"./images/edit.png", &gpPixmapEdit, nullptr},
    {"./images/slideru.png", &gpPixmapSlideru, nullptr}, {"./images/sliderd.png", &gpPixmapSliderd, nullptr},
    {"./images/slidert.png", &gpPixmapSlidert, nullptr},
};
} // namespace

QString kitFontFamily()
{
    if (!gFontfamily.isEmpty())
        return gFontfamily;
    return QApplication::font().family();
}

QFont kitFont(int pixelSize)
{
    QFont f(kitFontFamily());
    f.setPixelSize(pixelSize);
    return f;
}

namespace {
int pixelSizeOf(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

bool fitsBox(const QFont& font, const QStringList& lines, const QSize& box)
{
    const QFontMetrics fm(font);
    if (lines.size() * fm.height() > box.height() && lines.size() > 1)
        return false;
    for (const QString& line : lines)
        if (fm.horizontalAdvance(line) > box.width())
            return false;
    return true;
}

// The largest pixel size from `from` down to `to` at which the lines fit; 0 when none does.
int fittingSize(QFont font, const QStringList& lines, const QSize& box, int from, int to)
{
    for (int size = from; size >= to && size > 0; --size) {
        font.setPixelSize(size);
        if (fitsBox(font, lines, box))
            return size;
    }
    return 0;
}

// The caption broken at the space nearest its middle; empty without a space.
QString brokenAtMiddle(const QString& text)
{
    const int middle = text.size() / 2;
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char(' ') && (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
            best = i;
    if (best <= 0 || best >= text.size() - 1)
        return QString();
    return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}
} // namespace

FittedText fitText(const QFont& font, const QString& text, const QSize& box, int minPixelSize, bool mayBreak)
{
    FittedText out{font, text};
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (text.isEmpty() || box.width() <= 0 || fitsBox(font, lines, box))
        return out;
    const int start = pixelSizeOf(font);
    const int least = qMax(1, qMin(minPixelSize, start));
    const int slight = qMax(least, start * 3 / 4);
    int size = fittingSize(font, lines, box, start - 1, slight);
    if (size == 0 && mayBreak && lines.size() == 1) {
        const QString broken = brokenAtMiddle(text);
        const QStringList brokenLines = broken.split(QLatin1Char('\n'));
        const int brokenSize = broken.isEmpty() ? 0 : fittingSize(font, brokenLines, box, start, least);
        if (brokenSize > 0) {
            out.font.setPixelSize(brokenSize);
            out.text = broken;
            return out;
        }
    }
    if (size == 0)
        size = fittingSize(font, lines, box, slight - 1, least);
    out.font.setPixelSize(size > 0 ? size : least);
    if (size > 0)
        return out;
    const QFontMetrics fm(out.font);
    QStringList elided;
    for (const QString& line : lines)
        elided << fm.elidedText(line, Qt::ElideRight, box.width());
    out.text = elided.join(QLatin1Char('\n'));
    return out;
}

namespace {
// The lines of a message as written: "\r\n" and "\r" break lines too, and
// the spaces around a break are layout, not text.
QStringList writtenLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

// The lines wrapped to width at word boundaries, inside a word only where
// the word alone is wider than a line.
QStringList wrappedLines(const QFont& font, const QStringList& lines, int width)
{
    QStringList out;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            out << line;
            continue;
        }
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            out << line.mid(l.textStart(), l.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return out;
}

bool linesFit(const QFont& font, const QStringList& lines, const QSize& box)
{
    const QFontMetrics fm(font);
    if (lines.size() * fm.lineSpacing() > box.height())
        return false;
    for (const QString& line : lines)
        if (fm.horizontalAdvance(line) > box.width())
            return false;
    return true;
}
} // namespace

FittedMessage fitMessage(const QFont& font, const QString& text, const QSize& box)
{
    const QStringList lines = writtenLines(text);
    const int start = pixelSizeOf(font);
    QFont f(font);
    // First a slightly smaller font on the lines as written ...
    for (int size = start; size >= start * 3 / 4; --size) {
        f.setPixelSize(size);
        if (linesFit(f, lines, box))
            return FittedMessage{f, lines};
    }
    // ... then more lines, the font going down until they all fit.
    for (int size = start; size > 1; --size) {
        f.setPixelSize(size);
        const QStringList wrapped = wrappedLines(f, lines, box.width());
        if (linesFit(f, wrapped, box))
            return FittedMessage{f, wrapped};
    }
    f.setPixelSize(1);
    return FittedMessage{f, wrappedLines(f, lines, box.width())};
}

namespace {
// A message box's white frame and the room kept from it and from the buttons.
constexpr int kBoxFrame = 5;
constexpr int kBoxMargin = 10;
} // namespace

QRect messageArea(const QSize& box, int buttonsTop)
{
    const int top = kBoxFrame + kBoxMargin / 2;
    const int bottom = qMin(buttonsTop, box.height()) - kBoxMargin;
    return QRect(kBoxFrame + kBoxMargin, top, box.width() - 2 * (kBoxFrame + kBoxMargin), bottom - top);
}

const QPixmap& kitPixmap(KitPixmap which)
{
    PixmapSlot& slot = g_pixmaps[static_cast<int>(which)];
    if (*slot.global)
        return **slot.global;
    if (!slot.loaded)
        slot.loaded = new QPixmap(QString::fromLatin1(slot.file));
    return *slot.loaded;
}

// ---------------------------------------------------------------------------
// C_Type_COM

C_Type_COM::C_Type_COM(QWidget* parent) : QWidget(parent) {}

C_Type_COM::~C_Type_COM() = default;

void C_Type_COM::initForm() {}

void C_Type_COM::setBtnQss(QPushButton* btn, QString normalBg, QString normalText, QString hoverBg,
                           QString hoverText, QString pressedBg, QString pressedText)
{
    btn->setFocusPolicy(Qt::NoFocus);
    QStringList qss;
    qss.append(QString("QPushButton{border-style:none;padding:3px;border-radius:5px;color:%1;background:%2;}")
                   .arg(normalText, normalBg));
    qss.append(QString("QPushButton:hover{color:%1;background:%2;}").arg(hoverText, hoverBg));
    qss.append(QString("QPushButton:pressed{color:%1;background:%2;}").arg(pressedText, pressedBg));
    btn->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setBtnQss(QPushButton* btn, int color)
{
    static const char* const colours[4][6] = {
        {"#323232", "#FFFFFF", "#323232", "#FFFFFF", "#C8934A", "#FFFFFF"},
        {"#1ABC9C", "#E6F8F5", "#2EE1C1", "#FFFFFF", "#16A086", "#A7EEE6"},
        {"#3498DB", "#FFFFFF", "#5DACE4", "#E5FEFF", "#2483C7", "#A0DAFB"},
        {"#E74C3C", "#FFFFFF", "#EC7064", "#FFF5E7", "#DC2D1A", "#F5A996"},
    };
    if (color < 0 || color > 3)
        return;
    const char* const* c = colours[color];
    setBtnQss(btn, c[0], c[1], c[2], c[3], c[4], c[5]);
}

void C_Type_COM::setTxtQss(QLineEdit* edit, QString normalColor, QString focusColor)
{
    QStringList qss;
    qss.append(QString("QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid %1;}")
                   .arg(normalColor));
    qss.append(QString("QLineEdit:focus{border:2px solid %1;}").arg(focusColor));
    edit->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setTxtQss(QLineEdit* edit, int color)
{
    static const char* const focus[4] = {"#34495E", "#1ABC9C", "#3498DB", "#E74C3C"};
    if (color < 0 || color > 3)
        return;
    setTxtQss(edit, "#DCE4EC", focus[color]);
}

void C_Type_COM::setBarQss(QProgressBar* bar, QString barColor, QString chunkColor)
{
    QStringList qss;
    qss.append(QString("QProgressBar{font:9pt;height:%2px;background:%1;border-radius:%3px;"
                       "text-align:center;border:1px solid %1;}")
                   .arg(barColor)
                   .arg(8)
                   .arg(8));
    qss.append(QString("QProgressBar:chunk{border-radius:%2px;background-color:%1;}").arg(chunkColor).arg(8));
    bar->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setBarQss(QProgressBar* bar, int color)
{
    // The enum form leaves the bar as it is.
    Q_UNUSED(bar)
    Q_UNUSED(color)
}

void C_Type_COM::setSliderQss(QSlider* slider, QString trackColor, QString filledColor, QString handleColor)
{
    QStringList qss;
    qss.append(QString("QSlider::groove:horizontal,QSlider::add-page:horizontal{height:%2px;border-radius:%3px;"
                       "background:%1;}")
                   .arg(trackColor)
                   .arg(14)
                   .arg(4));
    qss.append(QString("QSlider::sub-page:horizontal{height:%2px;border-radius:%3px;background:%1;}")
                   .arg(filledColor)
                   .arg(14)
                   .arg(4));
    qss.append(QString("QSlider::handle:horizontal{width:%2px;margin-top:-%3px;margin-bottom:-%3px;"
                       "border-radius:%4px;background:qradialgradient(spread:pad,cx:0.5,cy:0.5,radius:0.5,"
                       "fx:0.5,fy:0.5,stop:0.6 #FFFFFF,stop:0.8 %1);}")
                   .arg(handleColor)
                   .arg(16)
                   .arg(3)
                   .arg(6));
    qss.append(QString("QSlider {background:rgb(170,170,170);margin:5px;padding:2px;height:10px;border-radius:4px}"));
    qss.append(QString("QSlider::sub-page:horizontal{background:qlineargradient(spread:pad, x1:0, y1:0, x2:1, "
                       "y2:0, stop:1 rgba(50,50,50, 255), stop:0 blue)}"));
    slider->setStyleSheet(qss.join(QString()));
}

void C_Type_COM::setSliderQss(QSlider* slider, int color)
{
    static const char* const filled[4] = {"#191532", "#1ABC9C", "#3498DB", "#E74C3C"};
    if (color < 0 || color > 3)
        return;
    setSliderQss(slider, "#FFFBF0", filled[color], filled[color]);
}

QString C_Type_COM::getSlider()
{
    return QStringLiteral(
        "QWidget{background-color:rgb(110,110,110);border:0px;}"
        "QScrollBar:vertical{background:#FFFFFF;padding-top:0px;padding-bottom:0px;padding-left:0px;"
        "padding-right:0px;solid #d7d7d7;border-radius:7px;}"
        "QScrollBar::handle:vertical{background:#B7B7B7;border-radius:7px;min-height:80px}"
        "QScrollBar::handle:vertical:hover{background:#949494;}"
        "QScrollBar::add-line:vertical {height:0px;subcontrol-position:bottom;subcontrol-origin:margin;}"
        "QScrollBar::sub-line:vertical {height:0px;subcontrol-position:top;subcontrol-origin:margin;}"
        "QScrollBar::sub-line:vertical:pressed {background-color:#FFC107;}");
}

// ---------------------------------------------------------------------------
// CComp_DialogFrame

CComp_DialogFrame::CComp_DialogFrame(const QString& title, QWidget* parent) : QDialog(parent)
{
    qInfo().noquote() << "open dialog:" + title;

    auto* titleBar = new QWidget(this);
    titleBar->setFixedHeight(60);
    titleBar->setStyleSheet("color:white;background-color:rgb(80,80,80);font-size:32px");
    titleLayout = new QHBoxLayout(titleBar);
    titleLabel = new QLabel(title, titleBar);
    titleLabel->setFixedHeight(60);
    auto* ok = new QPushButton(tr("确定"), titleBar);
    ok->setObjectName("okBtn");
    ok->setFixedSize(100, 50);
    ok->setStyleSheet("outline:0px;border:none;font-size:32px;color:white;background-color:#8BC34A;");
    connect(ok, &QPushButton::pressed, this, &CComp_DialogFrame::acceptDialog);
    titleLayout->addWidget(titleLabel);
    titleLayout->addStretch();
    titleLayout->addWidget(ok);
    titleLayout->setContentsMargins(8, 0, 8, 0);

    contentWidget = new QWidget(this);

    auto* lay = new QVBoxLayout(this);
    lay->setMargin(0);
    lay->setSpacing(5);
    lay->setContentsMargins(0, 0, 0, 5);
    lay->addWidget(titleBar);
    lay->addWidget(contentWidget);

    setMinimumSize(1000, 800);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
}

void CComp_DialogFrame::setTitleText(QString text)
{
    titleLabel->setText(text);
    update();
}

void CComp_DialogFrame::addTitleWgt(QWidget* w)
{
    titleLayout->insertWidget(titleLayout->count() - 1, w);
}

void CComp_DialogFrame::acceptDialog()
{
    accept();
}

void CComp_DialogFrame::setStylePushButton(QPushButton* btn, const QString& bgColor, int fontSize,
                                           const QString& extra)
{
    btn->setStyleSheet(QString("QPushButton{outline:0px;border:none;font-size:%2px;color:white;background-color:%1;}"
                               "QPushButton:pressed{color:#ffffff;background:#f1c232;}")
                           .arg(bgColor)
                           .arg(fontSize) +
                       extra);
}

void CComp_DialogFrame::setStyleLineEdit(QLineEdit* edit, const QString& extra)
{
    edit->setStyleSheet(QString("QLineEdit{color:white;font-size:20px;border: 1px solid #959595;height:32px;}"
                                "QLineEdit:!focus{border: 1px solid #959595;background:transparent;color:white;}"
                                "QLineEdit:focus{background:white;color:black;}") +
                        extra);
}

void CComp_DialogFrame::setStyleCombobox(QComboBox* box, QStyledItemDelegate* delegate, const QString& extra)
{
    box->setItemDelegate(delegate);
    box->setStyleSheet(
        QString("QComboBox {color:white;font-size:22px;height:40px;border:1px solid #BDBDBD;"
                "background-color:#607D8B;combobox-popup:0;}"
                "QComboBox::drop-down{width:40px;height:40px;border-style:none;}"
                "QComboBox::down-arrow{width:30px;height:30px;image:url(:/img/Resources/RightTriangle.png);}"
                "QComboBox::down-arrow:open{image: url(:/img/Resources/DownTriangle.png);}"
                "QComboBox QAbstractItemView::item {outline:0px;color:black;min-height:45px;height:40px;"
                "background-color:white;}"
                "QComboBox QAbstractItemView::item:focus {color:white;min-height:50px;height:40px;"
                "background-color:#607D8B;}") +
        extra);
}

void CComp_DialogFrame::setDefaultWgt(QWidget* w, const QString& extra)
{
    w->setStyleSheet(
        QString("QDialog{background-color:rgb(110,110,110);outline:0px;border:none;}"
                "QTabWidget::pane{border: 1px solid #BDBDBD;background-color:#616161;}"
                "QTabWidget::tab-bar{alignment:left;top:1px;}"
                "QTabBar::tab{color:white;border: 1px solid #BDBDBD;padding-left: 10px;padding-right: 10px;}"
                "QTabBar::tab:selected{height:50px;width:110px;color:white;font-size:26px;"
                "background-color:#616161;border: 1px solid #BDBDBD;border-bottom: 1px solid #616161;}"
                "QTabBar::tab:!selected{height:40px;width:110px;font-size:22px;top:10px;"
                "background-color: rgb(110, 110, 110);}"
                "QPushButton{outline:0px;border:none;font-size:32px;color:white;background-color:#00BCD4;}"
                "QLabel{color:white;font-size:26px;}"
                "QRadioButton,QCheckBox{color:white;font-size:26px;}"
                "QRadioButton::indicator{width:32px;height:32px;}"
                "QCheckBox::indicator{width:32px;height:32px;}"
                "QRadioButton::indicator::unchecked {image: url(:/img/Resources/RadioBox1.png);}"
                "QRadioButton::indicator::checked {image: url(:/img/Resources/RadioBox2.png);}"
                "QCheckBox::indicator::unchecked {image: url(./images/CheckBox1.png);}"
                "QCheckBox::indicator::checked {image: url(./images/CheckBox2.png);}"
                "QListWidget{font-size:22px;color:white;background-color:#616161;"
                "alternate-background-color:#757575;border:1px solid #BDBDBD;}"
                "QScrollArea{background-color:rgb(80,80,80);}"
                "QLineEdit{color:white;font-size:20px;padding:0px 5px 0px 5px;border: 1px solid #959595;"
                "height:32px;}"
                "QLineEdit:!focus{border: 1px solid #959595;background:transparent;color:white;}"
                "QLineEdit:focus{background:white;color:black;}") +
        extra);
}

// ---------------------------------------------------------------------------
// CComp_DiaWait

namespace {
// The pixels of the picture that are not wholly transparent.
QRegion visiblePixels(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRegion region;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < argb.width() && qAlpha(line[x]) != 0)
                ++x;
            region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}
} // namespace

CComp_DiaWait::CComp_DiaWait(std::function<void()> job, QWidget* parent) : QDialog(parent), m_job(std::move(job))
{
    setFixedSize(64, 64);
    auto* lay = new QHBoxLayout(this);
    lay->setMargin(0);
    auto* pic = new QLabel(this);
    const QPixmap picture("./images/wait.png");
    pic->setPixmap(picture);
    lay->addWidget(pic);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The device's screen has no compositing window manager: there a window
    // of its own shows its transparent pixels black, a square over the
    // screen it waits on. Shaped to the picture's pixels, it shows nothing
    // else, with or without compositing.
    setMask(visiblePixels(picture.toImage()));

    // The short pause lets the caller enter exec() first; the close is queued
    // to this dialog, so the modal loop receives it however short the job is.
    m_future = QtConcurrent::run(QThreadPool::globalInstance(), [this] {
        QThread::msleep(100);
        if (m_job)
            m_job();
        QMetaObject::invokeMethod(this, "finish", Qt::QueuedConnection);
    });
}

CComp_DiaWait::~CComp_DiaWait()
{
    m_future.waitForFinished();
    m_job = nullptr;
}

void CComp_DiaWait::finish()
{
    m_finished = true;
    accept();
}

void CComp_DiaWait::reject()
{
    if (!m_finished)
        return;
    QDialog::reject();
}

// ---------------------------------------------------------------------------
// TextShowWidget

TextShowWidget::TextShowWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(560, 300);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setStyleSheet("outline:0px; border:2px solid #00BCD4");
    m_browser = new QTextBrowser(this);
    m_browser->move(0, 0);
    m_browser->setFixedSize(560, 300);
    m_browser->setStyleSheet("font-size:15px;");
    auto* close = new QPushButton(this);
    close->setIcon(QIcon("./images/error.png"));
    close->setStyleSheet("outline:0px;border:none;background-color:rgba(110,110,110,0)");
    close->move(500, 0);
    close->setFixedSize(60, 60);
    close->setIconSize(QSize(40, 40));
    close->raise();
    connect(close, &QPushButton::clicked, this, [this] {
        emit sigHideWidget();
        hide();
    });
}

// ---------------------------------------------------------------------------
// Components kept for completeness

CComp_SimpMsgBox::CComp_SimpMsgBox(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    auto* label = new QLabel(text);
    label->setMinimumSize(400, 200);
    label->setMaximumWidth(800);
    label->setMargin(5);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(QFont("simsun", 15));
    label->setWordWrap(true);

    auto* area = new QScrollArea(this);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMinimumSize(400, 200);
    area->setMaximumSize(800, 800);
    area->setWidgetResizable(true);
    area->setWidget(label);
    area->setStyleSheet("QScrollArea{background-color:white;border:none;}"
                        "QScrollBar:vertical{background:white;padding-top:40px;border-radius:7px;width:14px;}"
                        "QScrollBar::handle:vertical{background:#B7B7B7;border-radius:7px;min-height:80px;}"
                        "QScrollBar::handle:vertical:hover{background:#949494;}"
                        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}");

    auto* cancel = new QPushButton(tr("取消"), this);
    auto* ok = new QPushButton(tr("确定"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->setMargin(0);
    row->setSpacing(1);
    row->addWidget(cancel);
    row->addWidget(ok);

    auto* lay = new QVBoxLayout(this);
    lay->setMargin(0);
    lay->setSpacing(1);
    lay->setSizeConstraint(QLayout::SetMinAndMaxSize);
    lay->addWidget(area);
    lay->addLayout(row);

    auto* fork = new QPushButton(this);
    fork->setIcon(QIcon(":/fork.png"));
    fork->setFixedSize(40, 40);
    fork->move(360, 0);
    fork->raise();
    connect(fork, &QPushButton::clicked, this, [this] { done(-1); });

    setStyleSheet("QDialog{outline:0px;border:none;background-color:rgb(110,110,110);}"
                  "QLabel{color:black;background-color:white;min-height:200px}"
                  "QPushButton{outline:0px;border:none;font-size:15px;height:50px;color:black;background-color:white;}"
                  "QPushButton:hover{background-color:#FFC107;}"
                  "QPushButton:!hover{background-color:white;}");
}

CComp_MoreDialog::CComp_MoreDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setFixedWidth(500);
    setStyleSheet("background-color:gray;");
    auto* titleBar = new QWidget(this);
    titleBar->setFixedHeight(60);
    titleBar->setStyleSheet("color:white;background-color:rgb(80,80,80);font-size:32px;padding: 5px, 0px, 0px, 0px;");
    auto* tl = new QHBoxLayout(titleBar);
    auto* titleLab = new QLabel(title, titleBar);
    titleLab->setFixedHeight(60);
    tl->addWidget(titleLab);
    auto* msg = new QLabel(this);
    msg->setFixedHeight(150);
    msg->setStyleSheet("color:white;font-size:25px;");
    msg->setAlignment(Qt::AlignCenter);
    m_btnColumn = new QWidget(this);
    auto* col = new QVBoxLayout(m_btnColumn);
    col->setSpacing(2);
    col->setMargin(0);
    auto* lay = new QVBoxLayout(this);
    lay->setMargin(0);
    lay->setSpacing(0);
    lay->addWidget(titleBar);
    lay->addWidget(msg);
    lay->addWidget(m_btnColumn);
}

void CComp_MoreDialog::addBtn(const QString& text)
{
    auto* btn = new QPushButton(text, m_btnColumn);
    btn->setFixedSize(500, 40);
    btn->setStyleSheet("QPushButton{outline:0px;border:none;font-size:15px;height:25px;color:white;"
                       "background-color:#3498DB;text-align:left;padding-left: 5px;}"
                       "QPushButton:hover{background-color:#FFC107;color:#3498DB;}"
                       "QPushButton:!hover{background-color:#3498DB;color:white;}");
    m_btnColumn->layout()->addWidget(btn);
    btn->setFocus();
    connect(btn, &QPushButton::clicked, this, [this, btn] {
        emit sigClick(btn->text());
        accept();
    });
}

CComp_ProgressDialog::CComp_ProgressDialog(QWidget* parent) : QProgressDialog(parent)
{
    setLabelText(tr("please wait..."));
    setCancelButtonText(tr("cancel"));
    setRange(0, 100);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setMinimumDuration(0);
    setAutoFillBackground(true);
    setStyleSheet("QProgressDialog{background-color:#606060;border:1px;border-style: solid;border-color: orange;"
                  "text-align: left;}"
                  "QProgressBar{font-size:15px;text-align: center;background-color: white;}"
                  "QProgressBar::chunk:enabled {border-radius: 2px; background: #3498DB;}"
                  "QLabel{font-size:20px;color:white;}"
                  "QPushButton{outline:0px;border:none;font-size:15px;height:40px;width:80px;color:white;"
                  "background-color:#E91E63;}"
                  "QPushButton:hover{background-color:#FFC107;}"
                  "QPushButton:!hover{background-color:#E91E63;}");
}

CComp_LabStatus::CComp_LabStatus(QWidget* parent) : QLabel(parent)
{
    setFixedSize(35, 35);
    setScaledContents(true);
    m_movie = new QMovie(":/wait.gif", QByteArray(), this);
    setStatus(Waiting);
}

void CComp_LabStatus::setStatus(int s)
{
    switch (s) {
    case Right:
        m_movie->stop();
        setPixmap(QPixmap(":/right.png"));
        break;
    case Waiting:
        setMovie(m_movie);
        m_movie->start();
        break;
    case Error:
        m_movie->stop();
        setPixmap(QPixmap(":/error.png"));
        break;
    default:
        break;
    }
    m_status = s;
    show();
}

CComp_EditComboBox::CComp_EditComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setLineEdit(new QLineEdit(this));
    setItemDelegate(new QStyledItemDelegate(this));
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
}

bool CComp_EditComboBox::eventFilter(QObject* obj, QEvent* e)
{
    if (e->type() == QEvent::FocusIn && (obj == this || obj == lineEdit())) {
        QLineEdit* le = lineEdit();
        le->selectAll();
        le->setFocus();
        QPointer<QLineEdit> guard(le);
        QTimer::singleShot(0, this, [guard] {
            if (guard)
                guard->selectAll();
        });
    } else if (obj == this && e->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(e)->text() == QLatin1String("\r"))
            return true;
    } else if (obj == this && e->type() == QEvent::MouseButtonPress) {
        emit click();
    }
    return QComboBox::eventFilter(obj, e);
}

void CComp_EditComboBox::resizeEvent(QResizeEvent* e)
{
    const int s = height() - 4;
    setStyleSheet(QString("QComboBox{color:black;font-size:20px;background-color:white;border:1px solid #DCE4EC;"
                          "border-radius:4px;padding-left:5px;}"
                          "QComboBox:hover{border:2px solid #3498DB;}"
                          "QComboBox::drop-down{width:%1px;height:%1px;border:none;}"
                          "QComboBox::down-arrow{width:%1px;height:%1px;image:url(:/go-down.png);}"
                          "QComboBox::down-arrow:on{image:url(:/go-up.png);}"
                          "QComboBox QAbstractItemView{background-color:white;outline:0px;}"
                          "QComboBox QAbstractItemView::item{color:black;background-color:white;min-height:%1px;}"
                          "QComboBox QAbstractItemView::item:hover{color:white;background-color:#3498DB;}"
                          "QComboBox QAbstractItemView::item:selected{color:white;background-color:#3498DB;}")
                      .arg(s));
    QComboBox::resizeEvent(e);
}

MulCheckbox::MulCheckbox(QWidget* parent) : QComboBox(parent)
{
    m_list = new QListWidget(parent);
    setModel(m_list->model());
    setView(m_list);
    setItemDelegate(new QStyledItemDelegate(this));
}

void MulCheckbox::addChkItem(const QString& text, bool checked)
{
    auto* item = new QListWidgetItem(m_list);
    auto* box = new QCheckBox(text, m_list);
    box->setFixedWidth(200);
    box->setChecked(checked);
    m_list->setItemWidget(item, box);
}

IPAddressEdite::IPAddressEdite(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setSpacing(0);
    lay->setMargin(0);
    auto* validator = new QIntValidator(0, 255, this);
    for (int i = 0; i < 4; ++i) {
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setAlignment(Qt::AlignCenter);
        m_edits[i]->setMaxLength(3);
        m_edits[i]->setValidator(validator);
        m_edits[i]->installEventFilter(this);
        connect(m_edits[i], &QLineEdit::textChanged, this, [this] { emit sigChangeStr(getAddress()); });
        lay->addWidget(m_edits[i]);
        if (i < 3) {
            auto* dot = new QLabel(".", this);
            dot->setAlignment(Qt::AlignCenter);
            dot->setFixedWidth(20);
            dot->setStyleSheet("color:white;font-size:38px;");
            lay->addWidget(dot);
        }
    }
    installEventFilter(this);
}

QString IPAddressEdite::getAddress() const
{
    QStringList parts;
    for (QLineEdit* e : m_edits)
        parts.append(e->text());
    const QString addr = parts.join('.');
    return addr == QLatin1String("...") ? QStringLiteral("0.0.0.0") : addr;
}

void IPAddressEdite::setAddress(QString text)
{
    const QStringList parts = text.split('.', Qt::SkipEmptyParts);
    for (int i = 0; i < 4; ++i)
        m_edits[i]->setText(parts.size() == 4 ? parts.at(i) : QStringLiteral("0"));
}

void IPAddressEdite::setReadOnly(bool ro)
{
    for (QLineEdit* e : m_edits)
        e->setReadOnly(ro);
}

bool IPAddressEdite::eventFilter(QObject* obj, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Period) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(this, &tab);
    }
    return QWidget::eventFilter(obj, e);
}
