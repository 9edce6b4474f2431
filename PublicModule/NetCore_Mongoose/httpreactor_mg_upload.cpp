// The upload road: bodies of upload paths go straight into a cache file of
// their own as they arrive, and the handler gets the file's name. The cache
// folder may be shared ("/tmp/"): files are made new (never opened through a
// link or over an existing file), readable by the owner only, and tidying
// touches only regular cache files of this user.

#include "httpreactor_mg_p.h"

#include "publictools.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <microhttpd.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCachePrefix = QStringLiteral("mongoose_cachefile_");
constexpr int kKeptCacheFiles = 9;

// Regular files of this user named like cache files, newest first.
QFileInfoList cacheFiles(const QString& folder)
{
    QFileInfoList out;
    const QFileInfoList all = QDir(folder).entryInfoList({kCachePrefix + QLatin1Char('*')},
                                                         QDir::Files | QDir::Hidden | QDir::System, QDir::Time);
    for (const QFileInfo& fi : all) {
        struct stat st;
        if (::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            out << fi;
    }
    return out;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

QJsonObject toJson(const QMap<QString, QVariant>& map)
{
    QJsonObject o;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        o.insert(it.key(), it.value().toString());
    return o;
}

QMap<QString, QVariant> fromJson(const QJsonObject& o)
{
    QMap<QString, QVariant> map;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        map.insert(it.key(), QVariant(it.value()));
    return map;
}

} // namespace

MgUpload::~MgUpload()
{
    closeFile();
}

void MgUpload::closeFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// ---------------------------------------------------------------- cache folder

void HttpReactor_MG::set_cachefile_path(const QString& path)
{
    if (QDir(path).exists() && !path.isEmpty())
        removeCacheFiles(path);
    else if (!path.isEmpty() && !QDir().mkpath(path))
        qWarning() << "HTTP API: upload cache folder cannot be made:" << path;
    cachefile_path = path;
}

QString HttpReactor_MG::get_cachefile_path() const
{
    if (cachefile_path.isEmpty() || !QDir(cachefile_path).exists())
        return QStringLiteral("/tmp");
    return QDir(cachefile_path).absolutePath();
}

void HttpReactor_MG::removeCacheFiles(const QString& folder) const
{
    for (const QFileInfo& fi : cacheFiles(folder))
        QFile::remove(fi.absoluteFilePath());
}

void HttpReactor_MG::tidyCacheFolder() const
{
    QFileInfoList files = cacheFiles(m_loopCacheFolder);
    while (files.size() > kKeptCacheFiles) {
        const int before = files.size();
        QFile::remove(files.last().absoluteFilePath());
        files = cacheFiles(m_loopCacheFolder);
        if (files.size() == before) {
            removeCacheFiles(m_loopCacheFolder);
            return;
        }
    }
}

// ---------------------------------------------------------------- the road

int HttpReactor_MG::onUploadHead(MHD_Connection* conn, const char* method, MgRequest* r)
{
    tidyCacheFolder();
    const qint64 declared = mgdetail::declaredLength(conn);
    if (declared > m_loopUploadLimit)
        return refuseDeclaredBody(conn, r, declared, "upload limit is " + QByteArray::number(m_loopUploadLimit));
    auto up = std::make_unique<MgUpload>();
    up->file = m_loopCacheFolder + QLatin1Char('/') + kCachePrefix + new_uuid(1);
    CTask_FormData_Mongoose head;
    fillRequestHead(head, conn, method, r);
    QJsonObject d;
    d.insert(QStringLiteral("cache_file"), up->file);
    d.insert(QStringLiteral("url"), head.url);
    d.insert(QStringLiteral("method"), head.method);
    d.insert(QStringLiteral("query"), toJson(head.query));
    d.insert(QStringLiteral("headers"), toJson(head.headers));
    up->descriptor = QJsonDocument(d).toJson(QJsonDocument::Compact);
    if (up->descriptor.size() > kMaxUploadDescriptor)
        return queueReply(conn, errorReply(431, QByteArrayLiteral("Upload request head too long.")));
    up->expected = declared;
    up->fd = ::open(QFile::encodeName(up->file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (up->fd < 0)
        qWarning().noquote() << "HTTP API: upload cache file not made:" << up->file << strerror(errno);
    r->upload = std::move(up);
    return MHD_YES;
}

int HttpReactor_MG::onUploadData(MgRequest* r, const char* data, size_t size)
{
    MgUpload& up = *r->upload;
    up.received += qint64(size);
    if (up.received > m_loopUploadLimit) {
        qWarning().noquote() << "HTTP API: upload to" << QString::fromUtf8(r->path) << "over" << m_loopUploadLimit
                             << "bytes, connection closed";
        if (up.fd >= 0) {
            up.closeFile();
            QFile::remove(up.file);
        }
        return MHD_NO;
    }
    if (up.fd >= 0 && !writeAll(up.fd, data, size)) {
        qWarning().noquote() << "HTTP API: upload cache file not written:" << up.file << strerror(errno);
        up.closeFile();
    }
    return MHD_YES;
}

int HttpReactor_MG::parseAnd2Queue_CacheFile(MHD_Connection* conn, MgRequest* r)
{
    r->upload->closeFile();
    const QJsonObject d = QJsonDocument::fromJson(r->upload->descriptor).object();
    HttpQueuedRequest entry;
    entry.record = QSharedPointer<CTask_FormData_Mongoose>::create();
    CTask_FormData_Mongoose* t = entry.record.data();
    t->peer_ip = mgdetail::peerAddress(conn);
    t->url = d.value(QStringLiteral("url")).toString();
    t->method = d.value(QStringLiteral("method")).toString();
    t->query = fromJson(d.value(QStringLiteral("query")).toObject());
    t->headers = fromJson(d.value(QStringLiteral("headers")).toObject());
    t->user_agent = t->headers.contains(QStringLiteral("User-Agent"))
                        ? t->headers.value(QStringLiteral("User-Agent")).toString()
                        : new_uuid(0);
    t->content_type = t->headers.value(QStringLiteral("Content-Type")).toString();
    t->user_id = t->headers.value(QStringLiteral("User-ID")).toString();
    t->file_path = d.value(QStringLiteral("cache_file")).toString();
    r->upload.reset();
    suspendAndQueue(conn, r, std::move(entry));
    return MHD_YES;
}
