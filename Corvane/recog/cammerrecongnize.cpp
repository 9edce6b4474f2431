#include "cammerrecongnize.h"

#include "cammersingleton.h"
#include "cammerviewdata.h"
#include "mainglobals.h"
#include "miscfunc.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <opencv2/core/cuda.hpp>
#include <opencv2/imgproc.hpp>

#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

const char* const CammerRecong::kAiOutputNames[4] = {
    "onnx_node!/features/denseblock1/Concat",
    "onnx_node!/features/denseblock2/Concat",
    "onnx_node!/features/denseblock3/Concat",
    "onnx_node!/features/denseblock4/Concat",
};
const char* const CammerRecong::kAiModelPath = "./model/zel_ai_diff.onnx";

namespace {

CammerRecong::RecordSink& recordSink()
{
    static CammerRecong::RecordSink sink;
    return sink;
}

CammerRecong::ResultPublisher& resultPublisher()
{
    static CammerRecong::ResultPublisher publisher;
    return publisher;
}

bool validDetect(int d) { return d >= 0 && d < 8; }

// The check mask of a detect that ignores nothing: one all-255 plane per
// frame size, shared by every such detect of every camera instead of a
// frame's worth each. Only ever read once handed out.
cv::Mat everyPixelChecked(int w, int h)
{
    static QMutex mutex;
    static std::map<std::pair<int, int>, cv::Mat> planes;
    QMutexLocker lock(&mutex);
    cv::Mat& plane = planes[{w, h}];
    if (plane.empty())
        plane = cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
    return plane;
}

// The k x k ellipse of the opening (k below 1 counts as 1). A disc whose radius
// reaches past the box's corners from every pixel gives the same opening as any
// larger one (all of a full mask, nothing of any other), so a huge stored size is
// capped there instead of allocating an element of k x k.
cv::Mat openingElement(int k, cv::Size box)
{
    const long long cap = 2LL * (box.width + box.height) + 1;
    const int ks = int(std::clamp<long long>(k, 1, std::max(1LL, cap)));
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(ks, ks));
}

// Disjoint rectangles that together cover the part of `frame` inside any of
// the boxes, each pixel once however the boxes overlap: the boxes cut the
// frame into bands of rows, and each band's spans are merged.
std::vector<cv::Rect> coveredArea(const std::vector<cv::Rect>& boxes, cv::Rect frame)
{
    std::vector<cv::Rect> inside;
    std::vector<int> cuts;
    for (const cv::Rect& b : boxes) {
        const cv::Rect c = b & frame;
        if (c.empty())
            continue;
        inside.push_back(c);
        cuts.push_back(c.y);
        cuts.push_back(c.y + c.height);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<cv::Rect> area;
    std::vector<std::pair<int, int>> spans;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int top = cuts[i], bottom = cuts[i + 1];
        spans.clear();
        for (const cv::Rect& c : inside)
            if (c.y <= top && c.y + c.height >= bottom)
                spans.emplace_back(c.x, c.x + c.width);
        std::sort(spans.begin(), spans.end());
        for (size_t j = 0; j < spans.size();) {
            int right = spans[j].second;
            size_t next = j + 1;
            while (next < spans.size() && spans[next].first <= right)
                right = std::max(right, spans[next++].second);
            area.emplace_back(spans[j].first, top, right - spans[j].first, bottom - top);
            j = next;
        }
    }
    return area;
}

// One row's run of pixels to convert: frame row y, columns x .. x + width - 1.
struct RowRun {
    int y, x, width;
};

int low16(int v) { return v & 0xFFFF; }
int high16(int v) { return int((unsigned(v) >> 16) & 0xFFFF); }
int signed16(int v) { return int(int16_t(uint16_t(v & 0xFFFF))); }


}  // namespace

// The working images of one ROI evaluation.
struct CammerRecong::RoiWork {
    cv::Rect box;
    cv::Mat roiImage;   // view into the work image
    cv::Mat colour;     // view into the colour frame (colour cameras), else empty
    cv::Mat shapeMask;
    cv::Mat effMask;
    cv::Mat result;
    cv::Mat opened;
};

CammerRecong::CammerRecong(CammerSingleton* p, CammerViewData* v) : params(p), view(v)
{
    for (int d = 0; d < 8; ++d) {
        refNorm[d] = 0;
        shapeCenterX[d] = 0;
        shapeCenterY[d] = 0;
        searchRect[d] = cv::Rect(0, 0, 0, 0);
        for (int r = 0; r < 100; ++r)
            aiInputSize[d][r] = cv::Size(0, 0);
    }
    for (int d = 0; d < 8; ++d) {
        if (liveSettings().detectEnable[d]) {
            CreateShape(d);
            VarTrain(d);
        }
    }
}

CammerRecong::~CammerRecong() = default;

void CammerRecong::setRecordSink(RecordSink sink)
{
    recordSink() = std::move(sink);
}

void CammerRecong::setResultPublisher(ResultPublisher publisher)
{
    resultPublisher() = std::move(publisher);
}

CammerRecong::RecordSink CammerRecong::recordSinkInUse()
{
    return recordSink();
}

CammerRecong::ResultPublisher CammerRecong::resultPublisherInUse()
{
    return resultPublisher();
}

QMap<QString, param_roi>& CammerRecong::localResultCache()
{
    static QMap<QString, param_roi> cache;
    return cache;
}

cv::Mat CammerRecong::workPlane(unsigned char* frame)
{
    return workPlane(frame, {cv::Rect(0, 0, view->imageWidth, view->imageHeight)});
}

// The frame's plane in the view's plane buffer, converted only inside the
// areas: the rest of the buffer keeps what it held.
cv::Mat CammerRecong::workPlane(unsigned char* frame, const std::vector<cv::Rect>& areas)
{
    const int W = view->imageWidth, H = view->imageHeight;
    if (!view->isColorCamera)
        return cv::Mat(H, W, CV_8UC1, frame);
    if (view->planeBuffer.size() < size_t(view->pixelCount))
        view->planeBuffer.assign(size_t(view->pixelCount), 0);
    cv::Mat plane(H, W, CV_8UC1, view->planeBuffer.data());
    convertColour(frame, coveredArea(areas, cv::Rect(0, 0, W, H)), plane, cv::Point(0, 0));
    return plane;
}

// The work plane of an area of the frame alone, in an image of its own.
cv::Mat CammerRecong::workPlaneOf(unsigned char* frame, cv::Rect area)
{
    if (!view->isColorCamera)
        return cv::Mat(view->imageHeight, view->imageWidth, CV_8UC1, frame)(area).clone();
    cv::Mat plane(area.size(), CV_8UC1);
    convertColour(frame, {area}, plane, area.tl());
    return plane;
}

// Grey or hue of each pixel of the areas (disjoint, inside the frame) into
// `plane`, whose pixel (0, 0) is the frame's pixel `origin`. The rows go in
// bands of about equal pixel counts to the OpenMP threads this thread may use
// (one pixel's value does not depend on the others, so the bands give the
// whole areas' values).
void CammerRecong::convertColour(unsigned char* frame, const std::vector<cv::Rect>& areas, cv::Mat& plane,
                                 cv::Point origin) const
{
    const int W = view->imageWidth;
    const bool grey = gisGrayHue != 0;
    std::vector<RowRun> runs;
    long long pixels = 0;
    for (const cv::Rect& a : areas) {
        for (int y = a.y; y < a.y + a.height; ++y)
            runs.push_back({y, a.x, a.width});
        pixels += a.area();
    }
    if (runs.empty())
        return;
    const int bands = int(std::max(1LL, std::min<long long>(omp_get_max_threads(), pixels / (64LL * std::max(1, W)))));
    // first[b]: the first run of band b
    std::vector<size_t> first(size_t(bands) + 1, runs.size());
    long long done = 0;
    for (size_t i = 0, b = 0; i < runs.size() && b < size_t(bands); ++i) {
        while (b < size_t(bands) && done >= pixels * (long long)b / bands)
            first[b++] = i;
        done += runs[i].width;
    }
#pragma omp parallel for schedule(static) num_threads(bands)
    for (int b = 0; b < bands; ++b) {
        for (size_t i = first[size_t(b)]; i < first[size_t(b) + 1]; ++i) {
            const RowRun& run = runs[i];
            int* from = reinterpret_cast<int*>(frame) + size_t(run.y) * size_t(W) + size_t(run.x);
            uchar* to = plane.ptr<uchar>(run.y - origin.y) + (run.x - origin.x);
            if (grey)
                RGBA2Gray(to, from, run.width, 1);
            else
                RGBA2Hue(to, from, run.width, 1);
        }
    }
}

cv::Rect CammerRecong::roiBox(const CammerSingleton* p, int d, int r) const
{
    QRect q;
    if (p->shapeKind[d][r] == ROI_KIND_RECT)
        q = p->rects[d][r].imageRect;
    else if (p->shapeKind[d][r] == ROI_KIND_CIRCLE)
        q = p->circles[d][r].imageRect;
    else
        q = p->polygon(d, r).imageRect;
    return cv::Rect(q.left(), q.top(), q.right() - q.left() + 1, q.bottom() - q.top() + 1);
}

void CammerRecong::reportError(int detect, int code)
{
    view->detectOK = 0;
    const QString text = QStringLiteral("REG RUN ERROR = %1, %2, %3").arg(view->cameraIndex).arg(detect).arg(code);
    qWarning().noquote() << text;
    if (recordSink())
        recordSink()(text, QStringLiteral("info"));
    else
        ParameterManager::getInstance()->PostRunRecord({text}, QStringLiteral("info"));
}

// ---------------------------------------------------------------------------------
// Training

void CammerRecong::CreateShape(int d)
{
    const WizardPara& s = liveSettings();
    if (!s.isFindShape || !validDetect(d) || !params || !view)
        return;
    const int W = view->imageWidth, H = view->imageHeight;
    std::vector<unsigned char> read;
    const unsigned char* reference = W > 0 && H > 0 ? view->templatePixels(d, 0, read) : nullptr;
    if (!reference)
        return;
    try {
        cv::Rect tr;
        cv::Mat tmask;
        for (int r = 0; r < std::min(params->roiCount[d], 100); ++r) {
            if (params->funcType[d][r] == FUNC_POSITION) {
                tr = roiBox(params, d, r);
                tmask = view->roiMasks[d][r];
                break;
            }
        }
        const cv::Rect frame(0, 0, W, H);
        if (tr.width <= 0 || tr.height <= 0 || (tr & frame) != tr || tmask.size() != tr.size()) {
            tr = cv::Rect(W / 4, H / 4, 3 * W / 4, 3 * H / 4);
            tmask = cv::Mat(tr.size(), CV_8UC1, cv::Scalar(255));
        }
        shapeCenterX[d] = tr.x + tr.width / 2;
        shapeCenterY[d] = tr.y + tr.height / 2;
        const cv::Mat plane = workPlane(const_cast<unsigned char*>(reference));
        const cv::Mat templ = plane(tr);

        const int c = s.cannyT;
        int level = 10, layers = s.zoomLayers;
        PositionEdgeLevel(c, s.zoomLayers, &level, &layers);
        shapeFinder[d].CreateShape(templ, 0.0, 0, s.angle, shapeCenterX[d], shapeCenterY[d], false, level,
                                   tmask, s.accuracy, layers);
        shapeFinder[d].SetThreadBudget(m_threadBudget);
        const cv::Rect grown(tr.x - c, tr.y - c, tr.width + 2 * c, tr.height + 2 * c);
        const cv::Rect area = grown & frame;
        searchRect[d] = area.empty() ? cv::Rect(0, 0, 0, 0) : area;
    } catch (const std::exception& e) {
        qWarning() << "position template of detect" << d << "not built:" << e.what();
    }
}

void CammerRecong::PositionEdgeLevel(int cannyT, int zoomLayers, int* level, int* layers)
{
    *level = 10;
    *layers = zoomLayers;
    if (cannyT == 5000) {
        *level = 255;
        if (zoomLayers == 0)
            *layers = 10;
    } else if (cannyT >= 7001 && cannyT <= 7254) {
        *level = cannyT - 7000;
    }
}

void CammerRecong::VarTrain(int d)
{
    if (!validDetect(d) || !params || !view)
        return;
    for (int r = 0; r < 100; ++r) {
        if (grayMatch[d][r].IsValid())
            grayMatch[d][r].Clear();
        if (surf[d][r].IsValid())
            surf[d][r].Clear();
    }
    const int W = view->imageWidth, H = view->imageHeight;
    const std::vector<unsigned char>& ignore = view->ignoreMasks[d];
    if (W <= 0 || H <= 0 || (!ignore.empty() && ignore.size() < size_t(view->pixelCount))) {
        // No frame to train on (or a mask of an earlier frame format): the detect
        // counts as untrained, not as trained for an earlier frame format.
        checkMask[d].release();
        return;
    }
    buildCheckMask(d);
    const QString caption = QStringLiteral("%1号相机 %2号检测").arg(view->cameraIndex + 1).arg(d + 1);
    QElapsedTimer timer;
    timer.start();
    std::vector<int> rois = createMatchers(d, caption);
    addTemplates(d, rois, caption);
    for (int r : rois)
        trainMatcher(d, r, caption);
    qInfo().noquote() << caption << "初始化结束, 运行时间" << timer.elapsed();
}

// 255 where the detect is checked: not an ignore point and not inside an ignore ROI.
void CammerRecong::buildCheckMask(int d)
{
    const int W = view->imageWidth, H = view->imageHeight;
    // The old mask may be the shared plane: never write into it.
    checkMask[d].release();
    if (view->ignoreMasks[d].empty())
        checkMask[d] = cv::Mat::zeros(H, W, CV_8UC1); // no point ignored
    else
        cv::compare(cv::Mat(H, W, CV_8UC1, view->ignoreMasks[d].data()), 0, checkMask[d], cv::CMP_NE);
    const cv::Rect frame(0, 0, W, H);
    for (int r = 0; r < std::clamp(params->roiCount[d], 0, 100); ++r) {
        if (params->funcType[d][r] != FUNC_IGNORE)
            continue;
        const cv::Rect box = roiBox(params, d, r);
        if (box.width < 1 || box.height < 1 || (box & frame) != box)
            continue;
        const cv::Mat& m = view->roiMasks[d][r];
        if (m.size() == box.size() && m.type() == CV_8UC1)
            m.copyTo(checkMask[d](box));
    }
    cv::bitwise_not(checkMask[d], checkMask[d]);
    if (cv::countNonZero(checkMask[d]) == W * H)
        checkMask[d] = everyPixelChecked(W, H);
}

std::vector<int> CammerRecong::usedTemplateSlots(int d) const
{
    std::vector<int> used;
    const int slotCount = std::min<int>(gTempNum, int(view->templateImages[d].size()));
    const int wanted = std::max(1, view->templateCount[d]);
    for (int slot = 0; slot < slotCount && int(used.size()) < wanted; ++slot) {
        if (slot >= int(view->templateUsed[d].size()) || !view->templateUsed[d][size_t(slot)] ||
            !view->hasTemplate(d, slot))
            continue;
        used.push_back(slot);
    }
    return used;
}

// Prepares the matcher of every ROI that learns from the templates; returns those
// ready for their templates.
std::vector<int> CammerRecong::createMatchers(int d, const QString& caption)
{
    const WizardPara& s = liveSettings();
    const cv::Rect frame(0, 0, view->imageWidth, view->imageHeight);
    std::vector<int> ready;
    for (int r = 0; r < std::clamp(params->roiCount[d], 0, 100); ++r) {
        const int type = params->funcType[d][r];
        if (type != FUNC_DEFECT && type != FUNC_SIMILARITY && type != FUNC_AI_DEFECT)
            continue;
        if (type == FUNC_AI_DEFECT && !s.isSupportAI())
            continue;
        const cv::Rect box = roiBox(params, d, r);
        if (box.width < 1 || box.height < 1)
            continue;
        const cv::Mat& shape = view->roiMasks[d][r];
        if ((box & frame) != box || shape.size() != box.size() || shape.type() != CV_8UC1) {
            qWarning() << caption << "ROI" << r << "does not fit the frame; not trained";
            continue;
        }
        try {
            cv::Mat eff;
            cv::bitwise_and(shape, checkMask[d](box), eff);
            if (type == FUNC_SIMILARITY) {
                surf[d][r].Create(box.width, box.height, eff.clone());
            } else if (type == FUNC_AI_DEFECT) {
                loadAiModel();
                const int k = high16(params->paramC[d][r]);
                aiInputSize[d][r] = k ? cv::Size(box.width / k / 32 * 32, box.height / k / 32 * 32) : cv::Size(320, 320);
                aiTemplateFeatures[d][r].clear();
            } else {
                grayMatch[d][r].Create(box.width, box.height, eff, s.isDefectCannyIngore);
            }
            ready.push_back(r);
        } catch (const std::exception& e) {
            qWarning() << caption << "ROI" << r << "not trained:" << e.what();
        }
    }
    return ready;
}

void CammerRecong::loadAiModel()
{
    if (!aiNet.empty())
        return;
    try {
        aiNet = cv::dnn::readNetFromONNX(kAiModelPath);
    } catch (const std::exception& e) {
        aiNet = cv::dnn::Net();
        qWarning() << "AI model" << kAiModelPath << "not loaded:" << e.what();
    }
}

// Each template frame is brought to the work plane once and given to every ROI,
// in slot order. A ROI that fails leaves the list untrained. The brightness
// reference is the last template visited, whatever ROIs the detect has.
void CammerRecong::addTemplates(int d, std::vector<int>& rois, const QString& caption)
{
    std::vector<unsigned char> read;
    for (int slot : usedTemplateSlots(d)) {
        const unsigned char* pixels = view->templatePixels(d, slot, read);
        if (!pixels) {
            qWarning() << caption << "template" << slot << "could not be read; not trained on";
            continue;
        }
        const cv::Mat plane = workPlane(const_cast<unsigned char*>(pixels));
        for (auto it = rois.begin(); it != rois.end();) {
            try {
                addTemplate(d, *it, plane);
                ++it;
            } catch (const std::exception& e) {
                qWarning() << caption << "ROI" << *it << "not trained:" << e.what();
                it = rois.erase(it);
            }
        }
        refNorm[d] = cv::norm(plane, cv::NORM_L2);
    }
}

void CammerRecong::addTemplate(int d, int r, const cv::Mat& plane)
{
    cv::Mat crop = plane(roiBox(params, d, r));
    switch (params->funcType[d][r]) {
    case FUNC_SIMILARITY:
        surf[d][r].AddTemp(crop.clone(), 1, 50, params->paramA[d][r]);
        break;
    case FUNC_DEFECT:
        grayMatch[d][r].AddTemp(crop);
        break;
    default: {
        AiFeatureMap f;
        if (inference_features(crop, low16(params->paramC[d][r]), aiInputSize[d][r], f) == 0)
            aiTemplateFeatures[d][r].push_back(std::move(f));
        break;
    }
    }
}

void CammerRecong::trainMatcher(int d, int r, const QString& caption)
{
    try {
        if (params->funcType[d][r] == FUNC_SIMILARITY)
            surf[d][r].Train(0, 0, 0, 0);
        else if (params->funcType[d][r] == FUNC_DEFECT)
            grayMatch[d][r].Train(params->paramA[d][r], liveSettings().diffAmpl, 100, 150);
    } catch (const std::exception& e) {
        qWarning() << caption << "ROI" << r << "not trained:" << e.what();
    }
}

// ---------------------------------------------------------------------------------
// Position correction

void CammerRecong::ShapeMatch()
{
    if (!view || !params)
        return;
    const int d = gRunDetect;
    if (!correctsPosition(d)) {
        copyFrameUnchanged();
        return;
    }
    const QString caption = QStringLiteral("%1号相机").arg(view->cameraIndex + 1);
    try {
        const cv::Rect sr = searchRect[d];
        cv::Mat search = workPlaneOf(view->grabFrame.data(), sr);
        QElapsedTimer timer;
        timer.start();
        int x = 0, y = 0;
        double score = 0, angle = 0;
        if (!shapeFinder[d].Find(search, 0, &x, &y, &score, &angle)) {
            qInfo().noquote() << caption << "运动校正失败，运行时间" << timer.elapsed();
            copyFrameUnchanged();
            return;
        }
        const cv::Point shift = frameShift(shapeFinder[d].lastShift(), sr.tl(), angle);
        moveFrame(d, shift, angle);
        qInfo().noquote() << caption << "运动校正成功, 运行时间" << timer.elapsed() << "x: " << shift.x
                          << "y: " << shift.y << "a: " << angle;
    } catch (const std::exception& e) {
        qWarning() << caption << "position correction failed:" << e.what();
        copyFrameUnchanged();
    }
}

bool CammerRecong::correctsPosition(int d) const
{
    return view && params && validDetect(d) && liveSettings().isFindShape && shapeFinder[d].IsValid() &&
           !searchRect[d].empty() && haveFrameBuffers();
}

bool CammerRecong::haveFrameBuffers() const
{
    const size_t bytes = size_t(std::max(0, view->frameBytes));
    return bytes && view->grabFrame.size() >= bytes && view->algoFrame.size() >= bytes;
}

void CammerRecong::copyFrameUnchanged()
{
    if (haveFrameBuffers())
        std::memcpy(view->algoFrame.data(), view->grabFrame.data(), size_t(view->frameBytes));
}

cv::Point CammerRecong::frameShift(cv::Point2d found, cv::Point searchOrigin, double angle)
{
    // The finder expresses the shift for a search image at the frame's origin;
    // move it by the search area's origin turned with the correction, and round
    // only the result.
    const double a = angle * CV_PI / 180.0;
    const double ox = std::cos(a) * searchOrigin.x + std::sin(a) * searchOrigin.y;
    const double oy = -std::sin(a) * searchOrigin.x + std::cos(a) * searchOrigin.y;
    return cv::Point(int(std::lround(found.x - ox)), int(std::lround(found.y - oy)));
}

void CammerRecong::moveFrame(int d, cv::Point shift, double angle)
{
    const int W = view->imageWidth, H = view->imageHeight;
    const cv::Mat frameImage(H, W, view->isColorCamera ? CV_8UC4 : CV_8UC1, view->grabFrame.data());
    cv::Mat out(H, W, frameImage.type(), view->algoFrame.data());
    if (angle == 0.0) {
        // A whole-pixel move: the same pixels TransformImage gives, without the warp.
        const cv::Rect to = cv::Rect(shift.x, shift.y, W, H) & cv::Rect(0, 0, W, H);
        out.setTo(cv::Scalar::all(0));
        if (!to.empty())
            frameImage(to - shift).copyTo(out(to));
        return;
    }
    // Warped straight into the view's buffer.
    TransformImage(frameImage, out, shift, cv::Point(shapeCenterX[d], shapeCenterY[d]), angle);
    if (out.data != view->algoFrame.data())
        copyFrameUnchanged();
}

void CammerRecong::setThreadBudget(int threads)
{
    m_threadBudget = std::max(0, threads);
    for (FindShape& f : shapeFinder)
        f.SetThreadBudget(m_threadBudget);
}

// ---------------------------------------------------------------------------------
// Evaluation

void CammerRecong::ThresholdFUNC(cv::Mat src, cv::Mat& dst, int lo, int hi)
{
    cv::Mat inv, a, b;
    cv::bitwise_not(src, inv);
    // 255 where 255 - pixel <= 255 - lo, i.e. pixel >= lo
    cv::threshold(inv, a, 255 - lo, 255, cv::THRESH_BINARY_INV);
    // 255 where pixel <= hi
    cv::threshold(src, b, hi, 255, cv::THRESH_BINARY_INV);
    cv::bitwise_and(a, b, dst);
}

int CammerRecong::fillResult(bool test, int d, int r, const CammerSingleton* p, RoiWork& w, int& k, int& score)
{
    const WizardPara& s = liveSettings();
    const int type = p->funcType[d][r];
    cv::Mat band;
    auto bandAnd = [&](const cv::Mat& img, int lo, int hi, cv::Mat& out) {
        ThresholdFUNC(img, band, lo, hi);
        cv::bitwise_and(band, w.effMask, out);
    };
    switch (type) {
    case FUNC_DEFECT:
        if (grayMatch[d][r].IsValid())
            grayMatch[d][r].Match(w.roiImage, w.result);
        k = s.isShowAll ? p->paramC[d][r] : s.defect_minWH;
        break;
    case FUNC_SPOT: {
        const int b0 = p->paramC[d][r] & 0xFF, b1 = (p->paramC[d][r] >> 8) & 0xFF;
        bandAnd(w.roiImage, std::min(b0, b1), std::max(b0, b1), w.result);
        k = s.minSpot;
        break;
    }
    case FUNC_BLACK_AREA:
    case FUNC_BLACK_COUNT:
        bandAnd(w.roiImage, 0, p->paramA[d][r] & 0xFF, w.result);
        k = s.minSpot;
        break;
    case FUNC_WHITE_AREA:
    case FUNC_WHITE_COUNT:
        bandAnd(w.roiImage, p->paramA[d][r] & 0xFF, 255, w.result);
        k = s.minSpot;
        break;
    case FUNC_SIMILARITY:
        score = 0;
        if (surf[d][r].IsValid()) {
            cv::Mat copy = w.roiImage.clone();
            const float v = surf[d][r].Match(copy, w.result);
            // Truncated toward zero; a failed match (negative) stays below any threshold.
            score = std::isfinite(v) ? int(std::clamp(v, -1000.0f, 1000.0f)) : -1;
        }
        k = 1;
        break;
    case FUNC_COLOR_SPOT:
        if (!w.colour.empty()) {
            w.result.setTo(255);
            std::vector<cv::Mat> ch;
            cv::split(w.colour, ch);
            const int chan[3] = {2, 1, 0};
            const int par[3] = {p->paramA[d][r], p->paramB[d][r], p->paramC[d][r]};
            for (int i = 0; i < 3; ++i) {
                const int a = low16(par[i]), b = high16(par[i]);
                cv::Mat part;
                bandAnd(ch[size_t(chan[i])], std::min(a, b), std::max(a, b), part);
                cv::bitwise_and(w.result, part, w.result);
            }
            k = s.minSpot;
        } else if (test) {
            k = 1;
        }
        break;
    case FUNC_AI_DEFECT:
        // Opened with 1 (no filtering) in both: a marked cell is already a finding of
        // its own size, whatever ROI was judged before this one.
        if (test) {
            k = 1;
        } else {
            k = 1;
            if (s.isSupportAI()) {
                const int rc = evaluateAi(d, r, w.roiImage, w.effMask, w.result);
                if (rc < 0)
                    return rc;
            }
        }
        break;
    case FUNC_TEMPERATURE:
        if (test)
            k = 1;
        break;
    default:
        break;
    }
    if (type == FUNC_WHITE_COUNT || type == FUNC_BLACK_COUNT) {
        const long long kk = 2LL * p->paramC[d][r] + 1;
        k = kk <= 0 ? 1 : int(std::min<long long>(kk, INT_MAX));
        const int m = std::min(w.box.width, w.box.height);
        const int m2 = 2 * (m / 2);
        if (k >= m2 - (test ? 3 : 2))
            w.result.setTo(0);
    }
    return 0;
}

// The images a detect is judged on.
struct CammerRecong::DetectImages {
    bool haveFrame = false;
    cv::Rect frame;     // empty without a whole frame
    cv::Mat source;     // the work plane, normalised when the settings ask for it
    cv::Mat colour;     // the colour frame of a colour camera, else empty
    cv::Mat failAll;    // the view's fail mask, cleared
};

void CammerRecong::Run(int d)
{
    if (!view || !params || !validDetect(d))
        return;
    startVerdicts(d);
    const QString caption = QStringLiteral("%1号相机 %2号检测").arg(view->cameraIndex + 1).arg(d + 1);
    QElapsedTimer timer;
    timer.start();
    const DetectImages images = detectImages(d);
    warnIfNoTemplate(d, caption);
    int k = 1;
    for (int r = 0; r < std::min(params->roiCount[d], 100); ++r) {
        const int type = params->funcType[d][r];
        if (type == FUNC_IGNORE || type == FUNC_POSITION) {
            view->roiValue[d][r] = 0;
            view->failRects[d][r][0][0] = 0;
            continue;
        }
        if (!judgeRoi(d, r, images, k, caption))
            continue;
        view->roisOK = char(view->roisOK & view->roiOK[d][r]);
        publishResult(d, r);
    }
    m_lastK = k;
    qInfo().noquote() << caption << "算法执行结束, 运行时间" << timer.elapsed();
}

void CammerRecong::startVerdicts(int d)
{
    view->detectOK = 1;
    view->roisOK = 1;
    view->auxResultOK = 1;
    for (int r = 0; r < std::clamp(params->roiCount[d], 0, 100); ++r)
        view->roiOK[d][r] = 1;
}

CammerRecong::DetectImages CammerRecong::detectImages(int d)
{
    DetectImages images;
    const int W = view->imageWidth, H = view->imageHeight;
    // Without a whole frame nothing can be judged: every ROI then lies outside the
    // (empty) frame and fails the detect with an error code, never a silent pass.
    images.haveFrame = W > 0 && H > 0 && view->algoFrame.size() >= size_t(view->frameBytes) &&
                       view->frameBytes >= (view->isColorCamera ? 4 : 1) * W * H &&
                       view->failMask.size() >= size_t(W) * size_t(H);
    if (!images.haveFrame)
        return images;
    images.frame = cv::Rect(0, 0, W, H);
    const cv::Mat work = judgedPlane(d);
    if (view->isColorCamera)
        images.colour = cv::Mat(H, W, CV_8UC4, view->algoFrame.data());
    images.source = work;
    if (liveSettings().isImageNormalize && refNorm[d] > 0) {
        // Into an image of its own: a mono camera's work image is the judged
        // frame itself, which is shown and kept as it came.
        images.source = cv::Mat();
        cv::normalize(work, images.source, refNorm[d], 0, cv::NORM_L2, CV_8U);
    }
    images.failAll = cv::Mat(H, W, CV_8UC1, view->failMask.data());
    clearFailMask(images.failAll);
    return images;
}

// The work plane a detect is judged on. Every function reads its ROI's box
// alone, so a colour frame is converted only there; normalisation takes the
// norm of the whole plane and so needs all of it.
cv::Mat CammerRecong::judgedPlane(int d)
{
    unsigned char* frame = view->algoFrame.data();
    if (!view->isColorCamera || (liveSettings().isImageNormalize && refNorm[d] > 0))
        return workPlane(frame);
    std::vector<cv::Rect> boxes;
    for (int r = 0; r < std::clamp(params->roiCount[d], 0, 100); ++r) {
        const int type = params->funcType[d][r];
        if (type != FUNC_IGNORE && type != FUNC_POSITION)
            boxes.push_back(roiBox(params, d, r));
    }
    return workPlane(frame, boxes);
}

// Failure pixels lie only in the boxes written since the last clearing: the
// rest of the mask is 0 already.
void CammerRecong::clearFailMask(cv::Mat& failAll)
{
    for (const cv::Rect& b : coveredArea(view->failMaskBoxes, cv::Rect(0, 0, failAll.cols, failAll.rows)))
        failAll(b).setTo(0);
    view->failMaskBoxes.clear();
}

// Defect, similarity and AI defect ROIs compare with the templates; without one
// they find nothing. Their verdict stands as it is, but the log says why, once
// per detect.
void CammerRecong::warnIfNoTemplate(int d, const QString& caption) const
{
    bool comparing = false;
    for (int r = 0; r < std::min(params->roiCount[d], 100) && !comparing; ++r) {
        const int type = params->funcType[d][r];
        comparing = type == FUNC_DEFECT || type == FUNC_SIMILARITY || type == FUNC_AI_DEFECT;
    }
    if (comparing && usedTemplateSlots(d).empty())
        qWarning().noquote() << caption << "has no template: its defect, similarity and AI ROIs compare with nothing";
}

// The reason a ROI cannot be judged on these images, 0 when it can.
int CammerRecong::unusableRoiCode(int d, const RoiWork& w, const DetectImages& images) const
{
    if (w.shapeMask.rows == 0 || w.shapeMask.cols == 0)
        return ErrShapeMask;
    if (checkMask[d].rows == 0 || checkMask[d].cols == 0)
        return ErrCheckMask;
    if (w.box.width < 1 || w.box.height < 1)
        return ErrEmptyBox;
    if (!images.haveFrame || (w.box & images.frame) != w.box || w.shapeMask.size() != w.box.size() ||
        w.shapeMask.type() != CV_8UC1 || checkMask[d].size() != images.frame.size())
        return ErrOutsideFrame;
    return 0;
}

// Measures the ROI and sets its verdict; false when it could not be judged (the
// error is reported and the ROI is not published).
bool CammerRecong::judgeRoi(int d, int r, const DetectImages& images, int& k, const QString& caption)
{
    RoiWork w;
    w.box = roiBox(params, d, r);
    w.shapeMask = view->roiMasks[d][r];
    int code = unusableRoiCode(d, w, images);
    if (code) {
        reportError(d, code);
        return false;
    }
    try {
        w.roiImage = images.source(w.box);
        if (!images.colour.empty())
            w.colour = images.colour(w.box);
        cv::Mat failView = images.failAll(w.box);
        cv::bitwise_and(checkMask[d](w.box), w.shapeMask, w.effMask);
        w.result = cv::Mat::zeros(w.box.size(), CV_8UC1);
        w.opened = cv::Mat::zeros(w.box.size(), CV_8UC1);
        int score = 0;
        code = fillResult(false, d, r, params, w, k, score);
        if (code) {
            reportError(d, code);
            return false;
        }
        cv::morphologyEx(w.result, w.opened, cv::MORPH_OPEN, openingElement(k, w.box.size()));
        view->failMaskBoxes.push_back(w.box);
        cv::bitwise_or(failView, w.opened, failView);
        const bool ok = params->funcType[d][r] == FUNC_TEMPERATURE ? judgeTemperature(d, r)
                                                                   : judgeMeasured(d, r, w, score);
        if (!ok) {
            view->roiOK[d][r] = 0;
            view->detectOK = 0;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << caption << "ROI" << r << e.what();
        reportError(d, ErrEvaluation);
        return false;
    }
    return true;
}

bool CammerRecong::judgeTemperature(int d, int r)
{
    view->failRects[d][r][0][0] = 0;
    const int t = view->IRCameraGetTemperature(d, r);
    view->roiValue[d][r] = t;
    const int a = signed16(params->paramA[d][r]), b = signed16(params->paramB[d][r]);
    return !(t < std::min(a, b) || t > std::max(a, b));
}

// The boxes of the marked blobs (at most 99) go to the view's fail rectangles;
// returns the number of blobs.
int CammerRecong::recordBlobs(int d, int r, const RoiWork& w)
{
    int(&rects)[100][4] = view->failRects[d][r];
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(w.opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    int n = 0;
    for (const auto& c : contours) {
        if (n >= 99)
            break;
        const cv::Rect b = cv::boundingRect(c);
        ++n;
        rects[n][0] = w.box.x + b.x;
        rects[n][1] = w.box.y + b.y;
        rects[n][2] = w.box.x + b.x + b.width;
        rects[n][3] = w.box.y + b.y + b.height;
    }
    rects[0][0] = n;
    return int(contours.size());
}

bool CammerRecong::judgeMeasured(int d, int r, const RoiWork& w, int score)
{
    const WizardPara& s = liveSettings();
    const int type = params->funcType[d][r];
    view->roiValue[d][r] = 0;
    const int blobs = recordBlobs(d, r, w);
    const int area = cv::countNonZero(w.opened);
    view->roiValue[d][r] = area;
    const int A = params->paramA[d][r], B = params->paramB[d][r], C = params->paramC[d][r];
    switch (type) {
    case FUNC_DEFECT: {
        const int limit = s.isShowAll ? B : s.defect_areaMin;
        bool ok = !(area > limit);
        // In the left/right modes the two sides share the per-detect switch.
        const int i = (s.sysFun == 1 || s.sysFun == 2) ? d % 2 : d;
        if (s.isAddNGTemps[i])
            ok = !ok;
        return ok;
    }
    case FUNC_SPOT:
        return !(area < A || area > B);
    case FUNC_BLACK_AREA:
    case FUNC_WHITE_AREA:
        return !(area < B || area > C);
    case FUNC_SIMILARITY:
        view->roiValue[d][r] = score;
        return !(score < A);
    case FUNC_WHITE_COUNT:
    case FUNC_BLACK_COUNT:
        view->roiValue[d][r] = blobs;
        return !(blobs < low16(B) || blobs > high16(B));
    case FUNC_COLOR_SPOT:
        return !(area < low16(params->paramD[d][r]) || area > high16(params->paramD[d][r]));
    case FUNC_AI_DEFECT:
        return !(area > B);
    default:
        return true;
    }
}

void CammerRecong::publishResult(int d, int r)
{
    param_roi rec;
    rec.cameraIndex = view->cameraIndex;
    rec.detectIndex = d;
    rec.roiIndex = r;
    rec.funcType = params->funcType[d][r];
    rec.value = view->roiValue[d][r];
    rec.funcName = CammerSingleton::GetFuncNameFromIndex(rec.funcType);
    rec.algParams = params->getAlgParamsDesc(d, r);
    rec.result = view->roiOK[d][r];
    const QString key = QStringLiteral("%1;%2;%3").arg(view->cameraIndex).arg(d).arg(r);
    if (resultPublisher())
        resultPublisher()(key, rec);
    else
        localResultCache().insert(key, rec);
}

void CammerRecong::RunTest(int d, int r)
{
    if (!view || !validDetect(d) || r < 0 || r >= 100 || !view->editParams)
        return;
    const CammerSingleton* p = view->editParams.get();
    const int W = view->imageWidth, H = view->imageHeight;
    if (W <= 0 || H <= 0 || view->failMask.size() < size_t(view->pixelCount))
        return;
    std::vector<unsigned char> read;
    const unsigned char* pixels = view->templatePixels(d, view->currentTemplate, read);
    if (!pixels)
        return;
    // Only read: the matrices below are views of the template's pixels.
    unsigned char* tpl = const_cast<unsigned char*>(pixels);
    std::fill(view->failMask.begin(), view->failMask.end(), 0);
    view->failMaskBoxes.clear();
    view->roiValue[d][r] = 0;
    view->failRects[d][r][0][0] = 0;
    if (r >= p->roiCount[d])
        return;
    const int type = p->funcType[d][r];
    if (type == FUNC_DEFECT || type == FUNC_IGNORE || type == FUNC_POSITION || type == FUNC_SIMILARITY) {
        view->requestUpdate();
        return;
    }
    RoiWork w;
    w.box = roiBox(p, d, r);
    if (w.box.width < 1 || w.box.height < 1)
        return;
    w.shapeMask = view->editRoiMasks[d][r];
    const cv::Rect frame(0, 0, W, H);
    // The preview makes the evaluation's checks quietly: an unusable ROI shows nothing.
    if (w.shapeMask.size() != w.box.size() || w.shapeMask.type() != CV_8UC1 || (w.box & frame) != w.box ||
        checkMask[d].size() != frame.size())
        return;
    try {
        // The plane of the template's box alone: the plane buffer holds the
        // last judged frame's ROIs, whatever the editor put there before.
        w.roiImage = workPlaneOf(tpl, w.box);
        if (view->isColorCamera)
            w.colour = cv::Mat(H, W, CV_8UC4, tpl)(w.box);
        cv::Mat failView = cv::Mat(H, W, CV_8UC1, view->failMask.data())(w.box);
        cv::bitwise_and(checkMask[d](w.box), w.shapeMask, w.effMask);
        w.result = cv::Mat::zeros(w.box.size(), CV_8UC1);
        w.opened = cv::Mat::zeros(w.box.size(), CV_8UC1);
        int k = m_lastK, score = 0;
        if (fillResult(true, d, r, p, w, k, score) < 0)
            return;
        cv::morphologyEx(w.result, w.opened, cv::MORPH_OPEN, openingElement(k, w.box.size()));
        view->failMaskBoxes.push_back(w.box);
        cv::bitwise_or(failView, w.opened, failView);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(w.opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        view->roiValue[d][r] = (type == FUNC_WHITE_COUNT || type == FUNC_BLACK_COUNT) ? int(contours.size())
                                                                                      : cv::countNonZero(w.opened);
        view->showTestResult = true;
        view->requestUpdate();
    } catch (const std::exception& e) {
        qWarning() << "ROI preview failed:" << e.what();
    }
}

// ---------------------------------------------------------------------------------
// AI feature maps

int CammerRecong::inference_features(cv::Mat& image, int layer, cv::Size inputSize, AiFeatureMap& out)
{
    return extractFeatures(image, layer, inputSize, out, nullptr);
}

int CammerRecong::extractFeatures(cv::Mat& image, int layer, cv::Size inputSize, AiFeatureMap& out,
                                  QElapsedTimer* networkDone)
{
    out.clear();
    if (aiNet.empty() || layer < 1 || layer > 4 || inputSize.width < 32 || inputSize.height < 32 || image.empty() ||
        image.depth() != CV_8U)
        return ErrAi;
    try {
        if (image.channels() == 1)
            cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
        else if (image.channels() == 4)
            cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
        const cv::Mat blob = cv::dnn::blobFromImage(image, 1.0 / 57.375, inputSize, cv::Scalar(123.675, 116.28, 103.53),
                                                    false, false, CV_32F);
        aiNet.setInput(blob);
        const cv::Mat o = aiNet.forward(kAiOutputNames[layer - 1]);
        if (networkDone)
            networkDone->start();
        if (o.dims != 4 || o.size[0] < 1 || o.type() != CV_32F)
            return ErrAi;
        const int C = o.size[1], Hh = o.size[2], Ww = o.size[3];
        const int cells = Hh * Ww;
        out.assign(size_t(cells), std::vector<float>(size_t(C)));
        const float* base = o.ptr<float>();
#pragma omp parallel for schedule(static)
        for (int u = 0; u < cells; ++u) {
            std::vector<float>& v = out[size_t(u)];
            double sum = 0;
            for (int c = 0; c < C; ++c) {
                const float x = base[size_t(c) * size_t(cells) + size_t(u)];
                v[size_t(c)] = x;
                sum += double(x) * x;
            }
            const double n = std::sqrt(sum);
            if (n > 0)
                for (float& x : v)
                    x = float(x / n);
        }
        return 0;
    } catch (const std::exception& e) {
        qWarning() << "AI features not computed:" << e.what();
        out.clear();
        return ErrAi;
    }
}

namespace {

bool aiGrid(int layer, cv::Size inputSize, int& rows, int& cols)
{
    if (layer < 1 || layer > 4)
        return false;
    const double cell = std::pow(2.0, layer + 1);
    rows = int(double(inputSize.height) / cell);
    cols = int(double(inputSize.width) / cell);
    return rows > 0 && cols > 0;
}

bool sameShape(const AiFeatureMap& a, const AiFeatureMap& b)
{
    return a.size() == b.size() && (a.empty() || a[0].size() == b[0].size());
}

}  // namespace

// The rule of the AI defect check: a cell is a defect when the threshold (in
// percent) exceeds its best cosine similarity with the same cell of any template
// (1 without templates). The map is empty when the sizes do not agree.
cv::Mat CammerRecong::aiDefectCells(int layer, cv::Size inputSize, int threshold, const AiFeatureMap& features,
                                    const std::vector<AiFeatureMap>& templates, bool parallel)
{
    int rows = 0, cols = 0;
    if (!aiGrid(layer, inputSize, rows, cols) || features.size() != size_t(rows) * size_t(cols))
        return cv::Mat();
    for (const AiFeatureMap& t : templates)
        if (!sameShape(t, features))
            return cv::Mat();
    cv::Mat map = cv::Mat::zeros(rows, cols, CV_8UC1);
    const int cells = rows * cols;
#pragma omp parallel for schedule(static) if (parallel)
    for (int u = 0; u < cells; ++u) {
        double best = templates.empty() ? 1.0 : 0.0;
        const std::vector<float>& a = features[size_t(u)];
        for (const AiFeatureMap& t : templates) {
            const std::vector<float>& b = t[size_t(u)];
            double dot = 0;
            for (size_t c = 0; c < a.size(); ++c)
                dot += double(a[c]) * b[c];
            best = std::max(best, dot);
        }
        if (threshold > 100.0 * best)
            map.at<uchar>(u / cols, u % cols) = 255;
    }
    return map;
}

cv::Mat CammerRecong::compare_feature(int layer, cv::Size inputSize, int threshold, const AiFeatureMap& features,
                                      const std::vector<AiFeatureMap>& templates)
{
    return aiDefectCells(layer, inputSize, threshold, features, templates, false);
}

bool CammerRecong::chooseAiBackend()
{
    try {
        if (cv::cuda::getCudaEnabledDeviceCount() > 0) {
            aiNet.setPreferableBackend(cv::dnn::DNN_BACKEND_CUDA);
            aiNet.setPreferableTarget(cv::dnn::DNN_TARGET_CUDA);
        } else {
            aiNet.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
            aiNet.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int CammerRecong::evaluateAi(int d, int r, const cv::Mat& roiImage, const cv::Mat& effMask, cv::Mat& result)
{
    if (aiNet.empty() || !chooseAiBackend())
        return ErrAi;
    const int layer = low16(params->paramC[d][r]);
    const cv::Size inputSize = aiInputSize[d][r];
    int rows = 0, cols = 0;
    if (!aiGrid(layer, inputSize, rows, cols))
        return ErrAi;
    QElapsedTimer timer;  // started once the network has run: the log line times the feature step
    cv::Mat image = roiImage;  // the grey-to-colour step gives it a buffer of its own
    AiFeatureMap features;
    if (extractFeatures(image, layer, inputSize, features, &timer) != 0)
        return ErrAi;
    qInfo() << timer.restart();
    const cv::Mat map =
        aiDefectCells(layer, inputSize, params->paramA[d][r], features, aiTemplateFeatures[d][r], true);
    if (map.empty())
        return ErrAi;
    cv::Mat big;
    cv::resize(map, big, roiImage.size(), 0, 0, cv::INTER_NEAREST);
    cv::bitwise_and(big, effMask, result);
    qInfo() << timer.elapsed();
    return 0;
}
