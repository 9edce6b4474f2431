#pragma once
// The face picture of an account, written in the same write as its face
// data, so that the two are stored together or not at all. The new picture
// is written whole beside the old one first: a picture that cannot be
// written refuses the face before its row is touched. Inside the row's
// transaction, just before the commit, it takes the picture's name, the old
// picture kept under a name of its own until the commit has answered; a
// refused commit puts the old picture back and removes the new one. A
// removal goes the same way. What a power cut leaves aside is named as a
// write cut short (AtomicFile) and goes at the next start. Runs on the
// account writer's thread.

#include "accountmanager.h"

#include <QImage>
#include <QString>

#include <memory>

class FacePictureChange
{
public:
    // The steps of the face data's write (AccountManager::WriteSteps) that
    // put `picture` in place as the account's face picture, or remove it.
    static AccountManager::WriteSteps replacing(const QString& name, const QImage& picture);
    static AccountManager::WriteSteps removing(const QString& name);

private:
    FacePictureChange(const QString& name, const QImage& picture, bool remove);
    static AccountManager::WriteSteps stepsOf(std::shared_ptr<FacePictureChange> change);
    // The new picture written aside (nothing for a removal).
    bool ready();
    // The old picture kept aside, the new one in its place (or none).
    bool place();
    // Stored: the old one goes; refused: it comes back, the new one goes.
    void finish(bool stored);
    bool keepOld();
    void removeFile(const QString& path);

    QString m_name;
    QString m_path;
    QImage m_picture;
    bool m_remove;
    QString m_staged;
    QString m_kept;
    bool m_placed = false;
};
