// The network settings dialog and its card edit dialog (a wired and a Wi-Fi
// card) as the program builds them in every language the settings dialog
// offers, with that language's translator and the program's own font: every
// caption of a label, check box or button shows whole in its room at a
// readable size.

#include "appresources.h"
#include "commandrunner.h"
#include "filefixture.h"
#include "lanstr.h"
#include "networkcarditem.h"
#include "networkmanager.h"
#include "networksettingdialog.h"
#include "testinstallfolder.h"
#include "textfit.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// px: the card details are drawn at 15 px; nothing is shown smaller.
const int kReadable = 15;

const char kNetDev[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
    "  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"
    "  wlan0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n";

// A preferred card, so that its "preferred" caption shows too.
QByteArray card(const QString& name, bool wifi)
{
    return QStringLiteral("{\"name\": \"%1\", \"address\": \"192.168.100.110\", \"netmask\": \"255.255.255.0\", "
                          "\"gateway\": \"192.168.100.254\", \"dns\": \"192.168.100.254\", "
                          "\"mac\": \"02:00:00:00:00:01\", \"status\": \"up\", \"describe\": \"Hall 2\", "
                          "\"isdhcp\": false, \"iswifi\": %2, \"ispriority\": %3, \"use\": true, "
                          "\"hotname\": \"plant\", \"passwd\": \"\"}")
        .arg(name, wifi ? "true" : "false", wifi ? "false" : "true")
        .toUtf8();
}

// Why the visible captions of labels and buttons inside w do not show
// whole, one line each.
QStringList captionProblems(QWidget* w)
{
    QStringList problems;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        const QString p = c->isVisible() ? textfit::captionProblem(c, kReadable) : QString();
        if (!p.isEmpty())
            problems << QStringLiteral("%1 \"%2\": %3").arg(QLatin1String(c->metaObject()->className()),
                                                            c->property("text").toString(), p);
    }
    return problems;
}

} // namespace

class TstNetworkLabels : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestInstallFolder> m_inst;
    QTemporaryDir m_root;
    AdminPaths m_paths;
    QTranslator* m_translator = nullptr;

    // The language as start-up sets it: the index and its translator.
    void useLanguage(int lan)
    {
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
        }
        gLan = lan;
        m_translator = installLanguageTranslator(lan);
    }

private slots:
    void initTestCase()
    {
        // The pictures and translators of an install folder laid out by the
        // program's own script, its working directory.
        m_inst = std::make_unique<TestInstallFolder>();
        QVERIFY2(m_inst->isValid(), qPrintable(m_inst->errorString()));
        QVERIFY(QDir::setCurrent(m_inst->path()));
        fillLanStrTable();
        chooseFontFamily(QStringLiteral("./fonts/kopubheiti.otf"));
        QVERIFY(m_root.isValid());
        qputenv("CORVANE_ADMIN_ROOT", m_root.path().toUtf8());
        m_paths = AdminPaths::fromEnvironment();
        m_paths.netDevFile = m_root.filePath("net_dev");
        m_paths.sysClassNet = m_root.filePath("sys/class/net");
        filefixture::put(m_paths.netDevFile, kNetDev);
        for (const char* n : {"eth0", "wlan0"})
            filefixture::put(m_paths.sysClassNet + "/" + n + "/operstate", "up\n");
        QDir().mkpath(m_paths.sysClassNet + "/wlan0/wireless");
        filefixture::put(m_paths.wiredCardFile, "{\"netcard_info\": [" + card("eth0", false) + "]}");
        filefixture::put(m_paths.wifiCardFile, "{\"netcard_info\": [" + card("wlan0", true) + "]}");
    }
    void cleanupTestCase()
    {
        useLanguage(0);
    }

    void offeredLanguages_data()
    {
        QTest::addColumn<int>("lan");
        const auto entries = languageListEntries();
        QVERIFY(entries.size() >= 2);
        for (const auto& e : entries)
            QTest::newRow(qPrintable(e.first)) << e.second;
    }

    // The card column, the platform-link column and the bottom row.
    void networkDialogCaptionsWhole_data() { offeredLanguages_data(); }
    void networkDialogCaptionsWhole()
    {
        QFETCH(int, lan);
        useLanguage(lan);
        NetworkManager manager(m_paths);
        NetworkSettingDialog dialog(nullptr, &manager);
        gpNetDialog = &dialog;
        QCOMPARE(dialog.cardNames(), (QStringList{"eth0", "wlan0"}));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList problems = captionProblems(&dialog);
        dialog.hide();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The address rows of every card, and the Wi-Fi rows of a Wi-Fi card.
    void cardEditCaptionsWhole_data()
    {
        QTest::addColumn<int>("lan");
        QTest::addColumn<bool>("wifi");
        for (const auto& e : languageListEntries()) {
            QTest::newRow(qPrintable(e.first + ", wired")) << e.second << false;
            QTest::newRow(qPrintable(e.first + ", Wi-Fi")) << e.second << true;
        }
    }
    void cardEditCaptionsWhole()
    {
        QFETCH(int, lan);
        QFETCH(bool, wifi);
        useLanguage(lan);
        // The Wi-Fi scan's commands go to a recorder, never to this machine's cards.
        RecordingCommandRunner recorder;
        ScopedCommandRunner scope(&recorder);
        NetworkManager manager(m_paths);
        NetworkSettingDialog dialog(nullptr, &manager);
        gpNetDialog = &dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const stu_netinfo info = manager.readNetInfo().value(wifi ? "wlan0" : "eth0");
        QCOMPARE(info.iswifi, wifi);
        Network_CardItem_SetDia edit(info, &dialog, &manager);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QStringList problems = captionProblems(&edit);
        edit.hide();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

QTEST_MAIN(TstNetworkLabels)
#include "tst_networklabels.moc"
