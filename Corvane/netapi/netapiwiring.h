#pragma once
// Start-up's network step: the network-services object on the GUI thread,
// with the running monitor as its host, started once.

#include <QtGlobal>

#include <QImage>
#include <QString>

#include <functional>

class KQZ_NETMN;
class MouldCycle;

struct NetworkServicesOptions
{
    // The API port (10100); a run on a development machine or in a test
    // chooses another with CORVANE_API_PORT (0: any free port).
    int apiPort = -1;
    // The platform agent's port (10431); a development run whose port is
    // taken chooses another with CORVANE_AGENT_PORT.
    int agentPort = -1;
    // The folder the screen share's System V keys are made from (empty: the
    // device's); a run beside other monitors on one machine gives its
    // install folder with CORVANE_VIDEO_KEY_FOLDER.
    QString videoKeyFolder;
    static NetworkServicesOptions fromEnvironment();
};

// Creates KQZ_NETMN, gives it the cycle engine and the window's database
// flush as its host, and runs initStart. Call once, on the GUI thread, after
// the main window exists and the device identifier is set.
// screenGrab: the picture the platform's video share sends.
KQZ_NETMN* wireNetworkServices(MouldCycle* cycle, std::function<void()> flushAll, std::function<QImage()> screenGrab,
                               const NetworkServicesOptions& options = NetworkServicesOptions::fromEnvironment());
