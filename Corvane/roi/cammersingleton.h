#pragma once
// The detection parameter store of one camera: for each of the 8 detects up
// to 100 ROIs with shape, function type and four integer parameters, plus the
// NG output group of each ROI of detect 0. Kept in PARAM.db, table
// cameraparam, row "camera<index>", as the ROI JSON.
//
// Plain fixed-size data (about 104 MB, nearly all polygon vertex room)
// without heap members, allocated zeroed. Only the polygons in use cost
// memory: a polygon slot is left untouched until it is first written, reads
// as a new polygon until then, and copies and comparisons skip the slots of
// ROIs not in use and each polygon's vertex room beyond its count. Allocate it
// on the heap.

#include "circle.h"
#include "polygon.h"
#include "rect.h"

#include <QJsonArray>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <cstddef>

class CammerViewData;

// Shape kinds.
constexpr int ROI_KIND_RECT = 1;
constexpr int ROI_KIND_POLYGON = 2;
constexpr int ROI_KIND_CIRCLE = 4;
constexpr int ROI_KIND_HAND = 258;

// Function types of ROIs.
enum RoiFuncType {
    FUNC_DEFECT = 0,
    FUNC_SPOT = 1,
    FUNC_IGNORE = 2,
    FUNC_POSITION = 3,
    FUNC_BLACK_AREA = 4,
    FUNC_WHITE_AREA = 5,
    FUNC_SIMILARITY = 6,
    FUNC_WHITE_COUNT = 7,
    FUNC_BLACK_COUNT = 8,
    FUNC_COLOR_SPOT = 9,
    FUNC_AI_DEFECT = 10,
    FUNC_TEMPERATURE = 11,
    FUNC_TYPE_COUNT = 12
};

// One published ROI parameter.
struct algorithm_param
{
    QString name;
    int min = 0;
    int value = 0;
    int max = 0;
};
Q_DECLARE_METATYPE(algorithm_param)

// The published parameters of a ROI of a function type with parameters
// p[0..3]: the sliders of its parameter panel, first page then second (a spot
// ROI: minimum and maximum area, minimum and maximum grey; a black area:
// maximum grey, minimum and maximum area), each with its caption, limits and
// value.
QVector<algorithm_param> publishedParams(int type, const int p[4]);
// Published name of parameter index i of a function type (empty when the
// type has no such parameter), and its lower (which 0) or upper (which 1)
// limit.
QString getFuncName(int type, int index);
int getAlgParamRange(int type, int index, int which);

class CammerSingleton
{
public:
    CammerSingleton(CammerViewData* view, int cameraIndex);
    ~CammerSingleton() = default;
    // Stores come from zeroed memory: a new store touches only the few pages
    // it writes instead of clearing 104 MB.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    // Copies every byte with meaning, padding included, so that equal stores
    // compare equal. Of the polygons only those of ROIs in use go along, each
    // without its vertex room beyond its count; the copy's other polygon
    // slots read as new polygons.
    CammerSingleton(const CammerSingleton& other);
    CammerSingleton& operator=(const CammerSingleton& other);
    // Byte-for-byte equality of what a copy copies (the ROI editor's "nothing
    // changed" test): polygons that no ROI in use holds, and stale vertex room
    // beyond a polygon's count, are ignored.
    bool isSameAs(const CammerSingleton& other) const;

    // ---- polygon slots
    // The polygon of ROI r of detect d; a new polygon while the slot was
    // never written.
    const RePolygon& polygon(int d, int r) const;
    // The slot to write; its first use gives it the state of a new polygon.
    RePolygon& editPolygon(int d, int r);
    // Writes p into the slot: its count, its vertices within the count and
    // the fields after them (the rest of the vertex room has no meaning).
    void setPolygon(int d, int r, const RePolygon& p);
    // Whether ROI r of detect d is in use and takes its shape from its
    // polygon slot (any shape other than a rectangle or a ring).
    bool usesPolygon(int d, int r) const;

    // ---- persistence in PARAM.db (through ParameterManager)
    // Loads the cameraparam row, creating table and row and converting the
    // older "cammer<index>" table when the row is empty.
    void LoadDtafromDB();
    // Writes the whole store into the cameraparam row; false when the row was
    // not written (no database, no row, a failed statement).
    bool SaveDatatoDB();
    // Reads the older "cammer<index>" table into the store.
    void LoadDatafromFile();

    // ---- JSON form
    void GetAllROIs(QJsonArray& out) const;
    void SetAllROIs(QJsonArray rois);
    QJsonArray GetRoiInfo(int d, int r) const;
    void SetRoiInfo(int d, int r, QJsonArray a);
    QJsonArray GetFuncParams(int d, int r) const;
    void SetFuncParams(int d, int r, QJsonArray a);
    static QString GetRoitypeFromIndex(int kind);
    static int SetRoitypeToIndex(const QString& name);
    // Display name in the current UI language.
    static QString GetFuncNameFromIndex(int type);
    // Type whose display name is `name`: current UI language first, then the
    // other languages; 0 (defect) when none matches.
    static int SetFuncNameToIndex(const QString& name);

    // ---- descriptions for screens and published results
    // ROI (d, r)'s publishedParams with its stored parameters.
    QVector<algorithm_param> getAlgParamsDesc(int d, int r) const;

    // ---- editing help; these act on the detect the main window shows (gCurrentDetect)
    void setSelectRoi(int r);
    void syncParam(int r);
    void getCopyParamIndex(int d, int& target) const;
    void getCopyParamDescri(int source, int target, QString& sourceText, QString& targetText) const;
    // Asks the operator, then copies every ROI of source to target.
    void copyParam(int source, int target);
    void copyParam(int source);

    CammerViewData* view; // the owning camera view (scale factors, mask tables)
    int roiCount[8];      // ROIs of each detect, 0..100
    int paramA[8][100];
    int paramB[8][100];
    int paramC[8][100];
    int paramD[8][100];   // only colour spot ROIs use it
    int funcType[8][100]; // RoiFuncType
    int shapeKind[8][100]; // ROI_KIND_*
    ClustomRect rects[8][100];
    Circle circles[8][100];
    // Reach these through polygon(), editPolygon() and setPolygon(). In a
    // union so that they are not constructed member by member: a slot's pages
    // are first touched when the slot is first written, which
    // polygonWritten records (0 or 1 per slot).
    union {
        RePolygon polygonSlots[8][100];
    };
    unsigned char polygonWritten[8][100];
    int ngGroup[100];     // NG output group 0..3 of ROI r of detect 0
    int selectedRoi;
    int selectedType, selectedParamA, selectedParamB, selectedParamC;
    int cameraIndex;

private:
    void copyMeaningfulBytes(const CammerSingleton& other);
    static std::size_t polygonsOffset();
    static std::size_t polygonsEnd();
    void finishShape(int d, int r);
    void setDefaultRoi(int d, int r);
    void readLegacyRoi(const QString& table, int d, int r);
};
