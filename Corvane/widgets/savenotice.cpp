#include "savenotice.h"

#include "appresources.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "publictools_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kWidth = 560;
constexpr int kHeight = 90;
// Above the status strip, left of the editor panel's column (where the
// editor shows it; elsewhere that column holds the main buttons).
constexpr int kStripHeight = 180;
constexpr int kPanelWidth = 175;
constexpr int kMargin = 10;

// Texts of each kind: saving, saved, refused.
constexpr int kTexts[8][3] = {
    {710, 711, 712}, // template
    {719, 720, 721}, // template removal
    {716, 717, 718}, // ignore points
    {713, 714, 715}, // area settings
    {730, 731, 732}, // settings
    {733, 734, 735}, // language
    {736, 737, 738}, // parameter group
    {745, 746, 747}, // account data
};
} // namespace

SaveNotice::SaveNotice(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!parent)
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    resize(kWidth, kHeight);
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        if (m_state == State::Saved)
            present(State::Hidden, QString());
    });
    QWidget::hide();
}

QString SaveNotice::savingText(Kind kind)
{
    return lanStr(kTexts[kind][0]);
}

QString SaveNotice::savedText(Kind kind)
{
    return lanStr(kTexts[kind][1]);
}

QString SaveNotice::refusedText(Kind kind)
{
    return lanStr(kTexts[kind][2]);
}

void SaveNotice::started(Kind kind)
{
    ++m_pending;
    m_lastStarted = kind;
    // A refusal stays in front until it is tapped away.
    if (m_state != State::Refused)
        present(State::Saving, savingText(kind));
}

void SaveNotice::landed(Kind kind, bool stored, const QString& refusal)
{
    m_pending = qMax(0, m_pending - 1);
    if (!stored) {
        present(State::Refused, refusal.isEmpty() ? refusedText(kind) : refusal);
        return;
    }
    if (m_state == State::Refused)
        return;
    if (m_pending > 0) {
        present(State::Saving, savingText(m_lastStarted));
        return;
    }
    present(State::Saved, savedText(kind));
    m_hide.start(kLandedMs);
}

void SaveNotice::present(State state, const QString& text)
{
    m_state = state;
    m_text = text;
    if (state == State::Hidden) {
        QWidget::hide();
        return;
    }
    place();
    QWidget::show();
    raise();
    update();
}

void SaveNotice::placeAt(const QPoint& topLeft)
{
    m_at = topLeft;
    if (m_state != State::Hidden)
        place();
}

void SaveNotice::place()
{
    if (m_at.x() >= 0) {
        move(m_at);
        return;
    }
    const int w = gShowW > 0 ? gShowW : (parentWidget() ? parentWidget()->width() : kWidth);
    const int h = gShowH > 0 ? gShowH : (parentWidget() ? parentWidget()->height() : kHeight);
    move(qMax(0, w - kPanelWidth - kWidth - kMargin), qMax(0, h - kStripHeight - kHeight - kMargin));
}

void SaveNotice::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_state == State::Refused)
        present(m_pending > 0 ? State::Saving : State::Hidden, m_pending > 0 ? savingText(m_lastStarted) : QString());
}

void SaveNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_state == State::Refused ? QColor(0xd0, 0x10, 0x10)
                        : m_state == State::Saved ? QColor(0x1f, 0x8a, 0x3c)
                                                  : QColor(0x32, 0x2f, 0x2f);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    QFont font(gFontfamily);
    font.setPixelSize(26);
    const QRect area = rect().adjusted(14, 6, -14, -6);
    const FittedMessage fitted = fitMessage(font, m_text, area.size());
    painter.setFont(fitted.font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, fitted.lines.join(QLatin1Char('\n')));
}
