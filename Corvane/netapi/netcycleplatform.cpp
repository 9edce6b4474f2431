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

// take runs at once, on the services made by then; what it took goes to
// tell when the step is told outside. Nothing without the services.
template <class Take, class Tell>
std::function<void()> NetCyclePlatform::step(Take take, Tell tell) const
{
    KQZ_NETMN* n = net();
    if (!n)
        return {};
    return [this, taken = take(n), tell] {
        if (KQZ_NETMN* to = net())
            tell(to, taken);
    };
}

std::function<void()> NetCyclePlatform::startPeriodRecord()
{
    return step([](KQZ_NETMN* n) { return n->openPeriodRecord(); },
                [](KQZ_NETMN* n, const KQZ_NETMN::sAPI_LastDetect_Info& opened) { n->start_PeriodRecord(opened); });
}

std::function<void()> NetCyclePlatform::finishPeriodRecord()
{
    return step([](KQZ_NETMN* n) { return n->closePeriodRecord(); },
                [](KQZ_NETMN* n, const KQZ_NETMN::sFinishedCycle& finished) { n->finish_PeriodRecord(finished); });
}

// The results of the cycle broken off go at once: a stop told late must not
// empty the next cycle's.
std::function<void()> NetCyclePlatform::clearOpenRecords()
{
    return step(
        [](KQZ_NETMN* n) {
            n->dropCycleUnderWay();
            return true;
        },
        [](KQZ_NETMN* n, bool) { n->clearHeldRecord(); });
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
