// Draws the pictures of the network settings dialog: the Wi-Fi mark of a
// wireless card and the pencil of a card's edit button.
// Usage: mkadminpictures <output folder>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>

namespace {

QImage draw(int w, int h, const std::function<void(QPainter&)>& paint)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return img;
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
        QTextStream(stderr) << "usage: mkadminpictures <output folder>\n";
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir))
        return 1;
    const QList<QPair<QString, QImage>> pictures = {{"wifi.png", wifi()}, {"modify.png", pencil()}};
    for (const auto& pic : pictures) {
        if (!pic.second.save(dir + "/" + pic.first)) {
            QTextStream(stderr) << "cannot write " << pic.first << "\n";
            return 1;
        }
    }
    return 0;
}
