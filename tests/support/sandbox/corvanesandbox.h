#pragma once
// End-to-end tests run the whole program inside the sandbox made by
// corvane-sandbox.sh: private mount, network and process namespaces, a private
// /tmp (so a TestInstallFolder lands on a tmpfs), copy-on-write /etc, empty /mnt
// and /media, loopback only. The test process itself runs inside, so it reaches
// the program's ports (Modbus 502, HTTP 10100) and can put a pseudo-terminal
// over the serial device the program opens.
//
// A test's main re-runs the test executable inside the sandbox:
//
//     CORVANE_SANDBOX_TEST_MAIN(TstMouldCycle)          // QCoreApplication
//     CORVANE_SANDBOX_TEST_MAIN_WITH(QApplication, T)   // another application type
//
// and registers it with corvane_sandbox_test() (CMake), which makes exit code 77
// (no sandbox possible here) a skip.

#include "testmain.h"

#include <QProcess>
#include <QString>
#include <QtTest>

class TestInstallFolder;

namespace CorvaneSandbox {

// The sandbox script: $CORVANE_SANDBOX_SCRIPT inside, else under $CORVANE_SOURCE_DIR.
QString scriptPath();

// True only inside a sandbox made by the script (marker set, mount and network
// namespaces differ from the ones it was started from, and the first process of
// this process namespace is the script's inside part).
bool isInside();

// Serial port number n and its device "/dev/ttyS<n>" ($CORVANE_SANDBOX_TTY_INDEX,
// default 0: the program's default for the setting "isCom").
int serialPortIndex();
QString serialDevice();

// Puts the terminal (e.g. boardsim::Board::slavePath()) over serialDevice(),
// replacing an earlier one. Refused outside the sandbox.
bool bindSerialPort(const QString& terminalPath, QString* error = nullptr);
// Takes the terminal away again: serialDevice() is the machine's node once more
// (still only inside the sandbox).
bool unbindSerialPort(QString* error = nullptr);
// Whether something is bound over serialDevice() in this mount namespace.
bool serialPortIsBound();

// Whether path lies on a tmpfs.
bool isTmpfs(const QString& path);
// Mounts a tmpfs of that size ("512k", "2m") on the folder, a small disk
// that fills up; refused outside the sandbox. unmount takes it off again.
bool mountTmpfs(const QString& where, const QString& size, QString* error = nullptr);
// The same with the mount's options as they stand ("size=4m,nr_inodes=32":
// a disk whose files run out before its bytes).
bool mountTmpfsWith(const QString& where, const QString& options, QString* error = nullptr);
void unmount(const QString& where);
// Uses the disk's bytes up to the last one: <disk>/filler grows until the
// disk takes no byte more.
void fillBytes(const QString& disk);
// Whether the disk takes no new file (files full), or takes one but not a
// byte in it (bytes full).
bool isFull(const QString& disk, bool bytes);

// Bounds of the waits below: kUntilTheLimit is what is left of the test's own
// limit (testlimit.h), room for a busy machine.
constexpr int kUntilTheLimit = -1;

// Starts the program of the install folder there (its working directory) with
// the folder's environment, and waits until its main log says "start-up complete".
// The program's output is forwarded unless proc was given another channel mode.
// With a display (":<n>"), on that X display rather than offscreen.
bool startProgram(const TestInstallFolder& inst, QProcess& proc, const QStringList& args = {},
                  int timeoutMs = kUntilTheLimit, const QString& display = QString());
// The main log of the program run with that process id ("" when none yet).
QString programLog(const TestInstallFolder& inst, qint64 pid);
// Ends the program as an operator's Ctrl+C does and waits for it.
// A program that does not end so is killed (and waited for), and the result is false.
bool stopProgram(QProcess& proc, int timeoutMs = kUntilTheLimit);

// Starts a virtual display (Xvfb, 1920x1080, more arguments after) on that
// display name (":<n>") and waits until it says its number (-displayfd). It
// stays up when the program, its only client, is killed: a server reset then
// (without -noreset) drops a client that connects meanwhile, as the program
// starting again does.
bool startDisplay(QProcess& xvfb, const QString& display, const QStringList& more = {}, QString* error = nullptr);

// Waits until something accepts TCP connections on 127.0.0.1:port (the
// program's Modbus or HTTP server), at most timeoutMs.
bool waitForPort(int port, int timeoutMs = kUntilTheLimit);

// For main(): outside the sandbox, runs this executable again inside it (the
// process is replaced; returns only on failure, with 1). Inside, returns -1.
int enter(int argc, char** argv);

} // namespace CorvaneSandbox

#define CORVANE_SANDBOX_TEST_MAIN_WITH(AppClass, TestObject)                                                      \
    int main(int argc, char* argv[])                                                                              \
    {                                                                                                             \
        const int outside = CorvaneSandbox::enter(argc, argv);                                                    \
        if (outside >= 0)                                                                                         \
            return outside;                                                                                       \
        AppClass app(argc, argv);                                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                  \
        TestObject tc;                                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                \
        return TestMain::exec(&tc, argc, argv);                                                                   \
    }

#define CORVANE_SANDBOX_TEST_MAIN(TestObject) CORVANE_SANDBOX_TEST_MAIN_WITH(QCoreApplication, TestObject)
