#include "edit.h"

#include "commandrunner.h"
#include "commonWidget.h"
#include "numberinput.h"
#include "publictools_widget.h"

#include <QApplication>
#include <QDateEdit>
#include <QDebug>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QTimeEdit>
#include <limits>

namespace {
// Builds the next value from typed digits without overflowing the integer.
int appendDigit(int value, int digit)
{
    const qint64 v = qint64(value) * 10 + digit;
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}
} // namespace

// ---------------------------------------------------------------------------
// Edit

Edit::Edit(int type, QWidget* parent, int style) : QLineEdit(parent), m_type(type)
{
    if (style == 1) {
        C_Type_COM qss;
        qss.setTxtQss(this, C_Type_COM::Blue);
    }
    m_range = new QIntValidator(this);
    connect(this, &QLineEdit::textChanged, this, &Edit::SlotRange);
}

int Edit::value()
{
    return text().toInt();
}

double Edit::valueToDouble()
{
    return text().toDouble();
}

void Edit::setValue(int v)
{
    setText(QString::number(v));
}

void Edit::setValue(double v)
{
    setText(QString::number(v, 'g', 6));
}

void Edit::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
    m_range->setRange(min, max);
}

void Edit::init()
{
    setText(QString());
}

void Edit::addValue(QString key, bool replace)
{
    const QByteArray latin = key.toLatin1();
    if (latin.isEmpty())
        return;
    const QString ch(QLatin1Char(latin.at(0)));
    setText(replace ? ch : text() + ch);
    setCursorPosition(text().length());
}

void Edit::deleteValue(bool& emptied)
{
    QString t = text();
    if (!t.isEmpty()) {
        t.chop(1);
        setText(t);
    }
    if (text().isEmpty())
        emptied = true;
    setCursorPosition(text().length());
}

void Edit::SlotRange(const QString& text)
{
    if (m_min == -1 || m_max == -1)
        return;
    if (m_max < m_min) {
        std::swap(m_min, m_max);
        m_range->setRange(m_min, m_max);
    }
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return;
    const QString clamped = QString::number(qBound(m_min, v, m_max));
    if (clamped != text)
        setText(clamped);
}

void Edit::focusInEvent(QFocusEvent* e)
{
    emit focusIn();
    QLineEdit::focusInEvent(e);
}

void Edit::focusOutEvent(QFocusEvent* e)
{
    emit focusOut();
    QLineEdit::focusOutEvent(e);
}

void Edit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Period) {
        emit sig_Dot();
    } else if (e->key() == Qt::Key_Return) {
        if (gpNumCharPad && gpNumCharPad->isVisible()) {
            gpNumCharPad->HideUpdate();
        } else if (gpNumPad && gpNumPad->isVisible()) {
            gpNumPad->HideUpdate();
        } else {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(this, &release);
        }
    }
    QLineEdit::keyPressEvent(e);
}

bool Edit::event(QEvent* e)
{
    if (!gpNumCharPad || !gpNumPad) {
        if (!gpNumPad)
            gpNumPad = new NumberInput(nullptr);
        if (!gpNumCharPad)
            gpNumCharPad = new NumCharInput(nullptr);
        return QLineEdit::event(e);
    }
    if (focusPolicy() == Qt::NoFocus)
        return QLineEdit::event(e);

    WidgetHost* host = WidgetHost::instance();
    switch (e->type()) {
    case QEvent::FocusIn:
        host->setCurEdit(this);
        break;
    case QEvent::FocusOut:
        if (padTookTheActivation(static_cast<QFocusEvent*>(e))) {
            // The pad serves this field: the field's window takes it back.
            window()->activateWindow();
            break;
        }
        host->setCurEdit(nullptr);
        gpNumCharPad->hide();
        gpNumPad->hide();
        break;
    case QEvent::MouseButtonRelease:
        if (host->curEdit())
            popUpPad();
        break;
    default:
        break;
    }
    return QLineEdit::event(e);
}

// Some platforms activate every window that is shown, a pad shown as a
// window of its own (beside a small dialog) too.
bool Edit::padTookTheActivation(const QFocusEvent* e) const
{
    const QWidget* active = QApplication::activeWindow();
    return e->reason() == Qt::ActiveWindowFocusReason && active && (active == gpNumPad || active == gpNumCharPad);
}

Edit::PadPlace Edit::givenPlace(const QWidget* pad) const
{
    const int wp = pad->width();
    const int hp = pad->height();
    const int h = height();
    const int showH = WidgetHost::instance()->screenSize().height();
    QWidget* parent = parentWidget();
    QWidget* grand = parent ? parent->parentWidget() : nullptr;
    QWidget* great = grand ? grand->parentWidget() : nullptr;
    QWidget* net = WidgetHost::instance()->netDialog();

    if ((m_type & 0x20) && !(m_type & 0x18) && net && net->isAncestorOf(this)) {
        const QPoint m = mapTo(net, QPoint(0, 0));
        const int Y = m.y() + h + 5;
        return {net, QPoint(m.x(), (Y + hp < showH - 49) ? Y : m.y() - hp - 5)};
    }
    // An ancestor that does not exist falls back to the nearest one there is.
    int Y = y() + h + 5;
    int X = x();
    QWidget* P = parent;
    if ((m_type & 0x08) || (m_type & 0x10)) {
        if (grand) {
            X += parent->x();
            Y += parent->y();
            P = grand;
        }
        if ((m_type & 0x10) && !(m_type & 0x08) && great) {
            X += grand->x();
            Y += grand->y();
            P = great;
        }
    }
    if (!P)
        return {nullptr, QPoint()};
    if (X + wp > P->width())
        X = P->width() - wp;
    int top = (Y + hp < showH - 49) ? Y : Y - hp - 45;
    if (top + hp > P->height())
        top = P->height() - hp;
    return {P, QPoint(X, top)};
}

namespace {
// The part of w that its window shows, in w's coordinates: w's rectangle cut
// by each ancestor's up to the window.
QRect shownArea(const QWidget* w)
{
    QRect area = w->rect();
    QPoint origin; // w's top-left in the coordinates of the ancestor at hand
    for (const QWidget* c = w; !c->isWindow(); c = c->parentWidget()) {
        origin += c->pos();
        area &= c->parentWidget()->rect().translated(-origin);
    }
    return area;
}

bool holds(const QRect& area, const QSize& pad)
{
    return area.width() >= pad.width() && area.height() >= pad.height();
}

// Below the field, or above it when there is no room below, within the area
// (which holds the pad); overlapping the field only when neither side has room.
QPoint besideField(const QRect& field, const QRect& area, const QSize& pad)
{
    const int x = qBound(area.left(), field.left(), area.left() + area.width() - pad.width());
    const int below = field.top() + field.height() + 5;
    const int above = field.top() - 5 - pad.height();
    int y = qBound(area.top(), below, area.top() + area.height() - pad.height());
    if (below + pad.height() <= area.top() + area.height())
        y = below;
    else if (above >= area.top())
        y = above;
    return QPoint(x, y);
}
} // namespace

Edit::PadPlace Edit::wholePlace(const QWidget* pad) const
{
    const PadPlace given = givenPlace(pad);
    QWidget* win = window();
    // The given place stands when it shows the whole pad on the field's own
    // window: a pad cut by its parent, or put into another window (which a
    // dialog of its own blocks), cannot be typed on.
    if (given.parent && given.parent->window() == win &&
        shownArea(given.parent).contains(QRect(given.pos, pad->size())))
        return given;
    for (QWidget* holder : {given.parent, win}) {
        if (!holder || holder->window() != win)
            continue;
        const QRect area = shownArea(holder);
        if (holds(area, pad->size()))
            return {holder, besideField(QRect(mapTo(holder, QPoint(0, 0)), size()), area, pad->size())};
    }
    // A window too small for the pad: the pad shows beside it on the screen.
    const QRect screenArea = screen() ? screen()->geometry() : QRect(QPoint(), QSize(4096, 4096));
    return {nullptr, besideField(QRect(mapToGlobal(QPoint(0, 0)), size()), screenArea, pad->size())};
}

void Edit::popUpPad()
{
    gpNumCharPad->hide();
    gpNumPad->hide();

    QWidget* pad;
    if (m_type & 0x02) {
        pad = gpNumCharPad;
    } else {
        gpNumPad->eraseAll();
        pad = gpNumPad;
    }

    const PadPlace place = wholePlace(pad);
    if (place.parent) {
        pad->setParent(place.parent);
    } else {
        // A window of the field's window: never blocked by it when it is
        // modal, and taking neither the activation nor the focus from it.
        pad->setParent(window(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                     Qt::WindowDoesNotAcceptFocus);
    }
    pad->move(place.pos);
    pad->show();
    pad->raise();
    if (place.parent)
        pad->activateWindow();
}

// ---------------------------------------------------------------------------
// EditParam

EditParam::EditParam(int type, QString unit, EditBox* box) : Edit(type, box, 1), m_box(box)
{
    if (!unit.isEmpty()) {
        m_unit = new QLabel(unit, this);
        m_unit->setFixedSize(m_unitFontSize * unit.length(), 50);
        m_unit->setFont(kitFont(m_unitFontSize));
        m_unit->setAlignment(Qt::AlignCenter);
        QMargins m = textMargins();
        m.setRight(QFontMetrics(m_unit->font()).horizontalAdvance(unit) + 10);
        setTextMargins(m);
        connect(this, &QLineEdit::textChanged, this, &EditParam::ChangeLabelP);
        auto* lay = new QHBoxLayout(this);
        lay->addStretch();
        lay->addWidget(m_unit);
        lay->setSpacing(0);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void EditParam::ChangeLabelP(QString text)
{
    if (!m_unit)
        return;
    m_unitX = (width() - m_unit->width() + int(13.5 * text.length())) / 2;
    m_unit->move(m_unitX, 1);
}

void EditParam::addValue(QString key, bool replace)
{
    const int digit = key.toInt();
    m_box->setValue(replace ? digit : appendDigit(m_box->value(), digit));
}

void EditParam::deleteValue(bool& emptied)
{
    Q_UNUSED(emptied)
    m_box->setValue(m_box->value() / 10);
}

// ---------------------------------------------------------------------------
// EditBox

EditBox::EditBox(int min, int max, QWidget* parent, const QString& title, QString unit, int type, int scale)
    : QWidget(parent), m_min(min), m_max(max), m_scale(scale), m_type(type), m_titleText(title)
{
    m_title = new QLabel(title, this);
    m_title->setFixedHeight(50);
    m_title->adjustSize();
    m_title->setFont(kitFont(27));
    m_title->setStyleSheet("QLabel{     color:yellow;}QLabel:disabled {     color: gray; }");

    auto makeButton = [this](const QString& sign, double step, void (EditBox::*slot)()) {
        // The step in display units, in the shortest form that reads back exactly.
        auto* b = new ColorButton(
            QString("%1 %2").arg(sign).arg(step / m_scale, 0, 'g', QLocale::FloatingPointShortest), this, 3);
        b->setFixedSize(130, 50);
        connect(b, &QPushButton::clicked, this, slot);
        b->SetRepeat();
        return b;
    };
    m_sub5 = makeButton("-", 5.0, &EditBox::SubFive);
    m_sub1 = makeButton("-", 1.0, &EditBox::SubOne);

    m_edit = new EditParam(9, unit, this);
    m_edit->setFixedSize(150, 50);
    m_edit->setFrame(true);
    m_edit->setFont(kitFont(27));
    connect(m_edit, &Edit::focusOut, this, &EditBox::CheckRange);

    m_add1 = makeButton("+", 1.0, &EditBox::AddOne);
    m_add5 = makeButton("+", 5.0, &EditBox::AddFive);

    m_layout = new QHBoxLayout(this);
    m_layout->addWidget(m_title);
    m_layout->addWidget(m_sub5);
    m_layout->addWidget(m_sub1);
    m_layout->addWidget(m_edit);
    m_layout->addWidget(m_add1);
    m_layout->addWidget(m_add5);
    m_layout->setSpacing(10);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

int EditBox::value()
{
    return m_value;
}

int EditBox::getType()
{
    return m_type;
}

void EditBox::setValue(int v)
{
    m_value = v;
    CheckRange();
}

void EditBox::setInputValue(int v)
{
    m_value = v;
}

void EditBox::setValue()
{
    if (m_type == 0)
        m_edit->Edit::setValue(m_value);
    else if (m_type == 2)
        m_edit->Edit::setValue(double(m_value) / m_scale);
}

void EditBox::CheckRange()
{
    if (m_value < m_min) {
        if (!(m_use0 && m_value == 0))
            m_value = m_min;
    } else if (m_value > m_max) {
        m_value = m_max;
    }
    setValue();
    emit valueChanged(m_value);
}

void EditBox::AddOne()
{
    m_value += 1;
    CheckRange();
}

void EditBox::SubOne()
{
    m_value -= 1;
    CheckRange();
}

void EditBox::AddFive()
{
    m_value += 5;
    CheckRange();
}

void EditBox::SubFive()
{
    m_value -= 5;
    CheckRange();
}

void EditBox::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
}

void EditBox::setUse0(bool use0)
{
    m_use0 = use0;
}

void EditBox::setText(const QString& text)
{
    m_titleText = text;
    m_title->setText(text);
}

void EditBox::setSampleMode()
{
    m_title->setFixedWidth(120);
    m_sub1->setFixedWidth(90);
    m_add1->setFixedWidth(90);
    m_edit->setFixedWidth(100);
    m_sub5->hide();
    m_add5->hide();
}

void EditBox::setSampleShow()
{
    m_sub1->hide();
    m_add1->hide();
    m_sub5->hide();
    m_add5->hide();
}

void EditBox::setLabelColor(QColor c)
{
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, c);
    m_title->setPalette(pal);
}

void EditBox::showEvent(QShowEvent* e)
{
    // The title takes the room the visible parts leave (the step buttons
    // that setSampleShow hid leave theirs to it too).
    const int sp = m_layout->spacing();
    int w = width() - (m_edit->width() + sp);
    for (ColorButton* b : {m_sub1, m_add1, m_add5, m_sub5}) {
        if (!b->isHidden())
            w -= b->width() + sp;
    }
    m_title->setFixedWidth(qMax(0, w));
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------------------
// CheckBox

CheckBox::CheckBox(QWidget* parent, const QString& text) : QCheckBox(text, parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    setPalette(pal);
    setFont(kitFont(28));
    setStyleSheet(QString("QCheckBox:disabled {     color: gray; }QCheckBox::indicator {     width: %1px;      "
                          "height: %2px;} QCheckBox::indicator:checked {     border-radius:5px;     "
                          "background:white;     border-image: url(./images/check.png);}")
                      .arg(32)
                      .arg(32));
}

int CheckBox::value()
{
    return checkState() == Qt::Checked ? 1 : 0;
}

void CheckBox::setValue(int v)
{
    setCheckState(v != 0 ? Qt::Checked : Qt::Unchecked);
}

void CheckBox::fitCaption(const QSize& box)
{
    const FittedText caption = fitText(font(), text(), box, 14);
    setFont(caption.font);
    setText(caption.text);
}

// ---------------------------------------------------------------------------
// EditIP

EditIP::EditIP(const QString& caption, int mode, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(80);
    QFont f("wenquanyi");
    f.setPixelSize(30);
    setFont(f);

    m_layout = new QHBoxLayout(this);
    m_layout->setMargin(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_caption = new QLabel(caption, this);
    m_caption->setFont(f);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Captions of other languages run longer than the 160 px laid out for
    // the Chinese ones: they wrap into the entry's height instead of being
    // cut at its edge (whatever font a dialog's style sheet gives them).
    m_caption->setWordWrap(true);
    m_caption->setFixedSize(160, 80);
    setTitleColor(m_captionColor);

    for (QLabel*& dot : m_dots) {
        dot = new QLabel(".", this);
        dot->setFont(f);
        dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        QPalette pal = dot->palette();
        pal.setColor(QPalette::WindowText, Qt::yellow);
        dot->setPalette(pal);
    }
    for (Edit*& field : m_fields) {
        field = new Edit(mode == 0 ? 9 : 33, nullptr, 1);
        field->setFont(f);
        field->setFixedSize(80, 50);
        field->setRange(0, 255);
        connect(field, &QLineEdit::textChanged, this, [this] { emit textchange(getAddress()); });
    }
    m_layout->addWidget(m_caption, 10);
    for (int i = 0; i < 4; ++i) {
        m_layout->addWidget(m_fields[i], 5);
        if (i < 3)
            m_layout->addWidget(m_dots[i]);
    }
    connect(m_fields[0], &Edit::sig_Dot, this, &EditIP::SlotPressDot_0);
    connect(m_fields[1], &Edit::sig_Dot, this, &EditIP::SlotPressDot_1);
    connect(m_fields[2], &Edit::sig_Dot, this, &EditIP::SlotPressDot_2);
}

void EditIP::focusField(int i)
{
    m_fields[i]->setText("0");
    m_fields[i]->setFocus(Qt::OtherFocusReason);
}

void EditIP::SlotPressDot_0()
{
    focusField(1);
}

void EditIP::SlotPressDot_1()
{
    focusField(2);
}

void EditIP::SlotPressDot_2()
{
    focusField(3);
}

QString EditIP::getAddress()
{
    QStringList parts;
    for (Edit* field : m_fields) {
        QString t = field->text();
        t.remove('.');
        bool ok = false;
        t.toUInt(&ok);
        parts.append(t.isEmpty() || !ok ? QStringLiteral("0") : t);
    }
    m_address = parts.join('.');
    return m_address;
}

void EditIP::setAddress(const QString& address)
{
    int field = 0;
    QString part;
    for (const QChar ch : address) {
        if (ch == QLatin1Char('.')) {
            field = qMin(field + 1, 3);
            part.clear();
            continue;
        }
        part.append(ch);
        m_fields[field]->setText(part);
    }
}

void EditIP::setTitleColor(const QColor& c)
{
    m_captionColor = c;
    QPalette pal = m_caption->palette();
    pal.setColor(QPalette::WindowText, c);
    m_caption->setPalette(pal);
}

void EditIP::setGeometry(int x, int y, int w, int h)
{
    m_layout->setGeometry(QRect(x, y, w, h));
    QWidget::setGeometry(x, y, w, h);
}

// ---------------------------------------------------------------------------
// EditDateTime

EditDateTime::EditDateTime(const QString& caption, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(80);
    QFont f("wenquanyi");
    f.setPixelSize(30);
    setFont(f);

    m_date = new QDateEdit(this);
    m_time = new QTimeEdit(this);
    m_caption = new QLabel(caption, this);
    QPalette pal = m_caption->palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    m_caption->setPalette(pal);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_date->setDisplayFormat("yyyy-MM-dd");
    m_time->setDisplayFormat("HH:mm:ss");
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(m_date), static_cast<QAbstractSpinBox*>(m_time)}) {
        box->setFixedSize(330, 60);
        box->setAlignment(Qt::AlignCenter);
    }
    m_date->setStyleSheet(QString("QDateEdit::up-button{subcontrol-origin:border;subcontrol-position:right;"
                                  "image: url(./images/right.png);width: %1px;height: %1px;}"
                                  "QDateEdit::down-button {subcontrol-origin:border;subcontrol-position:left;"
                                  "image: url(./images/left.png);width: %1px;height: %1px;}")
                              .arg(60));
    m_time->setStyleSheet(QString("QTimeEdit::up-button{subcontrol-origin:border;subcontrol-position:right;"
                                  "image: url(./images/right.png);width: %1px;height: %1px;}"
                                  "QTimeEdit::down-button {subcontrol-origin:border;subcontrol-position:left;"
                                  "image: url(./images/left.png);width: %1px;height: %1px;}")
                              .arg(60));

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_caption, 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(m_time, 0, 2);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void EditDateTime::ShowDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setDate(now.date());
    m_time->setTime(now.time());
}

bool EditDateTime::setSysDateTime()
{
    m_dateTime.setDate(m_date->date());
    m_dateTime.setTime(m_time->time());
    const QString stamp = m_dateTime.toString("yyyy-MM-dd hh:mm:ss");
    // Argument lists only. The hardware clock follows only a system clock
    // that took the value.
    if (!CommandRunner::instance()->run("date", {"-s", stamp}, 3000).ok()) {
        qWarning() << "the system clock did not take" << stamp;
        return false;
    }
    CommandRunner::instance()->run("hwclock", {"--systohc"}, 3000);
    return true;
}

// ---------------------------------------------------------------------------
// EditTempBox / EditTempParam

EditTempBox::EditTempBox(int lo, int hi, int, int, QWidget* parent, const QString& title, QString unit, int type,
                         int scale)
    : QWidget(parent), m_lo(lo), m_hi(hi), m_type(type), m_scale(scale)
{
    m_title = new QLabel(title, this);
    m_title->setFixedSize(135, 50);
    m_lowerEdit = new EditTempParam(9, unit, this);
    m_lowerEdit->setFixedSize(150, 50);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setFixedSize(135, 50);
    m_upperEdit = new EditTempParam(9, unit, this);
    m_upperEdit->setFixedSize(150, 50);
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_lowerEdit),
                       static_cast<QWidget*>(m_valueLabel), static_cast<QWidget*>(m_upperEdit)}) {
        w->setFont(kitFont(27));
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        pal.setColor(QPalette::Text, Qt::black);
        w->setPalette(pal);
    }
    m_title->setAlignment(Qt::AlignCenter);
    m_valueLabel->setAlignment(Qt::AlignCenter);
    connect(m_lowerEdit, &EditTempParam::focusOut, this, &EditTempBox::CheckRange);
    connect(m_upperEdit, &EditTempParam::focusOut, this, &EditTempBox::CheckRange);

    auto* lay = new QHBoxLayout(this);
    lay->addWidget(m_title);
    lay->addWidget(m_lowerEdit);
    lay->addWidget(m_valueLabel);
    lay->addWidget(m_upperEdit);
    lay->setSpacing(10);
    lay->setSizeConstraint(QLayout::SetFixedSize);
}

QString EditTempBox::format(int v) const
{
    if (m_type == 2)
        return QString::number(double(v) / m_scale, 'g', 6);
    return QString::number(v);
}

void EditTempBox::setValue(int v)
{
    m_value = v;
    m_valueLabel->setText(format(v));
}

void EditTempBox::setValueRange(int a, int b)
{
    m_lower = a;
    m_upper = b;
    setValueRange();
}

void EditTempBox::setValueRange()
{
    m_lowerEdit->setText(format(m_lower));
    m_upperEdit->setText(format(m_upper));
}

void EditTempBox::setMinValue(int v)
{
    m_lower = v;
    m_lowerEdit->setText(format(v));
}

void EditTempBox::setMaxValue(int v)
{
    m_upper = v;
    m_upperEdit->setText(format(v));
}

bool EditTempBox::judgeValue() const
{
    return m_lower <= m_value && m_value <= m_upper;
}

bool EditTempBox::checkFocus(QLineEdit* e) const
{
    return e == m_upperEdit;
}

void EditTempBox::CheckRange()
{
    m_lower = qBound(m_lo, m_lower, m_hi);
    m_upper = qBound(m_lo, m_upper, m_hi);
    setValueRange();
}

EditTempParam::EditTempParam(int type, QString unit, EditTempBox* box) : Edit(type, box, 1), m_box(box)
{
    if (!unit.isEmpty()) {
        m_unit = new QLabel(unit, this);
        m_unit->setFont(kitFont(27));
        m_unit->setFixedSize(27 * unit.length() + 10, 50);
        m_unit->setAlignment(Qt::AlignCenter);
        QMargins m = textMargins();
        m.setRight(m_unit->width());
        setTextMargins(m);
        connect(this, &QLineEdit::textChanged, this, &EditTempParam::ChangeLabelP);
        auto* lay = new QHBoxLayout(this);
        lay->addStretch();
        lay->addWidget(m_unit);
        lay->setSpacing(0);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void EditTempParam::addValue(QString key, bool replace)
{
    const int digit = key.toInt();
    if (m_box->checkFocus(this))
        m_box->setMaxValue(replace ? digit : appendDigit(m_box->getMaxValue(), digit));
    else
        m_box->setMinValue(replace ? digit : appendDigit(m_box->getMinValue(), digit));
}

void EditTempParam::ChangeLabelP(QString text)
{
    if (!m_unit)
        return;
    m_unit->move((width() - m_unit->width() + int(13.5 * text.length())) / 2, 1);
}

void EditTempParam::focusOutEvent(QFocusEvent* e)
{
    emit focusOut();
    Edit::focusOutEvent(e);
}

// ---------------------------------------------------------------------------
// EditAutoFocusBox

EditAutoFocusBox::EditAutoFocusBox(QString caption, QWidget* parent) : QWidget(parent)
{
    auto* label = new QLabel(caption, this);
    label->setFixedSize(160, 50);
    label->setFont(kitFont(27));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::yellow);
    label->setPalette(pal);

    auto* sub = new ColorButton(tr("缩小"), this, 3);
    sub->setFixedSize(270, 50);
    sub->SetRepeat();
    sub->setObjectName("pCBtnSub");

    m_edit = new Edit(9, this, 0);
    m_edit->setFixedSize(150, 50);
    m_edit->setFont(kitFont(27));
    m_edit->setFrame(true);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setRange(1, 300);

    auto* add = new ColorButton(tr("放大"), this, 3);
    add->setFixedSize(270, 50);
    add->SetRepeat();
    add->setObjectName("pCBtnAdd");

    connect(sub, &QPushButton::clicked, this, [this] { emit ValueChange(-1, m_edit->value()); });
    connect(m_edit, &Edit::focusOut, this, [this] { emit ValueChange(0, m_edit->value()); });
    connect(add, &QPushButton::clicked, this, [this] { emit ValueChange(1, m_edit->value()); });

    auto* lay = new QHBoxLayout(this);
    lay->addWidget(label);
    lay->addWidget(sub);
    lay->addWidget(m_edit);
    lay->addWidget(add);
    lay->setSpacing(10);
    lay->setSizeConstraint(QLayout::SetFixedSize);
}

void EditAutoFocusBox::setBtnText(int which, QString subText, QString addText)
{
    if (which & 1) {
        if (auto* b = findChild<ColorButton*>("pCBtnSub"))
            b->setText(subText);
    }
    if (which & 2) {
        if (auto* b = findChild<ColorButton*>("pCBtnAdd"))
            b->setText(addText);
    }
    update();
}

// ---------------------------------------------------------------------------
// Label

Label::Label(QWidget* parent, QPixmap pixmap) : QLabel(parent)
{
    setPixmap(pixmap);
    setScaledContents(true);
}

void Label::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(e);
}

// ---------------------------------------------------------------------------
// C_Slider

C_Slider::C_Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setStyleSheet(QString("QSlider{border-color: #bcbcbc;}QSlider::groove:horizontal {border: 1px solid "
                          "#999999;height: 10px}") +
                  "QSlider::handle:horizontal {width: 8px;background: rgb(0, 160, 230); margin: -7px -7px -7px "
                  "-7px;border-radius: 1px;}" +
                  "QSlider::sub-page:horizontal{background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
                  "stop:0 #439cf3, stop:0.25 #439cf3, stop:0.5 #439cf3, stop:1 #439cf3);}" +
                  "QSlider::add-page:horizontal{background: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, "
                  "stop:0 #bcbcbc, stop:0.25 #bcbcbc, stop:0.5 #bcbcbc, stop:1 #bcbcbc);}");
}

void C_Slider::mouseReleaseEvent(QMouseEvent* e)
{
    int p = qRound(e->localPos().x());
    const int w = width();
    if (p > w - w / 50)
        p = w;
    else if (p < w / 50)
        p = 0;
    if (w > 0)
        setValue(int(qint64(p) * (maximum() - minimum()) / w + minimum()));
    emit cChgValue(value());
    QSlider::mouseReleaseEvent(e);
}
