#include "networkmanager.h"

#include "commandrunner.h"
#include "diskstore.h"
#include "miscfunc.h"
#include "networksettingdialog.h"
#include "publictools_widget.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

NetworkManager* NetworkManager::instance = nullptr;

namespace {

const int kPrepareTimeoutMs = 15000;
// "iwlist" may take long on a busy band: 30 s to start and 30 s to run.
const int kScanTimeoutMs = 60000;
const int kPsTimeoutMs = 60000;
const int kIfconfigTimeoutMs = 5000;
const int kRateEveryTicks = 5;
const double kRateSeconds = 2.5;
// What an edit's card files take in memory while they wait for the disk,
// counted generously, and how many such edits may wait.
const qint64 kCardWriteBytes = 64 * 1024;
const qint64 kCardStoreBytes = 16 * kCardWriteBytes;

QByteArray readWhole(const QString& path, bool* ok = nullptr)
{
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? f.readAll() : QByteArray();
}

// Runs the job under the busy indicator; returns once it has finished.
void runUnderSpinner(std::function<void()> job)
{
    CComp_DiaWait wait(std::move(job), nullptr);
    wait.exec();
}

} // namespace

NetworkManager::NetworkManager(const AdminPaths& paths, QObject* parent)
    : QObject(parent), m_paths(paths),
      m_cardStore(new DiskStore("network-cards", "network card files", kCardStoreBytes))
{
    connect(&m_timer, &QTimer::timeout, this, &NetworkManager::pollTick);
    m_pollThread.setObjectName(QStringLiteral("traffic poll"));
    m_pollHost = new QObject;
    m_pollHost->moveToThread(&m_pollThread);
    // The poll's commands are children of the host, made on the poll's
    // thread with their time-out timers: they must end there too, so the host
    // goes on that thread as it finishes (a command still running is killed).
    connect(&m_pollThread, &QThread::finished, m_pollHost, &QObject::deleteLater);
    m_pollThread.start();
}

NetworkManager::~NetworkManager()
{
    m_pollThread.quit();
    m_pollThread.wait();
    if (instance == this)
        instance = nullptr;
}

NetworkManager* NetworkManager::getInstance()
{
    if (!instance) {
        instance = new NetworkManager(AdminPaths::current());
        instance->initnetcard(false);
    }
    return instance;
}

// ---------------------------------------------------------------------------
// Card script and loading

void NetworkManager::run_upnetcard()
{
    m_scriptTimedOut = false;
    const CommandResult r =
        CommandRunner::instance()->run(QStringLiteral("python3"), {m_paths.cardScript}, m_scriptTimeoutMs);
    m_scriptTimedOut = r.started && !r.finished;
    m_scriptProblem.clear();
    if (!r.started) {
        qWarning().noquote() << "card script could not be started:" << m_paths.cardScript;
        m_scriptProblem = tr("网卡设置脚本无法启动");
    } else if (r.finished && r.exitCode != 0) {
        qWarning().noquote() << "card script ended with" << r.exitCode;
        m_scriptProblem = tr("网卡设置脚本出错(退出码 %1)").arg(r.exitCode);
    }
}

QStringList NetworkManager::kernelInterfaces() const
{
    QStringList names;
    const QString text = QString::fromLocal8Bit(readWhole(m_paths.netDevFile));
    static const QRegularExpression re(QStringLiteral("\\s+(\\S+):\\s+"));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.lastCapturedIndex() == 1 && m.captured(1) != QLatin1String("lo"))
            names << m.captured(1);
    }
    return names;
}

bool NetworkManager::initnetcard(bool force)
{
    m_scriptProblem.clear();
    const bool loaded = loadCards(force);
    // A script that failed is said even when its files still load.
    if (!m_scriptProblem.isEmpty())
        m_status = m_status.isEmpty() ? m_scriptProblem : m_scriptProblem + QLatin1Char('\n') + m_status;
    return loaded;
}

bool NetworkManager::loadCards(bool force)
{
    m_status.clear();
    if (force || !QFile::exists(m_paths.wiredCardFile)) {
        runUnderSpinner([this] { run_upnetcard(); });
        if (m_scriptTimedOut) {
            m_status = tr("网卡设置脚本超时(%1 秒)已被终止，网卡信息未更新").arg(m_scriptTimeoutMs / 1000);
            return false;
        }
    }
    if (!QFile::exists(m_paths.wiredCardFile)) {
        m_status = tr("无法找到网卡信息 请联系开发人员!!");
        return false;
    }
    QJsonObject wiredFile;
    readJsonObjectFile(m_paths.wiredCardFile, &wiredFile);
    QStringList names = kernelInterfaces();

    m_cards = QJsonArray();
    const QJsonValue wired = wiredFile.value(QStringLiteral("netcard_info"));
    for (const QJsonValue& v : wired.toArray()) {
        const QString name = v.toObject().value(QStringLiteral("name")).toString();
        if (names.removeOne(name)) {
            m_cards.append(v);
        } else {
            m_status = QStringLiteral("Warning: Number of nics Changed");
        }
    }
    if (m_cards.isEmpty()) {
        QFile::remove(m_paths.cardReportFile);
        m_status = tr("无法找到网卡信息 请联系开发人员!!");
        return false;
    }

    QJsonObject wifiFile;
    if (!readJsonObjectFile(m_paths.wifiCardFile, &wifiFile))
        return true;
    for (const QJsonValue& v : wifiFile.value(QStringLiteral("netcard_info")).toArray()) {
        const QJsonObject obj = v.toObject();
        if (names.removeOne(obj.value(QStringLiteral("name")).toString()))
            m_cards.append(obj);
    }
    return true;
}

QMap<QString, stu_netinfo> NetworkManager::readNetInfo() const
{
    QMap<QString, stu_netinfo> out;
    for (const QJsonValue& v : m_cards) {
        const stu_netinfo info = json2stu(v.toObject());
        out.insert(info.name, info);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Card objects and files

stu_netinfo NetworkManager::json2stu(const QJsonObject& obj)
{
    stu_netinfo info;
    jsonTakeString(obj, "name", info.name);
    jsonTakeString(obj, "address", info.address);
    jsonTakeString(obj, "netmask", info.netmask);
    jsonTakeString(obj, "gateway", info.gateway);
    jsonTakeString(obj, "dns", info.dns);
    jsonTakeString(obj, "mac", info.mac);
    jsonTakeString(obj, "status", info.status);
    jsonTakeString(obj, "describe", info.describe);
    const QJsonValue netplan = obj.value(QStringLiteral("describe_netplan"));
    if (netplan.isString())
        info.describe += QLatin1Char('(') + netplan.toString() + QLatin1Char(')');
    jsonTakeBool(obj, "isdhcp", info.isdhcp);
    jsonTakeBool(obj, "iswifi", info.iswifi);
    jsonTakeBool(obj, "ispriority", info.ispriority);
    if (info.iswifi) {
        jsonTakeBool(obj, "use", info.use);
        jsonTakeString(obj, "hotname", info.hotname);
        jsonTakeString(obj, "passwd", info.passwd);
    }
    return info;
}

QJsonObject NetworkManager::cardObject(const stu_netinfo& info) const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), info.name);
    o.insert(QStringLiteral("dns"), info.dns);
    o.insert(QStringLiteral("gateway"), info.gateway);
    o.insert(QStringLiteral("netmask"), info.netmask);
    o.insert(QStringLiteral("address"), info.address);
    o.insert(QStringLiteral("mac"), info.mac);
    o.insert(QStringLiteral("isdhcp"), info.isdhcp);
    o.insert(QStringLiteral("describe"), info.describe);
    o.insert(QStringLiteral("status"), info.status);
    o.insert(QStringLiteral("iswifi"), info.iswifi);
    o.insert(QStringLiteral("ispriority"), info.ispriority && info.name == m_priorityName);
    if (info.iswifi) {
        o.insert(QStringLiteral("use"), info.use);
        o.insert(QStringLiteral("hotname"), info.hotname);
        o.insert(QStringLiteral("passwd"), info.passwd);
    }
    return o;
}

QJsonArray NetworkManager::storedCards(const QString& path)
{
    QJsonObject file;
    readJsonObjectFile(path, &file);
    return file.value(QStringLiteral("netcard_info")).toArray();
}

QString NetworkManager::writeCardFile(const QString& path, const QJsonArray& cards, bool ownerOnly)
{
    QJsonObject root;
    root.insert(QStringLiteral("netcard_info"), cards);
    // The Wi-Fi file holds passwords: owner only, before a byte is written.
    QString error;
    if (writeJsonObjectFile(path, root, ownerOnly, &error))
        return QString();
    qWarning().noquote() << "card file not written:" << path << error;
    return tr("网卡文件写入失败: %1").arg(path);
}

QPair<QJsonArray, QJsonArray> NetworkManager::cardObjects(const QList<stu_netinfo>& shown) const
{
    QMap<QString, stu_netinfo> byName;
    for (const stu_netinfo& info : shown)
        byName.insert(info.name, info);
    QPair<QJsonArray, QJsonArray> files;
    for (const stu_netinfo& info : byName)
        (info.iswifi ? files.second : files.first).append(cardObject(info));
    return files;
}

QString NetworkManager::writeCards(const AdminPaths& paths, QJsonArray wired, QJsonArray wifi)
{
    // A card whose interface is not there now (an unplugged Wi-Fi stick)
    // keeps its entry, password and all, for when it comes back.
    QSet<QString> written;
    for (const QJsonArray* shown : {&wired, &wifi})
        for (const QJsonValue& v : *shown)
            written.insert(v.toObject().value(QStringLiteral("name")).toString());
    const auto keepAbsent = [&written](const QJsonArray& old, QJsonArray& into) {
        for (const QJsonValue& v : old) {
            const QString name = v.toObject().value(QStringLiteral("name")).toString();
            if (!written.contains(name)) {
                written.insert(name);
                into.append(v);
            }
        }
    };
    keepAbsent(storedCards(paths.wiredCardFile), wired);
    keepAbsent(storedCards(paths.wifiCardFile), wifi);

    QStringList problems;
    problems << writeCardFile(paths.wiredCardFile, wired, false) << writeCardFile(paths.wifiCardFile, wifi, true);
    problems.removeAll(QString());
    return problems.join(QLatin1Char('\n'));
}

bool NetworkManager::saveCards(const QList<stu_netinfo>& shown)
{
    const QPair<QJsonArray, QJsonArray> files = cardObjects(shown);
    m_status = writeCards(m_paths, files.first, files.second);
    return m_status.isEmpty();
}

void NetworkManager::postCards(const QList<stu_netinfo>& shown, std::function<void(bool written)> landed)
{
    const QPair<QJsonArray, QJsonArray> files = cardObjects(shown);
    const AdminPaths paths = m_paths;
    const auto problem = std::make_shared<QString>();
    m_cardStore->post(
        kCardWriteBytes,
        [paths, files, problem] {
            *problem = writeCards(paths, files.first, files.second);
            return problem->isEmpty();
        },
        [this, problem, landed](bool written) {
            m_status = *problem;
            // No reason: the edit was refused before it reached the disk.
            if (!written && m_status.isEmpty())
                m_status = tr("网卡文件写入失败: %1").arg(m_paths.wiredCardFile);
            if (landed)
                landed(written);
        });
}

bool NetworkManager::settleCards(int timeoutMs)
{
    return m_cardStore->settle(timeoutMs);
}

// ---------------------------------------------------------------------------
// Traffic poll

void NetworkManager::NDSpeed_Touch(bool on, int interval)
{
    if (gpNetDialog && gpNetDialog->isHidden())
        return;
    m_tick = 0;
    if (on) {
        m_counted.clear();
        m_timer.setInterval(interval);
        m_timer.start();
        // The first tick then has an answer to read.
        startIfconfig();
    } else {
        m_timer.stop();
    }
}

bool NetworkManager::pollCommandRunning() const
{
    return m_pollBusy;
}

void NetworkManager::startIfconfig()
{
    if (m_pollBusy)
        return;
    m_pollBusy = true;
    // Even starting a program costs the GUI thread a fork of the whole
    // process: the poll's thread does it and hands the answer back.
    QObject* host = m_pollHost;
    QMetaObject::invokeMethod(host, [this, host] {
        AsyncCommand* cmd = CommandRunner::instance()->startAsync(QStringLiteral("ifconfig"), {}, host, kIfconfigTimeoutMs);
        connect(cmd, &AsyncCommand::finished, host, [this, cmd](const CommandResult& r) {
            cmd->deleteLater();
            QMetaObject::invokeMethod(this, [this, r] { takeIfconfig(r); }, Qt::QueuedConnection);
        });
    }, Qt::QueuedConnection);
}

void NetworkManager::takeIfconfig(const CommandResult& r)
{
    m_pollBusy = false;
    // A cut-off answer could lack "RUNNING" for a running link: only whole ones count.
    if (r.finished) {
        m_lastIfconfig = r.output;
        m_haveIfconfig = true;
    }
}

void NetworkManager::pollTick()
{
    if (gpNetDialog && gpNetDialog->isHidden())
        return;
    qInfo() << "start ifconfig";
    if (m_haveIfconfig) {
        m_haveIfconfig = false;
        parseIfconfig(m_lastIfconfig);
    }
    startIfconfig();
    const int tick = m_tick++;
    if (tick % kRateEveryTicks == 0 && !rateStep())
        return;
    qInfo() << "ifconfig finish";
}

void NetworkManager::parseIfconfig(const QByteArray& output)
{
    static const QRegularExpression upBroadcast(QStringLiteral("^(\\S+):\\s+flags=\\S+<UP,BROADCAST,\\S+>\\s+.*"));
    const QStringList blocks = QString::fromLocal8Bit(output).split(QStringLiteral("\n\n"));
    for (const QString& block : blocks) {
        const QRegularExpressionMatch m = upBroadcast.match(block);
        if (!m.hasMatch())
            continue;
        stu_speedinfo entry = m_speed.value(m.captured(1));
        if (!block.contains(QLatin1String("RUNNING")))
            entry.running = false;
        m_speed.insert(m.captured(1), entry);
    }
}

QString NetworkManager::rateText(double rate)
{
    if (int(rate / 1048576.0) >= 1)
        return QString::number(rate / 1048576.0, 'f', 2) + QStringLiteral("mb/s");
    if (int(rate / 1024.0) >= 1)
        return QString::number(rate / 1024.0, 'f', 2) + QStringLiteral("kb/s");
    return QString::number(rate, 'f', 2) + QStringLiteral("b/s");
}

bool NetworkManager::rateStep()
{
    bool ok = false;
    const QString text = QString::fromLocal8Bit(readWhole(m_paths.netDevFile, &ok));
    if (!ok)
        return false;
    static const QRegularExpression line(QStringLiteral("^\\s*(\\S+):\\s+(\\d+)\\s+./*"));
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        const QString name = m.captured(1);
        if (!m.hasMatch() || name == QLatin1String("lo") || !m_speed.contains(name))
            continue;
        stu_speedinfo& e = m_speed[name];
        const quint64 count = m.captured(2).toULongLong();
        // A new interface, a restarted poll or a reset counter gives no
        // difference over the last 2.5 s: only the count is kept.
        if (!m_counted.contains(name) || count < e.previousCount) {
            m_counted.insert(name);
            e.previousCount = e.currentCount = count;
            continue;
        }
        const double rate = double(count - e.previousCount) / kRateSeconds;
        e.running = rate != 0;
        e.previousCount = e.currentCount = count;
        e.rateText = rateText(rate);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Wi-Fi scan

bool NetworkManager::isSafeInterfaceName(const QString& name)
{
    if (name.isEmpty() || name.size() > 15 || name.startsWith(QLatin1Char('-')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

QStringList NetworkManager::essidsOf(const QByteArray& scanOutput)
{
    static const QRegularExpression essid(QStringLiteral("\\s+ESSID:\"(.*)\""));
    QStringList names;
    for (const QString& l : QString::fromUtf8(scanOutput).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = essid.match(l);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

QStringList NetworkManager::getHotPoints(const QString& ifname)
{
    m_hotPoints.clear();
    if (!isSafeInterfaceName(ifname)) {
        qWarning().noquote() << "Wi-Fi scan refused: not an interface name:" << ifname;
        m_scanInterface.clear();
        return {};
    }
    m_scanInterface = ifname;
    runUnderSpinner([this] {
        CommandRunner* run = CommandRunner::instance();
        run->run(QStringLiteral("ifconfig"), {m_scanInterface, QStringLiteral("down")}, kPrepareTimeoutMs);
        run->run(QStringLiteral("iwconfig"), {m_scanInterface, QStringLiteral("mode"), QStringLiteral("managed")},
                 kPrepareTimeoutMs);
        run->run(QStringLiteral("ifconfig"), {m_scanInterface, QStringLiteral("up")}, kPrepareTimeoutMs);
        run_wireless();
    });
    return m_hotPoints;
}

void NetworkManager::run_wireless()
{
    qInfo() << "start run wireless";
    const CommandResult r =
        CommandRunner::instance()->run(QStringLiteral("iwlist"), {m_scanInterface, QStringLiteral("scan")}, kScanTimeoutMs);
    m_hotPoints = essidsOf(r.output);
    qInfo() << "finish run wireless";
}

// ---------------------------------------------------------------------------
// Small queries

QMap<QString, QString> NetworkManager::NetInfoChk() const
{
    QMap<QString, QString> groups;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.name() == QLatin1String("lo") || iface.addressEntries().isEmpty())
            continue;
        const QStringList parts =
            iface.addressEntries().first().ip().toString().split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (parts.size() != 4)
            continue;
        groups[parts.mid(0, 3).join(QLatin1Char('.'))] += iface.name() + QLatin1Char(';');
    }
    return groups;
}

bool NetworkManager::chkIPformat(const QString& text)
{
    QHostAddress a;
    return !text.isEmpty() && a.setAddress(text);
}

bool NetworkManager::isWifi(const QString& name) const
{
    return kernelInterfaces().contains(name) && QDir(m_paths.sysClassNet + QLatin1Char('/') + name + "/wireless").exists();
}

bool NetworkManager::getProcessAlive(const QString& name)
{
    qInfo() << "getProcessAlive start" << name;
    const CommandResult r = CommandRunner::instance()->run(QStringLiteral("ps"), {QStringLiteral("-aux")}, kPsTimeoutMs);
    bool alive = false;
    for (const QString& l : QString::fromLocal8Bit(r.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!name.isEmpty() && l.contains(name) &&
            !l.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("grep"))) {
            alive = true;
            break;
        }
    }
    qInfo() << "getProcessAlive finish" << name << alive;
    return alive;
}
