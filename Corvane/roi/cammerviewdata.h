#pragma once
// The state of one camera view that the detection parameter store and the
// recogniser read and write: frame format, frame buffers, template slots,
// ROI masks and the results of the last evaluation. The camera view widget
// owns (or derives from) one of these; without widgets it runs the engine on
// its own. Used on the GUI thread only. Large (about 1.5 MB inline): create it
// on the heap.

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

class CammerSingleton;

constexpr int CAMMER_DETECTS = 8;
constexpr int CAMMER_ROIS = 100;

class CammerViewData
{
public:
    explicit CammerViewData(int cameraIndex = 0);
    virtual ~CammerViewData();

    // Frame size and kind of the opened camera: sets imageWidth/imageHeight,
    // pixelCount, frameBytes, the scale factors (gShowW / width, gShowH /
    // height) and allocates every buffer (templates: gTempNum slots per
    // detect, slot 0 marked used, templateCount 1). Call before createStores.
    void setFrameFormat(int width, int height, bool colour);
    // Builds the saved set and the edit copy (empty) for this view.
    void createStores();

    // The pixels (frameBytes) of template slot (detect, slot): its buffer when
    // held, else read again into `scratch`; nullptr when the slot has none.
    // Writes nothing of the view, so training may call it off the GUI thread.
    const unsigned char* templatePixels(int detect, int slot, std::vector<unsigned char>& scratch) const;
    // True when templatePixels can give the slot's pixels without reading them.
    bool templateHeld(int detect, int slot) const;
    // True when the slot has pixels, held or to be read again.
    bool hasTemplate(int detect, int slot) const;

    // The ignore mask of a detect with its pixelCount pixels, for writing:
    // given its pixels (none ignored) when it had none.
    std::vector<unsigned char>& ignoreMaskOf(int detect);
    // Gives back the pixels of a mask that ignores nothing, or of every mask
    // (clearIgnoreMask): an empty mask means no pixel is ignored.
    void releaseIgnoreMaskIfClear(int detect);
    void clearIgnoreMask(int detect);

    // Temperature of ROI (detect, roi) from an infrared camera; 0 without one.
    virtual int IRCameraGetTemperature(int detect, int roi);
    // Asks the view to repaint; nothing without a widget.
    virtual void requestUpdate();

    int cameraIndex;
    std::unique_ptr<CammerSingleton> savedParams; // judged by the recogniser
    std::unique_ptr<CammerSingleton> editParams;  // the ROI editor's working copy

    float showScaleX = 1.0f, showScaleY = 1.0f;
    bool isColorCamera = false;
    int imageWidth = 0, imageHeight = 0, pixelCount = 0, frameBytes = 0;

    std::vector<unsigned char> grabFrame;   // newest frame, frameBytes
    std::vector<unsigned char> algoFrame;   // position-corrected frame, frameBytes
    std::vector<unsigned char> planeBuffer; // grey or hue plane scratch, pixelCount
    // Per detect: empty while the detect ignores no pixel (the usual case),
    // else pixelCount bytes, non-zero = ignored. Changed on the GUI thread
    // only. The editor's trainings read it on a worker; the editor holds its
    // own operations back until they have ended and its busy indicator keeps
    // the other dialogs closed meanwhile, so a mask never gets or loses its
    // pixels under a training.
    std::vector<unsigned char> ignoreMasks[CAMMER_DETECTS];

    // templateImages[d][slot]: frameBytes each while held in memory; slot 0 is
    // the reference image. A slot whose pixels can be read again from where
    // they came from (templateSource) is not held: only the training and the
    // editor read templates, the judgement of each cycle never does.
    std::vector<std::vector<unsigned char>> templateImages[CAMMER_DETECTS];
    enum TemplateSource : char {
        TemplateHeld = 0,    // in templateImages, or none
        TemplateFile = 1,    // the slot's template file
        TemplateDefault = 2, // the built-in reference picture
    };
    std::vector<char> templateSource[CAMMER_DETECTS];
    std::vector<int> templateUsed[CAMMER_DETECTS];
    int templateCount[CAMMER_DETECTS];
    int currentTemplate = 0;

    // 8-bit masks of each ROI's image rectangle (255 inside), saved set and edit copy.
    cv::Mat roiMasks[CAMMER_DETECTS][CAMMER_ROIS];
    cv::Mat editRoiMasks[CAMMER_DETECTS][CAMMER_ROIS];

    std::vector<unsigned char> failMask; // pixelCount, 255 = failure pixel
    // The boxes of failMask that may hold failure pixels; the rest of it is 0.
    // A judgement clears only these, so whatever writes failure pixels adds
    // their box here.
    std::vector<cv::Rect> failMaskBoxes;

    char roiOK[CAMMER_DETECTS][CAMMER_ROIS];
    char detectOK = 1;
    char roisOK = 1;
    char auxResultOK = 1;
    int roiValue[CAMMER_DETECTS][CAMMER_ROIS];
    // failRects[d][r][0][0] = count (0..99); entries 1..count = left, top,
    // right, bottom in image pixels, right and bottom exclusive.
    int failRects[CAMMER_DETECTS][CAMMER_ROIS][100][4];

    bool showTestResult = false;

protected:
    // Reads the pixels of a slot that is not held again from its source;
    // false when that fails or there is none. Must not write the view.
    virtual bool reloadTemplate(int detect, int slot, std::vector<unsigned char>& dst) const;
};
