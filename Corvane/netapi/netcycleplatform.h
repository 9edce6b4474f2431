#pragma once
// The mould cycle's platform calls, forwarded to the network-services object
// (the cycle record) and its agent link (alarms, template-list changes). The
// main window installs it when it is built; the object it forwards to is made
// later in start-up, so each call looks it up and does nothing before.

#include "cycleservices.h"

#include <functional>

class KQZ_NETMN;

class NetCyclePlatform : public CyclePlatform
{
public:
    // net: the object to forward to (null: none yet); by default the
    // process's KQZ_NETMN once start-up made it.
    explicit NetCyclePlatform(std::function<KQZ_NETMN*()> net = {});

    std::function<void()> startPeriodRecord() override;
    std::function<void()> finishPeriodRecord() override;
    std::function<void()> clearOpenRecords() override;
    void alarmStartTiming(int detect) override;
    void addClearMethod(int camera, int method) override;
    void setAlarmCleared() override;
    void alarmFinishTiming() override;
    void syncTempList(const QJsonObject& obj) override;

private:
    KQZ_NETMN* net() const;
    // A step of the cycle record: what it takes at once, and how that is
    // told outside later (defined and used in the source file).
    template <class Take, class Tell>
    std::function<void()> step(Take take, Tell tell) const;
    std::function<KQZ_NETMN*()> m_net;
};

// Installs the program-wide hooks of the cycle record: the recogniser's ROI
// results go into the ROI cache, the fail-image thread's saved pictures into
// the record, the operation log's rows to the agent link. Each hook looks up
// the process's KQZ_NETMN when it is called.
void installPlatformHooks();
// Takes them out again (tests).
void removePlatformHooks();
