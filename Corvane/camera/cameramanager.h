#pragma once
// The one object that knows the cameras: loads the camera plug-ins, asks them
// for their cameras, orders the cameras by the serial numbers remembered in
// "SN.db", asks the operator about a changed camera set, and finds the face
// camera of the face login (also later, by a background search).

#include "camerainterface.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QPluginLoader;

class CameraManager : public QObject
{
    Q_OBJECT
public:
    // Status bits of the ordering step.
    enum : int {
        SN_NOT_FOUND = 0x01,   // at least one saved serial was not found
        SN_FEWER = 0x10,       // fewer cameras found than saved
        SN_MORE = 0x20,        // more cameras found than saved
    };

    CameraManager();
    ~CameraManager() override;

    // The process-wide manager; created by whoever needs it first.
    static CameraManager* getInstance();
    static CameraManager* _instance;

    // Start-up: loadPlugins, loadCameraSN, findCameras, sortCamera, initFaceCamera.
    void init();
    CameraInterface* createCamera(_cameraInfo info);
    void checkCameraCount();
    void findSumulateCameras();
    void findFaceCamera();
    // Writes the saved serials into SN.db on the calling thread (start-up,
    // renumbering before a restart).
    void saveCameraSN();
    // The same handed to the settings store's thread: for the running
    // program, whose GUI thread never waits for the disk.
    void postCameraSN();
    void resetCameraSN();
    void resortCameraSN(QVector<int> order);

    // The single steps of init(), public for the main window's fall-back and tests.
    void loadPlugins();
    void loadCameraSN();
    void findCameras();
    void sortCamera();
    void initFaceCamera();

    // The camera list in display order (camera number k + 1 at position k).
    // The main window reads it and writes back the cameras whose views opened.
    QVector<_cameraInfo> cameraInfos;
    // True while the camera list holds the simulated cameras.
    bool isNoCamera = false;
    // The simulated cameras in the list are the remembered ones (their
    // serials were saved): they are checked like real cameras, without the
    // no-camera question.
    bool simulatedCamerasRemembered() const { return m_simulatedRemembered; }

    int status() const { return m_status; }
    QVector<QString> savedSerials() const { return m_savedSerials; }
    QList<CameraInterface*> plugins() const;
    _cameraInfo faceCameraInfo() const { return m_faceCameraInfo; }
    CameraInterface* faceCamera() const { return m_faceCamera; }
    bool isFaceSearchRunning() const { return m_searchRunning.load(); }

    // The folder whose "Plugins/Cameras" holds the plug-ins; the application's
    // folder unless set (tests).
    void setApplicationFolder(const QString& folder) { m_appFolder = folder; }

    // Runs before a restart or power-off that the camera-count question asks
    // for; the main window installs its FLushAll here.
    void setFlushAllHook(std::function<void()> hook) { m_flushAll = std::move(hook); }
    // Where operation-log records (text, type) go; by default the parameter
    // manager's InsertRecord once the parameter manager exists (tests
    // install their own).
    void setRecordSink(std::function<void(const QString&, const QString&)> sink) { m_recordSink = std::move(sink); }

    // Asks the camera-count question (true: YES). The main window installs a
    // choice box of the screen's size without parent; until then the shared
    // prompt (UserPrompt) asks.
    void setCountQuestionPrompt(std::function<bool(const QString&)> prompt) { m_countQuestion = std::move(prompt); }

    // Seconds the face-camera search waits between rounds (tests shorten it).
    void setFaceSearchIntervalMs(int ms) { m_searchIntervalMs = ms; }

signals:
    void sigFindFaceCamera(CameraInterface* camera);
    void sigFindFaceCamera(cameraInfo info);

private slots:
    void SlotFindFaceCamera(cameraInfo info);

private:
    void runFaceSearch();
    void stopFaceSearch();
    void addRecord(const QString& text, const QString& type);
    void restartDevice(const QStringList& command);
    int orderBySavedSerials(QVector<_cameraInfo>& list, bool log) const;
    void takeRememberedSimulatedCameras();

    QList<QPluginLoader*> m_loaders;
    QList<CameraInterface*> m_plugins;
    _cameraInfo m_faceCameraInfo;
    CameraInterface* m_faceCamera = nullptr;
    QSqlDatabase m_db;
    static bool storeSerials(QSqlDatabase db, const QVector<QString>& serials);
    void noteSavedSerials();
    QSqlQuery m_query;
    QVector<QString> m_savedSerials;
    int m_status = 0;
    bool m_simulatedRemembered = false;

    QString m_appFolder;
    std::function<void()> m_flushAll;
    std::function<void(const QString&, const QString&)> m_recordSink;
    std::function<bool(const QString&)> m_countQuestion;

    // The plug-in list is read by the face-camera search while start-up fills it.
    mutable QMutex m_pluginMutex;

    std::thread m_searchThread;
    std::mutex m_searchMutex;
    std::condition_variable m_searchWake;
    std::atomic<bool> m_searchStop{false};
    std::atomic<bool> m_searchRunning{false};
    std::atomic<bool> m_faceCameraCreated{false};
    int m_searchIntervalMs = 1000;
};
