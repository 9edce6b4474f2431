#include "cammerviewdata.h"

#include "cammersingleton.h"
#include "mainglobals.h"

#include <algorithm>
#include <cstring>

CammerViewData::CammerViewData(int index) : cameraIndex(index)
{
    std::fill(std::begin(templateCount), std::end(templateCount), 1);
    std::memset(roiOK, 1, sizeof(roiOK));
    std::memset(roiValue, 0, sizeof(roiValue));
    std::memset(failRects, 0, sizeof(failRects));
}

CammerViewData::~CammerViewData() = default;

void CammerViewData::setFrameFormat(int width, int height, bool colour)
{
    imageWidth = std::max(0, width);
    imageHeight = std::max(0, height);
    isColorCamera = colour;
    pixelCount = imageWidth * imageHeight;
    frameBytes = colour ? pixelCount * 4 : pixelCount;
    if (imageWidth > 0 && imageHeight > 0) {
        showScaleX = static_cast<float>(gShowW) / static_cast<float>(imageWidth);
        showScaleY = static_cast<float>(gShowH) / static_cast<float>(imageHeight);
    }
    const size_t frame = static_cast<size_t>(frameBytes);
    const size_t plane = static_cast<size_t>(pixelCount);
    grabFrame.assign(frame, 0);
    algoFrame.assign(frame, 0);
    planeBuffer.assign(plane, 0);
    failMask.assign(plane, 0);
    const int slotCount = std::max(1, gTempNum);
    for (int d = 0; d < CAMMER_DETECTS; ++d) {
        std::vector<unsigned char>().swap(ignoreMasks[d]);
        templateImages[d].assign(static_cast<size_t>(slotCount), std::vector<unsigned char>(frame, 0));
        templateSource[d].assign(static_cast<size_t>(slotCount), TemplateHeld);
        templateUsed[d].assign(static_cast<size_t>(slotCount), 0);
        templateUsed[d][0] = 1;
        templateCount[d] = 1;
    }
    currentTemplate = 0;
}

void CammerViewData::createStores()
{
    savedParams.reset(new CammerSingleton(this, cameraIndex));
    editParams.reset(new CammerSingleton(this, cameraIndex));
}

bool CammerViewData::templateHeld(int d, int slot) const
{
    return d >= 0 && d < CAMMER_DETECTS && slot >= 0 && slot < static_cast<int>(templateImages[d].size())
        && frameBytes > 0 && templateImages[d][static_cast<size_t>(slot)].size() >= static_cast<size_t>(frameBytes);
}

bool CammerViewData::hasTemplate(int d, int slot) const
{
    return templateHeld(d, slot)
        || (d >= 0 && d < CAMMER_DETECTS && slot >= 0 && slot < static_cast<int>(templateSource[d].size())
            && templateSource[d][static_cast<size_t>(slot)] != TemplateHeld);
}

const unsigned char* CammerViewData::templatePixels(int d, int slot, std::vector<unsigned char>& scratch) const
{
    if (templateHeld(d, slot))
        return templateImages[d][static_cast<size_t>(slot)].data();
    if (!hasTemplate(d, slot))
        return nullptr;
    if (!reloadTemplate(d, slot, scratch) || frameBytes <= 0 || scratch.size() < static_cast<size_t>(frameBytes))
        return nullptr;
    return scratch.data();
}

std::vector<unsigned char>& CammerViewData::ignoreMaskOf(int d)
{
    static std::vector<unsigned char> none;
    if (d < 0 || d >= CAMMER_DETECTS) {
        none.clear();
        return none;
    }
    const size_t plane = static_cast<size_t>(std::max(0, pixelCount));
    if (ignoreMasks[d].size() != plane)
        ignoreMasks[d].assign(plane, 0);
    return ignoreMasks[d];
}

void CammerViewData::releaseIgnoreMaskIfClear(int d)
{
    if (d < 0 || d >= CAMMER_DETECTS || ignoreMasks[d].empty())
        return;
    const cv::Mat pixels(1, static_cast<int>(ignoreMasks[d].size()), CV_8UC1, ignoreMasks[d].data());
    if (cv::countNonZero(pixels) == 0)
        clearIgnoreMask(d);
}

void CammerViewData::clearIgnoreMask(int d)
{
    if (d >= 0 && d < CAMMER_DETECTS)
        std::vector<unsigned char>().swap(ignoreMasks[d]);
}

bool CammerViewData::reloadTemplate(int /*detect*/, int /*slot*/, std::vector<unsigned char>& /*dst*/) const
{
    return false;
}

int CammerViewData::IRCameraGetTemperature(int /*detect*/, int /*roi*/)
{
    return 0;
}

void CammerViewData::requestUpdate()
{
}
