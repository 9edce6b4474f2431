#include "accountinfo.h"

#include <QCoreApplication>

QString gStrAccounNoneName;

namespace {

// Which levels hold an entry by default.
enum class Grant { AboveOperator, AnyAccount, ManufacturerOnly };

struct EntryDef
{
    const char* objectName;
    const char* text;
    Grant grant;
};

struct CategoryDef
{
    const char* objectName;
    const char* text;
    QVector<EntryDef> entries;
};

// The texts are marked here and translated when a tree is built.
const QVector<CategoryDef>& permissionCategories()
{
    static const QVector<CategoryDef> defs = {
        {"advancePermission", QT_TRANSLATE_NOOP("QObject", "模块权限"),
         {{"inputAndOuput", QT_TRANSLATE_NOOP("QObject", "输入输出"), Grant::AboveOperator},
          {"advanceParam", QT_TRANSLATE_NOOP("QObject", "高级参数"), Grant::AboveOperator},
          {"newAccount", QT_TRANSLATE_NOOP("QObject", "新建账户"), Grant::AboveOperator},
          {"networkParam", QT_TRANSLATE_NOOP("QObject", "网络参数"), Grant::AboveOperator}}},
        {"operatorPermission", QT_TRANSLATE_NOOP("QObject", "操作权限"),
         {{"addTemplate", QT_TRANSLATE_NOOP("QObject", "添加为模板"), Grant::AnyAccount},
          {"notDetectCur", QT_TRANSLATE_NOOP("QObject", "不检测此模"), Grant::AnyAccount},
          {"retrain", QT_TRANSLATE_NOOP("QObject", "重新取样"), Grant::AnyAccount},
          {"stopDetect", QT_TRANSLATE_NOOP("QObject", "停止检测"), Grant::AnyAccount},
          {"deleteTemplate", QT_TRANSLATE_NOOP("QObject", "删除模板"), Grant::AnyAccount}}},
        {"settingPermission", QT_TRANSLATE_NOOP("QObject", "设置权限"),
         {{"systemParam", QT_TRANSLATE_NOOP("QObject", "系统参数"), Grant::AnyAccount},
          {"adjustArea", QT_TRANSLATE_NOOP("QObject", "区域设置"), Grant::AnyAccount}}},
    };
    return defs;
}

const QVector<CategoryDef>& specialCategories()
{
    static const QVector<CategoryDef> defs = {
        {"manufacturerPermission", QT_TRANSLATE_NOOP("QObject", "厂家权限"),
         {{"specialFeatures", QT_TRANSLATE_NOOP("QObject", "特殊功能"), Grant::ManufacturerOnly}}},
    };
    return defs;
}

bool granted(Grant g, int type)
{
    switch (g) {
    case Grant::AboveOperator: return type > 1;
    case Grant::AnyAccount: return type > 0;
    case Grant::ManufacturerOnly: return type == 8;
    }
    return false;
}

QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QJsonArray buildTree(const QVector<CategoryDef>& defs, int type)
{
    QJsonArray tree;
    for (const CategoryDef& c : defs) {
        QJsonArray childs;
        for (const EntryDef& e : c.entries) {
            QJsonObject entry;
            entry.insert(QStringLiteral("objectName"), QString::fromLatin1(e.objectName));
            entry.insert(QStringLiteral("textName"), translated(e.text));
            entry.insert(QStringLiteral("value"), granted(e.grant, type));
            childs.append(entry);
        }
        QJsonObject category;
        category.insert(QStringLiteral("objectName"), QString::fromLatin1(c.objectName));
        category.insert(QStringLiteral("textName"), translated(c.text));
        category.insert(QStringLiteral("childs"), childs);
        tree.append(category);
    }
    return tree;
}

// The entry's "value" of the first entry of that name in each category; the
// last category holding one decides.
void lookUp(const QJsonArray& tree, const QString& name, bool& result)
{
    for (const QJsonValue& cv : tree) {
        const QJsonArray childs = cv.toObject().value(QStringLiteral("childs")).toArray();
        for (const QJsonValue& ev : childs) {
            const QJsonObject entry = ev.toObject();
            if (entry.value(QStringLiteral("objectName")).toString() == name) {
                result = entry.value(QStringLiteral("value")).toBool(false);
                break;
            }
        }
    }
}

void overlay(QJsonArray& tree, const QJsonArray& stored)
{
    for (const QJsonValue& sv : stored) {
        const QJsonObject storedCategory = sv.toObject();
        QJsonObject category =
            AccountInfo::findCategory(tree, storedCategory.value(QStringLiteral("objectName")).toString());
        if (category.isEmpty())
            continue;
        QJsonArray childs = category.value(QStringLiteral("childs")).toArray();
        if (childs.isEmpty())
            continue;
        const QJsonArray storedChilds = storedCategory.value(QStringLiteral("childs")).toArray();
        for (const QJsonValue& ev : storedChilds) {
            const QJsonObject entry = ev.toObject();
            if (AccountInfo::findCategory(childs, entry.value(QStringLiteral("objectName")).toString()).isEmpty())
                continue;
            AccountInfo::updateChild(childs, entry);
            category.insert(QStringLiteral("childs"), childs);
            AccountInfo::updateChild(tree, category);
        }
    }
}

} // namespace

QString getPermissionNameByEnum(OperateAction action)
{
    switch (int(action)) {
    case inputAndOuput: return QStringLiteral("inputAndOuput");
    case addTemplate: return QStringLiteral("addTemplate");
    case systemParam: return QStringLiteral("systemParam");
    case specialFeatures: return QStringLiteral("specialFeatures");
    case advanceParam: return QStringLiteral("advanceParam");
    case notDetectCur: return QStringLiteral("notDetectCur");
    case adjustArea: return QStringLiteral("adjustArea");
    case newAccount: return QStringLiteral("newAccount");
    case retrain: return QStringLiteral("retrain");
    case networkParam: return QStringLiteral("networkParam");
    case stopDetect: return QStringLiteral("stopDetect");
    case deleteTemplate: return QStringLiteral("deleteTemplate");
    default: return QStringLiteral("none");
    }
}

AccountInfo::AccountInfo()
{
    reset();
}

void AccountInfo::reset()
{
    name = gStrAccounNoneName;
    alias = gStrAccounNoneName;
    accounttype = NoAccount;
    password.clear();
    faceData.clear();
    lastlogintime.clear();
    resetAllPermission();
}

void AccountInfo::resetPermission()
{
    permissions = buildTree(permissionCategories(), accounttype);
}

void AccountInfo::resetSpecialPermission()
{
    specialPermissions = buildTree(specialCategories(), accounttype);
}

void AccountInfo::resetAllPermission()
{
    resetPermission();
    resetSpecialPermission();
}

bool AccountInfo::getPermissionByObjectName(const QString& objectName) const
{
    bool result = false;
    lookUp(permissions, objectName, result);
    lookUp(specialPermissions, objectName, result);
    return result;
}

QJsonObject AccountInfo::findCategory(const QJsonArray& array, const QString& objectName)
{
    QJsonObject found;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        if (v.isObject() && o.contains(QStringLiteral("objectName"))
            && o.value(QStringLiteral("objectName")).toString() == objectName)
            found = o;
    }
    return found;
}

void AccountInfo::updateChild(QJsonArray& array, const QJsonObject& object)
{
    const QString key = object.value(QStringLiteral("objectName")).toString();
    for (int i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(QStringLiteral("objectName")).toString() == key) {
            array.replace(i, object);
            return;
        }
    }
}

void AccountInfo::updatePermission(const QJsonArray& stored)
{
    overlay(permissions, stored);
}

void AccountInfo::updateSpecialPermission(const QJsonArray& stored)
{
    overlay(specialPermissions, stored);
}

void AccountInfo::updateAllPermission(const QJsonObject& object)
{
    if (object.contains(QStringLiteral("permissions")))
        updatePermission(object.value(QStringLiteral("permissions")).toArray());
    if (object.contains(QStringLiteral("specialPermissions")))
        updateSpecialPermission(object.value(QStringLiteral("specialPermissions")).toArray());
}

void registerAccountMetaTypes()
{
    qRegisterMetaType<AccountInfo>("AccountInfo");
}
