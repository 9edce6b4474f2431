#pragma once
// One day of one log of RECORD.db, newest first (time descending, the later
// row first among rows of the same time), a page of rows at a time as the
// view scrolls on. The reads run on the record reader's thread: the model
// asks for the day's first page or the next one and shows the rows when they
// come, so the GUI thread never waits for a writer's lock on the file; an
// answer for a day no longer asked for (another day, the page hidden) is
// dropped. Each read finishes its statements, so no read lock stays on the
// file between pages. The (date, recordtime) index gives each page in order,
// without sorting the day. It only reads.

#include "recordreader.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlError>
#include <QStringList>
#include <QVector>

class RecordPageModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Rows read at a time.
    static constexpr int kPageRows = 256;

    // columns: the table's columns as the model shows them; they include
    // "date" and "recordtime".
    RecordPageModel(RecordReader* reader, const QString& table, const QStringList& columns,
                    QObject* parent = nullptr);

    QString tableName() const { return m_table; }
    // Drops the rows shown and asks for the day's first page.
    void selectDay(const QString& date);
    // No rows and none to fetch (the rows' memory is released); a read under
    // way is dropped.
    void clear();
    // A read asked for has not been answered yet.
    bool isReading() const { return m_ticket != 0; }
    // The last read's error; no error after a read that succeeded.
    QSqlError lastError() const { return m_error; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Horizontal headers set here; a column without one shows its name.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    // More rows of the day, and no read under way.
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

signals:
    // A read's answer is shown (its rows, or its error).
    void readFinished();

private:
    void askForPage();
    void takePage(quint64 ticket, const RecordPage& page);

    RecordReader* m_reader;
    int m_stream;
    QString m_table;
    QStringList m_columns;
    QHash<int, QVariant> m_headers;
    QString m_date;
    QVector<QVector<QVariant>> m_rows;
    RecordCursor m_cursor;
    // The read under way; 0 for none.
    quint64 m_ticket = 0;
    QSqlError m_error;
};
