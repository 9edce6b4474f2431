#pragma once
// The set-up the API's tests and benchmark share: an install folder laid out
// by the program's own script, entered as the working directory, with the
// parameter and record databases opened by the program's own code, the live
// settings published, the no-account text as the accounts set it, and the
// network switches written into "cnt_net/config.json".

#include "accountinfo.h"
#include "netapihost.h"
#include "network.h"
#include "parametermanager.h"
#include "publictools.h"
#include "testinstallfolder.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QTcpServer>

#include <memory>

namespace apitest {

// The running monitor as the tests set it.
class TestHost : public NetApiHost
{
public:
    int run = 1;
    int result = 0;
    int detect = 0;
    int cameras = 2;
    int cycle = 0;
    bool boardLost = false;
    int countWrites = 0;
    bool refuseClear = false;
    QList<QPair<int, QString>> switches;
    int runState() const override { return run; }
    bool boardLinkLost() const override { return boardLost; }
    int resultState() const override { return result; }
    int currentDetect() const override { return detect; }
    int cameraCount() const override { return cameras; }
    int cycleTime() const override { return cycle; }
    void countWrite() override { ++countWrites; }
    bool clearRefused() const override { return refuseClear; }
    void flushAll() override {}
    void switchGroup(int index, const QString& from) override { switches.append({index, from}); }
};

// A loopback port nobody listens on (at the moment of asking).
inline quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// The network services with the API on loopback, on a port of the system's
// choosing; nothing started.
inline std::unique_ptr<KQZ_NETMN> makeLoopbackServices()
{
    HttpBusiness_MG_Config config = KQZ_NETMN::defaultApiConfig();
    config.address = QHostAddress::LocalHost;
    config.port = 0;
    return std::make_unique<KQZ_NETMN>(config);
}

// The network side's configuration: API switch, device name, workspace.
inline bool writeNetworkConfig(const QString& installDir, bool apiOn)
{
    QFile f(installDir + QStringLiteral("/cnt_net/config.json"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("devicename"), QStringLiteral("press-7")},
                                      {QStringLiteral("device_workapifunc"), apiOn},
                                      {QStringLiteral("device_worknetfunc"), false},
                                      {QStringLiteral("workspace"), QStringLiteral("./cnt_net/workspace/")}})
                .toJson());
    return true;
}

// Empty when the folder is ready and entered, else what went wrong.
inline QString enterInstallFolder(const TestInstallFolder& inst, const QString& deviceId)
{
    if (!inst.isValid())
        return inst.errorString();
    if (!QDir::setCurrent(inst.path()))
        return QStringLiteral("cannot enter ") + inst.path();
    ParameterManager::getInstance()->init();
    gpWPara = ParameterManager::getInstance()->liveRecord();
    gpWParaBak = ParameterManager::getInstance()->workingCopy();
    gStrAccounNoneName = QCoreApplication::translate("QObject", "未登录");
    gDeviceID = deviceId;
    gDNum = 2;
    if (!writeNetworkConfig(inst.path(), true))
        return QStringLiteral("cnt_net/config.json not written");
    return QString();
}

} // namespace apitest
