// Timing figures of the account work that runs on the GUI thread, which also
// runs the mould cycle (run by hand; not a test):
//   bench_accounts [rounds]
// For each case it prints the median in milliseconds, the median of a
// reference run in the same process and their ratio:
//   password check        verifyInfo with the right password (hash check and
//                         the login time stored) against the same list walk
//                         with a clear-text comparison and the same store
//   fixed password, worst "_admin" tried and refused, then "root" accepted,
//                         against the same two steps in clear text
//   load 200 accounts     init() on a file of 200 accounts with a 128-value
//                         face each, against reading the same rows raw
// and each median as a share of the cycle's 100 ms poll interval.

#include "benchenvironment.h"
#include "accountmanager.h"
#include "passwordhash.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
const double kPollIntervalMs = 100.0;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void report(const char* name, const std::vector<double>& run, const std::vector<double>& reference)
{
    const double r = median(run);
    const double ref = median(reference);
    printf("%-24s %8.3f ms   reference %8.3f ms   ratio %6.1f   %5.1f %% of a poll interval\n", name, r, ref,
           ref > 0 ? r / ref : 0.0, 100.0 * r / kPollIntervalMs);
}

AccountInfo typed(const QString& name, const QString& password)
{
    AccountInfo a;
    a.name = name;
    a.password = password;
    return a;
}

// The clear-text check of older versions: walk the list, compare the texts,
// store the login time.
bool clearCheck(AccountManager* m, const QHash<QString, QString>& clear, const AccountInfo& info)
{
    bool matched = false;
    for (const AccountInfo& a : qAsConst(m->accountInfos))
        if (a.name == info.name && clear.value(a.name) == info.password)
            matched = true;
    if (matched)
        m->modifyAccountInfoLoginTime(info.name, QStringLiteral("2026-03-02 08:00:00"));
    return matched;
}

void buildLargeFile(int accounts)
{
    AccountManager m;
    m.init();
    QVector<AccountInfo> batch;
    for (int i = 0; i < accounts; ++i) {
        AccountInfo a;
        a.name = QStringLiteral("user%1").arg(i, 3, 10, QLatin1Char('0'));
        a.alias = a.name;
        a.accounttype = Operator;
        a.password = PasswordHash::make(QStringLiteral("pw%1").arg(i));
        a.resetAllPermission();
        for (int k = 0; k < 128; ++k)
            a.faceData.append(((i * 131 + k * 17) % 1000) / 1000.0 - 0.5);
        a.lastlogintime = QStringLiteral("2026-03-01 12:00:00");
        batch << a;
    }
    m.insertOrUpdateMultipleRecords(batch);
}

// Reads the rows as the store does, without parsing or building anything.
int rawRead()
{
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(QStringLiteral("AccountManager.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT name, accounttype, password, lastlogintime, specialValue FROM account_infos"));
            while (q.next()) {
                rows += q.value(4).toString().size() > 0 ? 1 : 0;
                q.value(0).toString();
                q.value(2).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}
} // namespace

int main(int argc, char* argv[])
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 21;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    gStrAccounNoneName = QStringLiteral("未登录");

    {
        AccountManager m;
        AccountManager::_instance = &m;
        m.init();
        const QHash<QString, QString> clear = {
            {"admin", "6835"}, {"_admin", "6835"}, {"root", "73596642"}};
        std::vector<double> check, checkRef, fixed, fixedRef;
        for (int i = 0; i < rounds; ++i) {
            check.push_back(timeMs([&] { m.verifyInfo(typed("admin", "6835")); }));
            checkRef.push_back(timeMs([&] { clearCheck(&m, clear, typed("admin", "6835")); }));
            fixed.push_back(timeMs([&] {
                m.verifyInfo(typed("_admin", "73596642"));
                m.verifyInfo(typed("root", "73596642"));
            }));
            fixedRef.push_back(timeMs([&] {
                clearCheck(&m, clear, typed("_admin", "73596642"));
                clearCheck(&m, clear, typed("root", "73596642"));
            }));
        }
        report("password check", check, checkRef);
        report("fixed password, worst", fixed, fixedRef);

        std::vector<double> hashOnly;
        const QString stored = m.getAccountInfoFromName("admin").password;
        for (int i = 0; i < rounds; ++i)
            hashOnly.push_back(timeMs([&] { PasswordHash::check("6835", stored); }));
        printf("%-24s %8.3f ms   (the hash alone, no store)\n", "  of which PBKDF2", median(hashOnly));
        AccountManager::_instance = nullptr;
    }

    QFile::remove(QStringLiteral("AccountManager.db"));
    buildLargeFile(200);
    std::vector<double> load, loadRef;
    int loaded = 0;
    for (int i = 0; i < rounds; ++i) {
        load.push_back(timeMs([&] {
            AccountManager m;
            m.init();
            loaded = m.accountInfos.size();
        }));
        loadRef.push_back(timeMs([&] { rawRead(); }));
    }
    report("load 200 accounts", load, loadRef);
    printf("(%d accounts listed after the load)\n", loaded);
    return 0;
}
