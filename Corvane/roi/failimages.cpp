#include "failimages.h"

#include <cstdlib>
#include <cstring>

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
