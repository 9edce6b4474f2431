#pragma once
// The record page of the settings dialog: the operation log (RECORD) and the
// I/O log (IO_RECORD) of RECORD.db, browsed by day. It only reads.
//
// The models are selected on the page's first visit, not when the dialog is
// built: a large I/O log is never sorted at start-up. GUI thread only, on the
// parameter manager's connection to RECORD.db.

#include <QObject>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>

class QListWidget;
class QListWidgetItem;
class QSqlTableModel;
class QTableView;
class RadioButtonGroup;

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

    // Builds the models on db (not selected yet) and shows the operation log
    // in view. The page connects kind's idClicked to switchRecord and the
    // list's itemClicked to updateRecord.
    RecordViewer(QSqlDatabase db, RadioButtonGroup* kind, QListWidget* dates, QTableView* view,
                 QObject* parent = nullptr);

    QSqlTableModel* operationModel() const { return m_operations; }
    QSqlTableModel* ioModel() const { return m_io; }
    ColumnReorderProxyModel* proxy() const { return m_proxy; }

    // A new visit of the page: the operation log on its newest day.
    void toRecord();
    // 0 the operation log, any other value the I/O log; fills the day list
    // (newest first) and shows its first day.
    void switchRecord(int kind);
    // Shows the records of the item's day.
    void updateRecord(QListWidgetItem* item);

private:
    // The columns of the shown log, as the page lays them out.
    void showColumns();
    void showDay(QSqlTableModel* model, QListWidgetItem* item);
    // The filter that selects exactly one day, the date as an SQL literal.
    QString dayFilter(const QString& date) const;

    QSqlDatabase m_db;
    RadioButtonGroup* m_kind;
    QListWidget* m_dates;
    QTableView* m_view;
    QSqlTableModel* m_operations = nullptr;
    QSqlTableModel* m_io = nullptr;
    ColumnReorderProxyModel* m_proxy = nullptr;
};
