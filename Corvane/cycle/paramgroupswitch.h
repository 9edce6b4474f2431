#pragma once
// Switching the parameter group from outside (a Modbus or HTTP API client): the groups are
// the sub-folders of the group folder, listed by name; a group is usable when
// it holds a "PARAM.db". Installing one replaces the template folders of the
// cameras and copies the group's files into the install folder; the device
// then restarts to load them.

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

    explicit ParamGroupSwitch(const QString& groupDir = QStringLiteral("./paraGroup")) : m_groupDir(groupDir) {}
    void setGroupDir(const QString& path) { m_groupDir = path; }
    QString groupDir() const { return m_groupDir; }

    // The groups shown to users: the sub-folders in name order (ignoring
    // case), without "default" and names starting with ".".
    QStringList listedGroups() const;
    // The stored group index of a name (its place in the full name-ordered
    // listing, as the settings record reads it); -1 when there is no such
    // sub-folder (names compared exactly).
    int indexOfName(const QString& name) const;
    // The sub-folder at a stored index; empty when there is none.
    QString nameAtIndex(int index) const;

    // The group of index n (in the folder's name order). False, and logged,
    // when there is no such group or it holds no PARAM.db.
    bool find(int index, Group* group) const;
    // Removes "cammer<c><d>" for every camera c and detect d in use from the
    // target folder, then copies the group's files and folders there. False
    // (logged) when the copy was incomplete.
    bool install(const Group& group, int cameras, int detects, const QString& target) const;
    // Writes the disks' caches out and restarts the device.
    static void restartDevice();

private:
    QString m_groupDir;
};
