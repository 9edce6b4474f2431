// The reader of the text table's source file: quoting, escapes and the errors
// that must stop the build.
#include "lanstrfile.h"

#include <QProcess>
#include <QTemporaryDir>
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

    // The build step stops on a broken file (naming the line) and writes nothing.
    void generatorRefusesBrokenFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath("lanstr.txt");
        const QString output = dir.filePath("rows.cpp");
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0: \"a\" / \"b\" / \"c\" / \"d\" / \"e\" / \"f\" / \"g\"\n1: \"a\" / \"b\"\n");
        f.close();

        QProcess gen;
        gen.start(qEnvironmentVariable("CORVANE_BUILD_DIR") + "/buildtools/lanstrgen", {input, output});
        QVERIFY(gen.waitForFinished(10000));
        QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
        QVERIFY(gen.exitCode() != 0);
        QVERIFY2(gen.readAllStandardError().contains("line 2:"), "error names the line");
        QVERIFY(!QFile::exists(output));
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
