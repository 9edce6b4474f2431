// Painting of the camera view checked pixel by pixel: frame, view and screen
// have one size, so every mark lands on a known pixel of grab(). Also the
// ring whose image rectangle passes the frame's right and bottom edges, the
// alarm pictures in the shared fail-image buffers and the re-train picture.

// Mouse events travel through the window system like real ones
// (QTEST_QPA_MOUSE_HANDLING, given in CMake).
#include "viewrig.h"

#include "cammerrecongnize.h"
#include "failimages.h"
#include "viewmarks.h"

#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <QSemaphore>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <cmath>
#include <thread>

namespace {
constexpr int kW = 640;
constexpr int kH = 480;
constexpr quint32 kFrameGrey = 0x404040;
constexpr quint32 kDarkBlue = 0x000080;
constexpr quint32 kGreen = 0x00FF00;

void setBlock(std::vector<unsigned char>& mask, int W, int x, int y, int w, int h)
{
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            mask[static_cast<size_t>(yy) * W + xx] = 255;
}

int countColour(const QImage& img, const QRect& area, quint32 rgb)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += rgbAt(img, x, y) == rgb;
    return n;
}
} // namespace

// A recogniser whose judgement writes the results a worker writes (failure
// points, ROI flags and values, the verdict) and then waits until the GUI
// thread has painted.
class BlockingRecogniser : public ViewRecogniser
{
public:
    explicit BlockingRecogniser(CammerWidget* view) : m_view(view) {}
    QSemaphore written;
    QSemaphore painted;
    void ShapeMatch() override {}
    void Run(int d) override
    {
        std::fill(m_view->failMask.begin(), m_view->failMask.end(), 0);
        setBlock(m_view->failMask, m_view->imageWidth, 400, 280, 10, 10);
        m_view->roiOK[d][0] = 0;
        m_view->roiValue[d][0] = 777;
        m_view->detectOK = 0;
        written.release();
        painted.tryAcquire(1, 10000);
    }

private:
    CammerWidget* m_view;
};

// A view whose template reads note the thread they run on and, while the
// gate is shut, wait after reading until let through, in the order they
// started: a test sees the paints while a read runs, changes the view under
// it, and decides which read hands over first. Reads on the GUI thread (the
// training's, the test's own) never wait.
class GatedTemplateView : public CammerWidget
{
public:
    struct Gate
    {
        QMutex mutex;
        QWaitCondition opened;
        QList<QThread*> threads;
        bool shut = false;
        int tickets = 0;  // reads off the GUI thread so far
        int admitted = 0; // how many of them may hand over
        QSemaphore started;
        QList<QThread*> readers()
        {
            QMutexLocker lock(&mutex);
            return threads;
        }
        void setShut(bool on)
        {
            QMutexLocker lock(&mutex);
            shut = on;
            opened.wakeAll();
        }
        void admit(int count)
        {
            QMutexLocker lock(&mutex);
            admitted = count;
            opened.wakeAll();
        }
    };
    using CammerWidget::CammerWidget;
    ~GatedTemplateView() override
    {
        // A read held by the gate runs on while the view goes.
        gate->setShut(false);
    }
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    BlinkTemplate::Reader templateReader(int d, int slot) const override
    {
        BlinkTemplate::Reader read = CammerWidget::templateReader(d, slot);
        if (!read)
            return read;
        std::shared_ptr<Gate> g = gate;
        QThread* gui = thread();
        return [read, g, gui](std::vector<unsigned char>& dst) {
            QThread* here = QThread::currentThread();
            int ticket = 0;
            {
                QMutexLocker lock(&g->mutex);
                g->threads << here;
                if (here != gui)
                    ticket = ++g->tickets;
            }
            const bool ok = read(dst);
            if (ticket == 0)
                return ok;
            g->started.release();
            QMutexLocker lock(&g->mutex);
            while (g->shut && g->admitted < ticket)
                g->opened.wait(&g->mutex);
            return ok;
        };
    }
};

class TestViewPaint : public QObject
{
    Q_OBJECT
    ViewRig m_rig;

    template <class View = CammerWidget>
    std::unique_ptr<View> view(int camera)
    {
        m_rig.para.isColors[camera] = camera == 1 || camera == 2 ? 1 : 0;
        auto v = std::make_unique<View>(nullptr, camera, m_rig.info(camera));
        v->resize(kW, kH);
        v->show();
        if (!QTest::qWaitForWindowExposed(v.get()))
            qFatal("the view was not exposed");
        return v;
    }

private slots:
    void initTestCase()
    {
        const QJsonArray cams{
            QJsonObject{{"serial", "PAINT01"}, {"width", kW}, {"height", kH}, {"kind", 1}},
            QJsonObject{{"serial", "PAINT02"}, {"width", kW}, {"height", kH}, {"kind", 1}},
            // unequal scales: 8 screen pixels per column, 10 per row
            QJsonObject{{"serial", "PAINT03"}, {"width", 80}, {"height", 48}, {"kind", 1}},
            QJsonObject{{"serial", "PAINT04"}, {"width", kW}, {"height", kH}, {"kind", 0}},
        };
        QVERIFY(m_rig.setUp(cams, kW, kH));
    }
    void init() { m_rig.reset(); }
    void cleanupTestCase() { m_rig.tearDown(); }

    void scalesFollowTheViewSize()
    {
        auto v = view(2);
        QCOMPARE(v->imageSW, 8.0f);
        QCOMPARE(v->imageSH, 10.0f);
        v->resize(kW / 2, kH / 4);
        QTRY_COMPARE(v->width(), kW / 2);
        QCOMPARE(v->winSW, 0.5f);
        QCOMPARE(v->winSH, 0.25f);
        QCOMPARE(v->showSW, 4.0f);
        QCOMPARE(v->showSH, 2.5f);
        QCOMPARE(v->imageSW, 8.0f); // fixed when the camera opened
    }

    // The live frame reaches the view as a picture a worker scaled to the
    // view's size: the view shows the same pixels as when the frame is
    // scaled while painting (the way a held picture still takes).
    void workerPictureMatchesTheFrameScaledWhilePainting_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<QSize>("size");
        QTest::newRow("mono, frame of the screen's size") << 0 << QSize(kW, kH);
        QTest::newRow("mono, frame of the screen's size, quarter view") << 0 << QSize(kW / 2, kH / 2);
        QTest::newRow("colour, quarter view") << 1 << QSize(kW / 2, kH / 2);
        QTest::newRow("colour, small frame scaled up") << 2 << QSize(kW, kH);
        QTest::newRow("colour, small frame, odd view") << 2 << QSize(333, 201);
    }
    void workerPictureMatchesTheFrameScaledWhilePainting()
    {
        QFETCH(int, camera);
        QFETCH(QSize, size);
        auto v = view(camera);
        v->resize(size);
        QTRY_COMPARE(v->size(), size);
        gSource = -1;
        for (size_t i = 0; i < v->grabBuffer.size(); ++i)
            v->grabBuffer[i] = static_cast<unsigned char>((i * 13 + i / 97) % 253);
        v->showFrame(false);
        QVERIFY(v->viewFrame().running());
        QTRY_VERIFY(!v->viewFrame().running()); // handed over on the GUI thread
        const QImage fromWorker = v->viewFrame().image().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(fromWorker.size(), size);
        const QImage shown = v->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(v->holdDisplay(v->grabBuffer));
        const QImage scaledWhilePainting = v->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, scaledWhilePainting);
        // below the header the view is the worker's picture
        const QRect below(0, size.height() / 2, size.width(), size.height() / 2);
        QCOMPARE(shown.copy(below), fromWorker.copy(below));
    }

    // A new live frame reaches the screen by itself once the worker has made
    // its picture; of frames that come faster than they are painted, the
    // newest is the one left on the screen.
    void newFramesArePaintedByThemselves()
    {
        auto v = view(1);
        gSource = -1;
        fillDisplay(*v, 0x21);
        const quint64 first = v->shownKey();
        QTRY_COMPARE(v->paintedKey(), first);
        for (int i = 0; i < 20; ++i) {
            fillDisplay(*v, static_cast<unsigned char>(0x30 + i));
            if (i % 5 == 0)
                QCoreApplication::processEvents();
        }
        const quint64 last = v->shownKey();
        QCOMPARE(last, first + 20);
        QTRY_COMPARE(v->paintedKey(), last);
        QCOMPARE(rgbAt(v->grab().toImage(), kW / 2, kH - 20), 0x434343u);
    }

    // The next judgement rewrites the judged frame: a view showing it keeps
    // showing it (pixels, read-outs and marks) until the cycle shows another.
    void judgedFrameStaysShownWhileTheNextJudgementRuns()
    {
        class FrameWriter : public ViewRecogniser
        {
        public:
            explicit FrameWriter(CammerWidget* view) : m_view(view) {}
            void ShapeMatch() override {}
            void Run(int) override { std::fill(m_view->algoFrame.begin(), m_view->algoFrame.end(), 0x90); }

        private:
            CammerWidget* m_view;
        };
        auto v = view(0);
        gSource = -1;
        v->recogniser.reset(new FrameWriter(v.get()));
        std::fill(v->algoFrame.begin(), v->algoFrame.end(), 0x30);
        std::fill(v->grabBuffer.begin(), v->grabBuffer.end(), 0x70);
        v->showFrame(true);
        v->runRecogniser(0);
        QVERIFY(std::all_of(v->algoFrame.begin(), v->algoFrame.end(), [](unsigned char b) { return b == 0x90; }));
        QVERIFY(std::all_of(v->shownFrame().begin(), v->shownFrame().end(),
                            [](unsigned char b) { return b == 0x30; }));
        const QImage img = v->grab().toImage();
        QCOMPARE(rgbAt(img, kW / 2, kH - 20), 0x303030u);
        v->showFrame(true);
        QTRY_COMPARE(rgbAt(v->grab().toImage(), kW / 2, kH - 20), 0x909090u);
    }

    // One table over the paint paths and the mark kinds: the probe pixels
    // lie inside the ROI (300,200)-(450,330), away from outline and texts.
    void marks_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("timer");
        QTest::addColumn<int>("blink");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("failProbe");   // colour at a failure point
        QTest::addColumn<QString>("ignoreProbe"); // colour at an ignore point
        QTest::addColumn<QString>("outline");     // colour on the ROI's top edge
        // colours: frame, red, yellow, cyan, darkblue, green
        QTest::newRow("live, failed, shown") << false << -1 << 0 << false << true << 0 << false << "red" << "frame" << "darkblue";
        QTest::newRow("live, failed, show timer over") << false << -1 << 0 << false << false << 0 << false << "frame" << "frame" << "darkblue";
        QTest::newRow("live, passed") << false << -1 << 0 << true << true << 0 << false << "frame" << "frame" << "darkblue";
        QTest::newRow("live colour, failed, shown") << true << -1 << 0 << false << true << 0 << false << "red" << "frame" << "darkblue";
        QTest::newRow("pass screen") << false << -1 << 1 << true << true << 0 << false << "frame" << "frame" << "green";
        QTest::newRow("alarm, live page, blink 0") << false << 1 << 2 << true << false << 0 << false << "red" << "yellow" << "green";
        QTest::newRow("alarm, live page, blink 1, passed") << false << 1 << 2 << true << false << 1 << false << "frame" << "yellow" << "green";
        QTest::newRow("alarm, live page, blink 1, failed") << false << 1 << 2 << false << true << 1 << false << "red" << "yellow" << "red";
        QTest::newRow("alarm, editor closed") << false << -1 << 2 << false << true << 0 << false << "red" << "frame" << "frame";
        QTest::newRow("template page") << false << 0 << 0 << false << true << 0 << false << "red" << "yellow" << "darkblue";
        QTest::newRow("template page, test preview") << false << 0 << 0 << true << false << 0 << true << "cyan" << "yellow" << "darkblue";
        QTest::newRow("template colour, preview over failure") << true << 0 << 0 << false << true << 0 << true << "cyan" << "yellow" << "darkblue";
        QTest::newRow("recent NG frames") << false << 2 << 0 << false << true << 0 << true << "frame" << "frame" << "frame";
        QTest::newRow("area adjusting") << false << -1 << 3 << false << true << 0 << false << "red" << "frame" << "frame";
        QTest::newRow("alarm, template page, failed") << false << 0 << 2 << false << true << 0 << false << "red" << "yellow" << "red";
        QTest::newRow("alarm, template page, passed") << false << 0 << 2 << true << true << 0 << false << "frame" << "yellow" << "green";
        QTest::newRow("alarm, live page, blink 0, show timer over") << false << 1 << 2 << false << false << 0 << false << "red" << "yellow" << "red";
    }
    void marks()
    {
        QFETCH(bool, colour);
        QFETCH(int, source);
        QFETCH(int, screen);
        QFETCH(bool, passed);
        QFETCH(bool, timer);
        QFETCH(int, blink);
        QFETCH(bool, preview);
        QFETCH(QString, failProbe);
        QFETCH(QString, ignoreProbe);
        QFETCH(QString, outline);

        auto v = view(colour ? 1 : 0);
        QVERIFY(v->isOpen);
        QCOMPARE(v->isColor, colour);
        quint32 frame = kFrameGrey;
        if (colour) {
            // bytes in memory order blue, green, red, unused
            for (size_t i = 0; i < v->grabBuffer.size(); i += 4) {
                v->grabBuffer[i] = 0x60;
                v->grabBuffer[i + 1] = 0x40;
                v->grabBuffer[i + 2] = 0x20;
                v->grabBuffer[i + 3] = 0;
            }
            v->showFrame(false);
            frame = 0x204060;
        } else {
            fillDisplay(*v, 0x40);
        }
        for (CammerSingleton* s : {v->savedSet.get(), v->editSet.get()})
            addRectRoi(*v, *s, 0, QRect(QPoint(300, 200), QPoint(450, 330)));
        v->roiOK[0][0] = 0;
        v->setPassed(passed);
        setBlock(v->alarmPointMask, kW, 395, 245, 10, 10); // inside the ROI
        setBlock(v->alarmPointMask, kW, 545, 245, 10, 10); // outside every ROI
        setBlock(v->ignoreMaskOf(0), kW, 415, 295, 10, 10);
        setBlock(v->ignoreMaskOf(0), kW, 565, 295, 10, 10);
        gSource = source;
        m_rig.host.m_screenState = screen;
        m_rig.host.m_showTimerActive = timer;
        v->blinkPhase = blink;
        if (preview) {
            v->testPreview = true;
            v->setCurRoi(0);
        }

        const QImage img = v->grab().toImage();
        QCOMPARE(img.size(), QSize(kW, kH));
        const QMap<QString, quint32> colours{{"frame", frame},       {"red", viewmarks::kRed},
                                             {"yellow", viewmarks::kYellow}, {"cyan", viewmarks::kCyan},
                                             {"darkblue", kDarkBlue}, {"green", kGreen}};
        QCOMPARE(rgbAt(img, 400, 250), colours.value(failProbe));
        QCOMPARE(rgbAt(img, 395, 245), colours.value(failProbe)); // first corner of the block
        QCOMPARE(rgbAt(img, 404, 254), colours.value(failProbe)); // last corner
        QCOMPARE(rgbAt(img, 405, 250), frame);                    // beyond it
        QCOMPARE(rgbAt(img, 420, 300), colours.value(ignoreProbe));
        QCOMPARE(rgbAt(img, 330, 300), frame); // inside the ROI, no mark
        QCOMPARE(rgbAt(img, 550, 250), frame); // marks outside every ROI never show
        QCOMPARE(rgbAt(img, 570, 300), frame);
        QCOMPARE(rgbAt(img, 375, 200), colours.value(outline));
    }

    // The outlines and captions are kept as one picture between paints: any
    // change of a result or a shape shows at the next paint.
    void roiPictureFollowsEveryChange()
    {
        auto v = view(0);
        fillDisplay(*v, 0x40);
        addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(300, 200), QPoint(450, 330)));
        m_rig.host.m_screenState = 1;
        v->setPassed(false);
        v->roiOK[0][0] = 0;
        QCOMPARE(rgbAt(v->grab().toImage(), 375, 200), viewmarks::kRed);
        v->roiOK[0][0] = 1;
        QCOMPARE(rgbAt(v->grab().toImage(), 375, 200), kGreen);
        v->savedSet->rects[0][0].rect.translate(0, 50);
        const QImage moved = v->grab().toImage();
        QCOMPARE(rgbAt(moved, 375, 250), kGreen);
        QCOMPARE(rgbAt(moved, 375, 200), kFrameGrey);
        v->resize(kW / 2, kH / 2); // another view size: drawn again at the new scale
        QTRY_COMPARE(v->width(), kW / 2);
        const QImage half = v->grab().toImage();
        QCOMPARE(rgbAt(half, 187, 125), kGreen);
        QCOMPARE(rgbAt(half, 187, 100), kFrameGrey);
    }

    // A verdict's outlines and captions are drawn by a worker when the result
    // is announced; the paint that follows shows the very picture the paint
    // would have drawn itself, zoomed or not.
    void resultLayoutPreparedOffTheGuiThread_data()
    {
        QTest::addColumn<bool>("shownAlone");
        QTest::addColumn<int>("screenState");
        QTest::newRow("cell of the grid, running") << false << 0;
        QTest::newRow("shown alone, zoomed and panned, verdict") << true << 1;
    }
    void resultLayoutPreparedOffTheGuiThread()
    {
        QFETCH(bool, shownAlone);
        QFETCH(int, screenState);
        auto v = view(0);
        fillDisplay(*v, 0x40);
        if (shownAlone) {
            m_rig.host.m_shownView = 0;
            m_rig.host.m_zoomScale = 1.5;
            m_rig.host.m_zoomOffsetX = -60.0;
            m_rig.host.m_zoomOffsetY = -40.0;
        }
        CammerSingleton& s = *v->savedSet;
        addRectRoi(*v, s, 0, QRect(QPoint(60, 60), QPoint(200, 160)));
        addCircleRoi(*v, s, 0, 320, 120, 50, 2); // an ignore-area ROI: yellow
        addRectRoi(*v, s, 0, QRect(QPoint(420, 60), QPoint(560, 160)), 3); // never drawn on this view
        addPolygonRoi(*v, s, 0, {QPoint(80, 300), QPoint(200, 260), QPoint(220, 400)});
        QVector<QPoint> traced; // free-hand: more vertices than are stroked
        for (int k = 0; k < 900; ++k) {
            const double a = 2 * M_PI * k / 900;
            traced << QPoint(440 + int((110 + 15 * std::sin(9 * a)) * std::cos(a)), 340 + int(90 * std::sin(a)));
        }
        addPolygonRoi(*v, s, 0, traced);
        m_rig.host.m_screenState = screenState;
        v->setPassed(false);
        for (int r = 0; r < s.roiCount[0]; ++r) {
            v->roiOK[0][r] = r % 2;
            v->roiValue[0][r] = 1000 + 37 * r;
        }
        // Glyphs drawn for the first time (on either thread) may come out a
        // shade apart from later ones: both ways are gone through once first.
        QVERIFY(v->prepareResultOverlay());
        QTRY_VERIFY(!v->resultOverlayPending());
        v->grab();
        v->roiValue[0][0] = 1;
        v->grab();
        v->roiValue[0][0] = 1000;
        const QImage drawnByThePaint = v->grab().toImage();
        v->roiValue[0][0] = 5;
        QVERIFY(v->grab().toImage() != drawnByThePaint);

        v->roiValue[0][0] = 1000;
        QVERIFY(v->prepareResultOverlay());
        QVERIFY(!v->prepareResultOverlay()); // the same result: nothing drawn twice
        QTRY_VERIFY(!v->resultOverlayPending());
        QCOMPARE(v->grab().toImage(), drawnByThePaint);
    }

    // A result that changes after its picture was started is painted as it
    // stands, never as the picture prepared before.
    void preparedLayoutOfAnOlderResultIsNotShown()
    {
        auto v = view(0);
        fillDisplay(*v, 0x40);
        addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(300, 200), QPoint(450, 330)));
        m_rig.host.m_screenState = 1;
        v->setPassed(false);
        v->roiOK[0][0] = 1;
        QVERIFY(v->prepareResultOverlay());
        QTRY_VERIFY(!v->resultOverlayPending());
        v->roiOK[0][0] = 0;
        QCOMPARE(rgbAt(v->grab().toImage(), 375, 200), viewmarks::kRed);
        v->roiOK[0][0] = 1;
        QVERIFY(v->prepareResultOverlay());
        m_rig.host.m_screenState = 0; // the screen changes before the paint
        QCOMPARE(rgbAt(v->grab().toImage(), 375, 200), kDarkBlue);
    }

    void pannedFrameLeavesTheWindowColour()
    {
        auto v = view(0);
        fillDisplay(*v, 0x40);
        m_rig.host.m_shownView = 0;
        m_rig.host.m_zoomOffsetX = 200;
        m_rig.host.m_zoomOffsetY = 100;
        const QImage img = v->grab().toImage();
        QCOMPARE(rgbAt(img, 100, 50), v->palette().color(QPalette::Window).rgb() & 0xFFFFFFu);
        QCOMPARE(rgbAt(img, 400, 300), kFrameGrey);
    }

    void ignoreAreaRoisAreYellow()
    {
        auto v = view(0);
        fillDisplay(*v, 0x40);
        addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(300, 200), QPoint(450, 330)), 2);
        m_rig.host.m_screenState = 1;
        const QImage img = v->grab().toImage();
        QCOMPARE(rgbAt(img, 375, 200), viewmarks::kYellow);
    }

    void storedPicturesFillTheView()
    {
        auto v = view(0);
        gSource = 4;
        QImage pic(kW / 2, kH / 2, QImage::Format_RGB32);
        pic.fill(qRgb(0x12, 0x34, 0x56));
        m_rig.host.m_picture = pic;
        m_rig.host.m_pictureCount = 3;
        const QImage img = v->grab().toImage();
        QCOMPARE(rgbAt(img, 400, 250), 0x123456u);
        QCOMPARE(rgbAt(img, kW - 1, kH - 1), 0x123456u);
        // no picture: nothing is drawn over the view's background
        m_rig.host.m_pictureCount = 0;
        QCOMPARE(rgbAt(v->grab().toImage(), 400, 250), v->palette().color(QPalette::Window).rgb() & 0xFFFFFFu);
    }

    // Which screens show the big verdict and the ROIs (outline and caption).
    void verdictAndRois_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("rois");
        QTest::addColumn<bool>("verdict");
        QTest::newRow("normal, editor closed") << 0 << -1 << true << false;
        QTest::newRow("pass shown") << 1 << -1 << true << true;
        QTest::newRow("normal, live page") << 0 << 1 << true << true;
        QTest::newRow("alarm, live page") << 2 << 1 << true << true;
        QTest::newRow("alarm, editor closed") << 2 << -1 << false << false;
        QTest::newRow("area adjusting, editor closed") << 3 << -1 << false << false;
        QTest::newRow("area adjusting, template page") << 3 << 0 << true << false;
        QTest::newRow("area adjusting, live page") << 3 << 1 << false << false;
        QTest::newRow("normal, template page") << 0 << 0 << true << false;
    }
    void verdictAndRois()
    {
        QFETCH(int, screen);
        QFETCH(int, source);
        QFETCH(bool, rois);
        QFETCH(bool, verdict);
        auto v = view(0);
        fillDisplay(*v, 0x40);
        for (CammerSingleton* s : {v->savedSet.get(), v->editSet.get()})
            addRectRoi(*v, *s, 0, QRect(QPoint(300, 200), QPoint(450, 330)));
        v->setPassed(false);
        v->roiOK[0][0] = 0;
        gSource = source;
        m_rig.host.m_screenState = screen;
        const QImage img = v->grab().toImage();
        QCOMPARE(rgbAt(img, 375, 200) != kFrameGrey, rois);
        // the caption above the outline ("1: ..."), or the header's on the template page
        if (source != 0)
            QCOMPARE(countColour(img, QRect(QPoint(300, 174), QPoint(400, 198)), kFrameGrey) < 2500, rois);
        // "NG" in red, 100 pixels high, at the left
        QCOMPARE(countColour(img, QRect(QPoint(5, 110), QPoint(160, 200)), viewmarks::kRed) > 300, verdict);
    }

    void alarmBlinkShowsTheTemplate_data()
    {
        QTest::addColumn<int>("showSwitch");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<int>("blink");
        QTest::addColumn<quint32>("centre");
        QTest::newRow("switch on, blink 1: template") << 1 << 1 << false << 1 << 0xFFFFFFu;
        QTest::newRow("switch on, blink 0: frame") << 1 << 1 << false << 0 << kFrameGrey;
        QTest::newRow("switch off: frame") << 0 << 1 << false << 1 << kFrameGrey;
        QTest::newRow("camera passed: frame") << 1 << 1 << true << 1 << kFrameGrey;
        QTest::newRow("template page: frame") << 1 << 0 << false << 1 << kFrameGrey;
    }
    void alarmBlinkShowsTheTemplate()
    {
        QFETCH(int, showSwitch);
        QFETCH(int, source);
        QFETCH(bool, passed);
        QFETCH(int, blink);
        QFETCH(quint32, centre);
        auto v = view(0);
        fillDisplay(*v, 0x40);
        m_rig.para.isShowSwitch = showSwitch;
        v->setPassed(passed);
        v->blinkPhase = blink;
        gSource = source;
        m_rig.host.m_screenState = 2;
        // the template is read by a worker: the frame until it is there
        QCOMPARE(rgbAt(v->grab().toImage(), 400, 300), kFrameGrey);
        const bool templateShown = centre == 0xFFFFFFu;
        QCOMPARE(v->blinkTemplate().reading(), templateShown); // nothing read where no template shows
        if (templateShown)
            QTRY_VERIFY(v->blinkTemplate().pixels(0) != nullptr);
        const QImage img = v->grab().toImage();
        // the default template: white centre rectangle on black
        QCOMPARE(rgbAt(img, 400, 300), centre);
        QCOMPARE(rgbAt(img, 600, 450), templateShown ? 0u : kFrameGrey);
    }

    // ---- the blink's template read from its file by a worker

private:
    // Template slot 0 of detect d written as a re-train picture of a frame
    // of the given pattern, then a fresh view that reads it from its file
    // (held in memory by nobody).
    template <class View = CammerWidget>
    std::unique_ptr<View> viewWithTemplateFiles(int camera, const QVector<int>& patterns)
    {
        {
            auto writer = view(camera);
            for (int d = 0; d < patterns.size(); ++d) {
                for (size_t i = 0; i < writer->grabBuffer.size(); ++i)
                    writer->grabBuffer[i] = static_cast<unsigned char>((i * patterns[d] + i / 640) % 251);
                if (!writer->SaveReTrainImage(d))
                    return nullptr;
            }
        }
        auto v = view<View>(camera);
        for (int d = 0; d < patterns.size(); ++d)
            if (v->templateHeld(d, 0) || !v->hasTemplate(d, 0))
                return nullptr;
        v->savedSet->roiCount[0] = v->savedSet->roiCount[1] = 0;
        fillDisplay(*v, 0x40);
        m_rig.para.isShowSwitch = 1;
        v->setPassed(false);
        v->blinkPhase = 1;
        gSource = 1;
        m_rig.host.m_screenState = 2;
        return v;
    }
    void removeTemplateFiles(int camera)
    {
        for (int d = 0; d < 8; ++d)
            QDir(m_rig.dir.filePath(QStringLiteral("cammer%1%2").arg(camera + 1).arg(d + 1))).removeRecursively();
    }
    // Pixels of the painted view against slot 0 of detect d as the training
    // reads it, over the part of the view no caption covers.
    static int differingPixels(CammerWidget& v, const QImage& painted, int d)
    {
        std::vector<unsigned char> read;
        const unsigned char* t = v.templatePixels(d, 0, read);
        if (!t)
            return -1;
        const QImage tpl = v.isColor
            ? QImage(t, kW, kH, kW * 4, QImage::Format_RGB32).copy()
            : QImage(t, kW, kH, kW, QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 220; y < kH - 10; ++y)
            for (int x = 200; x < kW - 10; ++x)
                n += rgbAt(painted, x, y) != rgbAt(tpl, x, y);
        return n;
    }

private slots:
    void blinkTemplateIsReadOffTheGuiThread_data()
    {
        QTest::addColumn<int>("camera");
        QTest::newRow("mono") << 0;
        QTest::newRow("colour") << 1;
    }
    void blinkTemplateIsReadOffTheGuiThread()
    {
        QFETCH(int, camera);
        const auto removeFiles = qScopeGuard([this, camera] { removeTemplateFiles(camera); });
        auto v = viewWithTemplateFiles<GatedTemplateView>(camera, {7});
        QVERIFY(v);
        auto& gate = *v->gate;
        // without the switch a failure starts no read
        m_rig.para.isShowSwitch = 0;
        v->startBlink();
        QVERIFY(!v->blinkTemplate().reading());
        m_rig.para.isShowSwitch = 1;
        QVERIFY(gate.readers().isEmpty());
        gate.setShut(true);
        // the failure arrives: the read starts before any paint needs it
        v->startBlink();
        QVERIFY(v->blinkTemplate().reading());
        QVERIFY(gate.started.tryAcquire(1, 10000));
        // while it runs the blink paints the frame
        for (int i = 0; i < 3; ++i) {
            const QImage img = v->grab().toImage();
            QCOMPARE(countColour(img, QRect(200, 220, kW - 210, kH - 230), kFrameGrey), (kW - 210) * (kH - 230));
        }
        QVERIFY(!v->blinkTemplate().pixels(0));
        gate.setShut(false);
        QTRY_VERIFY(v->blinkTemplate().pixels(0) != nullptr);
        const QList<QThread*> readers = gate.readers();
        QCOMPARE(readers.size(), 1);
        QVERIFY(readers.first() != QCoreApplication::instance()->thread());
        QCOMPARE(differingPixels(*v, v->grab().toImage(), 0), 0);
        // the blink's other phase is the frame; the template stays read
        v->blinkPhase = 0;
        QCOMPARE(rgbAt(v->grab().toImage(), 400, 300), kFrameGrey);
        v->blinkPhase = 1;
        QCOMPARE(differingPixels(*v, v->grab().toImage(), 0), 0);
        QCOMPARE(gate.readers().size(), 3); // once for the blink, twice for the comparisons here
    }

    // Whatever happens while the read runs, the view never shows an older
    // template, another detect's, or one for a failure that has passed.
    void readOvertakenByAChangeIsNotShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("template replaced") << "replace";
        QTest::newRow("other detect shown") << "detect";
        QTest::newRow("passed, file replaced by hand, failed again") << "pass";
    }
    void readOvertakenByAChangeIsNotShown()
    {
        QFETCH(QString, change);
        const auto removeFiles = qScopeGuard([this] { removeTemplateFiles(0); });
        auto v = viewWithTemplateFiles<GatedTemplateView>(0, {7, 11});
        QVERIFY(v);
        auto& gate = *v->gate;
        gate.setShut(true);
        v->startBlink();
        QVERIFY(gate.started.tryAcquire(1, 10000)); // read, not handed over
        int shownDetect = 0;
        if (change == "replace") {
            // a new re-train picture becomes slot 0 (held from now on)
            for (size_t i = 0; i < v->grabBuffer.size(); ++i)
                v->grabBuffer[i] = static_cast<unsigned char>((i * 13) % 247);
            QVERIFY(v->SaveReTrainImage(0));
            fillDisplay(*v, 0x40);
            QVERIFY(v->templateHeld(0, 0));
        } else if (change == "detect") {
            m_rig.host.m_curDetect = shownDetect = 1;
        } else {
            v->setPassed(true);
            v->grab();
            QVERIFY(!v->blinkTemplate().reading());
            // a picture of another pattern put in the file's place
            QImage other(kW, kH, QImage::Format_Grayscale8);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    other.scanLine(y)[x] = static_cast<uchar>((x * 3 + y * 5) % 256);
            QVERIFY(other.save(v->cammerFolder(0) + QStringLiteral("/template0.bmp"), "BMP"));
            v->setPassed(false);
        }
        // the first paint after the change: the new template where it is in
        // memory, else the frame while the new read runs
        const QImage during = v->grab().toImage();
        if (change == "replace") {
            QCOMPARE(differingPixels(*v, during, 0), 0);
        } else {
            QCOMPARE(rgbAt(during, 400, 300), kFrameGrey);
            QVERIFY(gate.started.tryAcquire(1, 10000)); // the new read has read
        }
        // the overtaken read hands over first
        gate.admit(1);
        QTRY_COMPARE(ViewFrame::workers().activeThreadCount(), change == "replace" ? 0 : 1);
        QCoreApplication::sendPostedEvents();
        gate.setShut(false);
        QTRY_VERIFY(!v->blinkTemplate().reading());
        if (change == "replace")
            QVERIFY(!v->blinkTemplate().pixels(0)); // the older file's picture was thrown away
        else
            QVERIFY(v->blinkTemplate().pixels(shownDetect) != nullptr);
        QCOMPARE(differingPixels(*v, v->grab().toImage(), shownDetect), 0);
    }

    void viewDeletedWhileItsReadRuns()
    {
        const auto removeFiles = qScopeGuard([this] { removeTemplateFiles(1); });
        auto v = viewWithTemplateFiles<GatedTemplateView>(1, {7});
        QVERIFY(v);
        std::vector<unsigned char> expected;
        QVERIFY(v->templatePixels(0, 0, expected));
        v.reset();
        for (int i = 0; i < 40; ++i) {
            auto doomed = view<GatedTemplateView>(1);
            std::shared_ptr<GatedTemplateView::Gate> gate = doomed->gate;
            gate->setShut(true);
            doomed->startBlink();
            QVERIFY(gate->started.tryAcquire(1, 10000));
            doomed.reset(); // lets the read go on as it goes
            QCoreApplication::sendPostedEvents(); // the read's hand-over finds the view gone
        }
        // a view made afterwards reads and shows the template as before
        v = viewWithTemplateFiles<GatedTemplateView>(1, {7});
        QVERIFY(v);
        v->startBlink();
        QTRY_VERIFY(v->blinkTemplate().pixels(0) != nullptr);
        QVERIFY(std::equal(expected.begin(), expected.end(), v->blinkTemplate().pixels(0)));
    }

    void simulatedCameraShowsTheConnectionMessage_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("message");
        QTest::newRow("live") << -1 << true;
        QTest::newRow("live page") << 1 << true;
        QTest::newRow("template page") << 0 << false;
    }
    void simulatedCameraShowsTheConnectionMessage()
    {
        QFETCH(int, source);
        QFETCH(bool, message);
        auto v = view(3);
        QVERIFY(v->isSimulated());
        fillDisplay(*v, 0x40);
        gSource = source;
        m_rig.host.m_screenState = 3; // no result, no ROIs
        const QImage img = v->grab().toImage();
        const int red = countColour(img, QRect(QPoint(40, 160), QPoint(600, 320)), viewmarks::kRed);
        QCOMPARE(red > 50, message);
    }

    // The notice lies under the marks: an ignore block (yellow) over the
    // middle of the notice's text stays yellow throughout.
    void marksLieOverTheConnectionMessage()
    {
        auto v = view(3);
        QVERIFY(v->isSimulated());
        fillDisplay(*v, 0x40);
        addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(60, 120), QPoint(580, 360)));
        const QRect block(QPoint(200, 180), QPoint(440, 300));
        setBlock(v->ignoreMaskOf(0), kW, block.x(), block.y(), block.width(), block.height());
        gSource = 1;
        m_rig.host.m_screenState = 2; // alarm, live page: ignore points shown
        const QImage img = v->grab().toImage();
        // the notice is there: red text around the block
        QVERIFY(countColour(img, QRect(QPoint(40, 160), QPoint(600, 320)), viewmarks::kRed) > 50);
        QCOMPARE(countColour(img, block, viewmarks::kYellow), block.width() * block.height());
        // without marks the notice is drawn over the frame as before
        v->clearIgnoreMask(0);
        QVERIFY(countColour(v->grab().toImage(), block, viewmarks::kRed) > 50);
    }

    // A worker judging the view rewrites its results from its first step on;
    // a paint meanwhile shows the last finished judgement, the new one once
    // it has ended.
    void paintShowsTheLastFinishedJudgement()
    {
        auto v = view(0);
        fillDisplay(*v, 0x40);
        addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(300, 200), QPoint(450, 330)));
        std::fill(v->failMask.begin(), v->failMask.end(), 0);
        setBlock(v->failMask, kW, 310, 210, 10, 10);
        v->roiOK[0][0] = 0;
        v->roiValue[0][0] = 123;
        v->setPassed(false);
        m_rig.host.m_showTimerActive = true; // failure points shown
        auto* rec = new BlockingRecogniser(v.get());
        v->recogniser.reset(rec);

        v->beginJudgement(0);
        std::thread worker([&v] { v->judgeOffThread(0); });
        const bool written = rec->written.tryAcquire(1, 10000);
        const QImage during = v->grab().toImage();
        rec->painted.release();
        worker.join();
        v->endJudgement(0);
        const QImage after = v->grab().toImage();
        QVERIFY(written);
        QCOMPARE(rgbAt(during, 315, 215), viewmarks::kRed);
        QCOMPARE(rgbAt(during, 405, 285), kFrameGrey);
        QCOMPARE(rgbAt(after, 315, 215), kFrameGrey);
        QCOMPARE(rgbAt(after, 405, 285), viewmarks::kRed);
        QCOMPARE(v->roiValue[0][0], 777);
    }

    // The view painted again and again while the real recogniser judges it on
    // a worker, judgement after judgement (also run under ThreadSanitizer:
    // no paint reads what the worker writes).
    void paintsWhileTheRecogniserJudges()
    {
        auto v = view(1);
        addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(100, 100), QPoint(540, 380)));
        v->savedSet->paramA[0][0] = 45;
        v->savedSet->paramB[0][0] = 10;
        v->savedSet->paramC[0][0] = 1;
        m_rig.para.defect_minWH = 1;
        auto* real = new ViewRecogniserOf<CammerRecong>(v->savedParams.get(), v.get());
        v->recogniser.reset(real);
        real->VarTrain(0);
        bool fresh = false;
        QTRY_VERIFY_WITH_TIMEOUT((fresh = fresh || v->UpdateImage()), 5000);
        m_rig.host.m_screenState = 1; // the pass screen: verdict, outlines and values
        m_rig.host.m_showTimerActive = true;
        int paints = 0; // paints begun and ended while the worker judged
        for (int round = 0; round < 50 && paints < 8; ++round) {
            std::atomic<bool> done{false};
            v->beginJudgement(0);
            std::thread worker([&] {
                v->judgeOffThread(0);
                done = true;
            });
            while (!done) {
                v->grab(); // paints the view
                if (!done)
                    ++paints;
            }
            worker.join();
            v->endJudgement(0);
        }
        QVERIFY(paints >= 8);
        // what the view shows at the end is the last judgement: the template
        // (a white centre on black) differs from the camera's picture
        QVERIFY(!v->passed());
        const QImage img = v->grab().toImage();
        QCOMPARE(rgbAt(img, 320, 100), viewmarks::kRed); // the failed ROI's outline
    }

    // On a full-HD screen: a long group name keeps clear of the counters,
    // and on the template page the delay countdown stands below the
    // template's date instead of over it.
    void headerTextsKeepToTheirRoom()
    {
        const int oldW = gShowW, oldH = gShowH;
        gShowW = 1920;
        gShowH = 1080;
        m_rig.para.isColors[0] = 0;
        auto v = std::make_unique<CammerWidget>(nullptr, 0, m_rig.info(0));
        v->resize(1920, 1080);
        v->show();
        const bool exposed = QTest::qWaitForWindowExposed(v.get());
        fillDisplay(*v, 0x40);
        m_rig.para.curGroupName = QStringLiteral("Housing-cover-left-PA66-GF30-cavity-4-second-mould");
        const QImage live = v->grab().toImage();
        gSource = 0;
        m_rig.host.m_editDetect = 0;
        gTempTime = QStringLiteral("2026-12-14 20:46:17");
        m_rig.host.m_delayActive[0] = true;
        m_rig.host.m_remainingDelay[0] = 0.45f;
        const QImage tpl = v->grab().toImage();
        v.reset();
        gShowW = oldW;
        gShowH = oldH;
        QVERIFY(exposed);
        const quint32 orange = 0xFF9900;
        QVERIFY(countColour(live, QRect(QPoint(425, 5), QPoint(734, 50)), orange) > 50);
        QCOMPARE(countColour(live, QRect(QPoint(735, 0), QPoint(1919, 60)), orange), 0); // counters from 750
        QCOMPARE(countColour(tpl, QRect(QPoint(835, 0), QPoint(1919, 60)), orange), 0);  // template count from 850
        // the date (green, baseline 75) alone on its line, the countdown (red) below it
        QVERIFY(countColour(tpl, QRect(QPoint(5, 52), QPoint(300, 84)), kGreen) > 30);
        QCOMPARE(countColour(tpl, QRect(QPoint(5, 55), QPoint(150, 84)), viewmarks::kRed), 0);
        QVERIFY(countColour(tpl, QRect(QPoint(5, 88), QPoint(150, 135)), viewmarks::kRed) > 30);
    }

    void viewBeyondTheCameraCountPaintsNothing()
    {
        auto v = view(1);
        fillDisplay(*v, 0x40);
        m_rig.host.m_numCamera = 1;
        QCOMPARE(rgbAt(v->grab().toImage(), 400, 250), v->palette().color(QPalette::Window).rgb() & 0xFFFFFFu);
        m_rig.host.m_numCamera = 2;
        QCOMPARE(rgbAt(v->grab().toImage(), 400, 250), kFrameGrey);
    }

    void sizeMarksAndLegendOnTheTemplatePage()
    {
        auto v = view(0);
        fillDisplay(*v, 0x40);
        gSource = 0;
        m_rig.para.defect_minWH = 9;
        m_rig.para.defect_areaMin = 121; // square of side 11
        addRectRoi(*v, *v->editSet, 0, QRect(QPoint(200, 200), QPoint(399, 299)));
        const QImage img = v->grab().toImage();
        // centre (299, 249), quarter 49: the blue square around (250, 249),
        // side 9 from (246, 245) to (254, 253); the salmon one around (348, 249)
        QCOMPARE(rgbAt(img, 246, 245), 0x0000FFu);
        QCOMPARE(rgbAt(img, 254, 253), 0x0000FFu);
        QCOMPARE(rgbAt(img, 250, 249), kFrameGrey);
        QCOMPARE(rgbAt(img, 343, 244), 0xE9967Au);
        QCOMPARE(rgbAt(img, 353, 254), 0xE9967Au);
        // the legend's two filled squares at the bottom left
        QCOMPARE(rgbAt(img, 175, kH - 75), 0x0000FFu);
        QCOMPARE(rgbAt(img, 175, kH - 30), 0xE9967Au);
    }

    void rubberBandOfARectangle()
    {
        auto v = view(0);
        fillDisplay(*v, 0x40);
        gSource = 0;
        m_rig.host.m_shownView = 0;
        m_rig.host.m_drawShape = DRAW_SHAPE_RECT;
        QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(v.get(), QPoint(150, 150));
        QTest::mouseMove(v.get(), QPoint(300, 250));
        QCOMPARE(v->drawState, int(RoiEditor::Creating));
        const QImage img = v->grab().toImage();
        QCOMPARE(rgbAt(img, 200, 100), kGreen);
        QCOMPARE(rgbAt(img, 300, 200), kGreen);
        QCOMPARE(rgbAt(img, 200, 200), kFrameGrey);
        QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    }

    // A ring at the right and bottom edges of a frame whose two scales
    // differ: its image radius is the mean of both, so its image rectangle
    // can pass the frame. Marks, the alarm picture, ignore points and the
    // deletion stay inside the frame (this test also runs under ASan).
    void ringAtTheEdgeWithUnequalScales()
    {
        auto v = view(2);
        QCOMPARE(v->imageWidth, 80);
        QCOMPARE(v->imageHeight, 48);
        fillDisplay(*v, 0);
        std::fill(v->judgedFrame.begin(), v->judgedFrame.end(), 0);
        for (CammerSingleton* s : {v->savedSet.get(), v->editSet.get()}) {
            const int r = addCircleRoi(*v, *s, 0, 600, 440, 40);
            // the rectangle as the mean radius gives it, past both edges
            s->circles[0][r].imageRect = QRect(QPoint(70, 40), QPoint(84, 53));
        }
        std::fill(v->alarmPointMask.begin(), v->alarmPointMask.end(), 255);
        std::fill(v->ignoreMaskOf(0).begin(), v->ignoreMaskOf(0).end(), 255);
        v->roiOK[0][0] = 0;
        v->setPassed(false);
        v->failRects[0][0][0][0] = 1;
        int* f = v->failRects[0][0][1];
        f[0] = 70;
        f[1] = 40;
        f[2] = 90; // past the right edge
        f[3] = 60; // past the bottom edge
        m_rig.host.m_showTimerActive = true;

        const QImage img = v->grab().toImage();
        // the last frame pixel (79, 47) covers view pixels 632..639 x 470..479
        QCOMPARE(rgbAt(img, 636, 476), viewmarks::kRed);
        QCOMPARE(rgbAt(img, 590, 425), viewmarks::kRed); // frame pixel (73, 42), inside the ring
        QCOMPARE(rgbAt(img, 540, 380), 0u);              // left of the ring's rectangle

        // the alarm picture
        {
            QMutexLocker lock(pMutexSaveFail);
            gFailIndex[2 * 8] = 0;
        }
        v->SaveFailImage(0, 0);
        {
            QMutexLocker lock(pMutexSaveFail);
            const int i = failImageIndex(2, 0, 0);
            QCOMPARE(gFailImageBytes[i], size_t(80 * 48 * 4));
            const auto* px = reinterpret_cast<const quint32*>(gpFailImage[i]);
            // the failure outline runs to the frame's right and bottom edges
            QCOMPARE(px[40 * 80 + 79] & 0xFFFFFFu, viewmarks::kRed);
            QCOMPARE(px[47 * 80 + 70] & 0xFFFFFFu, viewmarks::kRed);
            QCOMPARE(gFailIndex[2 * 8], 1);
        }

        // ignore points under the deleted ring are cleared up to the frame's edge
        gSource = 0;
        v->DeleteROI(0);
        QCOMPARE(v->editSet->roiCount[0], 0);
        QCOMPARE(int(v->ignoreMask[0][47 * 80 + 79]), 0);
        QCOMPARE(int(v->ignoreMask[0][40 * 80 + 70]), 0);
        QCOMPARE(int(v->ignoreMask[0][40 * 80 + 69]), 255);
        QCOMPARE(int(v->ignoreMask[0][39 * 80 + 75]), 255);

        // failure points merged into the ignore mask stop at the frame too
        v->clearIgnoreMask(0);
        v->roiValue[0][0] = 0;
        QVERIFY(v->MergeAlarmPoints(0, 100).isEmpty());
        QCOMPARE(int(v->ignoreMask[0][47 * 80 + 79]), 255);
        QCOMPARE(int(v->ignoreMask[0][40 * 80 + 69]), 0);
    }

    // ---- alarm pictures

    void failImageIsRenderedIntoTheBuffer_data()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("NG picture") << 0;
        QTest::newRow("OK picture") << 1;
    }
    void failImageIsRenderedIntoTheBuffer()
    {
        QFETCH(int, slot);
        auto v = view(0);
        std::fill(v->judgedFrame.begin(), v->judgedFrame.end(), 0x40);
        fillDisplay(*v, 0x90); // not the source
        CammerSingleton& s = *v->savedSet;
        addRectRoi(*v, s, 1, QRect(QPoint(100, 300), QPoint(199, 399)));
        addRectRoi(*v, s, 1, QRect(QPoint(300, 200), QPoint(450, 330)));
        v->roiOK[1][0] = 1;
        v->roiOK[1][1] = 0;
        v->roiValue[1][1] = 77;
        v->failRects[1][1][0][0] = 1;
        int* f = v->failRects[1][1][1];
        f[0] = 400;
        f[1] = 250;
        f[2] = 420; // end-exclusive
        f[3] = 270;
        {
            QMutexLocker lock(pMutexSaveFail);
            gFailIndex[1] = 0;
        }
        v->SaveFailImage(1, slot);

        QMutexLocker lock(pMutexSaveFail);
        const int i = failImageIndex(0, 1, slot);
        QCOMPARE(i, 2 + slot);
        QVERIFY(gpFailImage[i]);
        QCOMPARE(gFailImageBytes[i], size_t(kW * kH * 4));
        const QImage img(gpFailImage[i], kW, kH, kW * 4, QImage::Format_RGB32);
        QCOMPARE(rgbAt(img, 410, 250), viewmarks::kRed); // top of the failure rectangle
        QCOMPARE(rgbAt(img, 419, 260), viewmarks::kRed); // its last column
        QCOMPARE(rgbAt(img, 420, 260), kFrameGrey);      // the end is exclusive
        QCOMPARE(rgbAt(img, 410, 269), viewmarks::kRed); // its last row
        QCOMPARE(rgbAt(img, 410, 270), kFrameGrey);
        QCOMPARE(rgbAt(img, 410, 260), kFrameGrey);
        QCOMPARE(rgbAt(img, 375, 200), viewmarks::kRed); // failed ROI's outline
        QCOMPARE(rgbAt(img, 150, 300), kGreen);          // passed ROI's outline
        // the verdict in its colour at the top left
        const quint32 verdict = slot ? kGreen : viewmarks::kRed;
        QVERIFY(countColour(img, QRect(QPoint(5, 50), QPoint(60, 82)), verdict) > 20);
        // the first failed ROI's number
        QCOMPARE(gFailIndex[1], 2);
    }

    void failImageKeepsTheFirstFailedRoi()
    {
        auto v = view(0);
        for (int k = 0; k < 3; ++k)
            addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(50 + 150 * k, 300), QPoint(150 + 150 * k, 400)));
        v->roiOK[0][0] = 1;
        v->roiOK[0][1] = 0;
        v->roiOK[0][2] = 0;
        {
            QMutexLocker lock(pMutexSaveFail);
            gFailIndex[0] = 0;
        }
        v->SaveFailImage(0, 0);
        v->roiOK[0][0] = 0;
        v->SaveFailImage(0, 0); // the writer has not cleared it yet
        QMutexLocker lock(pMutexSaveFail);
        QCOMPARE(gFailIndex[0], 2);
    }

    // The writer thread reads the buffer under the lock while the view
    // renders alternating frames: every copy it takes is one whole picture.
    void failImageWriterNeverSeesHalfAPicture()
    {
        auto v = view(0);
        addRectRoi(*v, *v->savedSet, 0, QRect(QPoint(300, 200), QPoint(450, 330)));
        v->SaveFailImage(0, 1);
        std::atomic<bool> done{false};
        std::atomic<int> copies{0};
        std::atomic<int> torn{0};
        const int index = failImageIndex(0, 0, 1);
        QThread* reader = QThread::create([&] {
            std::vector<quint32> copy(kW * kH);
            while (!done.load()) {
                {
                    QMutexLocker lock(pMutexSaveFail);
                    std::memcpy(copy.data(), gpFailImage[index], copy.size() * 4);
                }
                // a frame pixel near the top and one near the bottom
                if ((copy[10 * kW + 600] & 0xFFFFFF) != (copy[470 * kW + 600] & 0xFFFFFF))
                    ++torn;
                ++copies;
            }
        });
        reader->start();
        for (int k = 0; k < 60 || copies.load() < 20; ++k) {
            std::fill(v->judgedFrame.begin(), v->judgedFrame.end(), (k & 1) ? 0x80 : 0x20);
            v->SaveFailImage(0, 1);
            if (k > 100000)
                break;
        }
        done = true;
        QVERIFY(reader->wait(10000));
        delete reader;
        QVERIFY(copies.load() >= 20);
        QCOMPARE(torn.load(), 0);
    }

    void clearingStamp_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("stamped");
        QTest::newRow("not detected") << 4 << 9 << true;
        QTest::newRow("added as template") << 5 << 9 << true;
        QTest::newRow("switched to mould check") << 6 << 9 << true;
        QTest::newRow("re-detected") << 7 << 8 << true;
        QTest::newRow("OK re-detect picture") << 8 << 10 << true;
        QTest::newRow("state 2: nothing") << 2 << 2 << false;
        QTest::newRow("state 3: nothing") << 3 << 3 << false;
    }
    void clearingStamp()
    {
        QFETCH(int, state);
        QFETCH(int, next);
        QFETCH(bool, stamped);
        auto v = view(0);
        std::fill(v->judgedFrame.begin(), v->judgedFrame.end(), 0x40);
        v->SaveFailImage(1, 0);
        const int i = failImageIndex(0, 1, 0);
        QImage before;
        {
            QMutexLocker lock(pMutexSaveFail);
            before = QImage(gpFailImage[i], kW, kH, kW * 4, QImage::Format_RGB32).copy();
        }
        m_rig.host.m_imageState[0][1] = state;
        v->UpdateFailImage(1, 0);
        QCOMPARE(m_rig.host.m_imageState[0][1], next);
        QMutexLocker lock(pMutexSaveFail);
        const QImage after(gpFailImage[i], kW, kH, kW * 4, QImage::Format_RGB32);
        const QRect stamp(QPoint(55, 52), QPoint(kW - 1, 85));
        const int redBefore = countColour(before, stamp, viewmarks::kRed);
        const int redAfter = countColour(after, stamp, viewmarks::kRed);
        QCOMPARE(redAfter > redBefore, stamped);
        // nothing outside the stamp's line changes
        QCOMPARE(after.copy(0, 200, kW, 280), before.copy(0, 200, kW, 280));
    }

    void stampWithoutAPictureDoesNothing()
    {
        auto v = view(1);
        m_rig.host.m_imageState[1][5] = 4;
        v->UpdateFailImage(5, 0); // camera 1, detect 5 was never rendered
        QCOMPARE(m_rig.host.m_imageState[1][5], 4);
    }

    // ---- re-train picture

    // The re-train picture replaces template 0 whole: the file it replaces is
    // not read first (a whole-frame decode on the GUI thread after a cycle).
    void reTrainImageDoesNotReadTheTemplateItReplaces()
    {
        const auto removeFiles = qScopeGuard([this] { removeTemplateFiles(0); });
        auto v = viewWithTemplateFiles<GatedTemplateView>(0, {7});
        QVERIFY(v);
        for (size_t i = 0; i < v->grabBuffer.size(); ++i)
            v->grabBuffer[i] = static_cast<unsigned char>((i * 13) % 247);
        QVERIFY(v->SaveReTrainImage(0));
        QVERIFY(v->gate->threads.isEmpty());
        QVERIFY(v->templateHeld(0, 0));
        QCOMPARE(v->templateImages[0][0], v->grabBuffer);
        QCOMPARE(QImage(v->cammerFolder(0) + QStringLiteral("/template0.bmp")).constBits()[641], v->grabBuffer[641]);
    }

    void reTrainImageBecomesTemplateZero_data()
    {
        QTest::addColumn<int>("camera");
        QTest::newRow("mono") << 0;
        QTest::newRow("colour") << 1;
    }
    void reTrainImageBecomesTemplateZero()
    {
        QFETCH(int, camera);
        auto v = view(camera);
        for (size_t i = 0; i < v->grabBuffer.size(); ++i)
            v->grabBuffer[i] = static_cast<unsigned char>((i * 7) % 251);
        v->templateUsed[1][0] = 1;
        const int count = v->templateCount[1];
        QVERIFY(v->SaveReTrainImage(1));
        QCOMPARE(v->judgedFrame, v->grabBuffer);
        QVERIFY(v->shown == CammerWidget::Shown::Grab);
        QCOMPARE(v->shownFrame(), v->grabBuffer);
        QCOMPARE(v->templateImages[1][0], v->grabBuffer);
        QCOMPARE(v->templateCount[1], count);
        const QString file = v->cammerFolder(1) + QStringLiteral("/template0.bmp");
        QVERIFY(file.endsWith(QStringLiteral("/cammer%1%2/template0.bmp").arg(camera + 1).arg(2)));
        QImage img(file);
        QVERIFY(!img.isNull());
        QCOMPARE(img.size(), QSize(kW, kH));
        if (camera == 0) {
            QCOMPARE(img.format(), QImage::Format_Indexed8);
            QCOMPARE(img.colorTable().value(77), qRgb(77, 77, 77));
            for (int y : {0, 1, 239, 479})
                QCOMPARE(QByteArray(reinterpret_cast<const char*>(img.constScanLine(y)), kW),
                         QByteArray(reinterpret_cast<const char*>(v->grabBuffer.data() + y * kW), kW));
        } else {
            img = img.convertToFormat(QImage::Format_RGB32);
            for (int y : {0, 333, 479}) {
                const auto* row = reinterpret_cast<const quint32*>(img.constScanLine(y));
                const auto* src = reinterpret_cast<const quint32*>(v->grabBuffer.data()) + y * kW;
                for (int x = 0; x < kW; x += 37)
                    QCOMPARE(row[x] & 0xFFFFFFu, src[x] & 0xFFFFFFu);
            }
        }
    }

    void failedReTrainWriteIsReported()
    {
        auto v = view(0);
        // a plain file where the template folder should be
        const QString folder = v->cammerFolder(0);
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        std::fill(v->grabBuffer.begin(), v->grabBuffer.end(), 9);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("re-train picture not saved")));
        QVERIFY(!v->SaveReTrainImage(0));
        QCOMPARE(m_rig.host.warnings.size(), 1);
        QVERIFY(m_rig.host.warnings.first().contains(QStringLiteral("template0.bmp")));
        QCOMPARE(int(v->templateImages[0][0][100]), 9); // the template in memory is replaced all the same
        QFile::remove(folder);
    }
};

QTEST_MAIN(TestViewPaint)
#include "tst_viewpaint.moc"
