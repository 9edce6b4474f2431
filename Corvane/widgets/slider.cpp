#include "slider.h"

#include "commonWidget.h"
#include "edit.h"
#include "publictools_widget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <limits>

// ---------------------------------------------------------------------------
// FloatSlider

FloatSlider::FloatSlider(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);

    m_label = new QLabel("0.00", this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet("QLabel{outline:0px;border:none;font-size:25px;color:#00FF00;}");

    m_fold = new QPushButton(this);
    m_fold->setFixedSize(25, 35);
    m_fold->setIconSize(m_fold->size());
    setFoldIcon();

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, 100);
    m_slider->setContentsMargins(20, 0, 20, 0);

    lay->addWidget(m_label, 0, Qt::AlignCenter);
    lay->addWidget(m_fold, 0, Qt::AlignCenter);
    lay->addWidget(m_slider, 0, Qt::AlignCenter);
    lay->addStretch();

    setStyleSheet("QSlider::groove:horizontal{border: 0px solid #bbb;}"
                  "QSlider::sub-page:horizontal{border-image:url(./images/slideru.png);background: rgb(90,49,255);"
                  "border-radius: 2px;margin-top:8px;margin-bottom:8px;}"
                  "QSlider::add-page:horizontal{border-image:url(./images/sliderd.png);"
                  "background: rgb(255,255, 255);border: 0px solid #777;border-radius: 2px;margin-top:9px;"
                  "margin-bottom:9px;}"
                  "QSlider::handle:horizontal{border-image:url(./images/slidert.png);background: rgb(193,204,208);"
                  "width: 25px;border: 1px solid rgb(193,204,208);border-radius: 2px;margin-top:1px;"
                  "margin-bottom:1px;}");

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(30000);
    connect(m_slider, &QSlider::valueChanged, this, &FloatSlider::updateLabel);
    connect(m_timer, &QTimer::timeout, this, &FloatSlider::setToMinValue);
    connect(m_fold, &QPushButton::clicked, this, [this] {
        m_slider->setVisible(m_slider->isHidden());
        setFoldIcon();
    });
}

void FloatSlider::setFoldIcon()
{
    const QString file = m_slider && m_slider->isHidden() ? "./images/show.png" : "./images/hide.png";
    const QPixmap pic(file);
    m_fold->setIcon(pic.isNull() ? QIcon() : QIcon(pic.scaled(m_fold->size(), Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation)));
}

void FloatSlider::updateLabel(int position)
{
    // A zero scale would divide by zero: the position is shown as it is.
    m_value = m_scale != 0.0f ? float(position) / m_scale : float(position);
    m_label->setText(QString::number(m_value, 'f', 2));
    m_timer->start();
    emit updateValue(m_value);
}

void FloatSlider::setValue(float v)
{
    m_slider->setValue(int(v * m_scale));
    m_label->setText(QString::number(v, 'f', 2));
    m_value = v;
}

void FloatSlider::setToMinValue()
{
    setValue(m_scale != 0.0f ? float(m_slider->minimum()) / m_scale : float(m_slider->minimum()));
}

void FloatSlider::startTimer()
{
    m_timer->start(30000);
}

void FloatSlider::showEvent(QShowEvent* e)
{
    m_slider->setFixedWidth(qMax(0, width() - m_label->width() - m_fold->width() - 10));
    m_slider->setFixedHeight(height());
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------------------
// Slider

Slider::Slider(int min, int max, int pageStep, int value, QWidget* parent, const QString& name)
    : QAbstractSlider(parent)
{
    setOrientation(Qt::Horizontal);
    setObjectName(name);
    setMinimum(min);
    setMaximum(max);
    setPageStep(pageStep);
    setValue(value);

    m_add = new ColorButton(tr("+ 1"), this, 3);
    m_add->setFixedSize(70, 41);
    connect(m_add, &QPushButton::clicked, this, &Slider::Add);
    m_add->SetRepeat();

    m_sub = new ColorButton(tr("- 1"), this, 3);
    m_sub->setFixedSize(70, 41);
    connect(m_sub, &QPushButton::clicked, this, &Slider::Sub);
    m_sub->SetRepeat();

    // Never seen: it only carries the numeric pad's digits back to SetText.
    m_edit = new Edit(9, this, 1);
    m_edit->setGeometry(0, 0, 0, 60);
    connect(m_edit, &QLineEdit::textChanged, this, &Slider::SetText);
}

void Slider::Reset(int min, int max, int pageStep, int value, const QString& name)
{
    setObjectName(name);
    setMinimum(min);
    setMaximum(max);
    setPageStep(pageStep);
    setValue(value);
    m_anchorX = -1;
    m_anchorY = -1;
    update();
}

void Slider::Add()
{
    setValue(value() + 1);
}

void Slider::Sub()
{
    setValue(value() - 1);
}

void Slider::SetText(const QString& text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    if (ok) {
        setValue(int(qMin<uint>(v, uint(std::numeric_limits<int>::max()))));
        return;
    }
    // A digit string too long for the number type is a very large value, not 0.
    bool digits = !text.isEmpty();
    for (const QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    setValue(digits ? std::numeric_limits<int>::max() : 0);
}

int Slider::fillLength() const
{
    const int range = maximum() - minimum();
    // Equal bounds have no span to fill.
    if (range == 0 || m_fillSpan <= 0)
        return 0;
    return int(float(value() - minimum()) / float(range) * float(m_fillSpan));
}

void Slider::updateGeometryValues()
{
    m_trackLen = qMax(0, width() - 395);
    m_fillOffset = int(0.03 * m_trackLen);
    m_fillSpan = int(m_trackLen * 0.93);
    m_handleX = 315 + m_fillOffset + fillLength();
    m_handleY = 3;
    m_handleW = 10;
    m_handleH = height() - 6;
}

void Slider::resizeEvent(QResizeEvent* e)
{
    QAbstractSlider::resizeEvent(e);
    updateGeometryValues();
    const int y = (height() - 28) / 2 - 6;
    m_sub->move(240, y);
    m_add->move(width() - m_add->width(), y);
}

void Slider::sliderChange(SliderChange change)
{
    QAbstractSlider::sliderChange(change);
    updateGeometryValues();
}

void Slider::paintEvent(QPaintEvent* e)
{
    Q_UNUSED(e)
    updateGeometryValues();
    const int H = height();
    QPainter p(this);
    p.setPen(Qt::green);
    p.setFont(kitFont(30));

    // The name keeps a few pixels from the value box: a longer one (another
    // language's) is shrunk instead of being cut.
    const QRect nameBox(0, 0, 120, H);
    const FittedText name = fitText(kitFont(30), objectName(), nameBox.size() - QSize(4, 0), 14);
    p.setFont(name.font);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name.text);
    p.setFont(kitFont(30));
    const QRect box(135, 3, 100, H - 6);
    p.drawPixmap(box, kitPixmap(KitPixmap::Edit));
    p.drawText(box, Qt::AlignCenter, QString::number(value()));
    p.drawPixmap(QRect(315, 3, m_trackLen, H - 6), kitPixmap(KitPixmap::SliderTrack));
    p.drawPixmap(QRect(315 + m_fillOffset, 11, fillLength(), H - 22), kitPixmap(KitPixmap::SliderFill));
    p.drawPixmap(handleRect(), kitPixmap(KitPixmap::SliderHandle));
}

void Slider::mousePressEvent(QMouseEvent* e)
{
    const int x = qRound(e->localPos().x());
    const int y = qRound(e->localPos().y());
    if (m_handleX - 20 <= x && x <= m_handleX + m_handleW + 19) {
        m_anchorX = x;
        m_anchorY = y;
    } else {
        m_anchorX = -1;
        m_anchorY = -1;
    }
}

void Slider::mouseMoveEvent(QMouseEvent* e)
{
    if (m_anchorX <= 0)
        return;
    const int range = maximum() - minimum();
    // No span (narrow widget) or no range: a drag has nothing to move.
    if (m_fillSpan <= 0 || range == 0)
        return;
    const int x = qRound(e->localPos().x());
    const int y = qRound(e->localPos().y());
    const int step = int(float(x - m_anchorX) / float(m_fillSpan) * float(range));
    if (step == 0)
        return;
    setValue(value() + step);
    m_anchorX = x;
    m_anchorY = y;
}

void Slider::mouseReleaseEvent(QMouseEvent* e)
{
    m_anchorX = -1;
    m_anchorY = -1;
    const int x = qRound(e->localPos().x());
    if (135 <= x && x <= 214) {
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(m_edit, &in);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_edit, &release);
    }
}
