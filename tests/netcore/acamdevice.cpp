// The camera side of the camera management protocol as a program of its
// own, for tests that run it in another network namespace. It starts when
// the first line arrives on stdin (the test has made the network by then)
// and ends when stdin closes. With "--command-ms N" every outside command
// takes N ms more, as on a camera whose processor is busy. Events go to
// stdout, one JSON object a line:
//   {"event":"ready","id":I,"interfaces":{mac: ip, ...}}
//   {"event":"run","argv":[...]}   every command; address and route
//                                  commands really run, the clock is never set
//   {"event":"updatetime"}, {"event":"reboot"}

#include "acamcommands.h"
#include "udp_acam_server.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

int g_commandMs = 0; // written once in main before the server starts

void emitEvent(const QJsonObject& event)
{
    std::fputs(QJsonDocument(event).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

CommandResult forward(const QString& program, const QStringList& args)
{
    emitEvent({{"event", "run"}, {"argv", QJsonArray::fromStringList(QStringList{program} + args)}});
    // The slowness of a busy device is what this option is for.
    if (g_commandMs > 0)
        QThread::msleep(ulong(g_commandMs));
    return runAddressCommandsOnly(program, args);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList options = app.arguments();
    const int slow = options.indexOf(QStringLiteral("--command-ms"));
    if (slow > 0)
        g_commandMs = options.value(slow + 1).toInt();
    std::string line;
    if (!std::getline(std::cin, line))
        return 1;
    RecordingCommandRunner runner;
    runner.handler = forward;
    ScopedCommandRunner scoped(&runner);
    QTemporaryDir dir;
    UDP_ACam_Server server;
    server.setZoneFiles("/usr/share/zoneinfo", "Asia/Shanghai", dir.filePath("localtime"));
    QObject::connect(&server, &UDP_ACam_Server::sig_updatetime, [] { emitEvent({{"event", "updatetime"}}); });
    QObject::connect(&server, &UDP_ACam_Server::sig_rebootdaemon, [] { emitEvent({{"event", "reboot"}}); });
    QJsonObject interfaces;
    for (const DeviceNetInfo_Detail& info : server.netInfos())
        interfaces.insert(info.mac, info.ip);
    emitEvent({{"event", "ready"}, {"id", server.deviceId()}, {"interfaces", interfaces}});
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof(buf)) <= 0)
            app.quit();
    });
    return app.exec();
}
