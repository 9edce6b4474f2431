// The detection parameter store against a real PARAM.db: the ROI JSON, the
// conversion of older per-camera tables, the function-type names across UI
// languages, the parameter descriptions, the parameter sync and the copy of a
// detect to its partner.
#include "cammersingleton.h"
#include "cammerviewdata.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "parametermanager.h"
#include "residentsize.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

#include <memory>

namespace {

class ScriptedPrompt : public UserPrompt
{
public:
    bool answer = true;
    QStringList warnings, questions;
    void warn(const QString& text) override { warnings << text; }
    bool choose(const QString& text) override
    {
        questions << text;
        return answer;
    }
};

QRect coords(int l, int t, int r, int b)
{
    QRect x;
    x.setCoords(l, t, r, b);
    return x;
}

QJsonObject roiObject(int d, int r, const QString& kind, const QString& func, const QJsonArray& infos,
                      const QJsonArray& params = QJsonArray{1, 2, 3, 4})
{
    QJsonObject o;
    o.insert(QStringLiteral("detect_index"), d);
    o.insert(QStringLiteral("roi_index"), r);
    o.insert(QStringLiteral("roi_type"), kind);
    o.insert(QStringLiteral("func_type"), func);
    o.insert(QStringLiteral("roi_infos"), infos);
    o.insert(QStringLiteral("func_params"), params);
    return o;
}

// A polygon ROI of `n` vertices on a circle around (300, 250), as a set holds it.
QJsonObject polygonRoi(int d, int r, int n, int shift = 0)
{
    QJsonArray vertices;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        vertices.append(QJsonArray{300 + shift + int(std::lround(150 * std::cos(a))),
                                   250 + int(std::lround(120 * std::sin(a)))});
    }
    return roiObject(d, r, CammerSingleton::GetRoitypeFromIndex(ROI_KIND_POLYGON),
                     CammerSingleton::GetFuncNameFromIndex(FUNC_DEFECT), vertices);
}

QJsonObject rectRoi(int d, int r)
{
    return roiObject(d, r, CammerSingleton::GetRoitypeFromIndex(ROI_KIND_RECT),
                     CammerSingleton::GetFuncNameFromIndex(FUNC_DEFECT), QJsonArray{40, 30, 100, 80});
}

// Resident pages of a set's polygon slots (a page only read counts too).
size_t polygonPages(const CammerSingleton& s)
{
    return residentBytesOf(s.polygonSlots, sizeof(s.polygonSlots)) / size_t(sysconf(_SC_PAGESIZE));
}

// A polygon of a few vertices touches the page of its count and first
// vertices, that of its first image vertices and that of its other fields;
// the first and last slot may share a page with their neighbours.
size_t polygonPageBound(int polygons)
{
    return size_t(3 * polygons + 2);
}

} // namespace

class TstCammerSingleton : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_dbNumber = 0;
    ScriptedPrompt m_prompt;
    std::unique_ptr<MainGlobalsScope> m_screen;
    std::unique_ptr<CammerViewData> m_view;

    ParameterManager* pm() { return ParameterManager::getInstance(); }

    QSqlDatabase& db() { return pm()->paramDB(); }

    QString storedText(int camera)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("select value from cameraparam where name=?"));
        q.addBindValue(QStringLiteral("camera%1").arg(camera));
        if (!q.exec() || !q.next())
            return QStringLiteral("<no row>");
        return q.value(0).toString();
    }

    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db());
        QVERIFY(q.prepare(sql));
        for (const QVariant& v : values)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(sql));
    }

    // The camera view with its two stores, built on first use in a test.
    CammerViewData* view()
    {
        if (!m_view) {
            m_view.reset(new CammerViewData(0));
            m_view->setFrameFormat(640, 512, false);
            m_view->createStores();
        }
        return m_view.get();
    }

    std::unique_ptr<CammerSingleton> loadedStore(int camera = 0)
    {
        std::unique_ptr<CammerSingleton> s(new CammerSingleton(view(), camera));
        s->LoadDtafromDB();
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        fillLanStrTable();
        UserPrompt::setInstance(&m_prompt);
    }
    void cleanupTestCase()
    {
        UserPrompt::setInstance(nullptr);
        db().close();
        db() = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
    }

    // A fresh PARAM.db, a 640x512 mono camera shown on a 1024x768 screen.
    void init()
    {
        if (db().isValid()) {
            db().close();
            db() = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
        }
        db() = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        db().setDatabaseName(m_dir.filePath(QStringLiteral("PARAM%1.db").arg(++m_dbNumber)));
        QVERIFY(db().open());
        m_screen.reset(new MainGlobalsScope(1024, 768, 1));
        gLan = 0;
        m_prompt.answer = true;
        m_prompt.warnings.clear();
        m_prompt.questions.clear();
    }
    void cleanup()
    {
        m_view.reset();
        m_screen.reset();
        gLan = 0;
    }

    void newStoreIsEmptyAndDefined()
    {
        const CammerSingleton& s = *view()->savedParams;
        for (int d = 0; d < 8; ++d)
            QCOMPARE(s.roiCount[d], 0);
        QCOMPARE(s.cameraIndex, 0);
        QCOMPARE(s.view, view());
        QCOMPARE(s.rects[3][7].rect, coords(0, 0, -1, -1));
        QCOMPARE(s.polygon(7, 99).node, -1);
        QCOMPARE(s.circles[0][0].hitHandle, -1);
        // Two new stores of the same view are equal byte for byte.
        QVERIFY(view()->savedParams->isSameAs(*view()->editParams));
        view()->editParams->paramD[4][4] = 1;
        QVERIFY(!view()->savedParams->isSameAs(*view()->editParams));
        *view()->editParams = *view()->savedParams;
        QVERIFY(view()->savedParams->isSameAs(*view()->editParams));
    }

    // Stores that hold the same ROIs are equal even when the vertex room beyond
    // a polygon's count holds what an earlier, longer outline left there; a
    // copy carries the ROIs without that room and gives the same masks.
    void staleVertexRoomIsIgnored()
    {
        const QJsonArray rois{polygonRoi(0, 0, 6), polygonRoi(2, 0, 12, 40)};
        std::unique_ptr<CammerSingleton> fresh(new CammerSingleton(view(), 0));
        fresh->SetAllROIs(rois);
        std::unique_ptr<CammerSingleton> reused(new CammerSingleton(view(), 0));
        reused->SetAllROIs(QJsonArray{polygonRoi(0, 0, 500, 7), polygonRoi(2, 0, 300, 9)});
        reused->SetAllROIs(rois);
        QCOMPARE(reused->polygon(0, 0).count, 6);
        QVERIFY(std::memcmp(fresh->polygon(0, 0).points, reused->polygon(0, 0).points,
                            sizeof(fresh->polygon(0, 0).points))
                != 0);
        QVERIFY(fresh->isSameAs(*reused));
        QVERIFY(reused->isSameAs(*fresh));

        std::unique_ptr<CammerSingleton> copy(new CammerSingleton(view(), 0));
        copy->SetAllROIs(QJsonArray{polygonRoi(0, 0, 800, 3)});
        *copy = *fresh;
        QVERIFY(copy->isSameAs(*fresh));
        QJsonArray copied, original;
        copy->GetAllROIs(copied);
        fresh->GetAllROIs(original);
        QCOMPARE(copied, original);
        const cv::Mat a = copy->polygon(2, 0).UpdateMask(), b = fresh->polygon(2, 0).UpdateMask();
        QVERIFY(!a.empty());
        QCOMPARE(a.size(), b.size());
        QCOMPARE(cv::countNonZero(a != b), 0);

        std::unique_ptr<CammerSingleton> constructed(new CammerSingleton(*reused));
        QVERIFY(constructed->isSameAs(*fresh));
    }

    void anyChangeWithMeaningIsUnequal_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("display vertex within count") << 0;
        QTest::newRow("image vertex within count") << 1;
        QTest::newRow("last vertex within count") << 2;
        QTest::newRow("vertex count") << 3;
        QTest::newRow("polygon box") << 4;
        QTest::newRow("polygon traced free-hand") << 5;
        QTest::newRow("ROI parameter") << 6;
        QTest::newRow("circle") << 7;
        QTest::newRow("NG group") << 8;
        QTest::newRow("last field of the store") << 9;
        QTest::newRow("polygon of the last ROI") << 10;
    }
    void anyChangeWithMeaningIsUnequal()
    {
        QFETCH(int, change);
        std::unique_ptr<CammerSingleton> base(new CammerSingleton(view(), 0));
        // Detect 7 full, so that its last ROI is in use.
        QJsonArray rois{polygonRoi(0, 0, 6)};
        for (int r = 0; r < 99; ++r)
            rois.append(rectRoi(7, r));
        rois.append(polygonRoi(7, 99, 5));
        base->SetAllROIs(rois);
        QCOMPARE(base->roiCount[7], 100);
        std::unique_ptr<CammerSingleton> other(new CammerSingleton(view(), 0));
        *other = *base;
        QVERIFY(other->isSameAs(*base));
        RePolygon& p = other->editPolygon(0, 0);
        switch (change) {
        case 0: p.points[1] += QPoint(1, 0); break;
        case 1: p.imagePoints[1] += QPoint(0, 1); break;
        case 2: p.points[5] += QPoint(0, 1); break;
        case 3: p.count = 5; break;
        case 4: p.rect.adjust(0, 0, 1, 0); break;
        case 5: p.SetHand(!p.getHand()); break;
        case 6: other->paramB[0][0] += 1; break;
        case 7: other->circles[3][50].radius = 9; break;
        case 8: other->ngGroup[99] = 2; break;
        case 9: other->cameraIndex += 1; break;
        case 10: other->editPolygon(7, 99).points[4] += QPoint(1, 1); break;
        default: QFAIL("unknown change");
        }
        QVERIFY(!other->isSameAs(*base));
        QVERIFY(!base->isSameAs(*other));
        *other = *base;
        QVERIFY(other->isSameAs(*base));
    }

    // A set touches the pages of the polygons its ROIs use, however it came
    // to be: new, loaded from PARAM.db, copied or assigned; comparing and
    // copying it touch no other polygon of the source either.
    void onlyPolygonsInUseAreResident_data()
    {
        QTest::addColumn<int>("polygons");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("twelve over all detects") << 12;
    }
    void onlyPolygonsInUseAreResident()
    {
        QFETCH(int, polygons);
        std::unique_ptr<CammerSingleton> fresh(new CammerSingleton(view(), 0));
        QVERIFY2(polygonPages(*fresh) <= polygonPageBound(0), qPrintable(QString::number(polygonPages(*fresh))));

        // Written through the store's own path and read back from PARAM.db.
        QJsonArray rois;
        for (int i = 0; i < polygons; ++i)
            rois.append(polygonRoi(i % 8, 1 + i / 8, 5 + i));
        for (int d = 0; d < 8; ++d)
            rois.append(rectRoi(d, 0));
        {
            CammerSingleton& writer = *view()->savedParams;
            writer.LoadDtafromDB();
            writer.SetAllROIs(rois);
            QVERIFY(writer.SaveDatatoDB());
        }
        auto loaded = loadedStore();
        int used = 0;
        for (int d = 0; d < 8; ++d)
            for (int r = 0; r < loaded->roiCount[d]; ++r)
                used += loaded->shapeKind[d][r] == ROI_KIND_POLYGON ? 1 : 0;
        QCOMPARE(used, polygons);
        const size_t bound = polygonPageBound(polygons);
        const size_t loadedPages = polygonPages(*loaded);
        QVERIFY2(loadedPages <= bound, qPrintable(QStringLiteral("%1 > %2").arg(loadedPages).arg(bound)));

        std::unique_ptr<CammerSingleton> copy(new CammerSingleton(*loaded));
        QVERIFY2(polygonPages(*copy) <= bound, qPrintable(QString::number(polygonPages(*copy))));
        *fresh = *loaded;
        QVERIFY2(polygonPages(*fresh) <= bound, qPrintable(QString::number(polygonPages(*fresh))));
        QVERIFY(copy->isSameAs(*loaded));
        QVERIFY(fresh->isSameAs(*copy));
        QCOMPARE(polygonPages(*loaded), loadedPages);
        QVERIFY(polygonPages(*copy) <= bound);

        QJsonArray original, copied;
        loaded->GetAllROIs(original);
        fresh->GetAllROIs(copied);
        QCOMPARE(copied, original);
        QCOMPARE(original.size(), rois.size());
    }

    // A polygon written whole, as the ROI editor writes a drawn or copied
    // one, brings its vertices within its count and its other fields, not its
    // whole vertex room.
    void wholePolygonWriteTouchesItsVerticesOnly()
    {
        std::unique_ptr<CammerSingleton> s(new CammerSingleton(view(), 0));
        QPoint corners[4] = {QPoint(10, 10), QPoint(90, 10), QPoint(90, 70), QPoint(10, 70)};
        s->roiCount[5] = 2;
        s->shapeKind[5][0] = s->shapeKind[5][1] = ROI_KIND_POLYGON;
        s->setPolygon(5, 0, RePolygon(4, corners));
        s->setPolygon(5, 1, s->polygon(5, 0));
        QVERIFY2(polygonPages(*s) <= polygonPageBound(2), qPrintable(QString::number(polygonPages(*s))));
        QCOMPARE(s->polygon(5, 1).count, 4);
        QCOMPARE(s->polygon(5, 1).points[2], QPoint(90, 70));
        QCOMPARE(s->polygon(5, 1).node, -1);
        QCOMPARE(s->polygon(5, 1).scaleX, 1.0f);
    }

    // Two sets are the same when they hold the same ROIs, whatever polygons
    // they held before; a slot never written reads as a new polygon.
    void polygonsOutsideTheRoisInUseAreIgnored_data()
    {
        QTest::addColumn<int>("history");
        QTest::addColumn<bool>("same");
        QTest::newRow("new against new") << 0 << true;
        QTest::newRow("new against a copy of new") << 1 << true;
        QTest::newRow("other polygons used, both removed") << 2 << true;
        QTest::newRow("polygon replaced by a rectangle") << 3 << true;
        QTest::newRow("slot written with the new state against never written") << 4 << true;
        QTest::newRow("polygon used in one, its slot unwritten in the other") << 5 << false;
        QTest::newRow("polygon used in both, one vertex apart") << 6 << false;
    }
    void polygonsOutsideTheRoisInUseAreIgnored()
    {
        QFETCH(int, history);
        QFETCH(bool, same);
        std::unique_ptr<CammerSingleton> a(new CammerSingleton(view(), 0));
        std::unique_ptr<CammerSingleton> b(new CammerSingleton(view(), 0));
        switch (history) {
        case 0: break;
        case 1: {
            std::unique_ptr<CammerSingleton> n(new CammerSingleton(view(), 0));
            *a = *n;
            break;
        }
        case 2:
            a->SetAllROIs(QJsonArray{polygonRoi(3, 0, 6), rectRoi(1, 0)});
            a->SetAllROIs(QJsonArray{rectRoi(1, 0)});
            b->SetAllROIs(QJsonArray{polygonRoi(3, 0, 9, 4), rectRoi(1, 0)});
            b->SetAllROIs(QJsonArray{rectRoi(1, 0)});
            break;
        case 3:
            a->SetAllROIs(QJsonArray{polygonRoi(0, 0, 6)});
            a->SetAllROIs(QJsonArray{rectRoi(0, 0)});
            b->SetAllROIs(QJsonArray{rectRoi(0, 0)});
            break;
        case 4:
            for (CammerSingleton* s : {a.get(), b.get()}) {
                s->roiCount[2] = 1;
                s->shapeKind[2][0] = ROI_KIND_POLYGON;
            }
            a->editPolygon(2, 0);
            break;
        case 5:
            a->SetAllROIs(QJsonArray{polygonRoi(2, 0, 6)});
            b->roiCount[2] = 1;
            b->shapeKind[2][0] = ROI_KIND_POLYGON;
            b->funcType[2][0] = a->funcType[2][0];
            std::memcpy(b->paramA, a->paramA, sizeof(a->paramA));
            std::memcpy(b->paramB, a->paramB, sizeof(a->paramB));
            std::memcpy(b->paramC, a->paramC, sizeof(a->paramC));
            std::memcpy(b->paramD, a->paramD, sizeof(a->paramD));
            break;
        case 6:
            a->SetAllROIs(QJsonArray{polygonRoi(2, 0, 6)});
            b->SetAllROIs(QJsonArray{polygonRoi(2, 0, 6, 1)});
            break;
        default: QFAIL("unknown history");
        }
        QCOMPARE(a->isSameAs(*b), same);
        QCOMPARE(b->isSameAs(*a), same);
        // A copy answers like its source.
        std::unique_ptr<CammerSingleton> c(new CammerSingleton(*a));
        QCOMPARE(c->isSameAs(*b), same);
        QVERIFY(c->isSameAs(*a));
    }

    // A polygon slot that a copy did not carry starts as a new polygon when it
    // is next written: nothing of what it held before comes back.
    void slotDroppedByACopyStartsNew()
    {
        std::unique_ptr<CammerSingleton> target(new CammerSingleton(view(), 0));
        target->SetAllROIs(QJsonArray{polygonRoi(0, 0, 7)});
        RePolygon& old = target->editPolygon(0, 0);
        old.SetSelected(true);
        old.SetHand(true);
        old.setNode(3);
        std::unique_ptr<CammerSingleton> source(new CammerSingleton(view(), 0));
        source->SetAllROIs(QJsonArray{rectRoi(0, 0)});
        *target = *source;
        QVERIFY(target->isSameAs(*source));
        const RePolygon* const read[2] = {&target->polygon(0, 0), &target->editPolygon(0, 0)};
        for (const RePolygon* p : read) {
            QCOMPARE(p->count, 0);
            QCOMPARE(p->node, -1);
            QVERIFY(!p->IsSelected());
            QVERIFY(!p->getHand());
            QCOMPARE(p->rect, QRect());
            QCOMPARE(p->imageRect, QRect());
            QCOMPARE(p->scaleX, 1.0f);
            QCOMPARE(p->scaleY, 1.0f);
        }
    }

    void cameraWithoutRowOrOlderTable()
    {
        CammerSingleton& s = *view()->savedParams;
        s.LoadDtafromDB();
        for (int d = 0; d < 8; ++d)
            QCOMPARE(s.roiCount[d], 0);
        const QJsonDocument doc = QJsonDocument::fromJson(storedText(0).toUtf8());
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().value(QStringLiteral("rois")).toArray().size(), 0);
        QCOMPARE(storedText(1), QStringLiteral("<no row>"));
    }

    void fullSetRoundTrip()
    {
        CammerSingleton& s = *view()->savedParams;
        s.LoadDtafromDB(); // creates the row
        for (int d = 0; d < 8; ++d) {
            s.roiCount[d] = 4 + d;
            for (int r = 0; r < s.roiCount[d]; ++r) {
                const int kind = r % 4 == 0 ? ROI_KIND_RECT
                    : r % 4 == 1            ? ROI_KIND_POLYGON
                    : r % 4 == 2            ? ROI_KIND_CIRCLE
                                            : ROI_KIND_HAND;
                s.shapeKind[d][r] = kind;
                s.funcType[d][r] = (d * 5 + r) % FUNC_TYPE_COUNT;
                s.paramA[d][r] = d * 100 + r;
                s.paramB[d][r] = -r;
                s.paramC[d][r] = (40 << 8) | 7;
                s.paramD[d][r] = (200 << 16) | 10;
                if (kind == ROI_KIND_RECT) {
                    s.rects[d][r].rect = coords(10 + r, 20 + d, 300 + r, 200 + d);
                } else if (kind == ROI_KIND_POLYGON) {
                    RePolygon& p = s.editPolygon(d, r);
                    p.count = r == 1 && d == 7 ? 4000 : 5;
                    for (int i = 0; i < p.count; ++i) {
                        const double a = 2 * M_PI * i / p.count;
                        p.points[i] = QPoint(500 + int(200 * std::cos(a)), 380 + int(150 * std::sin(a)) + (i % 3));
                    }
                } else if (kind == ROI_KIND_CIRCLE) {
                    Circle& c = s.circles[d][r];
                    c.centerX = 400 + r;
                    c.centerY = 300 + d;
                    c.radius = 80;
                    c.innerRadius = 20 + r;
                    c.UpdateRect();
                }
            }
        }
        s.SaveDatatoDB();
        const QString first = storedText(0);
        QVERIFY(first.contains(QStringLiteral("\n    ")));  // indented form

        auto back = loadedStore();
        for (int d = 0; d < 8; ++d) {
            QCOMPARE(back->roiCount[d], s.roiCount[d]);
            for (int r = 0; r < s.roiCount[d]; ++r) {
                QCOMPARE(back->shapeKind[d][r], s.shapeKind[d][r]);
                QCOMPARE(back->funcType[d][r], s.funcType[d][r]);
                QCOMPARE(back->paramA[d][r], s.paramA[d][r]);
                QCOMPARE(back->paramB[d][r], s.paramB[d][r]);
                QCOMPARE(back->paramC[d][r], s.paramC[d][r]);
                QCOMPARE(back->paramD[d][r], s.paramD[d][r]);
                switch (s.shapeKind[d][r]) {
                case ROI_KIND_RECT:
                    QCOMPARE(back->rects[d][r].rect, s.rects[d][r].rect);
                    QVERIFY(back->rects[d][r].imageRect.isValid());
                    break;
                case ROI_KIND_POLYGON:
                    QCOMPARE(back->polygon(d, r).count, s.polygon(d, r).count);
                    for (int i = 0; i < s.polygon(d, r).count; ++i)
                        QCOMPARE(back->polygon(d, r).points[i], s.polygon(d, r).points[i]);
                    break;
                case ROI_KIND_CIRCLE:
                    QCOMPARE(back->circles[d][r].centerX, s.circles[d][r].centerX);
                    QCOMPARE(back->circles[d][r].centerY, s.circles[d][r].centerY);
                    QCOMPARE(back->circles[d][r].radius, s.circles[d][r].radius);
                    QCOMPARE(back->circles[d][r].innerRadius, s.circles[d][r].innerRadius);
                    break;
                default:
                    break;
                }
                // Every loaded shape has its mask in the view's saved-set table,
                // of exactly its image rectangle's size.
                const cv::Mat& m = view()->roiMasks[d][r];
                if (s.shapeKind[d][r] == ROI_KIND_RECT) {
                    QCOMPARE(m.cols, back->rects[d][r].imageRect.width());
                    QCOMPARE(m.rows, back->rects[d][r].imageRect.height());
                } else if (s.shapeKind[d][r] == ROI_KIND_POLYGON) {
                    QCOMPARE(m.cols, back->polygon(d, r).imageRect.width());
                    QVERIFY(cv::countNonZero(m) > 0);
                } else if (s.shapeKind[d][r] == ROI_KIND_CIRCLE) {
                    QCOMPARE(m.cols, back->circles[d][r].imageRect.width());
                }
            }
        }
        // Written again, the set gives the same text; loaded twice, equal bytes.
        back->SaveDatatoDB();
        QCOMPARE(storedText(0), first);
        auto again = loadedStore();
        QVERIFY(again->isSameAs(*back));
    }

    void rectangleInfos_data()
    {
        QTest::addColumn<QJsonArray>("infos");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QJsonArray>("written");
        QTest::newRow("plain") << QJsonArray{10, 20, 99, 49} << coords(10, 20, 109, 69)
                               << QJsonArray{10, 20, 99, 49};
        QTest::newRow("negative width") << QJsonArray{200, 50, -100, 30} << coords(100, 50, 200, 80)
                                        << QJsonArray{100, 50, 100, 30};
        QTest::newRow("0 and 1 become 3") << QJsonArray{0, 1, 50, 50} << coords(3, 3, 50, 51)
                                          << QJsonArray{3, 3, 47, 48};
        QTest::newRow("x W-1 becomes W-3") << QJsonArray{900, 100, 123, 10} << coords(900, 100, 1021, 110)
                                           << QJsonArray{900, 100, 121, 10};
        QTest::newRow("too short") << QJsonArray{100} << coords(100, 3, 100, 3)
                                   << QJsonArray{100, 3, 0, 0};
        // A damaged set: numbers beyond any screen are held to its edge, never wrapped.
        QTest::newRow("huge x") << QJsonArray{1e300, 100, 10, 10} << coords(1021, 100, 1021, 110)
                                << QJsonArray{1021, 100, 0, 10};
        QTest::newRow("huge negative x") << QJsonArray{-1e300, 100, 10, 10} << coords(3, 100, 3, 110)
                                         << QJsonArray{3, 100, 0, 10};
        QTest::newRow("x + w beyond int") << QJsonArray{2000000000, 100, 2000000000, 10}
                                          << coords(1021, 100, 1021, 110) << QJsonArray{1021, 100, 0, 10};
        QTest::newRow("y + h beyond int") << QJsonArray{10, 2147483000, 5, 2147483000}
                                          << coords(10, 765, 15, 765) << QJsonArray{10, 765, 5, 0};
    }
    void rectangleInfos()
    {
        QFETCH(QJsonArray, infos);
        QFETCH(QRect, rect);
        QFETCH(QJsonArray, written);
        CammerSingleton& s = *view()->savedParams;
        s.SetAllROIs(QJsonArray{roiObject(2, 0, QStringLiteral("rect"), QString(), infos)});
        QCOMPARE(s.roiCount[2], 1);
        QCOMPARE(s.shapeKind[2][0], ROI_KIND_RECT);
        QCOMPARE(s.rects[2][0].rect, rect);
        QCOMPARE(s.GetRoiInfo(2, 0), written);
        QVERIFY(!view()->roiMasks[2][0].empty());
    }

    void ringAndPolygonInfos()
    {
        CammerSingleton& s = *view()->savedParams;
        QJsonArray poly{QJsonArray{1, 1}, QJsonArray{500, 10}, QJsonArray{1023, 767}};
        s.SetAllROIs(QJsonArray{
            roiObject(0, 0, QStringLiteral("circle"), QString(), QJsonArray{1000, 700, 10, 90}),
            roiObject(0, 1, QStringLiteral("polygon"), QString(), poly),
            roiObject(0, 2, QStringLiteral("hand"), QString(), QJsonArray{5, 5}),
            roiObject(0, 3, QStringLiteral("ellipse"), QString(), QJsonArray{10, 10, 5, 5}),
        });
        QCOMPARE(s.roiCount[0], 4);
        QCOMPARE(s.circles[0][0].centerX, 1000);
        QCOMPARE(s.circles[0][0].radius, 90);
        QCOMPARE(s.circles[0][0].innerRadius, 10);
        QCOMPARE(s.GetRoiInfo(0, 0), (QJsonArray{1000, 700, 10, 90}));
        // A ring reaching past the right and bottom edges is cut to the frame.
        QVERIFY(QRect(0, 0, 640, 512).contains(s.circles[0][0].imageRect));
        QCOMPARE(view()->roiMasks[0][0].cols, s.circles[0][0].imageRect.width());
        QCOMPARE(s.polygon(0, 1).count, 3);
        QCOMPARE(s.polygon(0, 1).points[0], QPoint(3, 3));
        QCOMPARE(s.polygon(0, 1).points[2], QPoint(1021, 765));
        QCOMPARE(s.shapeKind[0][2], ROI_KIND_HAND);
        QCOMPARE(s.GetRoiInfo(0, 2), QJsonArray());
        QCOMPARE(s.shapeKind[0][3], ROI_KIND_RECT); // unknown kind reads as a rectangle
    }

    void indexesAndCounts()
    {
        CammerSingleton& s = *view()->savedParams;
        s.paramA[1][1] = 4242;
        s.SetAllROIs(QJsonArray{
            roiObject(1, 0, QStringLiteral("rect"), QString(), QJsonArray{10, 10, 10, 10}),
            roiObject(1, 5, QStringLiteral("rect"), QString(), QJsonArray{10, 10, 10, 10}),
            roiObject(8, 0, QStringLiteral("rect"), QString(), QJsonArray{10, 10, 10, 10}),
            roiObject(-1, 0, QStringLiteral("rect"), QString(), QJsonArray{10, 10, 10, 10}),
            roiObject(3, 100, QStringLiteral("rect"), QString(), QJsonArray{10, 10, 10, 10}),
        });
        QCOMPARE(s.roiCount[1], 2);
        QCOMPARE(s.paramA[1][1], 4242);
        QCOMPARE(s.roiCount[3], 0);
        QCOMPARE(s.roiCount[0], 0);
        // A short parameter array keeps the missing parameters.
        s.paramC[1][0] = 77;
        s.SetFuncParams(1, 0, QJsonArray{5, 6});
        QCOMPARE(s.paramA[1][0], 5);
        QCOMPARE(s.paramB[1][0], 6);
        QCOMPARE(s.paramC[1][0], 77);
    }

    void damagedNumbersAreHeldToTheIntRange()
    {
        CammerSingleton& s = *view()->savedParams;
        QJsonObject far = roiObject(1, 0, QStringLiteral("rect"), QString(), QJsonArray{10, 10, 10, 10});
        far.insert(QStringLiteral("detect_index"), 1e300);
        QJsonObject farRoi = roiObject(1, 0, QStringLiteral("rect"), QString(), QJsonArray{10, 10, 10, 10});
        farRoi.insert(QStringLiteral("roi_index"), -1e300);
        s.SetAllROIs(QJsonArray{far, farRoi});
        for (int d = 0; d < 8; ++d)
            QCOMPARE(s.roiCount[d], 0);
        s.SetFuncParams(1, 0, QJsonArray{1e300, -1e300, 4294967296.0, 2.9});
        QCOMPARE(s.paramA[1][0], std::numeric_limits<int>::max());
        QCOMPARE(s.paramB[1][0], std::numeric_limits<int>::min());
        QCOMPARE(s.paramC[1][0], std::numeric_limits<int>::max());
        QCOMPARE(s.paramD[1][0], 2);
    }

    void notAJsonObjectLeavesTheStore()
    {
        auto s = loadedStore(); // creates table and row
        exec(QStringLiteral("update cameraparam set value=? where name='camera0'"),
             {QStringLiteral("[1, 2, 3]")});
        CammerSingleton& st = *view()->savedParams;
        st.roiCount[0] = 3;
        st.LoadDtafromDB();
        QCOMPARE(st.roiCount[0], 3);
    }

    void functionTypeSurvivesLanguageChange_data()
    {
        QTest::addColumn<int>("saveLan");
        QTest::addColumn<int>("loadLan");
        QTest::newRow("Chinese to English") << 0 << 1;
        QTest::newRow("Chinese to Russian") << 0 << 5;
        QTest::newRow("English to Chinese") << 1 << 0;
        QTest::newRow("Japanese to Korean") << 3 << 6;
        // Russian has no names for types 4 to 8: the numeric key keeps them apart.
        QTest::newRow("Russian to Russian") << 5 << 5;
        QTest::newRow("Russian to English") << 5 << 1;
    }
    void functionTypeSurvivesLanguageChange()
    {
        QFETCH(int, saveLan);
        QFETCH(int, loadLan);
        gLan = saveLan;
        CammerSingleton& s = *view()->savedParams;
        s.LoadDtafromDB();
        s.roiCount[0] = FUNC_TYPE_COUNT;
        for (int t = 0; t < FUNC_TYPE_COUNT; ++t) {
            s.shapeKind[0][t] = ROI_KIND_RECT;
            s.rects[0][t].rect = coords(10, 10, 50, 50);
            s.funcType[0][t] = t;
        }
        s.SaveDatatoDB();
        gLan = loadLan;
        auto back = loadedStore();
        QCOMPARE(back->roiCount[0], FUNC_TYPE_COUNT);
        for (int t = 0; t < FUNC_TYPE_COUNT; ++t)
            QCOMPARE(back->funcType[0][t], t);
    }

    void functionTypeFromNameOnly()
    {
        // Sets written before the numeric key existed carry only the name.
        gLan = 1;
        const QString spotEnglish = CammerSingleton::GetFuncNameFromIndex(FUNC_SPOT);
        const QString blackEnglish = CammerSingleton::GetFuncNameFromIndex(FUNC_BLACK_COUNT);
        QVERIFY(!spotEnglish.isEmpty());
        gLan = 0;
        QCOMPARE(CammerSingleton::SetFuncNameToIndex(CammerSingleton::GetFuncNameFromIndex(FUNC_WHITE_AREA)),
                 int(FUNC_WHITE_AREA));
        QCOMPARE(CammerSingleton::SetFuncNameToIndex(spotEnglish), int(FUNC_SPOT));
        QCOMPARE(CammerSingleton::SetFuncNameToIndex(blackEnglish), int(FUNC_BLACK_COUNT));
        QCOMPARE(CammerSingleton::SetFuncNameToIndex(QStringLiteral("温度检测")), int(FUNC_TEMPERATURE));
        QCOMPARE(CammerSingleton::SetFuncNameToIndex(QStringLiteral("no such type")), int(FUNC_DEFECT));
        // A numeric key outside the types falls back to the name.
        CammerSingleton& s = *view()->savedParams;
        QJsonObject o = roiObject(0, 0, QStringLiteral("rect"), spotEnglish, QJsonArray{10, 10, 10, 10});
        o.insert(QStringLiteral("func_type_id"), 99);
        s.SetAllROIs(QJsonArray{o});
        QCOMPARE(s.funcType[0][0], int(FUNC_SPOT));
        QCOMPARE(CammerSingleton::GetFuncNameFromIndex(42), CammerSingleton::GetFuncNameFromIndex(0));
        // A language without names for types 4 to 8: an empty name is the lowest of them.
        gLan = 5;
        QVERIFY(CammerSingleton::GetFuncNameFromIndex(FUNC_BLACK_AREA).isEmpty());
        QCOMPARE(CammerSingleton::SetFuncNameToIndex(QString()), int(FUNC_BLACK_AREA));
        gLan = 0;
        QCOMPARE(CammerSingleton::SetFuncNameToIndex(QString()), int(FUNC_DEFECT));
    }

    void namesOfShapeKinds()
    {
        QCOMPARE(CammerSingleton::GetRoitypeFromIndex(1), QStringLiteral("rect"));
        QCOMPARE(CammerSingleton::GetRoitypeFromIndex(2), QStringLiteral("polygon"));
        QCOMPARE(CammerSingleton::GetRoitypeFromIndex(4), QStringLiteral("circle"));
        QCOMPARE(CammerSingleton::GetRoitypeFromIndex(258), QStringLiteral("hand"));
        QCOMPARE(CammerSingleton::GetRoitypeFromIndex(3), QStringLiteral("rect"));
        QCOMPARE(CammerSingleton::SetRoitypeToIndex(QStringLiteral("Circle")), 1);
        QCOMPARE(CammerSingleton::SetRoitypeToIndex(QStringLiteral("hand")), 258);
    }

    void olderTablesAreConvertedOnce()
    {
        exec(QStringLiteral("create table cammer0 (name TEXT, value TEXT)"));
        auto row = [this](const QString& name, const QString& value) {
            exec(QStringLiteral("insert into cammer0 values(?, ?)"), {name, value});
        };
        row(QStringLiteral("detect0"), QStringLiteral("6 0 0 0 0 0 0 0 0"));
        // paramC paramA paramB funcType shapeCode ngGroup n coordinates
        row(QStringLiteral("ROI0-0"), QStringLiteral("3 20 100 1 1 2 4 300 200 100 50"));   // rect, not normalised
        row(QStringLiteral("ROI0-1"), QStringLiteral("5 30 200 0 4 7 1 400 300 %1").arg((15 << 16) | 60)); // ring
        row(QStringLiteral("ROI0-2"), QStringLiteral("1 2 3 5 258 1 4  100 100  200 100  200 200  1 200")); // free-hand
        row(QStringLiteral("ROI0-3"), QStringLiteral("1 2 3 5 2 1 0")); // polygon without vertices
        // ROI0-4 missing
        row(QStringLiteral("ROI0-5"), QStringLiteral("9 9 9 3 1 -1 4 10 10 20 20"));
        row(QStringLiteral("detect1"), QStringLiteral("101 0 0 0 0 0 0 0 0"));

        CammerSingleton& s = *view()->savedParams;
        s.LoadDtafromDB();
        QCOMPARE(m_prompt.warnings.size(), 1); // detect 1's impossible count
        QCOMPARE(m_prompt.warnings.first(), gaLanStr[0 * LANSTR_COLS + 0]);
        QCOMPARE(s.roiCount[0], 6);
        QCOMPARE(s.roiCount[1], 0);
        QCOMPARE(s.shapeKind[0][0], ROI_KIND_RECT);
        QCOMPARE(s.rects[0][0].rect, coords(100, 50, 300, 200)); // normalised on the JSON read-back
        QCOMPARE(s.paramC[0][0], 3);
        QCOMPARE(s.paramA[0][0], 20);
        QCOMPARE(s.paramB[0][0], 100);
        QCOMPARE(s.funcType[0][0], 1);
        QCOMPARE(s.ngGroup[0], 2);
        QCOMPARE(s.shapeKind[0][1], ROI_KIND_CIRCLE);
        QCOMPARE(s.circles[0][1].radius, 60);
        QCOMPARE(s.circles[0][1].innerRadius, 15);
        QCOMPARE(s.ngGroup[1], 0); // 7 is no group
        QCOMPARE(s.shapeKind[0][2], ROI_KIND_POLYGON);
        QCOMPARE(s.polygon(0, 2).count, 4);
        QVERIFY(s.polygon(0, 2).getHand());
        QCOMPARE(s.polygon(0, 2).points[3], QPoint(3, 200));
        QVERIFY(!view()->roiMasks[0][2].empty());
        for (int r : {3, 4}) { // the default ROI
            QCOMPARE(s.shapeKind[0][r], ROI_KIND_RECT);
            QCOMPARE(s.rects[0][r].rect, coords(50, 50, 100, 100));
            QCOMPARE(s.funcType[0][r], 0);
            QCOMPARE(s.paramA[0][r], 25);
            QCOMPARE(s.paramB[0][r], 100);
            QCOMPARE(s.paramC[0][r], 3);
        }
        QCOMPARE(s.ngGroup[5], 0);
        // Missing detect rows were added to the older table.
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("select count(*) from cammer0 where name like 'detect%'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 8);
        const QString converted = storedText(0);
        QVERIFY(converted.contains(QStringLiteral("\"rois\"")));

        // Later changes to the older table are never read again.
        exec(QStringLiteral("update cammer0 set value='1 0 0 0 0 0 0 0 0' where name='detect0'"));
        auto again = loadedStore();
        QCOMPARE(again->roiCount[0], 6);
        QCOMPARE(storedText(0), converted);
    }

    void bindingKeepsQuotesIntact()
    {
        // Whatever the display names hold, the statement cannot break.
        const int cell = 15 * LANSTR_COLS + 0;
        const QString saved = gaLanStr[cell];
        gaLanStr[cell] = QStringLiteral("Spot'); DROP TABLE cameraparam; --");
        CammerSingleton& s = *view()->savedParams;
        s.LoadDtafromDB();
        s.roiCount[0] = 1;
        s.shapeKind[0][0] = ROI_KIND_RECT;
        s.rects[0][0].rect = coords(10, 10, 20, 20);
        s.funcType[0][0] = FUNC_SPOT;
        s.SaveDatatoDB();
        QVERIFY(storedText(0).contains(gaLanStr[cell]));
        auto back = loadedStore();
        gaLanStr[cell] = saved;
        QCOMPARE(back->roiCount[0], 1);
        QCOMPARE(back->funcType[0][0], int(FUNC_SPOT));
    }

    // A ROI publishes its parameters as its parameter panel shows them: each
    // stored value beside the name and limits it has there, so that every
    // value lies within its own limits (the panel's ranges are what the
    // operator can set).
    void parameterDescriptions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVector<int>>("stored"); // p1..p4
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QVector<int>>("values");
        QTest::addColumn<QVector<int>>("limits"); // min, max of each
        QTest::newRow("black area") << int(FUNC_BLACK_AREA) << QVector<int>{60, 0, 100, 0}
                                    << QStringList{"最大灰度", "最小面积", "最大面积"} << QVector<int>{60, 0, 100}
                                    << QVector<int>{0, 255, 0, 50000, 0, 50000};
        QTest::newRow("white area") << int(FUNC_WHITE_AREA) << QVector<int>{200, 5, 12800, 0}
                                    << QStringList{"最小灰度", "最小面积", "最大面积"} << QVector<int>{200, 5, 12800}
                                    << QVector<int>{0, 255, 0, 50000, 0, 50000};
        QTest::newRow("spot: grey bytes of p3") << int(FUNC_SPOT) << QVector<int>{10, 900, 12800, 0}
                                                << QStringList{"最小面积", "最大面积", "最小灰度", "最大灰度"}
                                                << QVector<int>{10, 900, 0, 50}
                                                << QVector<int>{0, 999999, 0, 999999, 0, 255, 0, 255};
        QTest::newRow("black count: halves of p2") << int(FUNC_BLACK_COUNT) << QVector<int>{40, 3 | (7 << 16), 2, 0}
                                                   << QStringList{"最大灰度", "最小个数", "过滤尺寸", "最大个数"}
                                                   << QVector<int>{40, 3, 2, 7}
                                                   << QVector<int>{0, 255, 0, 100, 1, 100, 0, 100};
        QTest::newRow("defect: the settings' ranges") << int(FUNC_DEFECT) << QVector<int>{30, 200, 3, 0}
                                                      << QStringList{"灵敏度", "报警面积", "过滤尺寸"}
                                                      << QVector<int>{30, 200, 3}
                                                      << QVector<int>{0, 255, 0, 1000, 1, 10};
    }
    void parameterDescriptions()
    {
        QFETCH(int, type);
        QFETCH(QVector<int>, stored);
        QFETCH(QStringList, names);
        QFETCH(QVector<int>, values);
        QFETCH(QVector<int>, limits);
        CammerSingleton& s = *view()->savedParams;
        s.funcType[0][3] = type;
        s.paramA[0][3] = stored[0];
        s.paramB[0][3] = stored[1];
        s.paramC[0][3] = stored[2];
        s.paramD[0][3] = stored[3];
        const QVector<algorithm_param> got = s.getAlgParamsDesc(0, 3);
        QStringList gotNames;
        QVector<int> gotValues, gotLimits;
        for (const algorithm_param& a : got) {
            gotNames << a.name;
            gotValues << a.value;
            gotLimits << a.min << a.max;
            QVERIFY2(a.min <= a.value && a.value <= a.max, qPrintable(a.name));
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotValues, values);
        QCOMPARE(gotLimits, limits);
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(getFuncName(type, i), names.at(i));
            QCOMPARE(getAlgParamRange(type, i, 0), limits.at(2 * i));
            QCOMPARE(getAlgParamRange(type, i, 1), limits.at(2 * i + 1));
        }
        QCOMPARE(getFuncName(type, names.size()), QString());
        QCOMPARE(getAlgParamRange(type, names.size(), 1), 0);
        QCOMPARE(getAlgParamRange(type, 0, 2), 0);
        QCOMPARE(s.getAlgParamsDesc(8, 0).size(), 0);
    }

    void syncParamAppliesTheChangeToTheSameType()
    {
        gCurrentDetect = 2;
        CammerSingleton& s = *view()->editParams;
        s.roiCount[2] = 4;
        const int types[4] = {FUNC_DEFECT, FUNC_DEFECT, FUNC_SPOT, FUNC_DEFECT};
        for (int r = 0; r < 4; ++r) {
            s.funcType[2][r] = types[r];
            s.paramA[2][r] = 20 + r;
            s.paramB[2][r] = 100;
            s.paramC[2][r] = 3;
        }
        s.setSelectRoi(0);
        QCOMPARE(s.selectedRoi, 0);
        QCOMPARE(s.selectedParamA, 20);
        s.paramA[2][0] = 30; // the slider stored the new value already
        s.syncParam(0);
        QCOMPARE(s.paramA[2][0], 30);
        QCOMPARE(s.paramA[2][1], 31);
        QCOMPARE(s.paramA[2][2], 22); // other type
        QCOMPARE(s.paramA[2][3], 33);
        QCOMPARE(s.paramB[2][3], 100);
        QCOMPARE(s.selectedParamA, 30);
        s.setSelectRoi(4); // beyond the count: nothing
        QCOMPARE(s.selectedRoi, 0);
        s.setSelectRoi(-1);
        QCOMPARE(s.selectedRoi, 0);
    }

    void partnerDetect_data()
    {
        QTest::addColumn<int>("sysFun");
        QTest::addColumn<int>("leftR");
        QTest::addColumn<int>("dNum");
        QTest::addColumn<int>("detect");
        QTest::addColumn<int>("target");
        QTest::newRow("mode 3, 2 of 3 wraps") << 3 << 0 << 3 << 2 << 0;
        QTest::newRow("mode 3, 0 of 3") << 3 << 0 << 3 << 0 << 1;
        QTest::newRow("mode 1 both, 1") << 1 << 2 << 4 << 1 << 3;
        QTest::newRow("mode 2 both, 3") << 2 << 2 << 4 << 3 << 1;
        QTest::newRow("mode 1 right, 2") << 1 << 1 << 4 << 2 << 3;
        QTest::newRow("mode 1 right, 3") << 1 << 1 << 4 << 3 << 2;
        QTest::newRow("mode 2 left, 0") << 2 << 0 << 4 << 0 << 1;
        QTest::newRow("mode 2 left, 1") << 2 << 0 << 4 << 1 << 0;
        QTest::newRow("mode 0, 0") << 0 << 0 << 2 << 0 << 1;
        QTest::newRow("mode 0, 1") << 0 << 0 << 2 << 1 << 0;
    }
    void partnerDetect()
    {
        QFETCH(int, sysFun);
        QFETCH(int, leftR);
        QFETCH(int, dNum);
        QFETCH(int, detect);
        QFETCH(int, target);
        WizardPara wp;
        wp.sysFun = sysFun;
        wp.isLeftR = leftR;
        WizardPara* savedRecord = gpWPara;
        const int savedDNum = gDNum;
        gpWPara = &wp;
        gDNum = dNum;
        int t = -5;
        view()->editParams->getCopyParamIndex(detect, t);
        gpWPara = savedRecord;
        gDNum = savedDNum;
        QCOMPARE(t, target);
    }

    void copyCaptions()
    {
        WizardPara wp;
        WizardPara* savedRecord = gpWPara;
        gpWPara = &wp;
        QString a, b;
        wp.sysFun = 3;
        view()->editParams->getCopyParamDescri(0, 2, a, b);
        QCOMPARE(a, QStringLiteral("0次检测"));
        QCOMPARE(b, QStringLiteral("2次检测"));
        wp.sysFun = 1;
        gLan = 1;
        view()->editParams->getCopyParamDescri(1, 3, a, b);
        QCOMPARE(a, gaLanStr[373 * LANSTR_COLS + 1]);
        QCOMPARE(b, gaLanStr[375 * LANSTR_COLS + 1]);
        wp.sysFun = 0;
        view()->editParams->getCopyParamDescri(0, 1, a, b);
        QCOMPARE(a, QStringLiteral("成品检测"));
        QCOMPARE(b, QStringLiteral("模腔检测"));
        gpWPara = savedRecord;
    }

    void copyDetectToPartner()
    {
        WizardPara wp; // mode 0: detect 0 <-> 1
        WizardPara* savedRecord = gpWPara;
        gpWPara = &wp;
        CammerSingleton& s = *view()->editParams;
        s.roiCount[0] = 3;
        for (int r = 0; r < 3; ++r) {
            s.shapeKind[0][r] = r == 0 ? ROI_KIND_RECT : r == 1 ? ROI_KIND_CIRCLE : ROI_KIND_POLYGON;
            s.funcType[0][r] = r + 4;
            s.paramA[0][r] = 11 + r;
            s.paramB[0][r] = 22 + r;
            s.paramC[0][r] = 33 + r;
            s.paramD[0][r] = 44 + r;
            s.ngGroup[r] = 3;
            view()->editRoiMasks[0][r] = cv::Mat(5, 5, CV_8UC1, cv::Scalar(255));
        }
        s.rects[0][0].rect = coords(10, 10, 60, 60);
        s.rects[0][0].SetSelected(true);
        s.circles[0][1].centerX = 300;
        s.circles[0][1].centerY = 300;
        s.circles[0][1].radius = 40;
        s.circles[0][1].UpdateRect();
        s.editPolygon(0, 2).count = 3;
        s.editPolygon(0, 2).points[1] = QPoint(100, 5);
        s.editPolygon(0, 2).SetSelected(true);
        s.paramD[1][0] = -7;
        s.roiCount[1] = 1;

        auto before = std::make_unique<CammerSingleton>(s);
        m_prompt.answer = false;
        s.copyParam(0);
        QCOMPARE(m_prompt.questions.size(), 1);
        QCOMPARE(m_prompt.questions.first(), QStringLiteral("确定要同步成品检测参数到模腔检测吗？"));
        QVERIFY(s.isSameAs(*before)); // declined: nothing changed

        m_prompt.answer = true;
        s.copyParam(0);
        QCOMPARE(s.roiCount[1], 3);
        QCOMPARE(s.rects[1][0].rect, coords(10, 10, 60, 60));
        QVERIFY(!s.rects[1][0].IsSelected());
        QVERIFY(s.rects[0][0].IsSelected());
        QCOMPARE(s.circles[1][1].radius, 40);
        QCOMPARE(s.polygon(1, 2).points[1], QPoint(100, 5));
        QVERIFY(!s.polygon(1, 2).IsSelected());
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(s.shapeKind[1][r], s.shapeKind[0][r]);
            QCOMPARE(s.funcType[1][r], r + 4);
            QCOMPARE(s.paramA[1][r], 11 + r);
            QCOMPARE(s.paramB[1][r], 22 + r);
            QCOMPARE(s.paramC[1][r], 33 + r);
            QCOMPARE(view()->editRoiMasks[1][r].data, view()->editRoiMasks[0][r].data);
        }
        QCOMPARE(s.paramD[1][0], -7); // fourth parameter stays
        QCOMPARE(s.paramD[1][1], 0);
        QCOMPARE(s.ngGroup[0], 3);
        gpWPara = savedRecord;
    }
};

QTEST_GUILESS_MAIN(TstCammerSingleton)
#include "tst_cammersingleton.moc"
