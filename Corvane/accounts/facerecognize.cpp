#include "facerecognize.h"

#include "facenetwork_p.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

const char* const FaceRecognize::kShapeModelFile = "shape_predictor_68_face_landmarks.dat";
const char* const FaceRecognize::kNetworkModelFile = "dlib_face_recognition_resnet_model_v1.dat";

struct FaceRecognize::Models
{
    dlib::frontal_face_detector detector;
    dlib::shape_predictor predictor;
    facenet::anet_type net;
    dlib::matrix<float, 0, 1> output; // the network's values of the last chip
};

namespace {

// A model that cannot be used is reported once per file (as named) and
// reason, so that accounts started again in one process do not repeat it.
void reportUnusableModel(const QString& path, const QString& reason)
{
    static QMutex mutex;
    static QSet<QString> reported;
    QMutexLocker lock(&mutex);
    const QString key = path + QLatin1Char('\n') + reason;
    if (reported.contains(key))
        return;
    reported.insert(key);
    qWarning().noquote() << "face login unavailable: model" << path << "cannot be used:" << reason;
}

// The face library's messages run over several lines; the log keeps one.
QString oneLine(const char* text)
{
    return QString::fromLocal8Bit(text).simplified();
}

// Whether a model file can be read; the reason when it cannot.
bool checkModelFile(const QString& path, QString& reason)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        reason = QStringLiteral("no such file");
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        reason = QStringLiteral("not a readable file");
        return false;
    }
    return true;
}

// Reads one model file into target; false with the reason when it cannot.
template <typename Model>
bool loadModel(const QString& path, Model& target, QString& reason)
{
    try {
        dlib::deserialize(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString()) >> target;
        return true;
    } catch (const std::exception& e) {
        reason = oneLine(e.what());
    } catch (...) {
        reason = QStringLiteral("unknown failure while reading");
    }
    return false;
}

QRect toQRect(const dlib::rectangle& r)
{
    if (r.is_empty())
        return QRect();
    return QRect(int(r.left()), int(r.top()), int(r.right() - r.left() + 1), int(r.bottom() - r.top() + 1));
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Clears the busy flag when the job ends, however it ends.
class BusyGuard
{
public:
    explicit BusyGuard(std::atomic<bool>& flag) : m_flag(flag) {}
    ~BusyGuard() { m_flag.store(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::atomic<bool>& m_flag;
};

} // namespace

FaceRecognize::FaceRecognize(QObject* parent) : QObject(parent), m_models(std::make_unique<Models>())
{
    registerCameraMetaTypes();
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<QVector<QRect>>("QVector<QRect>");
}

FaceRecognize::~FaceRecognize()
{
    // The job uses the models and emits from this object.
    m_job.waitForFinished();
}

bool FaceRecognize::init(const QString& shapeModel, const QString& networkModel)
{
    m_job.waitForFinished();
    m_isModelLoaded = false;
    // Both files are looked at before the large landmark model is read, and
    // before the detector is built (about a second of processor time).
    bool present = true;
    QString reason;
    for (const QString& path : {shapeModel, networkModel}) {
        if (!checkModelFile(path, reason)) {
            reportUnusableModel(path, reason);
            present = false;
        }
    }
    if (!present)
        return false;
    auto loaded = std::make_unique<Models>();
    loaded->detector = dlib::get_frontal_face_detector();
    if (!loadModel(shapeModel, loaded->predictor, reason)) {
        reportUnusableModel(shapeModel, reason);
        return false;
    }
    if (!loadModel(networkModel, loaded->net, reason)) {
        reportUnusableModel(networkModel, reason);
        return false;
    }
    m_models = std::move(loaded);
    m_isModelLoaded = true;
    return true;
}

void FaceRecognize::face_recognize(const cv::Mat& image)
{
    if (!m_isModelLoaded)
        return;
    if (image.empty() || image.type() != CV_8UC3) {
        if (!m_refusalLogged) {
            m_refusalLogged = true;
            qWarning().noquote() << "face recognition refuses an image that is not 8-bit 3-channel BGR (type"
                                 << image.type() << "size" << image.cols << "x" << image.rows << ")";
        }
        return;
    }
    if (m_isWork.exchange(true))
        return; // dropped: one job at a time, no queue
    // The job gets pixels of its own, whatever the caller does with its image.
    const cv::Mat copy = image.clone();
    m_job = QtConcurrent::run(QThreadPool::globalInstance(), [this, copy] { runJob(copy); });
}

void FaceRecognize::runJob(const cv::Mat& image)
{
    BusyGuard guard(m_isWork);
    qDebug() << "start find face";
    QVector<double> descriptors;
    QVector<QRect> faces;
    if (!describe(image, descriptors, faces))
        return; // logged; the next still image tries again
    if (faces.isEmpty())
        qDebug() << "not find face, match fail";
    else
        qDebug() << "find face count: " << faces.size();
    emit sigRecognizeData(descriptors, faces, image);
    if (!faces.isEmpty())
        emit sigFacePosition(faces);
}

bool FaceRecognize::describe(const cv::Mat& bgr, QVector<double>& descriptors, QVector<QRect>& faces,
                             StageTimes* times)
{
    descriptors.clear();
    faces.clear();
    if (!m_isModelLoaded || bgr.empty() || bgr.type() != CV_8UC3)
        return false;
    StageTimes spent;
    QVector<double> values;
    QVector<QRect> found;
    try {
        const dlib::cv_image<dlib::bgr_pixel> view(bgr);
        QElapsedTimer clock;
        clock.start();
        const std::vector<dlib::rectangle> detections = m_models->detector(view);
        spent.detectMs = msSince(clock);
        for (const dlib::rectangle& d : detections) {
            found.append(toQRect(d));
            clock.restart();
            const dlib::full_object_detection shape = m_models->predictor(view, d);
            dlib::matrix<dlib::rgb_pixel> chip;
            dlib::extract_image_chip(view, dlib::get_face_chip_details(shape, facenet::kChipSize, facenet::kChipPadding),
                                     chip);
            spent.landmarksMs += msSince(clock);
            clock.restart();
            m_models->output = m_models->net(chip);
            spent.networkMs += msSince(clock);
            for (long i = 0; i < m_models->output.size(); ++i)
                values.append(double(m_models->output(i)));
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "face recognition failed:" << oneLine(e.what());
        return false;
    } catch (...) {
        qWarning() << "face recognition failed: unknown failure";
        return false;
    }
    descriptors = values;
    faces = found;
    if (times)
        *times = spent;
    return true;
}

double GetPSNR(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() || b.empty() || a.size() != b.size() || a.type() != b.type())
        return 0.0;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    diff.convertTo(diff, CV_32F);
    diff = diff.mul(diff);
    const cv::Scalar sums = cv::sum(diff);
    const double sse = sums[0] + sums[1] + sums[2];
    if (sse <= 1e-10)
        return std::numeric_limits<double>::infinity();
    const double mse = sse / (double(a.channels()) * double(a.total()));
    return 10.0 * std::log10(65025.0 / mse);
}
