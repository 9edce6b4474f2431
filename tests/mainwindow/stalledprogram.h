#pragma once
// The whole program in the sandbox with its install folder on a disk that
// stalls: an ext4 image on a loop device mounted inside the sandbox's
// private mount namespace, the board simulator on the serial port, the
// install folder laid out there by the run command's steps (two simulated
// cameras). Reads what the machine sees: the board's outputs, the cycles
// Modbus counts, the API's product infos and the counter file.

#include "atomicfile.h"
#include "boardsim.h"
#include "corvanesandbox.h"
#include "initext.h"
#include "modbusreader.h"
#include "rawhttp.h"
#include "stalldisk.h"
#include "testinstallfolder.h"
#include "testlimit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include <algorithm>
#include <memory>

class StalledProgram
{
public:
    LoopDisk disk;
    boardsim::Board board;
    std::unique_ptr<TestInstallFolder> inst;
    QProcess proc;
    ModbusReader modbus{502, 5};
    int idleOutputs = 0;

    // The disk mounted at point, the board on the serial port, the install
    // folder made from folderTemplate (below the sandbox's /tmp, on the
    // disk) and laid out by the steps; false with the reason otherwise.
    bool setUp(const StallDisk::Image& image, const QString& point, const QString& folderTemplate,
               const QStringList& steps, QString* error)
    {
        if (!StallDisk::mount(disk, image, point, error))
            return false;
        std::string err;
        if (!board.start(std::string(), &err)) {
            *error = QString::fromStdString(err);
            return false;
        }
        if (!CorvaneSandbox::bindSerialPort(QString::fromStdString(board.slavePath()), error))
            return false;
        inst = std::make_unique<TestInstallFolder>(QString(), QString(), folderTemplate);
        if (!inst->isValid()) {
            *error = inst->errorString();
            return false;
        }
        QByteArray said;
        if (!inst->runCommandSteps(steps, 2, &said)) {
            *error = QString::fromLocal8Bit(said);
            return false;
        }
        return true;
    }
    // Starts the program (on the X display, if one is given), its output
    // dropped, its errors on the test's or, where a file is named, in it.
    bool start(int timeoutMs, const QString& display = QString(), const QString& errorFile = QString())
    {
        if (errorFile.isEmpty()) {
            proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        } else {
            proc.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            proc.setStandardErrorFile(errorFile);
        }
        proc.setStandardOutputFile(QProcess::nullDevice());
        return CorvaneSandbox::startProgram(*inst, proc, {}, timeoutMs, display);
    }
    // Modbus says the program runs; the outputs it drives while idle noted.
    bool runs()
    {
        if (!QTest::qWaitFor([this] { return modbus.read(0, 1) == QVector<quint16>{1}; }, 30000))
            return false;
        idleOutputs = board.outputs() & 0xF0;
        return true;
    }
    void tearDown()
    {
        disk.thaw();
        modbus.close();
        CorvaneSandbox::stopProgram(proc);
        board.stop();
        inst.reset();
        disk.detach();
    }

    // The outputs as the machine sees them: the factory settings drive
    // outputs 5 to 8 inverted (idle energised).
    int logicalOut() const { return (board.outputs() ^ idleOutputs) & 0xFF; }
    // Registers 50 and 51, the cycles judged; -1 while the server does not answer.
    qint64 modbusCycles()
    {
        const QVector<quint16> v = modbus.read(50, 2);
        return v.size() == 2 ? (qint64(v[0]) << 16) | v[1] : -1;
    }
    // The API's product infos, asked straight on the socket; empty when it
    // does not answer within 10 s.
    QJsonObject api()
    {
        static const QByteArray request = "POST /v18/http/get_product_infos HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                          "Connection: close\r\n\r\n{}";
        const rawhttp::Response r = rawhttp::exchange(10100, request, 10000);
        return QJsonDocument::fromJson(r.body).object().value("result").toObject();
    }
    // A mould opening; true once the interlocks came on and were released again.
    bool goodMouldCycle()
    {
        board.pulseInputSeen(0, 300, 3, TestLimit::remainingMs());
        if (!board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 3) != 0; }, 30000))
            return false;
        return board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 7) == 0; }, 30000);
    }
    // The counter file's cycles judged (the largest per camera) and failed,
    // read anew each time (QSettings would keep what it read of the file
    // while its size and time stamp look the same); -1 while unreadable.
    QPair<int, int> countFile() const
    {
        QVariantMap ini;
        if (IniText::read(inst->filePath("cnt_net/workspace/count.ini"), &ini) != AtomicFile::ReadState::Read)
            return {-1, -1};
        int cycles = 0;
        for (const QString& n : ini.value("list_allcyclenum").toStringList())
            cycles = std::max(cycles, n.trimmed().toInt());
        return {cycles, ini.value("gSyncNGcycleNum").toInt()};
    }
};
