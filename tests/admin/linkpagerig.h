#pragma once
// What the platform-link page's tests share: an install folder laid out by
// the program's own script and entered as the working directory, the
// settings opened by the program's own code, the UI text table, a runner
// and a prompt of the test's choosing, and the real network services with
// the API on loopback (a port of the system's choosing).

#include "commandrunner.h"
#include "lanstr.h"
#include "network.h"
#include "parametermanager.h"
#include "testinstallfolder.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QDir>
#include <QStringList>

#include <memory>

// Keeps the messages it would show.
class RecordingPrompt : public UserPrompt
{
public:
    QStringList warnings;
    void warn(const QString& text) override { warnings << text; }
    bool choose(const QString&) override { return false; }
};

class LinkPageRig
{
public:
    std::unique_ptr<TestInstallFolder> inst;
    std::unique_ptr<KQZ_NETMN> net;
    RecordingPrompt prompt;

    // Empty when all is set, else what went wrong.
    QString setUp(CommandRunner* runner)
    {
        inst = std::make_unique<TestInstallFolder>();
        if (!inst->isValid())
            return inst->errorString();
        if (!QDir::setCurrent(inst->path()))
            return QStringLiteral("cannot enter ") + inst->path();
        // The settings as the running program has them (the API reads its
        // limits from them when the services start).
        ParameterManager::getInstance()->init();
        gpWPara = ParameterManager::getInstance()->liveRecord();
        fillLanStrTable();
        gLan = 0;
        CommandRunner::setInstance(runner);
        UserPrompt::setInstance(&prompt);
        HttpBusiness_MG_Config api = KQZ_NETMN::defaultApiConfig();
        api.address = QHostAddress::LocalHost;
        api.port = 0;
        net = std::make_unique<KQZ_NETMN>(api);
        KQZ_NETMN::__instance = net.get();
        return QString();
    }
    void tearDown()
    {
        if (net)
            net->stopServices();
        KQZ_NETMN::__instance = nullptr;
        net.reset();
        CommandRunner::setInstance(nullptr);
        UserPrompt::setInstance(nullptr);
    }
    QString configPath() const { return inst->filePath(QStringLiteral("cnt_net/config.json")); }
};
