#pragma once
// Helpers for the camera tests: a private plug-in folder with copies of the
// simulated camera plug-ins and their configuration, the control socket and
// the journal.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStringList>
#include <QTextStream>

#include <dlfcn.h>
#include <link.h>

namespace camtest {

// The built plug-in of a variant ("real", "virtual", "analog").
inline QString builtPlugin(const QString& variant)
{
    if (variant == QLatin1String("real"))
        return QStringLiteral(SIMCAM_REAL_PATH);
    if (variant == QLatin1String("virtual"))
        return QStringLiteral(SIMCAM_VIRTUAL_PATH);
    return QStringLiteral(SIMCAM_ANALOG_PATH);
}

// Lays out <root>/Plugins/Cameras with the given plug-ins and configuration.
// Every call must use a fresh root: a plug-in file is loaded once per path.
inline QString makePluginFolder(const QString& root, const QStringList& variants, const QJsonObject& config)
{
    const QString dir = root + QStringLiteral("/Plugins/Cameras");
    QDir().mkpath(dir);
    for (const QString& v : variants) {
        const QString target = dir + QStringLiteral("/libsimcamera_%1.so").arg(v);
        QFile::copy(builtPlugin(v), target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    QFile f(dir + QStringLiteral("/simcameras.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(config).toJson());
    return dir;
}

// One request on a control socket; the answer line.
inline QString control(const QString& socketPath, const QString& request)
{
    QLocalSocket sock;
    sock.connectToServer(socketPath);
    if (!sock.waitForConnected(5000))
        return QStringLiteral("error connect");
    sock.write((request + QLatin1Char('\n')).toUtf8());
    while (!sock.canReadLine()) {
        if (!sock.waitForReadyRead(5000))
            return QStringLiteral("error timeout");
    }
    return QString::fromUtf8(sock.readLine()).trimmed();
}

struct JournalLine
{
    QString serial, operation, args, result;
};

// The simulated camera plug-ins loaded into this process write their
// journals on threads of their own: waits until the journals hold every call
// made so far.
inline void settleJournals(int timeoutMs = 10000)
{
    QStringList plugins;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const QString name = QString::fromLocal8Bit(info->dlpi_name);
            if (name.contains(QLatin1String("libsimcamera_")))
                static_cast<QStringList*>(out)->append(name);
            return 0;
        },
        &plugins);
    for (const QString& name : plugins) {
        void* handle = dlopen(QFile::encodeName(name).constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        using Settle = bool (*)(int);
        if (auto settle = reinterpret_cast<Settle>(dlsym(handle, "simcam_settle_journals")))
            settle(timeoutMs);
        dlclose(handle);
    }
}

// The journal as it stands once the plug-ins of this process have written it.
inline QList<JournalLine> readJournal(const QString& path, const QString& serial = QString())
{
    settleJournals();
    QList<JournalLine> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        const QStringList cols = QString::fromUtf8(f.readLine()).chopped(1).split(QLatin1Char('\t'));
        if (cols.size() < 5)
            continue;
        if (!serial.isEmpty() && cols.at(1) != serial)
            continue;
        out.append({cols.at(1), cols.at(2), cols.at(3), cols.at(4)});
    }
    return out;
}

inline QStringList operations(const QList<JournalLine>& lines, const QStringList& skip = {})
{
    QStringList out;
    for (const JournalLine& l : lines) {
        if (!skip.contains(l.operation))
            out.append(l.operation);
    }
    return out;
}

inline QJsonObject camera(const QString& serial, const QJsonObject& extra = {})
{
    QJsonObject o{{"serial", serial}, {"width", 64}, {"height", 48}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace camtest
