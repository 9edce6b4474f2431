#include "facepicturechange.h"

#include "accountmanagerdlg.h"
#include "atomicfile.h"
#include "miscfunc.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A name beside the picture that a start takes for a write cut short
// (AtomicFile::removeLeftovers), so that what a power cut leaves aside goes.
// Short whatever the account's name: the longest names that make a picture
// name must make this one too, with the atomic write's own temporary name.
QString asidePath(const QString& path)
{
    return QFileInfo(path).path()
           + QStringLiteral("/.face.part%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString lastReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

FacePictureChange::FacePictureChange(const QString& name, const QImage& picture, bool remove)
    : m_name(name), m_path(accountFacePicturePath(name)), m_picture(picture), m_remove(remove)
{
}

AccountManager::WriteSteps FacePictureChange::replacing(const QString& name, const QImage& picture)
{
    return stepsOf(std::shared_ptr<FacePictureChange>(new FacePictureChange(name, picture, false)));
}

AccountManager::WriteSteps FacePictureChange::removing(const QString& name)
{
    return stepsOf(std::shared_ptr<FacePictureChange>(new FacePictureChange(name, QImage(), true)));
}

AccountManager::WriteSteps FacePictureChange::stepsOf(std::shared_ptr<FacePictureChange> change)
{
    AccountManager::WriteSteps steps;
    steps.before = [change] { return change->ready(); };
    steps.beforeCommit = [change] { return change->place(); };
    steps.after = [change](bool stored) { change->finish(stored); };
    return steps;
}

bool FacePictureChange::ready()
{
    if (m_path.isEmpty()) {
        qWarning().noquote() << "face registration: no picture file for the account name" << m_name;
        return false;
    }
    if (m_remove)
        return true;
    const QString folder = QFileInfo(m_path).path();
    if (!AtomicFile::makeFolder(folder)) {
        qWarning().noquote() << "face registration: cannot create the folder" << folder;
        return false;
    }
    m_staged = asidePath(m_path);
    QString error;
    if (writeImageFile(m_staged, m_picture, "BMP", &error))
        return true;
    qWarning().noquote() << "face registration: picture not written:" << error;
    m_staged.clear();
    return false;
}

// The old picture under a second name until the commit has answered: a
// refused commit gets it back without writing a byte.
bool FacePictureChange::keepOld()
{
    struct stat st {};
    if (::lstat(native(m_path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        qWarning().noquote() << "face registration:" << m_path << "cannot be looked at:" << lastReason();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        qWarning().noquote() << "face registration:" << m_path << "is not a picture file";
        return false;
    }
    const QString kept = asidePath(m_path);
    if (::link(native(m_path).constData(), native(kept).constData()) != 0) {
        qWarning().noquote() << "face registration:" << m_path << "cannot be kept aside:" << lastReason();
        return false;
    }
    m_kept = kept;
    return true;
}

bool FacePictureChange::place()
{
    if (!keepOld())
        return false;
    if (m_remove) {
        if (!m_kept.isEmpty() && ::unlink(native(m_path).constData()) != 0) {
            qWarning().noquote() << "face registration: picture not removed:" << m_path << lastReason();
            return false;
        }
    } else if (::rename(native(m_staged).constData(), native(m_path).constData()) != 0) {
        qWarning().noquote() << "face registration: picture not put in place:" << m_path << lastReason();
        return false;
    } else {
        m_staged.clear();
    }
    m_placed = true;
    if (AtomicFile::syncFolder(QFileInfo(m_path).path()))
        return true;
    qWarning().noquote() << "face registration: the folder of" << m_path << "cannot be synced";
    return false;
}

void FacePictureChange::finish(bool stored)
{
    if (!stored && m_placed) {
        if (!m_kept.isEmpty()) {
            if (std::rename(native(m_kept).constData(), native(m_path).constData()) != 0)
                qWarning().noquote() << "face registration: the picture before cannot be put back at" << m_path
                                     << "and stays as" << m_kept << lastReason();
            m_kept.clear();
        } else if (!m_remove) {
            removeFile(m_path);
        }
    }
    if (!m_staged.isEmpty())
        removeFile(m_staged);
    if (!m_kept.isEmpty())
        removeFile(m_kept);
    if (!m_path.isEmpty())
        AtomicFile::syncFolder(QFileInfo(m_path).path());
}

void FacePictureChange::removeFile(const QString& path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        qWarning().noquote() << "face registration:" << path << "not removed:" << lastReason();
}
