#pragma once
// Simulated cameras for machines without camera hardware and for tests.
//
// One plug-in root object (SimCamera without a camera state) is the factory;
// it owns a SimHub: the configuration read from the JSON file beside the
// plug-in, the state of each configured camera, a thread of its own that
// produces frames and carries out control requests, the control socket on
// a thread of its own, and the journal of calls. The camera objects it
// creates are SimCameras bound to one camera state.

#include "camerainterface.h"
#include "diskqueue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QThread>
#include <QVector>

#include <memory>

class QTimer;
class SimCamera;
class SimControlServer;
class SimFrameSource;
struct SimControlLink;

// Which of the three plug-ins this build is.
enum class SimVariant { Real, Virtual, Analog };

struct SimCameraState
{
    // configuration
    QString serial;
    int width = 640;
    int height = 480;
    bool colorCapable = true;
    int kind = 1;
    int fps = 10;
    int openFailures = 0;        // Open calls still to fail; -1: every call fails
    bool present = true;         // listed by EnumCameras
    bool face = false;           // "is_face_recongnize"
    bool push = false;           // frames also go out through sigCaptureCompleted
    int index = 0;               // position in the configuration
    QJsonObject defaults;        // factory values for GetDefaultSettings
    QJsonObject ranges;          // {"exposeTime": [min, max], ...}

    // link and acquisition
    bool open = false;
    bool grabbing = false;
    bool lost = false;           // the device is gone (control "lose")
    bool linkDown = false;       // lost and not yet reconnected
    bool colorMode = true;       // asked for by SetColorMode
    bool colorOpen = true;       // in force since Open: callers size their buffers by it
    bool external = false;       // frames follow the external trigger input
    bool soft = false;           // software trigger mode
    bool hMirror = false;
    bool vMirror = false;
    int temperature = 0;
    QHash<QPair<int, int>, int> roiTemperatures;
    QJsonObject settings;        // the last ApplySettings and single setters

    // frames (frame source only touched on the hub's thread)
    std::unique_ptr<SimFrameSource> source;
    quint64 frameIndex = 0;      // frames made so far
    quint64 seq = 0;             // number of the newest frame; 0: none yet
    cv::Mat latest;              // newest frame in the delivered layout
    // A still source's last delivered frame and the layout it was made for
    // (hub's thread only): the same frame again costs no warp or conversion.
    cv::Mat stillFrame;
    int stillLayout = -1;
    QVector<qint64> frameTimes;  // monotonic stamps of the last second's frames

    bool freeRunning() const { return open && grabbing && !linkDown && !external && !soft; }
    bool acquiring() const { return open && grabbing && !linkDown; }
};

// The journal of calls. The calls come from the monitor's threads, the GUI
// thread's mould cycle among them, which must never wait for the disk: a call
// only hands its line to the journal's own writer (diskqueue.h), which writes
// it as soon as the disk takes it, in order. While the disk stalls, lines
// that find the writer's queue full are dropped, and a "dropped" line with
// their count follows once the disk takes writes again.
class SimJournal
{
public:
    static constexpr qint64 kDefaultLimit = 8 * 1024 * 1024;
    // What may wait for the disk, at most.
    static constexpr qint64 kQueueBytes = 1024 * 1024;

    SimJournal();
    // limit: bytes a journal file may reach before it starts again (see rotate).
    void setPath(const QString& path, qint64 limit = kDefaultLimit);
    void write(const QString& serial, const QString& operation, const QString& args = QString(),
               const QString& result = QString());
    // Waits until every line handed over so far is in the file; false when
    // timeoutMs passed first.
    bool settle(int timeoutMs);

private:
    struct File;
    static QByteArray line(const QString& serial, const QString& operation, const QString& args,
                           const QString& result);

    std::shared_ptr<File> m_file; // the writer's
    DiskQueue m_queue;
};

class SimHub : public QObject
{
    Q_OBJECT
public:
    SimHub(SimVariant variant, const QString& pluginDir);
    ~SimHub() override;

    QString pluginName() const { return m_pluginName; }
    int kind() const { return m_kind; }
    SimJournal& journal() { return m_journal; }
    QMutex& mutex() { return m_mutex; }
    QString controlPath() const { return m_controlPath; }

    QVector<_cameraInfo> enumerate();
    std::shared_ptr<SimCameraState> state(const QString& serial);

    void attach(SimCamera* camera);
    void detach(SimCamera* camera);

    // Thread-safe requests, carried out on the hub's thread.
    void requestFrame(const QString& serial);     // software trigger
    void refreshTimer(const QString& serial);     // acquisition state changed

    void stop();

    // What the loading thread waits, at most, for the control socket to be
    // set up, and the end of the plug-in for it to be removed (see startControl).
    static constexpr int kControlWaitMs = 2000;

private:
    friend class SimCamera;
    friend struct SimControlLink;
    void readConfig(const QString& pluginDir);
    void startControl();
    void stopControl();
    void produce(const std::shared_ptr<SimCameraState>& st);
    void updateTimer(const std::shared_ptr<SimCameraState>& st);
    QString command(const QString& line);
    QList<SimCamera*> camerasOf(const QString& serial);

    SimVariant m_variant;
    QString m_pluginName;
    int m_kind = 1;
    QString m_baseDir;
    QString m_controlPath;

    QMutex m_mutex;   // guards every camera state and the camera list
    QVector<std::shared_ptr<SimCameraState>> m_states;
    QList<SimCamera*> m_cameras;

    SimJournal m_journal;
    QThread m_thread;
    QObject* m_worker = nullptr;          // lives on m_thread
    QHash<QString, QTimer*> m_timers;     // live on m_thread
    // The control socket's thread and server (living there); the thread is
    // left behind, never destroyed, when the disk holds it past the end.
    QThread* m_controlThread = nullptr;
    SimControlServer* m_control = nullptr;
    std::shared_ptr<SimControlLink> m_controlLink;
    QElapsedTimer m_clock;
};

class SimCamera : public CameraInterface
{
    Q_OBJECT
    Q_INTERFACES(CameraInterface)
public:
    // The plug-in's root object.
    explicit SimCamera(SimVariant variant, QObject* parent = nullptr);
    // A camera object.
    SimCamera(SimHub* hub, std::shared_ptr<SimCameraState> state);
    ~SimCamera() override;

    bool Open() override;
    void Close() override;
    void StartGrab() override;
    void StopGrab() override;
    void OnCameraLost() override;
    bool Reconnect() override;
    void Reserved7() override;
    void ApplySettings(const QJsonObject& settings) override;
    void SetExposeTime(int value) override;
    void SetGain(int value) override;
    void SetSharp(int value) override;
    void SetContrast(int value) override;
    void SetGamma(int value) override;
    void Reserved14() override;
    void SetWDR(bool on) override;
    void GetExposeTimeRange(int* min, int* max) override;
    void GetGainRange(int* min, int* max) override;
    void GetSharpRange(int* min, int* max) override;
    void GetContrastRange(int* min, int* max) override;
    void GetGammaRange(int* min, int* max) override;
    void GetSaturationRange(int* min, int* max) override;
    void SetHMirror(bool on) override;
    void SetVMirror(bool on) override;
    void OnceWhiteBalance() override;
    void Reserved25() override;
    void SetColorMode(bool color) override;
    bool IsColor() override;
    void SetSpeed(int speed) override;
    void SetParam(const QVariant& value, int id) override;
    void GetParam(const QVariant& in, QVariant& out, int id) override;
    void GetFPS(int* fps) override;
    void SetExternalTrigger(bool on) override;
    void SetTriggerMode(CAMERA_TRIG_MODE mode) override;
    void SoftTrigger() override;
    void GetSize(int* width, int* height) override;
    QString PluginName() override;
    void Reserved37() override;
    bool GrabImage(char* buffer) override;
    void GetDefaultSettings(QJsonObject& settings, int cameraIndex) override;
    QVector<_cameraInfo> EnumCameras() override;
    void Reserved41() override;
    CameraInterface* CreateCamera(_cameraInfo info) override;
    int CameraKind() override;
    bool IsOpen() override;
    void Reserved45() override;
    bool IsUseFaceRecongnize() override;

    QString serial() const;

private:
    void journal(const QString& op, const QString& args = QString(), const QString& result = QString());
    void setting(const char* key, const QJsonValue& value);
    void range(const char* key, int defMin, int defMax, int* min, int* max, const char* op);
    friend class SimHub;

    std::unique_ptr<SimHub> m_ownHub;    // root object only
    SimHub* m_hub = nullptr;
    std::shared_ptr<SimCameraState> m_state;   // camera objects only
    quint64 m_delivered = 0;                   // seq of the last frame GrabImage copied
};
