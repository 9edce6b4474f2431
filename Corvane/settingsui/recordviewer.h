#pragma once
// The record page of the settings dialog: the operation log (RECORD) and the
// I/O log (IO_RECORD) of RECORD.db, browsed by day. It only reads.
//
// The models read a day on the page's visits, a page of rows at a time, and
// hold no lock on the file between reads; a hidden page drops its rows. The
// day list and the rows are read on the page's record reader and shown when
// they come: the page never waits for a writer of the file. GUI thread only.

#include <QObject>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QStringList>

class QListWidget;
class QListWidgetItem;
class QTableView;
class RadioButtonGroup;
class RecordPageModel;
class RecordReader;

// Shows the operation log's columns in the order time, user name, user
// level, record text, record type, date; rows stay as they are.
class ColumnReorderProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ColumnReorderProxyModel(QObject* parent = nullptr);

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    // Headers follow the columns also while the table has no row.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static int sourceColumn(int proxyColumn);
    static int proxyColumn(int sourceColumn);
};

class RecordViewer : public QObject
{
    Q_OBJECT
public:
    enum Kind { OperationLog = 0, IOLog = 1 };

    // Builds the models on db's file (not selected yet) and shows the
    // operation log in view. The page connects kind's idClicked to
    // switchRecord and the list's itemClicked to updateRecord.
    RecordViewer(QSqlDatabase db, RadioButtonGroup* kind, QListWidget* dates, QTableView* view,
                 QObject* parent = nullptr);

    RecordPageModel* operationModel() const { return m_operations; }
    RecordPageModel* ioModel() const { return m_io; }
    ColumnReorderProxyModel* proxy() const { return m_proxy; }
    RecordReader* reader() const { return m_reader; }

    // A new visit of the page: the operation log on its newest day.
    void toRecord();
    // 0 the operation log, any other value the I/O log; fills the day list
    // (newest first) and shows its first day, once they are read.
    void switchRecord(int kind);
    // Shows the records of the item's day.
    void updateRecord(QListWidgetItem* item);
    // A read for the page (the day list or rows) has not been answered yet.
    bool isReading() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The columns of the shown log, as the page lays them out.
    void showColumns();
    void showDay(RecordPageModel* model, QListWidgetItem* item);
    void takeDays(quint64 ticket, const QStringList& days, const QString& error);
    RecordPageModel* modelOf(int kind) const;

    RecordReader* m_reader = nullptr;
    int m_dayStream = 0;
    // The day list asked for (0 for none) and the log it is for.
    quint64 m_daysTicket = 0;
    int m_daysKind = OperationLog;
    RadioButtonGroup* m_kind;
    QListWidget* m_dates;
    QTableView* m_view;
    RecordPageModel* m_operations = nullptr;
    RecordPageModel* m_io = nullptr;
    ColumnReorderProxyModel* m_proxy = nullptr;
};
