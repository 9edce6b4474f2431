// Timing figures of the settings record and the logs: whole-record copy and
// comparison (read on every cycle step), the JSON form (every save), and one
// poll pass of I/O changes written to the I/O log in one transaction.
// Run: bench_settings (from any folder; it works in a temporary folder).

#include "benchratio.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_RecordCopy(benchmark::State& state)
{
    WizardPara a;
    WizardPara b;
    for (auto _ : state) {
        b = a;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_RecordCopy);

static void BM_RecordCompare(benchmark::State& state)
{
    WizardPara a;
    WizardPara b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_RecordCompare);

// Reference: the comparison through the JSON forms of both records.
static void BM_RecordCompareByJson(benchmark::State& state)
{
    WizardPara a;
    WizardPara b = a;
    for (auto _ : state) {
        QJsonObject x, y;
        a.GetParamstoJson(x);
        b.GetParamstoJson(y);
        benchmark::DoNotOptimize(x == y);
    }
}
BENCHMARK(BM_RecordCompareByJson);

static void BM_JsonRoundTrip(benchmark::State& state)
{
    WizardPara a;
    WizardPara b;
    for (auto _ : state) {
        QJsonObject o;
        a.GetParamstoJson(o);
        const QByteArray text = QJsonDocument(o).toJson();
        b.SetParamfromJson(QJsonDocument::fromJson(text).object());
        b.CheckParamRange();
    }
}
BENCHMARK(BM_JsonRoundTrip);

// A RECORD.db with the I/O log, in a temporary working folder for the run.
class IoLogFolder
{
public:
    IoLogFolder() : m_old(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_setup"));
            db.setDatabaseName(QStringLiteral("RECORD.db"));
            db.open();
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IO_RECORD (date TEXT, recordtime TEXT, remarks TEXT)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
    }
    ~IoLogFolder()
    {
        delete ParameterManager::instance;
        QDir::setCurrent(m_old);
    }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

static QStringList ioChanges(int n)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << QStringLiteral("input %1 on").arg(i + 1);
    return texts;
}

static void BM_IoLogPollPass(benchmark::State& state)
{
    IoLogFolder folder;
    ParameterManager* pm = ParameterManager::getInstance();
    if (!pm->InsertIORecord({QStringLiteral("warm-up")})) {
        state.SkipWithError("I/O log not writable");
        return;
    }
    const QStringList texts = ioChanges(int(state.range(0)));
    for (auto _ : state)
        pm->InsertRecord(texts, QStringLiteral("io"));
}
BENCHMARK(BM_IoLogPollPass)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// Reference: every change of the pass committed on its own.
static void BM_IoLogRowByRow(benchmark::State& state)
{
    IoLogFolder folder;
    ParameterManager* pm = ParameterManager::getInstance();
    if (!pm->InsertIORecord({QStringLiteral("warm-up")})) {
        state.SkipWithError("I/O log not writable");
        return;
    }
    const QStringList texts = ioChanges(int(state.range(0)));
    for (auto _ : state)
        for (const QString& t : texts)
            pm->InsertRecord(t, QStringLiteral("io"));
}
BENCHMARK(BM_IoLogRowByRow)->Arg(8)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QString());
    qputenv("QT_LOGGING_RULES", "*.info=false");
    benchmark::Initialize(&argc, argv);
    RatioReporter ratios({
        {"BM_RecordCompare", "BM_RecordCompareByJson", "record comparison"},
        {"BM_IoLogPollPass/8", "BM_IoLogRowByRow/8", "I/O log, 8 changes in one commit"},
    });
    benchmark::RunSpecifiedBenchmarks(&ratios);
    benchmark::Shutdown();
    return 0;
}
