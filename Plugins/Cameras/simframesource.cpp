#include "simframesource.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {
double number(const QJsonObject& o, const char* key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

// A picture file as 8-bit BGR, empty when it cannot be read. Read through Qt,
// which the program has loaded anyway: OpenCV's picture files would load a
// long chain of format libraries into the program with the plug-in.
cv::Mat readBgr(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage img = reader.read().convertToFormat(QImage::Format_RGB888);
    if (img.isNull())
        return cv::Mat();
    const cv::Mat rgb(img.height(), img.width(), CV_8UC3, const_cast<uchar*>(img.constBits()),
                      size_t(img.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

QString resolve(const QString& path, const QString& baseDir)
{
    return QDir::isAbsolutePath(path) ? path : QDir(baseDir).filePath(path);
}
} // namespace

SimFrameSource::SimFrameSource(const QJsonObject& description, const QString& baseDir, int width, int height)
    : m_description(description)
    , m_width(qMax(width, 16))
    , m_height(qMax(height, 16))
{
    if (description.contains(QLatin1String("folder"))) {
        m_generator = false;
        QDir dir(resolve(description.value(QLatin1String("folder")).toString(), baseDir));
        const QStringList names = dir.entryList({QStringLiteral("*.png"), QStringLiteral("*.bmp"),
                                                 QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                                QDir::Files, QDir::Name);
        for (const QString& n : names)
            m_files.append(dir.filePath(n));
    } else if (description.contains(QLatin1String("image"))) {
        m_generator = false;
        m_files.append(resolve(description.value(QLatin1String("image")).toString(), baseDir));
    }
    if (!m_generator)
        return;

    const QJsonObject g = description.value(QLatin1String("generator")).toObject();
    m_seed = unsigned(number(g, "seed", 1));
    const QJsonArray shift = g.value(QLatin1String("shift")).toArray();
    m_shiftX = shift.size() > 0 ? shift.at(0).toDouble() : 0;
    m_shiftY = shift.size() > 1 ? shift.at(1).toDouble() : 0;
    m_rotation = number(g, "rotation", 0);
    m_gain = number(g, "gain", 1.0);
    m_noise = number(g, "noise", 0);
    m_motion = number(g, "motion", 0);
    m_period = qMax(2, int(number(g, "period", 40)));
    for (const QJsonValue& v : g.value(QLatin1String("defects")).toArray()) {
        const QJsonObject b = v.toObject();
        m_blobs.append({number(b, "x", 0), number(b, "y", 0), number(b, "r", 5), int(number(b, "value", 255))});
    }
    for (const QJsonValue& v : g.value(QLatin1String("patches")).toArray()) {
        const QJsonObject p = v.toObject();
        const QJsonArray c = p.value(QLatin1String("color")).toArray();
        const cv::Scalar bgr(c.size() > 2 ? c.at(2).toDouble() : 0, c.size() > 1 ? c.at(1).toDouble() : 0,
                             c.size() > 0 ? c.at(0).toDouble() : 255);
        m_patches.append({int(number(p, "x", 0)), int(number(p, "y", 0)), int(number(p, "w", 10)),
                          int(number(p, "h", 10)), bgr});
    }
    buildScene();
}

void SimFrameSource::buildScene()
{
    cv::RNG rng(m_seed);
    const int w = m_width, h = m_height;

    // Brushed steel: a smooth low-frequency field plus fine grain.
    cv::Mat coarse(qMax(2, h / 24), qMax(2, w / 24), CV_32F);
    rng.fill(coarse, cv::RNG::UNIFORM, -18.0, 18.0);
    cv::Mat field;
    cv::resize(coarse, field, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
    cv::Mat grain(h, w, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 4.0);
    cv::Mat grey = field + grain + 105.0;

    // The mould plate and its cavities.
    const int mx = w / 12, my = h / 12;
    cv::Mat plate = grey(cv::Rect(mx, my, w - 2 * mx, h - 2 * my));
    plate += 35.0;
    cv::rectangle(grey, cv::Rect(mx, my, w - 2 * mx, h - 2 * my), cv::Scalar(55), 3);
    const int cols = 2, rows = 2;
    const int cw = (w - 2 * mx) / cols, ch = (h - 2 * my) / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int jx = rng.uniform(-cw / 16, cw / 16 + 1), jy = rng.uniform(-ch / 16, ch / 16 + 1);
            const cv::Point centre(mx + c * cw + cw / 2 + jx, my + r * ch + ch / 2 + jy);
            const cv::Size half(cw * 3 / 10, ch * 3 / 10);
            cv::ellipse(grey, centre, half, 0, 0, 360, cv::Scalar(70), cv::FILLED, cv::LINE_AA);
            cv::ellipse(grey, centre, half, 0, 0, 360, cv::Scalar(40), 2, cv::LINE_AA);
            cv::circle(grey, centre, qMax(2, qMin(half.width, half.height) / 3), cv::Scalar(185), cv::FILLED,
                       cv::LINE_AA);
            // Ejector pins around each cavity.
            for (int k = 0; k < 4; ++k) {
                const double a = CV_PI / 4 + k * CV_PI / 2;
                const cv::Point pin(centre.x + int(std::cos(a) * half.width * 1.3),
                                    centre.y + int(std::sin(a) * half.height * 1.3));
                cv::circle(grey, pin, qMax(2, w / 120), cv::Scalar(215), cv::FILLED, cv::LINE_AA);
            }
        }
    }
    // Bolt holes in the corners of the plate.
    const int br = qMax(3, w / 60);
    for (const cv::Point& p : {cv::Point(mx + 2 * br, my + 2 * br), cv::Point(w - mx - 2 * br, my + 2 * br),
                               cv::Point(mx + 2 * br, h - my - 2 * br), cv::Point(w - mx - 2 * br, h - my - 2 * br)})
        cv::circle(grey, p, br, cv::Scalar(25), cv::FILLED, cv::LINE_AA);

    cv::Mat grey8;
    grey.convertTo(grey8, CV_8U);
    // A faint blue cast of steel under workshop light.
    cv::Mat bgr;
    cv::merge(std::vector<cv::Mat>{grey8 + 8, grey8 + 4, grey8}, bgr);

    for (const Patch& p : qAsConst(m_patches))
        cv::rectangle(bgr, cv::Rect(p.x, p.y, p.w, p.h), p.bgr, cv::FILLED);
    for (const Blob& b : qAsConst(m_blobs))
        cv::circle(bgr, cv::Point(int(std::lround(b.x)), int(std::lround(b.y))), qMax(1, int(std::lround(b.r))),
                   cv::Scalar(b.value, b.value, b.value), cv::FILLED, cv::LINE_AA);
    m_scene = bgr;
}

cv::Mat SimFrameSource::frame(quint64 index)
{
    return m_generator ? generated(index) : fromFiles(index);
}

bool SimFrameSource::isStill() const
{
    return m_generator ? (m_motion == 0 && m_noise <= 0) : m_files.size() <= 1;
}

cv::Mat SimFrameSource::generated(quint64 index)
{
    double dx = m_shiftX, dy = m_shiftY;
    if (m_motion != 0) {
        const double a = 2 * CV_PI * double(index % quint64(m_period)) / m_period;
        dx += m_motion * std::cos(a);
        dy += m_motion * std::sin(a);
    }
    cv::Mat out;
    if (dx != 0 || dy != 0 || m_rotation != 0) {
        cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(m_width / 2.0f, m_height / 2.0f), m_rotation, 1.0);
        m.at<double>(0, 2) += dx;
        m.at<double>(1, 2) += dy;
        cv::warpAffine(m_scene, out, m, m_scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    } else {
        out = m_scene.clone();
    }
    if (m_gain != 1.0)
        out.convertTo(out, CV_8U, m_gain);
    if (m_noise > 0) {
        cv::RNG rng(quint64(m_seed) * 7919u + index + 1);
        cv::Mat noise(out.size(), CV_16SC3);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, m_noise);
        cv::Mat wide;
        out.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(out, CV_8UC3);
    }
    return out;
}

cv::Mat SimFrameSource::fromFiles(quint64 index)
{
    cv::Mat img;
    if (!m_files.isEmpty())
        img = readBgr(m_files.at(int(index % quint64(m_files.size()))));
    if (img.empty())
        return cv::Mat(m_height, m_width, CV_8UC3, cv::Scalar(0, 0, 0));
    if (img.cols != m_width || img.rows != m_height)
        cv::resize(img, img, cv::Size(m_width, m_height), 0, 0, cv::INTER_AREA);
    return img;
}
