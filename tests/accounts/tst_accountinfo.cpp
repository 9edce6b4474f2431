// The account record and its permission trees: defaults per level, the
// lookup, the overlay of a stored tree, the level names and the names that
// may become face-picture file names.

#include "accountinfo.h"
#include "accountmanager.h"
#include "accountmanagerdlg.h"

#include <QtTest>

namespace {
const QStringList kNames = {"inputAndOuput", "advanceParam", "newAccount",   "networkParam",
                            "addTemplate",   "notDetectCur", "retrain",      "stopDetect",
                            "deleteTemplate", "systemParam", "adjustArea",   "specialFeatures"};

AccountInfo ofType(int type)
{
    AccountInfo a;
    a.accounttype = type;
    a.resetAllPermission();
    return a;
}

QJsonObject entry(const QString& name, const QJsonValue& value)
{
    return QJsonObject{{"objectName", name}, {"textName", "stored " + name}, {"value", value}};
}

QJsonObject category(const QString& name, const QJsonArray& childs)
{
    return QJsonObject{{"objectName", name}, {"textName", "stored"}, {"childs", childs}, {"value", true}};
}

// The names the account holds, in the order of kNames.
QStringList held(const AccountInfo& a)
{
    QStringList out;
    for (const QString& n : kNames)
        if (a.getPermissionByObjectName(n))
            out << n;
    return out;
}
} // namespace

class TstAccountInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { gStrAccounNoneName = QStringLiteral("未登录"); }

    void defaultsPerLevel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("holds");
        // Which level holds which name, written out per level.
        const QSet<QString> operatorHolds = {"addTemplate", "notDetectCur", "retrain", "stopDetect",
                                             "deleteTemplate", "systemParam", "adjustArea"};
        const QSet<QString> moduleNames = {"inputAndOuput", "advanceParam", "newAccount", "networkParam"};
        for (int type : {0, 1, 2, 4, 8}) {
            for (const QString& n : kNames) {
                bool holds = false;
                if (type == 1)
                    holds = operatorHolds.contains(n);
                else if (type == 2 || type == 4)
                    holds = operatorHolds.contains(n) || moduleNames.contains(n);
                else if (type == 8)
                    holds = true;
                QTest::addRow("type %d %s", type, qPrintable(n)) << type << n << holds;
            }
        }
    }
    void defaultsPerLevel()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(bool, holds);
        QCOMPARE(ofType(type).getPermissionByObjectName(name), holds);
    }

    void treeShape()
    {
        const AccountInfo a = ofType(2);
        QCOMPARE(a.permissions.size(), 3);
        QStringList categories;
        for (const QJsonValue& c : a.permissions)
            categories << c.toObject().value("objectName").toString();
        QCOMPARE(categories, QStringList({"advancePermission", "operatorPermission", "settingPermission"}));
        QCOMPARE(a.specialPermissions.size(), 1);
        const QJsonObject special = a.specialPermissions.at(0).toObject();
        QCOMPARE(special.value("objectName").toString(), QStringLiteral("manufacturerPermission"));
        QCOMPARE(special.value("textName").toString(), QStringLiteral("厂家权限"));
        QVERIFY(!special.contains("value"));
        const QJsonObject first = a.permissions.at(0).toObject().value("childs").toArray().at(0).toObject();
        QCOMPARE(first.value("textName").toString(), QStringLiteral("输入输出"));
    }

    void actionNames_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("name");
        const QList<QPair<int, QString>> table = {
            {0x101, "inputAndOuput"}, {0x102, "addTemplate"},  {0x104, "systemParam"}, {0x108, "specialFeatures"},
            {0x201, "advanceParam"},  {0x202, "notDetectCur"}, {0x204, "adjustArea"},  {0x401, "newAccount"},
            {0x402, "retrain"},       {0x801, "networkParam"}, {0x802, "stopDetect"},  {0x1002, "deleteTemplate"},
            {0, "none"},              {0xffff, "none"},        {0x8008, "none"},       {0x103, "none"}};
        for (const auto& row : table)
            QTest::addRow("0x%x", row.first) << row.first << row.second;
    }
    void actionNames()
    {
        QFETCH(int, action);
        QFETCH(QString, name);
        QCOMPARE(getPermissionNameByEnum(OperateAction(action)), name);
        // No tree holds "none": even the manufacturer is asked.
        QCOMPARE(ofType(8).getPermissionByObjectName(name), name != QLatin1String("none"));
    }

    void resetAccount()
    {
        AccountInfo a = ofType(8);
        a.name = "x";
        a.password = "p";
        a.faceData = {1.0};
        a.lastlogintime = "2026-01-01 00:00:00";
        a.reset();
        QCOMPARE(a.name, QStringLiteral("未登录"));
        QCOMPARE(a.alias, QStringLiteral("未登录"));
        QCOMPARE(a.accounttype, 0);
        QVERIFY(a.password.isEmpty() && a.faceData.isEmpty() && a.lastlogintime.isEmpty());
        QVERIFY(held(a).isEmpty());
    }

    void overlay_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<QStringList>("expected");
        const QStringList operatorSet = {"addTemplate", "notDetectCur", "retrain", "stopDetect",
                                         "deleteTemplate", "systemParam", "adjustArea"};
        QStringList withoutRetrain = operatorSet;
        withoutRetrain.removeOne("retrain");
        QTest::newRow("retrain off")
            << 1 << QJsonArray{category("operatorPermission", {entry("retrain", false)})} << withoutRetrain;
        QTest::newRow("number 1 is not true")
            << 1 << QJsonArray{category("advancePermission", {entry("newAccount", 1)})} << operatorSet;
        QStringList withNew = {"newAccount"};
        withNew += operatorSet;
        QTest::newRow("grant newAccount")
            << 1 << QJsonArray{category("advancePermission", {entry("newAccount", true)})} << withNew;
        QTest::newRow("unknown entry dropped")
            << 1 << QJsonArray{category("advancePermission", {entry("formatDisk", true)})} << operatorSet;
        QTest::newRow("unknown category dropped")
            << 1 << QJsonArray{category("diskPermission", {entry("newAccount", true)})} << operatorSet;
        QTest::newRow("missing settingPermission keeps defaults")
            << 1
            << QJsonArray{category("operatorPermission", {entry("addTemplate", false)}),
                          category("advancePermission", {entry("inputAndOuput", false)})}
            << QStringList({"notDetectCur", "retrain", "stopDetect", "deleteTemplate", "systemParam", "adjustArea"});
        QTest::newRow("special tree not touched by permissions")
            << 8 << QJsonArray{category("manufacturerPermission", {entry("specialFeatures", false)})} << kNames;
    }
    void overlay()
    {
        QFETCH(int, type);
        QFETCH(QJsonArray, stored);
        QFETCH(QStringList, expected);
        AccountInfo a = ofType(type);
        a.updatePermission(stored);
        QCOMPARE(held(a), expected);
    }

    void overlayTakesTheEntryWhole()
    {
        AccountInfo a = ofType(1);
        a.updatePermission({category("operatorPermission", {entry("retrain", true)})});
        const QJsonObject cat = AccountInfo::findCategory(a.permissions, "operatorPermission");
        QCOMPARE(cat.value("textName").toString(), QStringLiteral("操作权限")); // the category's own text stays
        QVERIFY(!cat.contains("value"));
        const QJsonObject e = AccountInfo::findChild(cat.value("childs").toArray(), "retrain");
        QCOMPARE(e.value("textName").toString(), QStringLiteral("stored retrain"));
    }

    void specialOverlayAndAll()
    {
        AccountInfo a = ofType(8);
        a.updateAllPermission(QJsonObject{
            {"specialPermissions", QJsonArray{category("manufacturerPermission", {entry("specialFeatures", false)})}},
            {"permissions", QJsonArray{category("settingPermission", {entry("adjustArea", false)})}}});
        QVERIFY(!a.getPermissionByObjectName("specialFeatures"));
        QVERIFY(!a.getPermissionByObjectName("adjustArea"));
        QVERIFY(a.getPermissionByObjectName("systemParam"));
    }

    void findAndUpdate()
    {
        QJsonArray arr{QJsonObject{{"objectName", "a"}, {"v", 1}}, QJsonObject{{"objectName", "b"}},
                       QJsonObject{{"objectName", "a"}, {"v", 2}}, QJsonValue(3)};
        QCOMPARE(AccountInfo::findCategory(arr, "a").value("v").toInt(), 2); // the last one
        QVERIFY(AccountInfo::findCategory(arr, "c").isEmpty());
        const QJsonArray before = arr;
        AccountInfo::updateChild(arr, QJsonObject{{"objectName", "c"}});
        QCOMPARE(arr, before);
        AccountInfo::updateChild(arr, QJsonObject{{"objectName", "a"}, {"v", 9}});
        QCOMPARE(arr.at(0).toObject().value("v").toInt(), 9); // the first one
        QCOMPARE(arr.at(2).toObject().value("v").toInt(), 2);
    }

    void levelNames()
    {
        QCOMPARE(AccountManager::accounttypeStringFromEnum(AccountType(1)), QStringLiteral("操作员"));
        QCOMPARE(AccountManager::accounttypeStringFromEnum(AccountType(2)), QStringLiteral("管理员"));
        QCOMPARE(AccountManager::accounttypeStringFromEnum(AccountType(4)), QStringLiteral("初级管理员"));
        QCOMPARE(AccountManager::accounttypeStringFromEnum(AccountType(8)), QStringLiteral("厂家"));
        QCOMPARE(AccountManager::accounttypeStringFromEnum(AccountType(3)), gStrAccounNoneName);
        QCOMPARE(AccountManager::accounttypeStringFromEnum(AccountType(0)), gStrAccounNoneName);
        QCOMPARE(int(AccountManager::accounttypeStringToEnum("初级管理员")), 4);
        QCOMPARE(int(AccountManager::accounttypeStringToEnum("厂家")), 8);
        QCOMPARE(int(AccountManager::accounttypeStringToEnum("guest")), 0);

        AccountManager m;
        const QList<QPair<int, QString>> current = {
            {4, "管理员"}, {2, "管理员"}, {8, "厂家"}, {1, "操作员"}, {0, "未登录"}, {16, "未登录"}};
        for (const auto& c : current) {
            m.curAccountInfo.accounttype = c.first;
            QCOMPARE(m.curAccountTypeToName(), c.second);
        }
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "op1" << "./account/op1.bmp";
        QTest::newRow("chinese") << "张三" << "./account/张三.bmp";
        QTest::newRow("dots inside") << "a..b" << "./account/a..b.bmp";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("slash") << "../etc/passwd" << "";
        QTest::newRow("trailing slash") << "a/" << "";
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << "";
        QTest::newRow("newline") << "a\nb" << "";
        QTest::newRow("DEL") << QString("a") + QChar(0x7f) << "";
        QTest::newRow("C1 control") << QString("a") + QChar(0x85) << "";
        QTest::newRow("251 bytes") << QString(251, 'x') << "./account/" + QString(251, 'x') + ".bmp";
        QTest::newRow("252 bytes") << QString(252, 'x') << "";
        QTest::newRow("84 three-byte characters") << QString(84, QChar(0x4e2d)) << "";
        QTest::newRow("83 three-byte characters")
            << QString(83, QChar(0x4e2d)) << "./account/" + QString(83, QChar(0x4e2d)) + ".bmp";
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(accountFacePicturePath(name), path);
        QCOMPARE(isAccountNameUsableAsFileName(name), !path.isEmpty());
    }
};

QTEST_MAIN(TstAccountInfo)
#include "tst_accountinfo.moc"
