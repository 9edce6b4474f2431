#pragma once
// One day of one log of RECORD.db, newest first (time descending, the later
// row first among rows of the same time), read a page of rows at a time as
// the view scrolls on. Each page is one statement run to its end and
// finished, so no read lock stays on the file between pages: the writers of
// the file (the I/O log's thread, the GUI thread's operation records) never
// wait for the page, however long it stays open. The (date, recordtime)
// index gives each page in order, without sorting the day. It only reads.

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlDatabase>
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
    RecordPageModel(QSqlDatabase db, const QString& table, const QStringList& columns, QObject* parent = nullptr);

    QString tableName() const { return m_table; }
    // The day's first page; the rows shown before are dropped.
    void selectDay(const QString& date);
    // No rows and none to fetch (the rows' memory is released).
    void clear();
    // The last read's error; no error after a read that succeeded.
    QSqlError lastError() const { return m_error; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Horizontal headers set here; a column without one shows its name.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

private:
    // Where the day's reading stands: the rows with a time (newest first),
    // then those without one (older files), then the end.
    enum class Stage { Timed, Untimed, Done };

    // Reads up to `rows` rows after the last one read into `into`.
    bool readRows(int rows, QVector<QVector<QVariant>>* into);
    QString pageStatement() const;

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_timeColumn = -1;
    QHash<int, QVariant> m_headers;
    QString m_date;
    QVector<QVector<QVariant>> m_rows;
    Stage m_stage = Stage::Done;
    // The last row read: the next page starts after it.
    bool m_started = false;
    QVariant m_lastTime;
    qint64 m_lastRowId = 0;
    QSqlError m_error;
};
