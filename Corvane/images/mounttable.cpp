#include "mounttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}
} // namespace

bool MountTable::read(const QString& path)
{
    m_entries.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray all = f.readAll();
    const int zero = all.indexOf('\0');
    if (zero >= 0)
        all.truncate(zero);
    for (const QByteArray& line : all.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields.at(0).isEmpty())
            continue;
        MountEntry e;
        e.source = decodeField(fields.at(0));
        e.target = decodeField(fields.at(1));
        e.type = fields.size() > 2 ? decodeField(fields.at(2)) : QString();
        e.options = fields.size() > 3 ? decodeField(fields.at(3)) : QString();
        m_entries.append(e);
    }
    return true;
}

QString MountTable::decodeField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && isOctal(field.at(i + 1)) && isOctal(field.at(i + 2))
            && isOctal(field.at(i + 3))) {
            out.append(char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3) | (field.at(i + 3) - '0')));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return QString::fromUtf8(out);
}

QString MountTable::resolveDevice(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool MountTable::sameDevice(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (resolveDevice(a) == resolveDevice(b))
        return true;
    // Two nodes of one block device (a node made under another name).
    struct stat sa, sb;
    const QByteArray pa = QFile::encodeName(a), pb = QFile::encodeName(b);
    return ::stat(pa.constData(), &sa) == 0 && ::stat(pb.constData(), &sb) == 0 && S_ISBLK(sa.st_mode)
           && S_ISBLK(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

bool MountTable::isMountedAt(const QString& device, const QString& mountPoint) const
{
    for (const MountEntry& e : m_entries)
        if (e.target == mountPoint && sameDevice(e.source, device))
            return true;
    return false;
}

bool MountTable::isTarget(const QString& mountPoint) const
{
    for (const MountEntry& e : m_entries)
        if (e.target == mountPoint)
            return true;
    return false;
}

QStringList MountTable::targetsMatching(const QString& name) const
{
    QStringList out;
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        const MountEntry& e = m_entries.at(i);
        if (e.target == name || sameDevice(e.source, name))
            out << e.target;
    }
    return out;
}
