#pragma once
// The maintenance actions in the settings fixture, with one journal of
// everything the actions do, in order: the hooks by name and every outside
// command as the command runner was given it.

#include "commandrunner.h"
#include "maintenanceactions.h"
#include "settingsfixture.h"

class MaintenanceRig : public SettingsFixture
{
public:
    QStringList journal;
    QStringList mounts;
    QString chosenFile;
    EditDateTime* newTime = nullptr;
    RecordingCommandRunner runner;
    std::unique_ptr<MaintenanceActions> actions;
    // Exit code of a program in the runner (default 0 for all).
    QHash<QString, int> exitCodes;
    // Programs run for real, unrecorded (the disk watcher's, in the sandbox).
    QStringList passThrough;

    // Per case: fresh settings and record files, boxes, journal.
    void start()
    {
        startSettings();
        journal.clear();
        exitCodes.clear();
        runner.clear();
        runner.handler = [this](const QString& program, const QStringList& args) {
            if (passThrough.contains(program))
                return m_real.run(program, args, 30000);
            journal << (QStringList{program} + args).join(' ');
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = exitCodes.value(program, 0);
            return r;
        };
        CommandRunner::setInstance(&runner);
        MaintenanceActions::Hooks h;
        h.save = [this](std::function<void(bool)> then, std::function<void()> handing) {
            journal << "save";
            if (handing)
                handing();
            then(true);
        };
        h.flushAll = [this] {
            journal << "flush";
            ParameterManager::getInstance()->releaseDB();
        };
        h.stopWatchdog = [this] { journal << "stop watchdog"; };
        h.resumeWatchdog = [this] { journal << "resume watchdog"; };
        h.closeCameras = [this] { journal << "close cameras"; };
        h.exitProgram = [this](int status) { journal << QString("exit %1").arg(status); };
        h.mountPaths = [this] { return mounts; };
        h.chooseUpdateFile = [this](const QStringList& m) {
            journal << "choose file on " + m.join(',');
            return chosenFile;
        };
        h.askNewTime = [this] {
            journal << "clock dialog";
            return newTime;
        };
        h.pause = [this](int ms) { journal << QString("pause %1").arg(ms); };
        actions.reset(new MaintenanceActions(h));
    }
    void stop()
    {
        CommandRunner::setInstance(nullptr);
        actions.reset();
        stopSettings();
    }

private:
    CommandRunner m_real;
};
