#include "templatestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace templatestore {

QString folder(const QString& root, int camera, int detect)
{
    return QStringLiteral("%1/cammer%2%3").arg(root).arg(camera + 1).arg(detect + 1);
}

QString file(const QString& root, int camera, int detect, int slot)
{
    return folder(root, camera, detect) + QStringLiteral("/template%1.bmp").arg(slot);
}

int slotOfName(const QString& name)
{
    static const QString head = QStringLiteral("template");
    static const QString tail = QStringLiteral(".bmp");
    if (!name.startsWith(head) || !name.endsWith(tail) || name.size() <= head.size() + tail.size())
        return -1;
    const QStringRef digits = name.midRef(head.size(), name.size() - head.size() - tail.size());
    if (digits.size() > 6)
        return -1;
    for (const QChar ch : digits)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
    return digits.toInt();
}

FullStoreChoice fullStoreSlot(const QString& dir, int tempNum, const PendingFiles& pending)
{
    FullStoreChoice out;
    if (tempNum < 2)
        return out;
    struct Entry
    {
        qint64 time;
        int slot;
        QString path;
    };
    std::vector<Entry> files;
    QSet<QString> seen;
    const auto add = [&](const QString& path, qint64 time) {
        const int slot = slotOfName(QFileInfo(path).fileName());
        if (slot >= 1 && !pending.removed.contains(path))
            files.push_back({pending.written.contains(path) ? std::numeric_limits<qint64>::max() : time, slot, path});
        seen << path;
    };
    const QFileInfoList infos =
        QDir(dir).entryInfoList({QStringLiteral("template*.bmp")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& f : infos)
        add(f.absoluteFilePath(), f.lastModified().toMSecsSinceEpoch());
    const QString absolute = QDir(dir).absolutePath();
    for (const QString& path : pending.written)
        if (!seen.contains(path) && QFileInfo(path).absolutePath() == absolute)
            add(path, std::numeric_limits<qint64>::max());
    if (files.empty()) {
        // Nothing to replace: the lowest slot without a file.
        for (int s = 1; s < tempNum; ++s) {
            const QString path = QStringLiteral("%1/template%2.bmp").arg(absolute).arg(s);
            if (!QFileInfo::exists(path) || pending.removed.contains(path)) {
                out.slot = s;
                return out;
            }
        }
        out.slot = 1;
        return out;
    }
    const auto oldest = std::min_element(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.slot < b.slot;
    });
    out.slot = oldest->slot;
    if (out.slot >= tempNum) {
        out.staleFile = oldest->path;
        out.slot = tempNum - 1;
    }
    return out;
}

bool removeFile(const QString& path, QString* error)
{
    QFile f(path);
    if (f.remove() || !QFileInfo::exists(path))
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

bool removeAllButFirst(const QString& folder, QString* error)
{
    bool all = true;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("template*")}, QDir::Files | QDir::System))
        if (!name.contains(QStringLiteral("template0.bmp")))
            all = removeFile(dir.filePath(name), error) && all;
    return all;
}

QStringList pictureList(const QString& dir)
{
    QStringList names;
    const QFileInfoList infos =
        QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoSymLinks, QDir::Time);
    for (const QFileInfo& f : infos)
        names << f.fileName();
    return names;
}

int ringPrevious(int n, int p)
{
    if (n > 10)
        return p == 0 ? 9 : p - 1;
    if (n >= 1)
        return p == 0 ? n - 1 : p - 1;
    return 0;
}

int ringNext(int n, int p)
{
    if (n > 10)
        return p == 9 ? 0 : p + 1;
    if (n >= 1)
        return p + 1 == n ? 0 : p + 1;
    return 0;
}

int picturePrevious(int i, int block, int count)
{
    i = i - 1;
    if (i < 0 || i / 100 < block)
        i = block * 100 + 99;
    if (i >= count)
        i = count - 1;
    return i;
}

int pictureNext(int i, int block, int count)
{
    i = i + 1;
    if (i / 100 > block || i >= count)
        i = block * 100;
    return i;
}

int templateStep(const std::vector<int>& used, int index, bool forward)
{
    const int n = static_cast<int>(used.size());
    if (n == 0)
        return index;
    int i = index;
    for (int visited = 0; visited < n; ++visited) {
        i = forward ? (i + 1 >= n ? 0 : i + 1) : (i - 1 < 0 ? n - 1 : i - 1);
        if (used[static_cast<size_t>(i)])
            return i;
    }
    return index;
}

QStringList rangeItems(int count)
{
    QStringList items;
    for (int k = 0; k <= std::max(0, count) / 100; ++k)
        items << QStringLiteral("%1~%2").arg(k * 100 + 1).arg(k * 100 + 100);
    return items;
}

QString fileTime(const QString& path)
{
    const QFileInfo f(path);
    if (!f.exists())
        return QString();
    return f.lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
}

} // namespace templatestore
