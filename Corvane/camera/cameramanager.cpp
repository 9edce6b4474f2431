#include "cameramanager.h"

#include "commandrunner.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "shutdown.h"
#include "userprompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QPluginLoader>
#include <QSqlError>

namespace {
const char* const kSnConnection = "dbT";
const char* const kSnDatabase = "SN.db";
constexpr int kSavedSerialRows = 8;
constexpr int kCommandTimeoutMs = 60000;

// A saved value names a camera unless it is empty or the free-row marker "0".
bool isSavedSerial(const QString& value)
{
    return !value.isEmpty() && value != QLatin1String("0");
}
} // namespace

CameraManager* CameraManager::_instance = nullptr;

CameraManager::CameraManager()
{
    registerCameraMetaTypes();
    // Connected here rather than in initFaceCamera: the search may find the
    // face camera before init() runs. Queued, so the camera object is always
    // created on the manager's (GUI) thread.
    connect(this, QOverload<cameraInfo>::of(&CameraManager::sigFindFaceCamera), this,
            &CameraManager::SlotFindFaceCamera, Qt::QueuedConnection);
    // The manager lives until the process ends, but the plug-in objects that
    // the search calls are deleted when the libraries are released at exit:
    // end the search together with the application object.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QObject::destroyed, this, [this] { stopFaceSearch(); }, Qt::DirectConnection);
}

CameraManager::~CameraManager()
{
    stopFaceSearch();
    m_query = QSqlQuery();
    if (m_db.isValid()) {
        const QString name = m_db.connectionName();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Plug-ins are neither deleted nor unloaded: camera objects may outlive us.
    qDeleteAll(m_loaders);
    if (_instance == this)
        _instance = nullptr;
}

CameraManager* CameraManager::getInstance()
{
    if (!_instance)
        _instance = new CameraManager();
    return _instance;
}

void CameraManager::init()
{
    loadPlugins();
    loadCameraSN();
    findCameras();
    sortCamera();
    initFaceCamera();
}

QList<CameraInterface*> CameraManager::plugins() const
{
    QMutexLocker lock(&m_pluginMutex);
    return m_plugins;
}

void CameraManager::loadPlugins()
{
    qInfo() << "Start loading plugins.";
    QDir dir(m_appFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_appFolder);
    if (!dir.cd(QStringLiteral("Plugins")) || !dir.cd(QStringLiteral("Cameras")))
        return;
    qDebug() << "Loading camera plugins.";
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        auto* loader = new QPluginLoader(file.absoluteFilePath());
        m_loaders.append(loader);
        // A plug-in runs inside the monitor as root: one that anybody but its
        // owner may rewrite is not loaded.
        if (file.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
            qWarning().noquote() << "Cameras plugins load fail:" << file.fileName()
                                 << "is writable by group or others";
            continue;
        }
        // The metadata is read without loading the library, so foreign
        // libraries never run any code here.
        const QString iid = loader->metaData().value(QStringLiteral("IID")).toString();
        if (iid != QLatin1String(CameraInterface_iid)) {
            qWarning().noquote() << "Cameras plugins load fail:" << file.fileName()
                                 << (iid.isEmpty() ? QStringLiteral("is not a plug-in")
                                                   : QStringLiteral("has the interface id ") + iid);
            continue;
        }
        QObject* root = loader->instance();
        if (!loader->isLoaded()) {
            qWarning().noquote() << "Cameras plugins load fail:" << file.fileName() << loader->errorString();
            continue;
        }
        CameraInterface* plugin = qobject_cast<CameraInterface*>(root);
        if (plugin) {
            qInfo().noquote() << "Cameras plugins " + file.fileName() + " load sucess.";
            QMutexLocker lock(&m_pluginMutex);
            m_plugins.append(plugin);
        }
    }
}

void CameraManager::loadCameraSN()
{
    m_savedSerials.clear();
    if (m_db.isValid()) {
        m_query = QSqlQuery();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(kSnConnection));
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kSnConnection));
    m_db.setDatabaseName(QLatin1String(kSnDatabase));
    if (!m_db.open()) {
        qCritical().noquote() << "SN.db open fail:" << m_db.lastError().text();
        UserPrompt::instance()->warn(lanStr(160));
        CommandRunner* runner = CommandRunner::instance();
        runner->run(QStringLiteral("cp"), {QStringLiteral("-f"), QStringLiteral("./paraGroup/default/SN.db"),
                                           QStringLiteral("./")}, kCommandTimeoutMs);
        runner->run(QStringLiteral("sync"), {}, kCommandTimeoutMs);
        runner->run(QStringLiteral("reboot"), {}, kCommandTimeoutMs);
        return;
    }
    m_query = QSqlQuery(m_db);
    for (int i = 0; i < kSavedSerialRows; ++i) {
        const QString name = QStringLiteral("serialNB%1").arg(i);
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("select value from sysparam where name=:name"));
        q.bindValue(QStringLiteral(":name"), name);
        if (q.exec() && q.next()) {
            const QString value = q.value(0).toString();
            if (isSavedSerial(value))
                m_savedSerials.append(value);
        } else {
            QSqlQuery ins(m_db);
            ins.prepare(QStringLiteral("insert into sysparam values(:name, '0')"));
            ins.bindValue(QStringLiteral(":name"), name);
            ins.exec();   // fails silently when the table is missing
        }
    }
}

void CameraManager::findCameras()
{
    cameraInfos.clear();
    for (CameraInterface* plugin : plugins()) {
        const QVector<_cameraInfo> found = plugin->EnumCameras();
        qInfo().noquote() << plugin->PluginName() << "find camera count:" << found.size();
        if (plugin->CameraKind() != CAMERA_KIND_SIMULATED)
            cameraInfos += found;
    }
    // Every face-marked camera leaves the list; the first one is kept.
    for (int i = cameraInfos.size() - 1; i >= 0; --i) {
        if (cameraInfos.at(i).isFaceCamera()) {
            m_faceCameraInfo = cameraInfos.at(i);
            cameraInfos.removeAt(i);
        }
    }
}

void CameraManager::findSumulateCameras()
{
    isNoCamera = true;
    cameraInfos.clear();
    for (CameraInterface* plugin : plugins()) {
        if (plugin->CameraKind() == CAMERA_KIND_SIMULATED)
            cameraInfos += plugin->EnumCameras();
    }
}

void CameraManager::sortCamera()
{
    m_status = orderBySavedSerials(cameraInfos, true);
    isNoCamera = false;
    m_simulatedRemembered = false;
    if (cameraInfos.isEmpty()) {
        findSumulateCameras();
        takeRememberedSimulatedCameras();
    }
}

// Puts `list` into the saved order (found cameras fill the free places, the
// rest follow) and answers the status bits of the comparison.
int CameraManager::orderBySavedSerials(QVector<_cameraInfo>& list, bool log) const
{
    QVector<_cameraInfo> rest = list;
    QVector<_cameraInfo> sorted;
    int matched = 0;
    for (const QString& serial : qAsConst(m_savedSerials)) {
        if (log)
            qInfo().noquote() << "saved camera SN:" << serial;
        int found = -1;
        for (int i = rest.size() - 1; i >= 0; --i) {
            if (rest.at(i).serialNumber() == serial) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            sorted.append(rest.takeAt(found));
            ++matched;
        } else {
            sorted.append(_cameraInfo());
        }
    }

    int status = matched < m_savedSerials.size() ? SN_NOT_FOUND : 0;
    if (m_savedSerials.size() < list.size())
        status += SN_MORE;
    else if (m_savedSerials.size() > list.size())
        status += SN_FEWER;

    for (int i = 0; i < sorted.size() && !rest.isEmpty(); ++i) {
        if (sorted.at(i).isEmpty())
            sorted[i] = rest.takeFirst();
    }
    sorted += rest;
    for (int i = sorted.size() - 1; i >= 0; --i) {
        if (sorted.at(i).isEmpty())
            sorted.removeAt(i);
    }
    list = sorted;
    return status;
}

// Simulated cameras that were sampled on purpose (re-sampling saved their
// serials, as on a machine run without cameras) are the remembered cameras:
// they are ordered and compared like real ones. Missing real cameras keep
// the no-camera question.
void CameraManager::takeRememberedSimulatedCameras()
{
    bool remembered = false;
    for (const _cameraInfo& info : qAsConst(cameraInfos))
        remembered = remembered || m_savedSerials.contains(info.serialNumber());
    if (!remembered)
        return;
    m_simulatedRemembered = true;
    m_status = orderBySavedSerials(cameraInfos, false);
}

void CameraManager::checkCameraCount()
{
    if (m_status == 0)
        return;
    const char* question = nullptr;
    bool commandOnYes = false;
    QStringList command;
    if (isNoCamera && !m_simulatedRemembered) {
        question = QT_TRANSLATE_NOOP("QObject", "系统未检测到相机，请检查连线及相机！\n是否确认进入系统？");
        command = QStringList{QStringLiteral("init"), QStringLiteral("0")};
    } else if (m_status & SN_MORE) {
        question = QT_TRANSLATE_NOOP("QObject", "系统检测相机数量增加，\n是否重新启动确认变更？");
        commandOnYes = true;
        command = QStringList{QStringLiteral("reboot")};
    } else if ((m_status & SN_FEWER) && (m_status & SN_NOT_FOUND)) {
        question = QT_TRANSLATE_NOOP("QObject", "系统检测到相机数量减少，请排查原因！\n是否确认进入系统？");
        command = QStringList{QStringLiteral("init"), QStringLiteral("0")};
    } else if (m_status == SN_NOT_FOUND) {
        question = QT_TRANSLATE_NOOP("QObject", "系统检测到当前相机已被更换，\n是否重新启动进行加载？");
        commandOnYes = true;
        command = QStringList{QStringLiteral("reboot")};
    } else {
        return;
    }

    const QString text = QCoreApplication::translate("QObject", question);
    const bool yes = m_countQuestion ? m_countQuestion(text) : UserPrompt::instance()->choose(text);
    if (yes != commandOnYes)
        return;
    resetCameraSN();
    saveCameraSN();
    restartDevice(command);
}

void CameraManager::restartDevice(const QStringList& command)
{
    if (m_flushAll)
        m_flushAll();
    endWithCommand(command);
}

void CameraManager::addRecord(const QString& text, const QString& type)
{
    if (m_recordSink)
        m_recordSink(text, type);
    else if (ParameterManager::instance)
        ParameterManager::instance->InsertRecord(text, type);
}

// Only rows 0..7 exist, so an update for a later position changes nothing
// and that serial is not kept. False when a row could not be written.
bool CameraManager::storeSerials(QSqlDatabase db, const QVector<QString>& serials)
{
    QSqlQuery q(db);
    // A store without its table says so once, not as a bind mismatch per row.
    const bool prepared = db.isOpen() && q.prepare(QStringLiteral("update sysparam set value=:value where name=:name"));
    if (db.isOpen() && !prepared)
        qWarning().noquote() << "saveCameraSN:" << q.lastError().text();
    bool ok = prepared;
    auto update = [&q, &ok, prepared](const QString& value, int row) {
        if (!prepared)
            return;
        q.bindValue(QStringLiteral(":value"), value);
        q.bindValue(QStringLiteral(":name"), QStringLiteral("serialNB%1").arg(row));
        if (!q.exec()) {
            ok = false;
            qWarning().noquote() << "saveCameraSN:" << q.lastError().text();
        }
    };
    // An unset position (renumbering) is stored as a free row.
    for (int i = 0; i < serials.size(); ++i)
        update(serials.at(i).isEmpty() ? QStringLiteral("0") : serials.at(i), i);
    for (int i = serials.size(); i < kSavedSerialRows; ++i)
        update(QStringLiteral("0"), i);
    return ok;
}

// Every saved serial is logged and recorded.
void CameraManager::noteSavedSerials()
{
    qInfo() << "saveCameraSN";
    for (int i = 0; i < m_savedSerials.size(); ++i) {
        qInfo().noquote() << m_savedSerials.at(i);
        addRecord(QStringLiteral("Save SN %1: %2").arg(i + 1).arg(m_savedSerials.at(i)), QStringLiteral("info"));
    }
}

void CameraManager::saveCameraSN()
{
    noteSavedSerials();
    storeSerials(m_db, m_savedSerials);
}

void CameraManager::postCameraSN()
{
    noteSavedSerials();
    const QVector<QString> serials = m_savedSerials;
    const QString file = m_db.databaseName();
    if (file.isEmpty() || !ParameterManager::instance)
        return;
    ParameterManager::instance->settingsStore().post(
        1024,
        [serials, file] {
            return storeSerials(ParameterManager::threadDatabase(QLatin1String(kSnConnection), file), serials);
        },
        {});
}

void CameraManager::resetCameraSN()
{
    m_savedSerials.clear();
    for (const _cameraInfo& info : qAsConst(cameraInfos))
        m_savedSerials.append(info.serialNumber());
}

void CameraManager::resortCameraSN(QVector<int> order)
{
    const int n = qMin(order.size(), cameraInfos.size());
    m_savedSerials = QVector<QString>(n);
    QVector<bool> taken(n, false);
    for (int k = 0; k < n; ++k) {
        const int target = order.at(k);
        // A number outside 0..n-1 or given twice cannot be honoured; that
        // camera is left unnumbered and the next start places it.
        if (target < 0 || target >= n || taken.at(target)) {
            qWarning() << "resortCameraSN: ignoring number" << target << "for camera" << k;
            continue;
        }
        taken[target] = true;
        m_savedSerials[target] = cameraInfos.at(k).serialNumber();
    }
    saveCameraSN();
}

CameraInterface* CameraManager::createCamera(_cameraInfo info)
{
    CameraInterface* creator = nullptr;
    for (CameraInterface* plugin : plugins()) {
        if (plugin->PluginName() == info.strType)
            creator = plugin;   // the one loaded last wins
    }
    return creator ? creator->CreateCamera(info) : nullptr;
}

void CameraManager::initFaceCamera()
{
    if (m_faceCameraInfo.isEmpty() || m_faceCamera)
        return;
    m_faceCamera = createCamera(m_faceCameraInfo);
    if (m_faceCamera) {
        m_faceCameraCreated.store(true);
        stopFaceSearch();
    }
    emit sigFindFaceCamera(m_faceCamera);
}

void CameraManager::SlotFindFaceCamera(cameraInfo info)
{
    // The face camera is handed over once: a search result that arrives after
    // discovery already created it would only open the same device twice.
    if (m_faceCameraCreated.load())
        return;
    m_faceCameraInfo = info;
    m_faceCamera = createCamera(info);
    m_faceCameraCreated.store(m_faceCamera != nullptr);
    emit sigFindFaceCamera(m_faceCamera);
}

void CameraManager::findFaceCamera()
{
    if (m_faceCameraCreated.load() || m_searchRunning.load())
        return;
    if (m_searchThread.joinable())
        m_searchThread.join();
    m_searchStop.store(false);
    m_searchRunning.store(true);
    // The search may run for ever, so it gets a thread of its own.
    m_searchThread = std::thread([this] { runFaceSearch(); });
}

void CameraManager::runFaceSearch()
{
    auto sleep = [this]() {
        std::unique_lock<std::mutex> lock(m_searchMutex);
        return !m_searchWake.wait_for(lock, std::chrono::milliseconds(m_searchIntervalMs),
                                      [this] { return m_searchStop.load(); });
    };
    while (!m_searchStop.load() && !m_faceCameraCreated.load()) {
        _cameraInfo face;
        bool found = false;
        for (CameraInterface* plugin : plugins()) {
            if (plugin->PluginName() != QLatin1String(CameraAnalog_PluginName))
                continue;
            const QVector<_cameraInfo> infos = plugin->EnumCameras();
            for (const _cameraInfo& info : infos) {
                if (info.isFaceCamera()) {
                    face = info;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!sleep())
            break;
        if (found) {
            if (!m_faceCameraCreated.load())
                emit sigFindFaceCamera(cameraInfo(face));
            break;
        }
    }
    m_searchRunning.store(false);
}

void CameraManager::stopFaceSearch()
{
    if (std::this_thread::get_id() == m_searchThread.get_id())
        return;
    {
        std::lock_guard<std::mutex> lock(m_searchMutex);
        m_searchStop.store(true);
    }
    m_searchWake.notify_all();
    if (m_searchThread.joinable())
        m_searchThread.join();
}
