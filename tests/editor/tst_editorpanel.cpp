// The editor panel on two simulated cameras: the controls of each page, the
// camera and detect choices with their refusals, the drawing tools in plain
// and continuous mode (also ended by a double click on the view), deleting
// ROIs, closing, templates added and deleted with their files on disk, the
// platform-sync hook of "delete all templates", the picture browser over
// JPEG files, the recent-NG ring, and the refused right to adjust areas.

#include "editorrig.h"

#include "commonWidget.h"
#include "edit.h"
#include "ignoremask.h"
#include "roiparampanel.h"
#include "templatestore.h"

#include <QJsonArray>
#include <QLayout>
#include <QMouseEvent>
#include <QJsonObject>
#include <QSignalBlocker>
#include <QTranslator>

#include <algorithm>

namespace {
constexpr int kW = 320;
constexpr int kH = 240;

// One frame with every byte `value` in a view's buffer.
std::vector<unsigned char> frameOf(const CammerWidget& v, unsigned char value)
{
    return std::vector<unsigned char>(size_t(v.frameBytes), value);
}

// The pixels of a template file as the view would load them.
std::vector<unsigned char> fileFrame(CammerWidget& v, const QString& path)
{
    std::vector<unsigned char> out;
    if (!v.loadTemplateFile(path, out))
        out.clear();
    return out;
}

void setMTime(const QString& path, int secondsAgo)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}
} // namespace

class TstEditorPanel : public QObject
{
    Q_OBJECT
    EditorRig m_rig;
    qint64 m_now = 1000000;

    DrawROIWidget& panel() { return *m_rig.panel; }
    CammerWidget& view(int c) { return m_rig.view(c); }

    // Names of the panel's visible controls, and "alarmBar" while the bar shows.
    QStringList shown()
    {
        DrawROIWidget& p = panel();
        const QList<QPair<QString, QWidget*>> all{
            {"source", p.sourceCombo()},       {"camera", p.cameraCombo()},
            {"detect", p.detectCombo()},       {"range", p.rangeCombo()},
            {"endSet", p.endSetButton()},      {"noCheck", p.noCheckButton()},
            {"addTemp", p.addTempButton()},    {"autoChange", p.autoChangeButton()},
            {"drawRect", p.drawRectButton()},  {"drawCircle", p.drawCircleButton()},
            {"drawPolygon", p.drawPolygonButton()}, {"drawHand", p.drawHandButton()},
            {"copy", p.copyAreaButton()},      {"deleteRoi", p.deleteRoiButton()},
            {"deleteAll", p.deleteAllButton()}, {"previous", p.previousButton()},
            {"next", p.nextButton()},          {"deleteTemp", p.deleteTempButton()},
            {"ignoreAlarm", p.ignoreAlarmButton()}, {"deleteIgnore", p.deleteIgnoreButton()},
            {"reDetect", p.reDetectButton()}};
        QStringList names;
        for (const auto& c : all)
            if (c.second->isVisibleTo(&p))
                names << c.first;
        if (m_rig.bar->isVisible())
            names << "alarmBar";
        return names;
    }

    // Opens the panel as the main window does (screenState first).
    void open(int screenState, int camera = 0)
    {
        m_rig.cycle->screenState = screenState;
        m_rig.host->showViewAlone(camera);
        panel().Reset(false);
    }

    // A press, moves with the left button held (sent as the events they are,
    // whatever window the platform puts under the pointer) and a release.
    void drag(CammerWidget& v, QPoint from, QPoint to)
    {
        QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            const QPointF p = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, p, v.mapToGlobal(p.toPoint()), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&v, &move);
        }
        m_now += 2000;
        QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, to);
    }

    QString templateFile(int camera, int detect, int slot)
    {
        return view(camera).cammerFolder(detect) + QStringLiteral("/template%1.bmp").arg(slot);
    }
    void writeTemplateFile(int camera, int detect, int slot, unsigned char value, int secondsAgo)
    {
        CammerWidget& v = view(camera);
        QDir().mkpath(v.cammerFolder(detect));
        const std::vector<unsigned char> f = frameOf(v, value);
        QString error;
        QVERIFY2(ignoremask::saveFrame(templateFile(camera, detect, slot), v.imageWidth, v.imageHeight, v.isColor,
                                       f.data(), ignoremask::greyPalette(), &error),
                 qPrintable(error));
        setMTime(templateFile(camera, detect, slot), secondsAgo);
    }
    // Every slot of the detect in use, as after loading a full folder.
    void fillStore(CammerWidget& v, int d)
    {
        for (size_t k = 0; k < v.templateUsed[d].size(); ++k) {
            v.templateUsed[d][k] = 1;
            v.templateSlot(d, int(k));
        }
        v.templateCount[d] = int(v.templateUsed[d].size());
    }
    void clearStore(CammerWidget& v, int d)
    {
        for (size_t k = 1; k < v.templateUsed[d].size(); ++k)
            v.templateUsed[d][k] = 0;
        v.templateCount[d] = 1;
        QDir(v.cammerFolder(d)).removeRecursively();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_rig.setUp(2, kW, kH, 5), qPrintable(m_rig.error));
        CammerWidget::setClock([this] { return m_now; });
    }
    void cleanupTestCase()
    {
        CammerWidget::setClock(nullptr);
        m_rig.tearDown();
    }
    void init()
    {
        m_rig.reset();
        // Records of the last case may still be on their way.
        QVERIFY(ParameterManager::getInstance()->waitForRecords(10000));
        sqlite(m_rig.dir.filePath("RECORD.db"), "delete from RECORD");
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 2; ++d)
                clearStore(view(c), d);
    }

    // ---------------------------------------------------------------- pages

    void pages_data()
    {
        QTest::addColumn<int>("screenState");
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("expected");
        const QStringList tools{"drawRect", "drawCircle", "drawPolygon", "drawHand", "copy",
                                "deleteRoi", "deleteAll", "previous", "next", "deleteTemp"};
        QTest::newRow("template, adjusting") << 3 << 0 << QStringList()
                                             << QStringList({"source", "camera", "detect", "endSet"}) + tools;
        QTest::newRow("template in an alarm, ignore points shown")
            << 2 << 0 << QStringList{"isShowIgnoreAlarm"}
            << QStringList({"source", "camera", "detect", "endSet", "autoChange"}) + tools
                   + QStringList{"deleteIgnore"};
        QTest::newRow("live in an alarm") << 2 << 1 << QStringList()
                                          << QStringList{"source", "camera", "noCheck", "addTemp", "autoChange",
                                                         "alarmBar"};
        QTest::newRow("live in an alarm, buttons switched")
            << 2 << 1
            << QStringList{"isNotShowAddtemplate", "isNotShowNoCheck", "isNotShowAutoChange", "isShowIgnoreAlarm"}
            << QStringList{"source", "camera", "ignoreAlarm", "alarmBar"};
        QTest::newRow("live, adjusting") << 3 << 1 << QStringList() << QStringList{"source", "camera", "endSet"};
        QTest::newRow("recent NG") << 3 << 2 << QStringList()
                                   << QStringList{"source", "camera", "detect", "endSet", "addTemp", "previous",
                                                  "next"};
        QTest::newRow("OK pictures") << 3 << 3 << QStringList()
                                     << QStringList{"source", "camera", "detect", "range", "endSet", "previous",
                                                    "next"};
        QTest::newRow("NG pictures") << 2 << 4 << QStringList()
                                     << QStringList{"source", "camera", "detect", "range", "endSet", "previous",
                                                    "next"};
    }
    void pages()
    {
        QFETCH(int, screenState);
        QFETCH(int, source);
        QFETCH(QStringList, flags);
        QFETCH(QStringList, expected);
        for (const QString& f : flags) {
            QJsonObject o;
            m_rig.para.GetParamstoJson(o);
            o.insert(f, 1);
            m_rig.para.SetParamfromJson(o);
        }
        open(screenState);
        QCOMPARE(gSource, screenState == 2 ? 1 : 0);
        panel().sourceCombo()->setCurrentIndex(source);
        QCOMPARE(gSource, source);
        QStringList got = shown();
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        // at the right edge, or the left one after the side switch
        QCOMPARE(panel().pos(), QPoint(kW - panel().width() - 10, 0));
        panel().sideButton()->click();
        QCOMPARE(panel().pos(), QPoint(0, 0));
        panel().sideButton()->click();
        QCOMPARE(panel().pos(), QPoint(kW - panel().width() - 10, 0));
    }

    void oneCameraHasNoCameraChoice()
    {
        DrawROIServices s;
        s.cycle = m_rig.cycle.get();
        s.window = &m_rig.window;
        DrawROIWidget single(nullptr, s);
        single.setViews({&view(0)});
        QCOMPARE(single.cameraCombo()->count(), 1);
        m_rig.cycle->screenState = 3;
        m_rig.host->showViewAlone(0);
        single.Reset(false);
        QVERIFY(!single.cameraCombo()->isVisibleTo(&single));
        QVERIFY(single.drawRectButton()->isVisibleTo(&single));
        QCOMPARE(panel().cameraCombo()->count(), 3);
        QCOMPARE(panel().cameraCombo()->itemText(2), QStringLiteral("All Cameras"));
    }

    void allCamerasOnlyOnTheLivePage()
    {
        open(3);
        panel().cameraCombo()->setCurrentIndex(2);
        QCOMPARE(m_rig.host->shownView(), 1); // the last camera on the template page
        panel().sourceCombo()->setCurrentIndex(1);
        panel().cameraCombo()->setCurrentIndex(0);
        panel().cameraCombo()->setCurrentIndex(2);
        QCOMPARE(m_rig.host->shownView(), 2); // all views
    }

    // ---------------------------------------------------------------- detects

    void detectRefusals()
    {
        m_rig.para.isUse0 = 0;
        m_rig.para.CheckParamRange();
        open(3);
        QCOMPARE(gCurrentDetect, 1); // detect 1 is off: the cavity check is edited
        panel().detectCombo()->setCurrentIndex(0);
        QCOMPARE(m_rig.window.warnings, QStringList{"Warning: Prod detection is not enabled!"});
        QCOMPARE(panel().detectCombo()->currentIndex(), 1);
        QCOMPARE(gCurrentDetect, 1);
    }

    void leftRightMode()
    {
        m_rig.para.sysFun = 1;
        m_rig.para.isUse0 = 0;
        m_rig.para.isLeftR = 1;
        m_rig.para.CheckParamRange();
        QCOMPARE(gDNum, 4);
        DrawROIServices s;
        s.cycle = m_rig.cycle.get();
        s.window = &m_rig.window;
        DrawROIWidget lr(nullptr, s);
        lr.setViews({&view(0), &view(1)});
        QCOMPARE(lr.detectCombo()->count(), 4);
        QCOMPARE(lr.detectCombo()->itemText(3), QStringLiteral("Right mold"));
        m_rig.cycle->screenState = 3;
        m_rig.host->showViewAlone(0);
        lr.Reset(false);
        QCOMPARE(gCurrentDetect, 3);
        // the left side is refused while the right one runs
        lr.detectCombo()->setCurrentIndex(1);
        QCOMPARE(m_rig.window.warnings, QStringList{QString::fromUtf8("警告：该次检测没有启用！")});
        QCOMPARE(lr.detectCombo()->currentIndex(), 3);
        QCOMPARE(gCurrentDetect, 3);
        lr.hide();
        m_rig.para = WizardPara();
        m_rig.para.isUse0 = 1;
        m_rig.para.CheckParamRange();
    }

    void multiOutputDetects()
    {
        panel().ChangeDetectNum(5);
        QCOMPARE(panel().detectCombo()->count(), 5);
        for (int k = 0; k < 5; ++k)
            QCOMPARE(panel().detectCombo()->itemData(k).toInt(), 0);
        QCOMPARE(panel().detectCombo()->itemText(4), QStringLiteral("5th"));
        m_rig.para.sysFun = 3;
        m_rig.para.detectNum = 5;
        m_rig.para.CheckParamRange();
        open(3);
        panel().detectCombo()->setCurrentIndex(3);
        QCOMPARE(gCurrentDetect, 3);
        panel().ChangeDetectNum(2);
        m_rig.para = WizardPara();
        m_rig.para.isUse0 = 1;
        m_rig.para.CheckParamRange();
    }

    // ---------------------------------------------------------------- tools

    void continuousTools()
    {
        m_rig.para.isContinueDraw = 1;
        open(3);
        DrawROIWidget& p = panel();
        CammerViewHost& h = *m_rig.host;
        p.drawRectButton()->click();
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_RECT));
        QVERIFY(h.drawingActive());
        QCOMPARE(p.drawRectButton()->text(), QString::fromUtf8("结束画四边形"));
        QVERIFY(p.drawRectButton()->isChecked());
        QVERIFY(!p.drawCircleButton()->isEnabled() && !p.copyAreaButton()->isEnabled());
        // a press on another tool re-arms that one and restores the captions
        p.drawCircleButton()->setEnabled(true);
        p.drawCircleButton()->click();
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_CIRCLE));
        QCOMPARE(p.drawRectButton()->text(), QStringLiteral("draw quadrilateral"));
        QCOMPARE(p.drawCircleButton()->text(), QString::fromUtf8("结束画圆形"));
        // the second press disarms it
        p.drawCircleButton()->click();
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_NONE));
        QVERIFY(!h.drawingActive());
        QCOMPARE(p.drawCircleButton()->text(), QStringLiteral("Draw Circle"));
        QVERIFY(p.drawRectButton()->isEnabled() && p.copyAreaButton()->isEnabled());
        // a double click on the view ends the armed tool through the host
        p.drawRectButton()->click();
        h.endDrawing(DRAW_SHAPE_RECT, false);
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_NONE));
        // free hand
        p.drawHandButton()->click();
        QVERIFY(h.freeHand());
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_POLYGON));
        QCOMPARE(p.drawHandButton()->text(), QString::fromUtf8("结束手势区域"));
        p.drawHandButton()->click();
        QVERIFY(!h.freeHand());
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_NONE));
    }

    void continuousPolygon()
    {
        m_rig.para.isContinueDraw = 1;
        open(3);
        DrawROIWidget& p = panel();
        CammerViewHost& h = *m_rig.host;
        CammerWidget& v = view(0);
        p.drawPolygonButton()->click();
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_POLYGON));
        QCOMPARE(p.drawPolygonButton()->text(), QStringLiteral("End Polygon"));
        // three corners placed on the view, then the button: saved, still armed
        for (QPoint c : {QPoint(40, 40), QPoint(120, 40), QPoint(80, 110)}) {
            m_now += 2000;
            QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, c);
        }
        QVERIFY(v.polyActive);
        QCOMPARE(p.drawPolygonButton()->text(), QStringLiteral("end current\n polygon"));
        p.drawPolygonButton()->click();
        QCOMPARE(v.editSet->roiCount[0], 1);
        QCOMPARE(v.editSet->shapeKind[0][0], int(ROI_KIND_POLYGON));
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_POLYGON));
        QVERIFY(h.drawingActive());
        QCOMPARE(p.drawPolygonButton()->text(), QStringLiteral("End Polygon"));
        // no polygon in progress: the press disarms the tool
        p.drawPolygonButton()->click();
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_NONE));
        QCOMPARE(p.drawPolygonButton()->text(), QStringLiteral("Draw Polygon"));
        QCOMPARE(v.editSet->roiCount[0], 1);
        QCOMPARE(v.savedSet->roiCount[0], 0);
    }

    void plainToolsAndCopy()
    {
        open(3);
        DrawROIWidget& p = panel();
        CammerViewHost& h = *m_rig.host;
        p.drawRectButton()->click();
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_RECT));
        QVERIFY(!p.drawRectButton()->isCheckable());
        QCOMPARE(p.drawRectButton()->text(), QStringLiteral("draw quadrilateral"));
        drag(view(0), QPoint(50, 50), QPoint(150, 120));
        QCOMPARE(view(0).editSet->roiCount[0], 1);
        QCOMPARE(view(0).savedSet->roiCount[0], 0);
        // continuous copy
        m_rig.para.isContinueCopy = 1;
        p.copyAreaButton()->click();
        QVERIFY(h.copyArea());
        QCOMPARE(p.copyAreaButton()->text(), QString::fromUtf8("结束区域复制"));
        QVERIFY(p.copyAreaButton()->isChecked());
        QVERIFY(!p.drawRectButton()->isEnabled());
        p.copyAreaButton()->click();
        QVERIFY(!h.copyArea());
        QCOMPARE(p.copyAreaButton()->text(), QStringLiteral("Copy Current"));
        // tools act on the template page only
        p.sourceCombo()->setCurrentIndex(1);
        p.drawRectButton()->click();
        QCOMPARE(h.drawShape(), int(DRAW_SHAPE_NONE));
    }

    // ---------------------------------------------------------------- deleting ROIs and closing

    void deleteRois()
    {
        CammerWidget& v = view(0);
        EditorRig::addRect(v, *v.savedSet, 0, QRect(20, 20, 40, 30), FUNC_DEFECT, 45, 100, 3);
        EditorRig::addRect(v, *v.savedSet, 0, QRect(90, 20, 40, 30), FUNC_DEFECT, 45, 100, 3);
        open(3);
        panel().deleteRoiButton()->click();
        QCOMPARE(m_rig.window.warnings, QStringList{"Didn't selected area!"});
        QCOMPARE(v.editSet->roiCount[0], 2);
        v.setCurRoi(0);
        m_rig.window.answers = {false};
        panel().deleteRoiButton()->click();
        QCOMPARE(v.editSet->roiCount[0], 2);
        panel().deleteRoiButton()->click();
        QCOMPARE(m_rig.window.questions.last(), QStringLiteral("Be sure to delete the selected area?"));
        QCOMPARE(v.editSet->roiCount[0], 1);
        QCOMPARE(v.curRoi, -1);
        // delete all: the ignore mask of the detect is cleared on disk at once
        std::fill(v.ignoreMaskOf(0).begin(), v.ignoreMaskOf(0).end(), 255);
        v.SaveIgnorePoint(0);
        panel().deleteAllButton()->click();
        QCOMPARE(m_rig.window.questions.last(), QStringLiteral("Be sure to delete all the areas?"));
        QCOMPARE(v.editSet->roiCount[0], 0);
        QVERIFY(v.ignoreMask[0].empty());
        // written by the store thread, the newest last
        QVERIFY(m_rig.settle());
        std::vector<unsigned char> mask;
        QCOMPARE(ignoremask::loadMask(v.ignoreFile(0), v.imageWidth, v.imageHeight, mask),
                 ignoremask::LoadResult::Loaded);
        QVERIFY(std::all_of(mask.begin(), mask.end(), [](unsigned char b) { return b == 0; }));
        // End Set commits and closes
        m_rig.window.clear();
        m_rig.window.answers = {false};
        panel().endSetButton()->click();
        QCOMPARE(m_rig.window.questions, QStringList{"Whether to save parameter?"});
        QVERIFY(!panel().isVisible());
        QCOMPARE(gSource, -1);
        QCOMPARE(m_rig.cycle->screenState, 0);
        QVERIFY(m_rig.window.calls.contains("buttons:1"));
    }

    // The panel stands as high as the screen, its last button at the bottom;
    // a page with more controls than fit at 10 pixels apart closes them up.
    void panelFillsTheScreenHeight()
    {
        ScopedGlobal<int> screenH(gShowH, 1080);
        m_rig.para.isShowIgnoreAlarm = 1;
        DrawROIServices s;
        s.cycle = m_rig.cycle.get();
        s.window = &m_rig.window;
        DrawROIWidget tall(nullptr, s);
        tall.setViews({&view(0), &view(1)});
        const auto laidOut = [&tall] {
            tall.layout()->activate();
            QList<QWidget*> shownControls;
            for (QWidget* w : tall.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisibleTo(&tall))
                    shownControls << w;
            std::sort(shownControls.begin(), shownControls.end(),
                      [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
            for (int i = 0; i + 1 < shownControls.size(); ++i)
                if (shownControls[i]->geometry().bottom() >= shownControls[i + 1]->y())
                    return false;
            return !shownControls.isEmpty() && shownControls.last()->geometry().bottom() <= 1079;
        };
        m_rig.cycle->screenState = 3;
        m_rig.host->showViewAlone(0);
        tall.Reset(false);
        QCOMPARE(gSource, 0);
        QCOMPARE(tall.height(), 1080);
        QVERIFY(laidOut());
        QCOMPARE(tall.deleteIgnoreButton()->geometry().bottom(), 1079);
        // the template page of an alarm: seventeen controls
        m_rig.cycle->screenState = 2;
        tall.Reset(false);
        QCOMPARE(gSource, 1);
        tall.sourceCombo()->setCurrentIndex(0);
        QVERIFY(tall.autoChangeButton()->isVisibleTo(&tall));
        QCOMPARE(tall.height(), 1080);
        QVERIFY(laidOut());
        QCOMPARE(tall.deleteIgnoreButton()->geometry().bottom(), 1079);
        tall.hide();
        m_rig.cycle->screenState = 0;
        gSource = -1;
    }

    // End Set leaves the template page before the status strip returns and
    // the commit asks its question: no control of the page is left on the view.
    void endSetTakesTheTemplateControlsAlong()
    {
        open(3);
        CammerWidget& v = view(0);
        QWidget* sync = v.paramPanel->syncRoiButton;
        QVERIFY(sync->isVisibleTo(&v));
        EditorRig::addRect(v, *v.editSet, 0, QRect(20, 80, 40, 30), FUNC_DEFECT, 30, 500, 3);
        bool asked = false;
        m_rig.window.onAsk = [&](const QString&) {
            asked = true;
            QVERIFY(m_rig.window.calls.contains("io:1"));
            QVERIFY(!sync->isVisibleTo(&v));
        };
        m_rig.window.answers = {false};
        panel().endSetButton()->click();
        QVERIFY(asked);
        QVERIFY(!sync->isVisibleTo(&v));
        QCOMPARE(gSource, -1);
    }

    // The alarm bar at the bottom right keeps the width it has in Chinese in
    // English too, off the status strip's cycle time.
    void alarmBarKeepsItsWidthInEnglish()
    {
        AlarmWidget chinese;
        const int width = chinese.sizeHint().width();
        QTranslator english;
        QVERIFY(english.load(qEnvironmentVariable("CORVANE_BUILD_DIR") + "/Translator/trans_en_US.qm"));
        QCoreApplication::installTranslator(&english);
        AlarmWidget bar;
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(bar.switchBox()->text().split('\n').join(' '), QStringLiteral("Auto switch template"));
        QVERIFY2(bar.sizeHint().width() <= width + 4,
                 qPrintable(QStringLiteral("%1 in English, %2 in Chinese").arg(bar.sizeHint().width()).arg(width)));
    }

    void endSetAfterResampling()
    {
        gFromTrain = 1;
        open(3);
        panel().endSetButton()->click();
        QCOMPARE(gFromTrain, 0);
        QVERIFY(m_rig.window.calls.contains("backTrain"));
        // in an alarm End Set goes back to the alarm page and the panel stays
        open(2);
        panel().sourceCombo()->setCurrentIndex(0);
        panel().endSetButton()->click();
        QVERIFY(panel().isVisible());
        QCOMPARE(gSource, 1);
        QVERIFY(m_rig.bar->isVisible());
    }

    void liveAndTemplateAlternate()
    {
        open(2);
        view(1).setPassed(false);
        QVERIFY(!view(1).blinkTimer->isActive());
        panel().autoChangeButton()->click();
        QCOMPARE(gSource, 0);
        panel().autoChangeButton()->click();
        QCOMPARE(gSource, 1);
        QVERIFY(view(1).blinkTimer->isActive());
        QVERIFY(!view(0).blinkTimer->isActive());
        view(1).blinkTimer->stop();
        // the alarm output goes off while templates are looked at
        m_rig.io.setOut(2, true);
        m_rig.io.flashOut();
        panel().sourceCombo()->setCurrentIndex(0);
        QCOMPARE(m_rig.io.published & 0x4, 0);
    }

    // ---------------------------------------------------------------- templates

    void templateDeletedWithItsFile()
    {
        CammerWidget& v = view(0);
        writeTemplateFile(0, 0, 2, 90, 100);
        v.templateUsed[0][2] = 1;
        v.templateCount[0] = 2;
        open(3);
        panel().deleteTempButton()->click();
        QCOMPARE(m_rig.window.warnings.value(0),
                 QStringLiteral("If you want to delete the first\r\n template, please click \"Resample\"!"));
        panel().nextButton()->click();
        QCOMPARE(v.currentTemplateIndex, 2);
        QVERIFY(!gTempTime.isEmpty());
        panel().deleteTempButton()->click();
        QCOMPARE(m_rig.window.questions.last(), QStringLiteral("Be sure to delete the current template?"));
        QCOMPARE(panel().saveNotice()->text(), lanStr(719));
        QVERIFY(m_rig.settle());
        QCOMPARE(panel().saveNotice()->text(), lanStr(720));
        QVERIFY(!QFile::exists(templateFile(0, 0, 2)));
        QCOMPARE(v.templateUsed[0][2], 0);
        QCOMPARE(v.templateCount[0], 1);
        QCOMPARE(v.currentTemplateIndex, 0); // Next found slot 0, the only one left
        QVERIFY(panel().retrainMarked(0));
        QCOMPARE(recordRows(m_rig.dir.path(), "operate"), QStringList{"Camera 1 has deleted the 3 template "});
        // the commit trains the marked camera without a question
        m_rig.recog.clear();
        panel().endSetButton()->click();
        QCOMPARE(m_rig.window.questions.size(), 1);
        QCOMPARE(m_rig.recog.of("train"), QStringList({"0:0", "0:1"}));
    }

    void templateAddedFromRecentNg()
    {
        CammerWidget& v = view(0);
        v.recentFrames[0][0] = frameOf(v, 77);
        v.ngImageCount[0] = 1;
        open(3);
        panel().sourceCombo()->setCurrentIndex(2);
        panel().addTempButton()->click();
        QCOMPARE(m_rig.window.questions, QStringList{"Be sure to add to the template \r\n library?"});
        QCOMPARE(v.templateUsed[0][1], 1);
        QCOMPARE(v.templateCount[0], 2);
        QVERIFY(m_rig.settle());
        QCOMPARE(fileFrame(v, templateFile(0, 0, 1)), frameOf(v, 77));
        QVERIFY(panel().retrainMarked(0));
        QVERIFY(m_rig.recog.of("train").isEmpty()); // trained by the next commit
    }

    // A full store replaces the oldest template file other than template 0.
    void templateAddedToAFullStore_data()
    {
        QTest::addColumn<QStringList>("files"); // oldest first
        QTest::addColumn<int>("replaced");
        QTest::addColumn<QString>("gone");
        QTest::newRow("oldest other than 0") << QStringList{"template0", "template3", "template1"} << 3 << "";
        QTest::newRow("left from a larger limit") << QStringList{"template0", "template7", "template2"} << 4
                                                  << "template7";
        QTest::newRow("stray names ignored") << QStringList{"template-1", "templateX", "template0", "template2"} << 2
                                             << "";
        QTest::newRow("only template 0") << QStringList{"template0"} << 1 << "";
    }
    void templateAddedToAFullStore()
    {
        QFETCH(QStringList, files);
        QFETCH(int, replaced);
        QFETCH(QString, gone);
        CammerWidget& v = view(0);
        fillStore(v, 0);
        QDir().mkpath(v.cammerFolder(0));
        for (int i = 0; i < files.size(); ++i) {
            const QString path = v.cammerFolder(0) + "/" + files[i] + ".bmp";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            f.close();
            setMTime(path, 1000 - 100 * i);
        }
        const QByteArray template0 = [&] {
            QFile f(templateFile(0, 0, 0));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        v.recentFrames[0][0] = frameOf(v, 33);
        v.ngImageCount[0] = 1;
        open(3);
        panel().sourceCombo()->setCurrentIndex(2);
        panel().addTempButton()->click();
        QVERIFY(m_rig.settle());
        QCOMPARE(fileFrame(v, templateFile(0, 0, replaced)), frameOf(v, 33));
        QCOMPARE(v.templateCount[0], 5);
        QCOMPARE(v.templateSlot(0, replaced), frameOf(v, 33));
        if (!gone.isEmpty())
            QVERIFY(!QFile::exists(v.cammerFolder(0) + "/" + gone + ".bmp"));
        // template 0 never changes
        QFile f0(templateFile(0, 0, 0));
        QVERIFY(f0.open(QIODevice::ReadOnly));
        QCOMPARE(f0.readAll(), template0);
        for (const QString& stray : {QStringLiteral("template-1"), QStringLiteral("templateX")})
            if (files.contains(stray))
                QVERIFY(QFile::exists(v.cammerFolder(0) + "/" + stray + ".bmp"));
    }

    void oneTemplateSlotRefuses()
    {
        const int old = gTempNum;
        gTempNum = 1;
        open(3);
        panel().sourceCombo()->setCurrentIndex(2);
        panel().addTempButton()->click();
        gTempNum = old;
        QCOMPARE(m_rig.window.warnings,
                 QStringList{"Warning: The maximum template \r\n number is 1, operation failed!"});
        QCOMPARE(view(0).templateCount[0], 1);
    }

    void deleteAllTemplates_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("cameras");
        QTest::addColumn<QString>("detects");
        QTest::newRow("every camera") << false << 0 << "[0,0,1,1]" << "[0,1,0,1]";
        QTest::newRow("sampling apart, one camera shown") << true << 1 << "[1,1]" << "[0,1]";
        QTest::newRow("sampling apart, all shown") << true << 2 << "[0,0,1,1]" << "[0,1,0,1]";
    }
    void deleteAllTemplates()
    {
        QFETCH(bool, separate);
        QFETCH(int, shown);
        QFETCH(QString, cameras);
        QFETCH(QString, detects);
        m_rig.para.isSeparateSampling = separate ? 1 : 0;
        const QStringList names{"template0.bmp", "template1.bmp", "template4.bmp", "template-1.bmp", "templateX",
                                "other.bmp"};
        for (int c = 0; c < 2; ++c) {
            fillStore(view(c), 0);
            QDir().mkpath(view(c).cammerFolder(0));
            for (const QString& n : names) {
                QFile f(view(c).cammerFolder(0) + "/" + n);
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        m_rig.host->showViewAlone(shown);
        panel().SlotTempDeleteAll();
        QVERIFY(m_rig.settle());
        for (int c = 0; c < 2; ++c) {
            const bool affected = !separate || shown == 2 || shown == c;
            const QStringList left = QDir(view(c).cammerFolder(0)).entryList(QDir::Files, QDir::Name);
            QStringList all = names;
            all.sort();
            QCOMPARE(left, affected ? QStringList({"other.bmp", "template0.bmp"}) : all);
            QCOMPARE(view(c).templateCount[0], affected ? 1 : 5);
            QCOMPARE(panel().retrainMarked(c), affected);
        }
        QCOMPARE(m_rig.platform.calls, QStringList{"syncTempList"});
        const QJsonObject o = m_rig.platform.lastTempList;
        QCOMPARE(QString::fromUtf8(QJsonDocument(o.value("camera").toArray()).toJson(QJsonDocument::Compact)), cameras);
        QCOMPARE(QString::fromUtf8(QJsonDocument(o.value("detect").toArray()).toJson(QJsonDocument::Compact)), detects);
        QCOMPARE(recordRows(m_rig.dir.path(), "run"), QStringList{"Delete all templates"});
    }

    // ---------------------------------------------------------------- pictures

    void pictureBrowser()
    {
        const QString folder = m_rig.window.alarmDir(1, 0, 0);
        QDir().mkpath(folder);
        for (int i = 0; i < 3; ++i) {
            QImage img(kW, kH, QImage::Format_RGB32);
            img.fill(QColor(10 + 100 * i, 0, 0));
            const QString path = QStringLiteral("%1/pic%2.jpg").arg(folder).arg(i);
            QVERIFY(img.save(path, "JPG"));
            setMTime(path, 300 - 100 * i); // pic2 newest
        }
        QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
        open(3, 1);
        panel().sourceCombo()->setCurrentIndex(4);
        QCOMPARE(panel().pictureList(), QStringList({"pic2.jpg", "pic1.jpg", "pic0.jpg"}));
        QCOMPARE(panel().pictureCamera(), 1);
        QCOMPARE(m_rig.host->pictureCount(), 3);
        QCOMPARE(m_rig.host->pictureName(), QStringLiteral("pic2"));
        QCOMPARE(qRed(m_rig.host->picture().pixel(5, 5)), 210);
        QCOMPARE(panel().rangeCombo()->count(), 1);
        QCOMPARE(panel().rangeCombo()->itemText(0), QStringLiteral("1~100"));
        panel().previousButton()->click();
        QCOMPARE(m_rig.host->pictureName(), QStringLiteral("pic0")); // wraps inside the block
        panel().nextButton()->click();
        QCOMPARE(m_rig.host->pictureIndex(), 0);
        // an empty folder shows nothing and pages nowhere
        panel().sourceCombo()->setCurrentIndex(3);
        QCOMPARE(m_rig.host->pictureCount(), 0);
        QCOMPARE(m_rig.host->pictureName(), QString());
        panel().nextButton()->click();
        QCOMPARE(m_rig.host->pictureIndex(), 0);
    }

    void recentNgRing()
    {
        CammerWidget& v = view(0);
        for (int k = 0; k < 3; ++k)
            v.recentFrames[0][k] = frameOf(v, static_cast<unsigned char>(10 + k));
        v.ngImageCount[0] = 3;
        open(3);
        panel().sourceCombo()->setCurrentIndex(2);
        QCOMPARE(v.displayBuffer, frameOf(v, 10));
        panel().nextButton()->click();
        panel().nextButton()->click();
        QCOMPARE(v.ringPosition, 2);
        panel().nextButton()->click();
        QCOMPARE(v.ringPosition, 0);
        QCOMPARE(v.displayBuffer, frameOf(v, 10));
        panel().previousButton()->click();
        QCOMPARE(v.ringPosition, 2);
        QCOMPARE(v.displayBuffer, frameOf(v, 12));
    }

    // ---------------------------------------------------------------- rights

    // A refused right to adjust areas leaves nothing editable: presses on the
    // view change nothing and the next re-check stores nothing.
    void refusedAreaAdjusting()
    {
        m_rig.para.isPswUsed = 1;
        m_rig.perms.allow = false;
        CammerWidget& v = view(0);
        EditorRig::addRect(v, *v.savedSet, 0, QRect(20, 20, 40, 30), FUNC_DEFECT, 45, 100, 3);
        QVERIFY(v.savedSet->SaveDatatoDB());
        const QString stored = m_rig.storedRow(0);
        m_rig.cycle->curDetect = 0;
        open(2);
        QCOMPARE(gSource, 1);
        panel().sourceCombo()->setCurrentIndex(0);
        QCOMPARE(m_rig.perms.asked, QList<int>{0x204});
        QCOMPARE(gSource, 1);
        QCOMPARE(panel().sourceCombo()->currentIndex(), 1);
        QVERIFY(m_rig.bar->isVisible());
        // Live<->Temp reaches the same refusal
        panel().autoChangeButton()->click();
        QCOMPARE(m_rig.perms.asked.size(), 2);
        QCOMPARE(gSource, 1);
        // the tools stay off and a drag on the view changes nothing
        panel().drawRectButton()->click();
        m_rig.host->setDrawShape(DRAW_SHAPE_RECT);
        drag(v, QPoint(150, 100), QPoint(250, 180));
        QVERIFY(sameRois(*v.savedSet, *v.editSet));
        QCOMPARE(v.editSet->roiCount[0], 1);
        // the re-check commits nothing
        panel().reDetectButton()->click();
        QCOMPARE(m_rig.window.questions, QStringList());
        QCOMPARE(recordRows(m_rig.dir.path(), "set"), QStringList());
        QCOMPARE(m_rig.storedRow(0), stored);

        // with the right the same drag draws a ROI, and the re-check asks and stores it
        m_rig.perms.allow = true;
        m_rig.cycle->screenState = 2;
        panel().sourceCombo()->setCurrentIndex(0);
        QCOMPARE(gSource, 0);
        panel().drawRectButton()->click();
        drag(v, QPoint(150, 100), QPoint(250, 180));
        QCOMPARE(v.editSet->roiCount[0], 2);
        panel().reDetectButton()->click();
        QCOMPARE(m_rig.window.questions, QStringList{"Whether to save parameter?"});
        QCOMPARE(recordRows(m_rig.dir.path(), "set").size(), 1);
        QVERIFY(m_rig.storedRow(0) != stored);
    }

    // The camera switch on the template page asks again; refused, it leaves
    // the template page.
    void refusedOnCameraSwitch()
    {
        m_rig.para.isPswUsed = 1;
        open(2);
        panel().sourceCombo()->setCurrentIndex(0);
        QCOMPARE(gSource, 0);
        m_rig.perms.allow = false;
        panel().cameraCombo()->setCurrentIndex(1);
        QCOMPARE(gSource, 1);
        QCOMPARE(panel().sourceCombo()->currentIndex(), 1);
        QVERIFY(panel().addTempButton()->isVisibleTo(&panel()));
    }
};

QTEST_MAIN(TstEditorPanel)
#include "tst_editorpanel.moc"
