// What the settings dialog paints itself: the background, the page headings
// with their separator lines, the I/O page's labels and the title bar with the
// page title and the program's version.

#include "wizardparawidget.h"

#include "appresources.h"
#include "edit.h"
#include "lanstr.h"
#include "settingsstyle.h"
#include "wizardpara.h"

#include <QPainter>
#include <QPixmap>

namespace {
// A caption too long for its room (longer languages) is drawn smaller.
void heading(QPainter& p, int x, int y, const QString& text, int w = 300, int px = 30, QColor colour = Qt::white)
{
    p.setPen(colour);
    p.setFont(settingsFont(fittingPixelSize(settingsFont(px), text, w, 50, px)));
    p.drawText(QRect(x, y, w, 50), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void separator(QPainter& p, int x, int y, int w)
{
    if (gpPixmapLine && !gpPixmapLine->isNull())
        p.drawPixmap(QRect(x, y, w, 5), *gpPixmapLine);
}
} // namespace

void WizardParaWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool simple = m_page == PageCamera && m_simpleDisplay;
    if (!simple && gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG);
    const int w = width();
    const int half = w / 2 - 30;
    const bool multi = liveMode() == 3;
    const int n = shownDetects();
    switch (m_page) {
    case PageCommon: {
        const int h = multi ? 7 : 0;
        heading(p, 30, 60, lanStr(219));
        separator(p, 30, 110 - h, half);
        const int b = multi ? 53 * n + 115 : 235;
        heading(p, 30, b, lanStr(222));
        const int line = b + (multi ? 53 : 50);
        separator(p, 30, line, half);
        if (!showAllBox->isChecked()) {
            // With more detects the rows move down: the heading stays just above them.
            const int y = multi ? filterSizeBox->y() - 60 : line + 125;
            heading(p, 30, y, lanStr(333), half);
            separator(p, 30, y + 50 - h, half);
        }
        heading(p, w / 2 + 30, 60 - h, lanStr(228));
        separator(p, w / 2 + 30, 110 - h, half);
        break;
    }
    case PageCamera:
        heading(p, 30, 60, lanStr(221).arg(m_camera + 1));
        heading(p, 485, 60, lanStr(214), 300, 25, Qt::green);
        separator(p, 30, 123, half);
        if (simple)
            return;
        break;
    case PageIO: {
        heading(p, 30, 250, lanStr(203), 175, 28, Qt::yellow);
        heading(p, w / 4 + 30, 250, lanStr(334), 175, 28, Qt::yellow);
        const QColor level = factoryEditable() ? QColor(Qt::yellow) : QColor(Qt::gray);
        const int ids[4] = {273, 274, 275, 281};
        for (int i = 0; i < 9 && checkOutputNum(i); ++i) {
            if (i >= 4 && !(multi && i <= n))
                continue;
            const QString text = i < 4 ? lanStr(ids[i]) : lanStr(496).arg(i + 1);
            // The label ends where its combo starts.
            heading(p, i % 2 == 0 ? 30 : w / 4 + 30, 310 + 60 * (i / 2), text, 280, 28, level);
        }
        break;
    }
    case PageAdvanced:
        heading(p, 30, 60, lanStr(261), 600);
        separator(p, 30, 110, half);
        separator(p, 30, 310, half);
        break;
    default:
        break;
    }
    paintTitleBar(p);
}

void WizardParaWidget::paintTitleBar(QPainter& p)
{
    if (gpPixmapTitle && !gpPixmapTitle->isNull())
        p.drawPixmap(QRect(0, 0, width(), 50), *gpPixmapTitle);
    int title = 267;
    switch (m_page) {
    case PageCamera: title = 260; break;
    case PageIO: title = 259; break;
    case PageAdvanced: title = 229; break;
    case PageRecord: title = 206; break;
    default: break;
    }
    p.setPen(Qt::white);
    p.setFont(settingsFont(30));
    p.drawText(QRect(0, 0, width(), 50), Qt::AlignCenter, lanStr(title));
    p.setPen(Qt::yellow);
    p.setFont(settingsFont(32));
    p.drawText(QRect(width() - 235, 0, 235, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1%2").arg(QStringLiteral("V"), QLatin1String(kProgramVersion)));
}
