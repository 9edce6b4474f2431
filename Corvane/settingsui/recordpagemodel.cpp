#include "recordpagemodel.h"

#include <QDebug>

RecordPageModel::RecordPageModel(RecordReader* reader, const QString& table, const QStringList& columns,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_reader(reader), m_stream(reader->newStream()), m_table(table),
      m_columns(columns)
{
    m_cursor.stage = RecordCursor::Stage::Done;
    connect(m_reader, &RecordReader::pageRead, this, &RecordPageModel::takePage);
}

void RecordPageModel::selectDay(const QString& date)
{
    beginResetModel();
    m_rows = QVector<QVector<QVariant>>();
    m_date = date;
    m_cursor = RecordCursor();
    m_error = QSqlError();
    endResetModel();
    askForPage();
}

void RecordPageModel::clear()
{
    beginResetModel();
    m_rows = QVector<QVector<QVariant>>();
    m_cursor.stage = RecordCursor::Stage::Done;
    m_ticket = 0;
    m_reader->cancel(m_stream);
    m_error = QSqlError();
    endResetModel();
}

void RecordPageModel::askForPage()
{
    RecordPageRequest request;
    request.table = m_table;
    request.columns = m_columns;
    request.date = m_date;
    request.cursor = m_cursor;
    request.rows = kPageRows;
    m_ticket = m_reader->readPage(m_stream, request);
}

void RecordPageModel::takePage(quint64 ticket, const RecordPage& page)
{
    if (ticket != m_ticket)
        return;
    m_ticket = 0;
    m_cursor = page.cursor;
    m_error = page.error;
    if (m_error.isValid())
        qWarning().noquote() << "records of" << m_table << m_date << "not read:" << m_error.text();
    if (!page.rows.isEmpty()) {
        beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + page.rows.size() - 1);
        m_rows += page.rows;
        endInsertRows();
    }
    emit readFinished();
}

int RecordPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int RecordPageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant RecordPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_rows.at(index.row()).at(index.column());
}

QVariant RecordPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return m_headers.value(section, m_columns.at(section));
}

bool RecordPageModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers.insert(section, value);
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool RecordPageModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_cursor.stage != RecordCursor::Stage::Done && m_ticket == 0;
}

void RecordPageModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        askForPage();
}
