// Pictures of the account dialogs and the account button in one language,
// for looking at:
//
//   accounts_gallery --lang 0|1 --out <folder>
//
// Run it from the build folder (it holds "images/" and "Translator/"); it
// works in a temporary account file of its own.

#include "accountbutton.h"
#include "accountmanager.h"
#include "accountmanagerdlg.h"
#include "accountparamdlg.h"
#include "edit.h"
#include "gallery.h"
#include "logindialogs.h"
#include "numberinput.h"
#include "offscreennotice.h"
#include "publictools_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

namespace {
// The account button with its menu below it, drawn into one picture.
void shootButton(Gallery& gallery, AccountButton* button, const QString& name)
{
    button->show();
    button->menu()->popup(QPoint(0, 0));
    QApplication::processEvents();
    QApplication::processEvents();
    const QPixmap b = button->grab();
    const QPixmap m = button->menu()->grab();
    QPixmap all(qMax(b.width(), m.width()) + 20, b.height() + m.height() + 30);
    all.fill(QColor("#202020"));
    QPainter p(&all);
    p.drawPixmap(10, 10, b);
    p.drawPixmap(10, b.height() + 20, m);
    p.end();
    button->menu()->hide();
    button->hide();
    gallery.save(all, name);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The smoke run is offscreen: its log keeps only what says something.
    dropOffscreenSizeNotices();
    Gallery gallery(app, "accounts-gallery");
    const QString buildDir = gallery.buildDir();

    // Its own account file, with the build's pictures beside it.
    QTemporaryDir work;
    QFile::link(buildDir + "/images", work.filePath("images"));
    QDir::setCurrent(work.path());
    AccountManager* m = AccountManager::getInstance();
    m->init();
    for (const char* name : {"zhang", "li"}) {
        AccountInfo a;
        a.name = QString::fromLatin1(name);
        a.alias = a.name;
        a.password = "1234";
        a.accounttype = Operator;
        a.resetAllPermission();
        m->addAccountInfo(a);
    }
    m->modifyAccountInfoLoginTime("zhang", "2026-03-02 08:15:00");
    m->modifyAccountInfoLoginTime("admin", "2026-03-02 07:58:31");

    {
        AccountPassWordDlg d;
        d.addAccountItems(m->getAccountNames(Operator));
        gallery.shoot(&d, "password");
        d.SlotWrongPassWord();
        gallery.shoot(&d, "password-wrong");
    }
    {
        AccountStaticPasswordDlg d;
        d.setDefaultPlaceholderText(AccountManager::tr("请输入厂家参数"));
        gallery.shoot(&d, "fixed-password");
    }
    {
        LoginSelectDlg d;
        gallery.shoot(&d, "select");
        d.messageLabel()->setText(AccountManager::tr("该账号权限不足，请登录其他账号再进行操作"));
        gallery.shoot(&d, "select-lacking");
    }
    {
        AccountManagerDlg d(m->accountInfos);
        gallery.shoot(&d, "manager");
    }
    {
        NewAccountDlg d;
        d.nameEdit()->setText("wang");
        d.passwordEdit()->setText("1234");
        gallery.shoot(&d, "new-account");
    }
    {
        ModifyAccountDlg d("zhang");
        gallery.shoot(&d, "edit-account");
    }
    {
        ModifyPasswordDlg d;
        gallery.shoot(&d, "change-password");
    }
    {
        PermissionSettingDlg d("zhang", m->getAccountInfoFromName("zhang").permissions);
        gallery.shoot(&d, "permissions");
    }
    {
        ValueParamDlg d;
        d.init(m->getValueParamsToJson());
        gallery.shoot(&d, "value-parameters");
    }
    {
        FeatureParamDlg d;
        d.init(m->getFeatureParamsToJson());
        gallery.shoot(&d, "feature-parameters");
    }
    {
        WarnBox w(nullptr);
        w.setText(AccountManager::tr("账号数据保存失败，\n请检查存储设备"));
        gallery.shoot(&w, "store-failure");
        w.setText(NewAccountDlg::tr("账号名称含有不允许的字符或过长，\n请重新输入"));
        gallery.shoot(&w, "bad-name");
        w.setText(AccountManager::tr("该账号(%1)没有此操作的权限，\n请选择其他账号").arg("zhang"));
        gallery.shoot(&w, "no-permission");
    }
    {
        ChooseBox c(nullptr, 750, 370);
        c.setText(AccountManager::tr("管理员未进行人脸注册，\n请管理员先通过密码登录进行注册"));
        gallery.shoot(&c, "no-admin-face");
        c.setText(AccountManagerDlg::tr("确定要删除该账号人脸数据吗？"));
        gallery.shoot(&c, "delete-face");
    }
    {
        AccountButton button;
        button.setText(gStrAccounNoneName);
        button.init(200, 60);
        gallery.shoot(&button, "button-nobody");
        m->setCurAccountInfo(m->getAccountInfoFromName("admin"));
        shootButton(gallery, &button, "button-admin");
        m->setCurAccountInfo(m->getAccountInfoFromName("zhang"));
        shootButton(gallery, &button, "button-operator");
    }
    delete gpNumPad;
    delete gpNumCharPad;
    delete m;
    QDir::setCurrent(buildDir);
    printf("pictures in %s\n", qPrintable(gallery.out()));
    return gallery.exitCode();
}
