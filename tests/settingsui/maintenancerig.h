#pragma once
// The maintenance actions over an install folder laid out from the build
// (its path holds a blank and a quote), with the settings loaded, the
// shared boxes answered by a DialogScript and one journal of everything the
// actions do, in order: the hooks by name and every outside command as the
// command runner was given it.

#include "commandrunner.h"
#include "dialogscript.h"
#include "maintenanceactions.h"
#include "parametermanager.h"
#include "testinstallfolder.h"
#include "wizardpara.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class MaintenanceRig
{
public:
    QStringList journal;
    QStringList mounts;
    QString chosenFile;
    EditDateTime* newTime = nullptr;
    RecordingCommandRunner runner;
    std::unique_ptr<DialogScript> script;
    std::unique_ptr<MaintenanceActions> actions;
    // Exit code of a program in the runner (default 0 for all).
    QHash<QString, int> exitCodes;
    // Programs run for real, unrecorded (the disk watcher's, in the sandbox).
    QStringList passThrough;

    // Once per test case object: the install folder becomes the working directory.
    bool setUpFolder(const QString& nameTemplate)
    {
        m_origin = QDir::currentPath();
        m_inst.reset(new TestInstallFolder(QString(), QString(), nameTemplate));
        return m_inst->isValid() && QDir::setCurrent(m_inst->path());
    }
    void tearDownFolder()
    {
        QDir::setCurrent(m_origin);
        m_inst.reset();
    }
    QString path() const { return m_inst->path(); }

    // Per case: fresh settings and record files, boxes, journal.
    void start()
    {
        QFile::remove("RECORD.db");
        QFile::remove("PARAM.db");
        QFile::copy("paraGroup/default/PARAM.db", "PARAM.db");
        ParameterManager::getInstance()->init();
        gpWPara = ParameterManager::getInstance()->liveRecord();
        gpWParaBak = ParameterManager::getInstance()->workingCopy();
        gpChooseBox = new ChooseBox(nullptr, 750, 370);
        gpWarnBox = new WarnBox(nullptr);
        script.reset(new DialogScript);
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
        h.save = [this] { journal << "save"; };
        h.flushAll = [this] {
            journal << "flush";
            ParameterManager::getInstance()->releaseDB();
        };
        h.stopWatchdog = [this] { journal << "stop watchdog"; };
        h.resumeWatchdog = [this] { journal << "resume watchdog"; };
        h.closeCameras = [this] { journal << "close cameras"; };
        h.exitProgram = [this](int status) { journal << QString("exit %1").arg(status); };
        h.saveCameraSets = [this] { journal << "save camera sets"; };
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
        script.reset();
        delete gpChooseBox;
        delete gpWarnBox;
        gpChooseBox = nullptr;
        gpWarnBox = nullptr;
        delete ParameterManager::instance;
        gpWPara = gpWParaBak = nullptr;
    }

private:
    CommandRunner m_real;
    QString m_origin;
    std::unique_ptr<TestInstallFolder> m_inst;
};
