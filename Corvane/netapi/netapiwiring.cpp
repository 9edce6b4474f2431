#include "netapiwiring.h"

#include "netcycleplatform.h"
#include "network.h"
#include "network_api.h"
#include "quellon2tln.h"

#include <QCoreApplication>
#include <QDebug>

NetworkServicesOptions NetworkServicesOptions::fromEnvironment()
{
    NetworkServicesOptions o;
    bool ok = false;
    const int port = qEnvironmentVariable("CORVANE_API_PORT").toInt(&ok);
    if (ok && port >= 0 && port <= 65535)
        o.apiPort = port;
    const int agent = qEnvironmentVariable("CORVANE_AGENT_PORT").toInt(&ok);
    if (ok && agent > 0 && agent <= 65535)
        o.agentPort = agent;
    o.videoKeyFolder = qEnvironmentVariable("CORVANE_VIDEO_KEY_FOLDER");
    return o;
}

KQZ_NETMN* wireNetworkServices(MouldCycle* cycle, std::function<void()> flushAll, std::function<QImage()> screenGrab,
                               const NetworkServicesOptions& options)
{
    KQZ_NETMN* net = KQZ_NETMN::getInstance();
    if (!net)
        return nullptr;
    net->setHost(std::make_shared<MouldCycleApiHost>(cycle, std::move(flushAll)));
    if (options.agentPort > 0)
        net->agentLink->setAgentPort(quint16(options.agentPort));
    if (options.apiPort >= 0)
        net->apiServer->setListenAddress(net->apiServer->getConfig().address, quint16(options.apiPort));
    net->agentLink->setScreenGrab(std::move(screenGrab));
    if (!options.videoKeyFolder.isEmpty())
        net->agentLink->setVideoKeyFolder(options.videoKeyFolder);
    installPlatformHooks();
    net->initStart();
    // The object outlives the event loop; its threads end with it. The API
    // serves on through the end's steps: its listener and connections close
    // with Modbus's at the last one (ProgramEnd::finish).
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, net->agentLink,
                     [net] { net->agentLink->stopForExit(); });
    return net;
}
