#pragma once
// Fixture of the camera-view tests: a private folder with the simulated
// camera plug-in, a parameter database, the live settings, the screen size,
// and a host that records what the view asks of the main window and the
// editor panel instead of showing message boxes.

#include "cammerwidget.h"

#include "../camera/camtestutil.h"
#include "cameramanager.h"
#include "cammersingleton.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QDir>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

class RecordingHost : public CammerViewHost
{
public:
    QStringList warnings;
    QStringList questions;
    bool answer = true;
    QList<QPair<int, bool>> ends;
    std::function<void(int, bool)> onEnd;

    void warn(const QString& text, bool modal) override
    {
        Q_UNUSED(modal)
        warnings << text;
    }
    bool ask(const QString& text) override
    {
        questions << text;
        return answer;
    }
    void endDrawing(int shape, bool freeHand) override
    {
        CammerViewHost::endDrawing(shape, freeHand);
        ends << qMakePair(shape, freeHand);
        if (onEnd)
            onEnd(shape, freeHand);
    }
};

class ViewRig
{
public:
    QTemporaryDir dir;
    QString oldCwd;
    WizardPara para;
    WizardPara bak;
    RecordingHost host;
    std::unique_ptr<MainGlobalsScope> globals;

    // cameras: entries of the virtual plug-in's camera list.
    bool setUp(const QJsonArray& cameras, int screenW, int screenH)
    {
        if (!dir.isValid())
            return false;
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        fillLanStrTable();
        gLan = 1;
        para = WizardPara();
        bak = WizardPara();
        gpWPara = &para;
        gpWParaBak = &bak;
        globals.reset(new MainGlobalsScope(screenW, screenH, 3));
        gDNum = 2;
        gSource = -1;
        QJsonObject config{{"virtual", QJsonObject{{"kind", 0},
                                                   {"control", dir.filePath(QStringLiteral("simcam.sock"))},
                                                   {"journal", QString()},
                                                   {"cameras", cameras}}}};
        camtest::makePluginFolder(dir.path(), {QStringLiteral("virtual")}, config);
        CameraManager::getInstance()->setApplicationFolder(dir.path());
        CameraManager::getInstance()->loadPlugins();
        if (CameraManager::getInstance()->plugins().size() != 1)
            return false;
        QSqlDatabase& db = ParameterManager::getInstance()->paramDB();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("viewrigDB"));
        db.setDatabaseName(dir.filePath(QStringLiteral("PARAM.db")));
        if (!db.open())
            return false;
        CammerWidget::setTemplateRoot(dir.path());
        CammerWidget::setHost(&host);
        return true;
    }

    void tearDown()
    {
        CammerWidget::setHost(nullptr);
        CammerWidget::setClock(nullptr);
        QDir::setCurrent(oldCwd);
    }

    _cameraInfo info(int k)
    {
        for (CameraInterface* p : CameraManager::getInstance()->plugins()) {
            const QVector<_cameraInfo> infos = p->EnumCameras();
            if (k < infos.size())
                return infos[k];
        }
        return _cameraInfo();
    }

    // Settings and host back to a plain state between test functions.
    void reset()
    {
        para = WizardPara();
        bak = WizardPara();
        gDNum = 2;
        gSource = -1;
        gCurrentDetect = 0;
        gisTempAlarm = 0;
        gDrawHint = 0;
        gTempTime.clear();
        host.warnings.clear();
        host.questions.clear();
        host.answer = true;
        host.ends.clear();
        host.onEnd = nullptr;
        host.m_screenState = 0;
        host.m_runState = 1;
        host.m_curDetect = 0;
        host.m_editDetect = -1;
        host.m_shownView = 8;
        host.m_numCamera = 8;
        host.m_zoomOffsetX = host.m_zoomOffsetY = 0.0;
        host.m_zoomScale = 1.0;
        host.m_showTimerActive = false;
        for (int i = 0; i < 8; ++i) {
            host.m_delayActive[i] = false;
            host.m_remainingDelay[i] = 0.0f;
            host.m_recheckLeft[i] = 0;
            for (int j = 0; j < 8; ++j)
                host.m_imageState[i][j] = 0;
        }
        host.m_recheckPending = false;
        host.m_safeDoorDetect = false;
        host.m_drawShape = DRAW_SHAPE_NONE;
        host.m_freeHand = false;
        host.m_copyArea = false;
        host.m_drawingActive = false;
        host.m_readout = 0;
        host.m_pictureCount = 0;
        host.m_picture = QImage();
        host.m_dragPoint = host.m_zoomAnchor = QPoint();
        host.m_editorCamera = -1;
        host.m_pointerPresses = host.m_polygonStarts = host.m_hintTimerStarts = 0;
        host.m_lastPan = QPoint(-1, -1);
        host.m_lastEndShape = -1;
        CammerWidget::setClock(nullptr);
    }
};

// A plain grey or colour frame shown as the view's live frame.
inline void fillDisplay(CammerWidget& v, unsigned char grey)
{
    std::fill(v.grabBuffer.begin(), v.grabBuffer.end(), grey);
    v.showFrame(false);
}

// Adds a rectangle ROI (screen coordinates) to a store, with its geometry.
inline int addRectRoi(CammerWidget& v, CammerSingleton& s, int d, QRect screen, int func = 0)
{
    const int r = s.roiCount[d];
    s.shapeKind[d][r] = ROI_KIND_RECT;
    s.rects[d][r] = ClustomRect();
    s.rects[d][r].rect = screen;
    s.rects[d][r].setShowA(v.imageSW, v.imageSH);
    s.rects[d][r].setImageRect();
    s.funcType[d][r] = func;
    s.roiCount[d] = r + 1;
    const cv::Mat m = s.rects[d][r].UpdateMask();
    if (&s == v.editSet.get())
        v.editMasks[d][r] = m;
    else
        v.savedMasks[d][r] = m;
    return r;
}

inline int addCircleRoi(CammerWidget& v, CammerSingleton& s, int d, int cx, int cy, int radius, int func = 0)
{
    const int r = s.roiCount[d];
    s.shapeKind[d][r] = ROI_KIND_CIRCLE;
    Circle c;
    c.centerX = cx;
    c.centerY = cy;
    c.radius = radius;
    c.UpdateRect();
    c.setShowA(v.imageSW, v.imageSH);
    c.setImageRect();
    s.circles[d][r] = c;
    s.funcType[d][r] = func;
    s.roiCount[d] = r + 1;
    const cv::Mat m = c.UpdateMask();
    if (&s == v.editSet.get())
        v.editMasks[d][r] = m;
    else
        v.savedMasks[d][r] = m;
    return r;
}

inline int addPolygonRoi(CammerWidget& v, CammerSingleton& s, int d, QVector<QPoint> pts, int func = 0)
{
    const int r = s.roiCount[d];
    s.shapeKind[d][r] = ROI_KIND_POLYGON;
    s.setPolygon(d, r, RePolygon(pts.size(), pts.data()));
    s.editPolygon(d, r).setShowA(v.imageSW, v.imageSH);
    s.editPolygon(d, r).setImageRect();
    s.funcType[d][r] = func;
    s.roiCount[d] = r + 1;
    const cv::Mat m = s.polygon(d, r).UpdateMask();
    if (&s == v.editSet.get())
        v.editMasks[d][r] = m;
    else
        v.savedMasks[d][r] = m;
    return r;
}

inline quint32 rgbAt(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFFu;
}
