#pragma once
// The face picture of an account, changed in the same write as its face
// values, with the row's commit as the one point where both change. The new
// picture is written whole ahead of the transaction under a hidden name that
// stands for the account and the face values it goes with; a picture that
// cannot be written refuses the face before its row is touched. Only once
// the commit has answered does it take the picture's name (a removal: the
// picture goes); a refused commit removes it and leaves the old picture.
// What a power cut leaves between the commit and the placing is finished by
// the next start (settleFolder): a picture set down for the face values its
// row now holds is put in place, any other goes, and so does a picture whose
// row holds no face. Runs on the account writer's thread.

#include "accountmanager.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>

#include <memory>

class FacePictureChange
{
public:
    // The steps of the face values' write (AccountManager::WriteSteps) that
    // put `picture` in place as the account's face picture for `faceData`,
    // or remove the picture.
    static AccountManager::WriteSteps replacing(const QString& name, const QVector<double>& faceData,
                                                const QImage& picture);
    static AccountManager::WriteSteps removing(const QString& name);
    // The steps of an account's deletion: its picture goes once the row is
    // gone, so that an account added later under the name does not find it.
    // A picture that cannot be removed does not refuse the deletion: the next
    // start removes it, as no row names it.
    static AccountManager::WriteSteps goingWithTheAccount(const QString& name);
    // The steps of an account's add: a picture of the name that an earlier
    // account left (its removal refused, or its row set aside with a damaged
    // file) goes before the row is stored, so that the new account never
    // shows it; one that cannot be removed refuses the add.
    static AccountManager::WriteSteps comingWithoutAPicture(const QString& name);

    // At a start, before any face is written, with the face values of every
    // row the file holds (by account name, empty for none): each picture set
    // down for the values its row holds takes its place, every other one
    // goes, and so does every picture whose row holds no face; so do the
    // atomic write's leftovers. The pictures of faces stored stay.
    static void settleFolder(const QHash<QString, QVector<double>>& storedFaces);

    // The hidden name, in the picture folder, of the picture set down for
    // the account's face values.
    static QString setDownName(const QString& name, const QVector<double>& faceData);

private:
    FacePictureChange(const QString& name, const QVector<double>& faceData, const QImage& picture, bool remove);
    static AccountManager::WriteSteps stepsOf(std::shared_ptr<FacePictureChange> change);
    // The new picture set down (nothing for a removal).
    bool setDown();
    // Stored: the new picture takes its place (or the picture goes);
    // refused: the picture set down goes.
    void finish(bool stored);

    QString m_name;
    QString m_path;
    QImage m_picture;
    bool m_remove;
    QString m_setDown;
};
