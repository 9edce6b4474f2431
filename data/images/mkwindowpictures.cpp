// Draws the main window's pictures: the logo of the button bar, the help
// button's mark and the image-disk icon of the status strip.
// Usage: mkwindowpictures <output folder>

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

// A stylised eye over a mould plate: the monitor's mark.
QImage logo()
{
    return draw(330, 132, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#34495E"));
        p.drawRoundedRect(QRectF(6, 6, 318, 120), 18, 18);
        QPainterPath lid;
        lid.moveTo(40, 66);
        lid.quadTo(110, 6, 180, 66);
        lid.quadTo(110, 126, 40, 66);
        p.setBrush(QColor("#1ABC9C"));
        p.drawPath(lid);
        p.setBrush(QColor("#34495E"));
        p.drawEllipse(QPointF(110, 66), 26, 26);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(118, 58), 8, 8);
        p.setPen(QPen(QColor("#3498DB"), 10, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(205, 38 + i * 28), QPointF(296 - i * 14, 38 + i * 28));
    });
}

QImage help()
{
    return draw(70, 70, [](QPainter& p) {
        p.setPen(QPen(QColor("#3498DB"), 5));
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawEllipse(QRectF(4, 4, 62, 62));
        QPainterPath q;
        q.moveTo(24, 27);
        q.cubicTo(24, 12, 47, 12, 47, 27);
        q.cubicTo(47, 36, 35, 36, 35, 46);
        p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(q);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(35, 56), 4, 4);
    });
}

QImage disk()
{
    return draw(50, 50, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#BDC3C7"));
        p.drawRoundedRect(QRectF(14, 2, 22, 14), 2, 2);
        p.setBrush(QColor("#1ABC9C"));
        p.drawRoundedRect(QRectF(8, 14, 34, 34), 5, 5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(18, 6, 4, 5));
        p.drawRect(QRectF(28, 6, 4, 5));
    });
}
} // namespace

int main(int argc, char* argv[])
{
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: mkwindowpictures <output folder>\n";
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        err << "cannot create " << out.path() << "\n";
        return 1;
    }
    const struct
    {
        const char* name;
        QImage image;
    } pictures[] = {{"logo2.png", logo()}, {"help.png", help()}, {"disk.png", disk()}};
    for (const auto& pic : pictures) {
        if (!pic.image.save(out.filePath(QString::fromLatin1(pic.name)))) {
            err << "cannot write " << pic.name << "\n";
            return 1;
        }
    }
    return 0;
}
