#pragma once
// What the account tests share: a fresh working folder with the account
// manager started in it, the sqlite3 tool and Debian's Python as outside
// peers, and a script that drives the modal dialogs as they come up.

#include "accountmanager.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "numberinput.h"
#include "publictools_widget.h"
#include "sqlitetool.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace acctest {

inline QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR");
}

using sqlitetool::sqlite;

// Whether Debian's Python finds the stored hash to be the PBKDF2 of the password.
inline QString pythonVerifies(const QString& password, const QString& stored)
{
    const QString script = QStringLiteral(
        "import hashlib, sys\n"
        "kind, it, salt, h = sys.argv[2].split(':')\n"
        "dk = hashlib.pbkdf2_hmac('sha256', sys.argv[1].encode(), bytes.fromhex(salt), int(it))\n"
        "print('match' if kind == 'pbkdf2' and dk.hex() == h else 'differ')\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, password, stored});
    if (!p.waitForFinished(20000))
        return QStringLiteral("<python did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed()
           + QString::fromUtf8(p.readAllStandardError()).trimmed();
}

// A temporary working folder for one case; the previous one comes back after.
class WorkFolder
{
public:
    WorkFolder() : m_old(QDir::currentPath())
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // The dialogs draw the install folder's pictures.
        const QString images = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/images");
        if (QFileInfo(images).isDir())
            QFile::link(images, m_dir.filePath(QStringLiteral("images")));
    }
    ~WorkFolder() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString db() const { return file(QStringLiteral("AccountManager.db")); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

// The manager of one case, installed as the singleton while it lives.
class Accounts
{
public:
    Accounts()
    {
        m = new AccountManager;
        AccountManager::_instance = m;
    }
    ~Accounts()
    {
        delete m;
        AccountManager::_instance = nullptr;
    }
    AccountManager* operator->() const { return m; }
    AccountManager* get() const { return m; }

    // Logs the account in directly (no dialog).
    void makeCurrent(const QString& name) { m->setCurAccountInfo(m->getAccountInfoFromName(name)); }

private:
    AccountManager* m;
};

// An operator with a clear password, stored through the manager.
inline AccountInfo operatorAccount(const QString& name, const QString& password)
{
    AccountInfo a;
    a.name = name;
    a.alias = name;
    a.password = password;
    a.accounttype = Operator;
    a.resetAllPermission();
    return a;
}

// Drives the modal dialogs: each step names the type of the dialog it
// expects and acts on it. A dialog that no step expects is recorded and
// rejected so that the case goes on and fails on the record.
class DialogScript : public QObject
{
public:
    template <typename D>
    DialogScript& expect(const QString& name, std::function<void(D*)> action)
    {
        Step s;
        s.name = name;
        s.matches = [](QWidget* w) { return dynamic_cast<D*>(w) != nullptr; };
        s.action = [action](QWidget* w) { action(dynamic_cast<D*>(w)); };
        m_steps.append(s);
        return *this;
    }
    void start()
    {
        m_running = true;
        schedule();
    }
    void stop() { m_running = false; }
    bool done() const { return m_steps.isEmpty(); }

    QStringList seen;   // names of the steps run, in order
    QStringList errors; // unexpected dialogs

private:
    struct Step
    {
        QString name;
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> action;
    };
    void schedule()
    {
        if (m_running)
            QTimer::singleShot(5, this, [this] { poll(); });
    }
    void poll()
    {
        // Re-armed first: an action may run a nested event loop.
        schedule();
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (m_steps.isEmpty() || !m_steps.first().matches(w)) {
            // A dialog on its way out may still show once; a stranger stays.
            if (w != m_lastStranger) {
                m_lastStranger = w;
                m_strangerPolls = 0;
            }
            if (++m_strangerPolls < 40)
                return;
            errors << QStringLiteral("unexpected %1 (next step: %2)")
                          .arg(QString::fromLatin1(w->metaObject()->className()),
                               m_steps.isEmpty() ? QStringLiteral("none") : m_steps.first().name);
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        m_strangerPolls = 0;
        // Acts once the dialog is the active window, so that the focus it
        // gets on activation cannot undo what the step types.
        if (!w->isActiveWindow() && ++m_inactivePolls < 100)
            return;
        m_inactivePolls = 0;
        const Step step = m_steps.takeFirst();
        seen << step.name;
        step.action(w);
    }

    QList<Step> m_steps;
    bool m_running = false;
    QPointer<QWidget> m_lastStranger;
    int m_strangerPolls = 0;
    int m_inactivePolls = 0;
};

// The offscreen platform cannot pass a fixed window size on and says so each
// time a fixed-size dialog is shown; every other message goes through.
inline QtMessageHandler& previousHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}
inline void dropOffscreenSizeNotice(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (previousHandler())
        previousHandler()(type, context, text);
}

// The common set-up of the GUI cases: the text table, a screen size, Chinese.
inline void initGuiCase()
{
    if (!previousHandler())
        previousHandler() = qInstallMessageHandler(dropOffscreenSizeNotice);
    fillLanStrTable();
    gLan = 0;
    gShowW = 1920;
    gShowH = 1080;
    gStrAccounNoneName = QStringLiteral("未登录");
}

inline void deletePads()
{
    delete gpNumPad;
    gpNumPad = nullptr;
    delete gpNumCharPad;
    gpNumCharPad = nullptr;
}

} // namespace acctest
