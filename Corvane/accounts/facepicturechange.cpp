#include "facepicturechange.h"

#include "accountmanager.h"
#include "accountmanagerdlg.h"
#include "atomicfile.h"
#include "atomicfiledoor.h"
#include "miscfunc.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kSetDownPrefix(".face.");
// 16 bytes of the stamp, as hexadecimal digits.
constexpr int kStampDigits = 32;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The face values as the row gives them back at a start: written and read
// by the store's own text of a row.
QByteArray storedFaceText(const QVector<double>& face)
{
    AccountInfo written;
    written.faceData = face;
    AccountInfo read;
    AccountManager::accountInfoSpecialValueFromString(read, AccountManager::accountInfoSpecialValueToString(written));
    QJsonArray values;
    for (double v : read.faceData)
        values.append(v);
    return QJsonDocument(values).toJson(QJsonDocument::Compact);
}

bool isSetDownName(const QString& name)
{
    if (!name.startsWith(kSetDownPrefix) || name.size() != kSetDownPrefix.size() + kStampDigits)
        return false;
    for (int i = kSetDownPrefix.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f')))
            return false;
    }
    return true;
}

// 0 once the door lets the change of the name through, else its errno.
int changeName(const QString& path, const std::function<int()>& change)
{
    if (const int refused = AtomicFile::askDoor(path))
        return refused;
    return change() == 0 ? 0 : errno;
}

int renameFile(const QString& from, const QString& to)
{
    return changeName(to, [&] { return std::rename(native(from).constData(), native(to).constData()); });
}

// A file that is not there is removed already.
int removeFile(const QString& path)
{
    const int err = changeName(path, [&] { return ::unlink(native(path).constData()); });
    return err == ENOENT ? 0 : err;
}

// Plain files of the folder (no links, no folders) matching the filter.
QStringList plainFiles(const QDir& dir, const QString& filter)
{
    QDir d(dir);
    d.setFilter(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive);
    d.setNameFilters({filter});
    return d.entryList();
}

// Whether the picture's place takes a picture once the row is stored: none
// there, or a plain file. Anything else refuses the face before its row is
// touched, as the commit could no longer be followed.
bool placeTakesPicture(const QString& path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        qWarning().noquote() << "face registration:" << path << "cannot be looked at:" << reason(errno);
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    qWarning().noquote() << "face registration:" << path << "is not a picture file";
    return false;
}

} // namespace

QString FacePictureChange::setDownName(const QString& name, const QVector<double>& faceData)
{
    QCryptographicHash stamp(QCryptographicHash::Sha256);
    stamp.addData(name.toUtf8());
    stamp.addData(QByteArray(1, '\0'));
    stamp.addData(storedFaceText(faceData));
    return kSetDownPrefix + QString::fromLatin1(stamp.result().toHex().left(kStampDigits));
}

FacePictureChange::FacePictureChange(const QString& name, const QVector<double>& faceData, const QImage& picture,
                                     bool remove)
    : m_name(name), m_path(accountFacePicturePath(name)), m_picture(picture), m_remove(remove)
{
    if (!m_remove && !m_path.isEmpty())
        m_setDown = QFileInfo(m_path).path() + QLatin1Char('/') + setDownName(name, faceData);
}

AccountManager::WriteSteps FacePictureChange::replacing(const QString& name, const QVector<double>& faceData,
                                                        const QImage& picture)
{
    return stepsOf(std::shared_ptr<FacePictureChange>(new FacePictureChange(name, faceData, picture, false)));
}

AccountManager::WriteSteps FacePictureChange::removing(const QString& name)
{
    return stepsOf(std::shared_ptr<FacePictureChange>(new FacePictureChange(name, {}, QImage(), true)));
}

AccountManager::WriteSteps FacePictureChange::goingWithTheAccount(const QString& name)
{
    AccountManager::WriteSteps steps = removing(name);
    steps.before = nullptr;
    return steps;
}

AccountManager::WriteSteps FacePictureChange::comingWithoutAPicture(const QString& name)
{
    AccountManager::WriteSteps steps;
    steps.before = [name] {
        const QString path = accountFacePicturePath(name);
        struct stat st {};
        if (path.isEmpty() || (::lstat(native(path).constData(), &st) != 0 && errno == ENOENT))
            return true;
        if (!placeTakesPicture(path))
            return false;
        if (const int err = removeFile(path)) {
            qWarning().noquote() << "account" << name << "not added: the picture" << path
                                 << "left of an earlier account cannot be removed:" << reason(err);
            return false;
        }
        qInfo().noquote() << "account" << name << ": the picture" << path << "left of an earlier account removed";
        AtomicFile::syncFolder(QFileInfo(path).path());
        return true;
    };
    return steps;
}

AccountManager::WriteSteps FacePictureChange::stepsOf(std::shared_ptr<FacePictureChange> change)
{
    AccountManager::WriteSteps steps;
    steps.before = [change] { return change->setDown(); };
    steps.after = [change](bool stored) { change->finish(stored); };
    return steps;
}

bool FacePictureChange::setDown()
{
    if (m_path.isEmpty()) {
        qWarning().noquote() << "face registration: no picture file for the account name" << m_name;
        return false;
    }
    if (!placeTakesPicture(m_path))
        return false;
    if (m_remove)
        return true;
    const QString folder = QFileInfo(m_path).path();
    if (!AtomicFile::makeFolder(folder)) {
        qWarning().noquote() << "face registration: cannot create the folder" << folder;
        return false;
    }
    QString error;
    if (writeImageFile(m_setDown, m_picture, "BMP", &error))
        return true;
    qWarning().noquote() << "face registration: picture not written:" << error;
    return false;
}

void FacePictureChange::finish(bool stored)
{
    if (m_path.isEmpty())
        return;
    int err = 0;
    if (m_remove) {
        if (stored && (err = removeFile(m_path)) != 0)
            qWarning().noquote() << "face registration: the picture" << m_path
                                 << "stays until the next start removes it:" << reason(err);
    } else if (!stored) {
        if ((err = removeFile(m_setDown)) != 0)
            qWarning().noquote() << "face registration:" << m_setDown
                                 << "stays until the next start removes it:" << reason(err);
    } else if ((err = renameFile(m_setDown, m_path)) != 0) {
        qWarning().noquote() << "face registration: the picture stays as" << m_setDown
                             << "until the next start puts it in place as" << m_path << ":" << reason(err);
    }
    const QString folder = QFileInfo(m_path).path();
    if (!AtomicFile::syncFolder(folder))
        qWarning().noquote() << "face registration: the folder" << folder
                             << "was not synced; the next start settles its pictures";
}

void FacePictureChange::settleFolder(const QHash<QString, QVector<double>>& storedFaces)
{
    const QDir dir(accountFaceFolder());
    if (!dir.exists())
        return;
    for (const QString& name : AtomicFile::removeLeftovers(dir.path()))
        qInfo().noquote() << "face pictures: removed" << dir.filePath(name) << "left by a write a power cut cut short";
    // A face stored whose picture was set down but not yet placed.
    QHash<QString, QString> ownerOfSetDown;
    for (auto it = storedFaces.cbegin(); it != storedFaces.cend(); ++it)
        if (!it.value().isEmpty() && !accountFacePicturePath(it.key()).isEmpty())
            ownerOfSetDown.insert(setDownName(it.key(), it.value()), it.key());
    bool changed = false;
    for (const QString& name : plainFiles(dir, kSetDownPrefix + QLatin1Char('*'))) {
        if (!isSetDownName(name))
            continue;
        const QString path = dir.filePath(name);
        const QString owner = ownerOfSetDown.value(name);
        const int err = owner.isEmpty() ? removeFile(path) : renameFile(path, accountFacePicturePath(owner));
        changed = true;
        if (err)
            qWarning().noquote() << "face pictures:" << path << "cannot be settled:" << reason(err);
        else if (owner.isEmpty())
            qInfo().noquote() << "face pictures: removed" << path << "of a face that was not stored";
        else
            qInfo().noquote() << "face pictures: the picture of" << owner << "put in place, its face was stored";
    }
    for (const QString& name : plainFiles(dir, QStringLiteral("*.bmp"))) {
        const QString owner = name.chopped(4);
        if (!storedFaces.value(owner).isEmpty() && QFileInfo(accountFacePicturePath(owner)).fileName() == name)
            continue;
        const QString path = dir.filePath(name);
        const int err = removeFile(path);
        changed = true;
        if (err)
            qWarning().noquote() << "face pictures:" << path << "of no stored face cannot be removed:" << reason(err);
        else
            qInfo().noquote() << "face pictures: removed" << path << "no stored face goes with it";
    }
    if (changed)
        AtomicFile::syncFolder(dir.path());
}
