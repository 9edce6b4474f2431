#include "paramgroupactions.h"

#include "commonWidget.h"
#include "dataexport.h"
#include "edit.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "numberinput.h"
#include "parametermanager.h"
#include "resstatisticsparam.h"
#include "settingsprompts.h"
#include "wizardpara.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

ParamGroupActions::ParamGroupActions(FuzzyComboBox* list, Edit* name, Hooks hooks, QObject* parent)
    : QObject(parent), m_list(list), m_name(name), m_hooks(std::move(hooks))
{
}

QString ParamGroupActions::nameRefusal(ParamGroupSwitch::NameCheck check)
{
    using C = ParamGroupSwitch::NameCheck;
    switch (check) {
    case C::Ok:
        return QString();
    case C::Empty:
        return lanStr(282);
    case C::Default:
        return lanStr(653);
    case C::Hidden:
    case C::Slash:
    case C::Control:
    case C::TooLong:
        break;
    }
    return tr("参数组名称不可用：不能以“.”开头，不能含“/”或控制字符，\n且不能超过255字节，请重新输入！");
}

void ParamGroupActions::updateList()
{
    const bool blocked = m_list->blockSignals(true);
    m_list->setStringList(m_store.listedGroups());
    m_list->blockSignals(blocked);
}

void ParamGroupActions::listChanged()
{
    const bool blocked = m_name->blockSignals(true);
    m_name->setText(m_list->currentText());
    m_name->blockSignals(blocked);
}

void ParamGroupActions::selectInList(const QString& name)
{
    m_list->setCurrentIndex(m_list->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    listChanged();
}

void ParamGroupActions::setLiveGroup(int index)
{
    WizardPara* live = gpWPara;
    live->curGroupIndex = index;
    live->postSaveAddFile();
    gpWParaBak->curGroupIndex = live->curGroupIndex;
    gpWParaBak->curGroupName = live->getCurGroupName();
    ResStatisticsParam::getInstance()->curGroupName = live->getCurGroupName();
}

void ParamGroupActions::backup()
{
    const QString name = m_name->text();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    const QString refusal = nameRefusal(ParamGroupSwitch::checkName(name));
    if (!refusal.isEmpty()) {
        SettingsPrompts::tell(refusal);
        return;
    }
    if (!SettingsPrompts::ask(lanStr(283)))
        return;
    if (!m_hooks.acceptAndShow) {
        backupAccepted(name);
        return;
    }
    const QPointer<ParamGroupActions> self(this);
    m_hooks.acceptAndShow([self, name] {
        if (self)
            self->backupAccepted(name);
    });
}

void ParamGroupActions::backupAccepted(const QString& name)
{
    const bool listed = m_store.listedGroups().contains(name);
    if (listed && !SettingsPrompts::ask(lanStr(284)))
        return;
    const ParamGroupSwitch store = m_store;
    const QStringList entries = ParamGroupSwitch::groupEntries(numCamera, gDNum);
    const QString from = QDir::currentPath();
    const QPointer<ParamGroupActions> self(this);
    postCopy(
        [store, name, entries, from] {
            QString error;
            if (store.backup(name, entries, from, &error))
                return true;
            qWarning() << "parameter group backup" << name << "failed:" << error;
            return false;
        },
        [self, name, listed](bool stored) {
            if (self)
                self->backupLanded(name, listed, stored);
        });
}

void ParamGroupActions::backupLanded(const QString& name, bool listed, bool stored)
{
    if (!stored) {
        SettingsPrompts::tell(tr("参数组备份失败，原有参数组保持不变！"));
        return;
    }
    qInfo() << "parameter group" << name << "backed up";
    if (!listed)
        updateList();
    setLiveGroup(m_store.indexOfName(name));
    selectInList(name);
}

void ParamGroupActions::postCopy(std::function<bool()> copy, std::function<void(bool stored)> landed)
{
    if (m_hooks.copyStarted)
        m_hooks.copyStarted();
    const QPointer<ParamGroupActions> self(this);
    ParameterManager::getInstance()->settingsStore().post(64 * 1024, std::move(copy), [self, landed](bool stored) {
        if (self && self->m_hooks.copyLanded)
            self->m_hooks.copyLanded(stored);
        landed(stored);
    });
}

void ParamGroupActions::restore()
{
    const QString name = m_list->currentText();
    if (DataExport::refuseWhileRunning() || !SettingsPrompts::ask(lanStr(285)))
        return;
    ParamGroupSwitch::Group group;
    if (!m_store.find(name, &group)) {
        SettingsPrompts::tell(tr("需要切换的工程不存在！"));
        return;
    }
    // A switch already on its way (from Modbus or the API) restarts the
    // device: this one joins it, or is refused for another group.
    const ParamGroupSwitch::SwitchAsk ask = ParamGroupSwitch::askSwitch(name);
    if (ask != ParamGroupSwitch::SwitchAsk::First) {
        qInfo().noquote() << "parameter group" << name
                          << (ask == ParamGroupSwitch::SwitchAsk::Joins ? "joins the switch on its way"
                                                                        : "not restored: a switch to another group is on its way");
        return;
    }
    // Told from here on while the disk holds the group's files.
    ParamGroupSwitch::restartAsked();
    setLiveGroup(m_store.indexOfName(name));
    ParameterManager::getInstance()->InsertRecord(ParamGroupSwitch::restoredRecordText(name),
                                                  QStringLiteral("operate"));
    if (m_hooks.flushAll)
        m_hooks.flushAll();
    // After the group index handed over above; the restart once it landed.
    const ParamGroupSwitch store = m_store;
    const int cameras = numCamera;
    const int detects = gDNum;
    const QString target = QDir::currentPath();
    postCopy([store, group, cameras, detects, target] { return store.install(group, cameras, detects, target); },
             [](bool complete) { ParamGroupSwitch::restartAfterInstall(complete); });
}

void ParamGroupActions::remove()
{
    const QString name = m_list->currentText();
    if (!SettingsPrompts::ask(lanStr(287)))
        return;
    const QString live = gpWPara->getCurGroupName();
    const bool wasCurrent = gpWPara->curGroupIndex >= 0 && live == name;
    const ParamGroupSwitch store = m_store;
    const QPointer<ParamGroupActions> self(this);
    postCopy(
        [store, name] {
            QString error;
            if (store.remove(name, &error))
                return true;
            qWarning() << "parameter group" << name << "not deleted:" << error;
            return false;
        },
        [self, name, live, wasCurrent](bool removed) {
            if (self)
                self->removeLanded(name, live, wasCurrent, removed);
        });
}

void ParamGroupActions::removeLanded(const QString& name, const QString& live, bool wasCurrent, bool removed)
{
    if (!removed) {
        SettingsPrompts::tell(tr("参数组删除失败！"));
        return;
    }
    qInfo() << "parameter group" << name << "deleted";
    // The folders after the removed one moved up by one.
    setLiveGroup(wasCurrent || gpWPara->curGroupIndex < 0 ? -1 : m_store.indexOfName(live));
    const int at = m_list->currentIndex();
    updateList();
    m_list->setCurrentIndex(qMin(at, m_list->count() - 1));
    listChanged();
}
