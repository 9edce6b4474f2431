#include "accountmanagerdlg.h"

#include "accountfacedlg.h"
#include "accountmanager.h"
#include "accountparamdlg.h"
#include "camerainterface.h"
#include "edit.h"
#include "facepicturechange.h"
#include "facerecognize.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "passwordhash.h"
#include "publictools_widget.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {
const QString kFaceFolder = QStringLiteral("./account");
// Longest file name the file systems of the device take, in bytes.
const int kMaxFileNameBytes = 255;
const QString kBmpSuffix = QStringLiteral(".bmp");
// Shown in place of the current password, whatever its length.
const QString kPasswordMask = QStringLiteral("******");
} // namespace

bool isAccountNameUsableAsFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.isNull() || c.category() == QChar::Other_Control)
            return false;
    }
    return (name + kBmpSuffix).toUtf8().size() <= kMaxFileNameBytes;
}

QString accountFaceFolder()
{
    return kFaceFolder;
}

QString accountFacePicturePath(const QString& name)
{
    if (!isAccountNameUsableAsFileName(name))
        return QString();
    return QStringLiteral("%1/%2.bmp").arg(kFaceFolder, name);
}

bool saveAccountFacePicture(const QString& name, const QImage& picture, QString* error)
{
    const QString path = accountFacePicturePath(name);
    if (!path.isEmpty())
        return writeImageFile(path, picture, "BMP", error);
    if (error)
        *error = QStringLiteral("no face picture file for the account name %1").arg(name);
    return false;
}

// ---------------------------------------------------------------- AccountFormDlg

AccountFormDlg::AccountFormDlg(QWidget* parent, int labelWidth, int labelFontPx)
    : Dialog(parent), m_labelWidth(labelWidth), m_labelFontPx(labelFontPx)
{
    setStyleSheet(QStringLiteral("QLabel{outline:0px;border:none;font-size:%1px;color:yellow;}").arg(labelFontPx)
                  + styleSheet());
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(40);
    m_layout->setContentsMargins(150, 50, 150, 30);
}

Edit* AccountFormDlg::addRow(const QString& label, Edit* edit)
{
    // At least the column's width; longer translations widen it instead of being cut.
    auto* l = new QLabel(label, this);
    l->setMinimumWidth(qMax(m_labelWidth, QFontMetrics(kitFont(m_labelFontPx)).horizontalAdvance(label) + 4));
    l->setFixedHeight(50);
    edit->setFixedSize(350, 50);
    edit->setFont(kitFont(27));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(l);
    row->addWidget(edit);
    row->addStretch();
    m_layout->addLayout(row);
    return edit;
}

void AccountFormDlg::addOldPasswordRow()
{
    Edit* old = addRow(tr("原密码"), new Edit(4, this));
    old->setText(kPasswordMask);
    old->setEnabled(false);
    old->setFocusPolicy(Qt::NoFocus);
}

void AccountFormDlg::addPasswordRows()
{
    m_password = addRow(tr("密码"), new Edit(5, this));
    m_confirmPassword = addRow(tr("确认密码"), new Edit(5, this));
    for (Edit* e : {m_password, m_confirmPassword}) {
        e->setEchoMode(QLineEdit::Password);
        e->setPlaceholderText(tr("请输入密码！"));
    }
}

void AccountFormDlg::addButtons()
{
    m_confirm = new ColorButton(lanStr(121), this, 3);
    m_cancel = new ColorButton(lanStr(124), this, 3);
    m_confirm->setFixedSize(150, 60);
    m_cancel->setFixedSize(150, 60);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_confirm);
    row->addWidget(m_cancel);
    row->addStretch();
    m_layout->addLayout(row);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool AccountFormDlg::passwordsAcceptable()
{
    const QString a = m_password->text();
    const QString b = m_confirmPassword->text();
    if (a.isEmpty() && b.isEmpty()) {
        refuse(tr("密码不能为空，请输入"));
        return false;
    }
    if (a != b) {
        refuse(tr("两次输入的密码不一致，\n请确认并重新输入"));
        return false;
    }
    return true;
}

void AccountFormDlg::refuse(const QString& message)
{
    m_lastMessage = message;
    WarnBox box(this);
    box.setText(message);
    box.exec();
}

void AccountFormDlg::confirm()
{
    if (passwordsAcceptable())
        accept();
}

// ---------------------------------------------------------------- NewAccountDlg

NewAccountDlg::NewAccountDlg(QWidget* parent) : AccountFormDlg(parent, 150, 35)
{
    m_name = addRow(tr("账号"), new Edit(6, this));
    m_name->setPlaceholderText(tr("请输入账号名称！"));
    addPasswordRows();
    addButtons();
}

void NewAccountDlg::confirm()
{
    const QString name = m_name->text();
    if (name.isEmpty()) {
        refuse(tr("账号不能为空，请输入"));
        return;
    }
    if (AccountManager::getInstance()->isAccountInfoExistForName(name)) {
        refuse(tr("该账号已经存在，请重新输入"));
        return;
    }
    if (!isAccountNameUsableAsFileName(name)) {
        refuse(tr("账号名称含有不允许的字符或过长，\n请重新输入"));
        return;
    }
    // The name shown while nobody is logged in would read as nobody.
    if (AccountManager::isReservedAccountName(name)) {
        refuse(tr("该名称不能用作账号，请重新输入"));
        return;
    }
    AccountFormDlg::confirm();
}

AccountInfo NewAccountDlg::getAccountInfo() const
{
    AccountInfo info;
    info.name = m_name->text();
    info.alias = info.name;
    info.password = PasswordHash::make(passwordEdit()->text());
    info.accounttype = Operator;
    info.resetAllPermission();
    return info;
}

// ---------------------------------------------------------------- ModifyAccountDlg / ModifyPasswordDlg

ModifyAccountDlg::ModifyAccountDlg(const QString& alias, QWidget* parent) : AccountFormDlg(parent, 170, 40)
{
    m_alias = addRow(tr("姓名"), new Edit(4, this));
    m_alias->setText(alias);
    addOldPasswordRow();
    addPasswordRows();
    addButtons();
}

QString ModifyAccountDlg::getNewPassword() const
{
    return passwordEdit()->text();
}

QString ModifyAccountDlg::getNewAlias() const
{
    return m_alias->text();
}

ModifyPasswordDlg::ModifyPasswordDlg(QWidget* parent) : AccountFormDlg(parent, 170, 40)
{
    addOldPasswordRow();
    addPasswordRows();
    addButtons();
}

QString ModifyPasswordDlg::getNewPassword() const
{
    return passwordEdit()->text();
}

// ---------------------------------------------------------------- PermissionSettingDlg

PermissionSettingDlg::PermissionSettingDlg(const QString& name, const QJsonArray& permissions, QWidget* parent)
    : Dialog(parent)
{
    auto* title = new QLabel(tr("权限设置--%1").arg(name), this);
    title->setStyleSheet(QStringLiteral("QLabel{color:cyan;font-size:30px;border:none;}"));

    auto* groupColumn = new QVBoxLayout;
    groupColumn->setSpacing(100);
    groupColumn->setContentsMargins(100, 0, 0, 0);
    for (const QJsonValue& v : permissions) {
        auto* group = new CheckBoxGroup(v.toObject(), this);
        groupColumn->addWidget(group);
        m_groups.append(group);
    }

    m_confirm = new ColorButton(tr("确定"), this, 3);
    m_cancel = new ColorButton(tr("取消"), this, 3);
    m_confirm->setFixedSize(150, 70);
    m_cancel->setFixedSize(150, 70);
    connect(m_confirm, &QPushButton::pressed, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::pressed, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(100);
    lay->setContentsMargins(20, 40, 20, 40);
    lay->addWidget(title, 0, Qt::AlignHCenter);
    lay->addLayout(groupColumn);
    lay->addLayout(buttons);
    setFixedSize(1600, 800);
}

QJsonArray PermissionSettingDlg::save() const
{
    QJsonArray out;
    for (CheckBoxGroup* g : m_groups) {
        QJsonObject category;
        g->save(category);
        out.append(category);
    }
    return out;
}

// ---------------------------------------------------------------- AccountManagerDlg

AccountManagerDlg::AccountManagerDlg(const QVector<AccountInfo>& accounts, QWidget* parent) : Dialog(parent)
{
    m_paramBtn = new ColorButton(tr("参数设置"), this, 3);
    m_featureBtn = new ColorButton(tr("功能设置"), this, 3);
    m_cameraBtn = new ColorButton(tr("相机设置"), this, 3);
    m_newBtn = new ColorButton(tr("创建新账号"), this, 3);
    auto* top = new QHBoxLayout;
    top->addStretch();
    for (ColorButton* b : {m_paramBtn, m_featureBtn, m_cameraBtn, m_newBtn}) {
        b->setFixedSize(150, 50);
        top->addWidget(b);
    }
    m_featureBtn->hide();
    connect(m_paramBtn, &QPushButton::clicked, this, &AccountManagerDlg::valueParams);
    connect(m_featureBtn, &QPushButton::clicked, this, &AccountManagerDlg::featureParams);
    connect(m_cameraBtn, &QPushButton::clicked, this, &AccountManagerDlg::cameraParams);
    connect(m_newBtn, &QPushButton::clicked, this, &AccountManagerDlg::newAccount);

    m_table = new QTableWidget(0, 4, this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFont(kitFont(30));
    m_table->setColumnWidth(0, 200);
    m_table->setColumnWidth(1, 200);
    m_table->setColumnWidth(2, 380);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(50);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalHeaderLabels({tr("账号"), tr("角色"), tr("最后登录时间"), tr("操作")});
    m_table->horizontalHeader()->setFixedHeight(50);
    m_table->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section {background-color: #221f1f; font-family: wqy-microhei;font-size: 28px;"
        "font-weight: bold;padding: 5px;color: White;}"));
    m_table->sortByColumn(0, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
    for (const AccountInfo& a : accounts)
        addRecord(m_table, a);

    m_exitBtn = new ColorButton(tr("退出"), this, 3);
    m_exitBtn->setFixedSize(150, 50);
    connect(m_exitBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(20);
    lay->setContentsMargins(40, 30, 40, 30);
    lay->addLayout(top);
    lay->addWidget(m_table);
    lay->addWidget(m_exitBtn, 0, Qt::AlignHCenter);
    setStyleSheet(QStringLiteral("QTableWidget { background-color: transparent; font-family: 'wqy-microhei';"
                                 "font-size: 30px;color: White;}QPushButton {font-size: 28px;}")
                  + styleSheet());
    setFixedSize(1600, 800);
}

void AccountManagerDlg::addRecord(QTableWidget* table, const AccountInfo& info)
{
    if (info.accounttype == JuniorAdministrator || info.accounttype == Manufacturer)
        return;
    // Sorting stays off while the row is filled, so its cells stay together.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    const int row = table->rowCount();
    table->insertRow(row);
    const QStringList texts = {info.name, AccountManager::accounttypeStringFromEnum(AccountType(info.accounttype)),
                               info.lastlogintime};
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts.at(c));
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, c, item);
    }

    auto* cell = new QWidget;
    auto* buttons = new QHBoxLayout(cell);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(5);
    struct RowButton
    {
        QString text;
        const char* objectName;
        bool visible;
        void (AccountManagerDlg::*handler)();
        Qt::ConnectionType connection;
    };
    const bool isOperator = info.accounttype == Operator;
    const QVector<RowButton> defs = {
        {tr("编辑账号"), "editBtn", true, &AccountManagerDlg::editAccount, Qt::AutoConnection},
        {tr("人脸信息"), "faceBtn", true, &AccountManagerDlg::faceInfo, Qt::QueuedConnection},
        {tr("删除人脸"), "deleteFaceBtn", false, &AccountManagerDlg::deleteFace, Qt::QueuedConnection},
        {tr("权限设置"), "permissionBtn", isOperator, &AccountManagerDlg::permissionSettings, Qt::AutoConnection},
        {tr("删除"), "deleteBtn", isOperator, &AccountManagerDlg::deleteAccount, Qt::AutoConnection},
    };
    for (const RowButton& d : defs) {
        auto* b = new ColorButton(d.text, cell, 3);
        b->setObjectName(QLatin1String(d.objectName));
        b->setFixedSize(140, 50);
        b->setVisible(d.visible);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, d.handler, d.connection);
    }
    buttons->addStretch();
    table->setCellWidget(row, 3, cell);
    table->setSortingEnabled(sorting);
}

QString AccountManagerDlg::accountOfButton(QObject* button) const
{
    auto* w = qobject_cast<QWidget*>(button);
    QWidget* cell = w ? w->parentWidget() : nullptr;
    if (!cell)
        return QString();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->cellWidget(row, 3) == cell) {
            QTableWidgetItem* item = m_table->item(row, 0);
            return item ? item->text() : QString();
        }
    }
    return QString();
}

ColorButton* AccountManagerDlg::rowButton(const QString& account, const QString& objectName) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* item = m_table->item(row, 0);
        if (item && item->text() == account) {
            QWidget* cell = m_table->cellWidget(row, 3);
            return cell ? cell->findChild<ColorButton*>(objectName) : nullptr;
        }
    }
    return nullptr;
}

void AccountManagerDlg::editAccount()
{
    const QString name = accountOfButton(sender());
    if (name.isEmpty())
        return;
    AccountManager* m = AccountManager::getInstance();
    const AccountInfo account = m->getAccountInfoFromName(name);
    ModifyAccountDlg dlg(account.alias, nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!m->modifyAccountInfoAliasAndPassword(name, dlg.getNewAlias(), dlg.getNewPassword()))
        showAccountStoreFailure(this);
}

void AccountManagerDlg::faceInfo()
{
    const QString name = accountOfButton(sender());
    if (name.isEmpty())
        return;
    const QString picturePath = accountFacePicturePath(name);
    if (picturePath.isEmpty()) {
        // An account of an older file whose name no picture file can carry.
        WarnBox box(this);
        box.setText(tr("账号名称含有不允许的字符或过长，\n无法登记人脸"));
        box.exec();
        return;
    }
    AccountManager* m = AccountManager::getInstance();
    if (!m->faceCamera) {
        WarnBox box(this);
        box.setText(tr("未识别到相机，请切换登录方式"));
        box.exec();
        return;
    }
    if (!m->isFaceRecognizeReady()) {
        WarnBox box(this);
        box.setText(AccountManager::faceModelMissingText());
        box.exec();
        return;
    }
    AccountFaceRecognizeDlg dlg(this);
    dlg.setRegizeterMode(true);
    dlg.updateRegister(picturePath);
    m->cameraOpen();
    FaceRecognize* recognizer = m->faceRecognize;
    connect(&dlg, &AccountFaceRecognizeDlg::sigRecognizeImage, m, &AccountManager::slotfaceRecognize);
    connect(recognizer, &FaceRecognize::sigFacePosition, &dlg, &AccountFaceRecognizeDlg::slotFacePosition,
            Qt::QueuedConnection);
    connect(m->faceCamera, &CameraInterface::sigCaptureCompleted, &dlg, &AccountFaceRecognizeDlg::slotCaptureCompleted);
    // A job still running from an earlier dialog holds an earlier person's
    // face: it must not be registered for this account.
    bool staleJob = recognizer->isBusy();
    connect(recognizer, &FaceRecognize::sigRecognizeData, &dlg,
            [this, &dlg, name, &staleJob](const QVector<double>& descriptors, const QVector<QRect>& faces,
                                          const cv::Mat& image) {
                if (std::exchange(staleJob, false))
                    return;
                registerFace(dlg, name, descriptors, faces, image);
            },
            Qt::QueuedConnection);
    connect(&dlg, &AccountFaceRecognizeDlg::sigDeleteFace, &dlg, [this, &dlg, name] { deleteRegisteredFace(dlg, name); });
    dlg.exec();
    m->cameraClose();
}

void AccountManagerDlg::registerFace(AccountFaceRecognizeDlg& dlg, const QString& name,
                                     const QVector<double>& descriptors, const QVector<QRect>& faces,
                                     const cv::Mat& image)
{
    // Only results of this capture: a job still running from an earlier one is ignored.
    if (!dlg.isRecognize)
        return;
    if (descriptors.isEmpty()) {
        dlg.statusLabel()->setText(tr("未识别到人脸"));
        return;
    }
    dlg.endRegisterCapture();
    // Several faces would give the account to whichever came first.
    if (faces.size() > 1) {
        dlg.statusLabel()->setText(tr("识别到多个人脸，多余的人请退出画面"));
        return;
    }
    dlg.statusLabel()->clear();
    QImage picture = QImage(image.data, image.cols, image.rows, int(image.step), QImage::Format_BGR888).copy();
    {
        QPainter p(&picture);
        p.setPen(QPen(Qt::green, 3, Qt::SolidLine));
        for (const QRect& r : faces)
            p.drawRect(r);
    }
    // Picture and descriptor in one write: a picture that cannot be written
    // refuses the face, and a refused face leaves the picture as it was.
    QPointer<AccountFaceRecognizeDlg> shown(&dlg);
    const auto landed = [shown, picture](bool stored) {
        if (stored && shown)
            shown->updateRegister(picture);
    };
    AccountManager* m = AccountManager::getInstance();
    if (!m->modifyAccountInfoFaceData(name, descriptors, landed,
                                      FacePictureChange::replacing(name, descriptors, picture)))
        showAccountStoreFailure(&dlg);
}

void AccountManagerDlg::deleteRegisteredFace(AccountFaceRecognizeDlg& dlg, const QString& name)
{
    ChooseBox ask(&dlg, 750, 370);
    ask.setText(tr("确定要删除该账号人脸数据吗？"));
    if (ask.exec() != QDialog::Accepted)
        return;
    const QString path = accountFacePicturePath(name);
    QPointer<AccountFaceRecognizeDlg> shown(&dlg);
    const auto landed = [shown, path](bool stored) {
        if (stored && shown)
            shown->updateRegister(path);
    };
    if (!AccountManager::getInstance()->modifyAccountInfoFaceData(name, QVector<double>(), landed,
                                                                  FacePictureChange::removing(name)))
        showAccountStoreFailure(&dlg);
}

void AccountManagerDlg::deleteFace()
{
    const QString name = accountOfButton(sender());
    ChooseBox ask(this, 750, 370);
    ask.setText(tr("确定要删除该账号人脸数据吗？"));
    if (ask.exec() != QDialog::Accepted || name.isEmpty())
        return;
    if (!AccountManager::getInstance()->modifyAccountInfoFaceData(name, QVector<double>()))
        showAccountStoreFailure(this);
}

void AccountManagerDlg::permissionSettings()
{
    const QString name = accountOfButton(sender());
    if (name.isEmpty())
        return;
    AccountManager* m = AccountManager::getInstance();
    PermissionSettingDlg dlg(name, m->getAccountInfoFromName(name).permissions, nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!m->setAccuntPermission(name, dlg.save()))
        showAccountStoreFailure(this);
}

void AccountManagerDlg::deleteAccount()
{
    QObject* button = sender();
    ChooseBox ask(this, 750, 370);
    ask.setText(tr("确定要删除该账号吗？"));
    if (ask.exec() != QDialog::Accepted)
        return;
    const QString name = accountOfButton(button);
    if (name.isEmpty())
        return;
    QPointer<AccountManagerDlg> shown(this);
    const auto landed = [shown, name](bool stored) {
        if (stored && shown)
            shown->removeRecord(name);
    };
    if (!AccountManager::getInstance()->deleteAccountInfo(name, landed))
        showAccountStoreFailure(this);
}

void AccountManagerDlg::removeRecord(const QString& name)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0) && m_table->item(row, 0)->text() == name) {
            m_table->removeRow(row);
            break;
        }
    }
}

void AccountManagerDlg::newAccount()
{
    NewAccountDlg dlg(nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const AccountInfo info = dlg.getAccountInfo();
    QPointer<AccountManagerDlg> shown(this);
    const auto landed = [shown, info](bool stored) {
        if (stored && shown)
            shown->addRecord(shown->m_table, info);
    };
    if (!AccountManager::getInstance()->addAccountInfo(info, landed))
        showAccountStoreFailure(this);
}

void AccountManagerDlg::valueParams()
{
    AccountManager* m = AccountManager::getInstance();
    ValueParamDlg dlg(nullptr);
    dlg.init(m->getValueParamsToJson());
    if (dlg.exec() != QDialog::Accepted)
        return;
    QJsonObject o;
    dlg.save(o);
    if (!m->setValueParamsFromJson(o, true))
        showAccountStoreFailure(this);
}

void AccountManagerDlg::featureParams()
{
    AccountManager* m = AccountManager::getInstance();
    FeatureParamDlg dlg(nullptr);
    dlg.init(m->getFeatureParamsToJson());
    if (dlg.exec() != QDialog::Accepted)
        return;
    QJsonObject o;
    dlg.save(o);
    if (!m->setFeatureParamsFromJson(o, true))
        showAccountStoreFailure(this);
}

void AccountManagerDlg::cameraParams()
{
    AccountManager* m = AccountManager::getInstance();
    if (!m->faceCamera) {
        WarnBox box(this);
        box.setText(tr("未识别到相机，无法设置"));
        box.exec();
        return;
    }
    CameraParamDlg dlg(nullptr);
    // Shown: the camera opens with the stored values; closed in any way: it closes.
    connect(m->faceCamera, &CameraInterface::sigCaptureCompleted, &dlg, &CameraParamDlg::slotCaptureCompleted);
    connect(&dlg, &QDialog::finished, m, &AccountManager::cameraClose);
    connect(&dlg, &CameraParamDlg::dialogShown, m, &AccountManager::cameraOpen);
    connect(&dlg, &CameraParamDlg::valueChange, m, &AccountManager::setFaceCameraValue);
    dlg.init(m->getCameraParamsToJson());
    if (dlg.exec() != QDialog::Accepted)
        return;
    QJsonObject o;
    dlg.save(o);
    if (!m->setCameraParamsFromJson(o, true))
        showAccountStoreFailure(this);
}
