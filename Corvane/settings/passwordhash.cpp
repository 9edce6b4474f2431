#include "passwordhash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {
const QString kHashPrefix = QStringLiteral("pbkdf2:");
constexpr int kHashIterations = 4096;

QByteArray hashWithSalt(const QString& clear, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, clear.toUtf8(), salt,
                                              iterations, 32);
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct ParsedHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parseHash(const QString& text, ParsedHash& out)
{
    // pbkdf2:<iterations>:<salt hex>:<hash hex>
    static const QRegularExpression re(
        QStringLiteral("^pbkdf2:([0-9]{1,7}):([0-9a-f]{16,32}):([0-9a-f]{64})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    out.iterations = m.captured(1).toInt();
    if (out.iterations <= 0)
        return false;
    out.salt = QByteArray::fromHex(m.captured(2).toLatin1());
    out.hash = QByteArray::fromHex(m.captured(3).toLatin1());
    return true;
}
} // namespace

namespace PasswordHash {

QString make(const QString& clearText)
{
    QByteArray salt(8, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < salt.size(); ++i)
        salt[i] = char(rng->bounded(256));
    const QByteArray h = hashWithSalt(clearText, salt, kHashIterations);
    return kHashPrefix + QString::number(kHashIterations) + QLatin1Char(':')
           + QString::fromLatin1(salt.toHex()) + QLatin1Char(':') + QString::fromLatin1(h.toHex());
}

bool isHash(const QString& text)
{
    ParsedHash h;
    return parseHash(text, h);
}

bool check(const QString& entered, const QString& stored)
{
    ParsedHash h;
    if (parseHash(stored, h)) {
        // The count comes from the file: only the one this program writes is
        // computed, so a changed count cannot hold the caller for seconds.
        if (h.iterations != kHashIterations)
            return false;
        return constantTimeEqual(hashWithSalt(entered, h.salt, h.iterations), h.hash);
    }
    // Older clear-text password: compare digests so neither text is compared directly.
    const QByteArray a = QCryptographicHash::hash(entered.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256);
    return constantTimeEqual(a, b);
}

} // namespace PasswordHash
