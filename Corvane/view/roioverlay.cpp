#include "roioverlay.h"

#include "cammersingleton.h"
#include "polygon.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace roioverlay {

namespace {
// Two threads: eight views finishing one judgement together queue their
// pictures; more threads would only compete with the judging workers.
QThreadPool& pool()
{
    static QThreadPool p;
    static const bool configured = [] {
        p.setMaxThreadCount(2);
        p.setExpiryTimeout(-1);
        // Text is drawn with the application's fonts: a picture still being
        // drawn is finished before the application goes.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { p.waitForDone(); });
        return true;
    }();
    Q_UNUSED(configured)
    return p;
}

void drawItem(QPainter& painter, const QFontMetrics& fm, const Job& job, const Item& item)
{
    painter.save();
    painter.scale(job.showSW, job.showSH);
    painter.scale(job.winSW / job.showSW, job.winSH / job.showSH);
    painter.setPen(item.pen);
    switch (item.kind) {
    case ROI_KIND_POLYGON:
        drawPolygonShape(painter, item.polygon.constData(), item.polygon.size(), item.polygonSelected,
                         item.polygonHand, item.polygonNode);
        break;
    case ROI_KIND_CIRCLE:
        item.circle.Draw(painter);
        break;
    case ROI_KIND_RECT:
        item.rect.Draw(painter);
        break;
    default:
        break;
    }
    painter.setPen(item.pen);
    drawLeftCentred(painter, fm, QRect(item.anchor.x(), item.anchor.y() - 26, 400, 25), item.caption);
    painter.restore();
}
} // namespace

Picture render(const Job& job)
{
    Picture out;
    out.key = job.key;
    out.image = QImage(job.size, QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::transparent);
    QPainter painter(&out.image);
    painter.setWorldTransform(job.world);
    painter.setFont(job.font);
    const QFontMetrics fm(painter.font());
    for (const Item& item : job.items)
        drawItem(painter, fm, job, item);
    return out;
}

std::shared_future<Picture> renderLater(Job job)
{
    auto promise = std::make_shared<std::promise<Picture>>();
    std::shared_future<Picture> future = promise->get_future().share();
    auto shared = std::make_shared<Job>(std::move(job));
    pool().start(QRunnable::create([promise, shared] { promise->set_value(render(*shared)); }));
    return future;
}

// Stroking each of thousands of vertices with the wide pen costs
// milliseconds; vertices closer than two device pixels to the last one kept
// are left out: under the 3-pixel pen the picture is the same.
void drawPolygonShape(QPainter& painter, const QPoint* vertices, int n, bool selected, bool hand, int node)
{
    constexpr int kFewVertices = 256;
    if (n <= kFewVertices || (selected && !hand)) {
        DrawPolygonOutline(painter, vertices, n, selected, hand, node);
        return;
    }
    const QTransform& t = painter.worldTransform();
    const double scale = std::max(1e-6, std::min(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())));
    const int step = std::max(2, static_cast<int>(2.0 / scale));
    QPolygon kept;
    kept.reserve(n);
    QPoint last = vertices[0];
    kept << last;
    for (int i = 1; i < n; ++i) {
        const QPoint p = vertices[i];
        if (std::abs(p.x() - last.x()) + std::abs(p.y() - last.y()) >= step || i == n - 1) {
            kept << p;
            last = p;
        }
    }
    painter.save();
    QPen pen = painter.pen();
    pen.setWidth(3);
    if (selected)
        pen.setColor(Qt::magenta);
    painter.setPen(pen);
    painter.drawPolygon(kept, Qt::OddEvenFill);
    painter.restore();
}

void drawLeftCentred(QPainter& painter, const QFontMetrics& fm, const QRect& box, const QString& text)
{
    painter.drawText(box.left(), box.top() + (box.height() - fm.height()) / 2 + fm.ascent(), text);
}

} // namespace roioverlay
