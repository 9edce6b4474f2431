// The record page on a RECORD.db made by the parameter manager and filled by
// the sqlite3 tool: the day lists (newest first, undated rows left out, a
// date holding a quote), one day's rows newest first, read in pages across
// rows of equal times, the operation log's column order, a new visit after
// the I/O log, and the writers of the file (the I/O log's thread, the GUI
// thread's operation records) losing nothing while a large day is open and
// scrolled, and after the page is hidden.

#include "commonWidget.h"
#include "iologwriter.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "recordpagemodel.h"
#include "recordreader.h"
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
#include <QSignalSpy>
#include <QTimer>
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
    RecordViewer* m_viewer = nullptr;

    QString sql(const QString& statements) { return sqlitetool::sqlite(QDir::current().filePath("RECORD.db"), statements); }
    // The page on the screen, its table large enough to show many rows.
    bool showPage()
    {
        m_page->resize(1600, 900);
        m_view->setGeometry(0, 0, 1600, 900);
        m_page->show();
        return QTest::qWaitForWindowExposed(m_page);
    }
    // Whether every read the page asked for has been answered (and shown).
    bool settled() const
    {
        return m_viewer && QTest::qWaitFor([this] { return !m_viewer->isReading(); }, 20000);
    }
    // The day list once it is read.
    QStringList listed() const
    {
        QStringList out;
        if (!settled())
            return {"<still reading>"};
        for (int i = 0; i < m_dates->count(); ++i)
            out << m_dates->item(i)->text();
        return out;
    }
    // The shown table's rows to the end of the day, one text per row of its
    // visible columns.
    QStringList shownRows() const
    {
        QAbstractItemModel* m = m_view->model();
        for (;;) {
            if (!settled())
                return {"<still reading>"};
            if (!m->canFetchMore(QModelIndex()))
                break;
            m->fetchMore(QModelIndex());
        }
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
        auto v = std::make_unique<RecordViewer>(ParameterManager::getInstance()->dbRecord, m_kind, m_dates, m_view);
        m_viewer = v.get();
        return v;
    }
    // Once the reader's answer to this is here, the answers to every read
    // asked for before it have been delivered too.
    bool readerCaughtUp(RecordReader* reader)
    {
        bool caught = false;
        quint64 ticket = 0;
        QObject context;
        connect(reader, &RecordReader::daysRead, &context, [&](quint64 answered) { caught = caught || answered == ticket; },
                Qt::QueuedConnection);
        ticket = reader->readDays(reader->newStream(), QStringLiteral("RECORD"));
        return QTest::qWaitFor([&] { return caught; }, 20000);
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
        m_viewer = nullptr;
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
        QVERIFY(settled());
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
        // Asked for, not waited for.
        QVERIFY(v->isReading());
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

    // 700 rows of one day in three times (each time's rows cross a page
    // boundary), three rows without a time, rows of other days around them.
    void aDayIsReadInPagesAcrossEqualTimes()
    {
        QCOMPARE(sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 699) "
                     "INSERT INTO IO_RECORD SELECT '2024-06-01', '10.00.0' || (i / 300), 'r' || i FROM n;"
                     "INSERT INTO IO_RECORD VALUES ('2024-06-01', NULL, 'n0');"
                     "INSERT INTO IO_RECORD VALUES ('2024-05-31', '10.00.01', 'day before');"
                     "INSERT INTO IO_RECORD VALUES ('2024-06-01', NULL, 'n1');"
                     "INSERT INTO IO_RECORD VALUES ('2024-06-02', '09.00.00', 'day after');"
                     "INSERT INTO IO_RECORD VALUES ('2024-06-01', NULL, 'n2');"),
                 QString());
        // Newest time first, the later row first among equal times, the rows
        // without a time last.
        QStringList expected;
        for (int time = 2; time >= 0; --time)
            for (int i = qMin(699, time * 300 + 299); i >= time * 300; --i)
                expected << QStringLiteral("10.00.0%1|r%2").arg(time).arg(i);
        expected << "|n2" << "|n1" << "|n0";
        auto v = viewer();
        m_kind->setValue(RecordViewer::IOLog);
        v->switchRecord(RecordViewer::IOLog);
        QCOMPARE(listed(), (QStringList{"2024-06-02", "2024-06-01", "2024-05-31"}));
        v->updateRecord(m_dates->item(1));
        QVERIFY(settled());
        QCOMPARE(v->ioModel()->rowCount(), RecordPageModel::kPageRows);
        QCOMPARE(shownRows(), expected);
        QVERIFY(!v->ioModel()->canFetchMore());
        QVERIFY(v->ioModel()->lastError().text().isEmpty());
    }

    // A day of 10 000 rows in both logs, open and scrolled, while the I/O
    // log's writer thread and the GUI thread write records of the same day;
    // then more of them after the page is hidden. The sqlite3 tool finds
    // every one.
    void writersLoseNothingWhileALargeDayIsOpen()
    {
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) ");
        const QString time = QStringLiteral("printf('%02d.%02d.%02d', i / 3600, i / 60 % 60, i % 60)");
        QCOMPARE(sql(rows + QStringLiteral("INSERT INTO RECORD SELECT %1, 'L', 'old ' || i, 'info', 'a', '%2' FROM n;")
                                .arg(time, day) +
                     rows + QStringLiteral("INSERT INTO IO_RECORD SELECT '%2', %1, 'old ' || i FROM n;").arg(time, day)),
                 QString());
        QVERIFY(showPage());
        auto v = viewer();
        const auto scroll = [&] {
            QVERIFY(settled());
            const int before = m_view->model()->rowCount();
            m_view->scrollToBottom();
            QTRY_VERIFY(m_view->model()->rowCount() > before);
        };
        v->toRecord();
        scroll();
        m_kind->setValue(RecordViewer::IOLog);
        v->switchRecord(RecordViewer::IOLog);
        scroll();
        QVERIFY(m_view->model()->rowCount() < 10000);

        ParameterManager* pm = ParameterManager::getInstance();
        IoLogWriter io;
        QStringList written;
        QStringList notStored;
        const auto write = [&](const QString& text) {
            io.post({text}, QDateTime::currentDateTime());
            if (!pm->InsertRunRecord({text}, QStringLiteral("set")))
                notStored << text;
            written << text;
        };
        for (int i = 0; i < 3; ++i) {
            write(QStringLiteral("while open %1").arg(i));
            scroll();
        }
        io.drain();
        // A hidden page keeps no rows.
        QVERIFY(settled());
        m_page->hide();
        QCOMPARE(v->ioModel()->rowCount(), 0);
        QCOMPARE(v->operationModel()->rowCount(), 0);
        for (int i = 0; i < 2; ++i)
            write(QStringLiteral("after hiding %1").arg(i));
        io.drain();
        QVERIFY(pm->waitForRecords(10000));
        QCOMPARE(notStored, QStringList());
        const QString newRows = QStringLiteral("SELECT group_concat(remarks, ',') FROM (SELECT remarks FROM %1 "
                                               "WHERE remarks NOT LIKE 'old %' AND date = '%2' ORDER BY rowid);");
        QCOMPARE(sql(newRows.arg("IO_RECORD", day)), written.join(','));
        QCOMPARE(sql(newRows.arg("RECORD", day)), written.join(','));
        QCOMPARE(sql("SELECT count(*) FROM RECORD WHERE remarks LIKE 'old %';"
                     "SELECT count(*) FROM IO_RECORD WHERE remarks LIKE 'old %';"),
                 QStringLiteral("10000\n10000"));
    }

    // A writer in the middle of its commit (another program holding the
    // file's exclusive lock with its new record inside) while the page opens
    // a day or reads on as it is scrolled: the GUI thread's event loop turns
    // while the writer holds the file, and once the writer lets go the rows
    // are shown, the writer's record among them.
    void aWriterHoldingTheFileNeverHoldsTheGuiThread_data()
    {
        QTest::addColumn<bool>("scrolling");
        QTest::newRow("opening the page") << false;
        QTest::newRow("scrolling on") << true;
    }
    void aWriterHoldingTheFileNeverHoldsTheGuiThread()
    {
        QFETCH(bool, scrolling);
        const QString day = QStringLiteral("2024-07-01");
        QCOMPARE(sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
                                    "INSERT INTO RECORD SELECT printf('%02d.%02d.%02d', i / 3600, i / 60 % 60, i % 60), "
                                    "'L', 'r' || i, 'info', 'a', '%1' FROM n;")
                         .arg(day)),
                 QString());
        QVERIFY(showPage());
        auto v = viewer();
        if (scrolling) {
            v->toRecord();
            QTRY_COMPARE(m_view->model()->rowCount(), RecordPageModel::kPageRows);
        }
        const int before = m_view->model()->rowCount();

        sqlitetool::OutsideLock writer;
        QVERIFY(writer.hold(QDir::current().filePath("RECORD.db"),
                            QStringLiteral("INSERT INTO RECORD VALUES ('23.59.59', 'L', 'held writer', 'set', 'w', '%1')")
                                .arg(day)));
        int beats = 0;
        QTimer beat;
        beat.setInterval(10);
        connect(&beat, &QTimer::timeout, [&] { ++beats; });
        beat.start();
        if (scrolling)
            m_view->scrollToBottom();
        else
            v->toRecord();
        QTRY_VERIFY(beats >= 3);
        QVERIFY(writer.release());

        if (scrolling) {
            // The page after the last row shown, newest first.
            QTRY_COMPARE(m_view->model()->rowCount(), 2 * RecordPageModel::kPageRows);
            QCOMPARE(m_view->model()->index(before, 3).data().toString(), QStringLiteral("r%1").arg(599 - before));
        } else {
            QTRY_COMPARE(listed(), QStringList{day});
            QTRY_COMPARE(m_view->model()->rowCount(), RecordPageModel::kPageRows);
            QCOMPARE(m_view->model()->index(0, 3).data().toString(), QStringLiteral("held writer"));
            QCOMPARE(m_view->model()->index(1, 3).data().toString(), QStringLiteral("r599"));
        }
        QVERIFY(v->operationModel()->lastError().text().isEmpty());
    }

    // Answers for what the page no longer shows are dropped: the days of the
    // log the operator left before they came, the rows of a day left for
    // another, and any rows of a page hidden before they came. The reads
    // wait for a writer holding the file meanwhile.
    void answersForWhatIsNoLongerShownAreDropped()
    {
        QCOMPARE(sql("INSERT INTO RECORD VALUES ('08.00.00','L','a0','info','u','2024-08-01');"
                     "INSERT INTO RECORD VALUES ('09.00.00','L','a1','info','u','2024-08-01');"
                     "INSERT INTO RECORD VALUES ('10.00.00','L','b0','info','u','2024-08-02');"
                     "INSERT INTO IO_RECORD VALUES ('2024-08-03','11.00.00','in 1 on');"),
                 QString());
        const QStringList dayB{"10.00.00|u|L|b0"};
        QVERIFY(showPage());
        auto v = viewer();
        v->toRecord();
        QCOMPARE(listed(), (QStringList{"2024-08-02", "2024-08-01"}));
        QCOMPARE(shownRows(), dayB);
        const QString file = QDir::current().filePath("RECORD.db");
        sqlitetool::OutsideLock writer;

        QVERIFY(writer.hold(file));
        m_kind->setValue(RecordViewer::IOLog);
        v->switchRecord(RecordViewer::IOLog);
        m_kind->setValue(RecordViewer::OperationLog);
        v->switchRecord(RecordViewer::OperationLog);
        QVERIFY(writer.release());
        QCOMPARE(listed(), (QStringList{"2024-08-02", "2024-08-01"}));
        QCOMPARE(shownRows(), dayB);

        QVERIFY(writer.hold(file));
        v->updateRecord(m_dates->item(1));
        v->updateRecord(m_dates->item(0));
        QVERIFY(writer.release());
        QCOMPARE(shownRows(), dayB);

        QVERIFY(writer.hold(file));
        v->updateRecord(m_dates->item(1));
        m_page->hide();
        QVERIFY(!v->isReading());
        QVERIFY(writer.release());
        QVERIFY(readerCaughtUp(v->reader()));
        QCOMPARE(v->operationModel()->rowCount(), 0);
        QVERIFY(v->operationModel()->lastError().text().isEmpty());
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
        QVERIFY(settled());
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
