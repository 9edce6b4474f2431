#pragma once
// The parameter groups on the settings dialog's advanced page: the group
// list, the name edit and the backup, restore and delete buttons, on the one
// group store (ParamGroupSwitch).
//
// The list shows the groups without "default"; the live record's group index
// counts the full listing (ParamGroupSwitch translates by name). After a
// backup or delete the live index is worked out again from the live group
// name, since a folder added or removed shifts the ones after it.
//
// GUI thread only. The copies of a backup or a restore run on the settings
// store's thread, after the writes handed to it before (the settings the
// accept saves, the group index): the mould cycle, the interlock and the
// screens go on while the disk takes them, the dialog saying so; a restore
// restarts the device once its copy has landed.

#include "paramgroupswitch.h"

#include <QObject>
#include <QString>

#include <functional>

class Edit;
class FuzzyComboBox;

class ParamGroupActions : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The settings dialog's accept (pending edits saved), after which the
        // dialog is shown again and `then` runs (at once when there was
        // nothing to save, else once the save has landed or was refused).
        std::function<void(std::function<void()> then)> acceptAndShow;
        // Closes the databases before the restart (RiDoWizard::FLushAll).
        std::function<void()> flushAll;
        // A copy is on its way to the disk; it has landed (stored) or was
        // refused. The dialog says so.
        std::function<void()> copyStarted;
        std::function<void(bool stored)> copyLanded;
    };

    ParamGroupActions(FuzzyComboBox* list, Edit* name, Hooks hooks, QObject* parent = nullptr);

    ParamGroupSwitch& store() { return m_store; }

    // Refills the list (its signals blocked).
    void updateList();
    // The list's current name into the name edit (its signals blocked).
    void listChanged();
    // The three buttons.
    void backup();
    void restore();
    void remove();

    // The message of a name that cannot be a group name (empty for a good one).
    static QString nameRefusal(ParamGroupSwitch::NameCheck check);

private:
    // Makes the named group the live one (index -1 for none) and tells the
    // working copy and the statistics.
    void setLiveGroup(int index);
    void backupAccepted(const QString& name);
    void backupLanded(const QString& name, bool listed, bool stored);
    void removeLanded(const QString& name, const QString& live, bool wasCurrent, bool removed);
    // Hands a copy to the settings store's thread; landed on the GUI thread.
    void postCopy(std::function<bool()> copy, std::function<void(bool stored)> landed);
    void selectInList(const QString& name);

    FuzzyComboBox* m_list;
    Edit* m_name;
    Hooks m_hooks;
    ParamGroupSwitch m_store;
};
