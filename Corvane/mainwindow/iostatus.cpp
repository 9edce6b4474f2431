#include "iostatus.h"

#include "appresources.h"
#include "controlport.h"
#include "lanstr.h"
#include "resstatisticsparam.h"
#include "wizardpara.h"

#include <QDateTime>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

const QColor kCaptionColour(0, 255, 255);
// The text of the lost board link.
constexpr int kBoardLinkLostText = 680;
// The saved counts could not be read, counting started from zero.
constexpr int kCountsLostText = 700;
constexpr int kCountsUnreadText = 701;

// Input n (from 1) of the multi-output mode is shown only with enough detects.
bool inputAllowed(int n, int detectCount)
{
    return n < 5 || detectCount > n - 2;
}

// The inputs (from 1) that the strip shows in the multi-output mode: the
// trigger inputs of the detects that own an output column and the first
// detect's trigger input.
QVector<bool> multiOutputInputs(const WizardPara& p, int detectCount)
{
    QVector<bool> shown(10, false);
    for (int k = 0; k < detectCount && k < 9; ++k) {
        const int input = p.detectTrigIn[k] + 1;
        if (input >= 1 && input <= 9)
            shown[input] = true;
    }
    const int first = p.CurDetectTrigin[0];
    if (first >= 0 && first < 8)
        shown[TriginNo[first]] = true;
    for (int n = 1; n <= 9; ++n)
        if (shown[n] && !inputAllowed(n, detectCount))
            shown[n] = false;
    return shown;
}

QString inputCaption(int n)
{
    return (n >= 1 && n <= 9) ? gaName[n - 1] : QString();
}

QString outputCaption(int n, bool multiOutput)
{
    if (multiOutput)
        return (n >= 1 && n <= 8) ? gaName[8 + n] : QString();
    return (n >= 1 && n <= 4) ? gaName[3 + n] : QString();
}

} // namespace

IOStatusWidget::IOStatusWidget(QWidget* parent, ControlPort* port, std::function<int()> cycleTime, int screenW,
                               int screenH)
    : QWidget(parent), m_port(port), m_cycleTime(std::move(cycleTime))
{
    // No background of its own: the views show through between the lamps.
    setGeometry(0, screenH - kHeight, screenW, kHeight);
    if (port)
        connect(port, &ControlPort::sigBoardLinkLost, this, [this] { update(); });
}

void IOStatusWidget::setAccountButton(QWidget* button)
{
    m_account = button;
    if (!button)
        return;
    button->setParent(this);
    button->move(700, 100);
    button->setVisible(m_accountShown);
}

void IOStatusWidget::showhideAccount(bool show)
{
    m_accountShown = show;
    if (m_account)
        m_account->setVisible(show);
}

QVector<IOStatusWidget::Lamp> IOStatusWidget::layoutLamps(const WizardPara& p, int detectCount, int screenW)
{
    QVector<Lamp> lamps;
    const bool multi = p.sysFun == 3;
    const int lampY = multi ? 10 : 98;
    const int captionY = multi ? 70 : 157;

    QVector<bool> inputs(10, false);
    if (multi) {
        inputs = multiOutputInputs(p, detectCount);
    } else {
        for (int n = 1; n <= 4; ++n)
            inputs[n] = true;
    }
    auto addLamp = [&lamps](bool output, int number, int x, int y, int captionX, int captionY, const QString& text) {
        Lamp l;
        l.output = output;
        l.index = number - 1;
        l.lampPos = QPoint(x, y);
        l.captionPos = QPoint(captionX, captionY);
        l.caption = text;
        lamps << l;
    };

    int p0 = 7;
    if (inputs[1])
        addLamp(false, 1, 7, lampY, 7, captionY, inputCaption(1));
    if (inputs[2]) {
        p0 = 82;
        addLamp(false, 2, 82, lampY, 82, captionY, inputCaption(2));
    }
    for (int n = 3; n <= 9; ++n) {
        if (!inputs[n] || (!multi && n > 4))
            continue;
        p0 += kStep;
        addLamp(false, n, p0, lampY, p0, captionY, inputCaption(n));
    }

    QVector<int> outputs{1, 2, 3, 4};
    if (multi)
        for (int n = 5; n <= 8; ++n)
            if (detectCount > n - 2)
                outputs << n;
    const bool secondRow = multi && screenW > 1024;
    const int outLampY = secondRow ? 95 : lampY;
    const int outCaptionY = multi ? 154 : captionY;
    int x = secondRow ? 7 : p0 + 90;
    int last = 0;
    int lastX = x - kStep;
    for (int n : outputs) {
        addLamp(true, n, x, outLampY, x, outCaptionY, outputCaption(n, multi));
        last = n;
        lastX = x;
        x += kStep;
    }
    if (p.isNG0Pulse) {
        for (int k = 1; k <= 4; ++k) {
            const int lx = lastX + k * kStep;
            addLamp(true, last + k, lx, outLampY, lx, outCaptionY, QStringLiteral(" N %1 ").arg(k));
        }
    }
    return lamps;
}

// Names of other languages run longer than the 70 px under a lamp: a
// caption keeps the lamp's width (neighbours stay apart by the lamps' gap)
// and may take a second line above its row, over the lamp.
QRect IOStatusWidget::captionBox(const Lamp& lamp)
{
    const int height = 2 * kCaptionH;
    return QRect(lamp.captionPos.x(), lamp.captionPos.y() + kCaptionH - height, kLampW, height);
}

FittedMessage IOStatusWidget::shownCaption(const Lamp& lamp)
{
    QFont captionFont(gFontfamily);
    captionFont.setPixelSize(16);
    return fitMessage(captionFont, lamp.caption, captionBox(lamp).size());
}

void IOStatusWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const WizardPara& p = liveSettings();
    for (const Lamp& l : layoutLamps(p, gDNum, width())) {
        const int level = m_port ? m_port->IOState(l.output ? 1 : 0, l.index) : 0;
        if (QPixmap* lamp = gpPixmapOUT[level ? 1 : 0])
            painter.drawPixmap(QRect(l.lampPos, QSize(kLampW, kLampH)), *lamp);
        // A caption of one line keeps its row; a second line goes above it.
        const FittedMessage caption = shownCaption(l);
        painter.setFont(caption.font);
        painter.setPen(kCaptionColour);
        painter.drawText(captionBox(l), Qt::AlignHCenter | Qt::AlignBottom, caption.lines.join(QLatin1Char('\n')));
    }

    if (m_diskPresent && m_diskPresent()) {
        const QPixmap disk(QStringLiteral("./images/disk.png"));
        painter.drawPixmap(QRect(1080, 120, 50, 50), disk);
    }

    paintBoardLinkNotice(painter);
    paintCountsRefused(painter);

    QFont clockFont(gFontfamily);
    clockFont.setPixelSize(28);
    painter.setFont(clockFont);
    painter.setPen(Qt::green);
    const int tenths = m_cycleTime ? m_cycleTime() : 0;
    painter.drawText(cycleTextRect(), Qt::AlignCenter, cycleText(tenths, QDateTime::currentDateTime()));
}

QRect IOStatusWidget::cycleTextRect()
{
    return QRect(1150, 70, 500, 120);
}

QRect IOStatusWidget::boardLinkNoticeRect(int stripWidth)
{
    return QRect(qMax(0, qMin(1150, stripWidth - 500)), 20, 500, 50);
}

void IOStatusWidget::paintBoardLinkNotice(QPainter& painter)
{
    if (m_port && m_port->boardLinkLost())
        paintNotice(painter, boardLinkNoticeRect(width()), 30, lanStr(kBoardLinkLostText));
}

// The text shrinks to fit its box whole, in every language.
FittedMessage IOStatusWidget::shownNotice(const QRect& box, int pixelSize, const QString& text)
{
    QFont font(gFontfamily);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return fitMessage(font, text, box.size() - QSize(10, 6));
}

// Red on a dark box, so that it reads over whatever the views show.
void IOStatusWidget::paintNotice(QPainter& painter, const QRect& box, int pixelSize, const QString& text)
{
    painter.fillRect(box, QColor(0, 0, 0, 220));
    const FittedMessage fitted = shownNotice(box, pixelSize, text);
    painter.setFont(fitted.font);
    painter.setPen(Qt::red);
    painter.drawText(box, Qt::AlignCenter, fitted.lines.join(QLatin1Char('\n')));
}

void IOStatusWidget::setCountsRefused(bool on)
{
    if (m_countsRefused == on)
        return;
    m_countsRefused = on;
    update();
}

QString IOStatusWidget::countsRefusedText()
{
    return tr("生产计数无法保存！\n计数继续在内存中进行，\n请联系供应商。");
}

void IOStatusWidget::setCountsUnread(bool on)
{
    if (m_countsUnread == on)
        return;
    m_countsUnread = on;
    update();
}

QString IOStatusWidget::countsUnreadText()
{
    return lanStr(kCountsUnreadText);
}

QRect IOStatusWidget::countsRefusedRect(int stripWidth)
{
    const QRect board = boardLinkNoticeRect(stripWidth);
    return QRect(qMax(0, board.left() - 520), 0, 510, 110);
}

void IOStatusWidget::setStatisticsRefused(bool on)
{
    if (m_statisticsRefused == on)
        return;
    m_statisticsRefused = on;
    update();
}

void IOStatusWidget::setCountsLost(bool on)
{
    if (m_countsLost == on)
        return;
    m_countsLost = on;
    update();
}

QString IOStatusWidget::countsLostText()
{
    return lanStr(kCountsLostText);
}

// What cannot be saved now goes first: the counts lost at the start wait
// under it for the operator.
void IOStatusWidget::paintCountsRefused(QPainter& painter)
{
    if (m_countsUnread)
        paintNotice(painter, countsRefusedRect(width()), kCountsNoticePx, countsUnreadText());
    else if (m_countsRefused)
        paintNotice(painter, countsRefusedRect(width()), kCountsNoticePx, countsRefusedText());
    else if (m_statisticsRefused)
        paintNotice(painter, countsRefusedRect(width()), kCountsNoticePx, ResStatisticsParam::saveFailedText());
    else if (m_countsLost)
        paintNotice(painter, countsRefusedRect(width()), kCountsNoticePx, countsLostText());
}

void IOStatusWidget::mousePressEvent(QMouseEvent* event)
{
    if (countsLostShown() && countsRefusedRect(width()).contains(event->pos())) {
        qInfo().noquote() << "counters: the operator has seen that the saved counts could not be read";
        setCountsLost(false);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

QString IOStatusWidget::cycleText(int tenths, const QDateTime& now)
{
    return tr("周期 %1 秒\n").arg(tenths / 10.0, 4, 'f', 1) + now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
}
