#include "netcycleplatform.h"

#include "cammerrecongnize.h"
#include "network.h"
#include "parametermanager.h"
#include "quellon2tln.h"
#include "savefialimagethread.h"

NetCyclePlatform::NetCyclePlatform(std::function<KQZ_NETMN*()> net) : m_net(std::move(net)) {}

KQZ_NETMN* NetCyclePlatform::net() const
{
    return m_net ? m_net() : KQZ_NETMN::__instance;
}

void NetCyclePlatform::startPeriodRecord()
{
    if (KQZ_NETMN* n = net())
        n->start_PeriodRecord();
}

void NetCyclePlatform::finishPeriodRecord()
{
    if (KQZ_NETMN* n = net())
        n->finish_PeriodRecord();
}

void NetCyclePlatform::clearOpenRecords()
{
    if (KQZ_NETMN* n = net())
        n->clearCycleRecord();
}

void NetCyclePlatform::alarmStartTiming(int detect)
{
    if (KQZ_NETMN* n = net())
        n->agentLink->sndAlarmStartTiming(detect);
}

void NetCyclePlatform::addClearMethod(int camera, int method)
{
    if (KQZ_NETMN* n = net())
        n->agentLink->addClearMethod(camera, method);
}

void NetCyclePlatform::setAlarmCleared()
{
    if (KQZ_NETMN* n = net())
        n->agentLink->setAlarmCleared();
}

void NetCyclePlatform::alarmFinishTiming()
{
    if (KQZ_NETMN* n = net())
        n->agentLink->sndAlarmFinishTiming();
}

void NetCyclePlatform::syncTempList(const QJsonObject& obj)
{
    if (KQZ_NETMN* n = net())
        n->agentLink->syncTempList(obj);
}

void installPlatformHooks()
{
    CammerRecong::setResultPublisher([](const QString& key, const param_roi& roi) {
        if (KQZ_NETMN* n = KQZ_NETMN::__instance)
            n->storeRoiResult(key, roi);
    });
    SaveFialImageThread::setPictureHook([](int camera, int detect, bool isOK, const QString& path) {
        if (KQZ_NETMN* n = KQZ_NETMN::__instance)
            n->add_PeriodRecord_Picture(camera, detect, isOK, path);
    });
    ParameterManager::setRecordForwarder([](const QJsonObject& row) {
        if (KQZ_NETMN* n = KQZ_NETMN::__instance)
            n->agentLink->sndRecordOperate(row);
    });
}

void removePlatformHooks()
{
    CammerRecong::setResultPublisher(nullptr);
    SaveFialImageThread::setPictureHook(nullptr);
    ParameterManager::setRecordForwarder(nullptr);
}
