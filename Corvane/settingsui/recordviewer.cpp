#include "recordviewer.h"

#include "accountmanager.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "recordpagemodel.h"
#include "recordreader.h"

#include <QDebug>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <iterator>

namespace {
// Proxy column -> operation-log column: time, user name, user level, text, type, date.
constexpr int kSourceOfProxy[] = {0, 4, 1, 2, 3, 5};
constexpr int kColumns = 6;

const QString kOperationTable = QStringLiteral("RECORD");
const QString kIOTable = QStringLiteral("IO_RECORD");

// A column as the page lays it out, and the texts its cells must show whole
// whatever the language (the user levels, the name of nobody logged in).
struct ColumnWidth
{
    int column;
    int width;
    QStringList texts = {};
};

// The width a column needs to show text whole in the view's font, with the
// margins the style keeps around an item's text and the grid line the table
// draws inside the column.
int cellWidth(const QTableView* view, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    const int grid = view->showGrid() ? 1 : 0;
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width() + grid;
}

// What a column needs: its header, and each text it must show.
int neededWidth(const QTableView* view, const ColumnWidth& w)
{
    int needed = view->horizontalHeader()->sectionSizeHint(w.column);
    for (const QString& text : w.texts)
        needed = qMax(needed, cellWidth(view, text));
    return needed;
}

// Each column as wide as the page lays it out, or as its header and its
// texts need where that is more (the texts of other languages run longer
// than the Chinese ones); the record text, the last column, gives up what
// the others take, so that the columns keep the page's width.
void setWidths(QTableView* view, std::initializer_list<ColumnWidth> widths)
{
    int taken = 0;
    for (auto w = widths.begin(); w != widths.end(); ++w) {
        if (std::next(w) == widths.end()) {
            // Never narrower than it needs, even if the others took more.
            view->setColumnWidth(w->column, qMax(w->width - taken, neededWidth(view, *w)));
            break;
        }
        const int width = qMax(w->width, neededWidth(view, *w));
        taken += width - w->width;
        view->setColumnWidth(w->column, width);
    }
}

void showColumnSet(QTableView* view, std::initializer_list<int> shown)
{
    for (int c = 0; c < kColumns; ++c)
        view->setColumnHidden(c, std::find(shown.begin(), shown.end(), c) == shown.end());
}
} // namespace

// ---------------------------------------------------------------- proxy

ColumnReorderProxyModel::ColumnReorderProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
}

int ColumnReorderProxyModel::sourceColumn(int proxyColumn)
{
    return proxyColumn >= 0 && proxyColumn < kColumns ? kSourceOfProxy[proxyColumn] : proxyColumn;
}

int ColumnReorderProxyModel::proxyColumn(int sourceColumn)
{
    for (int p = 0; p < kColumns; ++p)
        if (kSourceOfProxy[p] == sourceColumn)
            return p;
    return sourceColumn;
}

QModelIndex ColumnReorderProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return QModelIndex();
    return sourceModel()->index(proxyIndex.row(), sourceColumn(proxyIndex.column()));
}

QModelIndex ColumnReorderProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    return index(sourceIndex.row(), proxyColumn(sourceIndex.column()));
}

QVariant ColumnReorderProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && sourceModel())
        return sourceModel()->headerData(sourceColumn(section), orientation, role);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------- viewer

RecordViewer::RecordViewer(QSqlDatabase db, RadioButtonGroup* kind, QListWidget* dates, QTableView* view,
                           QObject* parent)
    : QObject(parent), m_kind(kind), m_dates(dates), m_view(view)
{
    // Made first, so that it is gone, its thread ended, before the models.
    m_reader = new RecordReader(db.databaseName(), this);
    m_dayStream = m_reader->newStream();
    connect(m_reader, &RecordReader::daysRead, this, &RecordViewer::takeDays);
    m_operations = new RecordPageModel(m_reader, kOperationTable,
                                       {QStringLiteral("recordtime"), QStringLiteral("recordpassword"),
                                        QStringLiteral("remarks"), QStringLiteral("recordtype"),
                                        QStringLiteral("accountName"), QStringLiteral("date")},
                                       this);
    m_operations->setHeaderData(0, Qt::Horizontal, lanStr(288));
    m_operations->setHeaderData(1, Qt::Horizontal, lanStr(289));
    m_operations->setHeaderData(2, Qt::Horizontal, lanStr(290));
    m_operations->setHeaderData(4, Qt::Horizontal, tr("用户名"));
    m_proxy = new ColumnReorderProxyModel(this);
    m_proxy->setSourceModel(m_operations);

    m_io = new RecordPageModel(
        m_reader, kIOTable, {QStringLiteral("date"), QStringLiteral("recordtime"), QStringLiteral("remarks")}, this);
    m_io->setHeaderData(1, Qt::Horizontal, lanStr(288));
    m_io->setHeaderData(2, Qt::Horizontal, lanStr(290));

    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->setModel(m_proxy);
    m_view->installEventFilter(this);
    showColumns();
}

bool RecordViewer::eventFilter(QObject* watched, QEvent* event)
{
    // Every visit selects its day again: the rows of a hidden page are
    // not kept.
    if (watched == m_view && event->type() == QEvent::Hide) {
        m_daysTicket = 0;
        m_reader->cancel(m_dayStream);
        m_operations->clear();
        m_io->clear();
    }
    return QObject::eventFilter(watched, event);
}

void RecordViewer::showColumns()
{
    // A select resets the header: the columns are set again after each one.
    if (m_view->model() == m_proxy) {
        showColumnSet(m_view, {0, 1, 2, 3});
        // A record made while nobody was logged in names nobody as its user
        // and as its level.
        setWidths(m_view, {{0, 120},
                           {1, 125, {AccountManager::noneName()}},
                           {2, 125, AccountManager::recordLevelNames()},
                           {3, 1200}});
    } else {
        showColumnSet(m_view, {1, 2});
        setWidths(m_view, {{1, 175}, {2, 1385}});
    }
}

void RecordViewer::toRecord()
{
    const bool blocked = m_kind->blockSignals(true);
    m_kind->setValue(OperationLog);
    m_kind->blockSignals(blocked);
    switchRecord(OperationLog);
}

RecordPageModel* RecordViewer::modelOf(int kind) const
{
    return kind == OperationLog ? m_operations : m_io;
}

void RecordViewer::switchRecord(int kind)
{
    QAbstractItemModel* shown = kind == OperationLog ? static_cast<QAbstractItemModel*>(m_proxy) : m_io;
    if (m_view->model() != shown)
        m_view->setModel(shown);
    // Until the days come, neither the other log's days nor an older read
    // of this log's rows is shown.
    m_dates->clear();
    modelOf(kind)->clear();
    showColumns();
    m_daysKind = kind;
    m_daysTicket = m_reader->readDays(m_dayStream, modelOf(kind)->tableName());
}

void RecordViewer::takeDays(quint64 ticket, const QStringList& days, const QString& error)
{
    if (ticket != m_daysTicket)
        return;
    m_daysTicket = 0;
    if (!error.isEmpty())
        qWarning().noquote() << "days of" << modelOf(m_daysKind)->tableName() << "not read:" << error;
    // The list shows the newest first.
    for (const QString& d : days)
        m_dates->insertItem(0, d);
    // No dated record: an empty table rather than every undated row.
    if (m_dates->count() == 0)
        return;
    m_dates->setCurrentRow(0);
    showDay(modelOf(m_daysKind), m_dates->currentItem());
}

void RecordViewer::updateRecord(QListWidgetItem* item)
{
    showDay(modelOf(m_kind->getValue() == IOLog ? IOLog : OperationLog), item);
}

bool RecordViewer::isReading() const
{
    return m_daysTicket != 0 || m_operations->isReading() || m_io->isReading();
}

void RecordViewer::showDay(RecordPageModel* model, QListWidgetItem* item)
{
    if (!item)
        return;
    model->selectDay(item->text());
    showColumns();
}
