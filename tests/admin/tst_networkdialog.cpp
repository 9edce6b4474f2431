// The network settings dialog run as the settings dialog runs it (exec), on
// fixture card files, driven by touches that go the way the window system's
// go (so a modal window blocks them): the card edit dialog is one at a time,
// modal over the network dialog and closed with it, and the network dialog
// opens again afterwards. Card labels show the card files' texts as they are.
// A static address is typed by touch: every field of the edit dialog shows
// the whole numeric pad inside the dialog, and its keys type.

#include "commonWidget.h"
#include "edit.h"
#include "networkcarditem.h"
#include "networkmanager.h"
#include "networksettingdialog.h"
#include "numberinput.h"
#include "publictools_widget.h"
#include "testinstallfolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <signal.h>

namespace {

const char kNetDev[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
    "  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"
    "  eth1: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n";

// Texts that rich text would turn into something else.
const char kMarkupDescribe[] = "<b>Hall</b> &amp; <i>line 2</i>";
const char kMarkupMac[] = "<u>02:00</u>";

QByteArray card(const QString& name, const QString& describe, const QString& mac)
{
    return QStringLiteral("{\"name\": \"%1\", \"address\": \"192.168.1.10\", \"netmask\": \"255.255.255.0\", "
                          "\"gateway\": \"0.0.0.0\", \"dns\": \"0.0.0.0\", \"mac\": \"%3\", \"status\": \"up\", "
                          "\"describe\": \"%2\", \"isdhcp\": false, \"iswifi\": false, \"ispriority\": false}")
        .arg(name, describe, mac)
        .toUtf8();
}

// A touch on a widget, delivered to its window as the window system delivers
// it: a window blocked by a modal one never sees it. It comes from the event
// loop, as a real one does, so that a dialog it opens runs its loop there.
void tap(QWidget* w)
{
    const QPointer<QWidget> target(w);
    QTimer::singleShot(0, [target] {
        if (!target)
            return;
        QWidget* top = target->window();
        const QPoint at = target->mapTo(top, target->rect().center());
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    });
}

// The pad's key that shows the digit (the pad may shuffle its keys).
QWidget* keyShowing(QChar digit)
{
    for (int id = 0; id < 10; ++id)
        if (gpNumPad->digitKey(id)->text() == QString(digit))
            return gpNumPad->digitKey(id);
    return nullptr;
}

// Steps run one after another from a timer, inside whatever modal loop is
// running; each answers true when it is done. Bounded: a step that never
// finishes fails the case instead of hanging it.
class Script : public QObject
{
public:
    void add(const QString& name, std::function<bool()> step) { m_steps << qMakePair(name, step); }
    void start()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    bool done() const { return m_steps.isEmpty(); }
    QString pending() const { return m_steps.isEmpty() ? QString() : m_steps.first().first; }
    bool timedOut = false;

private:
    void tick()
    {
        if (m_clock.elapsed() > 30000) {
            timedOut = true;
            // Whatever is open closes (at every tick: queued taps may open
            // more), so that the case ends and reports.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* edit = qobject_cast<Network_CardItem_SetDia*>(w))
                    edit->reject();
            if (gpNetDialog)
                static_cast<QDialog*>(gpNetDialog)->reject();
            return;
        }
        while (!m_steps.isEmpty() && m_steps.first().second())
            m_steps.removeFirst();
    }
    QList<QPair<QString, std::function<bool()>>> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// What a screen without a compositing window manager shows of `below` with
// the window `over` on top: over's own pixels, their transparency dropped
// (premultiplied colour as it is), wherever its shape (its mask, or its
// whole rectangle) reaches; below's pixels elsewhere.
QImage withoutCompositing(QWidget* below, QWidget* over)
{
    QImage screen = below->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = over->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRegion shape = over->mask().isEmpty() ? QRegion(over->rect()) : over->mask();
    const QPoint offset = over->mapToGlobal(QPoint(0, 0)) - below->mapToGlobal(QPoint(0, 0));
    for (int y = 0; y < own.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(own.constScanLine(y));
        for (int x = 0; x < own.width(); ++x) {
            const QPoint at = offset + QPoint(x, y);
            if (shape.contains(QPoint(x, y)) && screen.rect().contains(at))
                screen.setPixel(at, line[x] | 0xff000000u);
        }
    }
    return screen;
}

} // namespace

class TstNetworkDialog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    // An install folder laid out by the program's own script, its working
    // directory: the dialogs draw the pictures of its images/.
    TestInstallFolder m_inst;
    AdminPaths m_paths;
    NetworkManager* m_mgr = nullptr;
    NetworkSettingDialog* m_dlg = nullptr;

    void write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QList<Network_CardItem_SetDia*> editDialogs() const { return m_dlg->findChildren<Network_CardItem_SetDia*>(); }
    Network_CardItem_SetDia* shownEdit() const
    {
        const QList<Network_CardItem_SetDia*> all = editDialogs();
        return all.size() == 1 && all.first()->isVisible() ? all.first() : nullptr;
    }
    QPushButton* pencil(const QString& cardName) const
    {
        return m_dlg->cardItem(cardName)->findChild<QPushButton*>(QStringLiteral("btnedit"));
    }
    static QPushButton* cancelOf(QWidget* dialog)
    {
        return dialog->findChild<QPushButton*>(QStringLiteral("cancelBtn"));
    }
    // The first step: once the network dialog shows, a tap on a card's pencil.
    void tapPencilWhenShown(Script& s, const QString& card)
    {
        s.add("network dialog shown", [this, card] {
            if (!m_dlg->isVisible())
                return false;
            tap(pencil(card));
            return true;
        });
    }
    // The network dialog run as the settings dialog runs it, the script
    // acting inside; the script must have run to its end.
    int execWith(Script& s)
    {
        s.start();
        const int result = m_dlg->exec();
        s.stop();
        if (!s.done() || s.timedOut)
            qWarning().noquote() << "script stuck at:" << s.pending();
        return s.done() && !s.timedOut ? result : -1;
    }

    // Steps that type an address into an address entry of the shown edit
    // dialog as a finger does: a tap on each part, the digits and Confirm on
    // the pad's keys. Where the pad is shown goes to `problems`.
    void typeAddress(Script& s, const QString& entry, const QString& address, QStringList& problems)
    {
        const QStringList parts = address.split('.');
        for (int i = 0; i < 4; ++i) {
            const QString name = entry + "[" + QString::number(i) + "]";
            auto field = [this, entry, i] { return shownEdit()->findChild<EditIP*>(entry)->field(i); };
            s.add(name + " tapped", [this, field] {
                if (!shownEdit())
                    return false;
                tap(field());
                return true;
            });
            s.add(name + " typed", [this, field, name, part = parts.at(i), &problems] {
                if (!gpNumPad || !gpNumPad->isVisible())
                    return false;
                Network_CardItem_SetDia* dialog = shownEdit();
                const QRect pad(gpNumPad->mapTo(dialog, QPoint(0, 0)), gpNumPad->size());
                if (gpNumPad->window() != dialog || !dialog->rect().contains(pad))
                    problems << QStringLiteral("%1: pad at %2,%3 %4x%5 in a %6x%7 dialog, %8")
                                    .arg(name)
                                    .arg(pad.x())
                                    .arg(pad.y())
                                    .arg(pad.width())
                                    .arg(pad.height())
                                    .arg(dialog->width())
                                    .arg(dialog->height())
                                    .arg(gpNumPad->window() == dialog ? "its child" : "another window");
                const QRect fieldRect(field()->mapTo(dialog, QPoint(0, 0)), field()->size());
                if (pad.intersects(fieldRect))
                    problems << name + ": the pad covers the field";
                for (const QChar digit : part)
                    tap(keyShowing(digit));
                tap(gpNumPad->confirmKey());
                return true;
            });
            s.add(name + " pad closed", [] { return !gpNumPad->isVisible(); });
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_inst.isValid(), qPrintable(m_inst.errorString()));
        QVERIFY(QDir::setCurrent(m_inst.path()));
        QVERIFY(m_root.isValid());
        qputenv("CORVANE_ADMIN_ROOT", m_root.path().toUtf8());
        m_paths = AdminPaths::fromEnvironment();
        m_paths.netDevFile = m_root.filePath("net_dev");
        m_paths.sysClassNet = m_root.filePath("sys/class/net");
        m_paths.cardScript = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/cnt_net/qelvo20_upnetcard.py";
        write(m_paths.netDevFile, kNetDev);
        for (const char* n : {"eth0", "eth1"})
            write(m_paths.sysClassNet + "/" + n + "/operstate", "up\n");
        write(m_paths.wiredCardFile, "{\"netcard_info\": [" + card("eth0", kMarkupDescribe, kMarkupMac) + ", "
                                         + card("eth1", "<a href='x'>dock</a>", "02:00:00:00:00:02") + "]}");
        write(m_paths.wifiCardFile, "{\"netcard_info\": []}");
        m_mgr = new NetworkManager(m_paths, this);
        m_dlg = new NetworkSettingDialog(nullptr, m_mgr);
        gpNetDialog = m_dlg;
        // As the settings dialog opens it on the device's screen.
        WidgetHost::instance()->setNetDialog(m_dlg);
        WidgetHost::instance()->setScreenSize(QSize(1920, 1080));
        QCOMPARE(m_dlg->cardNames(), (QStringList{"eth0", "eth1"}));
    }
    void cleanupTestCase()
    {
        delete m_dlg;
        QVERIFY(!gpNetDialog);
    }

    // Two taps on pencils, a tap on the network dialog's cancel while an
    // edit is open: one edit dialog, modal, the network dialog untouched;
    // after the edit's cancel the network dialog closes and opens again.
    void editDialogIsModalAndOne()
    {
        bool editIsTheModalWindow = false;
        int editsDuringEdit = -1;
        bool networkShownDuringEdit = false;
        int editsAfterCancel = -1;
        Script s;
        tapPencilWhenShown(s, "eth0");
        s.add("edit dialog shown", [&] {
            if (!shownEdit())
                return false;
            editIsTheModalWindow = QApplication::activeModalWidget() == shownEdit();
            tap(pencil("eth1"));
            tap(pencil("eth0"));
            tap(cancelOf(m_dlg));
            return true;
        });
        int polls = 0;
        s.add("taps handled", [&] {
            // The queued edit-button slots have had their turn.
            if (++polls < 5)
                return false;
            editsDuringEdit = editDialogs().size();
            networkShownDuringEdit = m_dlg->isVisible();
            if (Network_CardItem_SetDia* e = editDialogs().value(0))
                tap(cancelOf(e));
            return true;
        });
        s.add("edit dialog closed", [&] {
            if (!editDialogs().isEmpty())
                return false;
            editsAfterCancel = 0;
            tap(cancelOf(m_dlg));
            return true;
        });
        QCOMPARE(execWith(s), int(QDialog::Rejected));
        QVERIFY(editIsTheModalWindow);
        QCOMPARE(editsDuringEdit, 1);
        QVERIFY(networkShownDuringEdit);
        QCOMPARE(editsAfterCancel, 0);

        // It opens again, and a pencil tap opens an edit again.
        Script again;
        tapPencilWhenShown(again, "eth1");
        again.add("edit again", [&] {
            if (!shownEdit())
                return false;
            tap(cancelOf(shownEdit()));
            return true;
        });
        again.add("closed", [&] {
            if (!editDialogs().isEmpty())
                return false;
            tap(cancelOf(m_dlg));
            return true;
        });
        QCOMPARE(execWith(again), int(QDialog::Rejected));
    }

    // The network dialog closed by its owner while an edit is open takes the
    // edit with it; nothing is applied.
    void editClosesWithTheNetworkDialog()
    {
        QSignalSpy applied(m_dlg, &NetworkSettingDialog::cardsApplied);
        QVERIFY(applied.isValid());
        Script s;
        tapPencilWhenShown(s, "eth0");
        s.add("edit dialog shown", [&] {
            if (!shownEdit())
                return false;
            m_dlg->reject();
            return true;
        });
        QCOMPARE(execWith(s), int(QDialog::Rejected));
        QVERIFY(editDialogs().isEmpty());
        QVERIFY(!m_dlg->isVisible());
        QVERIFY(!applied.wait(300));
    }

    // Markup in the card files is shown as the characters it is made of.
    void cardLabelsArePlainText()
    {
        for (const QString& name : m_dlg->cardNames()) {
            Network_CardItem* item = m_dlg->cardItem(name);
            item->reload_information(item->info());
            const QList<QLabel*> labels = item->findChildren<QLabel*>();
            QVERIFY(!labels.isEmpty());
            for (QLabel* l : labels)
                QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(name + ": " + l->text()));
        }
        const Network_CardItem* eth0 = m_dlg->cardItem("eth0");
        QCOMPARE(eth0->findChild<QLabel*>("labtip")->text(), QString::fromLatin1(kMarkupDescribe));
        QCOMPARE(eth0->findChild<QLabel*>("labmac")->text(), QString::fromLatin1(kMarkupMac));
    }

    // A static address, mask and gateway typed through the pad's keys in
    // every address field, then Confirm: the card takes them and they are
    // applied. The DNS fields show the whole pad too.
    void staticAddressTypedThroughThePad()
    {
        QSignalSpy applied(m_dlg, &NetworkSettingDialog::cardsApplied);
        QVERIFY(applied.isValid());
        QStringList problems;
        Script s;
        tapPencilWhenShown(s, "eth1");
        typeAddress(s, "IPAddressEdite_IP", "10.20.30.41", problems);
        typeAddress(s, "IPAddressEdite_Mask", "255.255.0.0", problems);
        typeAddress(s, "IPAddressEdite_Route", "10.20.0.1", problems);
        typeAddress(s, "IPAddressEdite_DNS", "10.20.0.2", problems);
        s.add("confirmed", [this] {
            tap(shownEdit()->findChild<QPushButton*>(QStringLiteral("okBtn")));
            return true;
        });
        s.add("applied", [&] {
            if (applied.isEmpty())
                return false;
            tap(cancelOf(m_dlg));
            return true;
        });
        QCOMPARE(execWith(s), int(QDialog::Rejected));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        const stu_netinfo eth1 = m_dlg->cardItem("eth1")->info();
        QCOMPARE(eth1.address, QString("10.20.30.41"));
        QCOMPARE(eth1.netmask, QString("255.255.0.0"));
        QCOMPARE(eth1.gateway, QString("10.20.0.1"));
        QCOMPARE(eth1.dns, QString("10.20.0.2"));
        QVERIFY(!eth1.isdhcp);
    }

    // While the card script runs behind the busy indicator (seconds on a
    // busy machine), the network dialog shows around the indicator's picture
    // as it was. The device's screen has no compositing window manager: a
    // window shows its own pixels, without their transparency, wherever its
    // shape reaches. The screen is put together so from the two windows.
    void dialogShowsAroundTheBusyIndicator()
    {
        qputenv("CORVANE_CARD_SCRIPT_MODE", "hang");
        qputenv("CORVANE_CARD_SCRIPT_LOG", m_root.filePath("script.log").toUtf8());
        QFile::remove(m_root.filePath("script.log"));
        auto restore = qScopeGuard([] { qunsetenv("CORVANE_CARD_SCRIPT_MODE"); });
        QImage screen;
        QImage dialog;
        QRect busyOnDialog;
        Script s;
        tapPencilWhenShown(s, "eth0");
        s.add("edit confirmed", [&] {
            if (!shownEdit())
                return false;
            tap(shownEdit()->findChild<QPushButton*>(QStringLiteral("okBtn")));
            return true;
        });
        s.add("script running behind the indicator", [&] {
            auto* busy = qobject_cast<CComp_DiaWait*>(QApplication::activeModalWidget());
            QFile log(m_root.filePath("script.log"));
            if (!busy || !busy->isVisible() || !log.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = log.readLine();
            if (line.isEmpty())
                return false;
            busyOnDialog = QRect(busy->mapToGlobal(QPoint(0, 0)) - m_dlg->mapToGlobal(QPoint(0, 0)), busy->size());
            screen = withoutCompositing(m_dlg, busy);
            dialog = m_dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The script ends: the indicator closes.
            const qint64 pid = QJsonDocument::fromJson(line).object().value("pid").toVariant().toLongLong();
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            return true;
        });
        s.add("script ended", [&] {
            if (qobject_cast<CComp_DiaWait*>(QApplication::activeModalWidget()))
                return false;
            tap(cancelOf(m_dlg));
            return true;
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("card script ended"));
        QCOMPARE(execWith(s), int(QDialog::Rejected));
        QVERIFY(!screen.isNull());
        QVERIFY2(QRect(QPoint(0, 0), m_dlg->size()).contains(busyOnDialog), "the indicator is not over the dialog");

        const QImage picture = QImage(QStringLiteral("./images/wait.png")).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), busyOnDialog.size());
        int covered = 0;
        int pictureShown = 0;
        int picturePixels = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QPoint at = busyOnDialog.topLeft() + QPoint(x, y);
                const bool same = screen.pixel(at) == dialog.pixel(at);
                const int alpha = qAlpha(picture.pixel(x, y));
                if (alpha == 0 && !same)
                    ++covered;
                if (alpha >= 200) {
                    ++picturePixels;
                    pictureShown += !same;
                }
            }
        }
        QVERIFY2(covered == 0, qPrintable(QStringLiteral("%1 pixels of the dialog around the picture covered").arg(covered)));
        QVERIFY(picturePixels > 0);
        QCOMPARE(pictureShown, picturePixels);
    }
};

QTEST_MAIN(TstNetworkDialog)
#include "tst_networkdialog.moc"
