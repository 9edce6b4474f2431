// Draws the monitor's shared pictures (backgrounds, title bar, slider parts,
// lamps, arrows, warning sign, logo, buttons) into a folder.
// Usage: mkpictures <output folder>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {
const QColor kNavy("#34495E");
const QColor kNight("#1B2631");
const QColor kBlue("#3498DB");
const QColor kTeal("#1ABC9C");
const QColor kRed("#E74C3C");
const QColor kAmber("#F4B400");

QImage canvas(int w, int h, QColor fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QImage background()
{
    QImage img = canvas(1920, 1080);
    QPainter p(&img);
    smooth(p);
    QLinearGradient g(0, 0, 0, 1080);
    g.setColorAt(0, QColor("#2C3E50"));
    g.setColorAt(1, kNight);
    p.fillRect(img.rect(), g);
    // A soft light from the upper left.
    QRadialGradient glow(QPointF(380, 200), 1100);
    glow.setColorAt(0, QColor(52, 152, 219, 70));
    glow.setColorAt(1, QColor(52, 152, 219, 0));
    p.fillRect(img.rect(), glow);
    // Two faint sweeping curves.
    p.setPen(QPen(QColor(255, 255, 255, 18), 3));
    for (int k = 0; k < 2; ++k) {
        QPainterPath path(QPointF(0, 760 + 80 * k));
        path.cubicTo(QPointF(600, 620 + 90 * k), QPointF(1300, 980 - 60 * k), QPointF(1920, 700 + 70 * k));
        p.drawPath(path);
    }
    p.setPen(QPen(QColor(255, 255, 255, 40), 2));
    p.drawRect(QRectF(1, 1, 1918, 1078));
    return img;
}

QImage title()
{
    QImage img = canvas(1920, 60);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 60);
    g.setColorAt(0, QColor("#3E5A74"));
    g.setColorAt(1, kNavy);
    p.fillRect(img.rect(), g);
    p.fillRect(QRect(0, 57, 1920, 3), kBlue);
    p.fillRect(QRect(0, 0, 1920, 1), QColor(255, 255, 255, 50));
    return img;
}

QImage line()
{
    QImage img = canvas(1920, 4);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1920, 0);
    g.setColorAt(0, QColor(52, 152, 219, 0));
    g.setColorAt(0.15, kBlue);
    g.setColorAt(0.85, kBlue);
    g.setColorAt(1, QColor(52, 152, 219, 0));
    p.fillRect(QRect(0, 1, 1920, 2), g);
    return img;
}

QImage edit()
{
    QImage img = canvas(120, 50);
    QPainter p(&img);
    smooth(p);
    QLinearGradient g(0, 0, 0, 50);
    g.setColorAt(0, QColor("#E8ECEF"));
    g.setColorAt(0.2, Qt::white);
    p.setBrush(g);
    p.setPen(QPen(QColor("#95A5A6"), 2));
    p.drawRoundedRect(QRectF(1, 1, 118, 48), 8, 8);
    return img;
}

// The painted slider stretches these: the empty track (sliderd), the passed
// part drawn over it (slideru) and a narrow handle (slidert).
QImage sliderTrack(bool filled)
{
    QImage img = canvas(200, 24);
    QPainter p(&img);
    smooth(p);
    QLinearGradient g(0, 0, 0, 24);
    if (filled) {
        g.setColorAt(0, QColor("#5DADE2"));
        g.setColorAt(1, kBlue);
        p.setPen(QPen(QColor("#2E86C1"), 1));
    } else {
        g.setColorAt(0, QColor("#D5DBDB"));
        g.setColorAt(1, QColor("#F4F6F7"));
        p.setPen(QPen(QColor("#AAB7B8"), 1));
    }
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 199, 23), 6, 6);
    return img;
}

QImage sliderThumb()
{
    QImage img = canvas(20, 60);
    QPainter p(&img);
    smooth(p);
    QLinearGradient g(0, 0, 20, 0);
    g.setColorAt(0, QColor("#FDFEFE"));
    g.setColorAt(1, QColor("#BDC3C7"));
    p.setBrush(g);
    p.setPen(QPen(QColor("#1F618D"), 2));
    p.drawRoundedRect(QRectF(1, 1, 18, 58), 4, 4);
    p.setPen(QPen(QColor("#1F618D"), 1));
    for (int y : {24, 30, 36})
        p.drawLine(QPointF(6, y), QPointF(14, y));
    return img;
}

QImage button(bool pressed)
{
    QImage img = canvas(200, 70);
    QPainter p(&img);
    smooth(p);
    const QRectF r(2, pressed ? 4 : 2, 196, 64);
    if (!pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRoundedRect(r.translated(0, 3), 12, 12);
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, pressed ? QColor("#2471A3") : QColor("#5DADE2"));
    g.setColorAt(1, pressed ? QColor("#1B4F72") : kBlue);
    p.setBrush(g);
    p.setPen(QPen(pressed ? QColor("#154360") : QColor("#2E86C1"), 2));
    p.drawRoundedRect(r, 12, 12);
    return img;
}

QImage lamp(bool lit)
{
    QImage img = canvas(48, 48);
    QPainter p(&img);
    smooth(p);
    p.setPen(QPen(QColor("#566573"), 3));
    p.setBrush(QColor("#2C3E50"));
    p.drawEllipse(QRectF(2, 2, 44, 44));
    QRadialGradient g(QPointF(19, 18), 22);
    g.setColorAt(0, lit ? QColor("#ABEBC6") : QColor("#85929E"));
    g.setColorAt(0.5, lit ? QColor("#2ECC71") : QColor("#5D6D7E"));
    g.setColorAt(1, lit ? QColor("#1E8449") : QColor("#34495E"));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(7, 7, 34, 34));
    return img;
}

// A rounded tile with a white symbol drawn by the function.
QImage tile(const std::function<void(QPainter&)>& symbol)
{
    QImage img = canvas(64, 64);
    QPainter p(&img);
    smooth(p);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor("#4A6480"));
    g.setColorAt(1, kNavy);
    p.setBrush(g);
    p.setPen(QPen(QColor("#5D7B99"), 2));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    symbol(p);
    return img;
}

QImage arrow(qreal degrees)
{
    return tile([degrees](QPainter& p) {
        p.translate(32, 32);
        p.rotate(degrees); // 0: up
        p.drawLine(QPointF(0, 16), QPointF(0, -6));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(0, -19), QPointF(12, -3), QPointF(-12, -3)}));
    });
}

// The editor panel's side switch: arrows to both screen edges (checked: amber).
QImage sideSwitch(bool checked)
{
    return tile([checked](QPainter& p) {
        const QColor c = checked ? kAmber : Qt::white;
        p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 32), QPointF(50, 32));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(6, 32), QPointF(20, 21), QPointF(20, 43)}));
        p.drawPolygon(QPolygonF(QVector<QPointF>{QPointF(58, 32), QPointF(44, 21), QPointF(44, 43)}));
    });
}

QImage origin()
{
    return tile([](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 4));
        p.drawEllipse(QPointF(32, 32), 14, 14);
        p.drawLine(QPointF(32, 10), QPointF(32, 20));
        p.drawLine(QPointF(32, 44), QPointF(32, 54));
        p.drawLine(QPointF(10, 32), QPointF(20, 32));
        p.drawLine(QPointF(44, 32), QPointF(54, 32));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 32), 3, 3);
    });
}

QImage magnifier(bool plus)
{
    return tile([plus](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 4));
        p.drawEllipse(QPointF(28, 28), 14, 14);
        p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(39, 39), QPointF(51, 51));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(21, 28), QPointF(35, 28));
        if (plus)
            p.drawLine(QPointF(28, 21), QPointF(28, 35));
    });
}

QImage warn()
{
    QImage img = canvas(96, 96);
    QPainter p(&img);
    smooth(p);
    QPainterPath tri;
    tri.moveTo(48, 8);
    tri.lineTo(90, 84);
    tri.lineTo(6, 84);
    tri.closeSubpath();
    QLinearGradient g(0, 8, 0, 84);
    g.setColorAt(0, QColor("#FFD54F"));
    g.setColorAt(1, kAmber);
    p.setPen(QPen(QColor("#B7950B"), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2C3E50"));
    p.drawRoundedRect(QRectF(43, 32, 10, 30), 4, 4);
    p.drawEllipse(QPointF(48, 72), 6, 6);
    return img;
}

QImage logo()
{
    QImage img = canvas(256, 96, kNight);
    QPainter p(&img);
    smooth(p);
    // A camera lens over a mould half.
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    p.drawRoundedRect(QRectF(14, 20, 68, 56), 8, 8);
    QRadialGradient lens(QPointF(44, 44), 26);
    lens.setColorAt(0, QColor("#AED6F1"));
    lens.setColorAt(0.4, kBlue);
    lens.setColorAt(1, QColor("#154360"));
    p.setBrush(lens);
    p.drawEllipse(QPointF(48, 48), 22, 22);
    p.setBrush(kNight);
    p.drawEllipse(QPointF(48, 48), 8, 8);
    // Three bars rising to the right: the watched cycles.
    const QColor bars[] = {kTeal, kBlue, QColor("#5DADE2")};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(bars[i]);
        const qreal h = 24 + 14 * i;
        p.drawRoundedRect(QRectF(104 + 44 * i, 76 - h, 30, h), 5, 5);
    }
    p.setBrush(kRed);
    p.drawEllipse(QPointF(236, 22), 7, 7);
    return img.convertToFormat(QImage::Format_RGB32);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: mkpictures <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QList<QPair<QString, QImage>> pictures = {
        {"logo.bmp", logo()},
        {"background.png", background()},
        {"title.png", title()},
        {"line.png", line()},
        {"edit.png", edit()},
        {"slideru.png", sliderTrack(true)},
        {"sliderd.png", sliderTrack(false)},
        {"slidert.png", sliderThumb()},
        {"buttonu.png", button(false)},
        {"buttond.png", button(true)},
        {"OUT1.png", lamp(false)}, // output in state 0
        {"OUT0.png", lamp(true)},  // output in state 1
        {"Origin.png", origin()},
        {"MoveUp.png", arrow(0)},
        {"MoveDown.png", arrow(180)},
        {"MoveLeft.png", arrow(270)},
        {"MoveRight.png", arrow(90)},
        {"EnlargeScale.png", magnifier(true)},
        {"ReductionScale.png", magnifier(false)},
        {"warn.png", warn()},
        {"ShowHide.png", sideSwitch(false)},
        {"ShowHideChecked.png", sideSwitch(true)},
    };
    for (const auto& pic : pictures) {
        const QString path = out + QLatin1Char('/') + pic.first;
        if (!pic.second.save(path)) {
            QTextStream(stderr) << "cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
