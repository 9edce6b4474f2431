#pragma once
// The platform-link column of the network settings dialog: the switches of
// the network side (HTTP API, platform networking, video), the device's name
// and the platform server's address, all kept in "cnt_net/config.json"; the
// live state of the link to the platform agent; and a ping test.
//
// The dialog inserts the page into its main row and forwards slotUpdateTln
// when it is closed with OK. The page runs its timers and the ping only while
// it is shown: hiding it (the dialog hiding) stops them and ends the ping.
//
// Saving keeps every key of the file that the page does not own ("version"
// and "camcount" of the application core, anything a later version adds),
// writes the file whole or not at all on a thread of the page's own (a disk
// that stalls holds it alone; the end names what it holds as "platform link
// settings"), and once the write has landed restarts the network services,
// also when it was refused, so that the switches in force are always the
// ones the file holds. Saves asked meanwhile follow in order, each laying
// the page's values over the file as it then stands.

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class AsyncCommand;
class CheckBox;
class DiskStore;
class Edit;
class EditIP;
class QLabel;
class QPushButton;
class TextShowWidget;

// The page's settings record, as "cnt_net/config.json" holds it.
struct stu_tlnconfig
{
    QString devicename;                       // "devicename"
    QString serveraddr;                       // "serveraddr"
    QString serverport = QStringLiteral("10432"); // "serverport": no control, always this
    bool device_workapifunc = false;          // "device_workapifunc"
    bool device_worknetfunc = false;          // "device_worknetfunc"
    bool device_workvideo = false;            // "device_workvideo"
    QString videoapp_dir;                     // "videoapp_dir": the agent's folder
    QString workspace;                        // "workspace": the network side's work folder
};

class PlatformLinkPage : public QWidget
{
    Q_OBJECT
public:
    // Ping output kept in the view: the oldest lines give way.
    static constexpr int kPingLines = 500;
    // A ping line longer than this is shown as it stands.
    static constexpr int kPingLineBytes = 4096;
    static constexpr int kPingReadMs = 100;
    static constexpr int kLinkTickMs = 1000;

    explicit PlatformLinkPage(QWidget* parent = nullptr);
    ~PlatformLinkPage() override;

    // Loads the record from the configuration file; false (initial values
    // kept) when the file cannot be read or is no JSON object.
    bool ininconfig();

    // Whether text may be handed to ping: an IPv4 address or a host name of
    // letters, digits, dots and hyphens starting with a letter or digit (an
    // option such as "-f" would flood the network as root).
    static bool isPingTarget(const QString& text);
    // The link-state text shown for a value of KQZ_NETMN::isAllowSnd_2_QN.
    static QString linkStateText(int state);

    stu_tlnconfig stuconfig;

    // The controls, reached by the dialog and by tests.
    QLabel* stateLabel() const { return m_labShowState; }
    QPushButton* saveButton() const { return m_btnSave; }
    CheckBox* apiCheck() const { return m_chkApi; }
    CheckBox* netCheck() const { return m_chkNet; }
    CheckBox* videoCheck() const { return m_chkVideo; }
    Edit* deviceNameEdit() const { return m_editDeviceName; }
    EditIP* serverAddressEdit() const { return m_editServer; }
    QPushButton* pingButton() const { return m_btnPing; }
    Edit* pingTargetEdit() const { return m_editPingTarget; }
    TextShowWidget* pingView() const { return m_pingView; }
    // Whether a ping runs.
    bool pingRunning() const;

    // Saves handed over whose landing has not been told yet.
    int pendingSaves() const;
    // Waits until every save handed over has landed and been told: for tests.
    bool settleSaves(int timeoutMs);

public slots:
    // Takes the controls into the record and hands the configuration file's
    // write over; the network services restart once it has landed.
    void slotUpdateTln();
    // Shows the state of the platform link (every second while shown).
    void slotTimeout_TlnState();
    // Starts a ping of the target (ends a ping still running first).
    void slotStartPing();
    // Ends the ping and empties its view.
    void slotClosePing();

signals:
    // The configuration file could not be written (the services were still
    // restarted, from the file as it stands).
    void configWriteFailed(const QString& error);
    // A save has landed, written or refused, and the services restarted.
    void configSaved(bool written);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildControls();
    void showRecord();
    void takeControls();
    // The file at path with the record's keys laid over it (any thread).
    static QJsonObject configToWrite(const QString& path, const stu_tlnconfig& config);
    static bool writeConfig(const QString& path, const stu_tlnconfig& config, QString* error);
    void configLanded(bool written, const QString& error);
    void restartServices();
    void appendPingOutput(const QByteArray& chunk);
    void readPingOutput();
    void showPingLines(QByteArray lines);
    void endPing();
    void clearPingView();

    QLabel* m_labShowState = nullptr;
    QPushButton* m_btnSave = nullptr;
    CheckBox* m_chkApi = nullptr;
    CheckBox* m_chkNet = nullptr;
    CheckBox* m_chkVideo = nullptr;
    Edit* m_editDeviceName = nullptr;
    EditIP* m_editServer = nullptr;
    QPushButton* m_btnPing = nullptr;
    Edit* m_editPingTarget = nullptr;
    TextShowWidget* m_pingView = nullptr;

    QTimer m_timerTlnState;
    QTimer m_timerPingRead;
    QPointer<AsyncCommand> m_ping;
    // Output of the ping not yet shown: what arrived since the last read.
    QByteArray m_pingPending;
    // Last: gone first, so that no landing is told to a page that goes.
    std::unique_ptr<DiskStore> m_store;
};
