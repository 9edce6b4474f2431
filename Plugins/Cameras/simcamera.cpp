#include "simcamera.h"

#include "simframesource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWaitCondition>
#include <QTimer>
#include <QtDebug>

#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

const char* variantKey(SimVariant v)
{
    switch (v) {
    case SimVariant::Real: return "real";
    case SimVariant::Virtual: return "virtual";
    case SimVariant::Analog: return "analog";
    }
    return "real";
}

QString variantPluginName(SimVariant v)
{
    switch (v) {
    case SimVariant::Real: return QStringLiteral("com.zel.corvane.camerainterface.CameraSim");
    case SimVariant::Virtual: return QStringLiteral("com.zel.corvane.camerainterface.CameraVirtual");
    case SimVariant::Analog: return QStringLiteral(CameraAnalog_PluginName);
    }
    return QString();
}

// The folder of the plug-in file this code was loaded from.
QString pluginFolder()
{
    Dl_info info;
    std::memset(&info, 0, sizeof(info));
    if (dladdr(reinterpret_cast<void*>(&pluginFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

// Without a configuration file the virtual plug-in offers two slowly moving
// cameras, so that a machine without cameras still shows live pictures.
QJsonObject defaultSection(SimVariant v)
{
    QJsonObject section;
    if (v != SimVariant::Virtual)
        return section;
    QJsonArray cams;
    for (int i = 0; i < 2; ++i) {
        QJsonObject gen{{"seed", i + 1}, {"motion", 6}, {"period", 40}, {"noise", 2}};
        cams.append(QJsonObject{{"serial", QStringLiteral("SIMV000%1").arg(i + 1)},
                                {"frames", QJsonObject{{"generator", gen}}}});
    }
    section.insert(QStringLiteral("cameras"), cams);
    return section;
}

QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Every hub of this plug-in, stopped before the application object goes away.
// Never destroyed: Qt deletes plug-in root objects after this library's own
// static objects are gone.
QMutex& hubsMutex()
{
    static QMutex* m = new QMutex;
    return *m;
}
QList<SimHub*>& hubList()
{
    static QList<SimHub*>* l = new QList<SimHub*>;
    return *l;
}
void stopAllHubs()
{
    QList<SimHub*> hubs;
    {
        QMutexLocker lock(&hubsMutex());
        hubs = hubList();
    }
    for (SimHub* hub : hubs)
        hub->stop();
}

} // namespace

// Tests that load this plug-in into their own process read its journals
// from the files: this waits until every journal of the plug-in holds the
// calls made so far; false when timeoutMs passed first.
extern "C" Q_DECL_EXPORT bool simcam_settle_journals(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QMutexLocker lock(&hubsMutex());
    for (SimHub* hub : hubList())
        if (!hub->journal().settle(int(std::max<qint64>(0, timeoutMs - clock.elapsed()))))
            return false;
    return true;
}

// ---------------------------------------------------------------- journal

// The journal file, touched by the writer's thread only.
struct SimJournal::File
{
    QFile file;
    qint64 limit = kDefaultLimit;
    qint64 size = 0;

    void open(const QString& path, qint64 newLimit)
    {
        file.close();
        limit = newLimit;
        size = 0;
        if (path.isEmpty())
            return;
        file.setFileName(path);
        // A new journal for every run of the program, so that it holds this run only.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            qWarning().noquote() << "simulated camera journal cannot be written:" << path;
    }
    // A camera left running fills its journal for ever: past the limit the
    // journal starts again and the lines so far move to "<journal>.1", so the
    // two together never take more than twice the limit.
    void rotate()
    {
        const QString path = file.fileName();
        file.close();
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older);
        open(path, limit);
    }
    void append(const QByteArray& bytes)
    {
        if (!file.isOpen())
            return;
        if (limit > 0 && size > 0 && size + bytes.size() > limit)
            rotate();
        if (!file.isOpen())
            return;
        file.write(bytes);
        file.flush();
        size += bytes.size();
    }
};

SimJournal::SimJournal()
    : m_file(std::make_shared<File>())
    , m_queue("simcam-journal", kQueueBytes, [file = m_file](quint64 dropped) {
        file->append(line(QString(), QStringLiteral("dropped"), QString(), QString::number(dropped)));
    })
{
}

void SimJournal::setPath(const QString& path, qint64 limit)
{
    m_queue.post(path.size(), [file = m_file, path, limit] { file->open(path, limit); });
}

QByteArray SimJournal::line(const QString& serial, const QString& operation, const QString& args,
                            const QString& result)
{
    const QString text = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char('\t')
        + (serial.isEmpty() ? QStringLiteral("-") : serial) + QLatin1Char('\t') + operation + QLatin1Char('\t')
        + args + QLatin1Char('\t') + result + QLatin1Char('\n');
    return text.toUtf8();
}

void SimJournal::write(const QString& serial, const QString& operation, const QString& args, const QString& result)
{
    const QByteArray bytes = line(serial, operation, args, result);
    m_queue.post(bytes.size(), [file = m_file, bytes] { file->append(bytes); });
}

bool SimJournal::settle(int timeoutMs)
{
    return m_queue.drain(timeoutMs);
}

// ---------------------------------------------------------------- hub

SimHub::SimHub(SimVariant variant, const QString& pluginDir)
    : m_variant(variant)
    , m_pluginName(variantPluginName(variant))
{
    m_clock.start();
    readConfig(pluginDir);

    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("simcam-%1").arg(QLatin1String(variantKey(variant))));
    m_thread.start();
    startControl();

    {
        QMutexLocker lock(&hubsMutex());
        if (hubList().isEmpty())
            qAddPostRoutine(stopAllHubs);
        hubList().append(this);
    }
}

SimHub::~SimHub()
{
    stop();
    QMutexLocker lock(&hubsMutex());
    hubList().removeAll(this);
}

void SimHub::stop()
{
    stopControl();
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(m_worker, [this] {
        qDeleteAll(m_timers);
        m_timers.clear();
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void SimHub::readConfig(const QString& pluginDir)
{
    QString path = qEnvironmentVariable("CORVANE_SIMCAM_CONFIG");
    if (path.isEmpty())
        path = QDir(pluginDir).filePath(QStringLiteral("simcameras.json"));
    m_baseDir = QFileInfo(path).absolutePath();

    const char* key = variantKey(m_variant);
    QJsonObject section = defaultSection(m_variant);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
        // A file without this plug-in's section leaves the built-in default.
        if (doc.isObject()) {
            const QJsonValue own = doc.object().value(QLatin1String(key));
            if (own.isObject())
                section = own.toObject();
        } else
            qWarning().noquote() << "simulated camera configuration unreadable:" << path << err.errorString();
    }

    const bool analog = m_variant == SimVariant::Analog;
    m_kind = section.value(QLatin1String("kind")).toInt(m_variant == SimVariant::Virtual ? 0 : 1);

    auto pathOf = [this](const QJsonObject& s, const char* k, const QString& fallback) {
        const QJsonValue v = s.value(QLatin1String(k));
        const QString p = v.isString() ? v.toString() : fallback;
        if (p.isEmpty())
            return QString();
        return QDir::isAbsolutePath(p) ? p : QDir(m_baseDir).filePath(p);
    };
    m_controlPath = pathOf(section, "control", QStringLiteral("simcam-%1.sock").arg(QLatin1String(key)));
    const double limit = section.value(QLatin1String("journalLimit")).toDouble(double(SimJournal::kDefaultLimit));
    m_journal.setPath(pathOf(section, "journal", QStringLiteral("simcam-%1.journal").arg(QLatin1String(key))),
                      limit >= 1 ? qint64(std::min(limit, 1e15)) : SimJournal::kDefaultLimit);

    const QJsonArray cams = section.value(QLatin1String("cameras")).toArray();
    for (int i = 0; i < cams.size(); ++i) {
        const QJsonObject c = cams.at(i).toObject();
        auto st = std::make_shared<SimCameraState>();
        st->serial = c.value(QLatin1String("serial")).toString(QStringLiteral("SIM%1%2").arg(QLatin1String(key)).arg(i));
        st->width = qBound(16, c.value(QLatin1String("width")).toInt(640), 8192);
        st->height = qBound(16, c.value(QLatin1String("height")).toInt(480), 8192);
        st->colorCapable = c.value(QLatin1String("color")).toBool(true);
        st->kind = c.value(QLatin1String("kind")).toInt(m_kind);
        st->fps = qBound(1, c.value(QLatin1String("fps")).toInt(10), 100);
        st->openFailures = c.value(QLatin1String("openFail")).toInt(0);
        st->present = c.value(QLatin1String("present")).toBool(true);
        st->face = c.value(QLatin1String("face")).toBool(analog);
        st->push = c.value(QLatin1String("push")).toBool(st->face);
        st->temperature = c.value(QLatin1String("temperature")).toInt(0);
        st->defaults = c.value(QLatin1String("defaults")).toObject();
        st->ranges = c.value(QLatin1String("ranges")).toObject();
        st->index = i;
        st->source = std::make_unique<SimFrameSource>(c.value(QLatin1String("frames")).toObject(), m_baseDir,
                                                      st->width, st->height);
        m_states.append(st);
    }
}

// ---------------------------------------------------------------- control socket

// What the control socket's thread reaches of its hub: requests are carried
// out on the hub's thread while the hub runs, and refused once it stopped.
struct SimControlLink
{
    QMutex mutex;
    SimHub* hub = nullptr; // null once the hub stopped

    QString answer(const QString& line)
    {
        QMutexLocker lock(&mutex);
        if (!hub)
            return QStringLiteral("error the cameras have stopped");
        QString out;
        SimHub* h = hub;
        QMetaObject::invokeMethod(h->m_worker, [h, &out, &line] { out = h->command(line); },
                                  Qt::BlockingQueuedConnection);
        return out;
    }
    void refused(const QString& path, const QString& why)
    {
        QMutexLocker lock(&mutex);
        if (hub)
            hub->m_journal.write(QString(), QStringLiteral("control"), path, why);
    }
};

// The control socket's server. Its file lives in the plug-in's folder, the
// install folder, whose disk may stall: making it (and removing one an
// earlier run left), and removing it at the end, wait for that disk. So it
// lives on a thread of its own, which alone waits; the frames go on, and so
// does the start of the program that loads the plug-in.
class SimControlServer : public QObject
{
public:
    SimControlServer(const QString& path, std::shared_ptr<SimControlLink> link)
        : m_path(path)
        , m_link(std::move(link))
    {
    }
    // On the control thread, from here on.
    void listen()
    {
        m_server = new QLocalServer(this);
        // Only the monitor's own user may drive the simulated cameras.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(m_path);
        if (!m_server->listen(m_path)) {
            qWarning().noquote() << "simulated camera control socket not available:" << m_path
                                 << m_server->errorString();
            m_link->refused(m_path, m_server->errorString());
            return;
        }
        connect(m_server, &QLocalServer::newConnection, m_server, [this] {
            while (QLocalSocket* sock = m_server->nextPendingConnection())
                serve(sock);
        });
    }
    // Removes the socket file and ends the thread.
    void close()
    {
        delete m_server;
        m_server = nullptr;
        QThread::currentThread()->quit();
    }

private:
    void serve(QLocalSocket* sock)
    {
        connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
        connect(sock, &QLocalSocket::readyRead, sock, [this, sock] {
            while (sock->canReadLine()) {
                const QString line = QString::fromUtf8(sock->readLine()).trimmed();
                if (line.isEmpty())
                    continue;
                sock->write((m_link->answer(line) + QLatin1Char('\n')).toUtf8());
            }
            // A client that never ends its line cannot fill our memory.
            if (sock->bytesAvailable() > 1 << 20)
                sock->abort();
        });
    }

    const QString m_path;
    const std::shared_ptr<SimControlLink> m_link;
    QLocalServer* m_server = nullptr; // with its connections, deleted with it
};

namespace {
// Set-ups and removals of control sockets that outlived their wait and have
// not ended yet: their disk stalls, so the plug-ins loaded or ended
// meanwhile do not wait for theirs.
std::atomic<int> controlStepsHeld{0};

// A set-up or removal of a control socket, on the control thread, and the
// wait of the thread that asked for it.
class ControlStep
{
public:
    void finish()
    {
        QMutexLocker lock(&m_mutex);
        m_done = true;
        if (m_givenUp)
            --controlStepsHeld;
        m_ended.wakeAll();
    }
    // True when it finished within the wait; otherwise that is said (once
    // while steps are held), with what goes on meanwhile.
    bool wait(const QString& path, const char* what, const char* meanwhile)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_done && controlStepsHeld.load() == 0)
            m_ended.wait(&m_mutex, SimHub::kControlWaitMs);
        if (m_done)
            return true;
        m_givenUp = true;
        if (controlStepsHeld++ == 0)
            qWarning().noquote() << "simulated cameras: the" << what << "of the control socket" << path
                                 << "waits for its disk;" << meanwhile;
        return false;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_ended;
    bool m_done = false;
    bool m_givenUp = false;
};
} // namespace

// Tests and simcamctl connect as soon as the plug-in is loaded: the loading
// thread waits for the socket a little, never for a disk that stalls.
void SimHub::startControl()
{
    if (m_controlPath.isEmpty())
        return;
    m_controlLink = std::make_shared<SimControlLink>();
    m_controlLink->hub = this;
    m_controlThread = new QThread;
    m_controlThread->setObjectName(QStringLiteral("simcam-ctl-%1").arg(QLatin1String(variantKey(m_variant))));
    m_control = new SimControlServer(m_controlPath, m_controlLink);
    m_control->moveToThread(m_controlThread);
    QObject::connect(m_controlThread, &QThread::finished, m_control, &QObject::deleteLater);
    m_controlThread->start();
    auto step = std::make_shared<ControlStep>();
    QMetaObject::invokeMethod(m_control, [control = m_control, step] {
        control->listen();
        step->finish();
    }, Qt::QueuedConnection);
    step->wait(m_controlPath, "set-up", "the cameras go on without it until it is there");
}

// No request reaches the hub from here on; the socket file is removed on
// its own thread, waited for a little: a thread the disk still holds then is
// left to end when the disk lets it (never destroyed while it runs).
void SimHub::stopControl()
{
    if (!m_controlThread)
        return;
    {
        QMutexLocker lock(&m_controlLink->mutex);
        m_controlLink->hub = nullptr;
    }
    auto step = std::make_shared<ControlStep>();
    QMetaObject::invokeMethod(m_control, [control = m_control, step] {
        control->close();
        step->finish();
    }, Qt::QueuedConnection);
    QThread* thread = m_controlThread;
    m_controlThread = nullptr;
    m_control = nullptr;
    if (step->wait(m_controlPath, "removal", "the cameras end without waiting for it")) {
        thread->wait();
        delete thread;
    }
}

QVector<_cameraInfo> SimHub::enumerate()
{
    QVector<_cameraInfo> out;
    QMutexLocker lock(&m_mutex);
    for (const auto& st : qAsConst(m_states)) {
        if (!st->present)
            continue;
        _cameraInfo info;
        info.nReserved1 = st->index;
        info.nReserved2 = 0;
        info.strType = m_pluginName;
        info.setSerialNumber(st->serial);
        info.jsonProperties.insert(QStringLiteral("is_face_recongnize"), st->face);
        info.strReserved = QStringLiteral("simulated");
        out.append(info);
    }
    return out;
}

std::shared_ptr<SimCameraState> SimHub::state(const QString& serial)
{
    QMutexLocker lock(&m_mutex);
    for (const auto& st : qAsConst(m_states)) {
        if (st->serial == serial)
            return st;
    }
    return nullptr;
}

void SimHub::attach(SimCamera* camera)
{
    QMutexLocker lock(&m_mutex);
    m_cameras.append(camera);
}

void SimHub::detach(SimCamera* camera)
{
    QMutexLocker lock(&m_mutex);
    m_cameras.removeAll(camera);
}

QList<SimCamera*> SimHub::camerasOf(const QString& serial)
{
    QList<SimCamera*> out;
    for (SimCamera* c : qAsConst(m_cameras)) {
        if (c->m_state && c->m_state->serial == serial)
            out.append(c);
    }
    return out;
}

void SimHub::requestFrame(const QString& serial)
{
    auto st = state(serial);
    if (!st)
        return;
    QMetaObject::invokeMethod(m_worker, [this, st] { produce(st); }, Qt::QueuedConnection);
}

void SimHub::refreshTimer(const QString& serial)
{
    auto st = state(serial);
    if (!st)
        return;
    QMetaObject::invokeMethod(m_worker, [this, st] { updateTimer(st); }, Qt::QueuedConnection);
}

void SimHub::updateTimer(const std::shared_ptr<SimCameraState>& st)
{
    bool run;
    int fps;
    {
        QMutexLocker lock(&m_mutex);
        run = st->freeRunning();
        fps = st->fps;
    }
    QTimer* timer = m_timers.value(st->serial);
    if (!run) {
        if (timer)
            timer->stop();
        return;
    }
    if (!timer) {
        timer = new QTimer;
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, st] {
            bool still;
            {
                QMutexLocker lock(&m_mutex);
                still = st->freeRunning();
            }
            if (still)
                produce(st);
            else
                updateTimer(st);
        });
        m_timers.insert(st->serial, timer);
    }
    timer->setInterval(1000 / fps);
    if (!timer->isActive())
        timer->start();
}

// Runs on the hub's thread.
void SimHub::produce(const std::shared_ptr<SimCameraState>& st)
{
    quint64 index;
    bool color, hMirror, vMirror, push;
    {
        QMutexLocker lock(&m_mutex);
        if (!st->acquiring())
            return;
        index = st->frameIndex++;
        color = st->colorOpen;
        hMirror = st->hMirror;
        vMirror = st->vMirror;
        push = st->push;
    }
    // A frame once published is never written again (every new one gets a
    // buffer of its own), so GrabImage copies it out without the lock and a
    // still source's frame can be delivered again.
    const int layout = (color ? 1 : 0) | (hMirror ? 2 : 0) | (vMirror ? 4 : 0);
    const bool reuse = !push && st->source->isStill() && st->stillLayout == layout && !st->stillFrame.empty();
    cv::Mat bgr;
    cv::Mat out;
    if (reuse) {
        out = st->stillFrame;
    } else {
        bgr = st->source->frame(index);
        if (hMirror && vMirror)
            cv::flip(bgr, bgr, -1);
        else if (hMirror)
            cv::flip(bgr, bgr, 1);
        else if (vMirror)
            cv::flip(bgr, bgr, 0);
        if (color)
            cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
        else
            cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
        st->stillFrame = st->source->isStill() ? out : cv::Mat();
        st->stillLayout = layout;
    }

    QList<SimCamera*> receivers;
    {
        QMutexLocker lock(&m_mutex);
        if (!st->acquiring())
            return;
        st->latest = out;
        ++st->seq;
        const qint64 now = m_clock.elapsed();
        st->frameTimes.append(now);
        while (!st->frameTimes.isEmpty() && st->frameTimes.first() <= now - 1000)
            st->frameTimes.removeFirst();
        if (push)
            receivers = camerasOf(st->serial);
    }
    for (SimCamera* cam : qAsConst(receivers))
        emit cam->sigCaptureCompleted(bgr);
}

// One control request; runs on the hub's thread. Lines are
// "<command> [<serial> [<argument>]]"; answers are "ok[ <info>]" or "error <reason>".
QString SimHub::command(const QString& line)
{
    const int sp1 = line.indexOf(QLatin1Char(' '));
    const QString cmd = sp1 < 0 ? line : line.left(sp1);
    const QString rest = sp1 < 0 ? QString() : line.mid(sp1 + 1).trimmed();
    const int sp2 = rest.indexOf(QLatin1Char(' '));
    const QString serial = sp2 < 0 ? rest : rest.left(sp2);
    const QString arg = sp2 < 0 ? QString() : rest.mid(sp2 + 1).trimmed();
    m_journal.write(serial, QStringLiteral("control"), line);

    if (cmd == QLatin1String("list")) {
        QStringList serials;
        QMutexLocker lock(&m_mutex);
        for (const auto& st : qAsConst(m_states))
            serials.append(st->serial);
        return QStringLiteral("ok ") + serials.join(QLatin1Char(' '));
    }
    if (cmd == QLatin1String("plugin"))
        return QStringLiteral("ok ") + m_pluginName;

    auto st = state(serial);
    if (!st)
        return QStringLiteral("error unknown camera ") + serial;

    if (cmd == QLatin1String("state")) {
        QMutexLocker lock(&m_mutex);
        const QJsonObject o{{"serial", st->serial}, {"open", st->open}, {"grabbing", st->grabbing},
                            {"lost", st->lost}, {"linkDown", st->linkDown}, {"external", st->external},
                            {"soft", st->soft}, {"color", st->colorOpen},
                            {"seq", double(st->seq)}, {"present", st->present},
                            {"temperature", st->temperature}, {"kind", st->kind},
                            {"width", st->width}, {"height", st->height}};
        return QStringLiteral("ok ") + compact(o);
    }
    if (cmd == QLatin1String("frame")) {
        const QJsonDocument doc = QJsonDocument::fromJson(arg.toUtf8());
        if (!doc.isObject())
            return QStringLiteral("error frame source must be a JSON object");
        auto source = std::make_unique<SimFrameSource>(doc.object(), m_baseDir, st->width, st->height);
        st->source = std::move(source);   // only this thread uses the source
        st->stillFrame = cv::Mat();
        QMutexLocker lock(&m_mutex);
        return QStringLiteral("ok %1").arg(st->seq);
    }
    if (cmd == QLatin1String("trigger") || cmd == QLatin1String("snap")) {
        bool take;
        {
            QMutexLocker lock(&m_mutex);
            take = st->acquiring() && (cmd == QLatin1String("snap") || (st->external && !st->soft));
        }
        if (!take)
            return QStringLiteral("ok ignored");
        produce(st);
        QMutexLocker lock(&m_mutex);
        return QStringLiteral("ok %1").arg(st->seq);
    }
    if (cmd == QLatin1String("lose")) {
        QList<SimCamera*> receivers;
        {
            QMutexLocker lock(&m_mutex);
            const bool wasUp = !st->linkDown;
            st->lost = true;
            st->linkDown = true;
            if (wasUp)
                receivers = camerasOf(st->serial);
        }
        updateTimer(st);
        // Signalled from this thread, as a driver's own thread would.
        for (SimCamera* cam : qAsConst(receivers))
            emit cam->sigCameraLost();
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("restore")) {
        QMutexLocker lock(&m_mutex);
        st->lost = false;
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("temp")) {
        const QStringList parts = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = !parts.isEmpty();
        const int value = ok ? parts.at(0).toInt(&ok) : 0;
        if (!ok || (parts.size() != 1 && parts.size() != 3))
            return QStringLiteral("error usage: temp <serial> <value> [<detect> <roi>]");
        QMutexLocker lock(&m_mutex);
        if (parts.size() == 3)
            st->roiTemperatures.insert(qMakePair(parts.at(1).toInt(), parts.at(2).toInt()), value);
        else
            st->temperature = value;
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("plug") || cmd == QLatin1String("unplug")) {
        QMutexLocker lock(&m_mutex);
        st->present = cmd == QLatin1String("plug");
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("openfail")) {
        bool ok = false;
        const int n = arg.toInt(&ok);
        if (!ok)
            return QStringLiteral("error usage: openfail <serial> <count>");
        QMutexLocker lock(&m_mutex);
        st->openFailures = n;
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command ") + cmd;
}

// ---------------------------------------------------------------- camera

SimCamera::SimCamera(SimVariant variant, QObject* parent)
    : CameraInterface(parent)
    , m_ownHub(std::make_unique<SimHub>(variant, pluginFolder()))
    , m_hub(m_ownHub.get())
{
}

SimCamera::SimCamera(SimHub* hub, std::shared_ptr<SimCameraState> state)
    : m_hub(hub)
    , m_state(std::move(state))
{
    // GrabImage keeps to this camera's state and the hub's lock.
    setProperty(kGrabOnAnyThread, true);
    m_hub->attach(this);
}

SimCamera::~SimCamera()
{
    if (m_state)
        m_hub->detach(this);
}

QString SimCamera::serial() const
{
    return m_state ? m_state->serial : QString();
}

void SimCamera::journal(const QString& op, const QString& args, const QString& result)
{
    m_hub->journal().write(serial(), op, args, result);
}

void SimCamera::setting(const char* key, const QJsonValue& value)
{
    if (!m_state)
        return;
    QMutexLocker lock(&m_hub->mutex());
    m_state->settings.insert(QLatin1String(key), value);
}

bool SimCamera::Open()
{
    bool ok = false;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        if (m_state->openFailures != 0 || m_state->lost) {
            if (m_state->openFailures > 0)
                --m_state->openFailures;
        } else {
            m_state->open = true;
            m_state->linkDown = false;
            m_state->colorOpen = m_state->colorMode && m_state->colorCapable;
            m_state->latest.release();   // may be of the layout of an earlier opening
            ok = true;
        }
    }
    journal(QStringLiteral("Open"), QString(), yesNo(ok));
    return ok;
}

void SimCamera::Close()
{
    journal(QStringLiteral("Close"));
    if (!m_state)
        return;
    {
        QMutexLocker lock(&m_hub->mutex());
        m_state->open = false;
        m_state->grabbing = false;
    }
    m_hub->refreshTimer(serial());
}

void SimCamera::StartGrab()
{
    journal(QStringLiteral("StartGrab"));
    if (!m_state)
        return;
    {
        QMutexLocker lock(&m_hub->mutex());
        if (m_state->open)
            m_state->grabbing = true;
    }
    m_hub->refreshTimer(serial());
}

void SimCamera::StopGrab()
{
    journal(QStringLiteral("StopGrab"));
    if (!m_state)
        return;
    {
        QMutexLocker lock(&m_hub->mutex());
        m_state->grabbing = false;
    }
    m_hub->refreshTimer(serial());
}

void SimCamera::OnCameraLost()
{
    journal(QStringLiteral("OnCameraLost"));
}

bool SimCamera::Reconnect()
{
    bool ok = false;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        if (!m_state->lost) {
            m_state->linkDown = false;
            m_state->open = true;
            m_state->grabbing = true;
            ok = true;
        }
    }
    journal(QStringLiteral("Reconnect"), QString(), yesNo(ok));
    if (ok)
        m_hub->refreshTimer(serial());
    return ok;
}

void SimCamera::Reserved7() { journal(QStringLiteral("Reserved7")); }
void SimCamera::Reserved14() { journal(QStringLiteral("Reserved14")); }
void SimCamera::Reserved25() { journal(QStringLiteral("Reserved25")); }
void SimCamera::Reserved37() { journal(QStringLiteral("Reserved37")); }
void SimCamera::Reserved41() { journal(QStringLiteral("Reserved41")); }
void SimCamera::Reserved45() { journal(QStringLiteral("Reserved45")); }

void SimCamera::ApplySettings(const QJsonObject& settings)
{
    journal(QStringLiteral("ApplySettings"), compact(settings));
    if (!m_state)
        return;
    {
        QMutexLocker lock(&m_hub->mutex());
        for (auto it = settings.begin(); it != settings.end(); ++it)
            m_state->settings.insert(it.key(), it.value());
        m_state->hMirror = settings.value(QLatin1String("HMirror")).toBool(m_state->hMirror);
        m_state->vMirror = settings.value(QLatin1String("VMirror")).toBool(m_state->vMirror);
        // "sysUsage": the cameras work on their external trigger input.
        if (settings.contains(QLatin1String("sysUsage"))) {
            m_state->external = settings.value(QLatin1String("sysUsage")).toBool();
            m_state->soft = false;
        }
    }
    m_hub->refreshTimer(serial());
}

void SimCamera::SetExposeTime(int value)
{
    journal(QStringLiteral("SetExposeTime"), QString::number(value));
    setting("exposetime", value);
}

void SimCamera::SetGain(int value)
{
    journal(QStringLiteral("SetGain"), QString::number(value));
    setting("gain", value);
}

void SimCamera::SetSharp(int value)
{
    journal(QStringLiteral("SetSharp"), QString::number(value));
    setting("sharp", value);
}

void SimCamera::SetContrast(int value)
{
    journal(QStringLiteral("SetContrast"), QString::number(value));
    setting("contrast", value);
}

void SimCamera::SetGamma(int value)
{
    journal(QStringLiteral("SetGamma"), QString::number(value));
    setting("gammma", value);
}

void SimCamera::SetWDR(bool on)
{
    journal(QStringLiteral("SetWDR"), yesNo(on));
    setting("WDR", on);
}

void SimCamera::range(const char* key, int defMin, int defMax, int* min, int* max, const char* op)
{
    int lo = defMin, hi = defMax;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        const QJsonArray r = m_state->ranges.value(QLatin1String(key)).toArray();
        if (r.size() == 2) {
            lo = r.at(0).toInt(defMin);
            hi = r.at(1).toInt(defMax);
        }
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
    journal(QLatin1String(op), QString(), QStringLiteral("%1 %2").arg(lo).arg(hi));
}

void SimCamera::GetExposeTimeRange(int* min, int* max) { range("exposeTime", 10, 100000, min, max, "GetExposeTimeRange"); }
void SimCamera::GetGainRange(int* min, int* max) { range("gain", 0, 100, min, max, "GetGainRange"); }
void SimCamera::GetSharpRange(int* min, int* max) { range("sharp", 0, 100, min, max, "GetSharpRange"); }
void SimCamera::GetContrastRange(int* min, int* max) { range("contrast", 0, 100, min, max, "GetContrastRange"); }
void SimCamera::GetGammaRange(int* min, int* max) { range("gamma", 0, 100, min, max, "GetGammaRange"); }
void SimCamera::GetSaturationRange(int* min, int* max) { range("saturation", 0, 100, min, max, "GetSaturationRange"); }

void SimCamera::SetHMirror(bool on)
{
    journal(QStringLiteral("SetHMirror"), yesNo(on));
    if (!m_state)
        return;
    QMutexLocker lock(&m_hub->mutex());
    m_state->hMirror = on;
}

void SimCamera::SetVMirror(bool on)
{
    journal(QStringLiteral("SetVMirror"), yesNo(on));
    if (!m_state)
        return;
    QMutexLocker lock(&m_hub->mutex());
    m_state->vMirror = on;
}

void SimCamera::OnceWhiteBalance()
{
    journal(QStringLiteral("OnceWhiteBalance"));
}

void SimCamera::SetColorMode(bool color)
{
    journal(QStringLiteral("SetColorMode"), yesNo(color));
    if (!m_state)
        return;
    QMutexLocker lock(&m_hub->mutex());
    m_state->colorMode = color;
}

bool SimCamera::IsColor()
{
    bool color = false;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        color = m_state->open ? m_state->colorOpen : m_state->colorMode && m_state->colorCapable;
    }
    journal(QStringLiteral("IsColor"), QString(), yesNo(color));
    return color;
}

void SimCamera::SetSpeed(int speed)
{
    journal(QStringLiteral("SetSpeed"), QString::number(speed));
    setting("speed", speed);
}

void SimCamera::SetParam(const QVariant& value, int id)
{
    QString args = QStringLiteral("id=%1").arg(id);
    if (id == 0) {
        const QJsonObject o = value.toJsonObject();
        args += QStringLiteral(" rois=%1 showAW=%2 showAH=%3")
                    .arg(o.value(QLatin1String("roiInfos")).toArray().size())
                    .arg(o.value(QLatin1String("showAW")).toDouble())
                    .arg(o.value(QLatin1String("showAH")).toDouble());
    } else {
        args += QLatin1Char(' ') + value.toString();
    }
    journal(QStringLiteral("SetParam"), args);
    if (!m_state)
        return;
    QMutexLocker lock(&m_hub->mutex());
    m_state->settings.insert(QStringLiteral("param%1").arg(id), QJsonValue::fromVariant(value));
}

void SimCamera::GetParam(const QVariant& in, QVariant& out, int id)
{
    const QJsonObject q = in.toJsonObject();
    const int detect = q.value(QLatin1String("detect")).toInt();
    const int roi = q.value(QLatin1String("funcNO")).toInt();
    QString result = QStringLiteral("unset");
    if (m_state && id == 0) {
        QMutexLocker lock(&m_hub->mutex());
        // Only an infrared camera measures temperatures.
        if (m_state->kind & CAMERA_KIND_INFRARED_BIT) {
            const int t = m_state->roiTemperatures.value(qMakePair(detect, roi), m_state->temperature);
            out = t;
            result = QString::number(t);
        }
    }
    journal(QStringLiteral("GetParam"), QStringLiteral("id=%1 detect=%2 funcNO=%3").arg(id).arg(detect).arg(roi),
            result);
}

void SimCamera::GetFPS(int* fps)
{
    int n = 0;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        const qint64 now = m_hub->m_clock.elapsed();
        for (qint64 t : qAsConst(m_state->frameTimes))
            n += t > now - 1000 ? 1 : 0;
    }
    if (fps)
        *fps = n;
    journal(QStringLiteral("GetFPS"), QString(), QString::number(n));
}

void SimCamera::SetExternalTrigger(bool on)
{
    journal(QStringLiteral("SetExternalTrigger"), yesNo(on));
    if (!m_state)
        return;
    {
        QMutexLocker lock(&m_hub->mutex());
        m_state->external = on;
        m_state->soft = false;
    }
    m_hub->refreshTimer(serial());
}

void SimCamera::SetTriggerMode(CAMERA_TRIG_MODE mode)
{
    journal(QStringLiteral("SetTriggerMode"), QString::number(int(mode)));
    if (!m_state)
        return;
    {
        QMutexLocker lock(&m_hub->mutex());
        if (mode == CAMERA_TRIG_SOFT) {
            m_state->soft = true;
        } else if (mode == CAMERA_TRIG_EXTERNAL) {
            m_state->soft = false;
            m_state->external = true;
        }
    }
    m_hub->refreshTimer(serial());
}

void SimCamera::SoftTrigger()
{
    bool take = false;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        take = m_state->soft && m_state->acquiring();
    }
    journal(QStringLiteral("SoftTrigger"), QString(), take ? QStringLiteral("taken") : QStringLiteral("ignored"));
    if (take)
        m_hub->requestFrame(serial());
}

void SimCamera::GetSize(int* width, int* height)
{
    int w = 0, h = 0;
    if (m_state) {
        w = m_state->width;
        h = m_state->height;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    journal(QStringLiteral("GetSize"), QString(), QStringLiteral("%1 %2").arg(w).arg(h));
}

QString SimCamera::PluginName()
{
    journal(QStringLiteral("PluginName"), QString(), m_hub->pluginName());
    return m_hub->pluginName();
}

bool SimCamera::GrabImage(char* buffer)
{
    bool ok = false;
    quint64 seq = 0;
    cv::Mat frame; // shares the newest frame: the lock is held only to take it
    if (m_state && buffer) {
        QMutexLocker lock(&m_hub->mutex());
        const cv::Mat& f = m_state->latest;
        const size_t expected = size_t(m_state->width) * size_t(m_state->height) * (m_state->colorOpen ? 4u : 1u);
        if (m_state->open && !m_state->linkDown && m_state->seq > m_delivered && !f.empty()
            && f.total() * f.elemSize() == expected) {
            frame = f;
            m_delivered = m_state->seq;
            seq = m_delivered;
            ok = true;
        }
    }
    if (ok)
        std::memcpy(buffer, frame.data, frame.total() * frame.elemSize());
    journal(QStringLiteral("GrabImage"), ok ? QString::number(seq) : QString(), yesNo(ok));
    return ok;
}

void SimCamera::GetDefaultSettings(QJsonObject& settings, int cameraIndex)
{
    QJsonObject factory{{"exposeTime", 10000}, {"adjustPlus", 0},  {"sharp", 50},     {"contrast", 50},
                        {"gamma", 50},         {"saturation", 50}, {"ThreeDNoise", 0}, {"speed", 0},
                        {"TwoDNoise", 0},      {"isHMirror", 0},   {"isVMirror", 0},  {"sysUsage", 0},
                        {"isWDR", 0}};
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        for (auto it = m_state->defaults.begin(); it != m_state->defaults.end(); ++it)
            factory.insert(it.key(), it.value());
    }
    for (auto it = factory.begin(); it != factory.end(); ++it)
        settings.insert(it.key(), it.value());
    journal(QStringLiteral("GetDefaultSettings"), QString::number(cameraIndex), compact(settings));
}

QVector<_cameraInfo> SimCamera::EnumCameras()
{
    const QVector<_cameraInfo> found = m_hub->enumerate();
    journal(QStringLiteral("EnumCameras"), QString(), QString::number(found.size()));
    return found;
}

CameraInterface* SimCamera::CreateCamera(_cameraInfo info)
{
    const QString wanted = info.serialNumber();
    std::shared_ptr<SimCameraState> st = m_hub->state(wanted);
    SimCamera* cam = nullptr;
    if (st && info.strType == m_hub->pluginName())
        cam = new SimCamera(m_hub, st);
    journal(QStringLiteral("CreateCamera"), wanted, cam ? QStringLiteral("created") : QStringLiteral("null"));
    return cam;
}

int SimCamera::CameraKind()
{
    const int kind = m_state ? m_state->kind : m_hub->kind();
    journal(QStringLiteral("CameraKind"), QString(), QString::number(kind));
    return kind;
}

bool SimCamera::IsOpen()
{
    bool open = false;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        open = m_state->open;
    }
    journal(QStringLiteral("IsOpen"), QString(), yesNo(open));
    return open;
}

// Nothing in the monitor asks; journalled like every other call. The face
// camera answers true.
bool SimCamera::IsUseFaceRecongnize()
{
    bool face = false;
    if (m_state) {
        QMutexLocker lock(&m_hub->mutex());
        face = m_state->face;
    }
    journal(QStringLiteral("IsUseFaceRecongnize"), QString(), yesNo(face));
    return face;
}
