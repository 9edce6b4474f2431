#pragma once
// The process-wide network-services object: the switches of the network side
// ("cnt_net/config.json"), the device's name on the platform, the workspace
// folder, the current cycle record and the per-ROI result cache, and the
// HTTP API server it owns. Start-up creates it on the GUI thread after the
// main window and calls initStart once.
//
// Thread contract: the switches, deviceName and workspace are written only by
// initStart and setWorkTask on the GUI thread; the switches are atomic because
// the fail-image thread reads them. roiCache and recordUnderWay are guarded by
// cacheMutex; lastDetectInfo has its own lock and is taken inside cacheMutex,
// never the other way round. alarmDuration and firstResult have their own
// locks.

#include "cvariant.h"
#include "httpbusiness_mg.h"
#include "httpmanager.h"
#include "netapihost.h"
#include "paramroi.h"
#include "platformtiming.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class NetWorkApi_Server;
class Quellon2Tln;

class KQZ_NETMN : public HttpManager
{
    Q_OBJECT
public:
    // One mould cycle's record.
    struct sAPI_LastDetect_Info
    {
        QString id;                       // "V18_" + device name + "_" + start ms in hex
        QString starttime;                // "yyyy-MM-dd hh:mm:ss.zzz"
        QJsonObject json;                 // the cycle report; empty until the cycle ends
        QMap<QString, QString> pictures;  // "camera;detect;1|0" -> saved picture
    };
    // A cycle's record as it was when the cycle ended: the record with its
    // report (json empty: no record to finish), and what the agent's cycle
    // report is made of.
    struct sFinishedCycle
    {
        sAPI_LastDetect_Info record;
        QMap<QString, param_roi> rois; // the ROI cache at the end
        int cycleTenths = 0;           // the cycle time then
    };

    static constexpr quint16 kApiPort = 10100;

    // The API server's configuration: any address, port 10100, queue limit
    // 50, same-path limit on, upload cache "/tmp/".
    static HttpBusiness_MG_Config defaultApiConfig();

    // The instance, made at its first call on the GUI thread (start-up makes
    // it); null, and logged, when the first call comes from another thread.
    static KQZ_NETMN* getInstance();
    static KQZ_NETMN* __instance;

    explicit KQZ_NETMN(const HttpBusiness_MG_Config& apiConfig = defaultApiConfig());
    ~KQZ_NETMN() override;

    // Reads "./cnt_net/config.json" and (re)starts the services; a file that
    // cannot be opened leaves everything as it is.
    void initStart();
    // Sets the three switches and nothing else.
    void setWorkTask(bool netFunc, bool video, bool apiFunc);
    // The link state of the agent link (1 usable; -1 to -4 see Quellon2Tln).
    int isAllowSnd_2_QN() const;
    // Stops serving (the program ends): no handler runs afterwards.
    void stopServices();

    // The running monitor (owned); null until start-up sets it.
    void setHost(std::shared_ptr<NetApiHost> host) { m_host = std::move(host); }
    NetApiHost* host() const { return m_host.get(); }

    // The intervals and the monotonic clock of the link and the pushes; set
    // before initStart.
    void setTiming(const PlatformTiming& timing) { m_timing = timing; }
    const PlatformTiming& timing() const { return m_timing; }

    // The cycle record. GUI thread: the first detect of a cycle opens it, the
    // last one finishes it (report to the subscribers and the agent). Each
    // step in two parts: what the record holds is taken the moment the cycle
    // starts (openPeriodRecord) or ends (closePeriodRecord); the record is
    // told outside (held for the API, pushed, sent to the agent) when the
    // cycle's reports go out, which may be after the next cycle has begun.
    // Without arguments: both parts at once.
    void start_PeriodRecord();
    void finish_PeriodRecord();
    sAPI_LastDetect_Info openPeriodRecord();
    void start_PeriodRecord(const sAPI_LastDetect_Info& opened);
    sFinishedCycle closePeriodRecord();
    void finish_PeriodRecord(const sFinishedCycle& finished);
    // Fail-image thread: a picture saved for the finished cycle.
    void add_PeriodRecord_Picture(int camera, int detect, bool ok, const QString& path);
    // The recogniser's result of one ROI, under its "camera;detect;roi" key.
    void storeRoiResult(const QString& key, const param_roi& roi);
    // Empties the ROI cache and the record (detection stopped).
    void clearCycleRecord();
    // Its two parts: the cycle under way (the ROI cache, the record being
    // made) at once, the record held when the stop is told outside.
    void dropCycleUnderWay();
    void clearHeldRecord();

    // The detail array of a cache copy: one object per camera and detect,
    // ROIs in ascending index.
    static QJsonArray Parse_CacheDetectedRoiInfos_2_QJsonArray(QMap<QString, param_roi> cache);
    // A record's report with its "pictures": what get_last_detectinfo
    // answers and what the cycle push carries.
    static QJsonObject reportWithPictures(const sAPI_LastDetect_Info& record);
    // The held record, when there is one.
    bool copyRecord(sAPI_LastDetect_Info* out) const;

    NetWorkApi_Server* apiServer = nullptr; // owned
    Quellon2Tln* agentLink = nullptr;       // owned
    QMutex cacheMutex;
    CVariant<sAPI_LastDetect_Info> lastDetectInfo;
    QMap<QString, param_roi> roiCache;
    // The record of the cycle under way, from its start (empty when none was
    // opened); lastDetectInfo holds it once its start has been told outside.
    sAPI_LastDetect_Info recordUnderWay;
    // Milliseconds of the last cleared alarm, deducted from the next report
    // to the agent; empty once the first-result rule says so.
    CVariant<int> alarmDuration;
    // The overall result of the first cycle finished since start-up.
    CVariant<bool> firstResult;
    QString deviceName;
    QString workspace;
    std::atomic<bool> workNetFunc {false};
    std::atomic<bool> workVideo {false};
    std::atomic<bool> workApiFunc {false};

private:
    bool recording() const { return workNetFunc || workApiFunc; }
    void applyFirstResultRule(bool passed);

    std::shared_ptr<NetApiHost> m_host;
    PlatformTiming m_timing;
};
Q_DECLARE_METATYPE(KQZ_NETMN::sAPI_LastDetect_Info)
