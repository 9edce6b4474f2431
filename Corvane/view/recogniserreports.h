#pragma once
// What a recogniser reports while it judges on a worker thread (operation
// records, the published result of each ROI) is kept per view and reported on
// the GUI thread afterwards, in camera order, through the sinks in force: the
// same records in the same order as a judgement on the GUI thread gives.
// Recogniser: a class with the record sink and result publisher of
// CammerRecong (setRecordSink, recordSinkInUse, setResultPublisher,
// resultPublisherInUse, localResultCache).

#include "paramroi.h"
#include "parametermanager.h"

#include <QList>
#include <QPair>
#include <QString>

template <class Recogniser>
class RecogniserReports
{
public:
    struct Kept
    {
        QList<QPair<QString, QString>> records; // text, type
        QList<QPair<QString, param_roi>> results;
    };

    // GUI thread, around the judgement of a detect: the first open installs
    // the keeping sinks, the last close puts the previous ones back.
    static void open()
    {
        if (s_open++ > 0)
            return;
        s_record = Recogniser::recordSinkInUse();
        s_publish = Recogniser::resultPublisherInUse();
        Recogniser::setRecordSink([](const QString& text, const QString& type) {
            if (Kept* k = kept())
                k->records << qMakePair(text, type);
            else
                forwardRecord(text, type);
        });
        Recogniser::setResultPublisher([](const QString& key, const param_roi& rec) {
            if (Kept* k = kept())
                k->results << qMakePair(key, rec);
            else
                forwardResult(key, rec);
        });
    }
    static void close()
    {
        if (--s_open > 0)
            return;
        Recogniser::setRecordSink(s_record);
        Recogniser::setResultPublisher(s_publish);
        s_record = {};
        s_publish = {};
    }

    // Worker thread: the calling thread's reports go to `into` while alive.
    class Keep
    {
    public:
        explicit Keep(Kept* into) { kept() = into; }
        ~Keep() { kept() = nullptr; }
        Keep(const Keep&) = delete;
        Keep& operator=(const Keep&) = delete;
    };

    // GUI thread: reports what was kept, in the order it came.
    static void report(Kept& k)
    {
        for (const auto& r : qAsConst(k.records))
            forwardRecord(r.first, r.second);
        for (const auto& r : qAsConst(k.results))
            forwardResult(r.first, r.second);
        k.records.clear();
        k.results.clear();
    }

private:
    static Kept*& kept()
    {
        thread_local Kept* k = nullptr;
        return k;
    }
    // As the recogniser does it without a sink: the record writer's thread
    // stores it, the cycle does not wait for the disk.
    static void forwardRecord(const QString& text, const QString& type)
    {
        if (s_record)
            s_record(text, type);
        else
            ParameterManager::getInstance()->PostRunRecord({text}, type);
    }
    static void forwardResult(const QString& key, const param_roi& rec)
    {
        if (s_publish)
            s_publish(key, rec);
        else
            Recogniser::localResultCache().insert(key, rec);
    }

    static inline int s_open = 0;
    static inline typename Recogniser::RecordSink s_record;
    static inline typename Recogniser::ResultPublisher s_publish;
};
