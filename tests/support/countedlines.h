#pragma once
// For its life, the information lines that begin with one of the given
// prefixes (the traffic log of a flood that a case makes on purpose) are
// counted, not shown; every other message, and a warning whatever its text,
// goes on to the handler installed before. QtTest stops showing messages
// after its limit for the whole run (-maxwarnings), so a flood shown line by
// line would hide every warning after it, in that case and in the later ones.
// With `keep` the lines are kept for the case to read (lines()). Lines may
// come from any thread.

#include <QAtomicInt>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <array>

class CountedInfoLines
{
public:
    static constexpr int kMaxPrefixes = 4;

    explicit CountedInfoLines(const QStringList& prefixes, bool keep = false)
    {
        Q_ASSERT(prefixes.size() <= kMaxPrefixes);
        s_prefixes = prefixes.mid(0, kMaxPrefixes);
        for (QAtomicInt& n : s_counts)
            n.storeRelaxed(0);
        {
            QMutexLocker lock(&s_keptMutex);
            s_keep = keep;
            s_kept.clear();
        }
        s_previous = qInstallMessageHandler(filter);
    }
    ~CountedInfoLines() { qInstallMessageHandler(s_previous); }
    CountedInfoLines(const CountedInfoLines&) = delete;
    CountedInfoLines& operator=(const CountedInfoLines&) = delete;

    // How many lines with that prefix came so far.
    int count(const QString& prefix) const
    {
        const int i = s_prefixes.indexOf(prefix);
        return i < 0 ? 0 : s_counts[size_t(i)].loadAcquire();
    }
    // The lines kept so far, in order.
    QStringList lines() const
    {
        QMutexLocker lock(&s_keptMutex);
        return s_kept;
    }

private:
    static void filter(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtInfoMsg || type == QtDebugMsg) {
            for (int i = 0; i < s_prefixes.size(); ++i) {
                if (text.startsWith(s_prefixes.at(i))) {
                    s_counts[size_t(i)].ref();
                    QMutexLocker lock(&s_keptMutex);
                    if (s_keep)
                        s_kept << text;
                    return;
                }
            }
        }
        s_previous(type, context, text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_prefixes;
    static inline std::array<QAtomicInt, kMaxPrefixes> s_counts{};
    static inline QMutex s_keptMutex; // s_keep, s_kept
    static inline bool s_keep = false;
    static inline QStringList s_kept;
};
