#pragma once
// The main window in this process, built in a temporary install folder laid
// out from the build: the real settings and record databases, the simulated
// camera plug-ins (two moving virtual cameras), the I/O board simulator on a
// pseudo-terminal and the Modbus server on a free loopback port. Outside
// commands are recorded, never run. Start-up's own steps before the window
// (settings, texts, pictures, accounts, cameras) run as the start-up runs them.

#include "accountmanager.h"
#include "appresources.h"
#include "boardsim.h"
#include "cameramanager.h"
#include "commandrunner.h"
#include "controlport.h"
#include "lanstr.h"
#include "mojuwizard.h"
#include "parametermanager.h"
#include "shutdown.h"
#include "sqlitetool.h"
#include "testinstallfolder.h"
#include "wizardpara.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <modbus.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class WindowRig
{
public:
    // Lays out the folder, makes it the working directory and runs the
    // start-up steps before the window; false with the reason. beforeCameras
    // runs once the settings are loaded, before the cameras are looked for.
    bool prepare(QString* error, const std::function<void()>& beforeCameras = nullptr)
    {
        if (!inst.isValid()) {
            *error = inst.errorString();
            return false;
        }
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(inst.path());
        setShutdownWaitsSkipped(true);
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        gpWPara = pm->liveRecord();
        gpWParaBak = pm->workingCopy();
        main_init();
        AccountManager::getInstance()->init();
        if (beforeCameras)
            beforeCameras();
        CameraManager::getInstance()->setApplicationFolder(inst.path());
        CameraManager::getInstance()->init();
        // The board's terminal stays outside the install folder.
        const QString link = boardDir.filePath(QStringLiteral("ttyS0"));
        std::string err;
        if (!board.start(link.toStdString(), &err)) {
            *error = QString::fromStdString(err);
            return false;
        }
        options.ioDevice = link;
        options.modbusPort = freePort();
        options.modbusAddress = QHostAddress::LocalHost;
        return true;
    }
    ~WindowRig()
    {
        window.reset();
        board.stop();
        if (!m_oldCwd.isEmpty())
            QDir::setCurrent(m_oldCwd);
    }

    // Builds the window and, as start-up does next, starts the I/O thread.
    RiDoWizard* build()
    {
        window.reset(new RiDoWizard(options));
        window->startIOThread();
        return window.get();
    }
    void destroy() { window.reset(); }

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // The outputs as the machine sees them (idle level = off).
    int logicalOut() const
    {
        int idle = 0;
        for (int i = 0; i < 8; ++i)
            idle |= (gpWPara->trigOut[i] ? 1 : 0) << i;
        return (board.outputs() ^ idle) & 0xFF;
    }

    // Registers of the read bank through a real Modbus client; empty on failure.
    QVector<quint16> readRegs(int start, int n) const
    {
        QVector<quint16> v(n);
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", options.modbusPort);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 2, 0);
        const bool ok = modbus_connect(ctx) == 0 && modbus_read_registers(ctx, start, n, v.data()) == n;
        modbus_close(ctx);
        modbus_free(ctx);
        if (!ok)
            v.clear();
        return v;
    }
    bool writeRegs(int start, const QVector<quint16>& values) const
    {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", options.modbusPort);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 2, 0);
        const bool ok = modbus_connect(ctx) == 0
                        && modbus_write_registers(ctx, start, values.size(), values.data()) == values.size();
        modbus_close(ctx);
        modbus_free(ctx);
        return ok;
    }

    // Operation records as "type|text", read back by the sqlite3 tool. The
    // records reach the file from the program's record writer thread, some
    // time after the step that makes them: wait for them with QTRY. The tool
    // may wait for the writer's lock, so it runs on a thread of its own while
    // this (the GUI) thread goes on with its events, the heartbeat that the
    // I/O thread watches among them.
    QStringList records(const QString& table = QStringLiteral("RECORD")) const
    {
        const QString db = inst.filePath(QStringLiteral("RECORD.db"));
        const QString sql = table == QLatin1String("RECORD")
                                ? QStringLiteral("select recordtype || '|' || remarks from RECORD")
                                : QStringLiteral("select * from ") + table;
        QString out;
        QEventLoop loop;
        std::thread tool([&] {
            out = sqlitetool::sqlite(db, sql);
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        tool.join();
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestInstallFolder inst;
    QTemporaryDir boardDir;
    // The board's frame stamps count from its construction, just after this.
    std::chrono::steady_clock::time_point boardEpoch = std::chrono::steady_clock::now();
    boardsim::Board board;
    RecordingCommandRunner runner;
    ScopedCommandRunner runnerScope {&runner};
    MainWindowOptions options;
    std::unique_ptr<RiDoWizard> window;

private:
    QString m_oldCwd;
};
