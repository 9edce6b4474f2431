// Parameter groups of the Advanced page: list, backup, restore, delete and the
// list's choice, handed on to ParamGroupActions on the one group store.

#include "wizardparawidget.h"

#include "edit.h"
#include "paramgroupactions.h"
#include "settingshost.h"

void WizardParaWidget::buildGroupActions()
{
    ParamGroupActions::Hooks hooks;
    hooks.acceptAndShow = [this](std::function<void()> then) {
        acceptAndStay([then](bool) { then(); });
    };
    hooks.copyStarted = [this] { showSaving(SaveNotice::ParamGroup); };
    hooks.copyLanded = [this](bool stored) { endSaving(SaveNotice::ParamGroup, stored); };
    hooks.flushAll = [this] {
        if (m_host)
            m_host->flushAll();
    };
    m_groups = new ParamGroupActions(groupList, groupNameEdit, hooks, this);
}

// The accept hides the dialog and brings out the window's button bar and
// slider; the operator stays in front of the dialog, where the action
// started, with the bar and slider out of the way again.
void WizardParaWidget::acceptAndStay(std::function<void(bool stored)> then)
{
    const int page = m_page;
    const QPointer<WizardParaWidget> self(this);
    acceptThen([self, page, then](bool stored) {
        if (!self)
            return;
        self->stayOnPage(page);
        if (then)
            then(stored);
    });
}

void WizardParaWidget::stayOnPage(int page)
{
    show();
    raise();
    if (m_host)
        m_host->hideButtonBar();
    if (m_page != page) {
        m_page = page;
        DoChangePage();
    }
}

void WizardParaWidget::ParaGroupUpdateList()
{
    m_groups->updateList();
}

void WizardParaWidget::SlotParaGroupBackup()
{
    m_groups->backup();
}

void WizardParaWidget::SlotParaGroupRestore()
{
    m_groups->restore();
}

void WizardParaWidget::SlotParaGroupDelete()
{
    m_groups->remove();
}

void WizardParaWidget::SlotParaGroupChange(int)
{
    m_groups->listChanged();
}
