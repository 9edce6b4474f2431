// The record page on a RECORD.db made by the parameter manager and filled by
// the sqlite3 tool: the day lists (newest first, undated rows left out, a
// date holding a quote), one day's rows newest first, the operation log's
// column order and a new visit after the I/O log.

#include "commonWidget.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "recordviewer.h"
#include "settingsfixture.h"
#include "sqlitetool.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

class TstRecordViewer : public QObject
{
    Q_OBJECT
private:
    SettingsFixture m_fixture;
    QWidget* m_page = nullptr;
    RadioButtonGroup* m_kind = nullptr;
    QListWidget* m_dates = nullptr;
    QTableView* m_view = nullptr;

    QString sql(const QString& statements) { return sqlitetool::sqlite(QDir::current().filePath("RECORD.db"), statements); }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < m_dates->count(); ++i)
            out << m_dates->item(i)->text();
        return out;
    }
    // The shown table's rows, one text per row of its visible columns.
    QStringList shownRows() const
    {
        QAbstractItemModel* m = m_view->model();
        while (m->canFetchMore(QModelIndex()))
            m->fetchMore(QModelIndex());
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                if (!m_view->isColumnHidden(c))
                    cells << m->index(r, c).data().toString();
            rows << cells.join('|');
        }
        return rows;
    }
    std::unique_ptr<RecordViewer> viewer()
    {
        return std::make_unique<RecordViewer>(ParameterManager::getInstance()->dbRecord, m_kind, m_dates, m_view);
    }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        gLan = 0;
        QVERIFY(m_fixture.setUpFolder("record view 'quoted'-XXXXXX"));
    }
    void cleanupTestCase() { m_fixture.tearDownFolder(); }

    void init()
    {
        m_fixture.startSettings();
        QVERIFY(QFile::exists("RECORD.db"));
        m_page = new QWidget;
        m_kind = new RadioButtonGroup(tr("记录内容"), {tr("运行记录"), tr("IO记录")}, m_page);
        m_dates = new QListWidget(m_page);
        m_view = new QTableView(m_page);
    }
    void cleanup()
    {
        delete m_page;
        m_fixture.stopSettings();
    }

    void proxyColumnMap_data()
    {
        QTest::addColumn<int>("proxy");
        QTest::addColumn<int>("source");
        QTest::newRow("time") << 0 << 0;
        QTest::newRow("user name") << 1 << 4;
        QTest::newRow("user level") << 2 << 1;
        QTest::newRow("text") << 3 << 2;
        QTest::newRow("type") << 4 << 3;
        QTest::newRow("date") << 5 << 5;
    }
    void proxyColumnMap()
    {
        QFETCH(int, proxy);
        QFETCH(int, source);
        QCOMPARE(sql("INSERT INTO RECORD VALUES ('10:00:00','admin level','text','set','alice','2024-05-01');"),
                 QString());
        auto v = viewer();
        v->toRecord();
        ColumnReorderProxyModel* p = v->proxy();
        QCOMPARE(p->rowCount(), 1);
        const QModelIndex pi = p->index(0, proxy);
        QCOMPARE(p->mapToSource(pi), v->operationModel()->index(0, source));
        QCOMPARE(p->mapFromSource(v->operationModel()->index(0, source)), pi);
        QCOMPARE(pi.data(), v->operationModel()->index(0, source).data());
        QCOMPARE(p->headerData(proxy, Qt::Horizontal), v->operationModel()->headerData(source, Qt::Horizontal));
    }

    void daysNewestFirstAndADayNewestFirst()
    {
        QCOMPARE(sql("INSERT INTO RECORD VALUES ('08:00:00','L','early','info','a','2024-05-01');"
                     "INSERT INTO RECORD VALUES ('09:30:00','L','later','info','b','2024-05-01');"
                     "INSERT INTO RECORD VALUES ('07:00:00','L','third day','set','c','2024-05-03');"
                     "INSERT INTO RECORD VALUES ('07:00:00','L','undated',NULL,NULL,NULL);"
                     "INSERT INTO RECORD VALUES ('07:00:00','L','empty date','info','d','');"
                     "INSERT INTO RECORD VALUES ('06:00:00','L','quoted day','info','e','2024-05-0''2');"
                     "INSERT INTO IO_RECORD VALUES ('2024-05-02','10:00:01','in 1 on');"
                     "INSERT INTO IO_RECORD VALUES ('2024-05-02','10:00:02','in 1 off');"
                     "INSERT INTO IO_RECORD VALUES ('2024-05-04','11:00:00','out 3 on');"
                     "INSERT INTO IO_RECORD VALUES (NULL,'11:00:00','undated');"),
                 QString());
        auto v = viewer();
        // Built, not yet read: the logs are selected on the first visit.
        QCOMPARE(v->operationModel()->rowCount(), 0);
        QCOMPARE(v->ioModel()->rowCount(), 0);
        v->toRecord();
        QCOMPARE(listed(), (QStringList{"2024-05-03", "2024-05-01", "2024-05-0'2"}));
        QCOMPARE(m_dates->currentRow(), 0);
        QCOMPARE(m_view->model(), v->proxy());
        QCOMPARE(shownRows(), QStringList{"07:00:00|c|L|third day"});

        v->updateRecord(m_dates->item(1));
        QCOMPARE(shownRows(), (QStringList{"09:30:00|b|L|later", "08:00:00|a|L|early"}));
        v->updateRecord(m_dates->item(2));
        QVERIFY(v->operationModel()->lastError().text().isEmpty());
        QCOMPARE(shownRows(), QStringList{"06:00:00|e|L|quoted day"});

        m_kind->setValue(RecordViewer::IOLog);
        v->switchRecord(RecordViewer::IOLog);
        QCOMPARE(m_view->model(), v->ioModel());
        QCOMPARE(listed(), (QStringList{"2024-05-04", "2024-05-02"}));
        QCOMPARE(shownRows(), QStringList{"11:00:00|out 3 on"});
        v->updateRecord(m_dates->item(1));
        QCOMPARE(shownRows(), (QStringList{"10:00:02|in 1 off", "10:00:01|in 1 on"}));
        QVERIFY(m_view->isColumnHidden(0) && !m_view->isColumnHidden(1) && !m_view->isColumnHidden(2));
        QCOMPARE(m_view->columnWidth(2), 1385);

        // A new visit opens on the operation log's newest day again.
        v->toRecord();
        QCOMPARE(m_kind->getValue(), int(RecordViewer::OperationLog));
        QCOMPARE(m_view->model(), v->proxy());
        QCOMPARE(listed().first(), QString("2024-05-03"));
        QCOMPARE(shownRows(), QStringList{"07:00:00|c|L|third day"});
        QVERIFY(!m_view->isColumnHidden(3) && m_view->isColumnHidden(4) && m_view->isColumnHidden(5));
        QCOMPARE(m_view->columnWidth(3), 1200);
    }

    void noDatedRecordShowsAnEmptyTable()
    {
        QCOMPARE(sql("INSERT INTO IO_RECORD VALUES (NULL,'11:00:00','undated');"
                     "INSERT INTO IO_RECORD VALUES ('','11:00:01','empty');"),
                 QString());
        auto v = viewer();
        m_kind->setValue(RecordViewer::IOLog);
        v->switchRecord(RecordViewer::IOLog);
        QVERIFY(listed().isEmpty());
        QCOMPARE(shownRows(), QStringList());
        v->updateRecord(nullptr);
        QCOMPARE(shownRows(), QStringList());
    }

    void headers()
    {
        auto v = viewer();
        v->toRecord();
        QAbstractItemModel* p = v->proxy();
        QCOMPARE(p->headerData(0, Qt::Horizontal).toString(), lanStr(288));
        QCOMPARE(p->headerData(2, Qt::Horizontal).toString(), lanStr(289));
        QCOMPARE(p->headerData(3, Qt::Horizontal).toString(), lanStr(290));
        QCOMPARE(p->headerData(1, Qt::Horizontal).toString(), RecordViewer::tr("用户名"));
        QCOMPARE(v->ioModel()->headerData(2, Qt::Horizontal).toString(), lanStr(290));
    }
};

QTEST_MAIN(TstRecordViewer)
#include "tst_recordviewer.moc"
