#pragma once
// Where a simulated camera's frames come from: a folder of pictures cycled in
// name order (or one picture), or a deterministic generator of a textured
// mould scene with optional shift, rotation, defect blobs, colour patches,
// gain, noise and a slow motion. Same description and frame index: same
// frame, on every machine.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

class SimFrameSource
{
public:
    // description: {"folder": path} | {"image": path} | {"generator": {...}};
    // relative paths are taken from baseDir. Anything else: the generator
    // with its defaults.
    SimFrameSource(const QJsonObject& description, const QString& baseDir, int width, int height);

    // Frame number index as 8-bit BGR of the camera's size.
    cv::Mat frame(quint64 index);
    // True when every index gives the same frame (no drift, no noise, at
    // most one picture): a camera may deliver the frame it made last time.
    bool isStill() const;

    QJsonObject description() const { return m_description; }

private:
    struct Blob { double x, y, r; int value; };
    struct Patch { int x, y, w, h; cv::Scalar bgr; };

    cv::Mat generated(quint64 index);
    cv::Mat fromFiles(quint64 index);
    void buildScene();

    QJsonObject m_description;
    int m_width;
    int m_height;

    // files
    QStringList m_files;

    // generator
    bool m_generator = true;
    unsigned m_seed = 1;
    double m_shiftX = 0, m_shiftY = 0, m_rotation = 0;
    double m_gain = 1.0, m_noise = 0;
    double m_motion = 0;     // amplitude in pixels of the circular drift
    int m_period = 40;       // frames per drift circle
    QVector<Blob> m_blobs;
    QVector<Patch> m_patches;
    cv::Mat m_scene;         // the still scene with blobs and patches
};
