#pragma once
// The turns a counter writer refused, as it reports them from its thread.
// What the handler fills is shared with it, so a report that comes while the
// test ends touches nothing gone.

#include "countwriter.h"

#include <QList>
#include <QMutex>

#include <memory>

class RefusedTurns
{
public:
    explicit RefusedTurns(CountWriter& writer) : m_kept(std::make_shared<Kept>())
    {
        writer.setRefusedHandler([kept = m_kept](quint64 turn) {
            QMutexLocker lock(&kept->mutex);
            kept->turns << turn;
        });
    }
    QList<quint64> turns() const
    {
        QMutexLocker lock(&m_kept->mutex);
        return m_kept->turns;
    }

private:
    struct Kept
    {
        QMutex mutex;
        QList<quint64> turns;
    };
    std::shared_ptr<Kept> m_kept;
};
