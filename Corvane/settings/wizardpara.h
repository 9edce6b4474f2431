#pragma once
// The one settings record of the monitor (live record gpWPara, working copy
// gpWParaBak), its JSON form, range check, storage in PARAM.db, the I/O names
// and the processor description.
//
// Every member is declared through the tables below, and the JSON form and
// the comparison walk the same tables, so a field cannot be forgotten in one
// of them. The copy is the compiler's member-wise copy of those members.
//
// All numeric fields are 32-bit signed integers; flags are 0/1. Fields whose
// value is filled by loading before anyone reads it start at 0.

#include <QDir>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

// How a field travels in the JSON form (see WizardPara.cpp for the rules):
//   Plain     own key, a number; missing or not a whole 32-bit number gives 0
//   Keep      own key, a number; missing or not a whole number keeps the value
//   Mode      "sysFun": written from sysFunSaved, read into sysFun
//   ModeSaved no key of its own (sysFunSaved)
//   Disk      inside the object "diskSaveImage"; a missing object gives 0
//   Internal  inside "internalparam"; missing keys keep the value
//   CustomIO  inside "CustomIO"; a missing object gives 0
//   Derived   never stored; computed by CheckParamRange
//   Array kinds: ArrPlain (own key, fixed length, missing element 0),
//   ArrCamera (per camera inside "cameras"), ArrPrefix (only the given prefix
//   is read), ArrCustomIO (inside "CustomIO"), ArrDerived.
//
// INT(name, default, kind)       ARR(name, length, fill, kind)
#define WIZARDPARA_FIELDS_1(INT, ARR)                  \
    ARR(trigInDelay, 9, 0, ArrPlain)                   \
    ARR(reCheckTimes, 2, 0, ArrPlain)                  \
    INT(reCheckDelay, 0, Plain)                        \
    INT(defect_minWH, 0, Plain)                        \
    INT(defect_areaMin, 0, Plain)                      \
    INT(isHalfAuto, 0, Plain)                          \
    ARR(detectEnable, 8, 0, ArrDerived)                \
    INT(isFindShape, 0, Plain)                         \
    INT(isPswUsed, 0, Plain)                           \
    INT(isUpdateTemp, 0, Plain)                        \
    INT(isUse0, 0, Plain)                              \
    ARR(exposeTime, 8, 0, ArrCamera)                   \
    ARR(gain, 8, 0, ArrCamera)                         \
    ARR(sharp, 8, 0, ArrCamera)                        \
    ARR(contrast, 8, 0, ArrCamera)                     \
    ARR(gamma, 8, 0, ArrCamera)                        \
    ARR(threeDNoise, 8, 0, ArrCamera)                  \
    ARR(saturation, 8, 0, ArrCamera)                   \
    INT(speed, 0, Plain)                               \
    INT(isAutoWDR, 0, Plain)                           \
    ARR(twoDNoise, 8, 0, ArrCamera)                    \
    ARR(isHMirror, 8, 0, ArrCamera)                    \
    ARR(isVMirror, 8, 0, ArrCamera)                    \
    INT(isColor, 0, Plain)                             \
    INT(isGrayHue, 0, Plain)                           \
    INT(sysUsage, 0, Plain)                            \
    INT(isAlarmStopUpdate, 0, Plain)                   \
    INT(isTimeTrig, 0, Plain)                          \
    ARR(isColors, 8, 0, ArrCamera)                     \
    INT(isShowAll, 0, Plain)                           \
    INT(isUseTempMatch, 0, Plain)                      \
    INT(isUseThreshold, 0, Plain)                      \
    INT(isUseIngore, 0, Plain)                         \
    INT(isUseFindShape, 0, Plain)                      \
    INT(isUseBlackArea, 0, Plain)                      \
    INT(isUseWhiteArea, 0, Plain)                      \
    INT(isUseWhiteNumber, 0, Plain)                    \
    INT(isUseBlackNumber, 0, Plain)                    \
    INT(isUseSURF, 0, Plain)                           \
    INT(isImageNormalize, 0, Plain)                    \
    INT(isUseColorSpot, 0, Plain)                      \
    INT(isUseAiDiff, 0, Plain)                         \
    INT(isUseTemperature, 0, Plain)                    \
    INT(pulse0, 0, Plain)                              \
    INT(pulse1, 0, Plain)                              \
    INT(pulse3, 0, Plain)                              \
    INT(inTime, 0, Plain)                              \
    INT(minInTime, 0, Plain)                           \
    INT(safedoorDelay, 0, Plain)                       \
    INT(preCut, 0, Plain)                              \
    INT(ignoreInput2Times, 0, Plain)                   \
    INT(productAlarmCount, 0, Plain)                   \
    INT(stopDetectCount, 0, Plain)                     \
    INT(startDetectCount, 0, Plain)                    \
    INT(isUseBackIn, 0, Plain)                         \
    INT(isSyncBackIn, 0, Plain)                        \
    INT(isUseBackOut, 0, Plain)                        \
    INT(isSyncBackOut, 0, Plain)                       \
    ARR(detectTrigIn, 9, 0, ArrDerived)                \
    ARR(trigIn, 9, 0, ArrPlain)                        \
    ARR(trigOut, 9, 0, ArrPlain)                       \
    INT(isCloseAllow, 0, Plain)                        \
    INT(isCloseCut, 0, Plain)                          \
    INT(isNG0NoCut, 0, Plain)                          \
    INT(isNG0Pulse, 0, Plain)                          \
    INT(isNG1Pulse, 0, Plain)                          \
    INT(isClosePulse, 0, Plain)                        \
    INT(isThimblePulse, 0, Plain)                      \
    INT(isSafeDoorDealAlarm, 0, Plain)                 \
    INT(isAllSafeDoor, 0, Plain)                       \
    INT(isNG1OK2, 0, Plain)                            \
    INT(isNG0CutT, 0, Plain)                           \
    INT(isNG1CutT, 0, Plain)                           \
    INT(isSafeAlarmDetect1, 0, Plain)                  \
    INT(isNGAlarmPulse1, 0, Plain)                     \
    INT(isInput4NocheckCur, 0, Plain)                  \
    INT(isOK0NotStop, 0, Plain)                        \
    INT(isInputRecheck, 0, Plain)                      \
    INT(isShieldAlarm, 0, Plain)                       \
    INT(isStopNoEjector, 0, Plain)                     \
    INT(isStopCutOutput4, 0, Plain)                    \
    INT(isCom, 0, Plain)                               \
    INT(sysFun, 0, Mode)                               \
    INT(sysFunSaved, 0, ModeSaved)                     \
    INT(isLeftR, 0, Plain)                             \
    INT(cannyT, 0, Plain)                              \
    INT(numTemp, 0, Plain)                             \
    INT(numPicNG, 0, Plain)                            \
    INT(numPicOK, 0, Plain)                            \
    INT(pydNum, 0, Plain)                              \
    INT(diffAmpl, 0, Plain)                            \
    INT(accuracy, 5, Plain)                            \
    INT(zoomLayers, 5, Plain)                          \
    INT(angle, 0, Plain)                               \
    INT(minSpot, 0, Plain)                             \
    INT(ignoreArea, 4000, Keep)                        \
    INT(isShowFactory, 0, Plain)                       \
    INT(isShowManTrig, 0, Plain)                       \
    INT(isSignalSeparation, 0, Plain)                  \
    INT(isAddAllCameraTemp, 0, Plain)                  \
    INT(isSeparateSampling, 0, Plain)                  \
    ARR(isAddNGTemps, 8, 0, ArrPrefix)                 \
    INT(isShowSwitch, 0, Plain)                        \
    INT(isUseStatistics, 0, Plain)                     \
    INT(isCameraDisconnect, 0, Plain)                  \
    INT(isContinueDraw, 0, Plain)                      \
    INT(isRectToPolygon, 0, Plain)                     \
    INT(isContinueCopy, 0, Plain)                      \
    INT(isUseMScale, 0, Plain)                         \
    INT(isDrawPolygonOpen, 0, Plain)                   \
    INT(isNotShowNGCount, 0, Plain)                    \
    INT(isTrigContinue, 0, Plain)                      \
    INT(isShowCaptureMode, 0, Plain)                   \
    INT(isSaveMode, 0, Plain)                          \
    INT(isNotShowNoCheck, 0, Plain)                    \
    INT(isNotShowAddtemplate, 0, Plain)                \
    INT(isNotShowAutoChange, 0, Plain)                 \
    INT(isShowIgnoreAlarm, 0, Plain)                   \
    INT(isDefectCannyIngore, 0, Plain)

// (the password buffer sits here, between the two tables)

#define WIZARDPARA_FIELDS_2(INT, ARR)                  \
    INT(saveImageDays, 31, Disk)                       \
    INT(isDiskLostAlarm, 0, Disk)                      \
    INT(isUseDiskSaveImage, 0, Disk)                   \
    INT(defectSensitivity, 45, Internal)               \
    INT(defectSensitivityMin, 0, Internal)             \
    INT(defectSensitivityMax, 255, Internal)           \
    INT(defectArea, 100, Internal)                     \
    INT(defectAreaMin, 0, Internal)                    \
    INT(defectAreaMax, 1000, Internal)                 \
    INT(detectNum, 2, CustomIO)                        \
    ARR(CurOutDetectNo, 8, 0, ArrCustomIO)             \
    ARR(CurDetectTrigin, 8, 0, ArrCustomIO)            \
    ARR(CutOutputMode, 8, 0, ArrCustomIO)              \
    ARR(detectRow, 8, 0, ArrDerived)                   \
    ARR(InputName, 8, 0, ArrCustomIO)                  \
    ARR(OutputName, 8, 0, ArrCustomIO)                 \
    INT(detectCount, 0, Derived)                       \
    INT(isOrderdetect, 0, CustomIO)

#define WIZARDPARA_FIELDS(INT, ARR) WIZARDPARA_FIELDS_1(INT, ARR) WIZARDPARA_FIELDS_2(INT, ARR)

// Members that follow the stored fields and are never part of the JSON form.
// MEMBER(type, name, default)
#define WIZARDPARA_MEMBERS(MEMBER)                     \
    MEMBER(QString, curGroupName, QStringLiteral("default")) \
    MEMBER(QDir, paraGroupDir, QDir())                 \
    MEMBER(int, curGroupIndex, -1)                     \
    MEMBER(QJsonObject, configJson, QJsonObject())     \
    MEMBER(QString, cpuVendor, QString())              \
    MEMBER(QString, cpuModelName, QString())           \
    MEMBER(QString, cpuProductLine, QString())         \
    MEMBER(QString, cpuSeries, QString())              \
    MEMBER(QString, cpuGenerationText, QString())      \
    MEMBER(int, cpuGeneration, 0)

constexpr int WIZARDPARA_PASSWORD_SIZE = 100;
// Longest password text in characters that the record takes.
constexpr int WIZARDPARA_PASSWORD_MAXCHARS = 98;
// The factory parameter-lock password (a setting; this is its default).
constexpr const char* WIZARDPARA_DEFAULT_PASSWORD = "6058";
// Factory passwords of the built-in accounts ("admin" and "_admin", "root"),
// used only when such an account is created or restored; stored hashed.
constexpr const char* ACCOUNT_DEFAULT_ADMIN_PASSWORD = "6835";
constexpr const char* ACCOUNT_DEFAULT_ROOT_PASSWORD = "73596642";

class WizardPara
{
public:
#define WP_DECLARE_INT(name, def, kind) int name = def;
#define WP_DECLARE_ARR(name, n, fill, kind) int name[n];
    WIZARDPARA_FIELDS_1(WP_DECLARE_INT, WP_DECLARE_ARR)
    // Parameter-lock password: UTF-8 text ending with a zero byte. Holds a
    // salted hash (see isPasswordHash); a text that is not a hash is an older
    // clear-text password, accepted and replaced by its hash at the next save.
    char password[WIZARDPARA_PASSWORD_SIZE];
    WIZARDPARA_FIELDS_2(WP_DECLARE_INT, WP_DECLARE_ARR)
#undef WP_DECLARE_INT
#undef WP_DECLARE_ARR

#define WP_DECLARE_MEMBER(type, name, def) type name = def;
    WIZARDPARA_MEMBERS(WP_DECLARE_MEMBER)
#undef WP_DECLARE_MEMBER

    WizardPara();
    ~WizardPara();
    WizardPara(const WizardPara&) = default;
    WizardPara& operator=(const WizardPara&) = default;
    // True when every member equals (texts by content, the password up to its zero byte).
    bool operator==(const WizardPara& other) const;
    bool operator!=(const WizardPara& other) const { return !(*this == other); }

    // ---- JSON form and range check
    void GetParamstoJson(QJsonObject& json) const;
    void SetParamfromJson(QJsonObject json);
    void CheckParamRange();
    // Derives the detect enable flags, trigger inputs, rows and counts (and
    // gDNum) from the I/O settings of the mode in effect, as the range check
    // does after clamping; the settings dialog's accept runs it alone.
    void deriveDetects();

    // The valid range of a checked setting and the value that replaces one
    // outside it. CheckParamRange applies these; the settings dialogs offer the
    // same ranges.
    struct Range
    {
        const char* key;                 // JSON key ("lanIndex" for the UI language)
        int* (*field)(WizardPara&);      // the field, or entry 0 of its array
        int element;                     // the one array entry checked; -1: see perCamera
        bool perCamera;                  // every entry of an 8-entry array (per camera or per row)
        int min;
        int max;
        int fallback;
        bool zeroAlsoValid;              // 0 is valid besides min..max
        bool accepts(int v) const { return (zeroAlsoValid && v == 0) || (v >= min && v <= max); }
    };
    // In the order the check applies them.
    static const std::vector<Range>& ranges();
    // The range of a JSON key; nullptr for a key without a range.
    static const Range* rangeOf(const QString& key);

    // ---- storage in PARAM.db and the parameter-group file
    void Init();
    void LoadDatafromDB();
    // Writes the whole record into the "paramsjson" row on the calling
    // thread (the first write of a new row at the start); false (and logged)
    // when it was not stored. Never on the GUI thread while the program
    // runs: the disk may stall (postSave).
    bool SaveDatatoDB();
    // One save's own change: the record as the save before it was made
    // from, and as this save has it. Stored over what the row holds then,
    // it writes only the values that differ between the two (object members
    // and the entries of an array that keeps its length each on their own),
    // so that a change the disk refused is never written by a later save.
    struct SettingsChange
    {
        QJsonObject before;
        QJsonObject after;
        // The record as loaded at the start: the base of a change to a key
        // the row lacks (the loading's fall-back for it).
        QJsonObject loaded;
        // About what it holds, for the store's bound.
        qint64 bytes() const;
    };
    // The record as it is now (the password hashed first) against the one
    // the last save handed over was made from.
    SettingsChange changeSincePosted();
    // The change since the last save handed to the settings store's thread,
    // which stores it over what the "paramsjson" row then holds; returns at
    // once, and the next save starts from this record. landed(stored) runs
    // on the calling (GUI) thread once it is written or refused; a refusal
    // is logged.
    void postSave(std::function<void(bool stored)> landed = {});
    // The stored form of the record (the "paramsjson" row's text).
    QString storedText();
    // Writes a stored form into the "paramsjson" row; false (and logged)
    // when it was not stored.
    static bool storeText(const QString& text);
    // Reads the "paramsjson" row and writes the change over it in one
    // transaction; false (and logged) when it was not stored.
    static bool storeChange(const SettingsChange& change);
    // The record in its stored form, the password hashed first.
    QJsonObject recordJson();
    void LoadDatafromFile();
    QString getCurGroupName() const;
    void updateGroupName();
    // Writes curGroupIndex to "sysadd.txt" and renames the group; false (and
    // logged, the name unchanged) when the file cannot be written.
    bool SaveAddFile();
    // The group index and name in force at once; sysadd.txt written on the
    // settings store's thread, landed(stored) told on the calling thread.
    void postSaveAddFile(std::function<void(bool stored)> landed = {});
    // Reads curGroupIndex from "sysadd.txt", creating the file with -1 when it is
    // missing; false (and logged) when it could be neither read nor created.
    bool LoadAddFile();

    // ---- I/O names, processor and display support
    void LoadIOName();
    // Sets the gaName entries of the custom I/O mode from InputName and
    // OutputName (also used when the settings dialog applies that mode).
    void fillCustomIONames() const;
    bool isSupportAI() const;
    bool isSupportLCD() const;
    // Reads the processor description; the path is a parameter for tests.
    void loadCpuInfo(const QString& path);
    void loadCpuInfo() { loadCpuInfo(cpuInfoPath()); }
    void loadConfigFromJson();
    // The kernel's processor file read by Init (tests point it at fixtures).
    static QString cpuInfoPath();
    static void setCpuInfoPath(const QString& path);

    // ---- parameter-lock password
    // The stored text (a hash, or an older clear text).
    QString passwordText() const;
    // Stores the salted hash of the given clear text; false when it is longer
    // than the record takes.
    bool setPassword(const QString& clearText);
    // Whether the entered text is the password (compares hashes).
    bool checkPassword(const QString& entered) const;
    // Replaces an older clear-text password by its hash; true when it changed.
    bool hashPasswordIfClear();
    static bool isPasswordHash(const QString& text);

private:
    // legacyPass: the conversion of an older file, which neither asks the
    // processor about AI support nor lets the colour-spot and AI switches stand
    // in for the defect type.
    void checkRange(bool legacyPass);
    void clampToRanges();
    void keepOneFunctionType(bool legacyPass);
    void deriveNormalMode();
    void deriveLeftRightMode();
    void deriveMultiOutputMode();
    void setLegacyPassword(const QString& text);
    void setPasswordBytes(const QByteArray& bytes);
};

extern WizardPara* gpWPara;     // the live settings record
extern WizardPara* gpWParaBak;  // the working copy the settings dialogs edit

// The live settings, or a record of factory values while none is published
// (tests, tools, early start-up).
const WizardPara& liveSettings();
extern int gDNum;               // detects per mould cycle (2..8), set by CheckParamRange

// Display names of the I/O points. I/O modes 0-2: 0-3 inputs 1-4, 4-7
// outputs 1-4. I/O mode 3: 0-3 inputs 1-4, 4-7 inputs 5-8, 8 spare, 9-16
// outputs 1-8, 17 spare.
constexpr int GANAME_COUNT = 18;
extern QString gaName[GANAME_COUNT];

// Name tables of the custom I/O mode, looked up at row * IONAME_COLS + column.
// Column 0 Simplified Chinese, 2 Traditional Chinese, 1/3/4 English.
constexpr int IONAME_COLS = 5;
constexpr int GINNAME_ROWS = 16;
constexpr int GOUTNAME_ROWS = 14;
extern const char* const gInName[GINNAME_ROWS * IONAME_COLS];
extern const char* const gOutName[GOUTNAME_ROWS * IONAME_COLS];
// The column of the name tables for a UI language (Russian and Korean use English).
int ioNameColumn(int lan);
// Row of gInName / gOutName in the current language; empty outside the table.
QString gInNameText(int row);
QString gOutNameText(int row);

// Input number (from 1) selected by each custom trigger choice 0..7.
extern const int TriginNo[8];
