#include "paramgroupswitch.h"

#include "commandrunner.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kCommandTimeoutMs = 30000;

// Copies a folder's files and sub-folders (symbolic links are left out).
bool copyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists())
        return false;
    bool ok = true;
    QDir().mkpath(to);
    const QFileInfoList entries =
        src.entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isSymLink())
            continue;
        if (fi.isDir()) {
            ok = copyTree(fi.filePath(), target) && ok;
        } else {
            QFile::remove(target);
            ok = QFile::copy(fi.filePath(), target) && ok;
        }
    }
    return ok;
}

// Every sub-folder in the order the stored group index counts them.
QStringList allGroups(const QString& groupDir)
{
    return QDir(groupDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

QStringList ParamGroupSwitch::listedGroups() const
{
    QStringList out;
    const QStringList names =
        QDir(m_groupDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        if (name != QLatin1String("default") && !name.startsWith(QLatin1Char('.')))
            out << name;
    return out;
}

int ParamGroupSwitch::indexOfName(const QString& name) const
{
    return allGroups(m_groupDir).indexOf(name);
}

QString ParamGroupSwitch::nameAtIndex(int index) const
{
    return allGroups(m_groupDir).value(index);
}

bool ParamGroupSwitch::find(int index, Group* group) const
{
    QDir groups(m_groupDir);
    const QStringList names = allGroups(m_groupDir);
    if (index < 0 || index >= names.size()) {
        qWarning() << "Modbus: no parameter group with index" << index << "- ignored";
        return false;
    }
    const QString path = groups.filePath(names[index]);
    if (!QFileInfo(path + QStringLiteral("/PARAM.db")).isFile()) {
        qWarning() << "Modbus: parameter group" << names[index] << "holds no PARAM.db - ignored";
        return false;
    }
    group->name = names[index];
    group->path = path;
    return true;
}

bool ParamGroupSwitch::install(const Group& group, int cameras, int detects, const QString& target) const
{
    const QDir into(target);
    for (int c = 1; c <= cameras; ++c)
        for (int d = 1; d <= detects; ++d)
            QDir(into.filePath(QStringLiteral("cammer%1%2").arg(c).arg(d))).removeRecursively();
    if (copyTree(group.path, target))
        return true;
    qWarning() << "Modbus: copying parameter group" << group.name << "was incomplete";
    return false;
}

void ParamGroupSwitch::restartDevice()
{
    CommandRunner::instance()->run(QStringLiteral("sync"), {}, kCommandTimeoutMs);
    CommandRunner::instance()->run(QStringLiteral("reboot"), {}, kCommandTimeoutMs);
}
