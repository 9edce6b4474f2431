#include "histogram.h"

#include "lanstr.h"
#include "publictools_widget.h"

#include <QPainter>

Histogram::Histogram(QWidget* parent, QList<int> x, QList<int> ok, QList<int> ng)
    : QWidget(parent), m_x(std::move(x)), m_ok(std::move(ok)), m_ng(std::move(ng))
{
    setFixedSize(1550, 500);
    clcMaxY();
}

void Histogram::modifyDataAxisX(QList<int> x)
{
    m_x = std::move(x);
    clcMaxY();
    update();
}

void Histogram::modifyDataAxisY1(QList<int> ok)
{
    m_ok = std::move(ok);
    clcMaxY();
    update();
}

void Histogram::modifyDataAxisY2(QList<int> ng)
{
    m_ng = std::move(ng);
    clcMaxY();
    update();
}

void Histogram::modifyDataAxisY(QList<int> ok, QList<int> ng)
{
    m_ok = std::move(ok);
    m_ng = std::move(ng);
    clcMaxY();
    update();
}

void Histogram::clcMaxY()
{
    m_count = qMin(m_x.size(), qMin(m_ok.size(), m_ng.size()));
    m_max = 0;
    for (int v : m_ok)
        m_max = qMax(m_max, v);
    for (int v : m_ng)
        m_max = qMax(m_max, v);
}

void Histogram::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter p(this);
    p.setPen(Qt::black);
    p.setFont(kitFont(15));
    p.drawLine(0, h - 20, w, h - 20);
    p.drawLine(20, 40, 20, h);

    const float k = m_max == 0 ? 0.0f : float(h - 60) / float(m_max);
    const int s = (w - 40) / (m_count + 1);
    const float half = float(s) / 2.0f;
    const QColor green(0, 255, 0, 200);
    const QColor red(255, 0, 0, 200);
    for (int i = 0; i < m_count; ++i) {
        const int c = (i + 1) * s + 20;
        p.drawLine(c, h - 30, c, h - 20);
        p.drawText(QRectF(c - half, h - 20, s, 20), Qt::AlignCenter, QStringLiteral("%1").arg(m_x.at(i)));

        const float okTop = float(h) - float(m_ok.at(i)) * k - 20.0f;
        p.fillRect(QRect(int(c - half), int(okTop), int(half), int(float(m_ok.at(i)) * k)), green);
        p.drawText(QRectF(c - half, qMin(float(h - 40), okTop), half, 20), Qt::AlignCenter,
                   QStringLiteral("%1").arg(m_ok.at(i)));

        const float ngTop = float(h) - float(m_ng.at(i)) * k - 20.0f;
        p.fillRect(QRect(c, int(ngTop), int(half), int(float(m_ng.at(i)) * k)), red);
        p.drawText(QRectF(c, qMin(float(h - 40), ngTop), half, 20), Qt::AlignCenter,
                   QStringLiteral("%1").arg(m_ng.at(i)));
    }
    paintLegend(p, w, half);
}

void Histogram::paintLegend(QPainter& p, int w, float half)
{
    const QRectF okText(w - 140, 5, 100, 30);
    const QRectF ngText(okText.left() - 105 - 100, 5, 100, 30);
    p.fillRect(QRectF(okText.left() - 5 - half, 5, half, 30), QColor(0, 255, 0, 200));
    p.fillRect(QRectF(ngText.left() - 5 - half, 5, half, 30), QColor(255, 0, 0, 200));
    drawLegendText(p, okText, lanStr(589));
    drawLegendText(p, ngText, lanStr(590));
}

// At point size 10, or smaller where a longer caption (English) would not
// fit its 100 pixels.
void Histogram::drawLegendText(QPainter& p, const QRectF& rect, const QString& text)
{
    QFont f = kitFont(15);
    f.setPointSize(10);
    while (f.pointSize() > 6 && QFontMetricsF(f).horizontalAdvance(text) > rect.width())
        f.setPointSize(f.pointSize() - 1);
    p.setFont(f);
    p.drawText(rect, Qt::AlignCenter, text);
}
