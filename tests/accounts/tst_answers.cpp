// Every answer the program gives that says something was stored or done,
// tried at the writers' one door to the disk (diskdoor.h): the write held
// past the answer's bound, refused, cut by a power cut before the answer and
// just after it, asked twice while the first waits, and the program ended
// while it waits. What was told is then what the files hold: a power cut is
// a copy of the files at that moment, read back as a start reads them.
//
// Each row starts the program's own part for its answer in a folder of its
// own (the counter writer behind the mould cycle, the alarm pictures' writer
// before it, the settings store, the account writer, the operation records'
// queue), with the fixtures the program's set-up makes. The files are read
// back by the program's own reading of the counters and by the sqlite3 tool
// for the databases.

#include "accounttestutil.h"
#include "cyclesim.h"

#include "accountmanagerdlg.h"
#include "adminpaths.h"
#include "atomicfile.h"
#include "commandrunner.h"
#include "countstore.h"
#include "devicefiles.h"
#include "diskdoor.h"
#include "facepicturechange.h"
#include "failimagemarker.h"
#include "imagesavingwiring.h"
#include "imagetestutil.h"
#include "networkcarditem.h"
#include "networksettingdialog.h"
#include "platformlinkpage.h"
#include "savefialimagethread.h"
#include "parametermanager.h"
#include "passwordhash.h"
#include "writerregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <deque>

using namespace acctest;

namespace {

// What the program told of one ask: nothing yet, done or refused.
class Told
{
public:
    // The answer's handler; `first` runs at the moment of the answer, before
    // it is noted (a power cut just after the answer).
    std::function<void(bool)> teller(std::function<void(bool)> first = {}) const
    {
        const std::shared_ptr<std::atomic<int>> value = m_value;
        return [value, first](bool done) {
            if (first && value->load() < 0)
                first(done);
            value->store(done ? 1 : 0);
        };
    }
    bool answered() const { return *m_value >= 0; }
    bool done() const { return *m_value == 1; }
    QString text() const { return answered() ? (done() ? QStringLiteral("done") : QStringLiteral("refused")) : QStringLiteral("nothing"); }

private:
    std::shared_ptr<std::atomic<int>> m_value = std::make_shared<std::atomic<int>>(-1);
};

// The value a JSON tree holds under `key`, at any depth (undefined: none).
QJsonValue findKey(const QJsonValue& tree, const QString& key)
{
    if (tree.isObject()) {
        const QJsonObject o = tree.toObject();
        if (o.contains(key))
            return o.value(key);
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonValue found = findKey(it.value(), key);
            if (!found.isUndefined())
                return found;
        }
    } else if (tree.isArray()) {
        for (const QJsonValue& v : tree.toArray()) {
            const QJsonValue found = findKey(v, key);
            if (!found.isUndefined())
                return found;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

// The ways each row is tried.
enum class Way { HeldPastBound, Refused, CutBeforeAnswer, CutAfterAnswer, AskedTwice, EndWhileWaiting };

int jpegCount(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size();
}

QString sourceRoot()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR");
}

// What the program says while a row is tried: its words of a refusal, a
// bound run out or an end that stopped waiting are what the row provokes
// and are kept here (the log of a refusal is checked); every other message
// goes on to the test's log.
class Said
{
public:
    explicit Said(const QRegularExpression& expected) : m_expected(expected)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&Said::handle);
    }
    ~Said()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    Said(const Said&) = delete;
    Said& operator=(const Said&) = delete;
    // The messages kept that match.
    int count(const QRegularExpression& re) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count_if(m_kept.begin(), m_kept.end(), [&re](const QString& t) { return re.match(t).hasMatch(); }));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        Said* said = s_current;
        if (said && said->m_expected.match(text).hasMatch()) {
            std::lock_guard<std::mutex> lock(said->m_mutex);
            said->m_kept << text;
            return;
        }
        if (said && said->m_previous)
            said->m_previous(type, context, text);
    }

    static inline Said* s_current = nullptr;
    QRegularExpression m_expected;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_kept;
};

// ---------------------------------------------------------------- the rows
// One answer of the program: its ask, what it changes in the files, and how
// the program shows it meanwhile. States are short texts, the same for the
// files read back and for what is shown.
class Row
{
public:
    virtual ~Row() = default;
    // Starts the program's part in the current folder; false when it did not.
    virtual bool start() = 0;
    // The file names its writes go to (a part of them), held at the door.
    virtual QString heldPart() const = 0;
    // Those refused at the door (what the answer must not outlive).
    virtual QString refusedPart() const { return heldPart(); }
    // The writer's name at the end of the program.
    virtual QString writer() const = 0;
    // Waits until the bound the answer keeps has run out, the write still
    // held; false when it did not within the test's limit.
    virtual bool passBound() { return true; }
    // Asks the n-th time; false when it was not handed over (nothing is told
    // then).
    virtual bool ask(int n, std::function<void(bool)> told) = 0;
    // The state that ask n, told done, promises.
    virtual QString doneState(int n) const = 0;
    // What the program shows now, and what it is to show while ask n waits.
    virtual QString shown() const = 0;
    virtual QString shownWhileWaiting(int n) const { Q_UNUSED(n); return before; }
    // How the program logs the disk's refusal of this row's write (empty:
    // the row's own code writes it, nothing of the program's to check).
    virtual QString refusalLogged() const = 0;
    virtual bool refusalLoggedByTheProgram() const { return true; }
    // Whether ask n told refused may leave the state it asked for (it was
    // refused because the state was there already).
    virtual bool refusalTrue(int n) const { Q_UNUSED(n); return false; }
    // Whether the row is tried that way (the ways are listed below).
    virtual bool tries(Way way) const { Q_UNUSED(way); return true; }
    // Whether only what was stored is told (a refused one is logged, never
    // answered).
    virtual bool tellsOnlyDone() const { return false; }
    // Whether what is shown once the writes settled is what is stored (a
    // refused settings save stays in force until a restart, and says so).
    virtual bool showsWhatIsStored() const { return true; }
    // Waits until every write handed over has landed and been told.
    virtual bool settle() = 0;
    // Ends the program's part (before the files are read back).
    virtual void stop() = 0;
    // What the files under `folder` hold, read back as a start reads them.
    virtual QString stored(const QString& folder) const = 0;

    // The files' state once started, before any ask.
    QString before;
};

// ---- the counter clear
class CounterClearRow : public Row
{
public:
    QString refusalLogged() const override { return QStringLiteral("^count\\.ini cannot be written: |^counters: a clear is refused \\(the disk refused"); }
    bool start() override
    {
        m_para = WizardPara();
        m_para.isUse0 = 1;
        m_para.trigInDelay[0] = 10;
        m_para.trigInDelay[1] = 10;
        m_para.CheckParamRange();
        m_globals.reset(new CycleGlobalsScope(&m_para, &m_bak, 1));
        const QString path = countPath(QDir::currentPath());
        ProductionCounts counts;
        counts.all[0] = 7;
        counts.allCycle[0] = 7;
        counts.fail[0] = 2;
        counts.failCycle[0] = 2;
        if (!AtomicFile::makeFolder(QFileInfo(path).path()) || !CountStore(path).write(counts, 1))
            return false;
        m_rig.reset(new CycleRig(1, path));
        m_rig->cycle->setParaGroupDir(QDir::current().filePath(QStringLiteral("paraGroup")));
        m_rig->cycle->setClearBoundMs(MouldCycle::kClearBoundMs);
        m_rig->cycle->writeCountsInBackground();
        m_rig->cycle->start();
        return QTest::qWaitFor([] { return ProductionCounts::written().allCycle[0] == 7; }, 10000);
    }
    QString heldPart() const override { return QStringLiteral("count.ini"); }
    QString writer() const override { return QStringLiteral("counter turns"); }
    // The counter writer's bound (a turn on its way for 3 s: the counts go
    // on in memory), well past the clear's own (0.7 s).
    bool passBound() override
    {
        return QTest::qWaitFor([] { return ReportGate::countingInMemoryNow(); }, 30000);
    }
    bool ask(int, std::function<void(bool)> told) override
    {
        m_rig->cycle->clearCounters(QString(), [told](bool onDisk) { told(onDisk); });
        return true;
    }
    QString doneState(int) const override { return QStringLiteral("0/0"); }
    QString shown() const override { return text(ProductionCounts::written()); }
    bool settle() override
    {
        const QString path = countPath(QDir::currentPath());
        return QTest::qWaitFor(
            [this, path] {
                m_rig->clock.advance(10);
                const ProductionCounts now = ProductionCounts::current();
                return CountStore(path).readNewest().reading.counts == now && ProductionCounts::written() == now;
            },
            30000);
    }
    void stop() override
    {
        m_rig.reset();
        m_globals.reset();
    }
    QString stored(const QString& folder) const override
    {
        const CountStore::Newest newest = CountStore(countPath(folder)).readNewest();
        return newest.state == AtomicFile::ReadState::Read ? text(newest.reading.counts) : QStringLiteral("unreadable");
    }

private:
    static QString countPath(const QString& folder) { return folder + QStringLiteral("/cnt_net/workspace/count.ini"); }
    static QString text(const ProductionCounts& c) { return QStringLiteral("%1/%2").arg(c.allCycle[0]).arg(c.failCycle[0]); }

    WizardPara m_para;
    WizardPara m_bak;
    std::unique_ptr<CycleGlobalsScope> m_globals;
    std::unique_ptr<CycleRig> m_rig;
};

// ---- the settings and the operation records: PARAM.db and RECORD.db
class SettingsFixture
{
public:
    bool start()
    {
        const QString dir = QDir::currentPath();
        if (!devicefiles::layConfig(dir, sourceRoot()))
            return false;
        const QString processor = devicefiles::writeProcessor(dir);
        if (processor.isEmpty())
            return false;
        WizardPara::setCpuInfoPath(processor);
        for (const char* name : {"PARAM", "SN"}) {
            const QString db = QStringLiteral("paraGroup/default/%1.db").arg(QLatin1String(name));
            QDir().mkpath(QStringLiteral("paraGroup/default"));
            const QString said = sqlite(db, QStringLiteral(".read %1/data/factory/%2.sql").arg(sourceRoot(), QLatin1String(name)));
            if (said.startsWith(QLatin1String("<sqlite3")))
                return false;
        }
        if (!QFile::copy(QStringLiteral("paraGroup/default/PARAM.db"), QStringLiteral("PARAM.db")))
            return false;
        CommandRunner::setInstance(&m_runner);
        UserPrompt::setInstance(&m_prompt);
        ParameterManager::setAccountProvider(nullptr);
        ParameterManager::getInstance()->init();
        return ParameterManager::getInstance()->liveRecord() != nullptr;
    }
    ~SettingsFixture() { stop(); }
    void stop()
    {
        delete ParameterManager::instance;
        ParameterManager::setRecordForwarder(nullptr);
        CommandRunner::setInstance(nullptr);
        UserPrompt::setInstance(nullptr);
    }
    RecordingPrompt& prompt() { return m_prompt; }

private:
    RecordingCommandRunner m_runner;
    RecordingPrompt m_prompt;
};

class SettingsSaveRow : public Row
{
public:
    QString refusalLogged() const override { return QStringLiteral("^settings not saved: "); }
    bool start() override { return m_fixture.start(); }
    QString heldPart() const override { return QStringLiteral("PARAM.db"); }
    QString writer() const override { return QStringLiteral("settings write"); }
    bool ask(int, std::function<void(bool)> told) override
    {
        WizardPara* live = ParameterManager::getInstance()->liveRecord();
        live->saveImageDays = kDays;
        live->postSave(told);
        return true;
    }
    QString doneState(int) const override { return QString::number(kDays); }
    // In force at once; the dialog says that it is being saved.
    QString shown() const override { return QString::number(ParameterManager::getInstance()->liveRecord()->saveImageDays); }
    QString shownWhileWaiting(int n) const override { return doneState(n); }
    bool showsWhatIsStored() const override { return false; }
    bool settle() override { return ParameterManager::getInstance()->settingsStore().settle(30000); }
    void stop() override { m_fixture.stop(); }
    QString stored(const QString& folder) const override
    {
        const QString text = sqlite(folder + QStringLiteral("/PARAM.db"), QStringLiteral("select value from sysparam where name='paramsjson'"));
        const QJsonValue days = findKey(QJsonDocument::fromJson(text.toUtf8()).object(), QStringLiteral("saveImageDays"));
        return days.isUndefined() ? QStringLiteral("<%1>").arg(text.left(80)) : QString::number(days.toInt());
    }

private:
    static constexpr int kDays = 17;
    SettingsFixture m_fixture;
};

class RecordsRow : public Row
{
public:
    QString refusalLogged() const override { return QStringLiteral("^SQL execution failed: |^Failed to commit transaction: |^operation record not stored: "); }
    bool start() override
    {
        if (!m_fixture.start())
            return false;
        ParameterManager::setRecordForwarder([this](const QJsonObject& record) {
            if (record.value(QStringLiteral("remarks")).toString() == kText && !m_tellers.empty()) {
                const std::function<void(bool)> told = m_tellers.front();
                m_tellers.pop_front();
                told(true);
            }
        });
        return true;
    }
    QString heldPart() const override { return QStringLiteral("RECORD.db"); }
    QString writer() const override { return QStringLiteral("operation records"); }
    bool tellsOnlyDone() const override { return true; }
    // Told to the platform link once committed.
    bool ask(int, std::function<void(bool)> told) override
    {
        m_tellers.push_back(told);
        ParameterManager::getInstance()->InsertRecord(kText, QStringLiteral("operate"));
        return true;
    }
    QString doneState(int n) const override { return QString::number(n + 1); }
    // The record viewer reads the file.
    QString shown() const override { return stored(QDir::currentPath()); }
    bool settle() override { return ParameterManager::getInstance()->waitForRecords(30000); }
    void stop() override { m_fixture.stop(); }
    QString stored(const QString& folder) const override
    {
        return sqlite(folder + QStringLiteral("/RECORD.db"),
                      QStringLiteral("select count(*) from RECORD where remarks='%1'").arg(kText));
    }

private:
    static inline const QString kText = QStringLiteral("answers: a record");
    SettingsFixture m_fixture;
    std::deque<std::function<void(bool)>> m_tellers;
};

// ---- the accounts: AccountManager.db and the face pictures
class AccountRow : public Row
{
public:
    QString refusalLogged() const override { return QStringLiteral("^account store: failed to "); }
    bool start() override
    {
        m_accounts.reset(new Accounts);
        (*m_accounts)->init();
        return (*m_accounts)->isStoreUsable() && storeNow((*m_accounts)->addAccountInfo(operatorAccount(kName, "1111")));
    }
    QString heldPart() const override { return QStringLiteral("AccountManager.db"); }
    QString writer() const override { return QStringLiteral("account write"); }
    bool settle() override { return (*m_accounts)->settleWrites(30000); }
    void stop() override { m_accounts.reset(); }

protected:
    static QString db(const QString& folder) { return folder + QStringLiteral("/AccountManager.db"); }
    AccountManager* manager() const { return m_accounts->get(); }
    static inline const QString kName = QStringLiteral("op1");

private:
    std::unique_ptr<Accounts> m_accounts;
};

class AccountAddRow : public AccountRow
{
public:
    bool ask(int, std::function<void(bool)> told) override
    {
        return manager()->addAccountInfo(operatorAccount(kNew, "2222"), told);
    }
    QString doneState(int) const override { return QStringLiteral("there"); }
    QString shown() const override
    {
        return manager()->isAccountInfoExistForName(kNew) ? QStringLiteral("there") : QStringLiteral("gone");
    }
    // A second add of the name is refused: it added nothing.
    bool refusalTrue(int n) const override { return n == 1; }
    QString stored(const QString& folder) const override
    {
        const QString rows = sqlite(db(folder), QStringLiteral("select count(*) from account_infos where name='%1'").arg(kNew));
        return rows == QLatin1String("1") ? QStringLiteral("there") : rows == QLatin1String("0") ? QStringLiteral("gone") : rows;
    }

private:
    static inline const QString kNew = QStringLiteral("op2");
};

class AccountPasswordRow : public AccountRow
{
public:
    bool ask(int, std::function<void(bool)> told) override
    {
        return manager()->modifyAccountInfoPassword(kName, kNewPassword, told);
    }
    QString doneState(int) const override { return QStringLiteral("new password"); }
    QString shown() const override { return text(manager()->getAccountInfoFromName(kName).password); }
    QString stored(const QString& folder) const override
    {
        return text(sqlite(db(folder), QStringLiteral("select password from account_infos where name='%1'").arg(kName)));
    }

private:
    static QString text(const QString& stored)
    {
        return PasswordHash::check(kNewPassword, stored) ? QStringLiteral("new password")
               : PasswordHash::check(QStringLiteral("1111"), stored) ? QStringLiteral("old password")
                                                                     : QStringLiteral("<%1>").arg(stored);
    }
    static inline const QString kNewPassword = QStringLiteral("3333");
};

class AccountAliasRow : public AccountRow
{
public:
    bool ask(int, std::function<void(bool)> told) override { return manager()->modifyAccountInfoAlias(kName, kAlias, told); }
    QString doneState(int) const override { return kAlias; }
    QString shown() const override { return manager()->getAccountInfoFromName(kName).alias; }
    QString stored(const QString& folder) const override
    {
        const QString special = sqlite(db(folder), QStringLiteral("select specialValue from account_infos where name='%1'").arg(kName));
        return findKey(QJsonDocument::fromJson(special.toUtf8()).object(), QStringLiteral("alias")).toString();
    }

private:
    static inline const QString kAlias = QStringLiteral("Anna");
};

class AccountFaceRow : public AccountRow
{
public:
    QString refusalLogged() const override { return QStringLiteral("^face registration: picture not written: "); }
    // What must not outlive a refusal: the picture, set down whole beside
    // its place before the face's row is touched.
    QString refusedPart() const override { return QStringLiteral(".face."); }
    bool ask(int, std::function<void(bool)> told) override
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QVector<double> face{1.0, 2.0};
        return manager()->modifyAccountInfoFaceData(kName, face, told, FacePictureChange::replacing(kName, face, picture));
    }
    QString doneState(int) const override { return QStringLiteral("face 1,2 with picture"); }
    QString shown() const override
    {
        return text(manager()->getAccountInfoFromName(kName).faceData,
                    QFileInfo::exists(accountFacePicturePath(kName)));
    }
    QString stored(const QString& folder) const override
    {
        const QString special = sqlite(db(folder), QStringLiteral("select specialValue from account_infos where name='%1'").arg(kName));
        QVector<double> face;
        for (const QJsonValue& v : findKey(QJsonDocument::fromJson(special.toUtf8()).object(), QStringLiteral("faceData")).toArray())
            face << v.toDouble();
        return text(face, QFileInfo::exists(folder + QLatin1Char('/') + accountFacePicturePath(kName)));
    }

private:
    static QString text(const QVector<double>& face, bool picture)
    {
        QStringList values;
        for (double v : face)
            values << QString::number(v);
        return QStringLiteral("face %1 %2").arg(values.isEmpty() ? QStringLiteral("none") : values.join(QLatin1Char(',')),
                                                picture ? QStringLiteral("with picture") : QStringLiteral("without picture"));
    }
};

class AccountParametersRow : public AccountRow
{
public:
    // The first ask sets the automatic logout; the second is the dialog
    // opened again and confirmed as it shows the parameters.
    bool ask(int n, std::function<void(bool)> told) override
    {
        QJsonObject values = manager()->getValueParamsToJson();
        if (n == 0)
            values.insert(QStringLiteral("autoLogoutTime"), kLogout);
        m_asked[n] = values.value(QStringLiteral("autoLogoutTime")).toInt();
        return manager()->setValueParamsFromJson(values, true, told);
    }
    QString doneState(int n) const override { return QString::number(n == 0 ? kLogout : m_asked[n]); }
    // The dialog opened again shows the changes on their way.
    QString shown() const override { return QString::number(manager()->getValueParamsToJson().value(QStringLiteral("autoLogoutTime")).toInt()); }
    QString shownWhileWaiting(int n) const override { return doneState(n); }
    QString stored(const QString& folder) const override
    {
        const QString value = sqlite(db(folder), QStringLiteral("select value from account_params where name='valueParams'"));
        const QJsonValue logout = findKey(QJsonDocument::fromJson(value.toUtf8()).object(), QStringLiteral("autoLogoutTime"));
        return logout.isUndefined() ? QStringLiteral("<%1>").arg(value) : QString::number(logout.toInt());
    }

private:
    static constexpr int kLogout = 30;
    int m_asked[2] = {0, 0};
};

class AccountDeleteRow : public AccountRow
{
public:
    bool ask(int, std::function<void(bool)> told) override { return manager()->deleteAccountInfo(kName, told); }
    QString doneState(int) const override { return QStringLiteral("gone"); }
    // Offered for a login: no longer from the moment its deletion is asked.
    QString shown() const override
    {
        return manager()->getAccountNames(Operator).contains(kName) ? QStringLiteral("there") : QStringLiteral("gone");
    }
    QString shownWhileWaiting(int n) const override { return doneState(n); }
    QString stored(const QString& folder) const override
    {
        const QString rows = sqlite(db(folder), QStringLiteral("select count(*) from account_infos where name='%1'").arg(kName));
        return rows == QLatin1String("1") ? QStringLiteral("there") : rows == QLatin1String("0") ? QStringLiteral("gone") : rows;
    }
};

// ---- the network dialog: the card files and the platform link's settings
// The text a JSON file holds where `pick` looks ("<...>" with the file's
// start when there is none).
QString jsonValueOf(const QString& file, const std::function<QJsonValue(const QJsonObject&)>& pick)
{
    QByteArray bytes;
    if (AtomicFile::read(file, &bytes) != AtomicFile::ReadState::Read)
        return QStringLiteral("<no file>");
    const QJsonValue v = pick(QJsonDocument::fromJson(bytes).object());
    return v.isString() ? v.toString() : QStringLiteral("<%1>").arg(QString::fromUtf8(bytes.left(80)));
}

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    return AtomicFile::write(path, text);
}

// A card edit confirmed in the network dialog: the card files are written,
// then the card script runs and the cards are reloaded; the status above
// the cards is the answer.
class NetworkCardsRow : public Row
{
public:
    QString refusalLogged() const override { return QStringLiteral("^card file not written: "); }
    bool start() override
    {
        const QString dir = QDir::currentPath();
        AdminPaths paths;
        paths.wiredCardFile = dir + QStringLiteral("/etc/netplan/netplan_prejson.txt");
        paths.wifiCardFile = dir + QStringLiteral("/etc/netplan/wifi_prejson.txt");
        paths.cardReportFile = dir + QStringLiteral("/etc/network/pyreport.txt");
        paths.netDevFile = dir + QStringLiteral("/net_dev");
        paths.sysClassNet = dir + QStringLiteral("/sys/class/net");
        paths.netConfigFile = dir + QStringLiteral("/cnt_net/config.json");
        paths.cardScript = dir + QStringLiteral("/cnt_net/qelvo20_upnetcard.py");
        const QByteArray card = R"({"netcard_info": [{"name": "eth0", "address": "192.168.1.10", "netmask": )"
                                R"("255.255.255.0", "gateway": "0.0.0.0", "dns": "0.0.0.0", "isdhcp": false, )"
                                R"("iswifi": false, "ispriority": false}]})";
        if (!writeText(paths.netDevFile, "Inter-| Receive\n face |bytes\n  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n")
            || !writeText(paths.wiredCardFile, card) || !writeText(paths.wifiCardFile, R"({"netcard_info": []})"))
            return false;
        // The dialog draws the install folder's pictures.
        QFile::link(qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/images"), dir + QStringLiteral("/images"));
        AdminPaths::setCurrent(paths);
        CommandRunner::setInstance(&m_runner);
        m_manager.reset(new NetworkManager(paths));
        m_dialog.reset(new NetworkSettingDialog(nullptr, m_manager.get()));
        QObject::connect(m_dialog.get(), &NetworkSettingDialog::cardsApplied, [this](bool written) {
            if (!m_tellers.empty()) {
                const std::function<void(bool)> told = m_tellers.front();
                m_tellers.pop_front();
                told(written);
            }
        });
        return m_dialog->cardNames() == QStringList{QStringLiteral("eth0")};
    }
    QString heldPart() const override { return QStringLiteral("netplan_prejson.txt"); }
    QString writer() const override { return QStringLiteral("network card files"); }
    // The edit dialog's confirm: the card takes the address, the dialog
    // applies the cards. While an edit's files wait the cards rest: a second
    // edit is not asked.
    bool ask(int n, std::function<void(bool)> told) override
    {
        if (m_dialog->isSavingCards())
            return false;
        Network_CardItem* item = m_dialog->cardItem(QStringLiteral("eth0"));
        stu_netinfo info = item->info();
        info.address = doneState(n);
        item->reload_information(info);
        m_tellers.push_back(told);
        m_dialog->slotUpdateAll();
        return true;
    }
    QString doneState(int n) const override { return n == 0 ? QStringLiteral("192.168.1.20") : QStringLiteral("192.168.1.30"); }
    // The card shows the edit at once; once applied, the files again.
    QString shown() const override { return m_dialog->cardItem(QStringLiteral("eth0"))->info().address; }
    QString shownWhileWaiting(int n) const override { return doneState(n); }
    bool settle() override
    {
        return m_manager->settleCards(30000) && QTest::qWaitFor([this] { return !m_dialog->isSavingCards(); }, 30000);
    }
    void stop() override
    {
        m_dialog.reset();
        m_manager.reset();
        CommandRunner::setInstance(nullptr);
        AdminPaths::setCurrent(AdminPaths());
    }
    ~NetworkCardsRow() override { stop(); }
    QString stored(const QString& folder) const override
    {
        return jsonValueOf(folder + QStringLiteral("/etc/netplan/netplan_prejson.txt"), [](const QJsonObject& o) {
            return o.value(QStringLiteral("netcard_info")).toArray().at(0).toObject().value(QStringLiteral("address"));
        });
    }

private:
    RecordingCommandRunner m_runner;
    std::unique_ptr<NetworkManager> m_manager;
    std::unique_ptr<NetworkSettingDialog> m_dialog;
    std::deque<std::function<void(bool)>> m_tellers;
};

// The platform link page's save: "cnt_net/config.json" written, then the
// network services restarted; a refusal is told in a message.
class PlatformSettingsRow : public Row
{
public:
    QString refusalLogged() const override { return QStringLiteral("^platform link: writing "); }
    bool start() override
    {
        const QString file = QDir::currentPath() + QStringLiteral("/cnt_net/config.json");
        if (!writeText(file, R"({"version": "18.0", "devicename": "press-7", "device_workapifunc": false})"))
            return false;
        AdminPaths paths;
        paths.netConfigFile = file;
        AdminPaths::setCurrent(paths);
        UserPrompt::setInstance(&m_prompt);
        m_page.reset(new PlatformLinkPage);
        QObject::connect(m_page.get(), &PlatformLinkPage::configSaved, [this](bool written) {
            if (!m_tellers.empty()) {
                const std::function<void(bool)> told = m_tellers.front();
                m_tellers.pop_front();
                told(written);
            }
        });
        return m_page->deviceNameEdit()->text() == QLatin1String("press-7");
    }
    QString heldPart() const override { return QStringLiteral("config.json"); }
    QString writer() const override { return QStringLiteral("platform link settings"); }
    bool ask(int n, std::function<void(bool)> told) override
    {
        m_page->deviceNameEdit()->setText(doneState(n));
        m_tellers.push_back(told);
        m_page->slotUpdateTln();
        return true;
    }
    QString doneState(int n) const override { return n == 0 ? QStringLiteral("press-8") : QStringLiteral("press-9"); }
    // The page keeps what was typed; a refusal is told in a message, and the
    // services run as the file holds.
    QString shown() const override { return m_page->deviceNameEdit()->text(); }
    QString shownWhileWaiting(int n) const override { return doneState(n); }
    bool showsWhatIsStored() const override { return false; }
    bool settle() override { return m_page->settleSaves(30000); }
    void stop() override
    {
        m_page.reset();
        UserPrompt::setInstance(nullptr);
        AdminPaths::setCurrent(AdminPaths());
    }
    ~PlatformSettingsRow() override { stop(); }
    QString stored(const QString& folder) const override
    {
        const QString file = folder + QStringLiteral("/cnt_net/config.json");
        const QString version = jsonValueOf(file, [](const QJsonObject& o) { return o.value(QStringLiteral("version")); });
        const QString name = jsonValueOf(file, [](const QJsonObject& o) { return o.value(QStringLiteral("devicename")); });
        // The keys of other owners stay.
        return version == QLatin1String("18.0") ? name : QStringLiteral("version %1, %2").arg(version, name);
    }

private:
    RecordingPrompt m_prompt;
    std::unique_ptr<PlatformLinkPage> m_page;
    std::deque<std::function<void(bool)>> m_tellers;
};

// ---- the NG pictures: a counted failure's picture is on the disk before its
// count is shown (the count shown is the answer)
class PaintingView : public FakeView
{
public:
    using FakeView::FakeView;
    static constexpr QSize kFrame{64, 48};
    // The camera view draws the failure into the slot's buffer.
    void saveFailImage(int d, int slot) override
    {
        imagetest::renderSlot(m_id, d, slot, kFrame, qRgb(200, 0, 0), 1);
        FakeView::saveFailImage(d, slot);
    }
};

class NgPicturesRow : public Row
{
public:
    QString refusalLogged() const override { return QStringLiteral("^alarm images: not written: "); }
    bool start() override
    {
        m_para = WizardPara();
        m_para.isUse0 = 1;
        m_para.trigInDelay[0] = 10;
        m_para.trigInDelay[1] = 10;
        // NG pictures kept, OK ones not.
        m_para.numPicNG = 5;
        m_para.numPicOK = 0;
        m_para.CheckParamRange();
        m_globals.reset(new CycleGlobalsScope(&m_para, &m_bak, 1));
        m_ngKept.reset(new ScopedGlobal<int>(gPicNumNG, 5));
        imagetest::clearFlags();
        SaveFialImageThread::Layout layout;
        layout.frames = {PaintingView::kFrame};
        layout.folders = makeAlarmImageFolders(QDir::currentPath(), 1);
        m_ngFolder = layout.folders.value(failImageIndex(0, 1, 0));
        m_pictures.reset(new SaveFialImageThread(layout));
        m_pictures->setPauses(0, 1000);
        m_pictures->setFreeSpaceReserve(0);
        if (!AtomicFile::makeFolder(QFileInfo(countPath(QDir::currentPath())).path()))
            return false;
        m_engine.reset(new VirtualEngine);
        CycleServices s = m_engine->services();
        s.images = &m_marker;
        m_engine->build(s);
        m_view.reset(new PaintingView(0));
        MouldCycle* cycle = m_engine->cycle.get();
        cycle->setViews({m_view.get()});
        cycle->setCountFile(countPath(QDir::currentPath()));
        cycle->setParaGroupDir(QDir::current().filePath(QStringLiteral("paraGroup")));
        cycle->writeCountsInBackground();
        SaveFialImageThread* pictures = m_pictures.get();
        cycle->setCountPrerequisite([pictures] { pictures->writeWaitingNgPictures(); });
        cycle->start();
        // The count shown is the answer: looked at as the screen would.
        m_shownWatch.setInterval(5);
        QObject::connect(&m_shownWatch, &QTimer::timeout, [this] {
            if (m_told && ProductionCounts::written().fail[0] > m_failsBefore) {
                const std::function<void(bool)> told = std::move(m_told);
                m_told = nullptr;
                told(true);
            }
        });
        m_shownWatch.start();
        return QTest::qWaitFor([this] { return stored(QDir::currentPath()) == QStringLiteral("fails 0, pictures 0"); }, 10000);
    }
    // Tried within the counter writer's bound: past it, or with the picture
    // refused, the counts go on in memory and the red notice says that they
    // cannot be saved (the counter rows try that). A failure is not asked
    // twice.
    bool tries(Way way) const override
    {
        return way == Way::CutBeforeAnswer || way == Way::CutAfterAnswer || way == Way::EndWhileWaiting;
    }
    QString heldPart() const override { return QStringLiteral(".jpg"); }
    QString writer() const override { return QStringLiteral("counter turns"); }
    // A failing cycle.
    bool ask(int, std::function<void(bool)> told) override
    {
        m_failsBefore = ProductionCounts::written().fail[0];
        m_told = std::move(told);
        m_view->failQueue[1].push_back(true);
        VirtualEngine& e = *m_engine;
        e.clock.advance(500);
        e.io.setInput(1, 1);
        e.clock.advance(200);
        e.io.setInput(1, 0);
        e.clock.advance(4000);
        return true;
    }
    QString doneState(int) const override { return QStringLiteral("fails 1, pictures 1"); }
    QString shown() const override
    {
        return QStringLiteral("fails %1, pictures %2").arg(ProductionCounts::written().fail[0]).arg(jpegCount(m_ngFolder));
    }
    bool settle() override
    {
        const QString path = countPath(QDir::currentPath());
        return QTest::qWaitFor(
            [path] {
                const ProductionCounts now = ProductionCounts::current();
                return CountStore(path).readNewest().reading.counts == now && ProductionCounts::written() == now;
            },
            30000);
    }
    void stop() override
    {
        m_shownWatch.stop();
        m_engine.reset();
        m_view.reset();
        m_pictures.reset();
        m_ngKept.reset();
        m_globals.reset();
        imagetest::clearFlags();
    }
    ~NgPicturesRow() override { stop(); }
    QString stored(const QString& folder) const override
    {
        const CountStore::Newest newest = CountStore(countPath(folder)).readNewest();
        const QString ng = folder + QLatin1Char('/') + QDir::current().relativeFilePath(m_ngFolder);
        return QStringLiteral("fails %1, pictures %2").arg(newest.reading.counts.fail[0]).arg(jpegCount(ng));
    }

private:
    static QString countPath(const QString& folder) { return folder + QStringLiteral("/cnt_net/workspace/count.ini"); }

    WizardPara m_para;
    WizardPara m_bak;
    std::unique_ptr<CycleGlobalsScope> m_globals;
    std::unique_ptr<ScopedGlobal<int>> m_ngKept;
    FailImageMarker m_marker;
    std::unique_ptr<SaveFialImageThread> m_pictures;
    std::unique_ptr<VirtualEngine> m_engine;
    std::unique_ptr<PaintingView> m_view;
    QString m_ngFolder;
    QTimer m_shownWatch;
    int m_failsBefore = 0;
    std::function<void(bool)> m_told;
};

std::unique_ptr<Row> makeRow(const QString& name)
{
    if (name == QLatin1String("counter clear"))
        return std::make_unique<CounterClearRow>();
    if (name == QLatin1String("settings save"))
        return std::make_unique<SettingsSaveRow>();
    if (name == QLatin1String("account add"))
        return std::make_unique<AccountAddRow>();
    if (name == QLatin1String("account password"))
        return std::make_unique<AccountPasswordRow>();
    if (name == QLatin1String("account alias"))
        return std::make_unique<AccountAliasRow>();
    if (name == QLatin1String("account face"))
        return std::make_unique<AccountFaceRow>();
    if (name == QLatin1String("account parameters"))
        return std::make_unique<AccountParametersRow>();
    if (name == QLatin1String("account delete"))
        return std::make_unique<AccountDeleteRow>();
    if (name == QLatin1String("operation records"))
        return std::make_unique<RecordsRow>();
    if (name == QLatin1String("NG pictures"))
        return std::make_unique<NgPicturesRow>();
    if (name == QLatin1String("network cards"))
        return std::make_unique<NetworkCardsRow>();
    if (name == QLatin1String("platform link settings"))
        return std::make_unique<PlatformSettingsRow>();
    return nullptr;
}

// ---------------------------------------------------------------- the ways
const int kWaitMs = 30000;

// A power cut's copy of the folder and what it must hold.
struct Cut
{
    QString folder;
    QString expected;
    QString when;
};

} // namespace

class TstAnswers : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_cuts;
    int m_cutCount = 0;
    QString m_oldCwd;

    // The folder as the disk holds it now.
    QString cut()
    {
        const QString into = m_cuts.filePath(QString::number(++m_cutCount));
        QString error;
        if (!DiskDoor::cut(QDir::currentPath(), into, &error))
            qWarning().noquote() << "power cut not taken:" << error;
        return into;
    }

private slots:
    void initTestCase()
    {
        initGuiCase();
        DiskDoor::install();
        startWithoutFaceModels();
        QVERIFY(m_cuts.isValid());
        m_oldCwd = QDir::currentPath();
    }
    void cleanup()
    {
        QDir::setCurrent(m_oldCwd);
        WriterRegistry::resetEndForTests();
    }

    void answers_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("way");
        const QStringList rows{"counter clear",     "settings save",  "account add",        "account password",
                               "account alias",     "account face",   "account parameters", "account delete",
                               "operation records", "NG pictures",    "network cards",      "platform link settings"};
        const QList<QPair<Way, const char*>> ways{{Way::HeldPastBound, "held past its bound"},
                                                  {Way::Refused, "refused"},
                                                  {Way::CutBeforeAnswer, "cut before the answer"},
                                                  {Way::CutAfterAnswer, "cut just after the answer"},
                                                  {Way::AskedTwice, "asked twice"},
                                                  {Way::EndWhileWaiting, "the end while it waits"}};
        for (const QString& row : rows)
            for (const auto& way : ways)
                if (makeRow(row)->tries(way.first))
                    QTest::newRow(qPrintable(row + QStringLiteral(": ") + QLatin1String(way.second))) << row << int(way.first);
    }

    void answers()
    {
        QFETCH(QString, row);
        QFETCH(int, way);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir::setCurrent(folder.path()));
        std::unique_ptr<Row> r = makeRow(row);
        QVERIFY(r);
        QVERIFY(r->start());
        r->before = r->stored(folder.path());
        QVERIFY2(r->before != r->doneState(0), qPrintable(r->before));

        // What the row provokes: the refusal's words, a counter turn past its
        // bound, an end that stopped waiting.
        const Said said(QRegularExpression(r->refusalLogged()
                                           + QStringLiteral("|counts are reported from memory until the disk takes them"
                                                            "|the writer is still writing after \\d+ ms; not waited for")));
        QList<Cut> cuts;
        Told first, second;
        bool secondAsked = false;
        switch (Way(way)) {
        case Way::HeldPastBound:
        case Way::CutBeforeAnswer: {
            DiskDoor::Hold hold(r->heldPart());
            QVERIFY(r->ask(0, first.teller()));
            QVERIFY(hold.waitEntered(kWaitMs));
            if (Way(way) == Way::HeldPastBound)
                QVERIFY(r->passBound());
            QCoreApplication::processEvents();
            QVERIFY2(!first.done(), "told done while the write waits at the disk");
            if (Way(way) == Way::HeldPastBound)
                QVERIFY2(r->shown() == r->shownWhileWaiting(0),
                         qPrintable(QStringLiteral("shown while the write waits: %1, not %2").arg(r->shown(), r->shownWhileWaiting(0))));
            cuts << Cut{cut(), first.done() ? r->doneState(0) : r->before, QStringLiteral("while it waits")};
            hold.letGo();
            break;
        }
        case Way::Refused: {
            DiskDoor::Refuse refuse(r->refusedPart(), ENOSPC);
            QVERIFY(r->ask(0, first.teller()));
            QVERIFY(QTest::qWaitFor([&] { return first.answered() || (r->tellsOnlyDone() && refuse.refused() > 0); }, kWaitMs));
            QVERIFY2(!first.done(), "told done though the disk refused it");
            QVERIFY(refuse.refused() > 0);
            if (r->refusalLoggedByTheProgram())
                QVERIFY2(QTest::qWaitFor([&] { return said.count(QRegularExpression(r->refusalLogged())) > 0; }, kWaitMs),
                         "the refusal is not logged");
            cuts << Cut{cut(), r->before, QStringLiteral("after the refusal")};
            break;
        }
        case Way::CutAfterAnswer: {
            auto cuts_ = &cuts;
            QVERIFY(r->ask(0, first.teller([this, cuts_, &r](bool done) {
                *cuts_ << Cut{cut(), done ? r->doneState(0) : r->before, QStringLiteral("just after the answer")};
            })));
            QVERIFY(QTest::qWaitFor([&] { return first.answered(); }, kWaitMs));
            break;
        }
        case Way::AskedTwice: {
            DiskDoor::Hold hold(r->heldPart());
            QVERIFY(r->ask(0, first.teller()));
            QVERIFY(hold.waitEntered(kWaitMs));
            secondAsked = r->ask(1, second.teller());
            QVERIFY(r->passBound());
            QCoreApplication::processEvents();
            QVERIFY2(!second.answered() || second.done() || r->refusalTrue(1),
                     "the second ask was told refused while the first may still land");
            hold.letGo();
            break;
        }
        case Way::EndWhileWaiting: {
            DiskDoor::Hold hold(r->heldPart());
            QVERIFY(r->ask(0, first.teller()));
            QVERIFY(hold.waitEntered(kWaitMs));
            const QList<WriterRegistry::Held> held = WriterRegistry::drainAll();
            const QString said = WriterRegistry::describe(held);
            QVERIFY2(said.contains(r->writer()), qPrintable(said));
            QVERIFY2(!first.done(), "told done while the write waits at the disk");
            cuts << Cut{cut(), r->before, QStringLiteral("at the end")};
            hold.letGo();
            break;
        }
        }
        if (Way(way) != Way::Refused || !r->tellsOnlyDone())
            QVERIFY2(QTest::qWaitFor([&] { return first.answered() && (!secondAsked || second.answered()); }, kWaitMs),
                     "no answer once the disk took the writes");
        QVERIFY(r->settle());
        // What the program shows once it is settled is what it told.
        const QString last = secondAsked && second.done() ? r->doneState(1) : first.done() ? r->doneState(0) : r->before;
        if (r->showsWhatIsStored())
            QVERIFY2(r->shown() == last, qPrintable(QStringLiteral("shown once settled: %1, told %2 then %3: %4 was told")
                                                        .arg(r->shown(), first.text(), second.text(), last)));
        r->stop();
        for (const Cut& c : cuts)
            QVERIFY2(r->stored(c.folder) == c.expected,
                     qPrintable(QStringLiteral("power cut %1: the files hold %2, told %3 (%4)")
                                    .arg(c.when, r->stored(c.folder), first.text(), c.expected)));
        const QString now = r->stored(folder.path());
        QVERIFY2(now == last, qPrintable(QStringLiteral("the files hold %1, told %2 then %3: %4 was told")
                                             .arg(now, first.text(), second.text(), last)));
        if (secondAsked && second.answered() && !second.done() && !r->refusalTrue(1))
            QVERIFY2(now != r->doneState(1), "stored though told refused");
        if (first.answered() && !first.done())
            QVERIFY2(now != r->doneState(0) || (secondAsked && second.done()), "stored though told refused");
    }
};

QTEST_MAIN(TstAnswers)
#include "tst_answers.moc"
