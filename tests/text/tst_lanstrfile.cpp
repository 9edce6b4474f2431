// The reader of the text table's source file: quoting, escapes and the errors
// that must stop the build.
#include "lanstrfile.h"

#include <QtTest>

void lanStrFileReadCases();
void lanStrFileBrokenCases();

class TstLanStrFile : public QObject
{
    Q_OBJECT
private slots:
    void readsCells_data()
    {
        lanStrFileReadCases();
    }
    void readsCells()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QVector<LanStrFileRow> rows;
        QString error;
        QVERIFY2(parseLanStrText("# comment\n\n" + line + "\n", 679, &rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id, 5);
        for (int k = 0; k < 7; ++k) {
            QCOMPARE(rows[0].cells[k], cells.at(k));
        }
        // Writing the cells back gives the same line.
        QStringList quoted;
        for (int k = 0; k < 7; ++k) {
            quoted << quoteLanStrCell(rows[0].cells[k]);
        }
        QVector<LanStrFileRow> again;
        QVERIFY(parseLanStrText("5: " + quoted.join(" / "), 679, &again, &error));
        for (int k = 0; k < 7; ++k) {
            QCOMPARE(again[0].cells[k], cells.at(k));
        }
    }

    void rejectsBrokenLines_data()
    {
        lanStrFileBrokenCases();
    }
    void rejectsBrokenLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QVector<LanStrFileRow> rows;
        QString got;
        QVERIFY(!parseLanStrText(text, 679, &rows, &got));
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }

    void missingFileIsAnError()
    {
        QVector<LanStrFileRow> rows;
        QString error;
        QVERIFY(!parseLanStrFile("/nonexistent/lanstr.txt", 679, &rows, &error));
        QVERIFY(error.startsWith("/nonexistent/lanstr.txt: "));
    }
};

QTEST_GUILESS_MAIN(TstLanStrFile)
#include "tst_lanstrfile.moc"
