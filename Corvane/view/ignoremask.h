#pragma once
// The picture files of the camera view: ignore masks ("ignorepoint.bmp", one
// byte per image pixel, 8-bit indexed with the grey palette) and mono or
// colour template pictures. Rows of an 8-bit BMP are padded to 4 bytes, so
// every copy between a file and a W x H buffer goes row by row; files are
// written whole (writeImageFile) so that a full disk or a power cut leaves
// the old file or the new one, never half of one.

#include <QRgb>
#include <QString>
#include <QVector>

#include <vector>

namespace ignoremask {

enum class LoadResult {
    Loaded,       // the mask holds the file's pixels
    Missing,      // no file
    Unreadable,   // not a picture
    WrongDepth,   // not 8 bits per pixel
    WrongSize,    // another width or height
    Truncated,    // the file ends before its last row
};
QString describe(LoadResult r);

// Reads an 8-bit mask of W x H into `mask` (resized to W * H). Anything but
// Loaded leaves `mask` all zero.
LoadResult loadMask(const QString& path, int W, int H, std::vector<unsigned char>& mask);

// Writes W x H bytes as an 8-bit indexed BMP with the given palette (the grey
// table when empty). False, with `error` set, when the file was not written;
// the old file then stays as it was.
bool saveMask(const QString& path, int W, int H, const unsigned char* data, const QVector<QRgb>& palette,
              QString* error);

// Makes the folder of `path` when it is missing. A folder that is there is
// not made again: making it would wait for a disk that stalls as long as a
// write does.
bool ensureFolderOf(const QString& path, QString* error);

// Writes a frame as a BMP picture: colour frames (W * H * 4 bytes) as 32-bit
// RGB, grey frames (W * H bytes) as 8-bit indexed with the palette.
bool saveFrame(const QString& path, int W, int H, bool colour, const unsigned char* data,
               const QVector<QRgb>& palette, QString* error);

// Marks as ignored (255) every pixel of the end-exclusive rectangle
// x1 <= x < x2, y1 <= y < y2, cut to the W x H frame, whose failure byte is
// non-zero. An empty `ignore` (nothing ignored) gets its W * H pixels at the
// first pixel marked; one of another size is left alone. Returns the pixels
// marked.
int mergeFailurePoints(std::vector<unsigned char>& ignore, const unsigned char* failure, int W, int H, int x1,
                       int y1, int x2, int y2);

// The grey palette: entry i is opaque grey i.
QVector<QRgb> greyPalette();

} // namespace ignoremask
