#pragma once
// The process-wide network-services object: the switches of the network side
// ("cnt_net/config.json"), the device's name on the platform, the workspace
// folder, the current cycle record and the per-ROI result cache, and the
// HTTP API server it owns. Start-up creates it on the GUI thread after the
// main window and calls initStart once.
//
// Thread contract: the switches, deviceName and workspace are written only by
// initStart and setWorkTask on the GUI thread. roiCache is guarded by
// cacheMutex; lastDetectInfo has its own lock and is taken inside cacheMutex,
// never the other way round.

#include "cvariant.h"
#include "httpbusiness_mg.h"
#include "httpmanager.h"
#include "netapihost.h"
#include "paramroi.h"

#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

class NetWorkApi_Server;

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
    // Stops serving (the program ends): no handler runs afterwards.
    void stopServices();

    // The running monitor (owned); null until start-up sets it.
    void setHost(std::shared_ptr<NetApiHost> host) { m_host = std::move(host); }
    NetApiHost* host() const { return m_host.get(); }

    NetWorkApi_Server* apiServer = nullptr; // owned
    QMutex cacheMutex;
    CVariant<sAPI_LastDetect_Info> lastDetectInfo;
    QMap<QString, param_roi> roiCache;
    QString deviceName;
    QString workspace;
    bool workNetFunc = false;
    bool workVideo = false;
    bool workApiFunc = false;

private:
    void clearCycleRecord();

    std::shared_ptr<NetApiHost> m_host;
};
Q_DECLARE_METATYPE(KQZ_NETMN::sAPI_LastDetect_Info)
