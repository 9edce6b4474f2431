#include "originalpictures.h"

#include <QStorageInfo>
#include <QtDebug>

namespace {
constexpr qint64 kWaitingBytes = 64 * 1024 * 1024;
} // namespace

OriginalPictures& OriginalPictures::instance()
{
    // Never destroyed (see the header): its thread may be held at the exit.
    static OriginalPictures* pictures = new OriginalPictures;
    return *pictures;
}

OriginalPictures::OriginalPictures()
    : m_queue("original-pictures", kWaitingBytes, [](quint64 dropped) {
        qWarning() << "save mode:" << dropped << "original pictures dropped while the disk did not take them";
    })
{
    m_queue.enrol(QStringLiteral("original pictures"));
}

bool OriginalPictures::post(qint64 bytes, std::function<void()> write)
{
    return m_queue.post(bytes, std::move(write));
}

qint64 OriginalPictures::freeBytes(const QString& path)
{
    if (!m_measureAsked.exchange(true)) {
        const bool handedOver = m_queue.post(0, [this, path] {
            m_measureAsked = false;
            const QStorageInfo disk(path);
            m_freeBytes = disk.isValid() ? disk.bytesAvailable() : -1;
        });
        if (!handedOver)
            m_measureAsked = false;
    }
    return m_freeBytes.load();
}
