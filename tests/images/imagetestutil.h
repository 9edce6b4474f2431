#pragma once
// Fixtures of the image-saving tests: the fail-image buffers filled as the
// camera views fill them, JPEG files decoded by the djpeg tool, udev entries
// and disk links as udev writes them, mount tables, and a record of the
// program's log messages.

#include "failimages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <sys/time.h>

namespace imagetest {

// Renders a plain colour into the slot's buffer as a camera view does (under
// the mutex, the buffer allocated at its first render), optionally setting
// the failing-ROI number the way the view does (only while it is 0).
inline void renderSlot(int camera, int detect, int slot, QSize size, QRgb colour, int failRoi = 0)
{
    QMutexLocker lock(pMutexSaveFail);
    auto* buf = reinterpret_cast<quint32*>(
        failImageBuffer(camera, detect, slot, std::size_t(size.width()) * std::size_t(size.height()) * 4));
    std::fill(buf, buf + size.width() * size.height(), quint32(0xff000000u | colour));
    if (failRoi > 0 && gFailIndex[camera * 8 + detect] == 0)
        gFailIndex[camera * 8 + detect] = failRoi;
}

inline void clearFlags()
{
    QMutexLocker lock(pMutexSaveFail);
    std::fill(std::begin(gisSaveFail), std::end(gisSaveFail), char(0));
    std::fill(std::begin(gFailIndex), std::end(gFailIndex), 0);
    for (FailPicture& picture : gFailPictures)
        freeFailPicture(picture);
    gFailPictures.clear();
    std::fill(std::begin(gWaitingAlarms), std::end(gWaitingAlarms), WaitingAlarm());
}

// A JPEG file as the djpeg tool decodes it (a null image when it cannot).
inline QImage djpeg(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QImage();
    const QByteArray ppm = p.readAllStandardOutput();
    // "P6\n<w> <h>\n255\n" followed by the pixels.
    QList<QByteArray> head;
    int pos = 0;
    while (head.size() < 4 && pos < ppm.size()) {
        while (pos < ppm.size() && QChar(ppm.at(pos)).isSpace())
            ++pos;
        const int start = pos;
        while (pos < ppm.size() && !QChar(ppm.at(pos)).isSpace())
            ++pos;
        head << ppm.mid(start, pos - start);
    }
    ++pos;
    if (head.size() < 4 || head.at(0) != "P6")
        return QImage();
    const int w = head.at(1).toInt(), h = head.at(2).toInt();
    if (ppm.size() - pos < w * h * 3)
        return QImage();
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        std::memcpy(img.scanLine(y), ppm.constData() + pos + y * w * 3, size_t(w) * 3);
    return img;
}

// Whether every sampled pixel is within `tolerance` of the colour per channel.
inline bool plainColour(const QImage& img, QRgb colour, int tolerance = 12)
{
    if (img.isNull())
        return false;
    for (int y = 0; y < img.height(); y += qMax(1, img.height() / 7))
        for (int x = 0; x < img.width(); x += qMax(1, img.width() / 7)) {
            const QRgb p = img.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) > tolerance || qAbs(qGreen(p) - qGreen(colour)) > tolerance
                || qAbs(qBlue(p) - qBlue(colour)) > tolerance)
                return false;
        }
    return true;
}

inline void setMtime(const QString& path, qint64 secondsSinceEpoch)
{
    struct timeval tv[2];
    tv[0].tv_sec = tv[1].tv_sec = time_t(secondsSinceEpoch);
    tv[0].tv_usec = tv[1].tv_usec = 0;
    ::lutimes(QFile::encodeName(path).constData(), tv);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A udev database entry of a disk partition in the forms udev writes.
struct UdevDisk
{
    QString entry;   // "b8:17"
    QString uuid;    // empty: a partition without a filesystem
    QString fsType;  // "vfat", "ext4", ...
    QString bus = QStringLiteral("usb");
    QString label;
};

inline bool writeUdevEntry(const QString& udevDir, const UdevDisk& d, qint64 mtime)
{
    QStringList lines;
    lines << QStringLiteral("S:disk/by-path/pci-0000:00:14.0-usb-0:2:1.0-scsi-0:0:0:0-part1");
    if (!d.uuid.isEmpty())
        lines << QStringLiteral("S:disk/by-uuid/") + d.uuid;
    if (!d.label.isEmpty())
        lines << QStringLiteral("S:disk/by-label/") + d.label;
    lines << QStringLiteral("W:12") << QStringLiteral("I:4213377");
    if (!d.fsType.isEmpty())
        lines << QStringLiteral("E:ID_FS_TYPE=") + d.fsType << QStringLiteral("E:ID_FS_USAGE=filesystem");
    lines << QStringLiteral("E:ID_BUS=") + d.bus << QStringLiteral("E:ID_TYPE=disk")
          << QStringLiteral("G:systemd") << QString();
    const QString path = udevDir + QLatin1Char('/') + d.entry;
    if (!writeFile(path, lines.join(QLatin1Char('\n')).toUtf8()))
        return false;
    setMtime(path, mtime);
    return true;
}

// The UUID link to the device node, as udev makes it.
inline bool linkByUuid(const QString& byUuidDir, const QString& uuid, const QString& device)
{
    QDir().mkpath(byUuidDir);
    const QString link = byUuidDir + QLatin1Char('/') + uuid;
    QFile::remove(link);
    return QFile::link(device, link);
}

// A list of the files below a folder with their contents' hash (links listed
// with their targets, not followed).
inline QByteArray treeChecksum(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        QString line = QDir(root).relativeFilePath(path);
        if (fi.isSymLink()) {
            line += QStringLiteral(" -> ") + fi.symLinkTarget();
        } else if (fi.isFile()) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            line += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
        }
        lines << line;
    }
    lines.sort();
    return lines.join(QLatin1Char('\n')).toUtf8();
}

inline QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The program's log messages while an instance lives; warnings are kept here
// instead of going to the test's log (the test checks them).
class MessageLog
{
public:
    MessageLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handler);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    QStringList warnings() const
    {
        QStringList out;
        for (const QString& l : lines())
            if (l.startsWith(QLatin1String("W ")))
                out << l;
        return out;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        MessageLog* self = s_current;
        if (!self)
            return;
        {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines << (type == QtWarningMsg || type == QtCriticalMsg ? QStringLiteral("W ") : QStringLiteral("I "))
                                 + msg;
        }
        if (type != QtWarningMsg && type != QtCriticalMsg && type != QtDebugMsg && self->m_previous)
            self->m_previous(type, ctx, msg);
    }
    static inline MessageLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace imagetest
