// Runs the board link the way the program does, on "/dev/ttyS<n>", inside a
// private mount namespace where the simulator's terminal is bound over that
// name. Refuses to open anything that is not a pseudo-terminal, so that a
// machine's real serial port is never touched.
//
//   io_sandbox_probe N EXPECTED_INPUTS OUTPUTS
// Drives OUTPUTS and keeps polling until its standard input closes (the
// caller closes it once the board has the outputs), then exits 0 when the
// board reported EXPECTED_INPUTS; 3 when /dev/ttyS<N> is not a
// pseudo-terminal, 1 when the inputs did not come within 30 s.

#include "controlport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Whether the caller still holds our input open; waits up to 100 ms for it
// to say otherwise.
bool callerWaits()
{
    pollfd p {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0)
        return true;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    gisCOM = std::atoi(argv[1]);
    const int expected = static_cast<int>(std::strtol(argv[2], nullptr, 0));
    const int outputs = static_cast<int>(std::strtol(argv[3], nullptr, 0));
    struct stat st {};
    const QByteArray path = ComPortName().toLocal8Bit();
    // Unix98 pseudo-terminal slaves have the major numbers 136 to 143.
    if (::stat(path.constData(), &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) < 136
        || major(st.st_rdev) > 143) {
        std::fprintf(stderr, "%s is not a pseudo-terminal: not opened\n", path.constData());
        return 3;
    }
    gIOID = 1;
    ComInit();
    {
        QMutexLocker lock(pMutexIO);
        gDataOut = outputs;
    }
    auto* thread = new IOThread;
    if (gpCom)
        gpCom->moveToThread(thread);
    thread->start();
    QElapsedTimer t;
    t.start();
    int seen = -1;
    while (t.elapsed() < 30000) {
        {
            QMutexLocker lock(pMutexIO);
            seen = gDataIn;
        }
        if (seen == expected)
            break;
        thread->refreshHeartbeat();
        QThread::msleep(2);
    }
    std::printf("inputs 0x%03X\n", seen);
    std::fflush(stdout);
    // The outputs reach the board in their own time: poll on (with the
    // heartbeat) until the caller has seen them there.
    while (seen == expected && callerWaits())
        thread->refreshHeartbeat();
    thread->requestStop();
    thread->wait();
    delete thread;
    ComClose();
    return seen == expected ? 0 : 1;
}
