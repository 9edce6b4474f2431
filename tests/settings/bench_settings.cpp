// Timing figures of the settings record and the logs: whole-record copy and
// comparison (read on every cycle step), the JSON form (every save), and one
// poll pass of I/O changes written to the I/O log in one transaction.
// Run: bench_settings (from any folder; it works in a temporary folder).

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

static void BM_IoLogPollPass(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_setup"));
        db.setDatabaseName(QStringLiteral("RECORD.db"));
        db.open();
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE IO_RECORD (date TEXT, recordtime TEXT, remarks TEXT)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
    ParameterManager* pm = ParameterManager::getInstance();
    if (!pm->InsertIORecord({QStringLiteral("warm-up")})) {
        state.SkipWithError("I/O log not writable");
        return;
    }
    QStringList texts;
    for (int i = 0; i < state.range(0); ++i)
        texts << QStringLiteral("input %1 on").arg(i + 1);
    for (auto _ : state)
        pm->InsertRecord(texts, QStringLiteral("io"));
    delete ParameterManager::instance;
    QDir::setCurrent(old);
}
BENCHMARK(BM_IoLogPollPass)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QString());
    qputenv("QT_LOGGING_RULES", "*.info=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
