#pragma once
// The recogniser of one camera: trains the matchers of each detect from its
// template images, brings every new frame into the template's position and
// judges every ROI of a detect. Owned by its camera view; GUI thread only.
//
// Evaluation error codes, recorded as "REG RUN ERROR = <camera>, <detect>, <code>":
//   -1  the ROI's shape mask is empty
//   -2  the detect's check mask is empty (the detect was never trained)
//   -3  the ROI's box is less than one pixel wide or high
//   -4  the AI defect ROI cannot be evaluated: no network (model file missing or
//       unreadable), an output layer outside 1..4, an input size below 32 x 32
//       (ROI too small for its zoom factor), template features of another size,
//       or the network failed to run
//   -5  the ROI's box does not lie inside the frame, or its mask is not of the
//       box's size, or the view holds no whole frame to judge
//   -6  any other failure while evaluating the ROI (caught, never a crash)

#include "QURT.h"
#include "paramroi.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <QMap>
#include <QString>

#include <functional>
#include <vector>

class CammerSingleton;
class CammerViewData;
class QElapsedTimer;

// Feature map of one image: one unit-length channel vector per network output cell,
// in row-major cell order.
using AiFeatureMap = std::vector<std::vector<float>>;

class CammerRecong
{
public:
    enum {
        ErrShapeMask = -1,
        ErrCheckMask = -2,
        ErrEmptyBox = -3,
        ErrAi = -4,
        ErrOutsideFrame = -5,
        ErrEvaluation = -6,
    };

    // Builds the empty state, then CreateShape(d) and VarTrain(d) for every
    // enabled detect.
    CammerRecong(CammerSingleton* params, CammerViewData* view);
    ~CammerRecong();
    CammerRecong(const CammerRecong&) = delete;
    CammerRecong& operator=(const CammerRecong&) = delete;

    // Retrains the matchers, check mask and AI features of one detect.
    void VarTrain(int detect);
    // Rebuilds the detect's position template (nothing while "isFindShape" is 0).
    void CreateShape(int detect);
    // Edge level and pyramid layer count of the position template for the settings
    // "cannyT" and "zoomLayers": cannyT 5000 gives level 255 (and zoomLayers 0 is
    // read as 10), 7001..7254 gives cannyT - 7000, any other value level 10.
    static void PositionEdgeLevel(int cannyT, int zoomLayers, int* level, int* layers);
    // Corrects the newest frame for the detect of the evaluation in progress
    // (gRunDetect) into the view's algoFrame.
    void ShapeMatch();
    // Whether ShapeMatch searches the detect's position (correction on, a
    // position model, frames to move); otherwise it takes the frame as it is.
    bool correctsPosition(int detect) const;
    void AreaGen() {}
    // How many threads the position search of each detect may use (0: OpenMP's
    // choice). Callers that judge several cameras at once share the cores this way.
    void setThreadBudget(int threads);

    // Judges every ROI of the detect on algoFrame.
    void Run(int detect);
    // Live preview of one ROI of the view's edit set on the shown template.
    void RunTest(int detect, int roi);
    // dst = 255 where lo <= src <= hi, else 0 (8-bit, src's size).
    static void ThresholdFUNC(cv::Mat src, cv::Mat& dst, int lo, int hi);

    // Feature map of one image at output layer 1..4 and the given network input
    // size. 0 on success, ErrAi when it cannot be computed (out is then empty).
    int inference_features(cv::Mat& image, int layer, cv::Size inputSize, AiFeatureMap& out);
    // The cell map (255 = defect cell) of a feature map against template feature
    // maps, single-threaded. Empty when the sizes do not agree.
    static cv::Mat compare_feature(int layer, cv::Size inputSize, int threshold,
                                   const AiFeatureMap& features, const std::vector<AiFeatureMap>& templates);
    // The names of the four network outputs, layer 1..4 at index 0..3.
    static const char* const kAiOutputNames[4];
    static const char* const kAiModelPath;

    // ---- seams installed at start-up
    // Operation-log records (default: ParameterManager::PostRunRecord).
    using RecordSink = std::function<void(const QString& text, const QString& type)>;
    static void setRecordSink(RecordSink sink);
    static RecordSink recordSinkInUse();
    // Publication of each evaluated ROI into the network services' result cache
    // (default: the local cache below).
    using ResultPublisher = std::function<void(const QString& key, const param_roi& record)>;
    static void setResultPublisher(ResultPublisher publisher);
    static ResultPublisher resultPublisherInUse();
    // The cache used while no publisher is installed.
    static QMap<QString, param_roi>& localResultCache();

    // ---- state (read by the views and tests)
    cv::dnn::Net aiNet;
    cv::Size aiInputSize[8][100];
    std::vector<AiFeatureMap> aiTemplateFeatures[8][100];
    CammerSingleton* params;
    CammerViewData* view;
    cv::Mat checkMask[8];
    GrayMatch grayMatch[8][100];
    SURF surf[8][100];
    double refNorm[8];
    FindShape shapeFinder[8];
    int shapeCenterX[8];
    int shapeCenterY[8];
    cv::Rect searchRect[8];

private:
    struct RoiWork;
    struct DetectImages;

    // ---- training
    // The template slots training reads, in slot order.
    std::vector<int> usedTemplateSlots(int detect) const;
    void buildCheckMask(int detect);
    std::vector<int> createMatchers(int detect, const QString& caption);
    void loadAiModel();
    void addTemplates(int detect, std::vector<int>& rois, const QString& caption);
    void addTemplate(int detect, int roi, const cv::Mat& plane);
    void trainMatcher(int detect, int roi, const QString& caption);

    // ---- position correction
    bool haveFrameBuffers() const;
    void copyFrameUnchanged();
    static cv::Point frameShift(cv::Point2d found, cv::Point searchOrigin, double angle);
    void moveFrame(int detect, cv::Point shift, double angle);

    // ---- evaluation
    void startVerdicts(int detect);
    DetectImages detectImages(int detect);
    void warnIfNoTemplate(int detect, const QString& caption) const;
    int unusableRoiCode(int detect, const RoiWork& w, const DetectImages& images) const;
    bool judgeRoi(int detect, int roi, const DetectImages& images, int& k, const QString& caption);
    int fillResult(bool test, int d, int r, const CammerSingleton* p, RoiWork& w, int& k, int& score);
    bool judgeTemperature(int detect, int roi);
    int recordBlobs(int detect, int roi, const RoiWork& w);
    bool judgeMeasured(int detect, int roi, const RoiWork& w, int score);
    void publishResult(int detect, int roi);
    cv::Mat workPlane(unsigned char* frame);
    cv::Mat workPlane(unsigned char* frame, const std::vector<cv::Rect>& areas);
    cv::Mat workPlaneOf(unsigned char* frame, cv::Rect area);
    void convertColour(unsigned char* frame, const std::vector<cv::Rect>& areas, cv::Mat& plane,
                       cv::Point origin) const;
    cv::Mat judgedPlane(int detect);
    void clearFailMask(cv::Mat& failAll);
    cv::Rect roiBox(const CammerSingleton* p, int d, int r) const;
    void reportError(int detect, int code);

    // ---- AI defect
    int evaluateAi(int d, int r, const cv::Mat& roiImage, const cv::Mat& effMask, cv::Mat& result);
    bool chooseAiBackend();
    static cv::Mat aiDefectCells(int layer, cv::Size inputSize, int threshold, const AiFeatureMap& features,
                                 const std::vector<AiFeatureMap>& templates, bool parallel);
    int extractFeatures(cv::Mat& image, int layer, cv::Size inputSize, AiFeatureMap& out, QElapsedTimer* networkDone);

    // The opening size of the last ROI evaluated; the preview starts from it.
    int m_lastK = 1;
    int m_threadBudget = 0;
};
