#include "platformlinkpage.h"

#include "adminpaths.h"
#include "miscfunc.h"
#include "commandrunner.h"
#include "diskstore.h"
#include "edit.h"
#include "lanstr.h"
#include "network.h"
#include "publictools_widget.h"
#include "userprompt.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const char kSaveButtonStyle[] =
    "QPushButton{outline:0px;border:none;font-size:32px;color:white;background-color:rgb(110,110,110)}"
    "QPushButton:pressed{color:#ffffff;background:#f1c232;}";
const char kPingButtonStyle[] =
    "outline:0px;border:none;font-size:32px;color:white;border-radius: 8px;background-color:#322f2f;";
const char kStateStyle[] = "QLabel{outline:0px;border:none;font-size:20px;color:lightblue;}";

// What a save holds while it waits for the disk, counted generously, and
// how many saves may wait.
constexpr qint64 kConfigWriteBytes = 16 * 1024;
constexpr qint64 kConfigStoreBytes = 16 * kConfigWriteBytes;

// Ping output that waits for the reader: at most this much is held.
constexpr int kPendingBytes = PlatformLinkPage::kPingLines * PlatformLinkPage::kPingLineBytes;

// One line at the end of the view, as plain text: ping prints names that
// came from the network (reverse look-ups), which must never be read as markup.
void appendPlainLine(QTextBrowser* view, const QString& line)
{
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    if (!view->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
}

} // namespace

PlatformLinkPage::PlatformLinkPage(QWidget* parent)
    : QWidget(parent), m_store(new DiskStore("platform-settings", "platform link settings", kConfigStoreBytes))
{
    // The agent's folder and the work folder are the install folder's own.
    const QString netFolder = QFileInfo(AdminPaths::current().netConfigFile).absolutePath();
    stuconfig.videoapp_dir = netFolder + QStringLiteral("/");
    stuconfig.workspace = netFolder + QStringLiteral("/workspace/");
    if (!ininconfig())
        qInfo() << "platform link page:" << AdminPaths::current().netConfigFile << "not read; initial values shown";
    buildControls();
    showRecord();

    m_timerTlnState.setInterval(kLinkTickMs);
    connect(&m_timerTlnState, &QTimer::timeout, this, &PlatformLinkPage::slotTimeout_TlnState);
    m_timerPingRead.setInterval(kPingReadMs);
    connect(&m_timerPingRead, &QTimer::timeout, this, &PlatformLinkPage::readPingOutput);
}

PlatformLinkPage::~PlatformLinkPage()
{
    endPing();
}

bool PlatformLinkPage::ininconfig()
{
    QJsonObject json;
    if (!readJsonObjectFile(AdminPaths::current().netConfigFile, &json))
        return false;
    jsonTakeString(json, "devicename", stuconfig.devicename);
    jsonTakeString(json, "serveraddr", stuconfig.serveraddr);
    jsonTakeBool(json, "device_workapifunc", stuconfig.device_workapifunc);
    jsonTakeBool(json, "device_worknetfunc", stuconfig.device_worknetfunc);
    jsonTakeBool(json, "device_workvideo", stuconfig.device_workvideo);
    return true;
}

void PlatformLinkPage::buildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(0, 0, 0, 0);

    auto* stateRow = new QHBoxLayout;
    m_labShowState = new QLabel(this);
    m_labShowState->setObjectName(QStringLiteral("lab_showstate"));
    m_labShowState->setStyleSheet(QLatin1String(kStateStyle));
    m_btnSave = new QPushButton(this);
    m_btnSave->setIcon(QIcon(QStringLiteral("./images/Rotate.png")));
    m_btnSave->setFixedSize(100, 50);
    m_btnSave->setIconSize(QSize(60, 40));
    m_btnSave->setStyleSheet(QLatin1String(kSaveButtonStyle));
    connect(m_btnSave, &QPushButton::clicked, this, &PlatformLinkPage::slotUpdateTln);
    stateRow->addWidget(m_labShowState);
    stateRow->addWidget(m_btnSave);
    column->addLayout(stateRow);

    m_chkApi = new CheckBox(this, tr("是否开启API接口功能"));
    m_chkNet = new CheckBox(this, lanStr(598));
    m_chkVideo = new CheckBox(this, lanStr(599));
    column->addWidget(m_chkApi);
    column->addWidget(m_chkNet);
    column->addWidget(m_chkVideo);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(lanStr(600), this));
    m_editDeviceName = new Edit(6, this, 1);
    m_editDeviceName->setMaximumWidth(200);
    nameRow->addWidget(m_editDeviceName);
    nameRow->addStretch();
    column->addLayout(nameRow);

    m_editServer = new EditIP(lanStr(602), 0, this);
    column->addWidget(m_editServer);

    auto* pingRow = new QHBoxLayout;
    m_btnPing = new QPushButton(QStringLiteral("Ping"), this);
    m_btnPing->setFixedSize(150, 50);
    m_btnPing->setStyleSheet(QLatin1String(kPingButtonStyle));
    connect(m_btnPing, &QPushButton::clicked, this, &PlatformLinkPage::slotStartPing);
    m_editPingTarget = new Edit(6, this, 1);
    m_editPingTarget->setFixedSize(400, 50);
    pingRow->addWidget(m_btnPing);
    pingRow->addWidget(m_editPingTarget);
    pingRow->addStretch();
    column->addLayout(pingRow);
    column->addStretch();

    m_pingView = new TextShowWidget(this);
    clearPingView();
    m_pingView->hide();
    connect(m_pingView, &TextShowWidget::sigHideWidget, this, &PlatformLinkPage::slotClosePing);
}

void PlatformLinkPage::showRecord()
{
    m_chkApi->setChecked(stuconfig.device_workapifunc);
    m_chkNet->setChecked(stuconfig.device_worknetfunc);
    m_chkVideo->setChecked(stuconfig.device_workvideo);
    m_editDeviceName->setText(stuconfig.devicename);
    m_editServer->setAddress(stuconfig.serveraddr);
    m_editPingTarget->setText(m_editServer->getAddress());
    connect(m_editServer, &EditIP::textchange, this, [this] {
        m_editPingTarget->setText(m_editServer->getAddress());
        update();
    });
}

// ---------------------------------------------------------------- saving

void PlatformLinkPage::takeControls()
{
    stuconfig.device_workapifunc = m_chkApi->isChecked();
    stuconfig.device_worknetfunc = m_chkNet->isChecked();
    stuconfig.device_workvideo = m_chkVideo->isChecked();
    stuconfig.devicename = m_editDeviceName->text();
    stuconfig.serveraddr = m_editServer->getAddress();
}

QJsonObject PlatformLinkPage::configToWrite(const QString& path, const stu_tlnconfig& config)
{
    // An unreadable file starts from nothing: its other keys come back when
    // their owners write them again.
    QJsonObject json;
    readJsonObjectFile(path, &json);
    json.insert(QStringLiteral("device_workapifunc"), config.device_workapifunc);
    json.insert(QStringLiteral("device_worknetfunc"), config.device_worknetfunc);
    json.insert(QStringLiteral("device_workvideo"), config.device_workvideo);
    json.insert(QStringLiteral("devicename"), config.devicename);
    json.insert(QStringLiteral("serveraddr"), config.serveraddr);
    json.insert(QStringLiteral("serverport"), config.serverport);
    if (!json.contains(QStringLiteral("videoapp_dir")))
        json.insert(QStringLiteral("videoapp_dir"), config.videoapp_dir);
    if (!json.contains(QStringLiteral("workspace")))
        json.insert(QStringLiteral("workspace"), config.workspace);
    return json;
}

bool PlatformLinkPage::writeConfig(const QString& path, const stu_tlnconfig& config, QString* error)
{
    return writeJsonObjectFile(path, configToWrite(path, config), false, error);
}

void PlatformLinkPage::restartServices()
{
    KQZ_NETMN* net = KQZ_NETMN::getInstance();
    if (!net)
        return;
    net->setWorkTask(stuconfig.device_worknetfunc, stuconfig.device_workvideo, stuconfig.device_workapifunc);
    net->initStart();
}

void PlatformLinkPage::slotUpdateTln()
{
    takeControls();
    qInfo() << "platform link saved: API" << stuconfig.device_workapifunc << "networking"
            << stuconfig.device_worknetfunc << "video" << stuconfig.device_workvideo << "device"
            << stuconfig.devicename << "server" << stuconfig.serveraddr;
    const QString path = AdminPaths::current().netConfigFile;
    const stu_tlnconfig config = stuconfig;
    const auto error = std::make_shared<QString>();
    m_store->post(
        kConfigWriteBytes, [path, config, error] { return writeConfig(path, config, error.get()); },
        [this, error](bool written) { configLanded(written, *error); });
}

void PlatformLinkPage::configLanded(bool written, const QString& error)
{
    // No reason: the save was refused before it reached the disk.
    const QString why = error.isEmpty() ? AdminPaths::current().netConfigFile : error;
    if (!written)
        qWarning().noquote() << "platform link: writing" << AdminPaths::current().netConfigFile << "failed:" << why;
    // The services restart also after a failed write: they then run as the
    // file on disk says, which is what the next start would do.
    restartServices();
    if (!written) {
        emit configWriteFailed(why);
        UserPrompt::instance()->warn(tr("联网设置保存失败：%1").arg(why));
    }
    emit configSaved(written);
}

int PlatformLinkPage::pendingSaves() const
{
    return m_store->pending();
}

bool PlatformLinkPage::settleSaves(int timeoutMs)
{
    return m_store->settle(timeoutMs);
}

// ---------------------------------------------------------------- link state

QString PlatformLinkPage::linkStateText(int state)
{
    switch (state) {
    case -1:
        return lanStr(605);
    case -2:
        return lanStr(603);
    case -3:
        return lanStr(604);
    case -4:
        return lanStr(606);
    default:
        return lanStr(607);
    }
}

void PlatformLinkPage::slotTimeout_TlnState()
{
    if (!isVisible())
        return;
    KQZ_NETMN* net = KQZ_NETMN::getInstance();
    m_labShowState->setText(linkStateText(net ? net->isAllowSnd_2_QN() : -1));
    update();
}

void PlatformLinkPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_timerTlnState.start();
    slotTimeout_TlnState();
}

void PlatformLinkPage::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    m_timerTlnState.stop();
    endPing();
    m_pingView->hide();
}

// ---------------------------------------------------------------- ping

bool PlatformLinkPage::isPingTarget(const QString& text)
{
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]{0,252}$"));
    return host.match(text).hasMatch();
}

bool PlatformLinkPage::pingRunning() const
{
    return m_ping && m_ping->isRunning();
}

void PlatformLinkPage::slotStartPing()
{
    const QPoint at = m_btnPing->mapTo(this, QPoint(0, 0));
    m_pingView->move(at.x(), at.y() + m_btnPing->height() + 70);
    m_pingView->show();
    m_pingView->raise();
    clearPingView();
    endPing();

    const QString target = m_editPingTarget->text().trimmed();
    if (!isPingTarget(target)) {
        qWarning() << "ping refused: the target is no address or host name";
        appendPlainLine(m_pingView->m_browser,
                        tr("无效的目标：请输入IPv4地址或主机名（字母、数字、“.”和“-”，不以“-”开头）"));
        return;
    }
    qInfo() << "start ping";
    m_ping = CommandRunner::instance()->startAsync(QStringLiteral("ping"), {target}, this);
    connect(m_ping, &AsyncCommand::outputReady, this, &PlatformLinkPage::appendPingOutput);
    connect(m_ping, &AsyncCommand::finished, this, [this](const CommandResult& result) {
        // What it printed last, also without a closing line break.
        readPingOutput();
        showPingLines(m_pingPending);
        m_pingPending.clear();
        m_timerPingRead.stop();
        if (!result.started)
            appendPlainLine(m_pingView->m_browser, tr("无法启动ping程序"));
    });
    m_timerPingRead.start();
    qInfo() << "ping finish";
    update();
}

void PlatformLinkPage::slotClosePing()
{
    endPing();
    clearPingView();
}

void PlatformLinkPage::clearPingView()
{
    m_pingView->m_browser->clear();
    m_pingView->m_browser->document()->setMaximumBlockCount(kPingLines);
}

void PlatformLinkPage::endPing()
{
    m_timerPingRead.stop();
    m_pingPending.clear();
    if (!m_ping)
        return;
    AsyncCommand* ping = m_ping;
    m_ping = nullptr;
    ping->disconnect(this);
    // Deleting it ends the program and reaps it.
    delete ping;
}

void PlatformLinkPage::appendPingOutput(const QByteArray& chunk)
{
    m_pingPending += chunk;
    if (m_pingPending.size() <= kPendingBytes)
        return;
    // Only the newest lines can be shown anyway.
    const int cut = m_pingPending.indexOf('\n', m_pingPending.size() - kPendingBytes);
    m_pingPending.remove(0, cut < 0 ? m_pingPending.size() - kPendingBytes : cut + 1);
}

void PlatformLinkPage::readPingOutput()
{
    const int end = m_pingPending.lastIndexOf('\n');
    if (end < 0) {
        // A line that never ends is shown as it stands once it is long.
        if (m_pingPending.size() >= kPingLineBytes) {
            showPingLines(m_pingPending);
            m_pingPending.clear();
        }
        return;
    }
    const QByteArray lines = m_pingPending.left(end);
    m_pingPending.remove(0, end + 1);
    showPingLines(lines);
}

void PlatformLinkPage::showPingLines(QByteArray lines)
{
    if (lines.isEmpty())
        return;
    QList<QByteArray> all = lines.split('\n');
    if (all.size() > kPingLines)
        all = all.mid(all.size() - kPingLines);
    QTextBrowser* view = m_pingView->m_browser;
    for (QByteArray& line : all) {
        if (line.endsWith('\r'))
            line.chop(1);
        appendPlainLine(view, QString::fromLocal8Bit(line));
    }
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}
