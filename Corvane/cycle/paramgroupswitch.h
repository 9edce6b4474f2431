#pragma once
// The parameter groups: named copies of PARAM.db and the camera folders
// ("cammer<c><d>": templates and ignore masks), one sub-folder of the group
// folder each. This is the one store behind every way a group is kept or
// chosen: the settings dialog (backup, restore, delete), Modbus register 1
// and the HTTP API.
//
// The stored group index (sysadd.txt, WizardPara::curGroupIndex) is the
// position in the full name-sorted listing of the group folder, "default"
// included, as WizardPara::updateGroupName reads it; users are shown the
// listed groups, which leave out "default". indexOfName/nameAtIndex translate.
//
// A group is usable when it holds a "PARAM.db". Installing one replaces the
// template folders of the cameras and copies the group's files into the
// install folder; the device then restarts to load them. Group names never
// reach a shell: every copy and removal is done in-process.

#include <QString>
#include <QStringList>

class ParamGroupSwitch
{
public:
    struct Group
    {
        QString name;
        QString path;
    };

    // Why a name cannot be a group name (Ok when it can).
    enum class NameCheck {
        Ok,
        Empty,
        Default,   // the factory folder
        Hidden,    // starts with "." (never listed; also ".", "..")
        Slash,     // would name a folder elsewhere
        Control,   // a control character
        TooLong,   // over 255 bytes as a file name
    };

    static const QString kDefaultGroup; // "default"

    explicit ParamGroupSwitch(const QString& groupDir = QStringLiteral("./paraGroup")) : m_groupDir(groupDir) {}
    void setGroupDir(const QString& path) { m_groupDir = path; }
    QString groupDir() const { return m_groupDir; }

    // ---- listing and the stored index
    // Every group folder in name order, "default" included: what the stored
    // index counts.
    QStringList allGroups() const;
    // The groups shown to users (the dialog's list, the API's project list):
    // the sub-folders in name order ignoring case, without "default" and
    // names starting with ".".
    QStringList listedGroups() const;
    // The stored index of the group of that exact (case-sensitive) name; -1
    // when there is none.
    int indexOfName(const QString& name) const;
    // The group name the stored index names; empty when out of range.
    QString nameAtIndex(int index) const;

    static NameCheck checkName(const QString& name);

    // ---- finding and installing
    // The group of stored index n. False, and logged, when there is no such
    // group or it holds no PARAM.db.
    bool find(int index, Group* group) const;
    // The same by name.
    bool find(const QString& name, Group* group) const;
    // Removes "cammer<c><d>" for every camera c and detect d in use from the
    // target folder, then copies the group's files and folders there. False
    // (logged) when the copy was incomplete.
    bool install(const Group& group, int cameras, int detects, const QString& target) const;
    // One switch at a time, whichever road asks (the screen, Modbus, the
    // API): the first asked is carried out and stays on its way until the
    // program ends with its restart; one asked meanwhile joins it when it
    // names the same group (nothing is copied again, the device restarts
    // once, its asker is answered as the first was) and is refused
    // otherwise. Any thread.
    enum class SwitchAsk { First, Joins, Refused };
    static SwitchAsk askSwitch(const QString& name);
    // A switch asked first that does not go on after all (its group gone
    // meanwhile): the next one asked is first again.
    static void switchNotCarriedOut(const QString& name);
    // As if the program had started again: for tests that switch many
    // times in one process.
    static void resetSwitchForTests();

    // The restart asked on a road whose own writes come first (a group's
    // files, the settings of a new time): the screen says from now on that
    // it waits for the storage device while the disk holds them (endAsked);
    // restartDevice carries it out.
    static void restartAsked();
    // Writes the disks' caches out and restarts the device, once the writes
    // handed over before have landed (or the end has stopped waiting for a
    // disk that holds them), waited for off the calling thread
    // (endWithCommand).
    static void restartDevice();
    // After a group's files were installed into the install folder (from
    // the screen, Modbus or the API): a copy that was incomplete is told
    // (and waited for, as a message is), then the device restarts.
    static void restartAfterInstall(bool complete);
    // The operation record of a restore: language text 286 with the name.
    static QString restoredRecordText(const QString& name);

    // ---- backup and delete
    // What a group holds of the install folder: "PARAM.db" and the camera
    // folders of the cameras and detects in use.
    static QStringList groupEntries(int cameras, int detects);
    // Saves `entries` of the folder `from` (missing ones left out) as the group
    // `name`. The copy goes into a hidden sibling first and is checked file by
    // file; only then does it replace a group of that name (whose old folder
    // is removed on the global thread pool). On any failure the old group
    // stays as it was and error says why.
    bool backup(const QString& name, const QStringList& entries, const QString& from, QString* error) const;
    // Removes exactly the group folder of that name (a link as a link). False,
    // with the reason, for a name that is no group name or a group that
    // could not be removed completely.
    bool remove(const QString& name, QString* error) const;
    // The hidden folders of backups and replacements cut short (a power cut,
    // the end of the program) go, on the global thread pool: at the start
    // and before every backup. What it removes.
    QStringList sweepLeftovers() const;

private:
    bool usable(const QString& name, Group* group, QString* why) const;
    QString hiddenSibling(const QString& kind) const;
    static void removeInBackground(const QStringList& paths);

    QString m_groupDir;
};
