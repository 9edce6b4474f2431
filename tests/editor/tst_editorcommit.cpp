// The editor's commit: one table of edits on a camera's ROIs, committed with
// End Set; the question asked or not, the "set" records in RECORD.db (read
// with the sqlite3 tool), the stored set in PARAM.db and what was trained.
// Then the declined question, a failed store, the training off the GUI
// thread and the order of the commit's steps while the GUI thread keeps
// handling events: a store or record write held up by another writer (the
// commit does not wait for it), a judgement under way.

#include "editorrig.h"

#include "commonWidget.h"
#include "roiparampanel.h"
#include "slider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

namespace {
// The base set of camera 1, detect 1 ("Prod"): a defect, a spot, an ignore
// area and, when asked for, a position ROI; detect 2 ("Mold"): one ring.
void baseSet(CammerWidget& v, bool position)
{
    CammerSingleton& s = *v.savedSet;
    s.roiCount[0] = s.roiCount[1] = 0;
    EditorRig::addRect(v, s, 0, QRect(20, 20, 40, 30), FUNC_DEFECT, 45, 100, 3);
    EditorRig::addRect(v, s, 0, QRect(80, 20, 40, 30), FUNC_SPOT, 100, 5000, (20 << 8) | 200);
    EditorRig::addRect(v, s, 0, QRect(140, 20, 40, 30), FUNC_IGNORE, 0, 0, 0);
    if (position)
        EditorRig::addRect(v, s, 0, QRect(200, 20, 40, 30), FUNC_POSITION, 10, 1, 2);
    const int r = s.roiCount[1]++;
    s.shapeKind[1][r] = ROI_KIND_CIRCLE;
    s.circles[1][r].centerX = 100;
    s.circles[1][r].centerY = 120;
    s.circles[1][r].radius = 30;
    s.circles[1][r].UpdateRect();
    s.circles[1][r].setShowA(v.imageSW, v.imageSH);
    s.circles[1][r].setImageRect();
    s.funcType[1][r] = FUNC_DEFECT;
    v.savedMasks[1][r] = s.circles[1][r].UpdateMask();
    QVERIFY(s.SaveDatatoDB());
}

enum RoiEdit {
    SelectOnly,
    AddDefect,
    AddSpot,
    AddPosition,
    AddBlackArea,
    RemoveLast,
    RemoveOnlyRing,
    Sensitivity,
    AlarmArea,
    MinSize,
    MoveDefect,
    MoveIgnore,
    SpotParams,
    PositionParam,
    FunctionOnly,
    FunctionAndParam,
    NgGroupOnly,
    ResizeRing,
};

void applyEdit(CammerWidget& v, RoiEdit e)
{
    CammerSingleton& s = *v.editSet;
    switch (e) {
    case SelectOnly:
        s.rects[0][1].SetSelected(true);
        v.setCurRoi(1);
        break;
    case AddDefect: EditorRig::addRect(v, s, 0, QRect(20, 80, 40, 30), FUNC_DEFECT, 30, 500, 3); break;
    case AddSpot: EditorRig::addRect(v, s, 0, QRect(20, 80, 40, 30), FUNC_SPOT, 100, 5000, (20 << 8) | 200); break;
    case AddPosition: EditorRig::addRect(v, s, 0, QRect(20, 80, 40, 30), FUNC_POSITION, 10, 1, 2); break;
    case AddBlackArea: EditorRig::addRect(v, s, 0, QRect(20, 80, 40, 30), FUNC_BLACK_AREA, 50, 0, 1000); break;
    case RemoveLast: --s.roiCount[0]; break;
    case RemoveOnlyRing: s.roiCount[1] = 0; break;
    case Sensitivity: s.paramA[0][0] = 50; break;
    case AlarmArea: s.paramB[0][0] = 300; break;
    case MinSize: s.paramC[0][0] = 5; break;
    case MoveDefect:
        s.rects[0][0].rect.translate(10, 0);
        s.rects[0][0].setImageRect();
        break;
    case MoveIgnore:
        s.rects[0][2].rect.translate(0, 10);
        s.rects[0][2].setImageRect();
        break;
    case SpotParams:
        s.paramC[0][1] = (30 << 8) | 200;
        s.paramB[0][1] = 6000;
        break;
    case PositionParam: s.paramA[0][3] = 20; break;
    case FunctionOnly: s.funcType[0][0] = FUNC_BLACK_AREA; break;
    case FunctionAndParam:
        s.funcType[0][1] = FUNC_DEFECT;
        s.paramA[0][1] = 30;
        break;
    case NgGroupOnly: s.ngGroup[0] = 2; break;
    case ResizeRing:
        s.circles[1][0].radius = 40;
        s.circles[1][0].UpdateRect();
        s.circles[1][0].setImageRect();
        break;
    }
}

// The grey limits of a spot ROI of the edit copy as the parameter panel
// shows them to the operator: the values of the sliders named "Min Gray" on
// its first page and "Max Gray" on its second.
struct GreyLimits
{
    int min = -1;
    int max = -1;
};
GreyLimits panelGreyLimits(CammerWidget& v, int roi)
{
    GreyLimits g;
    const int before = v.curRoi;
    v.setCurRoi(roi);
    v.ShowHideROIPara();
    for (int page = 0; page < 2; ++page) {
        for (int i = 0; i < 4; ++i) {
            const Slider* s = v.paramPanel->slider(i);
            if (!s->isVisibleTo(&v))
                continue;
            if (s->objectName() == QLatin1String("Min Gray"))
                g.min = s->value();
            else if (s->objectName() == QLatin1String("Max Gray"))
                g.max = s->value();
        }
        v.SlotChangeParaShow();
    }
    v.setCurRoi(before);
    v.ShowHideROIPara();
    return g;
}

// Fills the grey-limit tokens of an expected record from the panel's
// readings before and after the edit.
QString withGreyLimits(QString text, const GreyLimits& before, const GreyLimits& after)
{
    text.replace(QLatin1String("<min grey>"), QString::number(after.min));
    text.replace(QLatin1String("<max grey>"), QString::number(after.max));
    QString changes;
    if (before.min != after.min)
        changes += QStringLiteral(", Changing the minimum gradation from %1 to %2").arg(before.min).arg(after.min);
    if (before.max != after.max)
        changes += QStringLiteral(", Changing the maximum gradation from %1 to %2").arg(before.max).arg(after.max);
    text.replace(QLatin1String("<grey changes>"), changes);
    return text;
}

const QString P = QStringLiteral("Detection Prod of camera 1 ");
const QString M = QStringLiteral("Detection Mold of camera 1 ");
} // namespace

Q_DECLARE_METATYPE(RoiEdit)

class TstEditorCommit : public QObject
{
    Q_OBJECT
    EditorRig m_rig;

    // Opens the editor on the template page of camera 1, detect 1.
    void openEditor()
    {
        m_rig.cycle->screenState = 3;
        m_rig.host->showViewAlone(0);
        m_rig.panel->Reset(false);
        QVERIFY(m_rig.panel->isVisible());
        QCOMPARE(gSource, 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_rig.setUp(2, 320, 240), qPrintable(m_rig.error));
    }
    void cleanupTestCase() { m_rig.tearDown(); }
    void init()
    {
        m_rig.reset();
        baseSet(m_rig.view(0), QByteArray(QTest::currentDataTag()).contains("+pos"));
        QVERIFY(m_rig.view(1).savedSet->SaveDatatoDB());
        // Records of the last case may still be on their way.
        QVERIFY(ParameterManager::getInstance()->waitForRecords(10000));
        sqlite(m_rig.dir.filePath("RECORD.db"), "delete from RECORD");
    }

    void records_data()
    {
        QTest::addColumn<RoiEdit>("edit");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("shapes");

        const QStringList none;
        const QStringList bothShapes{"0:0", "0:1"};
        QTest::newRow("select only") << SelectOnly << false << none << none;
        QTest::newRow("add defect") << AddDefect << true
                                    << QStringList{P + "Added rectangular  area 4, function is Defect Detection, the "
                                                       "sensitivity is 30, the filter size is 3, the alarm area is 500"}
                                    << none;
        QTest::newRow("add spot") << AddSpot << true
                                  << QStringList{P + "Added rectangular  area 4, function is Spot Detection, the minimum "
                                                     "gradation is <min grey>, the maximum gradation is <max grey>, the "
                                                     "minimum area is 100, the maximum area is 5000"}
                                  << none;
        QTest::newRow("add position") << AddPosition << true
                                      << QStringList{P + "Added rectangular  area 4, function is Target Position, the "
                                                         "search speed is 2, the positioning accuracy is 10, the least "
                                                         "match is 1"}
                                      << bothShapes;
        // no description of its own: the name the panel's function button shows
        QTest::newRow("add black area") << AddBlackArea << true
                                        << QStringList{P + "Added rectangular  area 4, function is black area"} << none;
        QTest::newRow("remove last") << RemoveLast << true
                                     << QStringList{P + "Deleted rectangular  area 3, function is Ignore Area"} << none;
        QTest::newRow("remove last +pos") << RemoveLast << true
                                          << QStringList{P + "Deleted rectangular  area 4, function is Position"}
                                          << bothShapes;
        QTest::newRow("remove the only ring") << RemoveOnlyRing << true
                                              << QStringList{M + "Deleted circle area 1, function is Defect"} << none;
        const QString sensitivity = P + "Changed the rectangular  area 1, The function is Defect detection, Changing "
                                        "the sensitivity  from 45 to 50";
        QTest::newRow("sensitivity") << Sensitivity << true << QStringList{sensitivity} << none;
        // a kept position ROI in a changed camera rebuilds the position models
        QTest::newRow("sensitivity +pos") << Sensitivity << true << QStringList{sensitivity} << bothShapes;
        QTest::newRow("alarm area") << AlarmArea << true
                                    << QStringList{P + "Changed the rectangular  area 1, The function is Defect "
                                                       "detection, Changing the area  from 100 to 300"}
                                    << none;
        QTest::newRow("minimum size") << MinSize << true
                                      << QStringList{P + "Changed the rectangular  area 1, The function is Defect "
                                                         "detection, Changing the minimum size from 3 to 5"}
                                      << none;
        QTest::newRow("move defect") << MoveDefect << true
                                     << QStringList{P + "Changed the rectangular  area 1, The function is Defect "
                                                        "detection, Detection position has been modified"}
                                     << none;
        QTest::newRow("move ignore area") << MoveIgnore << true
                                          << QStringList{P + "Changed the rectangular  area 3, The function is Ignore "
                                                             "Area, Detection position has been modified"}
                                          << none;
        QTest::newRow("spot grey and area") << SpotParams << true
                                            << QStringList{P + "Changed the rectangular  area 2, The function is Spot "
                                                               "detection<grey changes>, Changing the maximum area "
                                                               "from 5000 to 6000"}
                                            << none;
        QTest::newRow("position accuracy +pos") << PositionParam << true
                                                << QStringList{P + "Changed the rectangular  area 4, The function is "
                                                                   "Target positioning, Changing the positioning "
                                                                   "accuracy from 10 to 20"}
                                                << bothShapes;
        QTest::newRow("function only") << FunctionOnly << true << none << none;
        QTest::newRow("function and sensitivity")
            << FunctionAndParam << true
            << QStringList{P + "Changed the rectangular  area 2, Changing the function from Spot Det to Defect "
                               "detection, Changing the sensitivity  from 100 to 30"}
            << none;
        QTest::newRow("NG output only") << NgGroupOnly << true << none << none;
        QTest::newRow("ring size") << ResizeRing << true
                                   << QStringList{M + "Changed the circle area 1, The function is Defect detection, "
                                                      "Detection position has been modified"}
                                   << none;
    }
    void records()
    {
        QFETCH(RoiEdit, edit);
        QFETCH(bool, asked);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, shapes);
        const QString storedBefore = m_rig.storedRow(0);
        openEditor();
        CammerWidget& edited = m_rig.view(0);
        // the spot ROI whose grey limits a record names: the one added or the base set's
        const int spot = edit == AddSpot ? edited.editSet->roiCount[0] : 1;
        const GreyLimits greyBefore = panelGreyLimits(edited, spot);
        applyEdit(edited, edit);
        if (edited.editSet->funcType[0][spot] == FUNC_SPOT && spot < edited.editSet->roiCount[0]) {
            const GreyLimits greyAfter = panelGreyLimits(edited, spot);
            for (QString& e : expected)
                e = withGreyLimits(e, greyBefore, greyAfter);
        }
        m_rig.recog.clear();
        m_rig.panel->endSetButton()->click();
        // in force and trained at once (the store may land while the
        // training runs); stored and recorded once landed
        QCOMPARE(m_rig.panel->saveNotice()->state() != SaveNotice::State::Hidden, asked);
        QVERIFY(m_rig.settle());
        if (asked)
            QCOMPARE(m_rig.panel->saveNotice()->text(), lanStr(714));

        QCOMPARE(m_rig.window.questions, asked ? QStringList{"Whether to save parameter?"} : QStringList());
        QCOMPARE(recordRows(m_rig.dir.path(), "set"), expected);
        QVERIFY(m_rig.window.warnings.isEmpty());
        QVERIFY(!m_rig.panel->isVisible());
        QCOMPARE(gSource, -1);
        CammerWidget& v = m_rig.view(0);
        QVERIFY(sameRois(*v.savedSet, *v.editSet));
        if (asked) {
            // the stored ROI form holds no NG output (see GetAllROIs)
            if (edit == NgGroupOnly)
                QCOMPARE(v.savedSet->ngGroup[0], 2);
            else
                QVERIFY(m_rig.storedRow(0) != storedBefore);
            QCOMPARE(m_rig.recog.of("train"), QStringList({"0:0", "0:1"}));
        } else {
            QCOMPARE(m_rig.storedRow(0), storedBefore);
            QCOMPARE(m_rig.recog.of("train"), QStringList());
        }
        QCOMPARE(m_rig.recog.of("shape"), shapes);
        // what PARAM.db holds is what the saved set holds
        const QJsonArray rois = QJsonDocument::fromJson(m_rig.storedRow(0).toUtf8()).object().value("rois").toArray();
        QCOMPARE(rois.size(), v.savedSet->roiCount[0] + v.savedSet->roiCount[1]);
        for (const QJsonValue& e : rois) {
            const QJsonObject o = e.toObject();
            const int d = o.value("detect_index").toInt(), r = o.value("roi_index").toInt();
            QVERIFY(r < v.savedSet->roiCount[d]);
            QCOMPARE(o.value("func_params").toArray(), v.savedSet->GetFuncParams(d, r));
            QCOMPARE(o.value("roi_infos").toArray(), v.savedSet->GetRoiInfo(d, r));
        }
    }

    // Declining keeps the saved set, the database and the log; cameras whose
    // templates changed are still trained.
    void declined()
    {
        const QString storedBefore = m_rig.storedRow(0);
        openEditor();
        applyEdit(m_rig.view(0), Sensitivity);
        m_rig.panel->setRetrainMark(1);
        m_rig.window.defaultAnswer = false;
        m_rig.recog.clear();
        m_rig.panel->SlotSaveData();
        QCOMPARE(m_rig.window.questions.size(), 1);
        QCOMPARE(m_rig.storedRow(0), storedBefore);
        QCOMPARE(recordRows(m_rig.dir.path(), "set"), QStringList());
        QCOMPARE(m_rig.view(0).savedSet->paramA[0][0], 45);
        QCOMPARE(m_rig.view(0).editSet->paramA[0][0], 50);
        QCOMPARE(m_rig.recog.of("train"), QStringList({"1:0", "1:1"}));
        QVERIFY(!m_rig.panel->retrainMarked(1));
    }

    // Nothing changed, templates changed: no question, the camera is trained.
    void templatesOnly()
    {
        openEditor();
        m_rig.panel->setRetrainMark(0);
        m_rig.recog.clear();
        m_rig.panel->SlotSaveData();
        QCOMPARE(m_rig.window.questions, QStringList());
        QCOMPARE(m_rig.recog.of("train"), QStringList({"0:0", "0:1"}));
        // detects switched off are not trained
        m_rig.para.isUse0 = 0;
        m_rig.para.CheckParamRange();
        m_rig.panel->setRetrainMark(0);
        m_rig.recog.clear();
        m_rig.panel->SlotSaveData();
        QCOMPARE(m_rig.recog.of("train"), QStringList({"0:1"}));
    }

    // A set that cannot be stored is in force (judged and trained), the
    // refusal is said on the notice (no box that waits for a tap), and no
    // record is written; the next commit stores it, with its record.
    void storeFails()
    {
        openEditor();
        applyEdit(m_rig.view(0), AddDefect);
        QCOMPARE(sqlite(m_rig.dir.filePath("PARAM.db"), "delete from cameraparam where name='camera0'"), QString());
        m_rig.recog.clear();
        // The failed store is logged for the service engineer as well as shown.
        QTest::ignoreMessage(QtWarningMsg,
                             "camera 1 : ROI set not stored; it is in force until a restart, the next commit stores "
                             "it again");
        m_rig.panel->SlotSaveData();
        QVERIFY(m_rig.settle());
        QCOMPARE(m_rig.window.questions.size(), 1);
        QCOMPARE(m_rig.window.warnings, QStringList());
        QCOMPARE(m_rig.panel->saveNotice()->state(), SaveNotice::State::Refused);
        QCOMPARE(m_rig.panel->saveNotice()->text(), lanStr(715).arg(1));
        QCOMPARE(recordRows(m_rig.dir.path(), "set"), QStringList());
        QCOMPARE(m_rig.view(0).savedSet->roiCount[0], 4);
        QCOMPARE(m_rig.recog.of("train"), QStringList({"0:0", "0:1"}));
        QVERIFY(m_rig.panel->unsavedSet(0));
        QVERIFY(!m_rig.panel->retrainMarked(0));
        // the row back (as the view's constructor makes it): the next commit
        // stores the set without a question, and records it
        QCOMPARE(sqlite(m_rig.dir.filePath("PARAM.db"), "insert into cameraparam values('camera0', '')"), QString());
        m_rig.window.clear();
        m_rig.panel->SlotSaveData();
        QVERIFY(m_rig.settle());
        QCOMPARE(m_rig.window.questions, QStringList());
        QCOMPARE(recordRows(m_rig.dir.path(), "set").size(), 1);
        QVERIFY(!m_rig.panel->unsavedSet(0));
        QVERIFY(m_rig.storedRow(0).contains("\"roi_index\": 3"));
        // a tap takes the refusal away; what landed since is said
        QTest::mouseClick(m_rig.panel->saveNotice(), Qt::LeftButton);
        QCOMPARE(m_rig.panel->saveNotice()->state(), SaveNotice::State::Hidden);
    }

    // Training runs off the GUI thread, cameras side by side, behind the busy
    // indicator; the GUI thread keeps handling events meanwhile: each
    // training waits (bounded) until the GUI thread has handled a timer while
    // it runs, which a training on the GUI thread never sees.
    void trainsOffTheGuiThread()
    {
        QThread* gui = QThread::currentThread();
        QList<QThread*> threads;
        QMutex lock;
        std::atomic<int> training{0};
        std::atomic<int> ticksWhileTraining{0};
        std::atomic<int> unseen{0};
        CammerWidget::setRecogniserFactory(nullptr);
        class ThreadRecogniser : public ViewRecogniser
        {
        public:
            ThreadRecogniser(QList<QThread*>* t, QMutex* m, std::atomic<int>* training, std::atomic<int>* ticks,
                             std::atomic<int>* unseen)
                : m_t(t), m_m(m), m_training(training), m_ticks(ticks), m_unseen(unseen)
            {
            }
            void ShapeMatch() override {}
            void Run(int) override {}
            void VarTrain(int) override
            {
                {
                    QMutexLocker l(m_m);
                    *m_t << QThread::currentThread();
                }
                ++*m_training;
                const int seen = m_ticks->load();
                QDeadlineTimer deadline(10000);
                while (m_ticks->load() == seen && !deadline.hasExpired())
                    QThread::msleep(1);
                if (m_ticks->load() == seen)
                    ++*m_unseen;
                --*m_training;
            }

        private:
            QList<QThread*>* m_t;
            QMutex* m_m;
            std::atomic<int>* m_training;
            std::atomic<int>* m_ticks;
            std::atomic<int>* m_unseen;
        };
        std::unique_ptr<ViewRecogniser> saved0 = std::move(m_rig.view(0).recogniser);
        std::unique_ptr<ViewRecogniser> saved1 = std::move(m_rig.view(1).recogniser);
        m_rig.view(0).recogniser.reset(new ThreadRecogniser(&threads, &lock, &training, &ticksWhileTraining, &unseen));
        m_rig.view(1).recogniser.reset(new ThreadRecogniser(&threads, &lock, &training, &ticksWhileTraining, &unseen));
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            if (training.load() > 0)
                ++ticksWhileTraining;
        });
        tick.start(1);
        openEditor();
        m_rig.panel->setRetrainMark(0);
        m_rig.panel->setRetrainMark(1);
        m_rig.panel->SlotSaveData();
        tick.stop();
        m_rig.view(0).recogniser = std::move(saved0);
        m_rig.view(1).recogniser = std::move(saved1);
        QCOMPARE(threads.size(), 4);
        for (QThread* t : threads)
            QVERIFY(t != gui);
        QCOMPARE(unseen.load(), 0);
        QVERIFY2(ticksWhileTraining.load() > 0, "the GUI thread handled no event while the recognisers were trained");
        QVERIFY(!m_rig.panel->busy());
    }

    // One camera's set cannot be stored, the other's can: only the stored one
    // replaces its saved set, is recorded and is trained.
    void storeFailsForOneCamera()
    {
        openEditor();
        applyEdit(m_rig.view(0), AddDefect);
        EditorRig::addRect(m_rig.view(1), *m_rig.view(1).editSet, 0, QRect(20, 80, 40, 30), FUNC_DEFECT, 30, 500, 3);
        QCOMPARE(sqlite(m_rig.dir.filePath("PARAM.db"), "delete from cameraparam where name='camera0'"), QString());
        m_rig.recog.clear();
        // The failed store is logged for the service engineer as well as shown.
        QTest::ignoreMessage(QtWarningMsg,
                             "camera 1 : ROI set not stored; it is in force until a restart, the next commit stores "
                             "it again");
        m_rig.panel->SlotSaveData();
        QVERIFY(m_rig.settle());
        QCOMPARE(m_rig.window.questions.size(), 1);
        QCOMPARE(m_rig.window.warnings, QStringList());
        QCOMPARE(m_rig.panel->saveNotice()->text(), lanStr(715).arg(1));
        const QStringList rows = recordRows(m_rig.dir.path(), "set");
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].startsWith("Detection Prod of camera 2 "), qPrintable(rows[0]));
        QCOMPARE(m_rig.view(0).savedSet->roiCount[0], 4);
        QCOMPARE(m_rig.view(1).savedSet->roiCount[0], 1);
        QVERIFY(m_rig.panel->unsavedSet(0));
        QVERIFY(!m_rig.panel->unsavedSet(1));
        QCOMPARE(m_rig.recog.of("train"), QStringList({"0:0", "0:1", "1:0", "1:1"}));
        QVERIFY(m_rig.storedRow(1).contains("\"roi_index\": 0"));
        QCOMPARE(sqlite(m_rig.dir.filePath("PARAM.db"), "insert into cameraparam values('camera0', '')"), QString());
        // stored with the next commit, camera 1's record with it
        m_rig.panel->SlotSaveData();
        QVERIFY(m_rig.settle());
        QVERIFY(!m_rig.panel->unsavedSet(0));
        QCOMPARE(recordRows(m_rig.dir.path(), "set").size(), 2);
    }

    // Another writer holds PARAM.db or RECORD.db when the commit starts. The
    // commit does not wait for it: the set is in force and trained at once,
    // the screen says it is being saved. Its store and records wait for the
    // other writer off the GUI thread; while the set is not stored, RECORD.db
    // holds none of its records. Once the other writer lets go, both are
    // written and the screen says so.
    void writesWaitOffTheGuiThread_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("PARAM.db held") << "PARAM.db";
        QTest::newRow("RECORD.db held") << "RECORD.db";
    }
    void writesWaitOffTheGuiThread()
    {
        QFETCH(QString, file);
        const QString storedBefore = m_rig.storedRow(0);
        openEditor();
        applyEdit(m_rig.view(0), Sensitivity);
        m_rig.recog.clear();
        int recordsWhileHeld = 0;
        bool returnedWhileHeld = false;
        SaveNotice::State shown = SaveNotice::State::Hidden;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "otherWriter");
            other.setDatabaseName(m_rig.dir.filePath(file));
            QVERIFY(other.open());
            QSqlQuery hold(other);
            QVERIFY(hold.exec("BEGIN EXCLUSIVE"));
            QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "recordReader");
            reader.setDatabaseName(m_rig.dir.filePath("RECORD.db"));
            QVERIFY(reader.open());
            m_rig.panel->SlotSaveData();
            returnedWhileHeld = true;
            shown = m_rig.panel->saveNotice()->state();
            // the store thread waits for the file meanwhile, the GUI thread goes on
            for (int i = 0; i < 20 && file == "PARAM.db"; ++i) {
                QTest::qWait(10);
                QSqlQuery count(reader);
                if (count.exec("select count(*) from RECORD where recordtype='set'") && count.next())
                    recordsWhileHeld += count.value(0).toInt();
            }
            hold.exec("ROLLBACK");
            hold = QSqlQuery();
            other.close();
            reader.close();
        }
        QSqlDatabase::removeDatabase("otherWriter");
        QSqlDatabase::removeDatabase("recordReader");
        QVERIFY(returnedWhileHeld);
        // the set cannot land while PARAM.db is held; with RECORD.db held it
        // may land while the training runs, its records cannot
        if (file == "PARAM.db")
            QCOMPARE(shown, SaveNotice::State::Saving);
        else
            QVERIFY(shown != SaveNotice::State::Hidden);
        QCOMPARE(m_rig.view(0).savedSet->paramA[0][0], 50);
        QCOMPARE(m_rig.recog.of("train"), QStringList({"0:0", "0:1"}));
        QCOMPARE(recordsWhileHeld, 0);
        QVERIFY(m_rig.settle());
        QCOMPARE(m_rig.window.warnings, QStringList());
        QCOMPARE(m_rig.panel->saveNotice()->text(), lanStr(714));
        QVERIFY(m_rig.storedRow(0) != storedBefore);
        QCOMPARE(recordRows(m_rig.dir.path(), "set"),
                 QStringList{P + "Changed the rectangular  area 1, The function is Defect detection, Changing "
                                 "the sensitivity  from 45 to 50"});
    }

    // The cycle judges camera 1 when the commit starts; the judgement ends on
    // the GUI thread only after the set is stored. The training waits for it
    // without holding the GUI thread, and the saved set changes only then.
    void trainingWaitsForJudgement()
    {
        bool ended = false;
        int savedWhenEnded = -1;
        CammerWidget& v = m_rig.view(0);
        {
            QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "paramReader");
            reader.setDatabaseName(m_rig.dir.filePath("PARAM.db"));
            QVERIFY(reader.open());
            const auto stored = [&reader] {
                QSqlQuery q(reader);
                return q.exec("select value from cameraparam where name='camera0'") && q.next() ? q.value(0).toString()
                                                                                             : QString();
            };
            const QString storedBefore = stored();
            QVERIFY(!storedBefore.isEmpty());
            openEditor();
            applyEdit(m_rig.view(0), Sensitivity);
            m_rig.recog.clear();
            v.beginJudgement(0);
            QTimer end;
            connect(&end, &QTimer::timeout, [&] {
                if (ended || stored() == storedBefore)
                    return;
                savedWhenEnded = v.savedSet->paramA[0][0];
                m_rig.recog.add("judged");
                v.endJudgement(0);
                ended = true;
            });
            end.start(1);
            m_rig.panel->SlotSaveData();
            end.stop();
            if (!ended)
                v.endJudgement(0);
            reader.close();
        }
        QSqlDatabase::removeDatabase("paramReader");
        QVERIFY(ended);
        QCOMPARE(savedWhenEnded, 45);
        QCOMPARE(m_rig.recog.entries(), QStringList({"judged", "train 0:0", "train 0:1"}));
        QCOMPARE(v.savedSet->paramA[0][0], 50);
        QCOMPARE(recordRows(m_rig.dir.path(), "set").size(), 1);
    }
};

QTEST_MAIN(TstEditorCommit)
#include "tst_editorcommit.moc"
