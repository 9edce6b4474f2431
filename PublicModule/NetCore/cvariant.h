#pragma once
// Holder of at most one value behind a mutex: a value replaced on one thread
// is copied out on another without a torn read, and "no value" needs no
// sentinel.

#include <QList>
#include "netmutex.h"


template <typename T>
class CVariant
{
public:
    CVariant() = default;
    CVariant(const CVariant& other) : m_values(other.copyList()) {}
    CVariant& operator=(const CVariant& other)
    {
        if (this != &other) {
            const QList<T> values = other.copyList();
            NetMutexLocker lock(&m_mutex);
            m_values = values;
        }
        return *this;
    }
    ~CVariant() { m_values.clear(); }

    void setValue(const T& value)
    {
        NetMutexLocker lock(&m_mutex);
        m_values.clear();
        m_values.append(value);
    }
    // A default value when empty; callers test isEmpty() first.
    T getValue() const
    {
        NetMutexLocker lock(&m_mutex);
        return m_values.isEmpty() ? T() : m_values.first();
    }
    void clear()
    {
        NetMutexLocker lock(&m_mutex);
        m_values.clear();
    }
    bool isEmpty() const
    {
        NetMutexLocker lock(&m_mutex);
        return m_values.isEmpty();
    }
    // The held list (no element or one), for callers that lock it in order
    // with another mutex.
    NetMutex& mutex() const { return m_mutex; }
    const QList<T>& listLocked() const { return m_values; }

private:
    QList<T> copyList() const
    {
        NetMutexLocker lock(&m_mutex);
        return m_values;
    }

    QList<T> m_values;
    mutable NetMutex m_mutex;
};
