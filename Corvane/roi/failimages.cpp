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
std::deque<FailPicture> gFailPictures;
quint64 gFailPicturesDropped = 0;
WaitingAlarm gWaitingAlarms[FAIL_INDEX_ENTRIES] = {};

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

namespace {
std::size_t queuedBytes()
{
    std::size_t sum = 0;
    for (const FailPicture& p : gFailPictures)
        sum += p.bytes[0] + p.bytes[1];
    return sum;
}

void freeSlot(FailPicture& picture, int slot)
{
    std::free(picture.pixels[slot]);
    picture.pixels[slot] = nullptr;
    picture.bytes[slot] = 0;
}

// The waiting picture of the failure a clearing stamps: the same camera,
// detect and moment. Another failure of that second is not it.
FailPicture* waitingFailureOf(const FailPicture& clearing)
{
    for (auto it = gFailPictures.rbegin(); it != gFailPictures.rend(); ++it)
        if (!it->clearing && it->camera == clearing.camera && it->detect == clearing.detect
            && it->stamp == clearing.stamp)
            return &*it;
    return nullptr;
}

// The new picture's pixels and ticket go into the waiting one; its companion
// too when there is room for it.
void takePlaceOf(FailPicture& waiting, FailPicture& picture, bool* companionDropped)
{
    if (picture.pixels[0]) {
        std::swap(waiting.pixels[0], picture.pixels[0]);
        std::swap(waiting.bytes[0], picture.bytes[0]);
    }
    waiting.ticket = picture.ticket;
    if (picture.pixels[1]) {
        const std::size_t others = queuedBytes() - waiting.bytes[1];
        if (others + picture.bytes[1] <= kFailPictureBytesMax) {
            std::swap(waiting.pixels[1], picture.pixels[1]);
            std::swap(waiting.bytes[1], picture.bytes[1]);
            waiting.companionStamp = picture.companionStamp;
        } else {
            ++gFailPicturesDropped;
            if (companionDropped)
                *companionDropped = true;
        }
    }
    freeFailPicture(picture);
}
} // namespace

bool queueFailPicture(FailPicture& picture, bool* companionDropped)
{
    if (FailPicture* waiting = picture.clearing ? waitingFailureOf(picture) : nullptr) {
        takePlaceOf(*waiting, picture, companionDropped);
        return true;
    }
    const bool room = int(gFailPictures.size()) < kFailPicturesMax
                      && queuedBytes() + picture.bytes[0] + picture.bytes[1] <= kFailPictureBytesMax;
    if (!room) {
        ++gFailPicturesDropped;
        freeFailPicture(picture);
        return false;
    }
    gFailPictures.push_back(picture);
    // The queue owns the pixels now.
    picture.pixels[0] = picture.pixels[1] = nullptr;
    picture.bytes[0] = picture.bytes[1] = 0;
    return true;
}

void freeFailPicture(FailPicture& picture)
{
    freeSlot(picture, 0);
    freeSlot(picture, 1);
}

int queuedFailPictures()
{
    int n = 0;
    for (const FailPicture& p : gFailPictures)
        n += int(p.pixels[0] != nullptr) + int(p.pixels[1] != nullptr);
    return n;
}
