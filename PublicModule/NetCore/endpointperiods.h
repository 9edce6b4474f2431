#pragma once
// Periods and limits of the UDP, camera-management and WebSocket end points.
// One struct with the defaults the system runs with; tests hand an end point
// their own copy (shorter waits, scaled liveness).

#include <QtGlobal>

struct EndpointPeriods
{
    int pollMs = 200;              // listening task: wait for readable sockets per pass
    // UDP core: datagrams read and waiting for the handlers' thread at most;
    // more are dropped (and counted) while that thread is busy.
    int listenBacklog = 1024;
    // Camera side: one discovery answer per requester and interface this often.
    int discoveryAnswerMs = 100;
    int replyWaitCapMs = 1000;     // send_core: longest wait for a reply
    int discoveryWaitMs = 500;     // camera discovery: collect acknowledgements
    int forceIpWaitMs = 1000;      // after force-IP commands: longest wait for their acknowledgements
    int commandWaitMs = 200;       // after set-time and restart commands
    int loopTickMs = 1000;         // UDP reactor: loop-alive stamp period
    int pingMs = 900;              // WebSocket client: ping period
    int livenessMs = 2000;         // loop tick or pong older than this: not alive
    int connectWaitMs = 200;       // WebSocket client: wait for the connection
    int bindTries = 1000;          // send socket: random ports tried
    int maxCameras = 256;          // camera table: ids kept at most
    int senderIdleMs = 10000;      // UDP reactor: a sender's framing state expires
    int maxHeadBytes = 64 * 1024;  // UDP reactor: a head without its empty line beyond this
    qint64 maxBodyBytes = 20971520; // UDP reactor: a declared body beyond this
    qint64 maxReceivingBodyBytes = qint64(256) * 1024 * 1024; // UDP reactor: bodies being received, all senders
    int maxSenders = 256;          // UDP reactor: sender states kept; beyond, the least recently heard goes
    qint64 maxWebSocketMessageBytes = 20971520; // WebSocket: an incoming message beyond this closes its socket
    int maxWebSocketClients = 64;  // WebSocket server: clients at once
};
