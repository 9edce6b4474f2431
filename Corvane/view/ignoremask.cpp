#include "ignoremask.h"

#include "atomicfile.h"
#include "miscfunc.h"
#include "viewscale.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ignoremask {

namespace {
quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

// For an uncompressed BMP: whether the file holds every row its header
// promises. Other formats (and compressed BMPs) are left to the reader.
bool bmpComplete(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(54);
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M')
        return true;
    if (head.size() < 54)
        return false;
    const uchar* h = reinterpret_cast<const uchar*>(head.constData());
    const quint32 offBits = le32(h + 10);
    const qint64 width = static_cast<qint32>(le32(h + 18));
    const qint64 height = static_cast<qint32>(le32(h + 22));
    const quint16 bits = le16(h + 28);
    const quint32 compression = le32(h + 30);
    if (compression != 0)
        return true;
    const qint64 stride = ((std::abs(width) * bits + 31) / 32) * 4;
    return f.size() >= static_cast<qint64>(offBits) + stride * std::abs(height);
}
} // namespace

QString describe(LoadResult r)
{
    switch (r) {
    case LoadResult::Loaded: return QStringLiteral("loaded");
    case LoadResult::Missing: return QStringLiteral("missing");
    case LoadResult::Unreadable: return QStringLiteral("unreadable");
    case LoadResult::WrongDepth: return QStringLiteral("not 8 bits per pixel");
    case LoadResult::WrongSize: return QStringLiteral("of another size");
    case LoadResult::Truncated: return QStringLiteral("truncated");
    }
    return QString();
}

int mergeFailurePoints(std::vector<unsigned char>& ignore, const unsigned char* failure, int W, int H, int x1,
                       int y1, int x2, int y2)
{
    const QRect r = viewscale::clipExclusiveToFrame(x1, y1, x2, y2, W, H);
    const size_t plane = static_cast<size_t>(std::max(0, W)) * static_cast<size_t>(std::max(0, H));
    if (r.isEmpty() || (!ignore.empty() && ignore.size() != plane))
        return 0;
    int marked = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(W);
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!failure[row + x])
                continue;
            if (ignore.empty())
                ignore.assign(plane, 0);
            ignore[row + x] = 255;
            ++marked;
        }
    }
    return marked;
}

QVector<QRgb> greyPalette()
{
    QVector<QRgb> t(256);
    for (int i = 0; i < 256; ++i)
        t[i] = qRgb(i, i, i);
    return t;
}

LoadResult loadMask(const QString& path, int W, int H, std::vector<unsigned char>& mask)
{
    mask.assign(static_cast<size_t>(std::max(0, W)) * static_cast<size_t>(std::max(0, H)), 0);
    if (!QFileInfo(path).isFile())
        return LoadResult::Missing;
    // The header's size is checked before the pixels are decoded.
    QImageReader reader(path);
    const QSize declared = reader.size();
    if (declared.isValid() && declared != QSize(W, H))
        return LoadResult::WrongSize;
    if (!bmpComplete(path))
        return LoadResult::Truncated;
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return LoadResult::Unreadable;
    if (img.format() != QImage::Format_Indexed8 && img.format() != QImage::Format_Grayscale8)
        return LoadResult::WrongDepth;
    if (img.width() != W || img.height() != H)
        return LoadResult::WrongSize;
    for (int y = 0; y < H; ++y)
        std::memcpy(mask.data() + static_cast<size_t>(y) * W, img.constScanLine(y), static_cast<size_t>(W));
    return LoadResult::Loaded;
}

bool ensureFolderOf(const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (AtomicFile::makeFolder(folder))
        return true;
    if (error)
        *error = QStringLiteral("folder %1 could not be made").arg(folder);
    return false;
}

bool saveMask(const QString& path, int W, int H, const unsigned char* data, const QVector<QRgb>& palette,
              QString* error)
{
    return saveFrame(path, W, H, false, data, palette, error);
}

bool saveFrame(const QString& path, int W, int H, bool colour, const unsigned char* data,
               const QVector<QRgb>& palette, QString* error)
{
    if (W <= 0 || H <= 0 || !data) {
        if (error)
            *error = QStringLiteral("no picture");
        return false;
    }
    // The buffers hold rows without gaps: the line length is given, never
    // taken from the width.
    if (colour)
        return writeImageFile(path, QImage(data, W, H, W * 4, QImage::Format_RGB32), "BMP", error);
    QImage img(data, W, H, W, QImage::Format_Indexed8);
    if (W % 4 != 0) {
        // The BMP writer pads each row to 4 bytes from a buffer of its own
        // that it fills with bytesPerLine bytes only: rows of W bytes would
        // leave the padding as that buffer happened to be.
        QImage padded(W, H, QImage::Format_Indexed8);
        const int stride = padded.bytesPerLine();
        for (int y = 0; y < H; ++y) {
            uchar* row = padded.scanLine(y);
            std::memcpy(row, data + static_cast<size_t>(y) * W, static_cast<size_t>(W));
            std::memset(row + W, 0, static_cast<size_t>(stride - W));
        }
        img = padded;
    }
    img.setColorTable(palette.size() == 256 ? palette : greyPalette());
    return writeImageFile(path, img, "BMP", error);
}

} // namespace ignoremask
