#include "paramgroupactions.h"

#include "atomicfile.h"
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

ParamGroupActions::ParamGroupActions(FuzzyComboBox* list, Edit* name, Hooks hooks, QObject* parent)
    : QObject(parent), m_list(list), m_name(name), m_hooks(std::move(hooks))
{
    AtomicFile::makeFolder(m_store.groupDir());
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
    live->SaveAddFile();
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
    if (m_hooks.acceptAndShow)
        m_hooks.acceptAndShow();
    const bool listed = m_store.listedGroups().contains(name);
    if (listed && !SettingsPrompts::ask(lanStr(284)))
        return;
    QString error;
    if (!m_store.backup(name, ParamGroupSwitch::groupEntries(numCamera, gDNum), QDir::currentPath(), &error)) {
        qWarning() << "parameter group backup" << name << "failed:" << error;
        SettingsPrompts::tell(tr("参数组备份失败，原有参数组保持不变！"));
        return;
    }
    qInfo() << "parameter group" << name << "backed up";
    if (!listed)
        updateList();
    setLiveGroup(m_store.indexOfName(name));
    selectInList(name);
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
    setLiveGroup(m_store.indexOfName(name));
    ParameterManager::getInstance()->InsertRecord(ParamGroupSwitch::restoredRecordText(name),
                                                  QStringLiteral("operate"));
    if (m_hooks.flushAll)
        m_hooks.flushAll();
    if (!m_store.install(group, numCamera, gDNum, QDir::currentPath()))
        SettingsPrompts::tell(tr("参数组还原不完整，设备将重启！"));
    ParamGroupSwitch::restartDevice();
}

void ParamGroupActions::remove()
{
    const QString name = m_list->currentText();
    if (!SettingsPrompts::ask(lanStr(287)))
        return;
    const QString live = gpWPara->getCurGroupName();
    const bool wasCurrent = gpWPara->curGroupIndex >= 0 && live == name;
    QString error;
    if (!m_store.remove(name, &error)) {
        qWarning() << "parameter group" << name << "not deleted:" << error;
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
