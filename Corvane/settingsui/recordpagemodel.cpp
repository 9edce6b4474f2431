#include "recordpagemodel.h"

#include <QSqlQuery>

RecordPageModel::RecordPageModel(QSqlDatabase db, const QString& table, const QStringList& columns, QObject* parent)
    : QAbstractTableModel(parent), m_db(db), m_table(table), m_columns(columns),
      m_timeColumn(int(columns.indexOf(QStringLiteral("recordtime"))))
{
}

void RecordPageModel::selectDay(const QString& date)
{
    beginResetModel();
    m_rows = QVector<QVector<QVariant>>();
    m_date = date;
    m_stage = Stage::Timed;
    m_started = false;
    readRows(kPageRows, &m_rows);
    endResetModel();
}

void RecordPageModel::clear()
{
    beginResetModel();
    m_rows = QVector<QVector<QVariant>>();
    m_stage = Stage::Done;
    m_error = QSqlError();
    endResetModel();
}

QString RecordPageModel::pageStatement() const
{
    QString after;
    QString order;
    if (m_stage == Stage::Timed) {
        // "recordtime <= ?" bounds the index range; the rest skips the rows
        // of the last time that were read already.
        after = m_started ? QStringLiteral("recordtime <= ? AND (recordtime < ? OR rowid < ?)")
                          : QStringLiteral("recordtime IS NOT NULL");
        order = QStringLiteral("recordtime DESC, rowid DESC");
    } else {
        after = m_started ? QStringLiteral("recordtime IS NULL AND rowid < ?") : QStringLiteral("recordtime IS NULL");
        order = QStringLiteral("rowid DESC");
    }
    return QStringLiteral("SELECT rowid, %1 FROM %2 WHERE date = ? AND %3 ORDER BY %4 LIMIT ?")
        .arg(m_columns.join(QStringLiteral(", ")), m_table, after, order);
}

bool RecordPageModel::readRows(int rows, QVector<QVector<QVariant>>* into)
{
    if (!m_db.isOpen() && !m_db.open()) {
        m_error = m_db.lastError();
        m_stage = Stage::Done;
        return false;
    }
    const int wanted = into->size() + rows;
    while (m_stage != Stage::Done && into->size() < wanted) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        const int asked = wanted - into->size();
        bool ok = q.prepare(pageStatement());
        q.addBindValue(m_date);
        if (m_started && m_stage == Stage::Timed) {
            q.addBindValue(m_lastTime);
            q.addBindValue(m_lastTime);
        }
        if (m_started)
            q.addBindValue(m_lastRowId);
        q.addBindValue(asked);
        ok = ok && q.exec();
        if (!ok) {
            m_error = q.lastError();
            m_stage = Stage::Done;
            return false;
        }
        int got = 0;
        while (q.next()) {
            QVector<QVariant> row(m_columns.size());
            for (int c = 0; c < row.size(); ++c)
                row[c] = q.value(c + 1);
            m_lastRowId = q.value(0).toLongLong();
            m_lastTime = row.value(m_timeColumn);
            m_started = true;
            into->append(row);
            ++got;
        }
        // The statement ends here, and with it the read lock.
        q.finish();
        if (got < asked) {
            m_stage = m_stage == Stage::Timed ? Stage::Untimed : Stage::Done;
            m_started = false;
        }
    }
    m_error = QSqlError();
    return true;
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
    return !parent.isValid() && m_stage != Stage::Done;
}

void RecordPageModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    QVector<QVector<QVariant>> page;
    readRows(kPageRows, &page);
    if (page.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + page.size() - 1);
    m_rows += page;
    endInsertRows();
}
