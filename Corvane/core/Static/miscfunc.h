#pragma once
// Shared helpers: SQLite schema upgrades of older database files, JSON
// conversions, and the writers of JSON and picture files that must survive a
// power cut. Image conversion and ROI geometry functions live here too.

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QImage;

// Whether the connection's database has a table of that name (case-sensitive).
bool tableExists(QSqlDatabase& db, const QString& table);
// Whether the table has a column of that name; false for a missing table.
bool columnExists(QSqlDatabase& db, const QString& table, const QString& column);
// Adds the column unless it exists; true only when this call added it.
// Table and column names are fixed identifiers of the program, never outside text.
bool addColumnIfNotExists(QSqlDatabase& db, const QString& table, const QString& column,
                          const QString& definition);
// The string elements of the array, in order; other elements are skipped.
QStringList jsonArray2StringList(const QJsonArray& array);
// The value of key into member when it has the member's JSON type; a missing
// key or one of another type leaves the member as it was.
void jsonTakeBool(const QJsonObject& obj, const char* key, bool& member);
void jsonTakeString(const QJsonObject& obj, const char* key, QString& member);
// The JSON object a file holds; false (out as it was) when the file cannot be
// read, does not parse or holds no object.
bool readJsonObjectFile(const QString& path, QJsonObject* out);
// Writes the object into the file whole, or leaves the file as it was
// (atomicfile.h). ownerOnly: mode 0600 from the first byte on (files with
// passwords). On failure error (when given) says why.
bool writeJsonObjectFile(const QString& path, const QJsonObject& obj, bool ownerOnly = false,
                         QString* error = nullptr);
// The same for a picture, encoded in memory in the given format ("BMP",
// "JPG") and then written whole.
bool writeImageFile(const QString& path, const QImage& image, const char* format, QString* error = nullptr);
// Unused by the monitor; kept for the tools that parse ping-like output.
bool checkDevelop(const QString& text);

// ---------------------------------------------------------------------------
// Image conversions and ROI geometry shared by the detection engine and the
// camera views.

#include <QPoint>
#include <QRect>
#include <opencv2/core.hpp>


// Screen width and height in pixels; the main window sets them once when it is
// built. ROIs are drawn, touched and stored in this frame.
extern int gShowW;
extern int gShowH;

// Fixed-point luma table: [i] = i*0.299*1024, [256+i] = i*0.587*1024,
// [512+i] = i*0.114*1024, each truncated. Read-only.
extern const int gaRGB2Gray[768];

// Grey plane of a 32-bit frame (one int per pixel; bytes 0, 1, 2 weighted
// 0.299, 0.587, 0.114 in memory order; byte 3 ignored).
void RGB2Gray(uchar* gray, int* rgba, int width, int height);
void RGBA2Gray(uchar* gray, int* rgba, int width, int height);
// Hue byte 0..254 of one pixel, bytes 0, 1, 2 taken as red, green, blue.
uchar RGB2HueByte(uchar c0, uchar c1, uchar c2);
// Hue plane of a 32-bit frame.
void RGBA2Hue(uchar* hue, int* rgba, int width, int height);
// Every grey byte becomes a 32-bit pixel (g, g, g, 0).
void Gray2RGBA(uchar* gray, int* rgba, int width, int height);

// destination = source rotated about centre by angle degrees (positive turns
// counter-clockwise on screen), then moved by shift; bilinear, black border,
// same size and type as the source.
void TransformImage(cv::Mat source, cv::Mat& destination, cv::Point shift, cv::Point centre,
                    double angle);

// Hit tests; the tolerance is clamped into 3..50 first and compared strictly.
bool PointAround(QPoint a, QPoint b, int tolerance);
bool LineAround(int a, int b, int tolerance);
bool LineAround(int a, int b, int c, int low, int high, int tolerance);

// Clamps a screen coordinate into 3 .. size-3 (size = gShowW when isX, else
// gShowH). The image size of the four-argument form plays no part.
bool CheckInRange(int* value, int isX);
bool CheckInRange(int* value, int isX, int imageWidth, int imageHeight);
// Normalises the rectangle and brings it inside the screen margin; keepSize
// moves it instead of cutting it. The image size plays no part.
bool CheckInRange(QRect* rect, bool keepSize);
bool CheckInRange(QRect* rect, int imageWidth, int imageHeight, bool keepSize);

// The camera frame (0, 0, width, height) that display-to-image scale factors
// sx = gShowW / width and sy = gShowH / height stand for; an empty rectangle
// while the factors are not set.
QRect ImageFrameRect(float scaleX, float scaleY);
