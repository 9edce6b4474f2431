#pragma once
// A camera view with its saved parameter set and recogniser, without widgets.

#include "cammerrecongnize.h"
#include "cammersingleton.h"
#include "cammerviewdata.h"
#include "mainglobals.h"
#include "miscfunc.h"
#include "wizardpara.h"

#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStringList>

#include <cstring>
#include <memory>

// The generated feature network of the AI defect tests.
inline QString testAiModelSource()
{
    return qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/tests/recog/zel_ai_diff.onnx");
}

// Puts the network where the engine loads it from: "model" in the current
// directory (a scratch one).
inline bool installTestAiModel()
{
    return QDir().mkpath(QStringLiteral("model")) &&
           QFile::copy(testAiModelSource(), QStringLiteral("model/zel_ai_diff.onnx"));
}

// A 3-channel picture (blue, green, red) in the cameras' 4-byte frame layout:
// blue, green, red, 0.
inline cv::Mat cameraLayout(const cv::Mat& bgr)
{
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    std::vector<cv::Mat> ch;
    cv::split(bgra, ch);
    ch[3].setTo(0);
    cv::merge(ch, bgra);
    return bgra;
}

// The view as the infrared camera fills it: the temperature of a ROI comes from the camera.
class TestView : public CammerViewData
{
public:
    using CammerViewData::CammerViewData;
    int IRCameraGetTemperature(int detect, int roi) override
    {
        ++temperatureCalls;
        return temperature + 0 * (detect + roi);
    }
    void requestUpdate() override { ++repaints; }
    int temperature = 0;
    int temperatureCalls = 0;
    int repaints = 0;
};

struct RecogRig
{
    RecogRig(int w, int h, bool colour = false, int tempNum = 10)
        : globals(w, h, tempNum, 1), oldPara(gpWPara)
    {
        gpWPara = &para;
        // the settings' range-checked defaults that the engine reads
        para.cannyT = 8000;
        para.defect_minWH = 1;
        para.defect_areaMin = 0;
        para.minSpot = 1;
        para.numTemp = tempNum;
        view.setFrameFormat(w, h, colour);
        view.createStores();
        CammerRecong::setRecordSink([this](const QString& text, const QString& type) {
            records << text + QStringLiteral(" [") + type + QStringLiteral("]");
        });
        CammerRecong::setResultPublisher(nullptr);
        CammerRecong::localResultCache().clear();
    }
    ~RecogRig()
    {
        recog.reset();
        CammerRecong::setRecordSink(nullptr);
        gpWPara = oldPara;
    }
    CammerSingleton* p() { return view.savedParams.get(); }

    // A rectangle ROI of exactly w x h image pixels at (x, y); returns its index.
    int addRect(int d, int type, int x, int y, int w, int h, int a = 0, int b = 0, int c = 0, int dd = 0)
    {
        CammerSingleton* s = p();
        const int r = s->roiCount[d]++;
        s->shapeKind[d][r] = ROI_KIND_RECT;
        s->funcType[d][r] = type;
        s->SetRoiInfo(d, r, QJsonArray{x, y, w - 1, h - 1});
        s->paramA[d][r] = a;
        s->paramB[d][r] = b;
        s->paramC[d][r] = c;
        s->paramD[d][r] = dd;
        return r;
    }
    // A ring ROI (centre, inner and outer radius in image pixels); returns its index.
    int addRing(int d, int type, int cx, int cy, int inner, int outer)
    {
        CammerSingleton* s = p();
        const int r = s->roiCount[d]++;
        s->shapeKind[d][r] = ROI_KIND_CIRCLE;
        s->funcType[d][r] = type;
        s->SetRoiInfo(d, r, QJsonArray{cx, cy, inner, outer});
        return r;
    }
    // The ROI editor's working copy becomes the saved set (the editor's start).
    void syncEdit()
    {
        *view.editParams = *p();
        for (int d = 0; d < 8; ++d)
            for (int i = 0; i < p()->roiCount[d]; ++i)
                view.editRoiMasks[d][i] = view.roiMasks[d][i];
    }

    cv::Mat plane(std::vector<unsigned char>& buf) { return cv::Mat(view.imageHeight, view.imageWidth, view.isColorCamera ? CV_8UC4 : CV_8UC1, buf.data()); }
    void setTemplate(int d, int slot, const cv::Mat& img)
    {
        img.copyTo(plane(view.templateImages[d][size_t(slot)]));
        view.templateUsed[d][size_t(slot)] = 1;
    }
    void setFrame(const cv::Mat& img)
    {
        img.copyTo(plane(view.grabFrame));
        img.copyTo(plane(view.algoFrame));
    }
    CammerRecong& recogniser()
    {
        if (!recog)
            recog.reset(new CammerRecong(p(), &view));
        return *recog;
    }
    QVector<cv::Rect> failRects(int d, int r) const
    {
        QVector<cv::Rect> out;
        for (int i = 1; i <= view.failRects[d][r][0][0]; ++i) {
            const int* e = view.failRects[d][r][i];
            out << cv::Rect(e[0], e[1], e[2] - e[0], e[3] - e[1]);
        }
        return out;
    }

    MainGlobalsScope globals;
    WizardPara para;
    WizardPara* oldPara;
    TestView view{0};
    std::unique_ptr<CammerRecong> recog;
    QStringList records;
};
