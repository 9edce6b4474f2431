#include "miscfunc.h"

#include "atomicfile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool tableExists(QSqlDatabase& db, const QString& table)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=:tableName;")))
        return false;
    query.bindValue(QStringLiteral(":tableName"), table);
    return query.exec() && query.next();
}

bool columnExists(QSqlDatabase& db, const QString& table, const QString& column)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1);").arg(table))) {
        qWarning() << "Failed to get table info:" << db.lastError().text();
        return false;
    }
    while (query.next()) {
        if (query.value(1).toString() == column)
            return true;
    }
    return false;
}

bool addColumnIfNotExists(QSqlDatabase& db, const QString& table, const QString& column,
                          const QString& definition)
{
    if (columnExists(db, table, column)) {
        qDebug() << "Column" << column << "already exists in table" << table;
        return false;
    }
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, definition))) {
        qDebug() << "Column" << column << "added to table" << table;
        return true;
    }
    qWarning() << "Failed to add column:" << query.lastError().text();
    return false;
}

QStringList jsonArray2StringList(const QJsonArray& array)
{
    QStringList out;
    for (const QJsonValue& v : array) {
        if (v.isString())
            out << v.toString();
    }
    return out;
}

void jsonTakeBool(const QJsonObject& obj, const char* key, bool& member)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isBool())
        member = v.toBool();
}

void jsonTakeString(const QJsonObject& obj, const char* key, QString& member)
{
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isString())
        member = v.toString();
}

bool readJsonObjectFile(const QString& path, QJsonObject* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

bool writeJsonObjectFile(const QString& path, const QJsonObject& obj, bool ownerOnly, QString* error)
{
    return AtomicFile::write(path, QJsonDocument(obj).toJson(QJsonDocument::Indented), error,
                             ownerOnly ? AtomicFile::Access::OwnerOnly : AtomicFile::Access::Kept);
}

bool writeImageFile(const QString& path, const QImage& image, const char* format, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        if (error)
            *error = QStringLiteral("%1: the picture cannot be encoded as %2").arg(path, QLatin1String(format));
        return false;
    }
    return AtomicFile::write(path, bytes, error);
}

bool checkDevelop(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (!words.contains(QStringLiteral("Received")))
            continue;
        bool ok = false;
        const int n = words.size() > 1 ? words.at(1).toInt(&ok) : 0;
        if (!ok || n == 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Image conversions and ROI geometry

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

int gShowW = 1024;
int gShowH = 768;

namespace {

// Built by the compiler in single precision, as the table was always generated.
struct GrayTable
{
    int v[768];
    constexpr GrayTable() : v()
    {
        for (int i = 0; i < 256; ++i) {
            v[i] = static_cast<int>(static_cast<float>(i) * 0.299f * 1024.0f);
            v[256 + i] = static_cast<int>(static_cast<float>(i) * 0.587f * 1024.0f);
            v[512 + i] = static_cast<int>(static_cast<float>(i) * 0.114f * 1024.0f);
        }
    }
};
constexpr GrayTable kGrayTable;

int clampTolerance(int t)
{
    return std::min(50, std::max(3, t));
}

} // namespace

const int gaRGB2Gray[768] = {
#define ROW8(b) kGrayTable.v[b], kGrayTable.v[b + 1], kGrayTable.v[b + 2], kGrayTable.v[b + 3], \
                kGrayTable.v[b + 4], kGrayTable.v[b + 5], kGrayTable.v[b + 6], kGrayTable.v[b + 7]
#define ROW64(b) ROW8(b), ROW8(b + 8), ROW8(b + 16), ROW8(b + 24), ROW8(b + 32), ROW8(b + 40), \
                 ROW8(b + 48), ROW8(b + 56)
#define ROW256(b) ROW64(b), ROW64(b + 64), ROW64(b + 128), ROW64(b + 192)
    ROW256(0), ROW256(256), ROW256(512)
#undef ROW256
#undef ROW64
#undef ROW8
};

void RGB2Gray(uchar* gray, int* rgba, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const uchar* src = reinterpret_cast<const uchar*>(rgba);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i, src += 4)
        gray[i] = static_cast<uchar>(
            (gaRGB2Gray[src[0]] + gaRGB2Gray[256 + src[1]] + gaRGB2Gray[512 + src[2]]) >> 10);
}

void RGBA2Gray(uchar* gray, int* rgba, int width, int height)
{
    RGB2Gray(gray, rgba, width, height);
}

uchar RGB2HueByte(uchar c0, uchar c1, uchar c2)
{
    const uchar mx = std::max(c0, std::max(c1, c2));
    const uchar mn = std::min(c0, std::min(c1, c2));
    if (mx == 0 || mx == mn)
        return 0;
    const float d = static_cast<float>(mx - mn);
    float h;
    if (c0 == mx) {
        h = static_cast<float>(c1 - c2) / d;
        if (c1 < c2)
            h += 6.0f;
    } else if (c1 == mx) {
        h = static_cast<float>(c2 - c0) / d + 2.0f;
    } else {
        h = static_cast<float>(c0 - c1) / d + 4.0f;
    }
    return static_cast<uchar>(static_cast<int>(h * 42.5f));
}

void RGBA2Hue(uchar* hue, int* rgba, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const uchar* src = reinterpret_cast<const uchar*>(rgba);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i, src += 4)
        hue[i] = RGB2HueByte(src[0], src[1], src[2]);
}

void Gray2RGBA(uchar* gray, int* rgba, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    uchar* dst = reinterpret_cast<uchar*>(rgba);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i, dst += 4) {
        dst[0] = dst[1] = dst[2] = gray[i];
        dst[3] = 0;
    }
}

void TransformImage(cv::Mat source, cv::Mat& destination, cv::Point shift, cv::Point centre,
                    double angle)
{
    // A destination that shares memory with the source is warped from a copy.
    const bool overlaps = !destination.empty() && !source.empty() && destination.datastart < source.dataend &&
                          source.datastart < destination.dataend;
    const cv::Mat work = overlaps ? source.clone() : source;
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(centre.x),
                                                    static_cast<float>(centre.y)),
                                        angle, 1.0);
    m.at<double>(0, 2) += shift.x;
    m.at<double>(1, 2) += shift.y;
    cv::warpAffine(work, destination, m, work.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
}

bool PointAround(QPoint a, QPoint b, int tolerance)
{
    const int t = clampTolerance(tolerance);
    return std::abs(a.x() - b.x()) < t && std::abs(a.y() - b.y()) < t;
}

bool LineAround(int a, int b, int tolerance)
{
    return std::abs(a - b) < clampTolerance(tolerance);
}

bool LineAround(int a, int b, int c, int low, int high, int tolerance)
{
    return std::abs(a - b) < clampTolerance(tolerance) && low <= c && c <= high;
}

bool CheckInRange(int* value, int isX)
{
    const int size = isX ? gShowW : gShowH;
    if (*value <= 2) {
        *value = 3;
        return false;
    }
    if (*value >= size - 2) {
        *value = size - 3;
        return false;
    }
    return true;
}

bool CheckInRange(int* value, int isX, int /*imageWidth*/, int /*imageHeight*/)
{
    return CheckInRange(value, isX);
}

bool CheckInRange(QRect* rect, bool keepSize)
{
    int l = rect->left(), t = rect->top(), r = rect->right(), b = rect->bottom();
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const int l0 = l, t0 = t, r0 = r, b0 = b;
    if (!keepSize) {
        CheckInRange(&l, 1);
        CheckInRange(&r, 1);
        CheckInRange(&t, 0);
        CheckInRange(&b, 0);
    } else {
        if (l <= 2) {
            r += 3 - l;
            l = 3;
        }
        if (t <= 2) {
            b += 3 - t;
            t = 3;
        }
        if (r >= gShowW - 2) {
            l -= r - (gShowW - 3);
            r = gShowW - 3;
        }
        if (b >= gShowH - 2) {
            t -= b - (gShowH - 3);
            b = gShowH - 3;
        }
    }
    rect->setCoords(l, t, r, b);
    return l == l0 && t == t0 && r == r0 && b == b0;
}

bool CheckInRange(QRect* rect, int /*imageWidth*/, int /*imageHeight*/, bool keepSize)
{
    return CheckInRange(rect, keepSize);
}

QRect ImageFrameRect(float scaleX, float scaleY)
{
    if (!(scaleX > 0.0f) || !(scaleY > 0.0f))
        return QRect();
    const int w = static_cast<int>(std::lround(static_cast<double>(gShowW) / scaleX));
    const int h = static_cast<int>(std::lround(static_cast<double>(gShowH) / scaleY));
    return QRect(0, 0, w, h);
}
