// Draws the pictures the touch widget kit names beside the shared ones: the
// check mark, the fold and unfold marks of the zoom slider, the busy spinner,
// the close mark, the date/time arrows, the two check-box states and the
// circular arrow of the network dialog's save button, and that dialog's Wi-Fi
// mark and edit pencil.
// Usage: mkkitpictures <output folder>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {
const QColor kBlue("#3498DB");
const QColor kGreen("#00FF00");
const QColor kRed("#E74C3C");

QImage draw(int w, int h, const std::function<void(QPainter&)>& paint)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return img;
}

void tick(QPainter& p, const QRectF& r, const QColor& c, qreal width)
{
    QPainterPath path(QPointF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52));
    path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.76);
    path.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.26);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void eye(QPainter& p, bool crossed)
{
    // 50 x 70 canvas (shown at 25 x 35).
    QPainterPath lid;
    lid.moveTo(4, 35);
    lid.quadTo(25, 10, 46, 35);
    lid.quadTo(25, 60, 4, 35);
    p.setPen(QPen(kGreen, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lid);
    p.setBrush(kGreen);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(25, 35), 7, 7);
    if (crossed) {
        p.setPen(QPen(QColor("#FF5A4E"), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 56), QPointF(42, 14));
    }
}

QImage spinner()
{
    return draw(64, 64, [](QPainter& p) {
        for (int i = 0; i < 12; ++i) {
            const qreal a = i * M_PI / 6.0;
            QColor c = kBlue;
            c.setAlpha(60 + i * 16);
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(32 + 24 * std::cos(a), 32 + 24 * std::sin(a)), 4.5, 4.5);
        }
    });
}

QImage closeMark()
{
    return draw(40, 40, [](QPainter& p) {
        p.setBrush(kRed);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(QRectF(2, 2, 36, 36));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 13), QPointF(27, 27));
        p.drawLine(QPointF(27, 13), QPointF(13, 27));
    });
}

QImage arrow(bool right)
{
    return draw(60, 60, [right](QPainter& p) {
        p.setBrush(QColor(52, 152, 219, 200));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(4, 4, 52, 52), 8, 8);
        QPolygonF tri;
        if (right)
            tri << QPointF(22, 16) << QPointF(42, 30) << QPointF(22, 44);
        else
            tri << QPointF(38, 16) << QPointF(18, 30) << QPointF(38, 44);
        p.setBrush(Qt::white);
        p.drawPolygon(tri);
    });
}

QImage checkBox(bool checked)
{
    return draw(32, 32, [checked](QPainter& p) {
        p.setBrush(checked ? kBlue : QColor(255, 255, 255, 230));
        p.setPen(QPen(checked ? QColor("#2E86C1") : QColor("#95A5A6"), 2));
        p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
        if (checked)
            tick(p, QRectF(2, 2, 28, 28), Qt::white, 3.5);
    });
}
QImage rotateMark()
{
    return draw(60, 40, [](QPainter& p) {
        const QRectF ring(16, 6, 28, 28);
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(ring, 60 * 16, 290 * 16);
        // The arrow head where the arc starts, pointing along it.
        const QPointF tip(ring.center().x() + 14 * std::cos(M_PI / 3), ring.center().y() - 14 * std::sin(M_PI / 3));
        QPolygonF head;
        head << tip + QPointF(-9, -3) << tip + QPointF(3, -9) << tip + QPointF(2, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(head);
    });
}
QImage wifi()
{
    return draw(64, 64, [](QPainter& p) {
        p.setPen(QPen(QColor("#ADD8E6"), 6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QPointF c(32, 52);
        for (int r : {14, 26, 38})
            p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#ADD8E6"));
        p.drawEllipse(c, 5, 5);
    });
}

QImage pencil()
{
    return draw(64, 64, [](QPainter& p) {
        p.translate(32, 32);
        p.rotate(45);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor("#f1c232"));
        p.drawRect(QRectF(-7, -26, 14, 40));
        QPainterPath tip(QPointF(-7, 14));
        tip.lineTo(7, 14);
        tip.lineTo(0, 27);
        tip.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(tip);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: mkkitpictures <output folder>\n";
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir))
        return 1;
    const QList<QPair<QString, QImage>> pictures = {
        {"check.png", draw(64, 64, [](QPainter& p) { tick(p, QRectF(4, 4, 56, 56), kBlue, 9); })},
        {"hide.png", draw(50, 70, [](QPainter& p) { eye(p, true); })},
        {"show.png", draw(50, 70, [](QPainter& p) { eye(p, false); })},
        {"wait.png", spinner()},
        {"error.png", closeMark()},
        {"left.png", arrow(false)},
        {"right.png", arrow(true)},
        {"CheckBox1.png", checkBox(false)},
        {"CheckBox2.png", checkBox(true)},
        {"Rotate.png", rotateMark()},
        {"wifi.png", wifi()},
        {"modify.png", pencil()},
    };
    for (const auto& pic : pictures) {
        if (!pic.second.save(dir + "/" + pic.first)) {
            QTextStream(stderr) << "cannot write " << pic.first << "\n";
            return 1;
        }
    }
    return 0;
}
