#include "paramgroupswitch.h"

#include "atomicfile.h"
#include "filecopy.h"
#include "lanstr.h"
#include "shutdown.h"
#include "userprompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMaxNameBytes = 255;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Copies one entry of the install folder into the group being made.
bool copyEntry(const QString& from, const QString& to, QString* error)
{
    if (FileCopy::isLink(from))
        return true; // a group holds the data, not links to it
    const QFileInfo fi(from);
    if (fi.isDir()) {
        FileCopy::TreeResult r;
        return FileCopy::copyTree(from, to, &r) || fail(error, r.error);
    }
    if (fi.isFile())
        return FileCopy::copyFile(from, to, error);
    return true; // missing: a camera folder not made yet is simply not kept
}

bool renamePath(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

const QString ParamGroupSwitch::kDefaultGroup = QStringLiteral("default");

QStringList ParamGroupSwitch::allGroups() const
{
    // The same listing as WizardPara::updateGroupName: hidden folders (the
    // temporary ones of a backup) are not in it and so shift no index.
    return QDir(m_groupDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList ParamGroupSwitch::listedGroups() const
{
    QStringList names = QDir(m_groupDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return n == kDefaultGroup || n.startsWith(QLatin1Char('.')); }),
                names.end());
    return names;
}

int ParamGroupSwitch::indexOfName(const QString& name) const
{
    return allGroups().indexOf(name);
}

QString ParamGroupSwitch::nameAtIndex(int index) const
{
    return allGroups().value(index);
}

ParamGroupSwitch::NameCheck ParamGroupSwitch::checkName(const QString& name)
{
    if (name.isEmpty())
        return NameCheck::Empty;
    if (name == kDefaultGroup)
        return NameCheck::Default;
    if (name.startsWith(QLatin1Char('.')))
        return NameCheck::Hidden;
    if (name.contains(QLatin1Char('/')))
        return NameCheck::Slash;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return NameCheck::Control;
    if (QFile::encodeName(name).size() > kMaxNameBytes)
        return NameCheck::TooLong;
    return NameCheck::Ok;
}

bool ParamGroupSwitch::usable(const QString& name, Group* group, QString* why) const
{
    const QString path = QDir(m_groupDir).filePath(name);
    if (name.isEmpty() || !QFileInfo(path).isDir())
        return fail(why, QStringLiteral("no parameter group %1").arg(name));
    if (!QFileInfo(path + QStringLiteral("/PARAM.db")).isFile())
        return fail(why, QStringLiteral("parameter group %1 holds no PARAM.db").arg(name));
    group->name = name;
    group->path = path;
    return true;
}

bool ParamGroupSwitch::find(int index, Group* group) const
{
    const QString name = nameAtIndex(index);
    QString why;
    if (name.isEmpty()) {
        qWarning() << "Modbus: no parameter group with index" << index << "- ignored";
        return false;
    }
    if (!usable(name, group, &why)) {
        qWarning() << "Modbus:" << why << "- ignored";
        return false;
    }
    return true;
}

bool ParamGroupSwitch::find(const QString& name, Group* group) const
{
    QString why;
    if (checkName(name) == NameCheck::Ok || name == kDefaultGroup) {
        if (usable(name, group, &why))
            return true;
    } else {
        why = QStringLiteral("%1 is no group name").arg(name);
    }
    qWarning() << why;
    return false;
}

bool ParamGroupSwitch::install(const Group& group, int cameras, int detects, const QString& target) const
{
    const QDir into(target);
    for (int c = 1; c <= cameras; ++c)
        for (int d = 1; d <= detects; ++d)
            FileCopy::removePath(into.filePath(QStringLiteral("cammer%1%2").arg(c).arg(d)));
    FileCopy::TreeResult r;
    if (FileCopy::copyTree(group.path, target, &r))
        return true;
    qWarning() << "copying parameter group" << group.name << "was incomplete:" << r.error;
    return false;
}

namespace {
struct SwitchOnItsWay
{
    QMutex mutex;
    QString group; // empty: none
};

SwitchOnItsWay& switchOnItsWay()
{
    static SwitchOnItsWay s;
    return s;
}

const QStringList kRestart{QStringLiteral("reboot")};
} // namespace

ParamGroupSwitch::SwitchAsk ParamGroupSwitch::askSwitch(const QString& name)
{
    SwitchOnItsWay& s = switchOnItsWay();
    QMutexLocker lock(&s.mutex);
    if (s.group.isEmpty()) {
        s.group = name;
        return SwitchAsk::First;
    }
    return s.group == name ? SwitchAsk::Joins : SwitchAsk::Refused;
}

void ParamGroupSwitch::switchNotCarriedOut(const QString& name)
{
    SwitchOnItsWay& s = switchOnItsWay();
    QMutexLocker lock(&s.mutex);
    if (s.group == name)
        s.group.clear();
}

void ParamGroupSwitch::resetSwitchForTests()
{
    SwitchOnItsWay& s = switchOnItsWay();
    QMutexLocker lock(&s.mutex);
    s.group.clear();
}

void ParamGroupSwitch::restartAsked()
{
    endAsked(kRestart);
}

void ParamGroupSwitch::restartDevice()
{
    endWithCommand(kRestart, true);
}

void ParamGroupSwitch::restartAfterInstall(bool complete)
{
    // The files have landed: the operator's reading of the message is no
    // wait for the disk.
    endAskedLanded(kRestart);
    if (!complete)
        UserPrompt::instance()->warn(QCoreApplication::translate("ParamGroupActions", "参数组还原不完整，设备将重启！"));
    restartDevice();
}

QString ParamGroupSwitch::restoredRecordText(const QString& name)
{
    // Not every language's text has the place holder.
    const QString text = lanStr(286);
    return text.contains(QLatin1String("%1")) ? text.arg(name) : text + QLatin1Char(' ') + name;
}

QStringList ParamGroupSwitch::groupEntries(int cameras, int detects)
{
    QStringList entries;
    for (int c = 1; c <= cameras; ++c)
        for (int d = 1; d <= detects; ++d)
            entries << QStringLiteral("cammer%1%2").arg(c).arg(d);
    entries << QStringLiteral("PARAM.db");
    return entries;
}

QString ParamGroupSwitch::hiddenSibling(const QString& kind) const
{
    return QDir(m_groupDir).filePath(
        QStringLiteral(".%1-%2").arg(kind).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

bool ParamGroupSwitch::backup(const QString& name, const QStringList& entries, const QString& from,
                              QString* error) const
{
    if (checkName(name) != NameCheck::Ok)
        return fail(error, QStringLiteral("%1 is no group name").arg(name));
    if (!AtomicFile::makeFolder(m_groupDir))
        return fail(error, QStringLiteral("%1 cannot be made").arg(m_groupDir));
    sweepLeftovers();
    const QString fresh = hiddenSibling(QStringLiteral("backup"));
    if (!QDir().mkdir(fresh))
        return fail(error, QStringLiteral("%1 cannot be made").arg(fresh));
    QString why;
    bool ok = true;
    for (const QString& e : entries)
        ok = ok && copyEntry(QDir(from).filePath(e), fresh + QLatin1Char('/') + e, &why);
    if (ok && !FileCopy::syncFileSystem(fresh)) {
        ok = false;
        why = QStringLiteral("the copy could not be written to disk");
    }
    if (!ok) {
        FileCopy::removePath(fresh);
        return fail(error, why);
    }
    const QString target = QDir(m_groupDir).filePath(name);
    const bool hadOld = QFileInfo::exists(target) || FileCopy::isLink(target);
    const QString old = hiddenSibling(QStringLiteral("replaced"));
    if (hadOld && !renamePath(target, old)) {
        FileCopy::removePath(fresh);
        return fail(error, QStringLiteral("%1 cannot be replaced").arg(target));
    }
    if (!renamePath(fresh, target)) {
        if (hadOld)
            renamePath(old, target);
        FileCopy::removePath(fresh);
        return fail(error, QStringLiteral("%1 cannot be made").arg(target));
    }
    FileCopy::syncFileSystem(m_groupDir);
    if (hadOld)
        removeInBackground({old});
    return true;
}

void ParamGroupSwitch::removeInBackground(const QStringList& paths)
{
    // Hidden folders nobody reads: removing thousands of files need not hold
    // the GUI thread. One cut short by a restart is swept by the next backup.
    QThreadPool::globalInstance()->start([paths] {
        for (const QString& p : paths)
            if (!FileCopy::removePath(p))
                qWarning() << "parameter groups: could not remove" << p;
    });
}

QStringList ParamGroupSwitch::sweepLeftovers() const
{
    QStringList stale;
    const QDir dir(m_groupDir);
    for (const QString& n : dir.entryList({QStringLiteral(".backup-*"), QStringLiteral(".replaced-*")},
                                          QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        stale << dir.filePath(n);
    if (!stale.isEmpty())
        removeInBackground(stale);
    return stale;
}

bool ParamGroupSwitch::remove(const QString& name, QString* error) const
{
    if (checkName(name) != NameCheck::Ok)
        return fail(error, QStringLiteral("%1 is no group name").arg(name));
    const QString target = QDir(m_groupDir).filePath(name);
    if (!QFileInfo::exists(target) && !FileCopy::isLink(target))
        return fail(error, QStringLiteral("no parameter group %1").arg(name));
    if (!FileCopy::removePath(target))
        return fail(error, QStringLiteral("%1 could not be removed completely").arg(target));
    return true;
}
