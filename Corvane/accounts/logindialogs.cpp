#include "logindialogs.h"

#include "edit.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "publictools_widget.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace {
const int kLanJapanese = 3;
const int kCaptionPx = 40;

// The password field: numeric pad, hidden digits, wider for Japanese.
Edit* makePasswordEdit(QWidget* parent, int fontPx, const QString& placeholder)
{
    auto* edit = new Edit(5, parent, 1);
    edit->setEchoMode(QLineEdit::Password);
    edit->setFixedSize(gLan == kLanJapanese ? 420 : 350, 50);
    edit->setFont(kitFont(fontPx));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A caption at least w wide; longer translations widen it instead of being cut.
QLabel* caption(const QString& text, int w, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setMinimumWidth(qMax(w, QFontMetrics(kitFont(kCaptionPx)).horizontalAdvance(text) + 4));
    label->setFixedHeight(50);
    label->setStyleSheet(style);
    return label;
}

QHBoxLayout* centredRow(QWidget* label, QWidget* field)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(label);
    row->addWidget(field);
    row->addStretch();
    return row;
}

QHBoxLayout* buttonRow(QWidget* a, QWidget* b, QWidget* c = nullptr)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(a);
    row->addWidget(b);
    if (c)
        row->addWidget(c);
    row->addStretch();
    return row;
}
} // namespace

// ---------------------------------------------------------------- PasswordDialog

PasswordDialog::PasswordDialog(QWidget* parent, const QString& defaultPlaceholder)
    : Dialog(parent), m_defaultPlaceholder(defaultPlaceholder)
{
}

void PasswordDialog::createPasswordParts(int fontPx)
{
    m_password = makePasswordEdit(this, fontPx, m_defaultPlaceholder);
    m_confirm = new ColorButton(lanStr(121), this, 3);
    m_cancel = new ColorButton(lanStr(124), this, 3);
    m_confirm->setFixedSize(180, 70);
    m_cancel->setFixedSize(180, 70);

    connect(m_confirm, &QPushButton::clicked, this, &PasswordDialog::SigCheckPassWork);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_password, &Edit::focusIn, this, [this] {
        m_password->clear();
        m_password->setPlaceholderText(m_defaultPlaceholder);
    });
    connect(m_password, &QLineEdit::textChanged, this, &PasswordDialog::SlotTextChanged);
}

void PasswordDialog::SlotWrongPassWord()
{
    m_password->clear();
    m_password->setPlaceholderText(wrongPasswordText());
}

void PasswordDialog::SlotTextChanged(const QString& text)
{
    if (text.isEmpty())
        m_password->setPlaceholderText(m_defaultPlaceholder);
}

// ---------------------------------------------------------------- AccountPassWordDlg

AccountPassWordDlg::AccountPassWordDlg(QWidget* parent) : PasswordDialog(parent, tr("请输入密码！"))
{
    setGeometry(gShowW / 2 - 400, gShowH / 2 - 185, 800, 370);

    const QString labelStyle =
        QStringLiteral("QLabel{outline:  0px;border:   none;font-size:%1px;color:    yellow;}").arg(kCaptionPx);
    QLabel* accountLabel = caption(tr("账号"), 100, labelStyle, this);
    m_combo = new QComboBox(this);
    m_combo->setFixedSize(350, 50);
    m_combo->setFont(kitFont(30));
    auto* list = new QListView(m_combo);
    list->setStyleSheet(QStringLiteral("QListView::item { min-height: %1px; }").arg(50)
                        + QStringLiteral("QComboBox::tab-bar{border-width:0px;}"));
    list->setFont(kitFont(30));
    m_combo->setView(list);

    QLabel* passwordLabel = caption(tr("密码"), 100, labelStyle, this);
    createPasswordParts(30);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 50, 20, 50);
    lay->addLayout(centredRow(accountLabel, m_combo));
    lay->addSpacing(30);
    lay->addLayout(centredRow(passwordLabel, m_password));
    lay->addSpacing(30);
    lay->addLayout(buttonRow(m_confirm, m_cancel));
}

void AccountPassWordDlg::addAccountItems(const QStringList& names)
{
    for (const QString& n : names)
        if (n != QLatin1String("_admin"))
            m_combo->addItem(n);
    m_combo->setCurrentIndex(m_combo->count() > 0 ? 0 : -1);
}

AccountInfo AccountPassWordDlg::getInfo() const
{
    AccountInfo info;
    info.name = m_combo->currentText();
    info.password = m_password->text();
    return info;
}

QString AccountPassWordDlg::wrongPasswordText() const
{
    return lanStr(357);
}

// ---------------------------------------------------------------- AccountStaticPasswordDlg

AccountStaticPasswordDlg::AccountStaticPasswordDlg(QWidget* parent) : PasswordDialog(parent, tr("请输入密码！"))
{
    setGeometry(gShowW / 2 - 375, gShowH / 2 - 185, 750, 370);

    QLabel* label =
        caption(tr("密码"), 100, QStringLiteral("QLabel{outline:0px;border:none;font-size:40px;color:yellow;}"), this);
    createPasswordParts(27);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(centredRow(label, m_password));
    lay->addLayout(buttonRow(m_confirm, m_cancel));
}

QString AccountStaticPasswordDlg::getPassword() const
{
    return m_password->text();
}

void AccountStaticPasswordDlg::setDefaultPlaceholderText(const QString& text)
{
    m_defaultPlaceholder = text;
    m_password->setPlaceholderText(text);
}

QString AccountStaticPasswordDlg::wrongPasswordText() const
{
    return tr("密码错误，请重新输入");
}

// ---------------------------------------------------------------- LoginSelectDlg

LoginSelectDlg::LoginSelectDlg(QWidget* parent) : Dialog(parent)
{
    setFixedSize(750, 300);
    m_message = new QLabel(tr("请验证人脸或输入密码登录"), this);
    m_message->setFont(kitFont(35));
    m_message->setFixedHeight(200);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("QLabel{color:red;}"));

    m_face = new ColorButton(tr("人脸"), this, 3);
    m_password = new ColorButton(tr("密码"), this, 3);
    m_exit = new ColorButton(tr("退出"), this, 3);
    for (ColorButton* b : {m_face, m_password, m_exit})
        b->setFixedSize(180, 70);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_message);
    QHBoxLayout* buttons = buttonRow(m_face, m_password, m_exit);
    buttons->setContentsMargins(20, 10, 20, 30);
    lay->addLayout(buttons);

    connect(m_face, &QPushButton::clicked, this, [this] {
        loginWay = Face;
        accept();
    });
    connect(m_password, &QPushButton::clicked, this, [this] {
        loginWay = Password;
        accept();
    });
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
}
