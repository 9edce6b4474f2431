#pragma once
// The fail-image buffers the camera views render into (GUI thread), and the
// pictures the fail-image writer (its own thread) takes from them. Index of a
// buffer and its flag: (camera × 8 + detect) × 2 + slot, slot 0 the NG
// image, slot 1 the OK image; index of gFailIndex and gWaitingAlarms:
// camera × 8 + detect. Cameras and detects are 0-based.
//
// A failure's NG picture does not wait in its buffer: when the cycle hands
// the failure over, its pixels, camera, detect, failing ROI and the moment
// the failure was decided become a FailPicture of their own in the queue
// below, which names its file. The buffer is then free for the next render,
// but for an alarm's: that stays for the stamp of its clearing, which is
// queued in turn with the failure's name and so goes over the failure's
// file. Only OK pictures wait in their buffers (gisSaveFail of slot 1).
//
// Thread contract: every element below is read and written only while holding
// pMutexSaveFail, and only around one copy, one move or one flag change
// (never while encoding, listing or deleting).

#include <QMutex>

#include <cstddef>
#include <deque>

constexpr int FAIL_IMAGE_SLOTS = 128;
constexpr int FAIL_INDEX_ENTRIES = 64;

// Created once, never destroyed, never null.
extern QMutex* pMutexSaveFail;
// One RGB32 frame (0xffRRGGBB, width × height of the camera's view) per slot;
// null until the slot is rendered, and again once its picture was taken (an
// alarm's NG image stays until its clearing is handed over).
extern unsigned char* gpFailImage[FAIL_IMAGE_SLOTS];
// Byte size of each allocated buffer (4 × the view's pixel count); 0 while null.
extern std::size_t gFailImageBytes[FAIL_IMAGE_SLOTS];
// 1: the slot's OK picture waits for the writer (kFailImageWrite); 0: nothing.
// An NG slot's flag stays 0: its pictures go through the queue.
extern char gisSaveFail[FAIL_IMAGE_SLOTS];
enum FailImageFlag : char {
    kFailImageWrite = 1,
};
// When the OK picture waiting in its slot was judged (ms since the epoch; 0
// while nothing waits): its file is named from it ("<its second>", "_<n>"
// after it where another file of the folder has that name), however late a
// stalled disk lets it be written.
extern qint64 gFailImageStamp[FAIL_IMAGE_SLOTS];
// 1-based number of the first failing ROI of the NG image the view rendered
// last, until the failure is handed over; 0 none.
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

// One failure's NG picture on its way to the disk, in the NG folder of its
// camera and detect, named "<failIndex>_<stamp's second>" (the second alone
// without a failing ROI), or that name with "_<n>" after it where another
// file of the folder has it. A clearing's picture goes over the file its
// failure's picture took; beside it may go the OK picture of the re-check
// that cleared it (the companion), named "<failIndex>_<clearing's second>_OK"
// (a name no failure's picture has; "_<n>" after it where it is taken).
struct FailPicture
{
    int camera = 0;
    int detect = 0;
    int failIndex = 0;          // the first failing ROI's number; 0: none
    qint64 stamp = 0;           // the failure's moment, ms since the epoch
    qint64 companionStamp = 0;  // the clearing's moment, when a companion goes
    bool clearing = false;      // the stamp of the failure of `stamp`, over its file
    unsigned char* pixels[2] = {nullptr, nullptr}; // NG picture, companion; owned (malloc); null: none
    std::size_t bytes[2] = {0, 0};
    unsigned long long ticket = 0; // the report gate's ticket when it was handed over
};
// The pictures waiting for the writer, oldest first; written in that order.
// A failure has at most one entry: its picture, with its clearing's stamp
// and its companion once they come before the writer took it, or (taken
// already) its clearing with the companion.
extern std::deque<FailPicture> gFailPictures;
// How many entries (failures) may wait, and how many bytes of frames they
// may hold in all: beyond either, a new one is dropped.
constexpr int kFailPicturesMax = 32;
constexpr std::size_t kFailPictureBytesMax = std::size_t(256) * 1024 * 1024;
// Pictures dropped because the queue was full, since the start.
extern quint64 gFailPicturesDropped;

// The alarm whose NG picture waits in its buffer for the clearing's stamp,
// per camera × 8 + detect: its failure's moment and failing ROI, which name
// the file the clearing goes over. stamp 0: none.
struct WaitingAlarm
{
    qint64 stamp = 0;
    int failIndex = 0;
};
extern WaitingAlarm gWaitingAlarms[FAIL_INDEX_ENTRIES];

// Queues a picture, or drops it when the queue is full (counted in
// gFailPicturesDropped; its pixels freed): false then. A clearing whose
// failure's picture still waits (the writer has not taken it yet) takes
// that one's place, as it would take its file: its pixels replace the
// waiting ones, and its companion joins when there is room for it, else the
// companion alone is dropped, counted, and *companionDropped set. The
// caller holds pMutexSaveFail.
bool queueFailPicture(FailPicture& picture, bool* companionDropped);
// Frees the pixels of a picture.
void freeFailPicture(FailPicture& picture);
// Pictures (NG pictures and companions) waiting in the queue.
int queuedFailPictures();
