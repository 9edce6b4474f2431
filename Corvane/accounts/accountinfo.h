#pragma once
// The account record, the account levels, the guarded operations and the two
// permission trees every account carries. Plain data and pure functions; GUI
// thread only.

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVector>

// Account levels, one bit each; 0 is "no account".
enum AccountType : int {
    NoAccount = 0,
    Operator = 1,
    Administrator = 2,
    JuniorAdministrator = 4,
    Manufacturer = 8,
};

// The guarded operations. Any other value (the three special ones included)
// maps to the permission name "none", which no tree holds.
enum OperateAction : int {
    NoCheck = 0,                 // always allowed, no dialog
    inputAndOuput = 0x101,
    addTemplate = 0x102,
    systemParam = 0x104,
    specialFeatures = 0x108,
    advanceParam = 0x201,
    notDetectCur = 0x202,
    adjustArea = 0x204,
    newAccount = 0x401,
    retrain = 0x402,
    networkParam = 0x801,
    stopDetect = 0x802,
    deleteTemplate = 0x1002,
    SwitchAccount = 0xffff,      // plain login or account switch
    StaticPasswordLogin = 0x8008 // fixed-password login of "admin", then "root"
};

// Display text while nobody is logged in; empty until the account manager
// starts. GUI thread only.
extern QString gStrAccounNoneName;

// The permission name of an operation ("none" for any value outside the table).
QString getPermissionNameByEnum(OperateAction action);

// One account. Copied by value, also through the login signals.
struct AccountInfo
{
    QString name;             // unique; the key of the stored row
    QString alias;            // display name
    int accounttype = NoAccount;
    QString password;         // salted hash (see PasswordHash); never a clear text once loaded
    QVector<double> faceData; // registered face descriptor; empty when none
    QString lastlogintime;    // "yyyy-MM-dd hh:mm:ss"; empty before the first login
    QJsonArray permissions;        // three categories
    QJsonArray specialPermissions; // one category

    AccountInfo();

    // No-account name and alias, type 0, nothing else, trees for type 0.
    void reset();
    void resetPermission();
    void resetSpecialPermission();
    // Rebuilds both trees for the current type; whoever changes the type calls it.
    void resetAllPermission();

    // Whether the account holds the named permission (false when absent).
    bool getPermissionByObjectName(const QString& objectName) const;

    // The last object of the array whose "objectName" is the text; empty when none.
    static QJsonObject findCategory(const QJsonArray& array, const QString& objectName);
    static QJsonObject findChild(const QJsonArray& array, const QString& objectName)
    {
        return findCategory(array, objectName);
    }
    // Replaces the first element with the object's "objectName" by the object.
    static void updateChild(QJsonArray& array, const QJsonObject& object);
    static void updateCategory(QJsonArray& array, const QJsonObject& object) { updateChild(array, object); }

    // Overlays a stored tree on the defaults: only categories and entries the
    // current tree knows are taken, whole entries at a time.
    void updatePermission(const QJsonArray& stored);
    void updateSpecialPermission(const QJsonArray& stored);
    void updateAllPermission(const QJsonObject& object);
};

Q_DECLARE_METATYPE(AccountInfo)

// Registers AccountInfo for queued connections and QVariant.
void registerAccountMetaTypes();
