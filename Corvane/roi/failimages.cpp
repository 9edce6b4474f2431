#include "failimages.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
QMutex sMutexSaveFail;
}

QMutex* pMutexSaveFail = &sMutexSaveFail;
unsigned char* gpFailImage[FAIL_IMAGE_SLOTS] = {};
std::size_t gFailImageBytes[FAIL_IMAGE_SLOTS] = {};
char gisSaveFail[FAIL_IMAGE_SLOTS] = {};
qint64 gFailImageStamp[FAIL_IMAGE_SLOTS] = {};
int gFailIndex[FAIL_INDEX_ENTRIES] = {};
int gPicNumNG = 0;
int gPicNumOK = 0;

int failImageIndex(int camera, int detect, int slot)
{
    if (camera < 0 || camera > 7 || detect < 0 || detect > 7 || slot < 0 || slot > 1)
        return -1;
    return (camera * 8 + detect) * 2 + slot;
}

unsigned char* failImageBuffer(int camera, int detect, int slot, std::size_t bytes)
{
    const int i = failImageIndex(camera, detect, slot);
    if (i < 0 || bytes == 0)
        return nullptr;
    if (gpFailImage[i] && gFailImageBytes[i] == bytes)
        return gpFailImage[i];
    std::free(gpFailImage[i]);
    gpFailImage[i] = static_cast<unsigned char*>(std::calloc(bytes, 1));
    gFailImageBytes[i] = gpFailImage[i] ? bytes : 0;
    return gpFailImage[i];
}

void releaseFailImageBuffer(int index)
{
    if (index < 0 || index >= FAIL_IMAGE_SLOTS)
        return;
    std::free(gpFailImage[index]);
    gpFailImage[index] = nullptr;
    gFailImageBytes[index] = 0;
}

std::deque<SetAsideFailImage> gSetAsideFailImages;
quint64 gSetAsideFailImagesDropped = 0;

namespace {
std::size_t setAsideBytes()
{
    std::size_t sum = 0;
    for (const SetAsideFailImage& s : gSetAsideFailImages)
        sum += s.bytes[0] + s.bytes[1];
    return sum;
}
} // namespace

bool setAsideWaitingNg(int camera, int detect, const unsigned long long tickets[2], SetAsideFailImage* dropped)
{
    const int ng = failImageIndex(camera, detect, 0);
    if (ng < 0 || !gisSaveFail[ng] || !gpFailImage[ng])
        return true;
    SetAsideFailImage s;
    s.camera = camera;
    s.detect = detect;
    std::swap(s.failIndex, gFailIndex[camera * 8 + detect]);
    // The alarm's own picture is never set aside while its alarm waits: no
    // failure of its detect is rendered before the clearing. One that is
    // anyway is written as a failure's picture of its own.
    const char ngFlag = gisSaveFail[ng] == kFailImageAlarm ? char(kFailImageWrite) : gisSaveFail[ng];
    const int taking = gisSaveFail[ng + 1] && gpFailImage[ng + 1] ? 2 : 1;
    std::size_t bytes = 0;
    for (int slot = 0; slot < taking; ++slot)
        bytes += gFailImageBytes[ng + slot];
    const bool room = int(gSetAsideFailImages.size()) < kSetAsideFailImagesMax
                      && setAsideBytes() + bytes <= kSetAsideFailImageBytesMax;
    for (int slot = 0; slot < taking; ++slot) {
        const int i = ng + slot;
        s.flag[slot] = slot == 0 ? ngFlag : gisSaveFail[i];
        s.stamp[slot] = gFailImageStamp[i];
        s.ticket[slot] = tickets[slot];
        if (!room)
            continue;
        gisSaveFail[i] = 0;
        std::swap(s.pixels[slot], gpFailImage[i]);
        std::swap(s.bytes[slot], gFailImageBytes[i]);
    }
    if (room) {
        gSetAsideFailImages.push_back(s);
        return true;
    }
    ++gSetAsideFailImagesDropped;
    if (dropped)
        *dropped = s;
    return false;
}

void freeSetAside(SetAsideFailImage& image)
{
    for (int slot = 0; slot < 2; ++slot) {
        std::free(image.pixels[slot]);
        image.pixels[slot] = nullptr;
        image.bytes[slot] = 0;
    }
}

int setAsidePictures()
{
    int n = 0;
    for (const SetAsideFailImage& s : gSetAsideFailImages)
        n += int(s.pixels[0] != nullptr) + int(s.pixels[1] != nullptr);
    return n;
}
