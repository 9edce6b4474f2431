#pragma once
// The device's network cards: the two card files shared with the outside card
// script, the script run that applies them, the receive rate of every
// interface while the network dialog is open, and the Wi-Fi scan of the card
// edit dialog.
//
// Every outside program goes through CommandRunner as an argument list; names
// that reach a command line are checked first. The traffic poll never waits
// on the GUI thread: each tick reads the output of the last "ifconfig" that
// has finished and has the next one started on the poll's own thread.

#include "adminpaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class AsyncCommand;
class DiskStore;
struct CommandResult;

// One network card as the card files hold it.
struct stu_netinfo
{
    bool isdhcp = false;
    bool iswifi = false;
    bool ispriority = false;
    QString name;
    QString address;
    QString netmask;
    QString gateway;
    QString mac;
    QString dns;
    QString status;
    QString describe;
    bool use = true;
    QString hotname;
    QString passwd;
};
Q_DECLARE_METATYPE(stu_netinfo)

// The traffic state of one interface.
struct stu_speedinfo
{
    bool running = false;
    quint64 previousCount = 0;
    quint64 currentCount = 0;
    QString rateText = QStringLiteral("0 kb/s");
    QString spareText;
};
Q_DECLARE_METATYPE(stu_speedinfo)

class NetworkManager : public QObject
{
    Q_OBJECT
public:
    // The files and folders come from paths; nothing is loaded until
    // initnetcard (getInstance's manager loads at once).
    explicit NetworkManager(const AdminPaths& paths, QObject* parent = nullptr);
    ~NetworkManager() override;

    // The process-wide manager: created (and loaded) on first use with
    // AdminPaths::current(), never destroyed.
    static NetworkManager* getInstance();
    static NetworkManager* instance;

    // Runs the card script when forced or when the wired file is missing,
    // then loads the card list. True when at least one wired card was loaded.
    bool initnetcard(bool force);
    // Runs the card script and waits for it (bounded by scriptTimeoutMs).
    void run_upnetcard();

    // The card list as records, keyed (and so ordered) by name.
    QMap<QString, stu_netinfo> readNetInfo() const;
    QJsonArray cardList() const { return m_cards; }
    // The outcome of the last load or save; empty when all went well.
    QString statusText() const { return m_status; }

    static stu_netinfo json2stu(const QJsonObject& obj);
    // A card object as the files hold it; "ispriority" is true only for the
    // preferred card (priorityName()).
    QJsonObject cardObject(const stu_netinfo& info) const;

    QString priorityName() const { return m_priorityName; }
    void setPriorityName(const QString& name) { m_priorityName = name; }

    // Writes the shown cards into the two card files (wired and Wi-Fi, in
    // name order); entries of the old files for interfaces not shown are
    // kept unchanged behind them. The Wi-Fi file is readable by its owner
    // only. False with the reason in the status text when a file could not
    // be written (the other one is still written). On the calling thread.
    bool saveCards(const QList<stu_netinfo>& shown);
    // The same on the card files' writer, a thread of its own (a disk that
    // stalls holds it alone; the end names what it holds as "network card
    // files"): `landed` is told on this thread once both files were written
    // (true) or one was refused (false, the reason in the status text).
    // Edits handed over meanwhile follow in order, each told.
    void postCards(const QList<stu_netinfo>& shown, std::function<void(bool written)> landed);
    // Waits until every edit handed over has landed and been told: for tests.
    bool settleCards(int timeoutMs);

    // Starts (interval in ms) or stops the traffic poll; nothing while the
    // network dialog exists and is hidden.
    void NDSpeed_Touch(bool on, int interval);
    QMap<QString, stu_speedinfo> speedMap() const { return m_speed; }
    // Whether an "ifconfig" of the poll is still running.
    bool pollCommandRunning() const;

    // Prepares the interface and scans it for Wi-Fi networks (under the busy
    // indicator); the network names found, each once, hidden ones left out.
    QStringList getHotPoints(const QString& ifname);
    // The scan itself (runs on a pool thread).
    void run_wireless();

    QMap<QString, QString> NetInfoChk() const;
    static bool chkIPformat(const QString& text);
    bool isWifi(const QString& name) const;
    static bool getProcessAlive(const QString& name);

    // A kernel interface name that is safe to hand to a command: 1 to 15
    // characters, no "/", blank, ":" or control character, not starting with "-".
    static bool isSafeInterfaceName(const QString& name);
    // The network names of "iwlist ... scan" output, each once, in order.
    static QStringList essidsOf(const QByteArray& scanOutput);
    // The receive-rate text of a rate in bytes per second.
    static QString rateText(double bytesPerSecond);

    // Bound of one card-script run (default 120 s); a run past it is killed
    // and the card list from before is kept.
    int scriptTimeoutMs() const { return m_scriptTimeoutMs; }
    void setScriptTimeoutMs(int ms) { m_scriptTimeoutMs = ms; }

    const AdminPaths& paths() const { return m_paths; }

public slots:
    // One tick of the traffic poll (the timer's; tests call it directly).
    void pollTick();

private:
    bool loadCards(bool force);
    QStringList kernelInterfaces() const;
    void parseIfconfig(const QByteArray& text);
    bool rateStep();
    void startIfconfig();
    void takeIfconfig(const CommandResult& r);
    // The shown cards as the files hold them, wired and Wi-Fi.
    QPair<QJsonArray, QJsonArray> cardObjects(const QList<stu_netinfo>& shown) const;
    // Writes both files (any thread); empty when both were written, else
    // the reason said above the cards.
    static QString writeCards(const AdminPaths& paths, QJsonArray wired, QJsonArray wifi);
    static QString writeCardFile(const QString& path, const QJsonArray& cards, bool ownerOnly);
    static QJsonArray storedCards(const QString& path);

    AdminPaths m_paths;
    std::unique_ptr<DiskStore> m_cardStore;
    QJsonArray m_cards;
    QString m_status;
    QTimer m_timer;
    QMap<QString, stu_speedinfo> m_speed;
    int m_tick = 0;
    QString m_scanInterface;
    QStringList m_hotPoints;
    QString m_priorityName;

    int m_scriptTimeoutMs = 120000;
    bool m_scriptTimedOut = false;
    QString m_scriptProblem;
    QThread m_pollThread;
    QObject* m_pollHost = nullptr;
    bool m_pollBusy = false;
    QByteArray m_lastIfconfig;
    bool m_haveIfconfig = false;
    // Interfaces whose count has been stored since the poll (re)started: only
    // these get a rate; the first step after that only stores the count.
    QSet<QString> m_counted;
};
