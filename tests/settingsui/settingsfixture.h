#pragma once
// The settings dialog's actions run in an install folder laid out from the
// build (its path holds a blank and a quote), which is the working directory
// of the test. Each case starts from fresh settings and record files with the
// settings loaded, and with the shared boxes answered by a DialogScript.

#include "dialogscript.h"
#include "parametermanager.h"
#include "testinstallfolder.h"
#include "wizardpara.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class SettingsFixture
{
public:
    std::unique_ptr<DialogScript> script;

    // Once per test object: the install folder becomes the working directory.
    bool setUpFolder(const QString& nameTemplate)
    {
        m_origin = QDir::currentPath();
        m_inst.reset(new TestInstallFolder(QString(), QString(), nameTemplate));
        if (!m_inst->isValid())
            qWarning() << m_inst->errorString();
        return m_inst->isValid() && QDir::setCurrent(m_inst->path());
    }
    void tearDownFolder()
    {
        QDir::setCurrent(m_origin);
        m_inst.reset();
    }
    QString path() const { return m_inst->path(); }

    // Per case.
    void startSettings()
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
    }
    void stopSettings()
    {
        script.reset();
        delete gpChooseBox;
        delete gpWarnBox;
        gpChooseBox = nullptr;
        gpWarnBox = nullptr;
        delete ParameterManager::instance;
        gpWPara = gpWParaBak = nullptr;
    }

private:
    QString m_origin;
    std::unique_ptr<TestInstallFolder> m_inst;
};
