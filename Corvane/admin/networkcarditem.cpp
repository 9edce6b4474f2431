#include "networkcarditem.h"

#include "edit.h"
#include "lanstr.h"
#include "networksettingdialog.h"
#include "numberinput.h"
#include "userprompt.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char kCardStyle[] =
    "QWidget{border-style:solid;background-color:rgb(110,110,110);border: 0px;border-left: 10px solid %1;}";
const char kTextStyle[] = "QLabel{outline:0px;border:none;font-size:15px;color:white;}";
const int kSsidMaxBytes = 32;
const int kPasswordMax = 64;

// The card files' texts are shown as they are, never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// The caption of a row of the card edit dialog: beside a control of fixed
// least width a long caption takes a second line rather than being cut.
QLabel* rowCaption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QLabel* textLabel(const QString& text, QWidget* parent, const QString& objectName = QString())
{
    QLabel* l = plainLabel(text, parent);
    l->setStyleSheet(QLatin1String(kTextStyle));
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    return l;
}

// A picture of the install folder fitted into a square (none when missing).
QPixmap fitted(const QString& path, int side)
{
    const QPixmap p(path);
    return p.isNull() ? p : p.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool hasControlCharacter(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// An IPv4 address a host may carry: not 0.x, loopback, multicast or reserved.
bool isUnicast(const QString& text, quint32* value = nullptr)
{
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 v = a.toIPv4Address();
    const quint32 first = v >> 24;
    if (value)
        *value = v;
    return first != 0 && first != 127 && first < 224;
}

// A non-zero netmask whose ones all come first.
bool isContiguousMask(const QString& text, quint32* value)
{
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 m = a.toIPv4Address();
    *value = m;
    const quint32 inverted = ~m;
    return m != 0 && (inverted & (inverted + 1)) == 0;
}

} // namespace

namespace NetworkDialogStyle {

void styleBottomButton(QPushButton* b)
{
    b->setFixedSize(150, 60);
    b->setStyleSheet(QStringLiteral(
        "outline:0px;border:none;font-size:32px;color:white;border-radius: 8px;background-color:#322f2f;"));
}

QHBoxLayout* bottomRow(QDialog* dialog, QHBoxLayout* titleLayout)
{
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("okBtn"));
    titleLayout->removeWidget(ok);
    auto* cancel = new QPushButton(QCoreApplication::translate("NetworkDialogStyle", "取消"), dialog);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    styleBottomButton(cancel);
    styleBottomButton(ok);
    QObject::connect(cancel, &QPushButton::pressed, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    row->addStretch();
    return row;
}

void styleTitle(QLabel* title)
{
    title->setAlignment(Qt::AlignCenter);
    // The border image stretches the picture over the whole title.
    title->setStyleSheet(QStringLiteral(
        "QLabel{   color:white;   font-size:26px;   text-align: center;   border-image: url(./images/title.png);   "
        "background-position: center;}"));
}

} // namespace NetworkDialogStyle

// ---------------------------------------------------------------------------
// Network_CardItem

Network_CardItem::Network_CardItem(stu_netinfo info, QWidget* parent, NetworkManager* manager)
    : QWidget(parent), m_info(std::move(info)), m_manager(manager ? manager : NetworkManager::getInstance())
{
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(680, 120);
    setStyleSheet(borderStyle(false));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 0, 10, 0);
    outer->setSpacing(5);
    auto* inner = new QWidget(this);
    inner->setMinimumWidth(620);
    // The card's coloured edge is the card's alone, not every widget's inside it.
    inner->setStyleSheet(QStringLiteral("QWidget{border:none;background:transparent;}"));
    outer->addWidget(inner);
    auto* row = new QHBoxLayout(inner);
    row->setSpacing(10);
    row->setContentsMargins(30, 0, 0, 0);

    auto* block = new QVBoxLayout;
    block->setSpacing(10);
    auto* row1 = new QHBoxLayout;
    row1->setSpacing(20);
    if (m_info.iswifi) {
        QLabel* icon = plainLabel(QString(), inner);
        icon->setFixedSize(40, 40);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("border:none;"));
        icon->setPixmap(fitted(QStringLiteral("./images/wifi.png"), 40));
        row1->addWidget(icon);
    }
    QLabel* name = plainLabel(m_info.name, inner);
    name->setMinimumWidth(300);
    name->setStyleSheet(
        QStringLiteral("QLabel{outline:0px;border:none;font-weight:bold;font-size:30px;color:lightblue;}"));
    row1->addWidget(name);
    auto* mac = textLabel(m_info.mac, inner, QStringLiteral("labmac"));
    mac->setMaximumWidth(150);
    row1->addWidget(mac);
    m_speed = plainLabel(QString(), inner);
    m_speed->setObjectName(QStringLiteral("labspeed"));
    m_speed->setMinimumWidth(80);
    m_speed->setStyleSheet(QStringLiteral("QLabel{outline:0px;border:none;font-size:15px;color:lightblue;}"));
    row1->addWidget(m_speed);
    row1->addStretch();

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(20);
    row2->addWidget(textLabel(m_info.address, inner, QStringLiteral("labip")));
    row2->addWidget(textLabel(m_info.netmask, inner, QStringLiteral("labmask")));
    row2->addWidget(textLabel(m_info.gateway, inner, QStringLiteral("labroute")));
    row2->addStretch();

    auto* row3 = new QHBoxLayout;
    auto* tip = textLabel(m_info.describe, inner, QStringLiteral("labtip"));
    tip->setMaximumWidth(400);
    tip->setVisible(gLan != 3);
    row3->addWidget(tip);
    auto* priority = textLabel(m_info.ispriority ? tr("优先启用") : QString(), inner, QStringLiteral("labpriority"));
    // As high as its 15 px text, which a 15 px box cuts at the top and bottom.
    priority->ensurePolished();
    priority->setFixedSize(80, qMax(15, priority->fontMetrics().height()));
    row3->addWidget(priority, 0, Qt::AlignRight);

    block->addStretch();
    block->addLayout(row1);
    block->addLayout(row2);
    block->addLayout(row3);
    block->addStretch();
    row->addLayout(block);
    row->addStretch();

    QLabel* use = plainLabel(QString(), inner);
    use->setObjectName(QStringLiteral("labuse"));
    use->setFixedSize(60, 60);
    use->setStyleSheet(QStringLiteral("border:none;"));
    use->setPixmap(fitted(QStringLiteral("./images/error.png"), 60));
    use->setVisible(!m_info.use);
    row->addWidget(use);

    auto* edit = new QPushButton(inner);
    edit->setObjectName(QStringLiteral("btnedit"));
    edit->setFixedSize(60, 60);
    edit->setIcon(QIcon(QStringLiteral("./images/modify.png")));
    edit->setIconSize(QSize(40, 40));
    edit->setStyleSheet(QStringLiteral("QPushButton{outline:0px;border:none;font-size:32px;color:white;background-"
                                       "color:rgb(110,110,110)}QPushButton:pressed{color:#ffffff;background:#f1c232;}"));
    row->addWidget(edit);
    connect(edit, &QPushButton::released, this, &Network_CardItem::slotChgCardInfo, Qt::QueuedConnection);

    if (m_info.ispriority)
        m_manager->setPriorityName(m_info.name);
}

QString Network_CardItem::borderStyle(bool running) const
{
    return QString::fromLatin1(kCardStyle).arg(running ? QStringLiteral("green") : QStringLiteral("red"));
}

QString Network_CardItem::speedText() const
{
    return m_speed->text();
}

void Network_CardItem::chgHardWare(bool running)
{
    m_running = running;
    setStyleSheet(borderStyle(running));
    update();
}

void Network_CardItem::updateSpeed(const QString& text)
{
    m_speed->setText(text);
    update();
}

void Network_CardItem::reload_information(stu_netinfo newinfo)
{
    m_info = std::move(newinfo);
    findChild<QLabel*>(QStringLiteral("labip"))->setText(m_info.address);
    findChild<QLabel*>(QStringLiteral("labmask"))->setText(m_info.netmask);
    findChild<QLabel*>(QStringLiteral("labroute"))->setText(m_info.gateway);
    findChild<QLabel*>(QStringLiteral("labtip"))->setText(m_info.describe);
    findChild<QLabel*>(QStringLiteral("labuse"))->setVisible(!m_info.use);
    findChild<QLabel*>(QStringLiteral("labpriority"))->setText(m_info.ispriority ? tr("优先启用") : QString());
    update();
}

void Network_CardItem::slotChgCardInfo()
{
    // One edit at a time: a second tap (queued before the first edit's
    // dialog blocked the screen) opens nothing.
    static QPointer<Network_CardItem_SetDia> open;
    if (open)
        return;
    QWidget* host = gpNetDialog ? gpNetDialog : window();
    QPointer<Network_CardItem_SetDia> dia = new Network_CardItem_SetDia(m_info, host, m_manager);
    open = dia;
    const QRect area = host->isWindow() ? host->geometry() : QRect(host->mapToGlobal(QPoint()), host->size());
    dia->move(area.x() + (area.width() - dia->width()) / 2, area.y() + (area.height() - dia->height()) / 2);
    const int result = dia->exec();

    // The pads leave with the edit: the next touch field makes new ones.
    if (gpNumPad) {
        gpNumPad->hide();
        delete gpNumPad;
    }
    if (dia && padIn(dia, gpNumCharPad)) {
        gpNumCharPad->hide();
        gpNumCharPad->setParent(nullptr);
    }

    if (dia && result == QDialog::Accepted) {
        m_info = dia->getNetINfo();
        if (m_info.ispriority)
            m_manager->setPriorityName(m_info.name);
        QTimer::singleShot(100, this, [this] { emit sigUpdateAll(); });
        if (NetworkSettingDialog::stopTouchHold)
            NetworkSettingDialog::stopTouchHold();
    }
    delete dia.data();
}

// ---------------------------------------------------------------------------
// Network_CardItem_SetDia

Network_CardItem_SetDia::Network_CardItem_SetDia(stu_netinfo info, QWidget* parent, NetworkManager* manager)
    : CComp_DialogFrame(tr("网卡设置"), parent), m_info(std::move(info)),
      m_manager(manager ? manager : NetworkManager::getInstance()), m_delegate(new QStyledItemDelegate(this))
{
    NetworkDialogStyle::styleTitle(titleLabel);
    setFixedSize(800, m_info.iswifi ? 800 : 500);

    auto* lay = new QVBoxLayout(contentWidget);
    lay->setContentsMargins(20, 10, 20, 10);
    lay->setSpacing(10);
    if (m_info.iswifi)
        addWifiRows(lay);
    addAddressRows(lay);
    lay->addStretch();

    lay->addLayout(NetworkDialogStyle::bottomRow(this, titleLayout));

    // A window of its own over the network dialog, so that it can block it
    // (a child widget cannot be modal) until it is closed.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setWindowModality(Qt::ApplicationModal);
    CComp_DialogFrame::setDefaultWgt(this, QStringLiteral("QDialog{background-color:rgb(110,110,110);border: 1px solid #BDBDBD;}"));
}

void Network_CardItem_SetDia::addWifiRows(QVBoxLayout* lay)
{
    auto* useRow = new QHBoxLayout;
    useRow->addWidget(rowCaption(lanStr(613), contentWidget));
    auto* use = new QComboBox(contentWidget);
    use->setObjectName(QStringLiteral("QComboBox_pComUse"));
    use->setMinimumWidth(300);
    use->addItems({lanStr(250), lanStr(251)});
    use->setCurrentIndex(m_info.use ? 0 : 1);
    CComp_DialogFrame::setStyleCombobox(use, m_delegate);
    useRow->addWidget(use);
    useRow->addStretch();
    lay->addLayout(useRow);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(rowCaption(tr("wifi名称:"), contentWidget));
    auto* hotName = new Edit(6, contentWidget, 1);
    hotName->setObjectName(QStringLiteral("Edit_editHotName"));
    hotName->setMaximumWidth(300);
    if (!m_info.hotname.isEmpty())
        hotName->setText(m_info.hotname);
    nameRow->addWidget(hotName);
    auto* found = new QComboBox(contentWidget);
    found->setObjectName(QStringLiteral("QComboBox_pLabHotName"));
    found->setMinimumWidth(300);
    QStringList names = m_manager->getHotPoints(m_info.name);
    if (!m_info.hotname.isEmpty() && !names.contains(m_info.hotname))
        names << m_info.hotname;
    found->addItems(names);
    if (!m_info.hotname.isEmpty())
        found->setCurrentText(m_info.hotname);
    CComp_DialogFrame::setStyleCombobox(found, m_delegate);
    connect(found, &QComboBox::currentTextChanged, hotName, &QLineEdit::setText);
    nameRow->addWidget(found);
    nameRow->addStretch();
    lay->addLayout(nameRow);

    // The stored password is never shown: an empty field keeps it.
    auto* pwRow = new QHBoxLayout;
    pwRow->addWidget(rowCaption(lanStr(669), contentWidget));
    auto* passwd = new Edit(6, contentWidget, 1);
    passwd->setObjectName(QStringLiteral("Edit_editPasswd"));
    passwd->setMaximumWidth(300);
    passwd->setEchoMode(QLineEdit::Password);
    pwRow->addWidget(passwd);
    pwRow->addStretch();
    lay->addLayout(pwRow);
}

void Network_CardItem_SetDia::addAddressRows(QVBoxLayout* lay)
{
    auto* modeRow = new QHBoxLayout;
    QLabel* modeLabel = rowCaption(lanStr(610), contentWidget);
    modeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    modeRow->addWidget(modeLabel);
    auto* mode = new QComboBox(contentWidget);
    mode->setObjectName(QStringLiteral("QComboBox_pComTool"));
    mode->setMinimumWidth(300);
    mode->addItems({lanStr(608), lanStr(609)});
    mode->setCurrentIndex(m_info.isdhcp ? 1 : 0);
    CComp_DialogFrame::setStyleCombobox(mode, m_delegate);
    modeRow->addWidget(mode);
    auto* priority = new QCheckBox(tr("优先"), contentWidget);
    priority->setObjectName(QStringLiteral("RouteMetric"));
    priority->setChecked(m_info.ispriority);
    modeRow->addWidget(priority);
    modeRow->addStretch();
    lay->addLayout(modeRow);

    const struct
    {
        QString caption;
        const char* objectName;
        QString value;
    } rows[] = {
        {QStringLiteral("IP :"), "IPAddressEdite_IP", m_info.address},
        {lanStr(330), "IPAddressEdite_Mask", m_info.netmask},
        {lanStr(611), "IPAddressEdite_Route", m_info.gateway},
        {lanStr(612), "IPAddressEdite_DNS", m_info.dns},
    };
    for (const auto& r : rows) {
        auto* ip = new EditIP(r.caption, 1, contentWidget);
        ip->setObjectName(QLatin1String(r.objectName));
        ip->setFixedWidth(550);
        ip->setAddress(r.value);
        lay->addWidget(ip);
    }
}

stu_netinfo Network_CardItem_SetDia::getNetINfo()
{
    stu_netinfo out = m_info;
    if (auto* mode = findChild<QComboBox*>(QStringLiteral("QComboBox_pComTool")))
        out.isdhcp = mode->currentIndex() == 1;
    const struct
    {
        const char* objectName;
        QString stu_netinfo::*field;
    } addresses[] = {{"IPAddressEdite_IP", &stu_netinfo::address},
                     {"IPAddressEdite_Mask", &stu_netinfo::netmask},
                     {"IPAddressEdite_Route", &stu_netinfo::gateway},
                     {"IPAddressEdite_DNS", &stu_netinfo::dns}};
    for (const auto& a : addresses) {
        if (auto* ip = findChild<EditIP*>(QLatin1String(a.objectName)))
            out.*a.field = ip->getAddress();
    }
    if (auto* use = findChild<QComboBox*>(QStringLiteral("QComboBox_pComUse")))
        out.use = use->currentIndex() == 0;
    if (auto* hot = findChild<QLineEdit*>(QStringLiteral("Edit_editHotName")))
        out.hotname = hot->text();
    if (auto* pw = findChild<QLineEdit*>(QStringLiteral("Edit_editPasswd"))) {
        // The field starts empty: empty on the same network means "as before".
        if (!pw->text().isEmpty() || out.hotname != m_info.hotname)
            out.passwd = pw->text();
    }
    if (auto* priority = findChild<QCheckBox*>(QStringLiteral("RouteMetric")))
        out.ispriority = priority->isChecked();
    return out;
}

QString Network_CardItem_SetDia::checkEntry(const stu_netinfo& e)
{
    if (!e.isdhcp) {
        quint32 address = 0;
        quint32 mask = 0;
        if (!isUnicast(e.address, &address))
            return tr("IP 地址无效: %1").arg(e.address);
        if (!isContiguousMask(e.netmask, &mask))
            return tr("子网掩码无效: %1").arg(e.netmask);
        const quint32 host = address & ~mask;
        // Below /31 the all-zero and all-one host parts name the network itself.
        if (~mask > 1 && (host == 0 || host == ~mask))
            return tr("IP 地址无效: %1").arg(e.address);
    }
    if (e.gateway != QLatin1String("0.0.0.0") && !isUnicast(e.gateway))
        return tr("默认网关无效: %1").arg(e.gateway);
    if (e.dns != QLatin1String("0.0.0.0") && !isUnicast(e.dns))
        return tr("DNS 无效: %1").arg(e.dns);
    if (e.iswifi) {
        const int ssidBytes = e.hotname.toUtf8().size();
        if ((e.use && ssidBytes == 0) || ssidBytes > kSsidMaxBytes || hasControlCharacter(e.hotname))
            return tr("wifi名称无效 (1 到 32 字节, 不含控制字符)");
        if (e.passwd.size() > kPasswordMax || hasControlCharacter(e.passwd))
            return tr("wifi密码无效 (最多 64 个字符, 不含控制字符)");
    }
    return QString();
}

void Network_CardItem_SetDia::acceptDialog()
{
    const QString problem = checkEntry(getNetINfo());
    if (!problem.isEmpty()) {
        qInfo().noquote() << "network card edit refused:" << m_info.name << problem;
        UserPrompt::instance()->warn(problem);
        return;
    }
    CComp_DialogFrame::acceptDialog();
}

void Network_CardItem_SetDia::showEvent(QShowEvent* e)
{
    titleLabel->setFixedWidth(width());
    CComp_DialogFrame::showEvent(e);
}
