// Re-sampling from the screen with and without a stalling disk: the whole
// program in the sandbox, set up as the run command sets it up (simulated
// cameras, demonstration settings, Modbus, the HTTP API) on a virtual
// display, its install folder on an ext4 image on a loop device mounted
// inside the sandbox's private mount namespace.
//
// The bar's "Resample", "yes": the templates' removals and the cleared
// ignore points go to the editor's writer, the cameras go to the saved
// list, and nothing opens yet. The next mould cycle takes its frames as the
// new templates instead of judging them; then the mould close stays
// blocked and the area editor opens on the templates. So it goes whether
// the disk takes the writes at once or holds every one of them, whether the
// answer comes while a cycle runs under the question, and whether the
// operator has opened the settings dialog and logged in meanwhile (the
// editor takes the screen from the dialog).

#include "stalledprogram.h"
#include "testlimit.h"
#include "virtualpanel.h"

#include <QtTest>

using namespace panel;

namespace {

const QString kPoint = QStringLiteral("/tmp/resamplestall");

// The area editor's column: its source and camera choices, white, where the
// production screen has its dark buttons or the camera picture, and the
// settings dialog its dark blue.
bool editorShown(const QImage& img)
{
    for (const QPoint p : {QPoint(1760, 110), QPoint(1760, 180)})
        if (!isWhite(img.pixel(p)))
            return false;
    return true;
}

} // namespace

class TstResampleStallSandbox : public QObject, public StalledProgram, public VirtualPanel
{
    Q_OBJECT

    bool freshProgram()
    {
        disk.thaw();
        CorvaneSandbox::stopProgram(proc);
        return start(90000, display) && CorvaneSandbox::waitForPort(10100) && runs();
    }

    // The re-sampling asked for and answered on the first camera's view, the
    // answer given while a mould cycle runs (its interlocks on) when asked;
    // an empty string, or the step that could not be done.
    QString resample(const QString& tag, bool inCycle)
    {
        tap(kFirstView);
        tap(kResampleButton);
        if (!showsWithin(boxShown))
            return QStringLiteral("no question after Resample");
        if (inCycle) {
            board.pulseInput(0, 300);
            if (!board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 3) != 0; }, 30000))
                return QStringLiteral("no mould cycle under the question");
        }
        tap(kYes);
        if (!showsWithin([](const QImage& img) { return !boxShown(img); }))
            return QStringLiteral("the re-sampling's question stays");
        screenshot(tag + "-answered.png");
        return QString();
    }

    // The settings dialog opened and its I/O page's password given, as the
    // operator may while the re-sampling waits for its cycle.
    QString settingsAndLogin(const QString& tag)
    {
        const QString missed = openSettingsAndLogIn();
        if (!missed.isEmpty())
            return missed;
        if (!settingsShown(screenshot()))
            return QStringLiteral("the settings dialog went with the password box");
        screenshot(tag + "-logged-in.png");
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QString error;
        QVERIFY2(setUp({QStringLiteral("/tmp/resamplestall.img"), 448,
                        QStringLiteral("5a11ed00-0000-4000-8000-000000000077"), QStringLiteral("RESAMPLE")},
                       kPoint, QStringLiteral("resamplestall/corvane-install-XXXXXX"),
                       {"30-cameras", "35-demo", "40-modbus", "45-api"}, &error),
                 qPrintable(error));
        QVERIFY2(startPanel(&error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        tearDown();
        stopPanel();
    }

    void theAreaEditorOpensAfterTheResamplingCycle_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("inCycle");
        QTest::addColumn<bool>("loginMeanwhile");
        QTest::newRow("disk takes writes") << false << false << false;
        QTest::newRow("disk stalls") << true << false << false;
        QTest::newRow("disk takes writes, answer in a cycle") << false << true << false;
        QTest::newRow("disk stalls, answer in a cycle") << true << true << false;
        QTest::newRow("disk takes writes, settings and login meanwhile") << false << false << true;
        QTest::newRow("disk stalls, settings and login meanwhile") << true << false << true;
    }
    void theAreaEditorOpensAfterTheResamplingCycle()
    {
        QFETCH(bool, stall);
        QFETCH(bool, inCycle);
        QFETCH(bool, loginMeanwhile);
        const QString tag = QStringLiteral("resample-%1%2%3")
                                .arg(stall ? "stall" : "plain", inCycle ? "-in-cycle" : "", loginMeanwhile ? "-login" : "");
        QVERIFY(freshProgram());
        QVERIFY2(goodMouldCycle(), "no good mould cycle before the re-sampling");

        QString error;
        if (stall)
            QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        QString missed = resample(tag, inCycle);
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        if (!inCycle)
            QVERIFY2(!editorShown(screenshot()), "the editor opened on the answer, before the re-sampling cycle");
        if (loginMeanwhile) {
            missed = settingsAndLogin(tag);
            QVERIFY2(missed.isEmpty(), qPrintable(missed));
            QVERIFY2(!editorShown(screenshot()), "the editor opened before the re-sampling cycle");
        }

        // The mould opens: its frames become the templates, then the editor.
        // An answer that came while a cycle ran may have missed its first
        // detect: then that cycle takes the second detect's template and
        // releases the mould, and the next one takes the first's. Which of
        // the two it was is told by the screen or the mould, whatever the
        // machine's pace.
        const auto released = [this] { return (logicalOut() & 7) == 0; };
        if (!inCycle) {
            QVERIFY2(board.waitUntil([&](const boardsim::Board&) { return released(); }, 30000),
                     "the cycle before did not release the mould");
            board.pulseInput(0, 300);
        }
        QVERIFY2(QTest::qWaitFor([&] { return editorShown(screenshot()) || (inCycle && released()); },
                                 TestLimit::remainingMs(60000)),
                 "neither the area editor nor the mould's release after the re-sampling cycle");
        if (!editorShown(screenshot()))
            board.pulseInput(0, 300);
        const bool opened = showsWithin(editorShown, 30000);
        screenshot(tag + "-after-cycle.png");
        QVERIFY2(opened, "no area editor after the re-sampling cycle");
        QVERIFY2(!settingsShown(screenshot()), "the settings dialog stays in front of the editor");
        QVERIFY2(board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 1) != 0; }, 10000),
                 qPrintable(QStringLiteral("the mould close is not blocked while the areas are adjusted: outputs %1")
                                .arg(logicalOut(), 0, 16)));
        if (stall)
            QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog: something waited for it");
        disk.thaw();
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstResampleStallSandbox)
#include "tst_resamplestall_sandbox.moc"
