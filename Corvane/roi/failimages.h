#pragma once
// The fail-image buffers shared by the camera views (producers, GUI thread) and
// the fail-image writer (its own thread). Index of a buffer and its flag:
// (camera × 8 + detect) × 2 + slot, slot 0 the NG image, slot 1 the OK image;
// index of gFailIndex: camera × 8 + detect. Cameras and detects are 0-based.
//
// Thread contract: every element below is read and written only while holding
// pMutexSaveFail, and only around one copy or one flag change (never while
// encoding, listing or deleting).

#include <QMutex>

#include <cstddef>
#include <deque>

constexpr int FAIL_IMAGE_SLOTS = 128;
constexpr int FAIL_INDEX_ENTRIES = 64;

// Created once, never destroyed, never null.
extern QMutex* pMutexSaveFail;
// One RGB32 frame (0xffRRGGBB, width × height of the camera's view) per slot;
// null until the slot is rendered, and again once the writer has taken the
// image it waited with (a kept NG image stays until it is handed over).
extern unsigned char* gpFailImage[FAIL_IMAGE_SLOTS];
// Byte size of each allocated buffer (4 × the view's pixel count); 0 while null.
extern std::size_t gFailImageBytes[FAIL_IMAGE_SLOTS];
// What waits in the slot (FailImageFlag); 0: nothing.
extern char gisSaveFail[FAIL_IMAGE_SLOTS];
enum FailImageFlag : char {
    // An image to be written into a file of its own.
    kFailImageWrite = 1,
    // The NG image of an alarm waiting for the operator: written at once,
    // its buffer and its file kept for the clearing.
    kFailImageAlarm = 2,
    // That NG image stamped with the way its alarm was cleared: written over
    // the file of the alarm (a file of its own when there is none).
    kFailImageCleared = 3,
};
// When the image of each slot was marked (the failure's wall-clock time, ms
// since the epoch; 0 while nothing is marked; an alarm's picture stamped
// with its clearing keeps the alarm's): its file is named from it, however
// late a stalled disk lets it be written.
extern qint64 gFailImageStamp[FAIL_IMAGE_SLOTS];
// 1-based number of the first failing ROI of the waiting NG image; 0 none.
extern int gFailIndex[FAIL_INDEX_ENTRIES];
// Most JPEG files kept per NG and per OK alarm-image folder: the settings
// "numPicNG" and "numPicOK" copied once when the main window is built (a later
// change takes effect at the next start). Written on the GUI thread before the
// writer starts, then only read; below 1 no image of that kind is marked.
extern int gPicNumNG;
extern int gPicNumOK;

// The buffer index of (camera, detect, slot); -1 outside the tables.
int failImageIndex(int camera, int detect, int slot);

// The slot's buffer, allocated (zeroed) at its first use with `bytes` bytes.
// A buffer of another size is replaced (a camera back at another resolution).
// Null for an index outside the tables or bytes 0. The caller holds
// pMutexSaveFail.
unsigned char* failImageBuffer(int camera, int detect, int slot, std::size_t bytes);

// Frees the buffer of index (failImageIndex) once its image has been taken;
// the next render allocates it again. The caller holds pMutexSaveFail.
void releaseFailImageBuffer(int index);

// An NG picture still waiting in its slot (a stalled disk holds the writer)
// when a new failure of its camera and detect is about to be rendered into
// the same buffer: it is set aside, its buffer and all (no copy), with the OK
// image marked beside it, as the writer would have taken them together, so
// that every failure keeps its own picture. The writer takes the pictures set
// aside in the order they came, before the slots. Read and written only while
// holding pMutexSaveFail.
struct SetAsideFailImage
{
    int camera = 0;
    int detect = 0;
    int failIndex = 0;      // the failing ROI's number (gFailIndex)
    char flag[2] = {0, 0};  // FailImageFlag of the NG and the OK image; 0: none
    unsigned char* pixels[2] = {nullptr, nullptr}; // owned (malloc); null: none
    std::size_t bytes[2] = {0, 0};
    qint64 stamp[2] = {0, 0};                        // gFailImageStamp
    unsigned long long ticket[2] = {0, 0};           // the report gate's ticket of each image
};
// How many pictures may wait set aside, and how many bytes of frames they may
// hold in all: beyond either, the picture that would be set aside is dropped
// (its slot renders the new failure, as it would without the queue).
constexpr int kSetAsideFailImagesMax = 32;
constexpr std::size_t kSetAsideFailImageBytesMax = std::size_t(256) * 1024 * 1024;
extern std::deque<SetAsideFailImage> gSetAsideFailImages;
// NG pictures dropped because the queue was full, since the start.
extern quint64 gSetAsideFailImagesDropped;

// Moves the NG picture waiting in the slots of (camera, detect) into the
// queue. Returns true when nothing waited or it was set aside; false when the
// queue was full (the picture is dropped, counted in
// gSetAsideFailImagesDropped; *dropped tells what it was). The caller holds
// pMutexSaveFail and has the report gate's tickets of both slots at hand.
bool setAsideWaitingNg(int camera, int detect, const unsigned long long tickets[2], SetAsideFailImage* dropped);
// Frees the pixels of a picture set aside.
void freeSetAside(SetAsideFailImage& image);
// Pictures (NG and OK images) waiting set aside.
int setAsidePictures();
