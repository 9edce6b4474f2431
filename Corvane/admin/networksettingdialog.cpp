#include "networksettingdialog.h"

#include "platformlinkpage.h"

#include "lanstr.h"
#include "networkcarditem.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QGuiApplication>
#include <QVBoxLayout>

QWidget* gpNetDialog = nullptr;
std::function<void()> NetworkSettingDialog::stopTouchHold;

namespace {

const int kStateMs = 1000;
const int kPollMs = 500;

const char kDialogStyle[] =
    "NetworkSettingDialog{border: 3px solid white;background-image: url(./images/background.png);}"
    "QLabel{color:white;font-size:26px;}"
    "QPushButton{background-color:#322f2f;color:white;font-size:32px;}"
    "QCheckBox{color:white;font-size:26px;}"
    "QCheckBox::indicator{width:32px;height:32px;}"
    "QCheckBox::indicator:unchecked{image:url(./images/CheckBox1.png);}"
    "QCheckBox::indicator:checked{image:url(./images/CheckBox2.png);}"
    "QLineEdit{color:white;font-size:20px;border:1px solid #959595;background:transparent;}"
    "QLineEdit:focus{background:white;color:black;}"
    "QTabWidget::pane{border:none;}"
    "QRadioButton{color:white;font-size:26px;}";

QSize screenSize()
{
    const QSize host = WidgetHost::instance()->screenSize();
    if (host.isValid() && !host.isEmpty())
        return host;
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1920, 1080);
}

} // namespace

NetworkSettingDialog::NetworkSettingDialog(QWidget* parent, NetworkManager* manager)
    : CComp_DialogFrame(lanStr(328), parent), m_manager(manager ? manager : NetworkManager::getInstance())
{
    NetworkDialogStyle::styleTitle(titleLabel);
    const QSize screen = screenSize();
    setGeometry(screen.width() / 2 - 700, screen.height() / 2 - 480, 1400, 960);

    QHBoxLayout* bottom = NetworkDialogStyle::bottomRow(this, titleLayout);
    titleLayout->setContentsMargins(0, 0, 0, 0);

    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(100);
    mainRow->setContentsMargins(8, 20, 8, 0);

    m_manager->initnetcard(false);
    m_manager->NDSpeed_Touch(true, kPollMs);
    mainRow->addWidget(buildCardColumn());

    m_stateTimer.setInterval(kStateMs);
    connect(&m_stateTimer, &QTimer::timeout, this, &NetworkSettingDialog::slotTimeout_ChKState);
    m_stateTimer.start();

    // The platform-link page reads its settings once, here: a value entered
    // and abandoned with the dialog's cancel stays shown for the next OK.
    m_linkColumn = new QWidget(contentWidget);
    m_linkColumn->setObjectName(QStringLiteral("linkColumn"));
    m_linkColumn->setMinimumWidth(500);
    auto* linkLayout = new QVBoxLayout(m_linkColumn);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    m_linkPage = new PlatformLinkPage(m_linkColumn);
    linkLayout->addWidget(m_linkPage);
    mainRow->addWidget(m_linkColumn);
    mainRow->addStretch();

    auto* outer = new QVBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(mainRow);
    outer->addLayout(bottom);
    layout()->setContentsMargins(5, 5, 5, 5);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setStyleSheet(QLatin1String(kDialogStyle));
    showStatus();
}

NetworkSettingDialog::~NetworkSettingDialog()
{
    m_stateTimer.stop();
    m_manager->NDSpeed_Touch(false, kPollMs);
    if (gpNetDialog == this)
        gpNetDialog = nullptr;
}

QWidget* NetworkSettingDialog::buildCardColumn()
{
    auto* column = new QWidget(contentWidget);
    m_cardColumn = column;
    auto* lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    // A failed apply must not go unnoticed: its outcome stands above the cards.
    m_status = new QLabel(column);
    m_status->setObjectName(QStringLiteral("labstatus"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("QLabel{color:#ff8a80;font-size:20px;}"));
    lay->addWidget(m_status);

    auto* scroll = new QScrollArea(column);
    scroll->setMinimumWidth(700);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea{background:transparent;background-image: url(./images/background.png);}"));
    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    cards->setSpacing(10);
    int height = 0;
    const QMap<QString, stu_netinfo> infos = m_manager->readNetInfo();
    for (const stu_netinfo& info : infos) {
        auto* item = new Network_CardItem(info, content, m_manager);
        connect(item, &Network_CardItem::sigUpdateAll, this, &NetworkSettingDialog::slotUpdateAll,
                Qt::QueuedConnection);
        cards->addWidget(item);
        m_cards.insert(info.name, item);
        height += item->minimumHeight() + 10;
    }
    cards->addStretch();
    content->setFixedSize(800, height);
    content->setStyleSheet(
        QStringLiteral("QWidget{background:transparent;background-image: url(./images/background.png);}"));
    scroll->setWidget(content);
    lay->addWidget(scroll);
    return column;
}

Network_CardItem* NetworkSettingDialog::cardItem(const QString& name) const
{
    return qobject_cast<Network_CardItem*>(m_cards.value(name));
}

QString NetworkSettingDialog::statusText() const
{
    return m_status->text();
}

void NetworkSettingDialog::showStatus()
{
    m_status->setText(m_manager->statusText());
    m_status->setVisible(!m_status->text().isEmpty());
}

void NetworkSettingDialog::showEvent(QShowEvent* e)
{
    titleLabel->setFixedWidth(width());
    m_stateTimer.start(kStateMs);
    CComp_DialogFrame::showEvent(e);
    m_manager->NDSpeed_Touch(true, kPollMs);
}

void NetworkSettingDialog::hideEvent(QHideEvent* e)
{
    // A card edit still open goes with the dialog, unapplied.
    for (Network_CardItem_SetDia* edit : findChildren<Network_CardItem_SetDia*>())
        edit->reject();
    m_stateTimer.stop();
    CComp_DialogFrame::hideEvent(e);
    m_manager->NDSpeed_Touch(false, kPollMs);
}

void NetworkSettingDialog::slotTimeout_ChKState()
{
    if (isHidden())
        return;
    const QMap<QString, stu_speedinfo> speed = m_manager->speedMap();
    for (auto it = speed.cbegin(); it != speed.cend(); ++it) {
        if (Network_CardItem* item = cardItem(it.key())) {
            item->chgHardWare(it->running);
            item->updateSpeed(it->rateText);
        }
    }
}

void NetworkSettingDialog::slotUpdateAll()
{
    QList<stu_netinfo> shown;
    for (QWidget* w : qAsConst(m_cards))
        shown << static_cast<Network_CardItem*>(w)->info();
    // The cards rest until the files have landed: no second edit meanwhile.
    m_cardColumn->setEnabled(false);
    m_status->setText(tr("正在保存网卡设置…"));
    m_status->setVisible(true);
    QPointer<NetworkSettingDialog> self(this);
    m_manager->postCards(shown, [self](bool saved) {
        if (self)
            self->applyCards(saved);
    });
}

bool NetworkSettingDialog::isSavingCards() const
{
    return !m_cardColumn->isEnabled();
}

void NetworkSettingDialog::applyCards(bool saved)
{
    const QString saveProblem = m_manager->statusText();
    m_manager->initnetcard(true);
    const QMap<QString, stu_netinfo> now = m_manager->readNetInfo();
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        if (now.contains(it.key()))
            static_cast<Network_CardItem*>(it.value())->reload_information(now.value(it.key()));
    }
    showStatus();
    if (!saved)
        m_status->setText(saveProblem + (statusText().isEmpty() ? QString() : QLatin1Char('\n') + statusText()));
    m_status->setVisible(!m_status->text().isEmpty());
    m_cardColumn->setEnabled(true);
    update();
    emit cardsApplied(saved);
}

void NetworkSettingDialog::slotUpdateTln()
{
    m_linkPage->slotUpdateTln();
}
