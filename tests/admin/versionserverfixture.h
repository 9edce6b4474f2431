#pragma once
// The stand-in version server (tools/versionserver) or nginx serving a
// folder's "monitor/" tree on loopback, for the version library's tests.
// Trees are written by the tests (packages are small files of known bytes).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace versionfixture {

inline QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR", QStringLiteral(CORVANE_SOURCE_ROOT_DIR));
}

// Writes a file (and its folders) under root.
inline bool writeFile(const QString& root, const QString& relative, const QByteArray& bytes)
{
    const QString path = QDir(root).filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes of a package: known, different for each name, and beginning as the
// kind its ending names does (gzip's two bytes, RAR's signature, tar's
// "ustar" at 257), so that the library's check of the kind lets them pass.
inline QByteArray packageBytes(const QString& name, int size = 4096)
{
    QByteArray out;
    if (name.endsWith(QLatin1String(".gz")))
        out = QByteArray("\x1f\x8b\x08\x00", 4);
    else if (name.endsWith(QLatin1String(".rar")))
        out = QByteArray("Rar!\x1a\x07\x01\x00", 8);
    const QByteArray seed = name.toUtf8();
    while (out.size() < size)
        out += seed + QByteArray::number(out.size()) + '\n';
    if (name.endsWith(QLatin1String(".tar")) && size >= 262)
        out.replace(257, 5, "ustar");
    out.truncate(size);
    return out;
}

// The stand-in server: python3 versionserver.py --root <root> <switches>.
class StandInServer
{
public:
    bool start(const QString& root, const QStringList& switches = {}, QString* error = nullptr)
    {
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{sourceDir() + QStringLiteral("/tools/versionserver/versionserver.py"),
                                 QStringLiteral("--root"), root} +
                         switches);
        QDeadlineTimer deadline(20000);
        while (!m_proc.canReadLine() && !deadline.hasExpired()) {
            if (m_proc.state() == QProcess::NotRunning)
                break;
            m_proc.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        const QByteArray line = m_proc.readLine().trimmed();
        if (!line.startsWith("PORT ")) {
            if (error)
                *error = QStringLiteral("the version server did not start: ") +
                         QString::fromLocal8Bit(line + m_proc.readAllStandardError());
            return false;
        }
        m_port = line.mid(5).toInt();
        return m_port > 0;
    }
    ~StandInServer()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // The request paths the server logged so far.
    QStringList requests()
    {
        m_log += QString::fromUtf8(m_proc.readAllStandardOutput());
        QStringList out;
        for (const QString& l : m_log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (l.startsWith(QLatin1String("GET ")))
                out << l.mid(4);
        return out;
    }

private:
    QProcess m_proc;
    QString m_log;
    int m_port = 0;
};

// nginx with autoindex over the same tree, run as this test's own process
// (its configuration, logs and temporary folders in a folder of its own).
class NginxServer
{
public:
    bool start(const QString& root, QString* error)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (startOnce(root, error))
                return true;
        }
        return false;
    }
    ~NginxServer() { stop(); }
    void stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(5000)) {
                m_proc.kill();
                m_proc.waitForFinished(5000);
            }
        }
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    static int freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }
    bool startOnce(const QString& root, QString* error)
    {
        stop();
        m_port = freePort();
        const QString d = m_dir.path();
        const QString conf = QStringLiteral(
                                 "daemon off;\nmaster_process off;\nworker_processes 1;\npid %1/nginx.pid;\n"
                                 "error_log %1/error.log;\nevents { worker_connections 64; }\n"
                                 "http {\n  access_log off;\n  client_body_temp_path %1/body;\n"
                                 "  proxy_temp_path %1/proxy;\n  fastcgi_temp_path %1/fastcgi;\n"
                                 "  uwsgi_temp_path %1/uwsgi;\n  scgi_temp_path %1/scgi;\n"
                                 "  server {\n    listen 127.0.0.1:%2;\n    root %3;\n    autoindex on;\n  }\n}\n")
                                 .arg(d)
                                 .arg(m_port)
                                 .arg(root);
        writeFile(d, QStringLiteral("nginx.conf"), conf.toUtf8());
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.start(QStringLiteral("nginx"), {QStringLiteral("-p"), d, QStringLiteral("-e"),
                                               d + QStringLiteral("/error.log"), QStringLiteral("-c"),
                                               d + QStringLiteral("/nginx.conf")});
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_proc.state() != QProcess::NotRunning) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(200))
                return true;
            m_proc.waitForFinished(50);
        }
        if (error)
            *error = QStringLiteral("nginx did not start: ") + QString::fromLocal8Bit(m_proc.readAll()) +
                     QString::fromLocal8Bit(readFile(d + QStringLiteral("/error.log")));
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
};

} // namespace versionfixture
