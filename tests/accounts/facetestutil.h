#pragma once
// What the face tests share: the committed face pictures, the models (Debian's
// landmark model and the network generated into the build tree) linked into
// a working folder under their install names, and a driver for the modal
// dialogs whose steps may wait for a condition.

#include "facerecognize.h"
#include "modaldriver.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>

namespace facetest {

inline QString fixture(const QString& name)
{
    return QStringLiteral(FACE_FIXTURES "/") + name;
}

// A committed picture as 8-bit BGR, stretched to the frame size when given.
inline cv::Mat picture(const QString& name, const cv::Size& frame = cv::Size())
{
    cv::Mat m = cv::imread(fixture(name).toStdString(), cv::IMREAD_COLOR);
    if (!m.empty() && frame.area() > 0)
        cv::resize(m, m, frame, 0, 0, cv::INTER_AREA);
    return m;
}

// The central half of the width, full height: what the face dialog looks at.
inline cv::Mat centreHalf(const cv::Mat& frame)
{
    return frame(cv::Rect(frame.cols / 4, 0, frame.cols / 2, frame.rows)).clone();
}

inline QString landmarkModel()
{
    return QStringLiteral(FACE_LANDMARK_MODEL);
}

inline QString testNetwork()
{
    return QStringLiteral(FACE_TEST_NETWORK);
}

// Both models under their install names in folder (links: the landmark
// model is large).
inline bool linkModels(const QString& folder)
{
    const QString shape = folder + QLatin1Char('/') + QLatin1String(FaceRecognize::kShapeModelFile);
    const QString net = folder + QLatin1Char('/') + QLatin1String(FaceRecognize::kNetworkModelFile);
    QFile::remove(shape);
    QFile::remove(net);
    return QFile::link(landmarkModel(), shape) && QFile::link(testNetwork(), net);
}

// The first bytes of a file, as a power cut or a broken download leaves it.
inline bool writeTruncated(const QString& source, const QString& target, qint64 bytes)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write(in.read(bytes)) == qMin(bytes, in.size());
}

inline double distance(const QVector<double>& a, const QVector<double>& b, int offsetA = 0, int offsetB = 0)
{
    double sum = 0;
    for (int i = 0; i < FaceRecognize::kDescriptorSize; ++i) {
        const double d = a.at(offsetA + i) - b.at(offsetB + i);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The recogniser's results, recorded on the thread of the recorder (the
// signals come from the job's thread).
class ResultRecorder : public QObject
{
public:
    struct Result
    {
        QVector<double> descriptors;
        QVector<QRect> faces;
        cv::Mat image;
    };
    explicit ResultRecorder(FaceRecognize* recognizer)
    {
        // Direct first: the thread is known before the queued copy arrives.
        connect(recognizer, &FaceRecognize::sigRecognizeData, this,
                [this] { emitter = QThread::currentThread(); }, Qt::DirectConnection);
        connect(recognizer, &FaceRecognize::sigRecognizeData, this,
                [this](const QVector<double>& d, const QVector<QRect>& f, const cv::Mat& image) {
                    results.append({d, f, image});
                    order << QStringLiteral("data");
                },
                Qt::QueuedConnection);
        connect(recognizer, &FaceRecognize::sigFacePosition, this,
                [this](const QVector<QRect>& f) {
                    positions.append(f);
                    order << QStringLiteral("position");
                },
                Qt::QueuedConnection);
    }
    QVector<Result> results;
    QVector<QVector<QRect>> positions;
    QStringList order;
    QThread* emitter = nullptr;
};

// Steps that may wait for a condition: a dialog no step expects counts as
// unexpected after 200 polls.
using ModalDriver = dialogtest::ModalDriver;

} // namespace facetest
