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
// GUI thread only. The copies run on it on purpose: the mould cycle (same
// thread) cannot write a template while a group is copied.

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
        // dialog is shown again.
        std::function<void()> acceptAndShow;
        // Closes the databases before the restart (RiDoWizard::FLushAll).
        std::function<void()> flushAll;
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
    void selectInList(const QString& name);

    FuzzyComboBox* m_list;
    Edit* m_name;
    Hooks m_hooks;
    ParamGroupSwitch m_store;
};
