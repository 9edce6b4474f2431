#pragma once
// The full-screen production window: it builds the camera views, the I/O
// port object, the Modbus server, the screens, the image folders and the
// timers, fills the mould cycle's service interfaces with them and forwards
// the cycle's names to the engine (MouldCycle). Layout and zoom of the views
// are in mojuwizard_layout.cpp, the window's own screens, timers and operator
// actions in mojuwizard_screens.cpp.
//
// Everything here runs on the GUI thread.

#include "mainglobals.h" // numCamera and the other main-window values
#include "camerainterface.h"
#include "mouldcycle.h"
#include "viewlayout.h"

#include <QDir>
#include <QHostAddress>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class CammerWidget;
class ColorButton;
class ControlPort;
class ControlPortCycleIO;
class CustomIONameWidget;
class FitLabel;
class FloatSlider;
class IndexButton;
class IOPageHost;
class IOStatusWidget;
class IOWidget;
class ModbusCycleRegisters;
class ModbusServer;
class QTimer;
class WindowCycleUi;
class WindowDrawROI;
class WindowViewHost;
class AlarmWidget;
class DrawROIWidget;
class EditorCycleUi;
class WindowWidgetHost;
class WindowSettingsHost;
class WizardParaWidget;

// One export category of the settings dialog: display name and path key.
struct stru_pathMap
{
    QString name;
    QString path;
};

// Where the window finds the machine. The defaults are the device's own: the
// I/O board on "/dev/ttyS<isCom>" and the Modbus server on port 502 of every
// address. A run on a development machine or in a test points them elsewhere
// (fromEnvironment: CORVANE_IO_DEVICE, CORVANE_MODBUS_PORT).
struct MainWindowOptions
{
    QString ioDevice;
    quint16 modbusPort = 502;
    QHostAddress modbusAddress = QHostAddress::Any;
    static MainWindowOptions fromEnvironment();
};

class RiDoWizard : public QWidget
{
    Q_OBJECT
public:
    explicit RiDoWizard(QWidget* parent = nullptr);
    explicit RiDoWizard(const MainWindowOptions& options, QWidget* parent = nullptr);
    ~RiDoWizard() override;

    MouldCycle* cycle() const { return m_cycle.get(); }
    ControlPort* controlPort() const { return m_port.get(); }
    // Start-up's step after the window: starts the I/O thread, and from then
    // on Modbus client writes reach the cycle (those that arrived earlier are
    // handed over now, in their order).
    void startIOThread();
    // True once the window is complete and the I/O thread runs.
    bool isReady() const { return m_ready; }
    const MainWindowOptions& options() const { return m_options; }
    // The ROI and template editor panel (roiEditor) and its alarm bar (alarmBar).
    DrawROIWidget* roiPanel() const { return m_roiPanel; }
    AlarmWidget* alarmWidget() const { return m_alarmWidget; }
    // The one host of every camera view.
    WindowViewHost* viewHost() const { return m_viewHost.get(); }
    QTimer* backlightTimer() const { return m_backlightTimer; }
    QTimer* logoutTimer() const { return m_logoutTimer; }
    QTimer* drawHintTimer() const { return m_drawHintTimer; }
    // The permission service every guarded operation of the window asks.
    CyclePermissions* permissions() const { return m_perms; }
    // The settings dialog (settingsDialog as its own class).
    WizardParaWidget* settingsWidget() const { return m_settings; }

    // ---- members the views, the editor and the dialogs read and write
    CammerWidget* cameraViews[8] = {};
    QWidget* roiEditor = nullptr;
    QWidget* settingsDialog = nullptr;
    IOStatusWidget* ioStatus = nullptr;
    IndexButton* buttonBar = nullptr;
    QWidget* helpWidget = nullptr;
    // The camera-numbering dialog and the hardware list of the settings
    // screens (wireSettings).
    QWidget* changeCameraDialog = nullptr;
    // The I/O name dialog edits the names of the settings dialog's
    // multi-output mapping page (ioPage), built from the live settings;
    // leaving either returns to the settings dialog (setIOPageHost).
    CustomIONameWidget* ioNameDialog = nullptr;
    IOWidget* ioPage = nullptr;
    QWidget* hardwareDialog = nullptr;
    QWidget* alarmBar = nullptr;
    ModbusServer* modbusServer = nullptr;
    ColorButton* helpButton = nullptr;
    FitLabel* versionLabel = nullptr;
    FitLabel* modeLabel = nullptr;
    FitLabel* statusLabel = nullptr;
    FloatSlider* zoomSlider = nullptr;
    int shownView = 0;
    double zoomOffsetX = 0.0;
    double zoomOffsetY = 0.0;
    double zoomScale = 1.0;
    QPoint zoomAnchor;
    quint32 pixelReadout = 0;
    QPoint dragPoint;
    QDir alarmDirs[8][8][2];
    QDir recordDir;
    QString firstStartDate;
    QVector<QRgb> greyTable;
    QString exportAllName;
    QString exportAllPath;
    QList<stru_pathMap> exportCategories;
    int displayOff = 0;
    int drawShape = 0;
    char copyAreaArmed = 0;
    char freeHandOn = 0;

    // ---- layout and zoom (mojuwizard_layout.cpp)
    void updateMScale(int x, int y);
    void showhideMscale();
    void showhideMscale(bool visible);
    ZoomState zoom() const { return ZoomState{zoomOffsetX, zoomOffsetY, zoomScale}; }

    // ---- screens and operator actions (mojuwizard_screens.cpp)
    void BackTrain();
    void CameraSetSpeed();
    QStringList getPathContext() const;
    QStringList getExportPathByContext(const QStringList& chosen) const;
    void showhideHelp(bool visible);
    void showhideVersion(bool visible);
    // The caption of the mode label for an I/O mode ("sysFun") in the current language.
    static QString modeCaption(int mode);
    // Where the captions of the lower right corner (status, mode, version,
    // top to bottom) and the zoom slider go on a screen of that size.
    static QVector<QRect> cornerCaptionBoxes(const QSize& screen);
    static QRect zoomSliderBox(const QSize& screen);
    // The editors (settings, ROI editor, camera numbering, I/O names) are all hidden.
    bool editorsClosed() const;
    // The settings dialog that shows the mapping page and the I/O name dialog
    // and to which they return (null: none).
    void setIOPageHost(IOPageHost* host);

    // ---- handlers of the neighbours' status signals (connected by the wire functions)
    void onDataExportStarted();
    void onDataExportFinished();
    void onStatisticsExportProgress(int total, int done);
    // The image copier's disk came or went: the strip's disk icon follows.
    // The operation record and the lost-disk warning are the image layer's
    // (wireImageSaving connects them once for the process).
    void onImageDiskChanged(bool present);
    // A login (true) or logout of an account; the empty account (type 0) is not recorded.
    void onAccountChanged(const QString& name, int type, bool login);

public slots:
    // ---- layout and zoom
    void ChangeCammer();
    void MScale(float factor);
    void MScaleSetToMin();

    // ---- screens, timers and operator actions
    void SlotSystemPara();
    void SlotAdjustArea();
    void SlotShowAlarmImgae();
    void SlotReTrain();
    void SlotHelp();
    void SlotReturn();
    void SlotMuliManualTrig(int index);
    void SlotShowStatistics();
    void FLushAll();
    void TimerShow();
    void SlotFPS();
    void TimerLCD();
    void TimerLogout();
    void SlotDrawHint();

    // ---- the cycle's names, forwarded to the engine
    // The cycle names other parts of the program call on the window: the
    // input handler (Run), the alarm bar and ROI editor (RunAlgorithm,
    // CheckNG, ResetRun), a camera view losing its camera (LostCamera), the
    // settings dialog, the HTTP API and shutdown (CountWrite, FLushAll) and
    // the main button bar (SlotStartStop, CameraChangeTrig, SlotManualTrig0/1).
    // The engine's own timers call the rest of the cycle directly.
    void Run() { m_cycle->Run(); }
    void RunAlgorithm(int camera, int detect) { m_cycle->RunAlgorithm(camera, detect); }
    void CheckNG(bool isClearNG) { m_cycle->CheckNG(isClearNG); }
    void ResetRun() { m_cycle->ResetRun(); }
    void LostCamera() { m_cycle->LostCamera(); }
    void CountWrite() { m_cycle->CountWrite(); }
    void SlotStartStop() { m_cycle->SlotStartStop(); }
    void CameraChangeTrig() { m_cycle->CameraChangeTrig(); }
    void SlotManualTrig0() { m_cycle->SlotManualTrig(0); }
    void SlotManualTrig1() { m_cycle->SlotManualTrig(1); }

signals:
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // ---- construction steps, in their order
    void initMembers();
    void takeScreen();
    void createSharedBoxesAndPads();
    void createMachineLink();
    void createCameraViews();
    int openViews(const QVector<_cameraInfo>& cameras, QVector<_cameraInfo>* kept);
    void createCaptions();
    void createScreens();
    void createZoomSlider();
    void createImageFolders();
    void removeWriteLeftovers();
    void createCycle();
    void readFirstStartDate();
    void createWindowTimers();
    void adoptSharedBoxes();
    void createAlarmBoxes();
    void fillExportCategories();
    void finishConstruction();

    // ---- neighbour wiring: each later subsystem plugs in here
    // The camera views' seams (recogniser, loss, screen state, presses) and
    // their host on this window.
    void wireViews();
    // The ROI and template editor panel and its alarm bar, on the cycle engine.
    void wireEditor();
    // Production statistics: counting singleton and statistics screen.
    void wireStatistics();
    // Fail-image writer, USB image copier and disk watcher.
    void wireImages();
    // Accounts: permissions, login records, logout, the account button.
    void wireAccounts();
    // The settings dialog and its companions: help, camera numbering,
    // hardware list and the I/O name dialog on the dialog's mapping page.
    void wireSettings();

    void flushOutputsToRegisters();
    // ticket: a write the server answers once its clear is settled (0: none).
    void onModbusWrite(const QList<int>& indexes, const QString& peer, quint64 ticket, const QList<int>& values);
    void onSharedPadDestroyed();
    void restartPollSoon();

    MainWindowOptions m_options;
    bool m_ready = false;
    std::unique_ptr<ControlPort> m_port;
    std::unique_ptr<ModbusServer> m_server;
    std::unique_ptr<ControlPortCycleIO> m_cycleIO;
    std::unique_ptr<ModbusCycleRegisters> m_cycleRegs;
    std::unique_ptr<WindowCycleUi> m_cycleUi;
    // The engine's editor calls go to the panel, the rest to m_cycleUi.
    std::unique_ptr<EditorCycleUi> m_editorUi;
    std::unique_ptr<WindowDrawROI> m_editorWindow;
    std::unique_ptr<WindowViewHost> m_viewHost;
    // The account-backed permissions and the fail-image marker are process-wide
    // (not owned); the cycle gets no statistics service: the statistics count
    // through sendRecord only.
    CyclePermissions* m_perms = nullptr;
    CycleImages* m_images = nullptr;
    std::unique_ptr<CyclePlatform> m_platform;
    std::unique_ptr<MouldCycle> m_cycle;
    DrawROIWidget* m_roiPanel = nullptr;
    AlarmWidget* m_alarmWidget = nullptr;
    std::unique_ptr<WindowWidgetHost> m_widgetHost;
    std::unique_ptr<WindowSettingsHost> m_settingsHost;
    WizardParaWidget* m_settings = nullptr;
    struct PendingWrite
    {
        QList<int> indexes;
        QString peer;
        quint64 ticket = 0;
        QList<int> values;
    };
    QList<PendingWrite> m_pendingWrites;
    QList<QMetaObject::Connection> m_padConnections;
    QSqlDatabase m_db;

    QTimer* m_logoutTimer = nullptr;
    QTimer* m_backlightTimer = nullptr;
    QTimer* m_drawHintTimer = nullptr;
    QTimer* m_fpsTimer = nullptr;
    int m_fpsPhase = 0;
};

extern RiDoWizard* gpWin;
