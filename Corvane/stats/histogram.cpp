#include "histogram.h"

#include "lanstr.h"
#include "publictools_widget.h"

#include <QPainter>

#include <cmath>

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
    // At the size of the chart's figures, each caption in a box as wide as
    // it needs (at least 100 px), the OK one ending 40 px from the right.
    const QFont font = kitFont(15);
    const QFontMetricsF fm(font);
    const auto boxWidth = [&fm](const QString& text) { return qMax(100.0, std::ceil(fm.horizontalAdvance(text)) + 4); };
    const QString ok = lanStr(589);
    const QString ng = lanStr(590);
    const qreal okWidth = boxWidth(ok);
    const QRectF okText(w - 40 - okWidth, 5, okWidth, 30);
    const QRectF okSwatch(okText.left() - 5 - half, 5, half, 30);
    // 105 px left of the OK caption, or left of its swatch where that is wider.
    const qreal ngRight = qMin(okText.left() - 105, okSwatch.left() - 10);
    const qreal ngWidth = boxWidth(ng);
    const QRectF ngText(ngRight - ngWidth, 5, ngWidth, 30);
    p.fillRect(okSwatch, QColor(0, 255, 0, 200));
    p.fillRect(QRectF(ngText.left() - 5 - half, 5, half, 30), QColor(255, 0, 0, 200));
    p.setFont(font);
    p.drawText(okText, Qt::AlignCenter, ok);
    p.drawText(ngText, Qt::AlignCenter, ng);
}
