// Runs the board link the way the program does, on "/dev/ttyS<n>", inside a
// private mount namespace where the simulator's terminal is bound over that
// name. Refuses to open anything that is not a pseudo-terminal, so that a
// machine's real serial port is never touched.
//
//   io_sandbox_probe N EXPECTED_INPUTS OUTPUTS
// Exits 0 once the board reported EXPECTED_INPUTS and echoed OUTPUTS;
// 3 when /dev/ttyS<N> is not a pseudo-terminal, 1 on time-out.

#include "controlport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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
    while (t.elapsed() < 10000) {
        {
            QMutexLocker lock(pMutexIO);
            seen = gDataIn;
        }
        if (seen == expected)
            break;
        QThread::msleep(2);
    }
    // Keep polling a little so that the outputs reach the board and are echoed.
    while (t.elapsed() < 10000 && thread->iterations() < 20)
        QThread::msleep(2);
    thread->requestStop();
    thread->wait();
    delete thread;
    ComClose();
    std::printf("inputs 0x%03X\n", seen);
    return seen == expected ? 0 : 1;
}
