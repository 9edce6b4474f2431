#pragma once
// The account singleton: the account list and the logged-in account, the
// login-method, automatic-logout and face-camera parameters, their SQLite file
// "AccountManager.db" (tables account_infos and account_params), the login
// flows and the automatic logout. GUI thread only.
//
// The GUI thread reads the file once, at start-up; from then on the lists
// in memory are what it reads (a login waits for no disk). Every write goes
// to the account writer's thread, with a connection of its own, one after
// another in the order handed over: a disk that stalls, or a lock another
// program holds, holds that thread alone. An operator's change (an account
// added, changed or deleted, a password, a face, the parameters) is handed
// over at once and answers whether it was; the lists take it only once its
// rows are stored, all or nothing, and its landing is told (the notice says
// "saving" meanwhile, then what landed or that it was refused). A refused
// change leaves the lists as they were. Each write carries only what its
// change changes (the columns of the row, the keys of its JSON): a change
// refused is never written by a later one. Only an add makes a row, and
// never over one that is there; every other write changes a row the file
// holds, so nothing brings back a deleted account. An account whose
// deletion was asked logs in no more. Writes of the program's own (the
// login time, a legacy clear-text password replaced by its hash, the
// built-in accounts of a new file) go the same way and are logged when
// refused.
//
// Start-up never runs on the built-in passwords while the file holds others:
// a file another program holds locked is waited for (startupLockWaitMs), and
// a file that stays locked or cannot be opened leaves the account list empty
// (every login refused, the operator told). A file that reads as damaged is
// set aside under a name of its own and a new one starts with the built-in
// accounts, the operator told.

#include "accountinfo.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>

class AccountFaceRecognizeDlg;
class AccountPassWordDlg;
class AccountStaticPasswordDlg;
class CameraInterface;
class FaceRecognize;
class QWidget;
class SaveNotice;
class DiskStore;

class AccountManager : public QObject
{
    Q_OBJECT
public:
    explicit AccountManager(QObject* parent = nullptr);
    ~AccountManager() override;

    // The singleton, created without a parent on first use.
    static AccountManager* getInstance();
    static AccountManager* _instance;

    // Start-up: the no-account name, the face recogniser and its models, the
    // file, accounts and parameters, the built-in accounts, the face-camera
    // search, the automatic-logout timer, the face camera's hand-over and the
    // operation log's account provider.
    void init();

    // ---- levels and the current account
    static QString accounttypeStringFromEnum(AccountType type);
    static AccountType accounttypeStringToEnum(const QString& text);
    // Level name for the operation log: 2 and 4 both read as administrator.
    QString curAccountTypeToName() const;
    static QString recordLevelName(AccountType type);
    // Every level name the operation log can record, in the current language
    // (the record page makes room for each).
    static QStringList recordLevelNames();
    // The name and level shown while nobody is logged in, in the current
    // language (gStrAccounNoneName once init() has run).
    static QString noneName();
    bool isLogin() const { return curAccountInfo.accounttype != NoAccount; }
    bool isLogining() const { return logining; }

    // ---- accounts (names compared exactly)
    // SigLogOut for the old account, the new one current, SigLogIn for it.
    void setCurAccountInfo(const AccountInfo& info);
    bool isAccountInfoExistForName(const QString& name) const;
    // A copy; a reset account (type 0) when there is none.
    AccountInfo getAccountInfoFromName(const QString& name) const;
    // Accounts of at least that level except the current one and those
    // whose deletion is on its way, the last one made current first.
    QStringList getAccountNames(AccountType minimum) const;
    QJsonArray getAccuntPermission(const QString& name) const;
    // How an operator's change ended, told on the GUI thread once it has
    // landed: stored (the lists hold it now) or refused (they do not).
    using Landed = std::function<void(bool stored)>;
    // Why the last change was not handed over to the writer.
    enum class Refusal
    {
        None,
        NotWritable,      // the file could not be opened or read at start-up
        NoAccount,        // no such account (any more)
        AccountExists,    // an add of a name that is taken
        DeletionUnderWay, // the account's deletion is on its way
    };
    Refusal lastRefusal() const { return m_lastRefusal; }
    // What a write runs on the writer's thread besides its rows (the face
    // picture that belongs with the face data): `before` ahead of the
    // transaction (false: refused, nothing written), and `after` with the
    // outcome once the commit has answered (or `before` refused), before the
    // landing is told.
    struct WriteSteps
    {
        std::function<bool()> before;
        std::function<void(bool stored)> after;
    };
    // Each change below answers whether it was handed over to the writer
    // (false, with lastRefusal() saying why: no such account, its deletion
    // is on its way, or the file is not writable; nothing is told then).
    // Each stores only what it changes; the file refuses it when the
    // account's row is not there.
    // Adds and stores an account unless the name exists; a password that is
    // not a hash is stored as its hash.
    bool addAccountInfo(AccountInfo info, Landed landed = {});
    bool deleteAccountInfo(const QString& name, Landed landed = {});
    // The password is the clear text typed by the user; its hash is stored.
    bool modifyAccountInfoPassword(const QString& name, const QString& password, Landed landed = {});
    bool modifyAccountInfoAlias(const QString& name, const QString& alias, Landed landed = {});
    // Alias and password in one write.
    bool modifyAccountInfoAliasAndPassword(const QString& name, const QString& alias, const QString& password,
                                           Landed landed = {});
    // picture: the steps of the face picture that belongs with the data
    // (FacePictureChange), run in the same write, so that the two are stored
    // together or not at all, the row's commit deciding; landed tells which.
    bool modifyAccountInfoFaceData(const QString& name, const QVector<double>& faceData, Landed landed = {},
                                   WriteSteps picture = {});
    // Shown at once; stored in the background (a refusal is logged).
    bool modifyAccountInfoLoginTime(const QString& name, const QString& time);
    // Whether a deletion of the account is on its way: it logs in no more.
    bool isDeletionAsked(const QString& name) const;
    // Overlays the tree on the account's permissions; the logged-in account
    // keeps its old permissions until its next login.
    bool setAccuntPermission(const QString& name, const QJsonArray& permissions, Landed landed = {});
    // The three built-in accounts "admin", "_admin", "root" (not stored).
    void resetAccountInfo();
    // Hands the whole list to the writer (a refusal is logged).
    bool saveAccountInfoToDB();
    // Restores missing built-in accounts (in memory; stored when next written).
    void checkAccountInfo();

    // One change of an account's row: an add, a deletion, or an update of
    // the parts named (each its column, or its key of specialValue).
    struct AccountChange
    {
        enum Kind
        {
            Add,
            Update,
            Delete
        };
        enum Part
        {
            Password = 1,
            Alias = 2,
            FaceData = 4,
            Permissions = 8,
            LoginTime = 16
        };
        Kind kind = Update;
        int parts = 0;
        // The account with the change made on it: the row of an add, the
        // parts' values of an update.
        AccountInfo account;
        // An update of a built-in account the file does not hold yet: its
        // row is made first (never over one that is there).
        bool makeRow = false;
    };

    // ---- the file
    // How reading the file went.
    enum class StoreRead
    {
        Read,        // read whole (or created)
        NoFile,      // no file, and none could be made: built-in accounts in memory
        Locked,      // held by another connection beyond the wait
        Unavailable, // there but cannot be opened or read (access, I/O)
        Damaged,     // not a database, or a read failed inside it
    };
    StoreRead initDB();
    // Reads the rows; the face values of each (those the list leaves out
    // too) are kept for the start's settling of the face pictures.
    StoreRead loadAccountInfoFromDB();
    // Stores the rows on the calling thread (the writer's, or a benchmark's).
    bool insertOrUpdateMultipleRecords(const QVector<AccountInfo>& accounts);
    // Hands the parameters in memory to the writer (a refusal is logged).
    bool saveParamToDB();
    StoreRead laodParamFromDB();
    // Whether the file opened and reads as a database; writes are tried only then.
    bool isStoreUsable() const { return m_storeUsable; }
    // Longest wait of the writer for another connection's lock on the file (ms).
    static constexpr int kWriterLockWaitMs = 5000;
    // Writes handed over whose landing has not been told yet.
    int pendingWrites() const;
    // Waits until every write handed over has landed and been told (events
    // are handled meanwhile): for tests, never on the running program's GUI thread.
    bool settleWrites(int timeoutMs);
    // The notice of the operator's changes; null before the first one.
    SaveNotice* saveNotice() const;
    // Whether the accounts of an existing file could not be read: no account
    // is listed and every login is refused until a restart reads the file.
    bool areAccountsWithheld() const { return m_accountsWithheld; }
    // Longest wait at start-up for another connection's lock on the file (ms).
    int startupLockWaitMs = 10000;
    // A name no account may take: the text shown while nobody is logged in.
    static bool isReservedAccountName(const QString& name);
    static QString accountInfoSpecialValueToString(const AccountInfo& info);
    static void accountInfoSpecialValueFromString(AccountInfo& info, const QString& text);
    static QString jsonToString(const QJsonObject& object);
    static QJsonObject stringToJson(const QString& text);

    // ---- parameters (rows "valueParams", "featrueParams", "cameraParams")
    struct Params
    {
        int autoLogoutTime;
        bool isPswNoCheckCur, isPswAddTemp, isPswStartStop, isUseFace, isUsePWD;
        int exposeTime, adjustPlus, sharp, contrast, gamma;
    };
    // The parameters as a dialog shows them: those in memory with the
    // changes on their way laid over them, in the order handed over.
    QJsonObject getValueParamsToJson() const;
    QJsonObject getFeatureParamsToJson() const;
    QJsonObject getCameraParamsToJson() const;
    // Without save, the parameters take the values at once (the file's, at
    // start-up). With save, the keys that differ from what the getter shows
    // are handed to the writer as an operator's change (see Landed), taken
    // into memory once stored; a refused change is never written by a
    // later one. A save is told stored only when its dialog's row then holds
    // every value the dialog showed: when a change on its way that it showed
    // was refused and the row differs, the save is refused too and writes
    // nothing.
    bool setValueParamsFromJson(const QJsonObject& object, bool save, Landed landed = {});
    bool setFeatureParamsFromJson(const QJsonObject& object, bool save, Landed landed = {});
    bool setCameraParamsFromJson(const QJsonObject& object, bool save, Landed landed = {});

    // ---- logins (accountlogin.cpp)
    // Whether the guarded operation may proceed, asking for a login when the
    // current account lacks its permission.
    bool login(OperateAction action, bool usePerAccount);
    bool loginByPassword(OperateAction action);
    bool loginByStaticPassword(OperateAction action);
    // Face login (facelogin.cpp): the face dialog until an account with the
    // permission is recognised; usePassword tells that the password login
    // should follow (asked for, or face login unavailable).
    bool loginByFaceRecognize(OperateAction action, bool& usePassword);
    // A typed name and clear password against the list; records the login time.
    bool verifyInfo(const AccountInfo& info);
    bool verifyAction(OperateAction action) const;
    void autoLogoutTimerStart();
    void showManagerDlg();

    // ---- face matching and the face camera (facelogin.cpp)
    // The closest account within the match distance; records its login time.
    bool verifyFaceData(const QVector<double>& descriptor, AccountInfo& account);
    // Whether the recogniser has its models; face login and registration need them.
    bool isFaceRecognizeReady() const;
    // Shown when face login or registration cannot run without the models.
    static QString faceModelMissingText();
    void cameraOpen();
    void cameraClose();
    void cameraInitSetting();
    bool isFaceCameraWork();
    // One face-camera value by its stored key, applied at once (camera dialog).
    void setFaceCameraValue(const QString& key, int value);

    // ---- data (public: the operation log and the account screens read them)
    QSqlDatabase accountDB;
    QTimer logoutTimer;
    QVector<AccountInfo> accountInfos;
    AccountInfo curAccountInfo;
    QString lastAccountName;
    int autoLogoutTime = 60; // seconds; 0 or less: no automatic logout
    bool isPswNoCheckCur = true;
    bool isPswAddTemp = true;
    bool isPswStartStop = true;
    bool isUseFace = false;
    bool isUsePWD = true;
    FaceRecognize* faceRecognize = nullptr; // created by init(); released with the manager
    CameraInterface* faceCamera = nullptr; // the face camera; null while none was found
    int exposeTime = 45;
    int adjustPlus = 20;
    int sharp = 60;
    int contrast = 5;
    int gamma = 110;
    bool logining = false;

    // The file name in the working directory and the connection's name.
    static const char* const kFileName;
    static const char* const kConnectionName;

public slots:
    // Makes the empty account current.
    void logout();
    void slotfaceRecognize(const cv::Mat& image);
    void slotCameraLoss();
    void slotCameraRestart();
    // The first real camera offered is kept; later and null offers are ignored.
    void slotFindCamera(CameraInterface* camera);

signals:
    void sigFindCamera();
    void sigCameraRestart();
    void sigWrongPassWord();
    void SigLogIn(AccountInfo info);
    void SigLogOut(AccountInfo info);

private:
    Params params() const;
    void setParams(const Params& p);
    QList<QPair<QString, QJsonObject>> paramRows() const;
    // Changes the parameters in memory by `change`: taken at once without
    // save, else only the keys it changed are handed to the writer and taken
    // once stored.
    // row: the stored row of the dialog that makes the change.
    bool changeParams(const std::function<void(Params&)>& change, const QString& row, bool save, Landed landed);
    // The parameters in memory with the changes on their way laid over them.
    Params wantedParams() const;
    // Hands a write to the writer's thread: `rows` runs there in one
    // transaction on a connection of its own, with `steps` around it.
    // operatorChange: the notice shows it and `landed` is told; else a
    // refusal is only logged. False when the file is not writable.
    using RowsWrite = std::function<bool(QSqlDatabase& db)>;
    bool postWrite(const char* what, RowsWrite rows, Landed landed, bool operatorChange, WriteSteps steps = {});
    // False, with the reason kept for lastRefusal().
    bool refuse(Refusal why);
    // The account a change is made on: the stored one, or the one whose add
    // is on its way; false when there is none or its deletion is on its way.
    bool wantedAccount(const QString& name, AccountInfo* out) const;
    // The same, keeping why there is none for lastRefusal().
    bool accountToChange(const QString& name, AccountInfo* out);
    // An update of `parts` made by `set` on the account, handed over.
    bool changeAccount(const QString& name, int parts, const std::function<void(AccountInfo&)>& set, Landed landed,
                       WriteSteps steps = {});
    // Hands a change over; the list takes it once it is stored.
    bool postAccount(const AccountChange& change, Landed landed, WriteSteps steps = {});
    void accountLanded(const AccountChange& change, quint64 serial, bool stored);
    SaveNotice* notice();
    void initFaceRecognize();
    // Opens and reads the file: set aside and made anew when damaged,
    // withheld when it cannot be read; then the built-in accounts.
    void loadStore();
    StoreRead readStore();
    void closeStore();
    bool setAsideDamagedFile(QString* aside);
    void withholdAccounts(StoreRead why);
    // Hands the face pictures' settling (FacePictureChange::settleFolder)
    // to the writer, with the faces the store was read with, ahead of every
    // change of a face this run.
    void settleFacePictures();
    int indexOfAccount(const QString& name) const;
    AccountInfo builtInAccount(const QString& name) const;
    bool chooseLoginFlow(OperateAction action, bool usePerAccount);
    bool loginBySelection(OperateAction action);
    bool loginByFaceThenPassword(OperateAction action);
    void checkTypedPassword(AccountPassWordDlg& dlg, OperateAction action);
    void checkStaticPassword(AccountStaticPasswordDlg& dlg, OperateAction action);
    void handleFaceLoginResult(AccountFaceRecognizeDlg& dlg, OperateAction action, int& recognizeCount,
                               const QVector<double>& descriptors, const QVector<QRect>& faces);

    // Accounts with changes on their way: how many, how many of them are
    // deletions, and the last add or deletion still on its way (its serial,
    // and the account it adds).
    struct PendingAccount
    {
        int count = 0;
        int deletes = 0;
        AccountChange::Kind last = AccountChange::Update; // Update: neither
        quint64 lastSerial = 0;
        AccountInfo added;
    };
    QHash<QString, PendingAccount> m_pending;
    quint64 m_changeSerial = 0;
    // Parameter changes on their way, in the order handed over: each one's
    // serial and the keys it writes.
    struct PendingParams
    {
        quint64 serial;
        QJsonObject keys;
    };
    QVector<PendingParams> m_pendingParams;
    quint64 m_paramSerial = 0;
    // What a start takes for a parameter the file lacks.
    Params m_defaultParams;
    Refusal m_lastRefusal = Refusal::None;
    // Built-in accounts restored in memory whose row the file does not hold yet.
    QSet<QString> m_unstored;
    QString m_filePath; // the file's absolute path, for the writer's connections
    std::unique_ptr<DiskStore> m_writer;
    QPointer<SaveNotice> m_notice;
    bool m_storeUsable = false;
    bool m_accountsWithheld = false;
    // The face values of every row read at the start, by account name.
    QHash<QString, QVector<double>> m_storedFaces;
    // Accounts whose stored face data was found unusable (logged once each).
    QSet<QString> m_badFaceDataLogged;
};

// Shows why the last account change was not handed over (lastRefusal(): the
// file not writable, the account gone or being deleted, the name taken) in
// a message box over parent.
void showAccountStoreFailure(QWidget* parent);
