// The alarm bar and the editor's alarm operations against the real pieces of
// a mould cycle: the board simulator on a pseudo-terminal, the I/O port and
// its thread, two simulated cameras with pictures, the camera views with the
// real recogniser, and the cycle engine on a virtual clock. The engine's
// calls to the editor (alarm opened and cleared, re-check and pass asked by
// inputs) reach the real panel. Checked: the outputs the board drives and
// was sent, the records in RECORD.db (sqlite3 tool), the ignore mask in
// memory, on disk and in the trained recogniser, and the template file.

#include "../cycle/visionrig.h"
#include "editorrig.h"

#include "commonWidget.h"
#include "ignoremask.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <cstring>

class TstEditorAlarmE2E : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_oldCwd;
    VirtualClock m_clock;
    EditorCycleUi m_editorUi;
    std::unique_ptr<VisionRig> m_rig;
    std::unique_ptr<RecordingViewHost> m_host;
    RecordingWindow m_window;
    FakePermissions m_perms;
    FakePlatform m_platform;
    FakeImages m_images;
    std::unique_ptr<DrawROIWidget> m_panel;
    std::unique_ptr<AlarmWidget> m_bar;

    MouldCycle& cycle() { return *m_rig->cycle; }
    CammerWidget& view(int c) { return *m_rig->views[size_t(c)]; }
    CammerRecong& recogniser(int c)
    {
        return static_cast<ViewRecogniserOf<CammerRecong>*>(view(c).recogniser.get())->r;
    }

    // Runs the GUI thread and the virtual clock until the condition holds
    // (bounded in real time).
    bool waitUntil(const std::function<bool()>& cond, int realMs = 15000) { return runUntil(m_clock, cond, realMs); }

    // Whether the newest frame of a camera shows the white defect of the bad picture.
    bool showsDefect(int c)
    {
        CammerWidget& v = view(c);
        const int x = v.imageWidth / 8 + v.imageWidth / 10, y = v.imageHeight / 6 + v.imageHeight / 10;
        const size_t i = (size_t(y) * size_t(v.imageWidth) + size_t(x)) * (v.isColor ? 4 : 1);
        const std::vector<unsigned char>& f = v.pulledFrame();
        return i < f.size() && f[i] > 200;
    }
    void setFrames(int c, bool bad)
    {
        QVERIFY(m_rig->setFrames(c, bad));
        QVERIFY2(waitUntil([&] { return showsDefect(c) == bad; }), "the camera's new picture did not arrive");
    }

    // Camera 2 fails the cavity check: the alarm with outputs 1 and 3.
    void raiseAlarm()
    {
        setFrames(1, true);
        // a trigger during a detect's countdown is not taken: the cycle idle first
        QVERIFY(waitUntil([&] {
            for (int k = 0; k < 8; ++k)
                if (cycle().detectDelayTimer(k)->isActive())
                    return false;
            return cycle().screenState == 0 && m_rig->logicalOut() == 0;
        }));
        m_rig->board.clearRecord();
        m_rig->board.setInput(0, true);
        QVERIFY2(waitUntil([&] { return cycle().screenState == 2 && m_rig->logicalOut() == 0x5; }),
                 qPrintable(QStringLiteral("screen %1 outputs %2 run %3 sent %4 passed %5 handled %6 records %7")
                                .arg(cycle().screenState)
                                .arg(m_rig->logicalOut())
                                .arg(cycle().runState)
                                .arg([&] {
                                    QStringList l;
                                    for (int o : sentOutputs())
                                        l << QString::number(o);
                                    return l.join(',');
                                }())
                                .arg(view(1).passed())
                                .arg(view(1).detectHandled(1))
                                .arg(m_rig->records.ofType("run").join('|'))));
        m_rig->board.setInput(0, false);
        QVERIFY(m_panel->isVisible());
        QVERIFY(m_bar->isVisible());
        QCOMPARE(gSource, 1);
        QCOMPARE(cycle().curDetect, 1);
        QVERIFY(!view(1).passed());
        QCOMPARE(cycle().imageState[1][1], 3);
    }
    bool cleared()
    {
        return waitUntil([&] { return cycle().screenState == 0 && m_rig->logicalOut() == 0; });
    }
    // The logical output masks the board was sent since the last clearRecord, changes only.
    QList<int> sentOutputs()
    {
        int idle = 0;
        for (int i = 0; i < 8; ++i)
            idle |= (m_rig->para.trigOut[i] ? 1 : 0) << i;
        QList<int> out;
        for (const boardsim::Frame& f : m_rig->board.hostFrames()) {
            const int logical = int((f.value ^ idle) & 0xFF);
            if (f.cmd == 1 && (out.isEmpty() || out.last() != logical))
                out << logical;
        }
        return out;
    }
    QStringList records(const QString& type) { return recordRows(m_dir.path(), type); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        layInstallFiles(m_dir.path());
        fillLanStrTable();
        QString error;
        VisionRigOptions options;
        options.timers = &m_clock;
        options.ui = &m_editorUi;
        options.platform = &m_platform;
        options.images = &m_images;
        m_rig.reset(new VisionRig(m_dir.path(), 2, 320, 240, 4, &error, options));
        QVERIFY2(m_rig->ok, qPrintable(error));
        m_rig->para.numPicNG = 5;
        m_editorUi.setWindowUi(&m_rig->ui);
        m_host.reset(new RecordingViewHost(m_rig->cycle.get(), nullptr));
        CammerWidget::setHost(m_host.get());
        DrawROIServices s;
        s.cycle = m_rig->cycle.get();
        s.io = m_rig->io.get();
        s.perms = &m_perms;
        s.window = &m_window;
        QList<CammerWidget*> views;
        for (auto& v : m_rig->views)
            views << v.get();
        const EditorParts parts = wireEditor(nullptr, s, views);
        m_panel.reset(parts.panel);
        m_bar.reset(parts.alarmBar);
        m_host->setPanel(m_panel.get());
        m_editorUi.setPanel(m_panel.get());
        // the first cycles run
        QVERIFY(waitUntil([&] { return cycle().runState == 1 && showsDefect(1) == false; }));
    }
    void cleanupTestCase()
    {
        m_bar.reset();
        m_panel.reset();
        CammerWidget::setHost(nullptr);
        m_editorUi.setPanel(nullptr);
        m_rig.reset();
        m_host.reset();
        QDir::setCurrent(m_oldCwd);
    }
    void init()
    {
        m_platform.calls.clear();
        m_images.pending.clear();
        m_window.clear();
        m_perms.asked.clear();
        m_perms.allow = true;
        m_rig->para.isPswUsed = 0;
        // The last case's clean-up may have made records still on their way.
        QVERIFY(ParameterManager::getInstance()->waitForRecords(10000));
        sqlite(m_dir.filePath("RECORD.db"), "delete from RECORD");
    }
    void cleanup()
    {
        if (cycle().screenState == 2) {
            // leave no alarm behind for the next case, and the good picture
            setFrames(1, false);
            m_host->showViewAlone(2);
            m_window.defaultAnswer = true;
            m_panel->SlotNoCheckCur();
            cleared();
        }
        QCOMPARE(m_rig->board.violations().total(), 0);
    }

    void passOneCamera()
    {
        raiseAlarm();
        // the camera that passed while another failed: the operator is sent to the alarm camera
        m_panel->cameraCombo()->setCurrentIndex(0);
        m_bar->passButton()->click();
        QCOMPARE(m_window.warnings, QStringList{"Tip: Please switch to the alarm \r\n camera before proceeding!"});
        QCOMPARE(cycle().screenState, 2);
        // the alarm camera
        m_panel->cameraCombo()->setCurrentIndex(1);
        m_window.answers = {false};
        m_bar->passButton()->click();
        QCOMPARE(m_window.questions.last(), QStringLiteral("Be sure not to detect this mold \r\n for camera 2?"));
        QCOMPARE(cycle().screenState, 2);
        m_bar->passButton()->click();
        QVERIFY(cleared());
        QVERIFY(!m_panel->isVisible());
        QVERIFY(!m_bar->isVisible());
        QCOMPARE(gSource, -1);
        // the alarm picture stamped "do not detect this mould" and handed over as NG
        QVERIFY2(m_platform.calls.contains("clearMethod:1:4"), qPrintable(m_platform.calls.join(' ')));
        QVERIFY2(m_images.pending.contains("1.1:NG"), qPrintable(m_images.pending.join(' ')));
        QCOMPARE(records("operate"), QStringList{"Camera 2 do not detect the mold"});
        QVERIFY(m_window.questions.size() == 2);
        QCOMPARE(sentOutputs().last(), 0);
        QVERIFY(sentOutputs().contains(0x5));
    }

    void passAllCamerasWithPasswords()
    {
        m_rig->para.isPswUsed = 1;
        raiseAlarm();
        m_panel->cameraCombo()->setCurrentIndex(2); // all cameras
        m_perms.allow = false;
        m_panel->noCheckButton()->click();
        QCOMPARE(m_perms.asked, QList<int>{0x202});
        QCOMPARE(cycle().screenState, 2);
        m_perms.allow = true;
        m_panel->noCheckButton()->click();
        QVERIFY(m_window.questions.isEmpty()); // a checked right asks no question
        QVERIFY(cleared());
        QCOMPARE(records("operate"), QStringList{"All cameras do not detect this mold"});
        QVERIFY2(m_platform.calls.contains("clearMethod:1:4"), qPrintable(m_platform.calls.join(' ')));
    }

    void recheckFailsThenPasses()
    {
        raiseAlarm();
        m_rig->board.clearRecord();
        m_bar->recheckButton()->click();
        // judged again, failed again: the alarm stays with outputs 1 and 3
        QCOMPARE(cycle().screenState, 2);
        QVERIFY(waitUntil([&] { return m_rig->logicalOut() == 0x5; }));
        QVERIFY(!view(1).passed());
        QCOMPARE(cycle().imageState[1][1], 3);
        setFrames(1, false);
        m_bar->recheckButton()->click();
        QVERIFY(cleared());
        QVERIFY(view(1).passed());
        // re-checked: the NG picture stamped "re-detected", the OK one beside it
        QVERIFY2(m_images.pending.contains("1.1:OKNG"), qPrintable(m_images.pending.join(' ')));
        QVERIFY(!m_platform.calls.join(' ').contains("clearMethod"));
        QCOMPARE(sentOutputs().last(), 0);
        QVERIFY(m_window.questions.isEmpty());
    }

    // The inputs: input 4 passes the mould (no new judgement), the safety
    // door presses the re-check.
    void clearedByInputs()
    {
        m_rig->para.isInput4NocheckCur = 1;
        raiseAlarm();
        m_rig->board.setInput(3, true);
        QVERIFY(cleared());
        m_rig->board.setInput(3, false);
        QCOMPARE(records("run").last(), QStringLiteral("All cameras do not detect this mold"));
        m_rig->para.isInput4NocheckCur = 0;

        raiseAlarm();
        setFrames(1, false);
        m_rig->board.setInput(1, true); // the safety door
        QVERIFY(cleared());
        m_rig->board.setInput(1, false);
        QVERIFY2(m_images.pending.contains("1.1:OKNG"), qPrintable(m_images.pending.join(' ')));
    }

    // A message that ends the operator's operation (switch to the alarm
    // camera first) holds nothing: the safety door's re-check while it
    // stands clears the alarm with a good part, outputs and screen.
    void safetyDoorRechecksWhileAMessageStands()
    {
        raiseAlarm();
        setFrames(1, false);
        m_panel->cameraCombo()->setCurrentIndex(0); // the camera that passed
        bool clearedMeanwhile = false;
        m_window.onWarn = [&](const QString&) {
            m_rig->board.setInput(1, true);
            clearedMeanwhile = cleared();
            m_rig->board.setInput(1, false);
        };
        const auto noHook = qScopeGuard([&] { m_window.onWarn = nullptr; });
        m_bar->passButton()->click();
        QCOMPARE(m_window.warnings, QStringList{"Tip: Please switch to the alarm \r\n camera before proceeding!"});
        QVERIFY2(clearedMeanwhile, qPrintable(QStringLiteral("while the message stood: screen %1 outputs %2")
                                                  .arg(cycle().screenState)
                                                  .arg(m_rig->logicalOut())));
        QVERIFY(view(1).passed());
        QVERIFY2(m_images.pending.contains("1.1:OKNG"), qPrintable(m_images.pending.join(' ')));
        QVERIFY(!m_panel->isVisible());
    }

    void ignoreAlarmPoints()
    {
        raiseAlarm();
        CammerWidget& v = view(1);
        const int d = 1;
        // the failure pixels the recogniser left, inside the failed ROIs' rectangles
        QVERIFY(v.ignoreMask[d].empty()); // nothing ignored yet
        std::vector<unsigned char> expected(size_t(v.pixelCount), 0);
        int failedRois = 0;
        for (int r = 0; r < v.savedSet->roiCount[d]; ++r) {
            if (v.roiOK[d][r])
                continue;
            ++failedRois;
            for (int k = 1; k <= v.failRects[d][r][0][0]; ++k) {
                const int* f = v.failRects[d][r][k];
                for (int y = std::max(0, f[1]); y < std::min(f[3], v.imageHeight); ++y)
                    for (int x = std::max(0, f[0]); x < std::min(f[2], v.imageWidth); ++x)
                        if (v.alarmPointMask[size_t(y) * v.imageWidth + x])
                            expected[size_t(y) * v.imageWidth + x] = 255;
            }
        }
        QVERIFY(failedRois > 0);
        QVERIFY(std::count(expected.begin(), expected.end(), 255) > 0);

        // above the area limit: one warning per failed ROI, nothing added, still stored and trained
        m_rig->para.ignoreArea = 0;
        m_panel->cameraCombo()->setCurrentIndex(1);
        m_bar->ignoreButton()->click();
        QCOMPARE(m_window.questions, QStringList{"Be sure to ignore the current alarm \r\npoint?"});
        QCOMPARE(m_window.warnings.size(), failedRois);
        QCOMPARE(m_window.warnings.value(0),
                 QStringLiteral("Warning: The current regional alert \r\n area is greater than 0, \r\n this operation "
                                "is invalid!"));
        QVERIFY(v.ignoreMask[d].empty());
        // the mask's file is written by the editor's store thread
        QVERIFY(m_panel->settleWrites(10000));
        QVERIFY(QFile::exists(v.ignoreFile(d)));

        // within the limit: the failure pixels become ignore points
        m_window.clear();
        m_rig->para.ignoreArea = 1000000;
        m_panel->ignoreAlarmButton()->click();
        QVERIFY(m_window.warnings.isEmpty());
        QVERIFY(v.ignoreMask[d] == expected);
        QVERIFY(m_panel->settleWrites(10000));
        std::vector<unsigned char> onDisk;
        QCOMPARE(ignoremask::loadMask(v.ignoreFile(d), v.imageWidth, v.imageHeight, onDisk),
                 ignoremask::LoadResult::Loaded);
        QVERIFY(onDisk == expected);
        // trained with them: the check mask leaves the ignored pixels out
        const cv::Mat& check = recogniser(1).checkMask[d];
        QCOMPARE(check.rows, v.imageHeight);
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i])
                QCOMPARE(int(check.data[i]), 0);
        QCOMPARE(records("operate"), QStringList({"Camera 2 ignoring the current alarm point",
                                                  "Camera 2 ignoring the current alarm point"}));
        QCOMPARE(cycle().screenState, 2); // the alarm is cleared by the operator's next step

        // deleting the ignore points of the detect
        m_window.clear();
        m_panel->deleteIgnoreButton()->click();
        QCOMPARE(m_window.questions, QStringList{"Be sure to delete all the ignored \r\n points?"});
        QVERIFY(v.ignoreMask[d].empty());
        QVERIFY(m_panel->settleWrites(10000));
        QCOMPARE(ignoremask::loadMask(v.ignoreFile(d), v.imageWidth, v.imageHeight, onDisk),
                 ignoremask::LoadResult::Loaded);
        QVERIFY(std::all_of(onDisk.begin(), onDisk.end(), [](unsigned char b) { return b == 0; }));
        QCOMPARE(cv::countNonZero(recogniser(1).checkMask[d]), v.imageWidth * v.imageHeight);
        QCOMPARE(records("operate").last(), QStringLiteral("Camera 2 delete all ignored points"));
    }

    void addTemplateFromTheAlarm()
    {
        raiseAlarm();
        CammerWidget& v = view(1);
        const std::vector<unsigned char> judged = v.judgedFrame;
        m_panel->cameraCombo()->setCurrentIndex(1);
        m_bar->addTemplateButton()->click();
        QCOMPARE(m_window.questions, QStringList{"Be sure to add to the template \r\n library?"});
        QVERIFY(cleared());
        QCOMPARE(v.templateUsed[1][1], 1);
        QVERIFY(m_panel->settleWrites(10000));
        std::vector<unsigned char> file;
        QVERIFY(v.loadTemplateFile(v.cammerFolder(1) + "/template1.bmp", file));
        QVERIFY(file == judged);
        QCOMPARE(records("operate"), QStringList{"Camera 2 added a template"});
        QVERIFY2(m_platform.calls.contains("clearMethod:1:5"), qPrintable(m_platform.calls.join(' ')));
    }

    // A product check cleared by the bar's re-check lets the cavity check
    // follow by itself; a mould opening that reaches the very next pass must
    // not swallow it, or the cavity check stays pending, no mould opening
    // starts a cycle any more and the mould close stays blocked.
    void productCheckRecheckedWhileTheMouldOpens()
    {
        m_host->showViewAlone(0);
        setFrames(1, false);
        setFrames(0, true);
        QVERIFY(waitUntil([&] { return idle(); }));
        const int cyclesBefore = gAllCycleNum[0].loadAcquire();
        m_rig->board.setInput(0, true);
        QVERIFY(waitUntil([&] { return cycle().screenState == 2 && cycle().curDetect == 0; }));
        m_rig->board.setInput(0, false);
        QVERIFY(waitForInputLevel(0, false));
        QVERIFY(!view(0).passed());
        // mould openings during the alarm change nothing
        for (int i = 0; i < 3; ++i) {
            QVERIFY(pulseInput1());
            QCOMPARE(cycle().screenState, 2);
        }
        // judged again with the defect still there: the alarm stays
        m_bar->recheckButton()->click();
        QCOMPARE(cycle().screenState, 2);
        QVERIFY(!view(0).passed());

        // the part taken away; the re-check passes, and the mould opens again
        // before the next pass is due: the pass the opening runs is the first
        // after the clear
        setFrames(0, false);
        m_bar->recheckButton()->click();
        QCOMPARE(cycle().screenState, 0);
        QCOMPARE(cycle().detectMask[1], 3);
        const int passes = gRunCount;
        m_rig->board.setInput(0, true);
        QVERIFY(waitForInputLevel(0, true));
        QCOMPARE(gRunCount, passes + 1);
        // the cavity check follows: judged, the mould close released
        QVERIFY2(waitUntil([&] { return idle(); }), qPrintable(state()));
        m_rig->board.setInput(0, false);
        QVERIFY(waitForInputLevel(0, false));
        QCOMPARE(cycle().detectMask[1], 0);
        QCOMPARE(gAllCycleNum[0].loadAcquire(), cyclesBefore + 1);
        // and the next mould opening is a whole cycle again
        QVERIFY(pulseInput1());
        QVERIFY2(waitUntil([&] { return gAllCycleNum[0].loadAcquire() == cyclesBefore + 2 && idle(); }),
                 qPrintable(state()));
        QCOMPARE(m_rig->logicalOut(), 0);
    }

    // The editor's template page shows the template the operator draws on,
    // while mould cycles go on and the camera's picture moves: the cycles'
    // frames reach the view again once the live picture is back.
    void templatePageHoldsItsTemplateWhileCyclesRun()
    {
        // camera 2 delivers a good part with a small square moving through
        // the corner, outside every ROI: each frame differs, every cycle passes
        const QString folder = m_dir.filePath("Plugins/Cameras/moving");
        QVERIFY(QDir().mkpath(folder));
        for (int k = 0; k < 4; ++k) {
            QImage frame = m_rig->good.convertToFormat(QImage::Format_RGB32);
            QPainter(&frame).fillRect(QRect(2 + 6 * k, 2 + 6 * k, 10, 10), Qt::white);
            QVERIFY(frame.save(QStringLiteral("%1/frame%2.png").arg(folder).arg(k)));
        }
        // one still picture per cycle on the template page, the square at a
        // place of its own in each: the judged frames differ whatever the
        // camera's frame rate and the cycles' spacing
        const QString stills = m_dir.filePath("Plugins/Cameras/stills");
        QVERIFY(QDir().mkpath(stills));
        for (int k = 0; k < 3; ++k) {
            QImage frame = m_rig->good.convertToFormat(QImage::Format_RGB32);
            QPainter(&frame).fillRect(QRect(4 + 5 * k, 20 - 6 * k, 8, 8), Qt::white);
            QVERIFY(frame.save(QStringLiteral("%1/still%2.png").arg(stills).arg(k)));
        }
        QVERIFY(camtest::control(m_rig->socket, "frame E2E1 {\"folder\":\"moving\"}").startsWith("ok"));
        CammerWidget& v = view(1);
        const auto cornerMoves = [&v](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
            for (int y = 0; y < 32; ++y)
                if (std::memcmp(&a[size_t(y * v.imageWidth) * 4], &b[size_t(y * v.imageWidth) * 4], 32 * 4) != 0)
                    return true;
            return false;
        };
        QVERIFY(waitUntil([&] { return idle(); }));

        // the area settings: the editor on the template page of camera 2
        cycle().screenState = 3;
        m_host->showViewAlone(1);
        m_panel->Reset(false);
        QCOMPARE(gSource, 0);
        const int d = m_host->editDetect();
        const std::vector<unsigned char> shown = v.shownFrame();
        std::vector<unsigned char> read;
        const unsigned char* tpl = v.templatePixels(d, v.currentTemplateIndex, read);
        QVERIFY(tpl);
        QCOMPARE(shown.size(), size_t(v.frameBytes));
        QVERIFY(std::equal(shown.begin(), shown.end(), tpl));

        int judgedFrames = 0;
        std::vector<unsigned char> lastJudged = v.judgedFrame;
        for (int cycleNo = 0; cycleNo < 3; ++cycleNo) {
            const QString still = QStringLiteral("frame E2E1 {\"image\":\"stills/still%1.png\"}").arg(cycleNo);
            QVERIFY(camtest::control(m_rig->socket, still).startsWith("ok"));
            QVERIFY(waitUntil([&] { return cornerMoves(lastJudged, v.pulledFrame()); }));
            const int before = gAllCycleNum[1].loadAcquire();
            QVERIFY(pulseInput1());
            QVERIFY2(waitUntil([&] { return gAllCycleNum[1].loadAcquire() > before && m_rig->logicalOut() == 0; }),
                     qPrintable(state()));
            QCOMPARE(cycle().screenState, 3);
            QCOMPARE(gSource, 0);
            if (cornerMoves(lastJudged, v.judgedFrame))
                ++judgedFrames;
            lastJudged = v.judgedFrame;
            QVERIFY2(v.shownFrame() == shown, qPrintable(QStringLiteral("cycle %1 replaced the template").arg(cycleNo)));
        }
        QCOMPARE(judgedFrames, 3);
        QVERIFY(camtest::control(m_rig->socket, "frame E2E1 {\"folder\":\"moving\"}").startsWith("ok"));

        // End Set: the live picture again, moving
        m_panel->endSetButton()->click();
        QCOMPARE(gSource, -1);
        QVERIFY(waitUntil([&] { return cornerMoves(v.shownFrame(), shown); }));
        QVERIFY(m_rig->setFrames(1, false));
    }

private:
    QString state()
    {
        return QStringLiteral("outputs %1, screen %2, run %3, pending %4 %5, cycles %6, detect %7, passed %8 %9")
            .arg(m_rig->logicalOut())
            .arg(cycle().screenState)
            .arg(cycle().runState)
            .arg(cycle().detectMask[0])
            .arg(cycle().detectMask[1])
            .arg(gAllCycleNum[0].loadAcquire())
            .arg(cycle().curDetect)
            .arg(view(0).passed())
            .arg(view(1).passed());
    }
    // No countdown, no alarm, every output off.
    bool idle()
    {
        for (int k = 0; k < 8; ++k)
            if (cycle().detectDelayTimer(k)->isActive())
                return false;
        return cycle().screenState == 0 && m_rig->logicalOut() == 0;
    }
    // Waits, without moving the clock (no pass runs), until the port sees the input's level.
    bool waitForInputLevel(int input, bool on)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if ((m_rig->io->inState(input) != 0) == on)
                return true;
        }
        return false;
    }
    // Input 1 closed for 300 ms of the clock, as the run's mould cycles do.
    bool pulseInput1()
    {
        m_rig->board.setInput(0, true);
        if (!waitForInputLevel(0, true) || !runClockFor(300))
            return false;
        m_rig->board.setInput(0, false);
        return waitForInputLevel(0, false) && runClockFor(300);
    }
    bool runClockFor(int ms)
    {
        int steps = 0;
        return waitUntil([&] { return ++steps * 10 >= ms; });
    }
};

QTEST_MAIN(TstEditorAlarmE2E)
#include "tst_editoralarm_e2e.moc"
