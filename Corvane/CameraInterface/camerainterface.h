#pragma once
// The camera plug-in interface. Every camera reaches the monitor through a
// plug-in whose root object implements this interface; the same class is the
// plug-in's factory (PluginName, CameraKind, EnumCameras, CreateCamera) and a
// camera (everything else). The order of the virtual operations is fixed:
// plug-ins built elsewhere rely on the vtable layout, so never reorder them.
//
// This header and its meta-object live in one shared library that the
// application and every plug-in link, so there is exactly one meta-object.

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include <opencv2/core.hpp>

#include <cstring>

#if defined(CAMERAINTERFACE_LIBRARY)
#define CAMERAINTERFACE_EXPORT Q_DECL_EXPORT
#else
#define CAMERAINTERFACE_EXPORT Q_DECL_IMPORT
#endif

#define CameraInterface_iid "com.zel.corvane.camerainterface"
// Dynamic property of a camera object (see GrabImage).
#define kGrabOnAnyThread "grabImageOnAnyThread"
// The plug-in family of the analog (face) camera.
#define CameraAnalog_PluginName "com.zel.corvane.camerainterface.CameraAnalog"

// One camera as a plug-in reports it. Plain value type, copied whole.
struct CAMERAINTERFACE_EXPORT _cameraInfo
{
    int nReserved1 = -1;            // plug-in data, copied unread
    int nReserved2 = -1;            // plug-in data, copied unread
    QString strType;                // the PluginName() of the reporting plug-in; empty: placeholder
    char szSerialNumber[256];       // NUL-terminated UTF-8
    char szReserved[32];            // plug-in data, copied unread
    QJsonObject jsonProperties;     // extra properties ("is_face_recongnize")
    QString strReserved;            // plug-in data, copied unread

    _cameraInfo()
    {
        std::memset(szSerialNumber, 0, sizeof(szSerialNumber));
        std::memset(szReserved, 0, sizeof(szReserved));
    }

    // The serial text up to the first zero byte, read as UTF-8.
    QString serialNumber() const;
    // Stores at most 255 bytes of UTF-8 (cut at a character boundary) and a NUL.
    void setSerialNumber(const QString& serial);
    // True when the extra properties mark the face camera of the face login.
    bool isFaceCamera() const;
    // A placeholder (no reporting plug-in).
    bool isEmpty() const { return strType.isEmpty(); }
};
typedef _cameraInfo cameraInfo;

// Trigger mode given to SetTriggerMode.
enum CAMERA_TRIG_MODE
{
    CAMERA_TRIG_SOFT = 1,      // one frame per SoftTrigger call
    CAMERA_TRIG_EXTERNAL = 2,  // back to the camera's external trigger input
};

class CAMERAINTERFACE_EXPORT CameraInterface : public QObject
{
    Q_OBJECT
public:
    explicit CameraInterface(QObject* parent = nullptr);
    ~CameraInterface() override;

signals:
    void sigCaptureCompleted(const cv::Mat& frame);
    void sigCameraLost();
    void sigCameraRestart();

public:
    /* 1 */ virtual bool Open() = 0;
    /* 2 */ virtual void Close() = 0;
    /* 3 */ virtual void StartGrab() = 0;
    /* 4 */ virtual void StopGrab() = 0;
    /* 5 */ virtual void OnCameraLost() = 0;
    /* 6 */ virtual bool Reconnect() = 0;
    /* 7 */ virtual void Reserved7() = 0;       // no caller; keeps its place
    /* 8 */ virtual void ApplySettings(const QJsonObject& settings) = 0;
    /* 9 */ virtual void SetExposeTime(int value) = 0;
    /* 10 */ virtual void SetGain(int value) = 0;
    /* 11 */ virtual void SetSharp(int value) = 0;
    /* 12 */ virtual void SetContrast(int value) = 0;
    /* 13 */ virtual void SetGamma(int value) = 0;
    /* 14 */ virtual void Reserved14() = 0;     // no caller; keeps its place
    /* 15 */ virtual void SetWDR(bool on) = 0;
    /* 16 */ virtual void GetExposeTimeRange(int* min, int* max) = 0;
    /* 17 */ virtual void GetGainRange(int* min, int* max) = 0;
    /* 18 */ virtual void GetSharpRange(int* min, int* max) = 0;
    /* 19 */ virtual void GetContrastRange(int* min, int* max) = 0;
    /* 20 */ virtual void GetGammaRange(int* min, int* max) = 0;
    /* 21 */ virtual void GetSaturationRange(int* min, int* max) = 0;
    /* 22 */ virtual void SetHMirror(bool on) = 0;
    /* 23 */ virtual void SetVMirror(bool on) = 0;
    /* 24 */ virtual void OnceWhiteBalance() = 0;
    /* 25 */ virtual void Reserved25() = 0;     // no caller; keeps its place
    /* 26 */ virtual void SetColorMode(bool color) = 0;
    /* 27 */ virtual bool IsColor() = 0;
    /* 28 */ virtual void SetSpeed(int speed) = 0;
    /* 29 */ virtual void SetParam(const QVariant& value, int id) = 0;
    /* 30 */ virtual void GetParam(const QVariant& in, QVariant& out, int id) = 0;
    /* 31 */ virtual void GetFPS(int* fps) = 0;
    /* 32 */ virtual void SetExternalTrigger(bool on) = 0;
    /* 33 */ virtual void SetTriggerMode(CAMERA_TRIG_MODE mode) = 0;
    /* 34 */ virtual void SoftTrigger() = 0;
    /* 35 */ virtual void GetSize(int* width, int* height) = 0;
    /* 36 */ virtual QString PluginName() = 0;
    /* 37 */ virtual void Reserved37() = 0;     // no caller; keeps its place
    // Called on the GUI thread, unless the camera object carries the dynamic
    // property kGrabOnAnyThread set true: then the monitor may call it on
    // other threads, for different camera objects at the same time (never
    // for one object twice at once).
    /* 38 */ virtual bool GrabImage(char* buffer) = 0;
    /* 39 */ virtual void GetDefaultSettings(QJsonObject& settings, int cameraIndex) = 0;
    /* 40 */ virtual QVector<_cameraInfo> EnumCameras() = 0;
    /* 41 */ virtual void Reserved41() = 0;     // no caller; keeps its place
    /* 42 */ virtual CameraInterface* CreateCamera(_cameraInfo info) = 0;
    /* 43 */ virtual int CameraKind() = 0;
    /* 44 */ virtual bool IsOpen() = 0;
    /* 45 */ virtual void Reserved45() = 0;     // no caller; keeps its place
    /* 46 */ virtual bool IsUseFaceRecongnize();
};

Q_DECLARE_INTERFACE(CameraInterface, CameraInterface_iid)
Q_DECLARE_METATYPE(_cameraInfo)
Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(CAMERA_TRIG_MODE)

// Camera kinds (CameraKind): 0 simulated; any other value is a real camera;
// the bit of value 2 marks an infrared camera.
constexpr int CAMERA_KIND_SIMULATED = 0;
constexpr int CAMERA_KIND_INFRARED_BIT = 2;

// Registers cameraInfo, cv::Mat and CAMERA_TRIG_MODE for queued signals.
// Safe to call any number of times from any thread.
CAMERAINTERFACE_EXPORT void registerCameraMetaTypes();
