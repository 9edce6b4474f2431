// Window stacking on an X display without a window manager, as on the device:
// a virtual display of its own (Xvfb), the program's windows on the xcb
// platform, pointer and clicks sent through the X server (xdotool), and the
// window under the pointer asked of the X server itself.
//
// The shared boxes are made (and get their X windows) before the full-screen
// screen is first shown, so that without the stacking every box would stay
// below the screen.

#include "commonWidget.h"
#include "lanstr.h"
#include "testinstallfolder.h"
#include "widgettesthost.h"
#include "windowstacking.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QString g_display;

QString xdo(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QPoint centreOf(const QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

// Moves the pointer there (through the X server) and answers the X window
// under it; one xdotool run, so that the move is done before the question.
WId windowAt(const QPoint& p)
{
    const QStringList lines = xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                   QStringLiteral("getmouselocation"), QStringLiteral("--shell")})
                                  .split('\n');
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("WINDOW=")))
            return WId(l.mid(7).toULongLong());
    return 0;
}

void clickAt(const QPoint& p)
{
    xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

// A full-screen screen as the statistics screen is one: a window of its own,
// with a "Back" and an "Export" button; the export asks a question.
class Screen : public QWidget
{
public:
    explicit Screen(ChooseBox* box) : m_box(box)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background:#ffffff;"));
        back = new ColorButton(QStringLiteral("Back"), this, 3);
        back->setGeometry(1270, 10, 300, 50);
        exportButton = new ColorButton(QStringLiteral("Export"), this, 3);
        exportButton->setGeometry(1600, 10, 300, 50);
        connect(back, &QPushButton::clicked, this, [this] { ++backs; });
        connect(exportButton, &QPushButton::clicked, this, [this] {
            m_box->setText(QStringLiteral("No USB disk. Try again?"));
            answers << m_box->exec();
        });
    }
    ColorButton* back = nullptr;
    ColorButton* exportButton = nullptr;
    int backs = 0;
    QList<int> answers;

private:
    ChooseBox* m_box;
};

void showFullScreen(QWidget* w)
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        w->setGeometry(s->geometry());
    w->showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}
} // namespace

class TstWindowStacking : public QObject
{
    Q_OBJECT

    TestHost m_host;
    std::unique_ptr<QWidget> m_main;
    WarnBox* m_warn = nullptr;
    ChooseBox* m_choose = nullptr;
    std::unique_ptr<Screen> m_screen;
    // An install folder laid out by the program's own script, its working
    // directory: the boxes draw the pictures of its images/.
    TestInstallFolder m_inst;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_inst.isValid(), qPrintable(m_inst.errorString()));
        QVERIFY(QDir::setCurrent(m_inst.path()));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(WindowStacking::isInstalled());
        fillLanStrTable();
        gLan = 0;
        m_host.setScreenSize(QSize(1920, 1080));
        WidgetHost::setInstance(&m_host);
        // The main window, then its shared boxes with their X windows.
        m_main.reset(new QWidget);
        m_main->setWindowFlags(Qt::CustomizeWindowHint);
        m_main->setStyleSheet(QStringLiteral("background:#202020;"));
        m_warn = new WarnBox(nullptr);
        m_choose = new ChooseBox(nullptr, 750, 370);
        m_warn->setParent(m_main.get(), m_warn->windowFlags());
        m_choose->setParent(m_main.get(), m_choose->windowFlags() | Qt::WindowStaysOnTopHint);
        m_warn->winId();
        m_choose->winId();
        showFullScreen(m_main.get());
        m_screen.reset(new Screen(m_choose));
    }
    void cleanupTestCase()
    {
        m_screen.reset();
        m_main.reset();
        WidgetHost::setInstance(nullptr);
    }

    // The question of the screen's export is the window at the pointer's
    // place and takes the click; afterwards the screen's "Back" works.
    void boxFromAScreenTakesTheClick()
    {
        showFullScreen(m_screen.get());
        QCOMPARE(windowAt(centreOf(m_screen->back)), m_screen->winId());

        // While the question waits: who is under the pointer at its "No",
        // then a click there. Given up (and closed) after a bound, so that a
        // box left behind the screen fails the test instead of hanging it.
        WId underNo = 0;
        bool gaveUp = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            if (!m_choose->isVisible() || !QTest::qWaitForWindowExposed(m_choose, 10))
                return;
            driver.stop();
            const QPoint no = centreOf(m_choose->noButton());
            underNo = windowAt(no);
            clickAt(no);
            QTimer::singleShot(5000, m_choose, [&] {
                if (m_choose->isVisible()) {
                    gaveUp = true;
                    m_choose->reject();
                }
            });
        });
        driver.start(20);
        clickAt(centreOf(m_screen->exportButton));
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->answers.size(), 1, 20000);
        QCOMPARE(underNo, m_choose->winId());
        QVERIFY(!gaveUp);
        QCOMPARE(m_screen->answers.first(), int(QDialog::Rejected));

        // The screen answers again.
        QCOMPARE(windowAt(centreOf(m_screen->back)), m_screen->winId());
        clickAt(centreOf(m_screen->back));
        QTRY_COMPARE(m_screen->backs, 1);
        m_screen->hide();
    }

    // A message raised from a dialog of its own window that blocks the
    // screens (as the card edit dialog refuses an address: its Confirm acts
    // on press) is the window at the pointer's place over the message's
    // confirm button and takes the click; the dialog is on top afterwards.
    void messageFromAModalDialogComesAboveIt()
    {
        QWidget owner; // the window the dialog belongs to (the network dialog)
        owner.setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
        owner.setStyleSheet(QStringLiteral("background:#6e6e6e;"));
        owner.setGeometry(260, 60, 1400, 960);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QDialog dialog(&owner);
        dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setStyleSheet(QStringLiteral("background:#a0a0a0;"));
        dialog.setGeometry(560, 290, 800, 500);
        auto* confirm = new QPushButton(QStringLiteral("Confirm"), &dialog);
        confirm->setGeometry(420, 420, 150, 60);
        WidgetUserPrompt prompt;
        gpWarnBox = m_warn;
        int refusals = 0;
        connect(confirm, &QPushButton::pressed, &dialog, [&] {
            ++refusals;
            prompt.warn(QStringLiteral("Invalid subnet mask"));
        });

        // The dialog's Confirm, then the message's; given up (and everything
        // closed) after a bound, so that a message left behind fails the test.
        WId underOk = 0;
        bool gaveUp = false;
        bool confirmed = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            if (!confirmed) {
                if (!QTest::qWaitForWindowExposed(&dialog, 10))
                    return;
                confirmed = true;
                clickAt(centreOf(confirm));
                QTimer::singleShot(10000, &dialog, [&] {
                    gaveUp = m_warn->isVisible();
                    m_warn->reject();
                });
                return;
            }
            if (!m_warn->isVisible() || !QTest::qWaitForWindowExposed(m_warn, 10))
                return;
            driver.stop();
            const QPoint ok = centreOf(m_warn->confirmButton());
            underOk = windowAt(ok);
            clickAt(ok);
        });
        driver.start(20);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(confirmed && !driver.isActive() && !m_warn->isVisible(), 15000);
        gpWarnBox = nullptr;
        QCOMPARE(refusals, 1);
        QCOMPARE(underOk, m_warn->winId());
        QVERIFY(!gaveUp);
        QTRY_COMPARE(windowAt(centreOf(confirm)), dialog.winId());
        dialog.reject();
    }

    // A message shown while a screen covers the main window comes on top; a
    // screen shown while a message waits stays below it; the main window
    // brought back (an alarm) covers the screen.
    void messagesStayAboveScreens()
    {
        m_warn->setText(QStringLiteral("Camera lost"));
        showFullScreen(m_screen.get());
        m_warn->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_warn));
        QCOMPARE(windowAt(centreOf(m_warn->confirmButton())), m_warn->winId());
        m_screen->hide();
        showFullScreen(m_screen.get());
        QCOMPARE(windowAt(centreOf(m_warn->confirmButton())), m_warn->winId());
        QCOMPARE(windowAt(centreOf(m_screen->back)), m_screen->winId());
        m_warn->hide();

        WindowStacking::bringToFront(m_main.get());
        QTRY_COMPARE(windowAt(centreOf(m_screen->back)), m_main->winId());
        WindowStacking::bringToFront(m_screen.get());
        QTRY_COMPARE(windowAt(centreOf(m_screen->back)), m_screen->winId());
        m_screen->hide();
    }
};

// A display of its own (the first free one, chosen by the X server), then
// the application on it.
int main(int argc, char* argv[])
{
    int fds[2];
    if (::pipe(fds) != 0)
        return 2;
    const std::string fd = std::to_string(fds[1]);
    const char* xvfbArgs[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                              "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t xvfb = 0;
    const int spawned =
        posix_spawnp(&xvfb, "Xvfb", &actions, nullptr, const_cast<char* const*>(xvfbArgs), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    QByteArray number;
    char c = 0;
    while (spawned == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(fds[0]);
    if (number.isEmpty()) {
        qCritical("Xvfb gave no display");
        return 2;
    }
    g_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", g_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int rc = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        WindowStacking::install();
        TstWindowStacking tc;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = TestMain::exec(&tc, argc, argv);
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    return rc;
}

#include "tst_windowstacking.moc"
