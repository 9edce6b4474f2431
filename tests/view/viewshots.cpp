// Screenshots of a camera view for looking at (not a test): a frame of the
// simulated camera with one ROI of every function type, three of them
// failed, on the alarm screen; the template page with the parameter panel of
// a selected ROI; and the alarm picture rendered for the writer.
//
//   xvfb-run -s "-screen 0 1920x1080x24" viewshots <folder> <language: 0 Chinese, 1 English>

#include "viewrig.h"

#include "appresources.h"
#include "failimages.h"
#include "roiparampack.h"
#include "viewmarks.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTranslator>

#include <cstdio>

namespace {
constexpr int kW = 1920;
constexpr int kH = 1080;

void addRoi(CammerWidget& v, CammerSingleton& s, int t)
{
    const int col = t % 4, row = t / 4;
    const QRect box(QPoint(80 + col * 460, 170 + row * 300), QSize(360, 210));
    int r = 0;
    switch (t % 3) {
    case 0:
        r = addRectRoi(v, s, 0, box, t);
        break;
    case 1:
        r = addCircleRoi(v, s, 0, box.center().x(), box.center().y(), 100, t);
        s.circles[0][r].innerRadius = 40;
        s.circles[0][r].UpdateRect();
        break;
    default:
        r = addPolygonRoi(v, s, 0,
                          {box.topLeft(), QPoint(box.right(), box.top() + 40), box.bottomRight(),
                           QPoint(box.left() + 120, box.bottom() - 30)},
                          t);
        break;
    }
    int p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    roiparam::initialParams(t, p1, p2, p3, p4, liveSettings());
    s.paramA[0][r] = p1;
    s.paramB[0][r] = p2;
    s.paramC[0][r] = p3;
    s.paramD[0][r] = p4;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: viewshots <folder> <language>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int lan = atoi(argv[2]);
    QDir().mkpath(out);
    ViewRig rig;
    const QJsonArray cams{QJsonObject{{"serial", "SHOT0001"}, {"width", kW}, {"height", kH}, {"kind", 1}, {"fps", 25}}};
    if (!rig.setUp(cams, kW, kH))
        return 1;
    rig.reset();
    // the install folder's pictures (slider tracks, buttons)
    QDir().mkpath(rig.dir.filePath(QStringLiteral("images")));
    for (const QFileInfo& f : QDir(QStringLiteral(VIEWSHOTS_IMAGES_DIR)).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), rig.dir.filePath(QStringLiteral("images/") + f.fileName()));
    gLan = lan;
    gFontfamily = QStringLiteral("WenQuanYi Zen Hei");
    QTranslator translator;
    if (lan == 1 && translator.load(QStringLiteral(VIEWSHOTS_QM_DIR "/trans_en_US.qm")))
        app.installTranslator(&translator);
    WizardPara& st = rig.para;
    st.isColors[0] = 1;
    st.isUseTempMatch = st.isUseThreshold = st.isUseIngore = st.isUseFindShape = st.isUseBlackArea = 1;
    st.isUseWhiteArea = st.isUseSURF = st.isUseWhiteNumber = st.isUseBlackNumber = st.isUseColorSpot = 1;
    st.isUseAiDiff = st.isUseTemperature = 1;
    st.defect_areaMin = 50;
    st.defect_minWH = 5;
    st.defectSensitivity = 45;
    st.defectArea = 100;

    CammerWidget v(nullptr, 0, rig.info(0));
    if (!v.isOpen)
        return 1;
    gSource = 1;
    QElapsedTimer waited;
    waited.start();
    while (!v.UpdateImage() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    for (int t = 0; t < 12; ++t) {
        addRoi(v, *v.savedSet, t);
        v.roiValue[0][t] = 10 * t + 3;
    }
    // three failed ROIs with failure points and rectangles
    for (int t : {0, 4, 9}) {
        v.roiOK[0][t] = 0;
        bool known = false;
        const QRect box = viewmarks::roiImageRect(*v.savedSet, 0, t, &known);
        const QRect spot(box.center() - QPoint(30, 20), QSize(60, 40));
        for (int y = spot.top(); y <= spot.bottom(); ++y)
            for (int x = spot.left(); x <= spot.right(); ++x)
                if ((x - spot.center().x()) * (x - spot.center().x()) + 2 * (y - spot.center().y()) * (y - spot.center().y()) < 500)
                    v.alarmPointMask[static_cast<size_t>(y) * kW + x] = 255;
        v.failRects[0][t][0][0] = 1;
        int* f = v.failRects[0][t][1];
        f[0] = spot.left();
        f[1] = spot.top();
        f[2] = spot.right() + 1;
        f[3] = spot.bottom() + 1;
    }
    // ignore points over one ROI
    std::vector<unsigned char>& ignore = v.ignoreMaskOf(0);
    for (int y = 500; y < 540; ++y)
        for (int x = 600; x < 700; x += 2)
            ignore[static_cast<size_t>(y) * kW + x] = 255;
    v.setPassed(false);
    v.blinkPhase = 0;
    v.fps = 25;
    gAllCycleNum[0] = 1234;
    gFailCycleNum[0] = 7;
    rig.host.m_numCamera = 1;
    rig.host.m_shownView = 0;
    rig.host.m_screenState = 2;
    rig.host.m_showTimerActive = true;
    rig.host.m_delayActive[0] = true;
    rig.host.m_remainingDelay[0] = 1.5f;
    st.curGroupName = QStringLiteral("mould-A17");
    v.resize(kW, kH);
    v.show();
    QCoreApplication::processEvents();
    const QString tag = lan == 0 ? QStringLiteral("zh") : QStringLiteral("en");
    v.grab().save(out + QStringLiteral("/view_alarm_%1.png").arg(tag));

    // the alarm picture as the writer gets it
    v.judgedFrame = v.grabBuffer;
    v.SaveFailImage(0, 0);
    {
        QMutexLocker lock(pMutexSaveFail);
        QImage(gpFailImage[failImageIndex(0, 0, 0)], kW, kH, kW * 4, QImage::Format_RGB32)
            .copy()
            .save(out + QStringLiteral("/failimage_%1.png").arg(tag));
    }

    // the template page with a selected colour-spot ROI and its panel
    *v.editSet = *v.savedSet;
    for (int r = 0; r < 12; ++r)
        v.editMasks[0][r] = v.savedMasks[0][r];
    gSource = 0;
    rig.host.m_screenState = 0;
    rig.host.m_delayActive[0] = false;
    v.testPreview = false;
    gTempTime = QStringLiteral("2024-05-06 07.08.09");
    v.setCurRoi(9);
    v.editSet->rects[0][9].SetSelected(true);
    v.ShowHideROIPara();
    v.updateSyncROIText(0);
    QCoreApplication::processEvents();
    v.grab().save(out + QStringLiteral("/view_template_%1.png").arg(tag));
    std::printf("screenshots in %s\n", qPrintable(out));
    rig.tearDown();
    return 0;
}
