#include "miscfunc.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TstSchema : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_schema"));
        m_db.setDatabaseName(m_dir.filePath(QStringLiteral("t.db")));
        QVERIFY(m_db.open());
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("DROP TABLE IF EXISTS RECORD")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE RECORD (id INTEGER PRIMARY KEY, text TEXT)")));
    }
    void cleanup()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tst_schema"));
    }

    void tableNamesAreExactAndBound()
    {
        QVERIFY(tableExists(m_db, QStringLiteral("RECORD")));
        QVERIFY(!tableExists(m_db, QStringLiteral("record")));
        QVERIFY(!tableExists(m_db, QStringLiteral("RECORD' OR '1'='1")));
        QVERIFY(!tableExists(m_db, QStringLiteral("IO_RECORD")));
    }

    void columnIsAddedOnce()
    {
        QVERIFY(!columnExists(m_db, QStringLiteral("RECORD"), QStringLiteral("date")));
        QVERIFY(addColumnIfNotExists(m_db, QStringLiteral("RECORD"), QStringLiteral("date"), QStringLiteral("TEXT")));
        QVERIFY(columnExists(m_db, QStringLiteral("RECORD"), QStringLiteral("date")));
        QVERIFY(!addColumnIfNotExists(m_db, QStringLiteral("RECORD"), QStringLiteral("date"), QStringLiteral("TEXT")));
        QVERIFY(!columnExists(m_db, QStringLiteral("RECORD"), QStringLiteral("Date")));
    }

    void missingTableFailsToAdd()
    {
        QVERIFY(!columnExists(m_db, QStringLiteral("NOPE"), QStringLiteral("x")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to add column: \"no such table: NOPE")));
        QVERIFY(!addColumnIfNotExists(m_db, QStringLiteral("NOPE"), QStringLiteral("x"), QStringLiteral("TEXT")));
    }

    void jsonStringsOnly()
    {
        QCOMPARE(jsonArray2StringList(QJsonArray{}), QStringList{});
        QCOMPARE(jsonArray2StringList(QJsonArray{1, 2.5, true}), QStringList{});
        QCOMPARE(jsonArray2StringList(QJsonArray{QStringLiteral("a"), 3, QStringLiteral("b")}),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
