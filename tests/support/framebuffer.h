#pragma once
// What a virtual display shows, for tests that drive the whole program on
// Xvfb: the frame buffer file the X server keeps up to date when started with
// "-fbdir <folder>" (<folder>/Xvfb_screen0), read as a picture.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

// An X dump, its header big-endian, its pixels 32 bits wide. A null image
// when the file is not of that kind.
inline QImage frameBuffer(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray head = f.read(100);
    if (head.size() < 100)
        return QImage();
    const auto field = [&head](int i) { return qFromBigEndian<quint32>(head.constData() + 4 * i); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), lsbFirst = field(7) == 0;
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    if (bitsPerPixel != 32 || width == 0 || height == 0 || bytesPerLine < width * 4 || !lsbFirst
        || !f.seek(qint64(headerSize) + qint64(colours) * 12))
        return QImage();
    QImage img(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const QByteArray line = f.read(bytesPerLine);
        if (line.size() != int(bytesPerLine))
            return QImage();
        quint32* out = reinterpret_cast<quint32*>(img.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x)
            out[x] = 0xFF000000u | qFromLittleEndian<quint32>(line.constData() + 4 * x);
    }
    return img;
}

// What the display whose frame buffer lies in fbDir shows now; kept for
// review as <build>/test-screenshots/<reviewName> when a name is given.
inline QImage screenshotOf(const QString& fbDir, const QString& reviewName = QString())
{
    const QImage img = frameBuffer(fbDir + QStringLiteral("/Xvfb_screen0"));
    if (!reviewName.isEmpty() && !img.isNull()) {
        const QString folder = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/test-screenshots");
        QDir().mkpath(folder);
        img.save(folder + QLatin1Char('/') + reviewName);
    }
    return img;
}
