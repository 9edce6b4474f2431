#include "iologwriter.h"

#include "parametermanager.h"

#include <QAtomicInt>

namespace {
QAtomicInt g_writers;
}

IoLogWriter::IoLogWriter(Sink sink, RecordQueue::Limits limits)
{
    const QString connection = QStringLiteral("iolog_writer_%1").arg(g_writers.fetchAndAddRelaxed(1));
    if (!sink) {
        sink = [connection](const QList<RecordBatch>& batches) {
            return ParameterManager::InsertIORecordOn(connection, batches);
        };
    }
    m_queue = std::make_unique<RecordQueue>(
        QStringLiteral("I/O records"), "io-records", std::move(sink),
        [connection] { ParameterManager::closeIORecordConnection(connection); }, limits);
}

IoLogWriter::~IoLogWriter() = default;

void IoLogWriter::post(const QStringList& rows, const QDateTime& when)
{
    m_queue->post(RecordBatch{rows, when, QString(), RecordAccount(), nullptr});
}

void IoLogWriter::drain()
{
    m_queue->drain();
}
