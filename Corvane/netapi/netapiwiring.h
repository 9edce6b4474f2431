#pragma once
// Start-up's network step: the network-services object on the GUI thread,
// with the running monitor as its host, started once.

#include <QtGlobal>

#include <functional>

class KQZ_NETMN;
class MouldCycle;

struct NetworkServicesOptions
{
    // The API port (10100); a run on a development machine or in a test
    // chooses another with CORVANE_API_PORT (0: any free port).
    int apiPort = -1;
    static NetworkServicesOptions fromEnvironment();
};

// Creates KQZ_NETMN, gives it the cycle engine and the window's database
// flush as its host, and runs initStart. Call once, on the GUI thread, after
// the main window exists and the device identifier is set.
KQZ_NETMN* wireNetworkServices(MouldCycle* cycle, std::function<void()> flushAll,
                               const NetworkServicesOptions& options = NetworkServicesOptions::fromEnvironment());
