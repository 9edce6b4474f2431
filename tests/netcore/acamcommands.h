#pragma once
// The command runner answer of camera-side tests: the address and route
// commands of force IP really run (the test is inside a private network
// namespace), everything else (date, hwclock) only answers success.

#include "commandrunner.h"

inline CommandResult runAddressCommandsOnly(const QString& program, const QStringList& args)
{
    if (program == QLatin1String("ip") || program == QLatin1String("ifconfig") || program == QLatin1String("route"))
        return CommandRunner().run(program, args, 20000);
    CommandResult ok;
    ok.started = ok.finished = true;
    ok.exitCode = 0;
    return ok;
}
