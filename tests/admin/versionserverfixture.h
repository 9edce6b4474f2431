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

#include <zlib.h>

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

// A ustar header block of a regular file of size bytes.
inline QByteArray tarHeader(const QByteArray& name, qint64 size)
{
    QByteArray h(512, '\0');
    const auto put = [&h](int at, const QByteArray& value) { h.replace(at, value.size(), value); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    put(124, QByteArray::number(size, 8).rightJustified(11, '0'));
    put(136, QByteArray(11, '0'));
    put(148, QByteArray(8, ' '));
    h[156] = '0';
    put(257, QByteArray("ustar\0" "00", 8));
    uint sum = 0;
    for (char c : qAsConst(h))
        sum += uchar(c);
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return h;
}

// A tar of one member "bin-VOV/VERSION" holding text, with its
// end-of-archive blocks.
inline QByteArray tarOf(const QByteArray& text)
{
    return tarHeader("bin-VOV/VERSION", text.size()) + text +
           QByteArray((512 - text.size() % 512) % 512 + 1024, '\0');
}

// The gzip of bytes, made exactly size bytes long by its header's extra
// field (one padding subfield); empty when no such gzip exists.
inline QByteArray gzipOf(const QByteArray& bytes, int size)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray raw(int(deflateBound(&z, uLong(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = uInt(raw.size());
    const int rc = deflate(&z, Z_FINISH);
    raw.truncate(int(z.total_out));
    deflateEnd(&z);
    const int extra = size - 10 - 2 - raw.size() - 8;
    if (rc != Z_STREAM_END || extra < 4 || extra > 65535)
        return {};
    const auto le = [](quint32 v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    return QByteArray("\x1f\x8b\x08\x04\0\0\0\0\0\xff", 10) + le(quint32(extra), 2) + "PD" +
           le(quint32(extra - 4), 2) + QByteArray(extra - 4, '\0') + raw + le(quint32(crc), 4) +
           le(quint32(bytes.size()), 4);
}

// A whole gzip package that takes long to read through: `members` gzip
// members, each of `megabytes` MiB of zero bytes (about a thousandth of
// that on the disk); empty when zlib fails.
inline QByteArray slowToReadGzip(int members, int megabytes)
{
    const QByteArray zeros(1024 * 1024, '\0');
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray raw;
    QByteArray out(64 * 1024, '\0');
    uLong crc = crc32(0, nullptr, 0);
    int rc = Z_OK;
    for (int m = 0; m < megabytes && rc != Z_STREAM_ERROR; ++m) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(zeros.size());
        const int flush = m + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            rc = deflate(&z, flush);
            raw.append(out.constData(), out.size() - int(z.avail_out));
        } while (z.avail_out == 0 && rc != Z_STREAM_ERROR);
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return {};
    const auto le = [](quint32 v) {
        QByteArray bytes;
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xff);
        return bytes;
    };
    const QByteArray member = QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) + raw + le(quint32(crc)) +
                              le(quint32(qint64(megabytes) * zeros.size()));
    return member.repeated(members);
}

// Bytes of a package: known, different for each name, size bytes long and
// whole packages of the kind the ending names: a tar.gz, a gzip or a tar
// holding "bin-VOV/VERSION" with text made from the name; a ".rar" name gets
// RAR's signature and that text (there is no RAR writer here).
inline QByteArray packageBytes(const QString& name, int size = 4096)
{
    const int textSize = qBound(1, size / 4, 1000);
    QByteArray text;
    const QByteArray seed = name.toUtf8();
    while (text.size() < textSize)
        text += seed + QByteArray::number(text.size()) + '\n';
    text.truncate(textSize);
    if (name.endsWith(QLatin1String(".tar.gz")))
        return gzipOf(tarOf(text), size);
    if (name.endsWith(QLatin1String(".gz")))
        return gzipOf(text, size);
    if (name.endsWith(QLatin1String(".tar"))) {
        const QByteArray tar = tarOf(text);
        return tar.size() <= size ? tar + QByteArray(size - tar.size(), '\0') : QByteArray();
    }
    QByteArray out = name.endsWith(QLatin1String(".rar")) ? QByteArray("Rar!\x1a\x07\x01\x00", 8) : QByteArray();
    while (out.size() < size)
        out += text;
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
