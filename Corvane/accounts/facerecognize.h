#pragma once
// The face recogniser: finds the frontal faces of an image, locates 68
// landmarks on each, cuts an aligned face chip and turns it into a 128-value
// descriptor. One job at a time on the global thread pool; the results come
// back as signals from the job's thread, so receivers connect them queued.
//
// The face library's types stay inside facerecognize.cpp, the one source
// file that includes it.

#include "camerainterface.h" // cv::Mat as a queued signal argument

#include <QFuture>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

#include <opencv2/core.hpp>

class FaceRecognize : public QObject
{
    Q_OBJECT
public:
    // The published model files, relative to the install folder (the
    // working directory).
    static const char* const kShapeModelFile;
    static const char* const kNetworkModelFile;
    // Values per face in a descriptor.
    static constexpr int kDescriptorSize = 128;

    explicit FaceRecognize(QObject* parent = nullptr);
    // Waits for a running job.
    ~FaceRecognize() override;

    // Loads the detector and both models. A missing or unreadable file
    // leaves the recogniser unloaded (no job ever starts) and is logged once,
    // naming the file and the reason; nothing is thrown.
    bool init(const QString& shapeModel = QLatin1String(kShapeModelFile),
              const QString& networkModel = QLatin1String(kNetworkModelFile));
    bool isModelLoaded() const { return m_isModelLoaded; }
    // A job is running; images that come meanwhile are dropped.
    bool isBusy() const { return m_isWork.load(); }

    // Milliseconds spent in each step of one image.
    struct StageTimes
    {
        double detectMs = 0;
        double landmarksMs = 0; // landmarks and face chip, every face
        double networkMs = 0;   // every face
    };
    // The job's work, run synchronously on the calling thread: faces and
    // descriptors of an 8-bit 3-channel BGR image. False (and nothing
    // filled) when the models are not loaded, the image does not fit or the
    // face library failed. Never while a job runs: they share the models.
    bool describe(const cv::Mat& bgr, QVector<double>& descriptors, QVector<QRect>& faces,
                  StageTimes* times = nullptr);

public slots:
    // Starts a job on a copy of the image unless one is running or the
    // image is not 8-bit 3-channel BGR.
    void face_recognize(const cv::Mat& image);

signals:
    // Once per job that did its work: 128 values per face, face after face;
    // the faces in the detector's order; the image worked on.
    void sigRecognizeData(const QVector<double>& descriptors, const QVector<QRect>& faces, const cv::Mat& image);
    // After sigRecognizeData, for a job that found at least one face.
    void sigFacePosition(const QVector<QRect>& faces);

private:
    void runJob(const cv::Mat& image);

    struct Models;
    std::unique_ptr<Models> m_models;
    bool m_isModelLoaded = false;
    std::atomic<bool> m_isWork{false};
    QFuture<void> m_job;
    bool m_refusalLogged = false;
};

// Peak signal-to-noise ratio of two images in dB over their first three
// channels: +infinity for identical images, 0 ("not still") for images that
// are empty or differ in size or type.
double GetPSNR(const cv::Mat& a, const cv::Mat& b);
