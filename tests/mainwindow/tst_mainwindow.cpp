// The main window built in this process on the real pieces: construction and
// what it sets up, a whole mould cycle through the board simulator, a Modbus
// write that arrives while the window is being built, destruction and a new
// window in the same process, the button bar's rules, the pass-screen step,
// the export categories, the alarm boxes, the status handlers, the
// application object's press handling and calibration gesture, and the
// neighbours wired into the window: statistics counted into the day file and
// shown by the bar's button, the image disk in the strip, the account button,
// guarded operations asking for a login, and the automatic logout.

#include "facemodelnotice.h"
#include "daystartaway.h"
#include "windowrig.h"
#include "writerregistry.h"

#include "accountbutton.h"
#include "accountmanager.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "copy2movedisk.h"
#include "countwriter.h"
#include "edit.h"
#include "frontpanel.h"
#include "imagedisknotices.h"
#include "indexbutton.h"
#include "miscfunc.h"
#include "modbustcp.h"
#include "iostatus.h"
#include "keptlines.h"
#include "countstore.h"
#include "textfit.h"
#include "iowidget.h"
#include "logindialogs.h"
#include "mapplication.h"
#include "numberinput.h"
#include "resstatisticsparam.h"
#include "slider.h"
#include "sqlitetool.h"
#include "splashframe.h"
#include "statisticswidget.h"
#include "alarmwidget.h"
#include "drawroiwidget.h"
#include "windoweditor.h"
#include "wizardparawidget.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QWindow>
#include <QtTest>

#include <fcntl.h>
#include <cstdio>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QStringList visibleButtons(IndexButton* bar)
{
    QStringList out;
    const QList<QPair<QWidget*, QString>> all = {
        {bar->multiScreenButton, "multi"},   {bar->startStopButton, "startStop"}, {bar->systemParamButton, "system"},
        {bar->resampleButton, "resample"},   {bar->areaButton, "area"},           {bar->statisticsButton, "statistics"},
        {bar->moldSnapButton, "moldSnap"},   {bar->prodSnapButton, "prodSnap"},   {bar->snapButton, "snap"},
        {bar->snapCombo, "snapCombo"},       {bar->captureModeButton, "capture"}};
    for (const auto& b : all)
        if (!b.first->isHidden())
            out << b.second;
    return out;
}

// Performs a Modbus write as soon as the window under construction has its
// server, from inside the splash's event processing.
class WriteDuringConstruction : public QObject
{
public:
    explicit WriteDuringConstruction(WindowRig* rig) : m_rig(rig) {}
    bool written = false;
    bool windowWasReady = true;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!written && gpWin && gpWin->modbusServer && gpWin->modbusServer->isRunning()) {
            written = true;
            windowWasReady = gpWin->isReady();
            // A busy machine may take longer than the server's bound to
            // finish the window, and the writer longer than a clear's to
            // begin its turn: here the write waits for the program.
            gpWin->modbusServer->setAwaitTakeMs(120000);
            if (MouldCycle* cycle = gpWin->cycle())
                cycle->setClearBoundMs(120000);
            m_rig->writeRegs(0, {1}); // clear the counters
        }
        return QObject::eventFilter(o, e);
    }

private:
    WindowRig* m_rig;
};

// Acts once on a window that the code under test shows (a modal dialog runs
// its own event loop, so the action comes from a timer); gives up after
// about 10 s so that a dialog that never comes cannot hold the test.
class WhenShown : public QObject
{
public:
    WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
        : m_find(std::move(find)), m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    bool done() const { return m_done; }

private:
    void poll()
    {
        if (++m_ticks > 1000) {
            m_timer.stop();
            return;
        }
        QWidget* w = m_find();
        if (!w || !w->isVisible())
            return;
        m_timer.stop();
        m_done = true;
        m_act(w);
    }
    std::function<QWidget*()> m_find;
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_done = false;
};

template <class T>
QWidget* shownWindowOf()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(top) && top->isVisible())
            return top;
    return nullptr;
}

// The login dialog, answered with an account and its password.
std::unique_ptr<WhenShown> loginWith(const QString& name, const QString& password)
{
    return std::make_unique<WhenShown>(shownWindowOf<AccountPassWordDlg>, [name, password](QWidget* w) {
        auto* d = static_cast<AccountPassWordDlg*>(w);
        d->accountCombo()->setCurrentText(name);
        d->passwordEdit()->setText(password);
        d->confirmButton()->click();
    });
}

std::unique_ptr<WhenShown> cancelLogin()
{
    return std::make_unique<WhenShown>(shownWindowOf<AccountPassWordDlg>, [](QWidget* w) {
        static_cast<AccountPassWordDlg*>(w)->cancelButton()->click();
    });
}

std::unique_ptr<WhenShown> answerYes()
{
    return std::make_unique<WhenShown>([] { return static_cast<QWidget*>(gpChooseBox); },
                                       [](QWidget*) { gpChooseBox->yesButton()->click(); });
}

// Runs work on a thread of its own while this (the GUI) thread goes on with
// its events, the heartbeat that the I/O thread watches among them; the
// work's own bounded waits bound this one.
template <class Work>
auto besideTheEvents(Work work) -> decltype(work())
{
    decltype(work()) result{};
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] { result = work(); }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    worker->wait();
    return result;
}

// A tool's output, run beside the GUI thread's events (the sqlite3 tool
// waits for the writers' locks).
QString toolOutput(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    return besideTheEvents([&] {
        QProcess p;
        p.start(program, program == QLatin1String("sqlite3") ? sqlitetool::arguments(args) : args);
        if (!p.waitForStarted(10000))
            return QString();
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    });
}

// The detect results of a statistics day file: sums over the camera rows
// (not the all-camera and whole-cycle rows) of its running day, read once
// with sqlite3 and jq; -1 when the file could not be read.
struct DayFileCounts
{
    qint64 ok = -1;
    qint64 ng = -1;
    qint64 total() const { return ok < 0 || ng < 0 ? -1 : ok + ng; }
};
DayFileCounts dayFileCounts(const QString& dayFile, bool readOnly = true)
{
    QStringList args{dayFile, "select value1 from resstatistics where name='statisticsjson'"};
    if (readOnly)
        args.prepend("-readonly");
    const QByteArray json = toolOutput("sqlite3", args).toUtf8();
    DayFileCounts counts;
    if (json.isEmpty())
        return counts;
    const QString filter = QStringLiteral("[.groups[]?.datas[]? | select(.cameraID != -1) | .data[]? | "
                                          "select(.detectID != -1)] | \"\\([.[].OK[]] | add // 0) "
                                          "\\([.[].NG[]] | add // 0)\"");
    const QStringList sums = toolOutput("jq", {"-r", filter}, json).split(QLatin1Char(' '));
    bool okRead = false, ngRead = false;
    const qint64 ok = sums.value(0).toLongLong(&okRead);
    const qint64 ng = sums.value(1).toLongLong(&ngRead);
    if (sums.size() == 2 && okRead && ngRead) {
        counts.ok = ok;
        counts.ng = ng;
    }
    return counts;
}
DayFileCounts runningDayFile(const QString& installFolder)
{
    return dayFileCounts(installFolder + "/ResStatistics.db");
}

// Waits for the semaphore while this thread goes on with its events; false
// when it was not released within ms.
bool acquireBesideTheEvents(QSemaphore& semaphore, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!semaphore.tryAcquire(1, 5)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// While it lives, a view judges every detect as a good part or, with
// `failing` set, as a failed one; the view's own recogniser comes back at the end.
class PartJudgement
{
public:
    bool failing = false;
    QList<int> judged; // the detects judged, in order
    explicit PartJudgement(CammerWidget* view) : m_view(view)
    {
        takeLock();
        m_original = std::move(view->recogniser);
        view->recogniser.reset(new Judge(this));
        view->recogniserLock.release();
    }
    ~PartJudgement()
    {
        takeLock();
        m_view->recogniser = std::move(m_original);
        m_view->recogniserLock.release();
    }

private:
    // A judgement under way holds the lock until its end, which this thread
    // handles: wait with events.
    void takeLock()
    {
        while (!m_view->recogniserLock.tryAcquire(1, 5))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    class Judge : public ViewRecogniser
    {
    public:
        explicit Judge(PartJudgement* owner) : m_owner(owner) {}
        void ShapeMatch() override {}
        void Run(int d) override
        {
            CammerWidget* v = m_owner->m_view;
            m_owner->judged << d;
            const int ok = m_owner->failing ? 0 : 1;
            v->detectOK = ok;
            v->roisOK = ok;
            for (int r = 0; r < CAMMER_ROIS; ++r)
                v->roiOK[d][r] = ok;
        }

    private:
        PartJudgement* m_owner;
    };
    CammerWidget* m_view;
    std::unique_ptr<ViewRecogniser> m_original;
};

// The detect results the statistics hold in memory for the running day
// (camera rows, detect rows), as dayFileCounts reads them from the file.
qint64 countedInMemory()
{
    qint64 n = 0;
    for (const CountGroup& g : ResStatisticsParam::existingInstance()->runningDay().groups)
        for (const CountCamera& c : g.datas)
            for (const CountDetect& d : c.data)
                n += d.day.ok + d.day.ng;
    return n;
}

// The refused counter writes a test makes on purpose, kept from the log (the
// writer says so at every try, on its own thread); anything else goes on.
class RefusalsKept
{
public:
    RefusalsKept() { s_previous = qInstallMessageHandler(&RefusalsKept::take); }
    ~RefusalsKept() { qInstallMessageHandler(s_previous); }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains(QStringLiteral("cannot be written")) || text.startsWith(QStringLiteral("counters: "))
            || text.startsWith(QStringLiteral("statistics: ")) || text.contains(QStringLiteral("saving the day")))
            return;
        if (s_previous)
            s_previous(type, context, text);
    }
    static QtMessageHandler s_previous;
};
QtMessageHandler RefusalsKept::s_previous = nullptr;

// The status strip laid out at full width while it lives, and what its
// notice place shows.
class WideStrip
{
public:
    explicit WideStrip(IOStatusWidget* strip) : m_strip(strip), m_geometry(strip->geometry())
    {
        strip->resize(1920, IOStatusWidget::kHeight);
    }
    ~WideStrip() { m_strip->setGeometry(m_geometry); }
    QImage notice() const { return m_strip->grab(QRect(630, 0, 510, 110)).toImage(); }

private:
    IOStatusWidget* m_strip;
    QRect m_geometry;
};

// The counter writer's thread held, so that the files stay behind what was
// counted until something waits for the writer; let go from a thread of its
// own once the shutdown has begun, while the GUI thread goes on into it. The
// blocker owns what it waits on and the holder waits for it to end, so that
// the writer never wakes on a semaphore that has gone with the holder.
class HeldWriter
{
public:
    // The writer finishes the turn it is in first, which a busy machine may
    // take a while over.
    static constexpr int kWaitMs = 60000;

    HeldWriter() : m_gates(std::make_shared<Gates>())
    {
        QObject* blocker = new QObject;
        blocker->moveToThread(CountWriter::thread());
        QMetaObject::invokeMethod(
            blocker,
            [gates = m_gates, blocker] {
                gates->held.release();
                gates->letGo.acquire();
                blocker->deleteLater();
                gates->ended.release();
            },
            Qt::QueuedConnection);
        m_holding = acquireBesideTheEvents(m_gates->held, kWaitMs);
        m_releaser = std::thread([gates = m_gates] {
            gates->shutdownBegun.acquire();
            gates->letGo.release();
        });
    }
    ~HeldWriter()
    {
        shutdownBegins();
        m_releaser.join();
        if (!acquireBesideTheEvents(m_gates->ended, kWaitMs))
            qWarning("the counter writer was not let go within %d s", kWaitMs / 1000);
    }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;
    // Whether the writer's thread is held (it took the hold within kWaitMs).
    bool holding() const { return m_holding; }
    void shutdownBegins()
    {
        if (!m_begun.exchange(true))
            m_gates->shutdownBegun.release();
    }

private:
    struct Gates
    {
        QSemaphore held, letGo, shutdownBegun, ended;
    };
    std::shared_ptr<Gates> m_gates;
    bool m_holding = false;
    std::atomic<bool> m_begun{false};
    std::thread m_releaser;
};

// The whole cycles the statistics hold in memory for the running day (all
// cameras).
qint64 cyclesInMemory()
{
    qint64 n = 0;
    for (const CountGroup& g : ResStatisticsParam::existingInstance()->runningDay().groups)
        n += g.total.total.day.ok + g.total.total.day.ng;
    return n;
}

qint64 countedByTheCycle(QAtomicInt (&counter)[8])
{
    qint64 n = 0;
    for (int c = 0; c < numCamera; ++c)
        n += counter[c].loadAcquire();
    return n;
}

} // namespace

const int kStoredInputNames[8] = {3, 1, 4, 1, 5, 9, 2, 6};
const int kStoredOutputNames[8] = {2, 7, 1, 8, 2, 8, 1, 8};

class TstMainWindow : public QObject
{
    Q_OBJECT
    WindowRig rig;
    RiDoWizard* w = nullptr;

    // What a power cut left in the install folder before the first start:
    // the temporary files of atomic writes cut short (".<name>.part" and
    // eight hexadecimal digits) in folders the program writes, a restart's
    // probe of the disk, and files that only look alike.
    QStringList m_leftovers;
    QStringList m_lookAlikes;
    QStringList m_groupLeftovers; // removed in the background
    void layDownLeftovers()
    {
        const auto put = [this](const QString& relative, QStringList& into) {
            const QString path = rig.inst.filePath(relative);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
            f.write("cut short");
            into << path;
        };
        for (const char* f : {"cnt_net/workspace/.count.ini.part0a1b2c3d", "cnt_net/workspace/.count.ini.journal.partffffffff",
                              "cnt_net/workspace/.subscriber.ini.part00000000", ".sysadd.txt.part12345678",
                              "cnt_net/.config.json.part00c0ffee", "cammer11/.template0.bmp.part89abcdef",
                              "cammer12/.ignorepoint.bmp.part01010101", "alarmimage/camera2/detect1/NG/.ng.jpg.part7fffffff",
                              "ResStatistics/.2026-01-01.db.partabcdef01", "account/.admin.bmp.part10203040",
                              ".disk-probe"})
            put(QLatin1String(f), m_leftovers);
        for (const char* f : {"cnt_net/workspace/.count.ini.part0a1b2c3", "cnt_net/workspace/count.ini.part0a1b2c3d",
                              "cnt_net/workspace/.count.ini.part0a1b2c3dd", "cnt_net/workspace/.count.ini.part0A1B2C3D",
                              "cnt_net/workspace/.count.ini.part0a1b2c3d.keep", "cnt_net/workspace/.part0a1b2c3d",
                              "RECORD/.notes.txt.part0a1b2c3d"})
            put(QLatin1String(f), m_lookAlikes);
        // what a parameter group backup cut short left
        for (const char* f : {"paraGroup/.backup-0badf00d/cammer11/template0.bmp", "paraGroup/.backup-0badf00d/PARAM.db",
                              "paraGroup/.replaced-12345678/PARAM.db"})
            put(QLatin1String(f), m_groupLeftovers);
        const QString folder = rig.inst.filePath(QStringLiteral("cnt_net/workspace/.count.ini.part0a1b2c3e"));
        QVERIFY(QDir().mkpath(folder));
        m_lookAlikes << folder;
        const QString link = rig.inst.filePath(QStringLiteral("cnt_net/workspace/.link.part0a1b2c3f"));
        QVERIFY(QFile::link(m_lookAlikes.first(), link));
        m_lookAlikes << link;
    }

    // One mould cycle: input 1 closes, the interlocks go on and are released.
    // Keeps, when the restart or power-off command runs, a copy of the
    // running statistics day file as it is then (a copy, not a read: the
    // command runs on the GUI thread, which no tool may hold); then counts a
    // cycle with the counter writer held, so that the file is behind the
    // counters unless the shutdown waits for the writer. The writer is let go
    // when the calibration's command runs, or at shutdownBegins().
    QTemporaryDir m_atCommandDir;
    bool m_atCommandCopied = false;
    std::unique_ptr<HeldWriter> m_heldWriter;
    QString dayFileAtCommand() const { return m_atCommandDir.filePath("ResStatistics.db"); }
    void watchTheDayFileAtShutdown()
    {
        // Each shutdown here is an end of its own: it waits for the writers
        // with the whole of the end's deadline.
        WriterRegistry::resetEndForTests();
        QVERIFY(m_atCommandDir.isValid());
        m_atCommandCopied = false;
        const QString inst = rig.inst.path();
        rig.runner.handler = [this, inst](const QString& program, const QStringList&) {
            if (program == QLatin1String("./tsc") && m_heldWriter)
                m_heldWriter->shutdownBegins();
            if (program == QLatin1String("reboot") || program == QLatin1String("init"))
                m_atCommandCopied = copyDayFile(inst + "/ResStatistics.db", dayFileAtCommand());
            // The device's commands succeed (one that fails is tried again).
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            return r;
        };
        const qint64 before = countedInMemory();
        m_heldWriter.reset(new HeldWriter);
        QVERIFY(m_heldWriter->holding());
        QVERIFY(passCycle());
        QTRY_VERIFY_WITH_TIMEOUT(countedInMemory() > before, 15000);
        const qint64 onDisk = runningDayFile(inst).total();
        QVERIFY2(onDisk >= 0 && onDisk < countedInMemory(),
                 qPrintable(QStringLiteral("%1 on the disk, %2 counted").arg(onDisk).arg(countedInMemory())));
    }
    // The database file with its rollback journal when it has one, as a
    // reader opening it then would find them.
    static bool copyDayFile(const QString& from, const QString& to)
    {
        for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
            QFile::remove(to + suffix);
            if (QFile::exists(from + suffix) && !QFile::copy(from + suffix, to + suffix))
                return false;
        }
        return QFile::exists(to);
    }
    void shutdownBegins()
    {
        if (m_heldWriter)
            m_heldWriter->shutdownBegins();
    }
    void checkTheDayFileAtShutdown()
    {
        rig.runner.handler = nullptr;
        m_heldWriter.reset();
        QVERIFY2(m_atCommandCopied, "no copy of the day file when the command ran");
        // The copy is this test's own: a journal left in it is rolled back.
        QCOMPARE(dayFileCounts(dayFileAtCommand(), false).total(), countedInMemory());
    }

    // The I/O thread of the window at the start of a case and how often it
    // had left the board alone by then.
    IOThread* m_ioThread = nullptr;
    int m_staleBefore = 0;
    static IOThread* ioThreadInUse()
    {
        return gpWin && gpWin->controlPort() ? gpWin->controlPort()->ioThread() : nullptr;
    }

    // Bounds that a busy machine keeps within (a cycle lasts about 1 s here).
    bool passCycle()
    {
        rig.board.pulseInput(0, 300);
        if (!QTest::qWaitFor([this] { return (rig.logicalOut() & 3) == 3; }, 15000))
            return false;
        return QTest::qWaitFor([this] { return (rig.logicalOut() & 3) == 0; }, 15000);
    }

private slots:
    void initTestCase()
    {
        expectNoFaceNetwork();
        // What a power cut left is there before the program starts.
        layDownLeftovers();
        QString error;
        QVERIFY2(rig.prepare(&error), qPrintable(error));
        QVERIFY(placeDayStartAway(rig.inst.path()));
        // both detects of the normal mode, 0.5 s delays
        gpWPara->isUse0 = 1;
        gpWPara->trigInDelay[0] = 5;
        gpWPara->trigInDelay[1] = 5;
        // every judged detect counted into the statistics from the start
        gpWPara->isUseStatistics = 1;
        // names chosen in the I/O name dialog earlier
        for (int i = 0; i < 8; ++i) {
            gpWPara->InputName[i] = kStoredInputNames[i];
            gpWPara->OutputName[i] = kStoredOutputNames[i];
        }
        gpWPara->CheckParamRange();
        // a trigger input stored outside the input list, as a damaged or
        // hand-edited file may hold it past the settings' own check
        gpWPara->CurDetectTrigin[1] = -40;
        w = rig.build();
        QVERIFY(w);
    }
    void cleanupTestCase() { rig.destroy(); }

    // No case holds the GUI thread so long that the I/O thread takes it for
    // dead and leaves the board alone: a mould cycle soon after would go
    // unseen.
    void init()
    {
        m_ioThread = ioThreadInUse();
        m_staleBefore = m_ioThread ? m_ioThread->staleIterations() : 0;
    }
    void cleanup()
    {
        IOThread* io = ioThreadInUse();
        if (!io)
            return;
        const int stale = io->staleIterations() - (io == m_ioThread ? m_staleBefore : 0);
        QVERIFY2(stale == 0, qPrintable(QStringLiteral("the GUI thread was held for more than 10 s: the I/O thread "
                                                       "left the board alone %1 times")
                                            .arg(stale)));
    }

    void builtWithItsPieces()
    {
        QCOMPARE(gpWin, w);
        QCOMPARE(numCamera, 2);
        QCOMPARE(w->shownView, 2);
        QCOMPARE(gShowW, w->width());
        const int half = gShowW / 2;
        QCOMPARE(w->cameraViews[0]->geometry(), QRect(0, 0, half, gShowH));
        QCOMPARE(w->cameraViews[1]->geometry(), QRect(half, 0, half, gShowH));
        QVERIFY(w->cameraViews[0]->isVisibleTo(w) && w->cameraViews[1]->isVisibleTo(w));
        QCOMPARE(w->cameraViews[0]->winSW, float(half) / float(gShowW));
        QCOMPARE(w->cameraViews[0]->showSW, float(half) / float(w->cameraViews[0]->imageWidth));
        QVERIFY(!w->cameraViews[2]);
        // the bar comes out only when a view is pressed; alarm bar, zoom and box hidden
        QVERIFY(w->buttonBar->isHidden());
        QVERIFY(w->alarmBar && w->alarmBar->isHidden());
        QVERIFY(w->zoomSlider->isHidden());
        QVERIFY(!gpWarnBox->isVisible());
        QCOMPARE(w->versionLabel->text(), QStringLiteral("Ver:18.0.2.2"));
        QCOMPARE(w->modeLabel->text(), RiDoWizard::tr("模式: ") + lanStr(384));
        QCOMPARE(w->versionLabel->geometry(), QRect(gShowW - 270, gShowH - 50, 270, 30));
        QCOMPARE(w->helpButton->geometry(), QRect(5, 300, 70, 70));
        QCOMPARE(w->ioStatus->geometry(), QRect(0, gShowH - 180, gShowW, 180));
        QCOMPARE(w->buttonBar->geometry(), QRect(gShowW - 165, 0, 165, gShowH));
        // the zoom slider above the strip
        QCOMPARE(w->zoomSlider->geometry(), QRect((gShowW - 1000) / 2, gShowH - IOStatusWidget::kHeight - 45, 1000, 35));
        QCOMPARE(w->greyTable.size(), 256);
        QCOMPARE(w->greyTable.at(200), qRgb(200, 200, 200));
        // folders of the image store and the first-start date
        for (const char* d : {"alarmimage/camera2/detect8/NG", "alarmimage/camera1/detect1/OK", "cammer28",
                                 "originalimage/cammer11", "RECORD", "cnt_net/workspace"})
            QVERIFY2(QDir(rig.inst.filePath(d)).exists(), qPrintable(d));
        QFile date(rig.inst.filePath("time.txt"));
        QVERIFY(date.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(date.readAll()), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(w->firstStartDate, QDate::currentDate().toString("yyyy-MM-dd"));
        // the shared boxes and pads belong to the window now
        QCOMPARE(gpWarnBox->parentWidget(), w);
        QCOMPARE(gpChooseBox->parentWidget(), w);
        QCOMPARE(gpNumPad->parentWidget(), w);
        QVERIFY(gpChooseBox->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(gpLostCameraWarnBox && !gpLostCameraWarnBox->parentWidget());
        QCOMPARE(gpProductAlarmWarnBox->parentWidget(), w);
        QCOMPARE(gpControlIO, w->controlPort());
        // the published registers: detection running, the outputs mirrored
        QTRY_VERIFY_WITH_TIMEOUT(rig.readRegs(0, 1) == QVector<quint16>{1}, 5000);
        // the board drives what the port published, and registers 10 to 17 mirror it
        const int published = w->controlPort()->pendingOut();
        QTRY_COMPARE_WITH_TIMEOUT(int(rig.board.outputs()), published, 5000);
        QVector<quint16> outs;
        for (int i = 0; i < 8; ++i)
            outs << quint16((published >> i) & 1);
        QCOMPARE(rig.readRegs(10, 8), outs);
        QCOMPARE(w->cycle()->runState, 1);
    }

    // The start removed the leftovers of its own atomic writes, and nothing
    // that only looks like one (the face pictures' folder is settled by the
    // account writer, on its own thread).
    void leftoversOfWritesCutShortAreRemoved()
    {
        QVERIFY(!m_leftovers.isEmpty());
        for (const QString& f : qAsConst(m_leftovers))
            QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(f), qPrintable(f + " is still there"), 30000);
        for (const QString& f : qAsConst(m_lookAlikes))
            QVERIFY2(QFileInfo(f).exists() || QFileInfo(f).isSymLink(), qPrintable(f + " was removed"));
        QVERIFY(!m_groupLeftovers.isEmpty());
        for (const QString& f : qAsConst(m_groupLeftovers))
            QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(QFileInfo(f).absolutePath()), qPrintable(f + " is still there"),
                                      30000);
        QVERIFY(QFileInfo::exists(rig.inst.filePath(QStringLiteral("paraGroup"))));
    }

    // One view full screen with the zoom slider shown: the strip's notices
    // (the counters', the board link's) stay whole on every screen, the
    // slider apart from them.
    void zoomSliderLeavesTheNoticesWhole_data()
    {
        QTest::addColumn<QSize>("screen");
        QList<QSize> sizes{QSize(1920, 1080), QSize(1366, 768), QSize(1280, 800), QSize(1024, 768), QSize(1024, 600)};
        if (!sizes.contains(QSize(gShowW, gShowH)))
            sizes << QSize(gShowW, gShowH); // the built window's
        for (const QSize& size : qAsConst(sizes))
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }
    void zoomSliderLeavesTheNoticesWhole()
    {
        QFETCH(QSize, screen);
        const QPoint strip(0, screen.height() - IOStatusWidget::kHeight);
        const QRect slider = RiDoWizard::zoomSliderBox(screen);
        const QRect counts = IOStatusWidget::countsRefusedRect(screen.width()).translated(strip);
        const QRect board = IOStatusWidget::boardLinkNoticeRect(screen.width()).translated(strip);
        QVERIFY2(!slider.intersects(counts), qPrintable(QStringLiteral("the slider runs through the counts notice by %1 px")
                                                            .arg(slider.intersected(counts).height())));
        QVERIFY(!slider.intersects(board));
        if (screen != QSize(gShowW, gShowH))
            return;
        // The built window, one view full screen, the notice on.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        gpWPara->isUseMScale = 1;
        w->shownView = 1;
        w->ChangeCammer();
        w->ioStatus->setCountsRefused(true);
        const auto restore = qScopeGuard([this] {
            w->ioStatus->setCountsRefused(false);
            gpWPara->isUseMScale = 0;
            w->shownView = numCamera;
            w->ChangeCammer();
            w->hide();
        });
        QVERIFY(w->zoomSlider->isVisible());
        const QRect notice = IOStatusWidget::countsRefusedRect(w->ioStatus->width()).translated(w->ioStatus->pos());
        QVERIFY(!w->zoomSlider->geometry().intersects(notice));
    }

    void wholeCycleThroughTheBoard()
    {
        const QVector<quint16> before = rig.readRegs(50, 2);
        QCOMPARE(before.size(), 2);
        QVERIFY(passCycle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(51, 1).value(0), quint16(before.at(1) + 1), 5000);
        QCOMPARE(rig.readRegs(150, 1).value(0), quint16(1));
        // the cycle time runs from one cycle's start to the next (a cycle lasts 1 s here)
        QVERIFY(passCycle());
        QVERIFY2(w->cycle()->cycleTime >= 10, qPrintable(QString::number(w->cycle()->cycleTime)));
    }

    // A board that stops answering, or whose line goes away: once its link's
    // supervision declares it lost, the strip says so and register 0 reads 0
    // (nothing is detected); once the board answers again both are as before
    // and the next mould cycle goes through.
    void lostBoardLinkIsShown_data()
    {
        QTest::addColumn<bool>("lineClosed");
        QTest::newRow("board dead") << false;
        QTest::newRow("line closed and reopened") << true;
    }
    void lostBoardLinkIsShown()
    {
        QFETCH(bool, lineClosed);
        QCOMPARE(rig.readRegs(0, 1).value(0), quint16(1));
        const QRect stripGeometry = w->ioStatus->geometry();
        w->ioStatus->resize(1920, IOStatusWidget::kHeight);
        const QRect notice(1150, 20, 500, 50);
        const QImage linked = w->ioStatus->grab(notice).toImage();
        // The log names the device and how the link was lost.
        const QString device = QRegularExpression::escape(rig.options.ioDevice);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(lineClosed ? QStringLiteral("^serial port %1 is gone \\(device removed\\); "
                                                                            "reopening every \\d+ ms$").arg(device)
                                                           : QStringLiteral("^I/O board on %1 gives no valid reply for 1 s$")
                                                                 .arg(device)));
        if (lineClosed)
            rig.board.closeLine();
        else
            rig.board.setDead(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(0, 1).value(0), quint16(0), 15000);
        QVERIFY(w->ioStatus->grab(notice).toImage() != linked);
        std::string err;
        if (lineClosed)
            QVERIFY2(rig.board.reopen(&err), err.c_str());
        else
            rig.board.setDead(false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(0, 1).value(0), quint16(1), 15000);
        QCOMPARE(w->ioStatus->grab(notice).toImage(), linked);
        w->ioStatus->setGeometry(stripGeometry);
        QVERIFY(passCycle());
    }

    // Folders where "count.ini" and its journal go: the disk refuses the
    // counters. The strip says so at once, the cycles go on and their counts
    // reach Modbus from memory (a real client reads them); once the folders
    // are gone the writer's retry puts the counts on the disk, the notice
    // goes and the file agrees with the registers.
    void refusedCountsAreShownOnTheStrip()
    {
        const QString countFile = QDir::current().filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        const QString journal = countFile + QStringLiteral(".journal");
        const WideStrip strip(w->ioStatus);
        const QImage saved = strip.notice();
        const RefusalsKept refusals;
        // Between cycles: the last turn is on the disk, its journal gone.
        w->cycle()->CountWrite();
        QVERIFY(!QFile::exists(journal));
        QVERIFY(QFile::rename(countFile, countFile + QStringLiteral(".aside")));
        QVERIFY(QDir().mkpath(countFile));
        QVERIFY(QDir().mkpath(journal));
        const auto restore = qScopeGuard([&] {
            QDir(countFile).removeRecursively();
            QDir(journal).removeRecursively();
            if (!QFile::exists(countFile))
                QFile::rename(countFile + QStringLiteral(".aside"), countFile);
        });
        auto cyclesRead = [this] {
            const QVector<quint16> r = rig.readRegs(50, 2);
            return r.size() == 2 ? (quint32(r[0]) << 16 | r[1]) : 0xffffffffu;
        };
        const quint32 before = cyclesRead();
        QVERIFY(passCycle());
        QTRY_VERIFY_WITH_TIMEOUT(strip.notice() != saved, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(cyclesRead(), before + 1, 15000);
        QVERIFY(passCycle());
        QTRY_COMPARE_WITH_TIMEOUT(cyclesRead(), before + 2, 15000);

        QVERIFY(QDir(countFile).removeRecursively());
        QVERIFY(QDir(journal).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(strip.notice(), saved, 20000);
        QCOMPARE(CountStore(countFile).read().counts.maxAllCycle(), int(before + 2));
        QCOMPARE(cyclesRead(), before + 2);
        QFile::remove(countFile + QStringLiteral(".aside"));
    }

    // The statistics' running day refused (a folder stands where its file
    // goes) while the counters are saved: the strip says so in the counters'
    // place, not a box over the views, and the first good save takes it away.
    void refusedStatisticsAreShownOnTheStripUntilSaved()
    {
        const QString running = QDir::current().filePath(ResStatisticsParam::kRunningFile);
        const WideStrip strip(w->ioStatus);
        const QImage saved = strip.notice();
        const RefusalsKept refusals;
        w->cycle()->CountWrite();
        QVERIFY(QFile::rename(running, running + QStringLiteral(".aside")));
        QVERIFY(QDir().mkpath(running));
        const auto restore = qScopeGuard([&] {
            QDir(running).removeRecursively();
            if (!QFile::exists(running))
                QFile::rename(running + QStringLiteral(".aside"), running);
        });
        QVERIFY(passCycle());
        QTRY_VERIFY_WITH_TIMEOUT(w->ioStatus->statisticsRefusedShown(), 15000);
        QVERIFY(!w->ioStatus->countsRefusedShown());
        QVERIFY(strip.notice() != saved);
        QVERIFY(!gpWarnBox || !gpWarnBox->isVisible());

        QVERIFY(QDir(running).removeRecursively());
        QVERIFY(QFile::rename(running + QStringLiteral(".aside"), running));
        QVERIFY(passCycle());
        QTRY_VERIFY_WITH_TIMEOUT(!w->ioStatus->statisticsRefusedShown(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(strip.notice(), saved, 15000);
    }

    void pressOnAViewBringsTheBarAndFillsTheScreen()
    {
        QVERIFY(w->buttonBar->isHidden());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->cameraViews[1], Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(w->buttonBar->isVisible());
        QCOMPARE(w->buttonBar->expanded, 1);
        QVERIFY(w->buttonBar->hideTimer->isActive());
        QCOMPARE(w->shownView, 1);
        QVERIFY(w->cameraViews[0]->isHidden());
        QCOMPARE(w->cameraViews[1]->geometry(), QRect(0, 0, gShowW, gShowH));
        // the hidden view is scaled as if it filled the screen
        QCOMPARE(w->cameraViews[0]->winSW, 1.0f);
        // zoom offered now that one view fills the screen
        gpWPara->isUseMScale = 1;
        w->ChangeCammer();
        QVERIFY(w->zoomSlider->isVisible());
        w->zoomAnchor = QPoint(100, 50);
        w->MScale(2.0f);
        QCOMPARE(w->zoomOffsetX, -100.0);
        QCOMPARE(w->zoomOffsetY, -50.0);
        w->dragPoint = QPoint(0, 0);
        w->updateMScale(10, 20);
        QCOMPARE(w->zoomOffsetX, -90.0);
        QCOMPARE(w->zoomOffsetY, -30.0);
        QVERIFY(w->zoomSlider->fallbackTimer()->isActive());
        // the multi-screen button: back to all views, the zoom reset
        w->buttonBar->multiScreenButton->click();
        QCOMPARE(w->shownView, 2);
        QCOMPARE(w->zoomScale, 1.0);
        QCOMPARE(w->zoomOffsetX, 0.0);
        QVERIFY(w->zoomSlider->isHidden());
        QVERIFY(w->cameraViews[0]->isVisible());
        gpWPara->isUseMScale = 0;
        // the logo button folds the bar at once
        w->buttonBar->logoButton->click();
        QVERIFY(w->buttonBar->isHidden());
        QCOMPARE(w->buttonBar->expanded, 0);
        w->hide();
    }

    // The bar's own mode (0 hidden, 1 as expanded, others unchanged) decides
    // the five main buttons; the I/O mode decides the snapshot controls.
    void buttonBarRules_data()
    {
        QTest::addColumn<int>("ioMode");
        QTest::addColumn<int>("manTrig");
        QTest::addColumn<int>("use0");
        QTest::addColumn<int>("detectNum");
        QTest::addColumn<int>("barMode");
        QTest::addColumn<int>("statistics");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("combo");
        const QStringList five = {"multi", "startStop", "system", "resample", "area"};
        const QStringList six = five + QStringList{"statistics"};
        const QStringList sides = {lanStr(372), lanStr(373), lanStr(374), lanStr(375)};
        QTest::newRow("snapshots off") << 0 << 0 << 1 << 2 << 2 << 1 << six << QStringList();
        QTest::newRow("statistics off") << 0 << 0 << 1 << 2 << 2 << 0 << five << QStringList();
        QTest::newRow("normal mode, product check off: only the mould snapshot")
            << 0 << 1 << 0 << 2 << 1 << 1 << (six + QStringList{"moldSnap"}) << QStringList();
        QTest::newRow("normal mode, product check on: both snapshots")
            << 0 << 1 << 1 << 2 << 1 << 1 << (six + QStringList{"moldSnap", "prodSnap"}) << QStringList();
        QTest::newRow("normal mode, bar left unchanged")
            << 0 << 1 << 1 << 2 << 2 << 0 << (five + QStringList{"moldSnap", "prodSnap"}) << QStringList();
        QTest::newRow("normal mode, bar hidden: the buttons below still follow the mode")
            << 0 << 1 << 0 << 2 << 0 << 1 << (six + QStringList{"moldSnap"}) << QStringList();
        QTest::newRow("multi-output mode with 3 detects: the snapshot row")
            << 3 << 1 << 0 << 3 << 1 << 0 << (five + QStringList{"snap", "snapCombo"})
            << QStringList{lanStr(477), lanStr(478), lanStr(479)};
        QTest::newRow("multi-output mode, bar hidden")
            << 3 << 1 << 0 << 2 << 0 << 0 << (five + QStringList{"snap", "snapCombo"})
            << QStringList{lanStr(477), lanStr(478)};
        QTest::newRow("left/right mode: four sides")
            << 1 << 1 << 1 << 2 << 2 << 1 << (six + QStringList{"snap", "snapCombo"}) << sides;
        QTest::newRow("turntable mode: four sides") << 2 << 1 << 0 << 2 << 1 << 1
                                                    << (six + QStringList{"snap", "snapCombo"}) << sides;
    }
    void buttonBarRules()
    {
        QFETCH(int, ioMode);
        QFETCH(int, manTrig);
        QFETCH(int, use0);
        QFETCH(int, detectNum);
        QFETCH(int, barMode);
        QFETCH(int, statistics);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, combo);
        const WizardPara saved = *gpWPara;
        gpWPara->sysFun = ioMode;
        gpWPara->isShowManTrig = manTrig;
        gpWPara->isUse0 = use0;
        gpWPara->detectNum = detectNum;
        gpWPara->isUseStatistics = statistics;
        gpWPara->CheckParamRange();
        IndexButton* bar = w->buttonBar;
        bar->Reset();
        bar->expanded = 1;
        bar->ShowHide(barMode);
        QCOMPARE(bar->isHidden(), barMode != 1); // Reset hid it; mode 2 leaves it so
        QCOMPARE(visibleButtons(bar), visible);
        QStringList items;
        for (int i = 0; i < bar->snapCombo->count(); ++i)
            items << bar->snapCombo->itemText(i);
        QCOMPARE(items, combo);
        *gpWPara = saved;
        gpWPara->CheckParamRange();
        bar->expanded = 0;
        bar->Reset();
    }

    // "isShowManTrig" in the normal mode: the bar that a press on a view
    // brings out offers the mould snapshot, and it judges the cavity check on
    // every camera at once, as a manual cycle that is not counted.
    void mouldSnapshotInTheNormalMode()
    {
        gpWPara->isShowManTrig = 1;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->cameraViews[0], Qt::LeftButton, {}, QPoint(20, 20));
        IndexButton* bar = w->buttonBar;
        QVERIFY(bar->isVisible());
        QVERIFY(bar->moldSnapButton->isVisible());
        QVERIFY(bar->prodSnapButton->isVisible()); // the product check is on in this window
        QVERIFY(!bar->snapButton->isVisible() && !bar->snapCombo->isVisible());
        PartJudgement first(w->cameraViews[0]);
        PartJudgement second(w->cameraViews[1]);
        const qint64 judgedBefore = countedByTheCycle(gAllNum);
        bar->moldSnapButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(first.judged, QList<int>{1}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(second.judged, QList<int>{1}, 5000);
        bar->prodSnapButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(first.judged, QList<int>({1, 0}), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(second.judged, QList<int>({1, 0}), 5000);
        QCOMPARE(countedByTheCycle(gAllNum), judgedBefore);
        gpWPara->isShowManTrig = 0;
        w->SlotReturn();
        bar->logoButton->click();
        QVERIFY(bar->isHidden());
        w->hide();
    }

    void passScreenStep_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("use0");
        QTest::addColumn<int>("leftR");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("mode 0 without product check: 0 -> 1") << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("mode 0 without product check: 1 -> 0 is even -> 1") << 0 << 0 << 0 << 1 << 1;
        QTest::newRow("mode 0 with product check: 1 -> 0") << 0 << 1 << 0 << 1 << 0;
        QTest::newRow("mode 1 left: 1 -> 0") << 1 << 1 << 0 << 1 << 0;
        QTest::newRow("mode 1 right: ends in 2 or 3") << 1 << 1 << 1 << 2 << 3;
        QTest::newRow("mode 1 right from 3 -> 0 -> 2") << 1 << 1 << 1 << 3 << 2;
    }
    void passScreenStep()
    {
        QFETCH(int, mode);
        QFETCH(int, use0);
        QFETCH(int, leftR);
        QFETCH(int, from);
        QFETCH(int, to);
        const WizardPara saved = *gpWPara;
        gpWPara->sysFun = mode;
        gpWPara->isUse0 = use0;
        gpWPara->isLeftR = leftR;
        gpWPara->CheckParamRange();
        MouldCycle* c = w->cycle();
        // The step from a given detect; where a cycle starts after start-up
        // is resamplingRightAfterStartUp's.
        const int position = c->curDetect;
        c->screenState = 1;
        c->recheckPending = 0;
        c->curDetect = from;
        c->passShownDetect = from;
        w->TimerShow();
        QCOMPARE(c->curDetect, to);
        QCOMPARE(c->screenState, 0);
        // a re-check pending keeps the detect
        c->recheckPending = 1;
        c->passShownDetect = to;
        w->TimerShow();
        QCOMPARE(c->curDetect, to);
        c->recheckPending = 0;
        *gpWPara = saved;
        gpWPara->CheckParamRange();
        c->curDetect = position;
    }

    // The name dialog shows the names stored in the settings and works on the
    // window's mapping page; confirming it unchanged keeps them. A stored
    // trigger input outside the input list is taken as the first input.
    void ioNamesAndMappingPageFromTheStoredSettings()
    {
        CustomIONameWidget* names = w->ioNameDialog;
        QVERIFY(names && names->isHidden());
        QVERIFY(w->ioPage && w->ioPage->isHidden());
        QCOMPARE(names->ioWidget, w->ioPage);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(names->comboIn[i]->currentIndex(), kStoredInputNames[i]);
            QCOMPARE(names->comboOut[i]->currentIndex(), kStoredOutputNames[i]);
            QCOMPARE(w->ioPage->inputName[i], kStoredInputNames[i]);
        }
        for (int r = 0; r < w->ioPage->detectNum; ++r) {
            QVERIFY(w->ioPage->rows[r]->triginIndex >= 0 && w->ioPage->rows[r]->triginIndex < 8);
            QVERIFY(w->ioPage->rows[r]->comboTrigin->count() <= 8);
        }
        QCOMPARE(w->ioPage->rows[1]->triginIndex, 0);
        QCOMPARE(w->ioPage->rows[1]->comboTrigin->currentText(), gInNameText(kStoredInputNames[0]));

        struct Host : IOPageHost
        {
            QStringList calls;
            void DoChangePage() override { calls << "DoChangePage"; }
            void ResetReCheck1Text(const QString&) override { calls << "recheck"; }
            void showDialog() override { calls << "showDialog"; }
        } host;
        w->setIOPageHost(&host);
        const WizardPara working = *gpWParaBak;
        names->show();
        names->btnOK->click();
        QVERIFY(names->isHidden());
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(gpWParaBak->InputName[i], kStoredInputNames[i]);
            QCOMPARE(gpWParaBak->OutputName[i], kStoredOutputNames[i]);
        }
        QCOMPARE(host.calls, QStringList{"showDialog"});
        w->setIOPageHost(w->settingsWidget());
        *gpWParaBak = working;
    }

    // The camera-numbering dialog and the hardware list are there from the
    // start, hidden; an open numbering dialog counts as an open editor.
    void settingsCompanionsStartHidden()
    {
        QVERIFY(w->changeCameraDialog && w->changeCameraDialog->isHidden());
        QVERIFY(w->hardwareDialog && w->hardwareDialog->isHidden());
        QVERIFY(w->editorsClosed());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const auto forget = qScopeGuard([this] {
            w->changeCameraDialog->hide();
            w->hide();
        });
        w->changeCameraDialog->show();
        QVERIFY(!w->editorsClosed());
        const int sampling = w->cycle()->samplingState;
        w->SlotReTrain(); // ignored while an editor is open, without a question
        QCOMPARE(w->cycle()->samplingState, sampling);
        QVERIFY(!gpChooseBox->isVisible());
        w->changeCameraDialog->hide();
        QVERIFY(w->editorsClosed());
    }

    // The drawing hint goes when its timer runs out.
    void drawingHintEnds()
    {
        gDrawHint = 3;
        w->drawHintTimer()->start();
        w->SlotDrawHint();
        QCOMPARE(gDrawHint, 0);
        QVERIFY(!w->drawHintTimer()->isActive());
    }

    void exportCategories_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("paths");
        const auto t = [](const char* s) { return RiDoWizard::tr(s); };
        QTest::newRow("all files among others") << QStringList{t("测试图"), t("全部文件")} << QStringList{"./*"};
        QTest::newRow("two in the chosen order")
            << QStringList{t("操作记录"), t("测试图")} << QStringList{"./RECORD", "./originalimage"};
        QTest::newRow("templates and alarm images")
            << QStringList{t("模板图"), t("NG警报图"), t("OK警报图")}
            << QStringList{"./cammer_template", "./alarmimage_NG", "./alarmimage_OK"};
        QTest::newRow("no such category") << QStringList{"nothing"} << QStringList();
    }
    void exportCategories()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, paths);
        QCOMPARE(w->getExportPathByContext(chosen), paths);
        QCOMPARE(w->getPathContext().size(), 5);
        QVERIFY(!w->getPathContext().contains(w->exportAllName));
    }

    void productAlarmBoxResets()
    {
        ControlPort* port = w->controlPort();
        port->IOSetOut(0, 1);
        port->IOSetOut(2, 1);
        port->IOFlashOut();
        w->cycle()->productAlarmLatch = 1;
        w->cycle()->productPassCount = 7;
        gpProductAlarmWarnBox->show();
        gpProductAlarmWarnBox->confirmButton()->click();
        QVERIFY(!gpProductAlarmWarnBox->isVisible());
        QCOMPARE(port->IOState(1, 0), gpWPara->trigOut[0] ? 1 : 0);
        QCOMPARE(port->IOState(1, 2), gpWPara->trigOut[2] ? 1 : 0);
        QCOMPARE(w->cycle()->productAlarmLatch, 0);
        QCOMPARE(w->cycle()->productPassCount, 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.logicalOut() & 0x5, 0, 5000);
    }

    void stopTriggerBox()
    {
        MouldCycle* c = w->cycle();
        // while running: only the count clears
        c->stoppedTrigCount = 4;
        c->isShow = 1;
        auto* box = new StopTrigDetectWarnBox(w);
        QPointer<StopTrigDetectWarnBox> guard(box);
        box->show();
        box->confirmButton()->click();
        QCOMPARE(c->stoppedTrigCount, 0);
        QCOMPARE(c->isShow, 0);
        QCOMPARE(c->runState, 1);
        QTRY_VERIFY(guard.isNull()); // deleted once accepted
        // while stopped: the box starts detection
        c->StopDetect();
        QCOMPARE(c->runState, 3);
        box = new StopTrigDetectWarnBox(w);
        box->show();
        box->confirmButton()->click();
        QCOMPARE(c->runState, 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(0, 1).value(0), quint16(1), 5000);
    }

    void statusHandlers()
    {
        w->onDataExportStarted();
        QCOMPARE(w->statusLabel->text(), RiDoWizard::tr("数据导出中"));
        w->onDataExportFinished();
        QVERIFY(w->statusLabel->text().isEmpty());
        // the statistics export's progress and end, from the statistics screen
        StatisticsWidget* screen = StatisticsWidget::instance;
        QVERIFY(screen);
        emit screen->sigExportProgress(8, 3);
        QCOMPARE(w->statusLabel->text(), RiDoWizard::tr("生产统计导出中%1%").arg(37));
        emit screen->sigExportProgress(0, 0); // an export without day files
        emit screen->sigExportDataFinish();
        QVERIFY(w->statusLabel->text().isEmpty());

        w->onAccountChanged(QStringLiteral("_admin"), 2, true);
        w->onAccountChanged(QStringLiteral("zhang"), 1, false);
        w->onAccountChanged(QString(), 0, true); // the empty account is not recorded
        // the image copier's disk: one record each way, the warning only with
        // "isDiskLostAlarm", the icon in the strip while the copier has a disk
        Copy2MoveDisk* copier = Copy2MoveDisk::getInstance();
        const auto countOf = [this](const QString& row) { return rig.records().count(row); };
        const QString pulled = "info|" + ImageDiskNotices::tr("存图磁盘已拔出或是接触不良");
        const QString plugged = "info|" + ImageDiskNotices::tr("存图磁盘已经插入");
        const int pulledBefore = countOf(pulled), pluggedBefore = countOf(plugged);
        gpWPara->isDiskLostAlarm = 1;
        emit copier->diskStateChange(false);
        QVERIFY(gpWarnBox->isVisible());
        QCOMPARE(gpWarnBox->text(), ImageDiskNotices::tr("警告：存图磁盘已拔出或是\n接触不良，请确认！"));
        gpWarnBox->hide();
        gpWPara->isDiskLostAlarm = 0;
        emit copier->diskStateChange(false);
        QVERIFY(!gpWarnBox->isVisible());
        emit copier->diskStateChange(true);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(pulled), pulledBefore + 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(plugged), pluggedBefore + 1, 10000);
        // the icon sits at x 1080 of a 1920 px strip
        const QRect stripGeometry = w->ioStatus->geometry();
        w->ioStatus->resize(1920, IOStatusWidget::kHeight);
        const QRect icon(1080, 120, 50, 50);
        const QImage without = w->ioStatus->grab(icon).toImage();
        UPanInfo disk;
        disk.uuid = "1234-ABCD";
        disk.device = "/dev/sdz1";
        disk.mountPath = "/mnt";
        copier->diskInfoChange({disk});
        QCOMPARE(copier->prepath(), QStringLiteral("/mnt"));
        QVERIFY(w->ioStatus->grab(icon).toImage() != without);
        copier->diskInfoChange({});
        QVERIFY(copier->prepath().isEmpty());
        QCOMPARE(w->ioStatus->grab(icon).toImage(), without);
        w->ioStatus->setGeometry(stripGeometry);

        QStringList rows;
        QTRY_VERIFY2_WITH_TIMEOUT((rows = rig.records()).contains("info|admin" + RiDoWizard::tr("成功登录"))
                                      && rows.contains("info|zhang" + RiDoWizard::tr("成功登出")),
                                  qPrintable(rows.join('\n')), 10000);
    }

    // Every text the three captions in the lower right corner can show (the
    // version, the mode of each I/O mode, the data export and the statistics
    // export up to 100 %), in every offered language with its translator, is
    // drawn whole in its caption's box at a readable size. On the device's
    // screen the boxes stay on it, apart from each other and from the
    // strip's cycle time and board-link notice and the zoom slider.
    void cornerCaptionsWhole_data()
    {
        QTest::addColumn<int>("lan");
        for (const auto& e : languageListEntries())
            QTest::newRow(qPrintable(e.first)) << e.second;
    }
    void cornerCaptionsWhole()
    {
        QFETCH(int, lan);
        const QString builtMode = w->modeLabel->text();
        gLan = lan;
        std::unique_ptr<QTranslator> translator(installLanguageTranslator(lan));
        auto restore = qScopeGuard([&] {
            translator.reset();
            gLan = 0;
            w->modeLabel->setText(builtMode);
            w->statusLabel->clear();
        });
        QVERIFY(lan == 0 || lan == 2 || translator);
        static const QRegularExpression space(QStringLiteral("\\s+"));
        const int readable = 18;
        QStringList problems;
        const auto check = [&](FitLabel* label) {
            QVERIFY(!label->text().isEmpty());
            label->ensurePolished();
            const FittedMessage shown = label->shownText();
            QStringList wrong;
            if (shown.lines.join(QString()).remove(space) != QString(label->text()).remove(space))
                wrong << QStringLiteral("shows ") + shown.lines.join(QLatin1Char('|'));
            const QString room =
                textfit::problem(shown.font, shown.lines.join(QLatin1Char('\n')), label->contentsRect().size(), readable);
            if (!room.isEmpty())
                wrong << room;
            if (!wrong.isEmpty())
                problems << QStringLiteral("\"%1\": %2").arg(label->text(), wrong.join(QStringLiteral("; ")));
        };
        check(w->versionLabel);
        for (int mode = 0; mode <= 3; ++mode) {
            w->modeLabel->setText(RiDoWizard::modeCaption(mode));
            check(w->modeLabel);
        }
        emit w->settingsWidget()->sigExportDataStart();
        check(w->statusLabel);
        for (int done = 0; done <= 100; ++done) {
            emit StatisticsWidget::instance->sigExportProgress(100, done);
            check(w->statusLabel);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
    void cornerCaptionsApartOnTheDevicesScreen()
    {
        const QSize device(1920, 1080);
        const QRect strip(0, device.height() - IOStatusWidget::kHeight, device.width(), IOStatusWidget::kHeight);
        const QList<QPair<QString, QRect>> others = {
            {"the zoom slider", RiDoWizard::zoomSliderBox(device)},
            {"the cycle time", IOStatusWidget::cycleTextRect().translated(strip.topLeft())},
            {"the board link notice", IOStatusWidget::boardLinkNoticeRect(strip.width()).translated(strip.topLeft())}};
        const QVector<QRect> boxes = RiDoWizard::cornerCaptionBoxes(device);
        QCOMPARE(boxes.size(), 3);
        QStringList problems;
        for (int i = 0; i < boxes.size(); ++i) {
            if (!QRect(QPoint(0, 0), device).contains(boxes[i]))
                problems << QStringLiteral("caption %1 off the screen").arg(i);
            for (int j = i + 1; j < boxes.size(); ++j)
                if (boxes[i].intersects(boxes[j]))
                    problems << QStringLiteral("caption %1 over caption %2").arg(i).arg(j);
            for (const auto& other : others)
                if (boxes[i].intersects(other.second))
                    problems << QStringLiteral("caption %1 over %2").arg(i).arg(other.first);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // The built window lays its captions out so.
        const QVector<QRect> built = RiDoWizard::cornerCaptionBoxes(QSize(gShowW, gShowH));
        QCOMPARE(w->statusLabel->geometry(), built[0]);
        QCOMPARE(w->modeLabel->geometry(), built[1]);
        QCOMPARE(w->versionLabel->geometry(), built[2]);
    }

    // Each judged detect goes once into the statistics: the camera rows of the
    // day file (after the minute save) add up to the cycle's own counters.
    void cycleCountedIntoTheDayFile()
    {
        ResStatisticsParam* model = ResStatisticsParam::existingInstance();
        QVERIFY(model);
        QVERIFY(model->isTimerActive());
        const qint64 judgedBefore = countedByTheCycle(gAllNum);
        QVERIFY(passCycle());
        QTRY_VERIFY_WITH_TIMEOUT(countedByTheCycle(gAllNum) > judgedBefore, 5000);
        QVERIFY(passCycle());
        model->checkDate(); // the minute save, now
        const QString inst = rig.inst.path();
        DayFileCounts onDisk;
        QTRY_COMPARE_WITH_TIMEOUT((onDisk = runningDayFile(inst)).total(), countedByTheCycle(gAllNum), 30000);
        QCOMPARE(onDisk.ng, countedByTheCycle(gFailNum));
    }

    // The bar's statistics button shows the statistics screen over the whole
    // screen; its return button hides it again.
    void statisticsButtonShowsTheScreen()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->buttonBar->Reset();
        w->buttonBar->ShowHide(2);
        QVERIFY(!w->buttonBar->statisticsButton->isHidden());
        w->buttonBar->statisticsButton->click();
        StatisticsWidget* screen = StatisticsWidget::instance;
        QVERIFY(screen && screen->isVisible());
        QVERIFY(screen->windowState() & Qt::WindowFullScreen);
        QCOMPARE(screen->pos(), QPoint(0, 0));
        // one tab for all cameras and one per camera
        QCOMPARE(screen->cameraTabs()->count(), numCamera + 1);
        screen->returnButton()->click();
        QVERIFY(!screen->isVisible());
        w->buttonBar->ShowHide(0);
        w->hide();
    }

    // The statistics screen shows the running day as the disk has it: a
    // cycle counted while the counter writer is held is in the model's live
    // day but not on the screen (all cameras, whole cycle, inspected); once
    // the writer has written it, the screen shows it.
    void statisticsScreenShowsTheDayOnTheDisk()
    {
        StatisticsWidget* screen = StatisticsWidget::getInstance();
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        auto hide = qScopeGuard([screen] { screen->hide(); });
        QCOMPARE(screen->dayList()->currentRow(), 0);
        QCOMPARE(screen->cameraTabs()->currentIndex(), 0);
        QCOMPARE(screen->cameraPage(0)->currentIndex(), 0);
        QLabel* inspected = screen->cameraPage(0)->page(0)->valueLabel(WholeDay, 0);
        const qint64 cyclesBefore = cyclesInMemory();
        QTRY_COMPARE_WITH_TIMEOUT(qint64(inspected->text().toInt()), cyclesBefore, 5000);
        const int shownBefore = inspected->text().toInt();

        auto held = std::make_unique<HeldWriter>();
        QVERIFY(held->holding());
        QVERIFY(passCycle());
        QTRY_COMPARE_WITH_TIMEOUT(cyclesInMemory(), cyclesBefore + 1, 15000);
        QCOMPARE(inspected->text().toInt(), shownBefore);
        held.reset(); // the writer goes on
        QTRY_COMPARE_WITH_TIMEOUT(inspected->text().toInt(), shownBefore + 1, 30000);
    }

    // The account button sits in the strip; with passwords on, stopping
    // detection asks for a login: a refusal changes nothing, the
    // administrator's password lets the stop go on to its question.
    void guardedStopAsksForThePassword()
    {
        auto* button = qobject_cast<AccountButton*>(w->ioStatus->accountButton());
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), static_cast<QWidget*>(w->ioStatus));
        QCOMPARE(button->geometry(), QRect(700, 100, 200, 60));
        QVERIFY(button->isHidden()); // "isPswUsed" is off in the factory settings
        AccountManager* accounts = AccountManager::getInstance();
        accounts->logout();
        QCOMPARE(button->text(), gStrAccounNoneName);
        gpWPara->isPswUsed = 1;
        w->ioStatus->showhideAccount(true);
        QVERIFY(button->isVisibleTo(w->ioStatus));
        MouldCycle* c = w->cycle();
        QCOMPARE(c->runState, 1);
        const QString stopped = "operate|" + lanStr(141);
        const QString loggedIn = "info|admin" + RiDoWizard::tr("成功登录");
        const int stopsBefore = rig.records().count(stopped);
        const int loginsBefore = rig.records().count(loggedIn);

        auto refuse = cancelLogin();
        w->buttonBar->startStopButton->click();
        QVERIFY(refuse->done());
        QCOMPARE(c->runState, 1);
        QCOMPARE(rig.readRegs(0, 1), QVector<quint16>{1});
        QCOMPARE(rig.records().count(stopped), stopsBefore);
        QCOMPARE(accounts->curAccountInfo.accounttype, NoAccount);

        auto login = loginWith("admin", ACCOUNT_DEFAULT_ADMIN_PASSWORD);
        auto yes = answerYes();
        w->buttonBar->startStopButton->click();
        QVERIFY(login->done() && yes->done());
        QCOMPARE(c->runState, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(0, 1), QVector<quint16>{0}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().count(stopped), stopsBefore + 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().count(loggedIn), loginsBefore + 1, 10000); // recorded once
        QCOMPARE(button->text(), QStringLiteral("admin"));
        // starting again needs no login
        w->buttonBar->startStopButton->click();
        QCOMPARE(c->runState, 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(0, 1), QVector<quint16>{1}, 5000);
    }

    // The window's other guarded operations ask the same accounts: with
    // passwords on, a refused login leaves the ROI editor closed and no
    // re-sampling started; the administrator's login opens the editor from
    // the bar, and its end-set button closes it again.
    void areaEditorFromTheBarNeedsTheRight()
    {
        AccountManager* accounts = AccountManager::getInstance();
        accounts->logout();
        gpWPara->isPswUsed = 1;
        MouldCycle* c = w->cycle();
        QCOMPARE(c->screenState, 0);
        QVERIFY(w->roiEditor && w->roiEditor == w->roiPanel());

        auto refuse = cancelLogin();
        w->buttonBar->areaButton->click();
        QVERIFY(refuse->done());
        QCOMPARE(c->screenState, 0);
        QVERIFY(w->roiEditor->isHidden());
        QCOMPARE(gSource, int(DrawROIWidget::SourceNone));

        const int sampling = c->samplingState;
        auto refuseSampling = cancelLogin();
        w->buttonBar->resampleButton->click();
        QVERIFY(refuseSampling->done());
        QCOMPARE(c->samplingState, sampling);

        auto login = loginWith("admin", ACCOUNT_DEFAULT_ADMIN_PASSWORD);
        w->buttonBar->areaButton->click();
        QVERIFY(login->done());
        QCOMPARE(accounts->curAccountInfo.name, QStringLiteral("admin"));
        QCOMPARE(c->screenState, 3);
        QVERIFY(w->roiEditor->isVisibleTo(w));
        QVERIFY(w->buttonBar->isHidden());
        QVERIFY(w->ioStatus->isHidden());
        QCOMPARE(gSource, int(DrawROIWidget::SourceTemplate));
        // the panel's camera choice fills the screen with that view
        w->roiPanel()->cameraCombo()->setCurrentIndex(1);
        QCOMPARE(w->shownView, 1);
        QVERIFY(w->cameraViews[0]->isHidden());
        QCOMPARE(w->cameraViews[1]->geometry(), QRect(0, 0, gShowW, gShowH));
        // nothing edited: leaving asks nothing and closes the panel
        w->roiPanel()->endSetButton()->click();
        QCOMPARE(c->screenState, 0);
        QVERIFY(w->roiEditor->isHidden());
        QVERIFY(!w->ioStatus->isHidden());
        QCOMPARE(gSource, int(DrawROIWidget::SourceNone));
        accounts->logout();
        gpWPara->isPswUsed = 0;
        w->SlotReturn();
        QCOMPARE(w->shownView, 2);
    }

    // Logged in through the account button, the account is logged out the
    // configured time after the last press; the logout is recorded once.
    void automaticLogoutAfterThePressesStop()
    {
        AccountManager* accounts = AccountManager::getInstance();
        auto* button = static_cast<AccountButton*>(w->ioStatus->accountButton());
        gpWPara->isPswUsed = 1;
        accounts->logout();
        auto login = loginWith("admin", ACCOUNT_DEFAULT_ADMIN_PASSWORD);
        button->click(); // the account switch
        QVERIFY(login->done());
        QCOMPARE(accounts->curAccountInfo.name, QStringLiteral("admin"));
        const QString loggedOut = "info|admin" + RiDoWizard::tr("成功登出");
        const int logoutsBefore = rig.records().count(loggedOut);
        const int savedTime = accounts->autoLogoutTime;
        accounts->autoLogoutTime = 1;
        accounts->logoutTimer.stop();
        // real cameras: the first press is not the calibration's
        const bool simulated = CameraManager::getInstance()->isNoCamera;
        CameraManager::getInstance()->isNoCamera = false;
        QSignalSpy out(accounts, &AccountManager::SigLogOut);
        QWidget probe;
        probe.resize(50, 50);
        QTest::mousePress(&probe, Qt::LeftButton); // through the application object
        QTest::mouseRelease(&probe, Qt::LeftButton);
        QVERIFY(accounts->logoutTimer.isActive());
        QVERIFY(out.wait(10000));
        QCOMPARE(out.count(), 1);
        QCOMPARE(accounts->curAccountInfo.accounttype, NoAccount);
        QCOMPARE(button->text(), gStrAccounNoneName);
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().count(loggedOut), logoutsBefore + 1, 10000);
        // the window's own logout timer logs out too
        out.clear();
        w->TimerLogout();
        QCOMPARE(out.count(), 1);
        QVERIFY(!w->logoutTimer()->isActive());
        accounts->autoLogoutTime = savedTime;
        CameraManager::getInstance()->isNoCamera = simulated;
        gpWPara->isPswUsed = 0;
        w->ioStatus->showhideAccount(false);
    }

    // A part that fails on camera 1 holds the mould and raises the alarm: the
    // editor panel opens on the live pictures with the alarm bar. The bar's
    // re-check judges a good part and clears the alarm; the next failure is
    // passed with the panel's "Don't Detect", confirmed.
    void failedPartClearedFromTheAlarmBar()
    {
        MouldCycle* c = w->cycle();
        QVERIFY(passCycle());
        // shown, so that the bar places itself
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        PartJudgement judge(w->cameraViews[0]);
        judge.failing = true;
        auto failedPart = [&] {
            rig.board.pulseInput(0, 300);
            return QTest::qWaitFor([&] { return c->screenState == 2 && (rig.logicalOut() & 5) == 5; }, 5000);
        };
        QVERIFY(failedPart());
        QVERIFY(w->roiEditor->isVisibleTo(w));
        QVERIFY(w->alarmBar->isVisibleTo(w));
        QCOMPARE(w->alarmBar, static_cast<QWidget*>(w->alarmWidget()));
        QCOMPARE(w->alarmBar->geometry().right(), gShowW - 1);
        QCOMPARE(w->alarmBar->geometry().bottom(), gShowH - 35 - 1);
        QCOMPARE(gSource, int(DrawROIWidget::SourceLive));
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(1, 1), QVector<quint16>{1}, 5000);

        // a trigger during the alarm starts nothing
        rig.board.pulseInput(0, 300);
        QTRY_VERIFY_WITH_TIMEOUT(rig.board.inputs() == 0, 2000);
        QCOMPARE(c->screenState, 2);
        QCOMPARE(rig.logicalOut() & 5, 5);
        // re-checked while the part is still bad: the alarm stays
        w->alarmWidget()->recheckButton()->click();
        QCOMPARE(c->screenState, 2);
        QVERIFY(w->alarmBar->isVisible());
        // re-checked with a good part: cleared
        judge.failing = false;
        w->alarmWidget()->recheckButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(c->screenState, 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.logicalOut() & 7, 0, 5000);
        QVERIFY(w->roiEditor->isHidden());
        QVERIFY(w->alarmBar->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(1, 1), QVector<quint16>{0}, 5000);

        judge.failing = true;
        QVERIFY(failedPart());
        const int passedBefore = rig.records().filter(QRegularExpression("^operate\\|")).size();
        auto yes = answerYes();
        w->roiPanel()->noCheckButton()->click();
        QVERIFY(yes->done());
        // the mould's next check judges a good part
        judge.failing = false;
        QTRY_COMPARE_WITH_TIMEOUT(c->screenState, 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.logicalOut() & 7, 0, 5000);
        QVERIFY(w->roiEditor->isHidden());
        QVERIFY(w->alarmBar->isHidden());
        // read again while the program writes the database (the tool finds it busy)
        const auto passed = [&] { return rig.records().filter(QRegularExpression("^operate\\|")).mid(passedBefore); };
        QTRY_VERIFY2_WITH_TIMEOUT(passed().contains("operate|" + lanStr(103))
                                      || passed().contains("operate|" + lanStr(106).arg(1)),
                                  qPrintable(passed().join(' ')), 5000);
        QVERIFY(passCycle());
        w->hide();
    }

    // Start-up puts the cycle at the first detect its I/O mode and flags
    // give, so re-sampling right after start-up shows that detect as being
    // re-sampled. Re-sampling clears the ignore points on disk too and makes
    // the simulated cameras the remembered ones: the next start asks no
    // camera question and loads no ignore point.
    void resamplingRightAfterStartUp_data()
    {
        QTest::addColumn<int>("ioMode");
        QTest::addColumn<int>("use0");
        QTest::addColumn<int>("leftR");
        QTest::addColumn<int>("startDetect");
        QTest::newRow("normal mode, product check off") << 0 << 0 << 0 << 1;
        QTest::newRow("normal mode, product check on") << 0 << 1 << 0 << 0;
        QTest::newRow("left/right mode, right side only") << 1 << 0 << 1 << 3;
    }
    void resamplingRightAfterStartUp()
    {
        QFETCH(int, ioMode);
        QFETCH(int, use0);
        QFETCH(int, leftR);
        QFETCH(int, startDetect);
        const WizardPara saved = *gpWPara;
        rig.destroy();
        gpWPara->sysFun = ioMode;
        gpWPara->isUse0 = use0;
        gpWPara->isLeftR = leftR;
        gpWPara->isPswUsed = 0;
        gpWPara->isShowIgnoreAlarm = 1; // stored ignore points are loaded at start
        gpWPara->CheckParamRange();
        // The camera-count question is a box of its own, not the shared one.
        QStringList asked;
        const auto buildAnsweringTheCameraQuestion = [this, &asked] {
            WhenShown countQuestion(
                [] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (dynamic_cast<ChooseBox*>(top) && top != gpChooseBox && top->isVisible())
                            return top;
                    return static_cast<QWidget*>(nullptr);
                },
                [&asked](QWidget* box) {
                    asked << static_cast<ChooseBox*>(box)->text();
                    static_cast<ChooseBox*>(box)->yesButton()->click();
                });
            w = rig.build();
        };
        buildAnsweringTheCameraQuestion();
        MouldCycle* c = w->cycle();
        QCOMPARE(c->curDetect, startDetect);

        // ignore points of the detect, on disk
        CammerWidget* view = w->cameraViews[0];
        std::fill(view->ignoreMaskOf(startDetect).begin(), view->ignoreMaskOf(startDetect).begin() + 1000, 255);
        view->SaveIgnorePoint(startDetect);
        const QString ignoreFile = rig.inst.filePath(QStringLiteral("cammer1%1/ignorepoint.bmp").arg(startDetect + 1));
        const auto marked = [](const QString& file) {
            const QImage mask(file);
            int n = 0;
            for (int y = 0; y < mask.height(); ++y)
                for (int x = 0; x < mask.width(); ++x)
                    n += mask.pixelIndex(x, y) != 0;
            return mask.isNull() ? -1 : n;
        };
        // the mask's file is written by the editor's store thread
        QTRY_COMPARE_WITH_TIMEOUT(marked(ignoreFile), 1000, 10000);

        auto yes = answerYes();
        w->buttonBar->resampleButton->click();
        QVERIFY(yes->done());
        QCOMPARE(c->samplingState, 1);
        for (int k = 0; k < numCamera; ++k)
            QCOMPARE(w->cameraViews[k]->detectState, 16);
        QTRY_COMPARE_WITH_TIMEOUT(marked(ignoreFile), 0, 10000);
        QVERIFY(view->ignoreMask[startDetect].empty());
        QTRY_VERIFY_WITH_TIMEOUT(rig.records().contains("operate|" + lanStr(585) + lanStr(139)), 10000);
        QCOMPARE(toolOutput("sqlite3", {rig.inst.filePath("SN.db"),
                                        "select value from sysparam where name in ('serialNB0','serialNB1') "
                                        "order by name"}),
                 QStringLiteral("SIMV0001\nSIMV0002"));

        rig.destroy();
        buildAnsweringTheCameraQuestion();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join('|')));
        QVERIFY(std::all_of(w->cameraViews[0]->ignoreMask[startDetect].begin(),
                            w->cameraViews[0]->ignoreMask[startDetect].end(), [](unsigned char b) { return b == 0; }));
        *gpWPara = saved;
        gpWPara->CheckParamRange();
    }

    // The safe door during an alarm, at the board: closing it re-checks the
    // failed detect, opening it switches the alarm output off. With the
    // failed part still there the alarm screen stays and the interlocks hold
    // the mould; each closing that finds the part again switches the alarm
    // output on again. Once the part is gone, closing the door clears the alarm.
    void safeDoorWithTheFailedPartStillThere()
    {
        MouldCycle* c = w->cycle();
        QVERIFY(passCycle());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        PartJudgement judge(w->cameraViews[0]);
        judge.failing = true;
        rig.board.pulseInput(0, 300);
        QTRY_VERIFY_WITH_TIMEOUT(c->screenState == 2 && (rig.logicalOut() & 7) == 7, 5000);
        QCOMPARE(c->curDetect, 0); // the product check failed

        // as the run's safe-door pulse: closed, then open again (each level
        // held until the program has seen it)
        for (int round = 0; round < 2; ++round) {
            const int judged = judge.judged.size();
            rig.board.setInput(1, true);
            QTRY_VERIFY_WITH_TIMEOUT(judge.judged.size() > judged, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(rig.logicalOut() & 7, 7, 5000); // the part again: alarm output on
            QCOMPARE(c->screenState, 2);
            rig.board.setInput(1, false);
            QTRY_COMPARE_WITH_TIMEOUT(rig.logicalOut() & 7, 3, 5000); // the door open: alarm output off
            QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(10, 3), QVector<quint16>({1, 1, 0}), 5000);
            QCOMPARE(c->screenState, 2);
            QCOMPARE(gisSafeDoorOpen, 1);
            QVERIFY(w->alarmBar->isVisible());
        }

        // the part taken away: the next closing clears the alarm
        judge.failing = false;
        rig.board.setInput(1, true);
        QTRY_COMPARE_WITH_TIMEOUT(c->screenState, 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.logicalOut() & 7, 0, 5000);
        QVERIFY(w->alarmBar->isHidden());
        rig.board.setInput(1, false);
        QVERIFY(passCycle());
        w->hide();
    }

    void modbusWriteDuringConstruction()
    {
        rig.destroy();
        // counters on disk that the write clears
        {
            const CountStore count(rig.inst.filePath("cnt_net/workspace/count.ini"));
            ProductionCounts c = count.read().counts;
            c.allCycle[0] = c.allCycle[1] = 5;
            c.all[0] = c.all[1] = 10;
            QVERIFY(count.write(c, count.read().turn + 1));
        }
        const int clearedBefore = rig.records().filter(lanStr(255)).size();
        WriteDuringConstruction probe(&rig);
        g_splashframe = new SplashFrame; // its steps process events, as at start-up
        qApp->installEventFilter(&probe);
        w = rig.build();
        qApp->removeEventFilter(&probe);
        delete g_splashframe;
        g_splashframe = nullptr;
        QVERIFY(probe.written);
        QVERIFY(!probe.windowWasReady);
        // the write reached the cycle once, after the counters were read
        QTRY_COMPARE_WITH_TIMEOUT(rig.readRegs(50, 2), QVector<quint16>({0, 0}), 30000);
        QCOMPARE(gAllNum[0].loadAcquire(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().filter(lanStr(255)).size(), clearedBefore + 1, 30000);
    }

    // A start that finds "count.ini" damaged (random bytes, as a failing
    // card leaves it): the file is kept aside, the strip says that the saved
    // counts could not be read, counting goes on from zero and is saved; a
    // tap on the notice acknowledges it.
    void damagedCountFileIsToldOnTheStrip()
    {
        const QString countFile = rig.inst.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        rig.destroy();
        QVERIFY(!QFileInfo::exists(CountStore::journalPath(countFile)));
        QByteArray bytes(2048, Qt::Uninitialized);
        QRandomGenerator random(11);
        for (char& b : bytes)
            b = char(random.bounded(256));
        {
            QFile f(countFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        const QDir folder(QFileInfo(countFile).absolutePath());
        const QStringList keptBefore = folder.entryList({"count.ini.damaged-*"});
        // Said in the log: the file and where its bytes are kept.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^counters: %1 is damaged \\(.*\\); its bytes are "
                                                                             "kept as %1\\.damaged-\\d{8}-\\d{6}$")
                                                                  .arg(QRegularExpression::escape(countFile))));
        QTest::ignoreMessage(QtWarningMsg, "counters: the saved counts could not be read; counting starts from zero");
        w = rig.build();
        QStringList kept = folder.entryList({"count.ini.damaged-*"});
        for (const QString& old : keptBefore)
            kept.removeAll(old);
        QCOMPARE(kept.size(), 1);
        QFile aside(QFileInfo(countFile).absolutePath() + QLatin1Char('/') + kept.first());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), bytes);
        QVERIFY(w->ioStatus->countsLostShown());
        QVERIFY(!w->ioStatus->countsRefusedShown());

        const WideStrip strip(w->ioStatus);
        const QImage told = strip.notice();
        QVERIFY(passCycle());
        QTRY_COMPARE_WITH_TIMEOUT(CountStore(countFile).read().counts.maxAllCycle(), 1, 15000);
        QVERIFY(CountStore(countFile).read().whole());
        QVERIFY(w->ioStatus->countsLostShown());
        // A tap on the notice: it goes.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->ioStatus, Qt::LeftButton, {}, IOStatusWidget::countsRefusedRect(1920).center());
        QVERIFY(!w->ioStatus->countsLostShown());
        QVERIFY(strip.notice() != told);
        w->hide();
    }

    // A start that finds a folder where "count.ini" goes (a file that is
    // there but cannot be read): the strip says that the saved counts could
    // not be read, not that they cannot be saved, while counting goes on in
    // memory; once the file reads (put back whole in one step) the notice
    // goes and the counts made meanwhile go on top of the file's.
    void unreadCountFileIsToldOnTheStrip()
    {
        const QString countFile = rig.inst.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        rig.destroy();
        QVERIFY(QFile::remove(countFile));
        QVERIFY(!QFileInfo::exists(CountStore::journalPath(countFile)));
        QVERIFY(QDir().mkpath(countFile));
        const KeptLines log; // the file's read, refused at every try
        w = rig.build();
        QVERIFY(w->ioStatus->countsUnreadShown());
        QVERIFY(!w->ioStatus->countsRefusedShown());
        QVERIFY(KeptLines::warnings(QStringLiteral("count.ini cannot be read")) > 0);
        const WideStrip strip(w->ioStatus);
        const QImage unread = strip.notice();
        w->ioStatus->setCountsUnread(false);
        QVERIFY(w->ioStatus->countsRefusedShown());
        QVERIFY2(strip.notice() != unread, "the same notice as for counts that cannot be saved");
        w->ioStatus->setCountsUnread(true);
        QVERIFY(passCycle());

        ProductionCounts stored;
        stored.allCycle[0] = 40;
        const QString whole = countFile + QStringLiteral(".whole");
        QVERIFY(CountStore(whole).write(stored, 7));
        QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(whole).constData(), AT_FDCWD,
                             QFile::encodeName(countFile).constData(), RENAME_EXCHANGE),
                 0);
        QVERIFY(QDir(whole).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(!w->ioStatus->countsUnreadShown(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->ioStatus->countsRefusedShown(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(CountStore(countFile).read().counts.allCycle[0], 41, 15000);
    }

    void destroyAndBuildAgain()
    {
        QPointer<RiDoWizard> old(w);
        QPointer<QWidget> oldView(w->cameraViews[0]);
        rig.destroy();
        QVERIFY(old.isNull() && oldView.isNull());
        QVERIFY(!gpWin);
        QVERIFY(!gpControlIO);
        QVERIFY(!gpWarnBox && !gpChooseBox && !gpLostCameraWarnBox && !gpProductAlarmWarnBox);
        // the pads went with the window and were not made again
        QVERIFY(!gpNumPad && !gpNumCharPad);
        QCOMPARE(numCamera, 0);
        // the serial port is closed again (the I/O thread has ended)
        QVERIFY(!gpCom);

        w = rig.build();
        QCOMPARE(gpWin, w);
        QCOMPARE(numCamera, 2);
        QVERIFY(gpNumPad && gpNumCharPad && gpWarnBox);
        QTRY_VERIFY_WITH_TIMEOUT(rig.readRegs(0, 1) == QVector<quint16>{1}, 5000);
        // the new window counts each detect once into the statistics
        QSignalSpy counted(ResStatisticsParam::getInstance(), &ResStatisticsParam::sigCheckUpdate);
        const int judgedBefore = gAllNum[0].loadAcquire();
        QVERIFY(passCycle());
        QTRY_VERIFY_WITH_TIMEOUT(gAllNum[0].loadAcquire() > judgedBefore, 5000);
        QCOMPARE(counted.count(), gAllNum[0].loadAcquire() - judgedBefore);
        // and records a login once
        AccountManager* accounts = AccountManager::getInstance();
        const QString loggedIn = "info|admin" + RiDoWizard::tr("成功登录");
        const int loginsBefore = rig.records().count(loggedIn);
        accounts->setCurAccountInfo(accounts->getAccountInfoFromName("admin"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.records().count(loggedIn), loginsBefore + 1, 10000);
        accounts->logout();
        // a destroyed pad is made again
        delete gpNumPad;
        QVERIFY(gpNumPad);
        QVERIFY(!gpNumPad->parentWidget());
    }

    // ---- application object

    void pressThrottleAndBacklight()
    {
        auto* app = static_cast<MApplication*>(qApp);
        qint64 now = 1000000000;
        app->setClock([&now] { return now; });
        int presses = 0;
        MApplication::setPressObserver([&presses] { ++presses; });
        CameraManager::getInstance()->isNoCamera = false; // real cameras: no calibration
        gpWPara->pydNum = 30;
        QWidget probe;
        probe.resize(50, 50);
        QTest::mousePress(&probe, Qt::LeftButton);
        QCOMPARE(presses, 1);
        QCOMPARE(w->backlightTimer()->interval(), 30000);
        w->backlightTimer()->stop();
        now += 10; // 10 ms later: not counted
        QTest::mousePress(&probe, Qt::LeftButton);
        QCOMPARE(presses, 1);
        QVERIFY(!w->backlightTimer()->isActive());
        now += 1; // 11 ms after the first
        QTest::mousePress(&probe, Qt::LeftButton);
        QCOMPARE(presses, 2);
        QVERIFY(w->backlightTimer()->isActive());
        QVERIFY(!app->holdTimer->isActive());
        // backlight 0: not restarted
        gpWPara->pydNum = 0;
        w->backlightTimer()->stop();
        now += 100;
        QTest::mousePress(&probe, Qt::LeftButton);
        QVERIFY(!w->backlightTimer()->isActive());
        MApplication::setPressObserver(nullptr);
        app->setClock(nullptr);
    }

    void pressWakesADarkDisplay()
    {
        class Probe : public QWidget
        {
        public:
            int pressed = 0, released = 0;
            void mousePressEvent(QMouseEvent*) override { ++pressed; }
            void mouseReleaseEvent(QMouseEvent*) override { ++released; }
        } probe;
        probe.resize(50, 50);
        auto* app = static_cast<MApplication*>(qApp);
        qint64 now = 2000000000;
        app->setClock([&now] { return now; });
        CameraManager::getInstance()->isNoCamera = false;
        w->TimerLCD(); // the backlight timer ran out
        QCOMPARE(w->displayOff, 1);
        QTest::mousePress(&probe, Qt::LeftButton);
        QCOMPARE(probe.pressed, 0); // the waking press is consumed
        QCOMPARE(w->displayOff, 0);
        QCOMPARE(FrontPanel::screenOff(), 0);
        QTest::mouseRelease(&probe, Qt::LeftButton);
        QCOMPARE(probe.released, 1);
        now += 20;
        QTest::mousePress(&probe, Qt::LeftButton);
        QCOMPARE(probe.pressed, 1);
        app->setClock(nullptr);
    }

    void calibrationGesture()
    {
        auto* app = static_cast<MApplication*>(qApp);
        CameraManager::getInstance()->isNoCamera = true; // simulated cameras
        app->setHoldMs(40);
        qint64 now = 3000000000;
        app->setClock([&now] { return now; });
        // The finger on a screen: presses and releases come through its window.
        QWidget probe;
        probe.setGeometry(0, 0, 200, 200);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QWindow* screen = probe.windowHandle();
        const QPoint at(50, 50);
        rig.runner.clear();
        // a press released before the hold time: nothing
        QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, at); // may be the first counted press
        QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, at);
        now += 100;
        QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(app->holdTimer->isActive());
        QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(!app->holdTimer->isActive());
        QVERIFY(!app->calibrationArmed);
        // held past the hold time: armed, the box says so; the release calibrates
        now += 100;
        QTimer release;
        QObject::connect(&release, &QTimer::timeout, [&] {
            if (!app->calibrationArmed)
                return;
            release.stop();
            QTest::mouseRelease(screen, Qt::LeftButton, Qt::NoModifier, at);
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = dynamic_cast<WarnBox*>(top); box && box->isVisible() && box->text() == lanStr(370))
                    box->accept();
        });
        release.start(5);
        watchTheDayFileAtShutdown();
        QTest::mousePress(screen, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(rig.runner.joinedCalls().contains("reboot"), 5000);
        checkTheDayFileAtShutdown(); // the statistics went to disk before
        const QStringList calls = rig.runner.joinedCalls();
        QVERIFY2(calls.indexOf("./tsc") >= 0 && calls.indexOf("./tsc") < calls.indexOf("reboot"),
                 qPrintable(calls.join('|')));
        QVERIFY(!app->calibrationArmed);
        QVERIFY(!ts_calibrate.isEmpty() && !ts_firstpress.isEmpty());
        app->setClock(nullptr);
        app->setHoldMs(MApplication::kHoldMs);
    }

    // A press whose release never reaches the application ends the hold:
    // the window under the finger is blocked by a box the press opened (as
    // a refused card edit's message is), or by a box that comes while the
    // finger is down, or the window closes under the finger. Nothing is
    // armed, and the next tap runs neither the calibration nor a restart.
    void lostReleaseNeverArmsTheCalibration_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::addColumn<int>("way");
        const char* ways[] = {"box opened by the press", "box while held", "window closed by the press"};
        for (const bool touch : {false, true})
            for (int way = 0; way < 3; ++way)
                QTest::newRow(qPrintable(QString("%1, %2").arg(touch ? "touch" : "mouse", ways[way])))
                    << touch << way;
    }

    void lostReleaseNeverArmsTheCalibration()
    {
        QFETCH(bool, touch);
        QFETCH(int, way);
        enum { BoxOnPress, BoxWhileHeld, ClosedOnPress };
        auto* app = static_cast<MApplication*>(qApp);
        CameraManager::getInstance()->isNoCamera = true; // simulated cameras
        app->holdTimer->stop(); // a row before may have left the gesture armed
        app->calibrationArmed = false;
        app->setHoldMs(300);
        static qint64 now = 4000000000; // goes on from row to row, as time does
        app->setClock([] { return now; });
        static QTouchDevice* const device = QTest::createTouchDevice();
        auto finger = [&](QWindow* window, QPoint at, bool down) {
            now += 100;
            if (touch && down)
                QTest::touchEvent(window, device).press(0, at, window);
            else if (touch)
                QTest::touchEvent(window, device).release(0, at, window);
            else if (down)
                QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
            else
                QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        };

        // The screen a next tap lands on, and a dialog of its own window
        // whose button acts on press.
        QWidget screen;
        screen.setGeometry(0, 0, 300, 300);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QDialog dialog;
        dialog.setGeometry(400, 0, 300, 300);
        auto* button = new QPushButton(QStringLiteral("Confirm"), &dialog);
        button->setGeometry(50, 50, 200, 100);
        WarnBox box(nullptr);
        box.setText(QStringLiteral("Invalid subnet mask"));
        QObject::connect(button, &QPushButton::pressed, &dialog, [&] {
            if (way == BoxOnPress)
                box.exec();
            else if (way == ClosedOnPress)
                dialog.hide();
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWindow* window = dialog.windowHandle();
        const QPoint at = button->geometry().center();
        finger(screen.windowHandle(), QPoint(10, 10), true); // may be the first counted press
        finger(screen.windowHandle(), QPoint(10, 10), false);
        rig.runner.clear();

        // While the box is open the finger lifts over the blocked dialog;
        // then, once the hold time would be over, what is armed is noted.
        bool armed = false;
        bool released = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!box.isVisible())
                return;
            if (!released) {
                finger(window, at, false);
                released = true;
            }
            if (app->holdTimer->isActive())
                return;
            driver.stop();
            armed = app->calibrationArmed;
            box.accept();
        });
        driver.start(5);
        finger(window, at, true);
        QVERIFY(app->holdTimer->isActive() || way != BoxWhileHeld);
        if (way == BoxWhileHeld)
            box.exec();
        QTRY_VERIFY(!driver.isActive() || way == ClosedOnPress);
        driver.stop();
        if (way == ClosedOnPress) {
            QTRY_VERIFY(!app->holdTimer->isActive());
            armed = app->calibrationArmed;
            finger(window, at, false); // the release went elsewhere; Qt's finger state ends
        }
        QVERIFY(!armed);
        QVERIFY(!app->calibrationArmed);

        finger(screen.windowHandle(), QPoint(10, 10), true);
        finger(screen.windowHandle(), QPoint(10, 10), false);
        QVERIFY2(!rig.runner.joinedCalls().contains("./tsc") && !rig.runner.joinedCalls().contains("reboot"),
                 qPrintable(rig.runner.joinedCalls().join('|')));
        QVERIFY(!app->calibrationArmed);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* calibration = dynamic_cast<WarnBox*>(top); calibration && calibration->text() == lanStr(370))
                calibration->close();
        app->setClock(nullptr);
        app->setHoldMs(MApplication::kHoldMs);
    }

    // The lost-camera box's button powers the device off (recorded, not run).
    void lostCameraBoxPowersOff()
    {
        watchTheDayFileAtShutdown();
        rig.runner.clear();
        gisRunWTD = true;
        gpLostCameraWarnBox->show();
        QCOMPARE(gpLostCameraWarnBox->text(), lanStr(657));
        QCOMPARE(gpLostCameraWarnBox->confirmButton()->text(), lanStr(209));
        shutdownBegins();
        gpLostCameraWarnBox->confirmButton()->click();
        QVERIFY(!gpLostCameraWarnBox->isVisible());
        QVERIFY(!gisRunWTD);
        QTRY_COMPARE_WITH_TIMEOUT(rig.runner.joinedCalls(), QStringList{"init 0"}, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.records().contains(QStringLiteral("operate|因丢失相机手动关闭电源")), 10000);
        // the counters and the statistics went to disk before
        QVERIFY(QFile::exists(rig.inst.filePath("cnt_net/workspace/count.ini")));
        checkTheDayFileAtShutdown();
    }

    // The exit and a stop by SIGTERM or SIGINT run the flush the window
    // installs, then wait for the writers: the statistics reach the file.
    void exitAndStopFlushTheStatistics()
    {
        WriterRegistry::resetEndForTests();
        const QString inst = rig.inst.path();
        const qint64 before = countedInMemory();
        auto held = std::make_unique<HeldWriter>();
        QVERIFY(held->holding());
        QVERIFY(passCycle());
        QTRY_VERIFY_WITH_TIMEOUT(countedInMemory() > before, 15000);
        const qint64 onDisk = runningDayFile(inst).total();
        QVERIFY2(onDisk >= 0 && onDisk < countedInMemory(),
                 qPrintable(QStringLiteral("%1 on the disk, %2 counted").arg(onDisk).arg(countedInMemory())));
        held->shutdownBegins();
        runShutdownFlush(); // what Exit runs first
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainAll()), QString()); // what the end runs then
        QCOMPARE(runningDayFile(inst).total(), countedInMemory());
        held.reset();
    }
};

int main(int argc, char* argv[])
{
    MApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstMainWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(&tc, argc, argv);
}

#include "tst_mainwindow.moc"
