#include "packagecheck.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <limits>

#include <zlib.h>

namespace {

constexpr int kTarBlock = 512;
// How much of the file is read, and inflated, at a time.
constexpr int kPieceBytes = 256 * 1024;

// The tar listing, given the archive's bytes in order and in pieces of any
// size.
class TarListing
{
public:
    // False once the listing is broken (problem says how).
    bool take(const char* data, qint64 size)
    {
        while (size > 0 && !m_end && m_problem.isEmpty()) {
            const bool wholeDataBlocks = m_partial.isEmpty() && m_dataBlocks > 0 && size >= kTarBlock;
            const qint64 used = wholeDataBlocks ? skipData(size) : takeBlock(data, size);
            data += used;
            size -= used;
        }
        return m_problem.isEmpty();
    }

    // The end-of-archive blocks have come.
    bool atEnd() const { return m_end; }
    const QString& problem() const { return m_problem; }
    qint64 blocks() const { return m_blocks; }

private:
    // Whole data blocks of the current member straight from the piece.
    qint64 skipData(qint64 size)
    {
        const qint64 whole = std::min(size / kTarBlock, m_dataBlocks);
        m_dataBlocks -= whole;
        m_blocks += whole;
        return whole * kTarBlock;
    }

    // Collects one block, across pieces, and reads it once it is whole.
    qint64 takeBlock(const char* data, qint64 size)
    {
        const qint64 used = std::min<qint64>(size, kTarBlock - m_partial.size());
        m_partial.append(data, int(used));
        if (m_partial.size() < kTarBlock)
            return used;
        ++m_blocks;
        if (m_dataBlocks > 0)
            --m_dataBlocks;
        else
            readHeader(m_partial);
        m_partial.clear();
        return used;
    }

    void readHeader(const QByteArray& block)
    {
        if (std::all_of(block.begin(), block.end(), [](char c) { return c == 0; })) {
            // Two zero blocks end the archive; one alone is a cut.
            m_end = ++m_zeroBlocks == 2;
            return;
        }
        if (m_zeroBlocks > 0) {
            m_problem = QStringLiteral("a lone zero block before block %1").arg(m_blocks);
            return;
        }
        if (!checksumMatches(block)) {
            m_problem = QStringLiteral("header checksum wrong at block %1").arg(m_blocks);
            return;
        }
        qint64 size = 0;
        if (!sizeOf(block, &size)) {
            m_problem = QStringLiteral("member size unreadable at block %1").arg(m_blocks);
            return;
        }
        // Links, devices, folders and pipes carry no data whatever their size says.
        const char type = block.at(156);
        const bool carriesData = type < '1' || type > '6';
        m_dataBlocks = carriesData ? (size + kTarBlock - 1) / kTarBlock : 0;
    }

    // The sum of the header's bytes with its checksum field taken as blanks,
    // unsigned or (as some old writers made it) signed.
    static bool checksumMatches(const QByteArray& block)
    {
        qint64 stored = 0;
        if (!octal(block.mid(148, 8), &stored))
            return false;
        qint64 unsignedSum = 0;
        qint64 signedSum = 0;
        for (int i = 0; i < kTarBlock; ++i) {
            const char c = i >= 148 && i < 156 ? ' ' : block.at(i);
            unsignedSum += uchar(c);
            signedSum += static_cast<signed char>(c);
        }
        return stored == unsignedSum || stored == signedSum;
    }

    // The size field: octal digits, or base 256 when its first bit is set.
    static bool sizeOf(const QByteArray& block, qint64* size)
    {
        const QByteArray field = block.mid(124, 12);
        if (!(uchar(field.at(0)) & 0x80))
            return octal(field, size);
        if (uchar(field.at(0)) & 0x40)
            return false;
        qint64 value = uchar(field.at(0)) & 0x3f;
        for (int i = 1; i < field.size(); ++i) {
            if (value > (std::numeric_limits<qint64>::max() >> 8))
                return false;
            value = (value << 8) | uchar(field.at(i));
        }
        *size = value;
        return true;
    }

    // Octal digits after optional blanks, ended by a blank, a zero byte or the field's end.
    static bool octal(const QByteArray& field, qint64* value)
    {
        int i = 0;
        while (i < field.size() && field.at(i) == ' ')
            ++i;
        qint64 v = 0;
        int digits = 0;
        for (; i < field.size() && field.at(i) >= '0' && field.at(i) <= '7'; ++i, ++digits)
            v = v * 8 + (field.at(i) - '0');
        if (digits == 0 || (i < field.size() && field.at(i) != ' ' && field.at(i) != '\0'))
            return false;
        *value = v;
        return true;
    }

    QByteArray m_partial;
    qint64 m_dataBlocks = 0;
    qint64 m_blocks = 0;
    int m_zeroBlocks = 0;
    bool m_end = false;
    QString m_problem;
};

// A gzip stream, given the file's bytes in order; what it inflates goes to
// the sink, which may refuse it.
class GzipStream
{
public:
    using Sink = std::function<bool(const char*, qint64)>;

    explicit GzipStream(Sink sink) : m_sink(std::move(sink)), m_out(kPieceBytes, Qt::Uninitialized)
    {
        // 16 + the largest window: gzip members only, their trailers checked.
        m_ready = inflateInit2(&m_z, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipStream() { inflateEnd(&m_z); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // False once the stream is broken or the sink refused (problem says how).
    bool take(const char* data, qint64 size)
    {
        if (!m_ready) {
            m_problem = QStringLiteral("zlib could not be set up");
            return false;
        }
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_z.avail_in = uInt(size);
        while (m_z.avail_in > 0) {
            if (m_memberEnded) {
                // Only another member may follow a member's trailer.
                inflateReset(&m_z);
                m_memberEnded = false;
            }
            if (!inflatePiece())
                return false;
        }
        return true;
    }

    // The last member ended with a matching trailer.
    bool atEnd() const { return m_memberEnded; }
    const QString& problem() const { return m_problem; }
    bool sinkRefused() const { return m_sinkRefused; }

private:
    bool inflatePiece()
    {
        m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
        m_z.avail_out = uInt(m_out.size());
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        const qint64 produced = m_out.size() - qint64(m_z.avail_out);
        if (produced > 0 && !m_sink(m_out.constData(), produced)) {
            m_sinkRefused = true;
            return false;
        }
        if (rc == Z_STREAM_END) {
            m_memberEnded = true;
            return true;
        }
        if (rc == Z_OK || (rc == Z_BUF_ERROR && m_z.avail_in == 0))
            return true;
        m_problem = QString::fromLatin1(m_z.msg ? m_z.msg : "inflate failed") +
                    QStringLiteral(" after %1 bytes").arg(m_z.total_in);
        return false;
    }

    Sink m_sink;
    z_stream m_z{};
    bool m_ready = false;
    bool m_memberEnded = false;
    bool m_sinkRefused = false;
    QString m_problem;
    QByteArray m_out;
};

PackageCheck::Result verdict(PackageCheck::Verdict v, const char* format, const QString& detail)
{
    return PackageCheck::Result{v, QString::fromLatin1(format), detail};
}

// Feeds the file's pieces to read, as long as it takes them.
PackageCheck::Result readFile(const QString& path, const std::atomic<bool>* stop,
                              const std::function<bool(const char*, qint64)>& read, bool* refused)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return verdict(PackageCheck::Verdict::Unreadable, "", file.errorString());
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    for (;;) {
        if (stop && stop->load())
            return verdict(PackageCheck::Verdict::Stopped, "", QStringLiteral("stopped"));
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            return verdict(PackageCheck::Verdict::Unreadable, "", file.errorString());
        if (n == 0)
            break;
        if (!read(piece.constData(), n)) {
            *refused = true;
            break;
        }
    }
    return PackageCheck::Result{};
}

bool holdsGzip(PackageKind kind)
{
    return kind == PackageKind::Gzip || kind == PackageKind::TarGzip;
}

bool holdsTar(PackageKind kind)
{
    return kind == PackageKind::Tar || kind == PackageKind::TarGzip;
}

} // namespace

PackageCheck::Result PackageCheck::check(const QString& path, PackageKind kind, const std::atomic<bool>* stop)
{
    if (!holdsGzip(kind) && !holdsTar(kind))
        return Result{};
    TarListing tar;
    // What a gzip holds goes on to the listing when it is a tar.
    const auto toTar = [&tar](const char* data, qint64 size) { return tar.atEnd() || tar.take(data, size); };
    const auto anything = [](const char*, qint64) { return true; };
    GzipStream gzip(holdsTar(kind) ? GzipStream::Sink(toTar) : GzipStream::Sink(anything));
    bool refused = false;
    const Result read = holdsGzip(kind)
                            ? readFile(path, stop, [&](const char* d, qint64 n) { return gzip.take(d, n); }, &refused)
                            : readFile(path, stop, toTar, &refused);
    if (!read.whole())
        return read;
    if (refused) {
        const bool tarBroken = !holdsGzip(kind) || gzip.sinkRefused();
        return tarBroken ? verdict(Verdict::Damaged, "tar", tar.problem())
                         : verdict(Verdict::Damaged, "gzip", gzip.problem());
    }
    if (holdsGzip(kind) && !gzip.atEnd())
        return verdict(Verdict::Cut, "gzip", QStringLiteral("the stream ends before its trailer"));
    if (holdsTar(kind) && !tar.atEnd())
        return verdict(Verdict::Cut, "tar",
                       QStringLiteral("the listing ends after %1 blocks, before its end-of-archive blocks")
                           .arg(tar.blocks()));
    return Result{};
}
