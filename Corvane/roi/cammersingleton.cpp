#include "cammersingleton.h"

#include "cammerviewdata.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "miscfunc.h"
#include "parametermanager.h"
#include "roiparampack.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Key of the language-independent function type in a ROI object. The display
// name ("func_type") is still written for readers that only know the name.
const QString kFuncTypeIdKey = QStringLiteral("func_type_id");

// UI text rows naming function types 0..8.
const int kFuncNameRows[9] = {25, 15, 17, 21, 392, 393, 398, 521, 626};
// Function types 9..11 have no table row; their Chinese text goes through the translator.
const char* const kFuncNameSources[3] = {QT_TRANSLATE_NOOP("CammerSingleton", "颜色斑点"),
                                          QT_TRANSLATE_NOOP("CammerSingleton", "AI缺陷"),
                                          QT_TRANSLATE_NOOP("CammerSingleton", "温度检测")};

// Texts reach the translator marked with QT_TRANSLATE_NOOP so that lupdate finds them.
QString tr(const char* text)
{
    return QCoreApplication::translate("CammerSingleton", text);
}

// A stored number as an int: cut toward zero like the sets were written, held to
// the int range (a damaged set may hold any double; converting one beyond the
// range is undefined), NaN as the fallback.
int clampedInt(double v, int fallback)
{
    if (std::isnan(v))
        return fallback;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int jsonInt(const QJsonValue& v, int fallback)
{
    return clampedInt(v.toDouble(double(fallback)), fallback);
}

int jsonInt(const QJsonArray& a, int i)
{
    if (i < 0 || i >= a.size())
        return 0;
    return jsonInt(a.at(i), 0);
}

// x + w of a stored rectangle without overflow; the caller clamps it to the screen.
int farEdge(int x, int w)
{
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(x) + w, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

bool validDetect(int d)
{
    return d >= 0 && d < 8;
}

bool validRoi(int r)
{
    return r >= 0 && r < 100;
}

QString cameraRowName(int cameraIndex)
{
    return QStringLiteral("camera%1").arg(cameraIndex);
}

// Integers of an older-table text; missing numbers read as 0.
class IntReader
{
public:
    explicit IntReader(const QString& text)
        : m_items(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    {
    }
    int next()
    {
        if (m_pos >= m_items.size())
            return 0;
        return m_items.at(m_pos++).toInt();
    }
    unsigned nextUnsigned()
    {
        if (m_pos >= m_items.size())
            return 0;
        const QString s = m_items.at(m_pos++);
        bool ok = false;
        const unsigned v = s.toUInt(&ok);
        return ok ? v : static_cast<unsigned>(s.toInt());
    }

private:
    QStringList m_items;
    int m_pos = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Published parameter names and limits

// A ROI's parameters as its parameter panel shows them, first page then
// second: each slider's caption, limits and value, so that a value read
// elsewhere stands beside the name and range it has on the screen.
QVector<algorithm_param> publishedParams(int type, const int p[4])
{
    QVector<algorithm_param> out;
    const roiparam::PanelPageSetup pages[2] = {roiparam::firstPage(type, p, liveSettings()),
                                               roiparam::secondPage(type, p)};
    for (const roiparam::PanelPageSetup& page : pages) {
        for (const roiparam::SliderSetup& s : page.slider) {
            if (!s.apply)
                continue;
            algorithm_param a;
            a.name = s.name.trimmed();
            a.min = s.min;
            a.value = s.value;
            a.max = s.max;
            out.append(a);
        }
    }
    return out;
}

QString getFuncName(int type, int index)
{
    const int none[4] = {};
    return publishedParams(type, none).value(index).name;
}

int getAlgParamRange(int type, int index, int which)
{
    const int none[4] = {};
    const QVector<algorithm_param> params = publishedParams(type, none);
    if (index < 0 || index >= params.size() || (which != 0 && which != 1))
        return 0;
    return which == 0 ? params.at(index).min : params.at(index).max;
}

// ---------------------------------------------------------------------------
// Construction and whole-object copies

namespace {
// A polygon's bytes that carry meaning: the count, the vertices within it and
// every field after the vertex arrays. The rest of the vertex room (almost all
// of the store) is left as it is, so that copying or comparing a store touches
// a few pages instead of every page of 104 MB.
int usedVertices(const RePolygon& p)
{
    return std::clamp(p.count, 0, MAX_POLYGON_POINTS);
}

const char* polygonTail(const RePolygon& p)
{
    return reinterpret_cast<const char*>(&p.rect);
}

char* polygonTail(RePolygon& p)
{
    return reinterpret_cast<char*>(&p.rect);
}

const char* bytesOf(const CammerSingleton& s)
{
    return reinterpret_cast<const char*>(&s);
}

char* bytesOf(CammerSingleton& s)
{
    return reinterpret_cast<char*>(&s);
}

std::size_t polygonTailSize(const RePolygon& p)
{
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&p + 1) - polygonTail(p));
}

void copyPolygonBytes(RePolygon& to, const RePolygon& from)
{
    to.count = from.count;
    // The first vertex goes along even when the polygon is empty: its box is
    // taken from that vertex.
    const int n = std::max(1, usedVertices(from));
    std::copy(from.points, from.points + n, to.points);
    std::copy(from.imagePoints, from.imagePoints + n, to.imagePoints);
    std::memcpy(polygonTail(to), polygonTail(from), polygonTailSize(from));
}

bool samePolygonBytes(const RePolygon& a, const RePolygon& b)
{
    if (a.count != b.count)
        return false;
    const int n = usedVertices(a);
    return std::equal(a.points, a.points + n, b.points) && std::equal(a.imagePoints, a.imagePoints + n, b.imagePoints)
        && std::memcmp(polygonTail(a), polygonTail(b), polygonTailSize(a)) == 0;
}

// The state of a new polygon, for slots that were never written.
const RePolygon& newPolygon()
{
    static const RePolygon p;
    return p;
}

// Blocks that CammerSingleton::operator new handed out (zero) and that no
// constructor has taken yet: more than one when a constructor argument builds
// a store of its own between the allocation and the construction.
thread_local std::vector<void*> t_zeroedBlocks;

// Whether p is such a block; it is no longer one afterwards.
bool takeZeroedBlock(void* p)
{
    const auto it = std::find(t_zeroedBlocks.begin(), t_zeroedBlocks.end(), p);
    if (it == t_zeroedBlocks.end())
        return false;
    t_zeroedBlocks.erase(it);
    return true;
}
} // namespace

void* CammerSingleton::operator new(std::size_t size)
{
    void* p = std::calloc(1, size);
    if (!p)
        throw std::bad_alloc();
    t_zeroedBlocks.push_back(p);
    return p;
}

void CammerSingleton::operator delete(void* p) noexcept
{
    // A block whose construction never ran (a throwing argument) leaves the list.
    takeZeroedBlock(p);
    std::free(p);
}

CammerSingleton::CammerSingleton(CammerViewData* owner, int index)
{
    // Every byte defined (padding included), so that two stores holding the
    // same ROIs compare equal byte for byte. Memory from operator new is zero
    // already; clearing it again would touch all 104 MB. Polygon slots stay
    // zero (unwritten) until first written.
    if (!takeZeroedBlock(this))
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (int d = 0; d < 8; ++d) {
        for (int r = 0; r < 100; ++r) {
            ClustomRect& rc = rects[d][r];
            rc.rect = QRect();
            rc.imageRect = QRect();
            rc.scaleX = rc.scaleY = 1.0f;
            rc.hitHandle = -1;
            Circle& c = circles[d][r];
            c.rect = QRect();
            c.imageRect = QRect();
            c.scaleX = c.scaleY = 1.0f;
            c.hitHandle = -1;
        }
    }
    view = owner;
    cameraIndex = index;
}

CammerSingleton::CammerSingleton(const CammerSingleton& other)
{
    // The vertex room beyond each polygon's count is only skipped where it is
    // known to be zero; other memory gets the whole object.
    if (takeZeroedBlock(this))
        copyMeaningfulBytes(other);
    else
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
}

CammerSingleton& CammerSingleton::operator=(const CammerSingleton& other)
{
    if (this != &other)
        copyMeaningfulBytes(other);
    return *this;
}

bool CammerSingleton::isSameAs(const CammerSingleton& other) const
{
    if (std::memcmp(bytesOf(*this), bytesOf(other), polygonsOffset()) != 0)
        return false;
    const std::size_t after = polygonsEnd();
    if (std::memcmp(bytesOf(*this) + after, bytesOf(other) + after, sizeof(*this) - after) != 0)
        return false;
    // ROI counts and shapes are equal here: both use the same slots.
    for (int d = 0; d < 8; ++d)
        for (int r = 0; r < 100; ++r)
            if (usesPolygon(d, r) && (polygonWritten[d][r] || other.polygonWritten[d][r])
                && !samePolygonBytes(polygon(d, r), other.polygon(d, r)))
                return false;
    return true;
}

void CammerSingleton::copyMeaningfulBytes(const CammerSingleton& other)
{
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), polygonsOffset());
    const std::size_t after = polygonsEnd();
    std::memcpy(bytesOf(*this) + after, bytesOf(other) + after, sizeof(*this) - after);
    // A slot that no ROI in use holds reads as a new polygon in the copy and
    // is given that state when it is next written.
    for (int d = 0; d < 8; ++d) {
        for (int r = 0; r < 100; ++r) {
            const bool carried = other.usesPolygon(d, r) && other.polygonWritten[d][r];
            if (carried)
                copyPolygonBytes(polygonSlots[d][r], other.polygonSlots[d][r]);
            polygonWritten[d][r] = carried ? 1 : 0;
        }
    }
}

std::size_t CammerSingleton::polygonsOffset()
{
    // All data members share one access level: the class has standard layout.
    return offsetof(CammerSingleton, polygonSlots);
}

std::size_t CammerSingleton::polygonsEnd()
{
    return offsetof(CammerSingleton, polygonWritten) + sizeof(polygonWritten);
}

const RePolygon& CammerSingleton::polygon(int d, int r) const
{
    return polygonWritten[d][r] ? polygonSlots[d][r] : newPolygon();
}

RePolygon& CammerSingleton::editPolygon(int d, int r)
{
    RePolygon& p = polygonSlots[d][r];
    if (!polygonWritten[d][r]) {
        copyPolygonBytes(p, newPolygon());
        polygonWritten[d][r] = 1;
    }
    return p;
}

void CammerSingleton::setPolygon(int d, int r, const RePolygon& p)
{
    if (&p != &polygonSlots[d][r])
        copyPolygonBytes(polygonSlots[d][r], p);
    polygonWritten[d][r] = 1;
}

bool CammerSingleton::usesPolygon(int d, int r) const
{
    return r < roiCount[d] && shapeKind[d][r] != ROI_KIND_RECT && shapeKind[d][r] != ROI_KIND_CIRCLE;
}

// ---------------------------------------------------------------------------
// PARAM.db

void CammerSingleton::LoadDtafromDB()
{
    ParameterManager* pm = ParameterManager::getInstance();
    if (!pm->executeTransaction(
            QList<SqlStatement>{SqlStatement("SELECT name FROM sqlite_master WHERE type='table'")}))
        return;
    if (!pm->executeTransaction(QList<SqlStatement>{SqlStatement(
            "CREATE TABLE IF NOT EXISTS cameraparam (name TEXT PRIMARY KEY NOT NULL, value TEXT)")}))
        return;
    const QString rowName = cameraRowName(cameraIndex);
    const QString select = QStringLiteral("select value from cameraparam where name=?");
    QString text;
    QVariantList rows = pm->getValueFromDatabase(select, {rowName});
    if (rows.isEmpty()) {
        pm->executeTransaction(QList<SqlStatement>{
            SqlStatement("insert into cameraparam values(?, '')", {rowName})});
    } else {
        text = rows.first().toString();
    }
    if (text.isEmpty()) {
        LoadDatafromFile();
        SaveDatatoDB();
        rows = pm->getValueFromDatabase(select, {rowName});
        text = rows.isEmpty() ? QString() : rows.first().toString();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("rois")))
        return;
    SetAllROIs(doc.object().value(QStringLiteral("rois")).toArray());
}

bool CammerSingleton::SaveDatatoDB()
{
    QJsonArray rois;
    GetAllROIs(rois);
    QJsonObject root;
    root.insert(QStringLiteral("rois"), rois);
    const QString json = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
    int rows = 0;
    const bool ok = ParameterManager::getInstance()->executeTransaction(
        QList<SqlStatement>{SqlStatement("update cameraparam set value=? where name=?",
                                         {json, cameraRowName(cameraIndex)})},
        &rows);
    return ok && rows == 1;
}

void CammerSingleton::setDefaultRoi(int d, int r)
{
    shapeKind[d][r] = ROI_KIND_RECT;
    rects[d][r].rect.setCoords(50, 50, 100, 100);
    funcType[d][r] = FUNC_DEFECT;
    paramA[d][r] = 25;
    paramB[d][r] = 100;
    paramC[d][r] = 3;
    if (d == 0)
        ngGroup[r] = 0;
}

void CammerSingleton::readLegacyRoi(const QString& table, int d, int r)
{
    ParameterManager* pm = ParameterManager::getInstance();
    const QVariantList rows = pm->getValueFromDatabase(
        QStringLiteral("select value from %1 where name=?").arg(table),
        {QStringLiteral("ROI%1-%2").arg(d).arg(r)});
    if (rows.isEmpty()) {
        setDefaultRoi(d, r);
        finishShape(d, r);
        return;
    }
    IntReader in(rows.first().toString());
    const int c = in.next();
    const int a = in.next();
    const int b = in.next();
    const int type = in.next();
    const unsigned code = in.nextUnsigned();
    int group = in.next();
    const int n = in.next();
    const int kind = static_cast<int>(code & 0xffu);
    if (kind == ROI_KIND_POLYGON && (n < 1 || n > MAX_POLYGON_POINTS)) {
        setDefaultRoi(d, r);
        finishShape(d, r);
        return;
    }
    paramC[d][r] = c;
    paramA[d][r] = a;
    paramB[d][r] = b;
    funcType[d][r] = type;
    if (group < 0 || group > 3)
        group = 0;
    if (d == 0)
        ngGroup[r] = group;
    shapeKind[d][r] = kind;
    if (kind == ROI_KIND_RECT) {
        int x1 = in.next(), y1 = in.next(), x2 = in.next(), y2 = in.next();
        CheckInRange(&x1, 1);
        CheckInRange(&y1, 0);
        CheckInRange(&x2, 1);
        CheckInRange(&y2, 0);
        rects[d][r].rect.setCoords(x1, y1, x2, y2);
        finishShape(d, r);
    } else if (kind == ROI_KIND_CIRCLE) {
        Circle& ring = circles[d][r];
        int cx = in.next(), cy = in.next();
        const unsigned radii = static_cast<unsigned>(in.next());
        CheckInRange(&cx, 1);
        CheckInRange(&cy, 0);
        ring.centerX = cx;
        ring.centerY = cy;
        ring.radius = static_cast<int>(radii & 0xffffu);
        ring.innerRadius = static_cast<int>((radii >> 16) & 0xffffu);
        ring.UpdateRect();
        finishShape(d, r);
    } else if (kind == ROI_KIND_POLYGON) {
        RePolygon& poly = editPolygon(d, r);
        poly.SetHand(((code >> 8) & 0xffu) != 0);
        poly.count = 0;
        for (int i = 0; i < n; ++i) {
            int x = in.next(), y = in.next();
            CheckInRange(&x, 1);
            CheckInRange(&y, 0);
            poly.points[poly.count++] = QPoint(x, y);
        }
        // Image geometry and mask follow when the converted set is read back.
    }
}

void CammerSingleton::LoadDatafromFile()
{
    ParameterManager* pm = ParameterManager::getInstance();
    // The table name is built from the camera number only, never from outside text.
    const QString table = QStringLiteral("cammer%1").arg(cameraIndex);
    const bool hasTable = tableExists(pm->paramDB(), table);
    for (int d = 0; d < 8; ++d) {
        const QVariantList rows = hasTable
            ? pm->getValueFromDatabase(QStringLiteral("select value from %1 where name=?").arg(table),
                                       {QStringLiteral("detect%1").arg(d)})
            : QVariantList();
        int count = 0;
        if (rows.isEmpty()) {
            roiCount[d] = 0;
            if (hasTable)
                pm->executeTransaction(QList<SqlStatement>{
                    SqlStatement(QStringLiteral("insert into %1 values(?, '0')").arg(table),
                                 {QStringLiteral("detect%1").arg(d)})});
        } else {
            IntReader in(rows.first().toString());
            count = in.next();
        }
        if (count < 0 || count > 100) {
            UserPrompt::instance()->warn(lanStr(0, gLan));
            count = 0;
        }
        roiCount[d] = count;
        for (int r = 0; r < count; ++r)
            readLegacyRoi(table, d, r);
    }
}

// ---------------------------------------------------------------------------
// JSON form

void CammerSingleton::GetAllROIs(QJsonArray& out) const
{
    for (int d = 0; d < 8; ++d) {
        for (int r = 0; r < roiCount[d] && r < 100; ++r) {
            QJsonObject o;
            o.insert(QStringLiteral("detect_index"), d);
            o.insert(QStringLiteral("roi_index"), r);
            o.insert(QStringLiteral("roi_type"), GetRoitypeFromIndex(shapeKind[d][r]));
            o.insert(QStringLiteral("func_type"), GetFuncNameFromIndex(funcType[d][r]));
            o.insert(kFuncTypeIdKey, funcType[d][r]);
            o.insert(QStringLiteral("roi_infos"), GetRoiInfo(d, r));
            o.insert(QStringLiteral("func_params"), GetFuncParams(d, r));
            out.append(o);
        }
    }
}

void CammerSingleton::SetAllROIs(QJsonArray rois)
{
    for (int d = 0; d < 8; ++d)
        roiCount[d] = 0;
    for (const QJsonValue& v : rois) {
        const QJsonObject o = v.toObject();
        const int d = jsonInt(o.value(QStringLiteral("detect_index")), -1);
        if (!validDetect(d))
            continue;
        const int r = jsonInt(o.value(QStringLiteral("roi_index")), -1);
        if (!validRoi(r))
            continue;
        if (roiCount[d] >= 100)
            continue;
        shapeKind[d][r] = SetRoitypeToIndex(o.value(QStringLiteral("roi_type")).toString());
        // The numeric type survives a change of UI language; the display name
        // is the fall-back for sets written without it.
        const QJsonValue id = o.value(kFuncTypeIdKey);
        const int idValue = id.isDouble() ? jsonInt(id, -1) : -1;
        if (idValue >= 0 && idValue < FUNC_TYPE_COUNT)
            funcType[d][r] = idValue;
        else
            funcType[d][r] = SetFuncNameToIndex(o.value(QStringLiteral("func_type")).toString());
        SetRoiInfo(d, r, o.value(QStringLiteral("roi_infos")).toArray());
        SetFuncParams(d, r, o.value(QStringLiteral("func_params")).toArray());
        roiCount[d] += 1;
    }
}

QJsonArray CammerSingleton::GetRoiInfo(int d, int r) const
{
    QJsonArray a;
    if (!validDetect(d) || !validRoi(r))
        return a;
    switch (shapeKind[d][r]) {
    case ROI_KIND_RECT: {
        const QRect& rc = rects[d][r].rect;
        a.append(rc.left());
        a.append(rc.top());
        a.append(rc.right() - rc.left());
        a.append(rc.bottom() - rc.top());
        break;
    }
    case ROI_KIND_POLYGON: {
        const RePolygon& p = polygon(d, r);
        for (int i = 0; i < p.count; ++i)
            a.append(QJsonArray{p.points[i].x(), p.points[i].y()});
        break;
    }
    case ROI_KIND_CIRCLE: {
        const Circle& c = circles[d][r];
        a.append(c.centerX);
        a.append(c.centerY);
        a.append(c.innerRadius);
        a.append(c.radius);
        break;
    }
    default:
        break;
    }
    return a;
}

void CammerSingleton::finishShape(int d, int r)
{
    const float sx = view ? view->showScaleX : 1.0f;
    const float sy = view ? view->showScaleY : 1.0f;
    cv::Mat mask;
    switch (shapeKind[d][r]) {
    case ROI_KIND_RECT:
        rects[d][r].setShowA(sx, sy);
        rects[d][r].setImageRect();
        mask = rects[d][r].UpdateMask();
        break;
    case ROI_KIND_POLYGON: {
        RePolygon& p = editPolygon(d, r);
        p.setShowA(sx, sy);
        p.setImageRect();
        mask = p.UpdateMask();
        break;
    }
    case ROI_KIND_CIRCLE:
        circles[d][r].setShowA(sx, sy);
        circles[d][r].setImageRect();
        mask = circles[d][r].UpdateMask();
        break;
    default:
        return;
    }
    if (view)
        view->roiMasks[d][r] = mask;
}

void CammerSingleton::SetRoiInfo(int d, int r, QJsonArray a)
{
    if (!validDetect(d) || !validRoi(r))
        return;
    switch (shapeKind[d][r]) {
    case ROI_KIND_RECT: {
        int x1 = jsonInt(a, 0), y1 = jsonInt(a, 1);
        int x2 = farEdge(x1, jsonInt(a, 2)), y2 = farEdge(y1, jsonInt(a, 3));
        CheckInRange(&x1, 1);
        CheckInRange(&y1, 0);
        CheckInRange(&x2, 1);
        CheckInRange(&y2, 0);
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        rects[d][r].rect.setCoords(x1, y1, x2, y2);
        break;
    }
    case ROI_KIND_POLYGON: {
        RePolygon& p = editPolygon(d, r);
        p.count = 0;
        if (a.size() > MAX_POLYGON_POINTS)
            qWarning() << "camera" << cameraIndex << "detect" << d << "roi" << r << "has"
                       << a.size() << "vertices; only the first" << MAX_POLYGON_POINTS << "are kept";
        for (const QJsonValue& v : a) {
            if (p.count >= MAX_POLYGON_POINTS)
                break;
            const QJsonArray xy = v.toArray();
            int x = jsonInt(xy, 0), y = jsonInt(xy, 1);
            CheckInRange(&x, 1);
            CheckInRange(&y, 0);
            p.points[p.count++] = QPoint(x, y);
        }
        break;
    }
    case ROI_KIND_CIRCLE: {
        Circle& c = circles[d][r];
        int cx = jsonInt(a, 0), cy = jsonInt(a, 1);
        CheckInRange(&cx, 1);
        CheckInRange(&cy, 0);
        c.centerX = cx;
        c.centerY = cy;
        c.innerRadius = jsonInt(a, 2);
        c.radius = jsonInt(a, 3);
        c.UpdateRect();
        break;
    }
    default:
        return;
    }
    finishShape(d, r);
}

QJsonArray CammerSingleton::GetFuncParams(int d, int r) const
{
    if (!validDetect(d) || !validRoi(r))
        return QJsonArray();
    return QJsonArray{paramA[d][r], paramB[d][r], paramC[d][r], paramD[d][r]};
}

void CammerSingleton::SetFuncParams(int d, int r, QJsonArray a)
{
    if (!validDetect(d) || !validRoi(r))
        return;
    if (a.size() > 0)
        paramA[d][r] = jsonInt(a, 0);
    if (a.size() > 1)
        paramB[d][r] = jsonInt(a, 1);
    if (a.size() > 2)
        paramC[d][r] = jsonInt(a, 2);
    if (a.size() > 3)
        paramD[d][r] = jsonInt(a, 3);
}

QString CammerSingleton::GetRoitypeFromIndex(int kind)
{
    switch (kind) {
    case ROI_KIND_POLYGON: return QStringLiteral("polygon");
    case ROI_KIND_CIRCLE: return QStringLiteral("circle");
    case ROI_KIND_HAND: return QStringLiteral("hand");
    default: return QStringLiteral("rect");
    }
}

int CammerSingleton::SetRoitypeToIndex(const QString& name)
{
    if (name == QLatin1String("rect"))
        return ROI_KIND_RECT;
    if (name == QLatin1String("polygon"))
        return ROI_KIND_POLYGON;
    if (name == QLatin1String("circle"))
        return ROI_KIND_CIRCLE;
    if (name == QLatin1String("hand"))
        return ROI_KIND_HAND;
    return ROI_KIND_RECT;
}

QString CammerSingleton::GetFuncNameFromIndex(int type)
{
    if (type >= 0 && type < 9)
        return lanStr(kFuncNameRows[type], gLan);
    if (type >= 9 && type < FUNC_TYPE_COUNT)
        return tr(kFuncNameSources[type - 9]);
    return lanStr(kFuncNameRows[0], gLan);
}

int CammerSingleton::SetFuncNameToIndex(const QString& name)
{
    // The current UI language first, in type order (the lower type wins).
    for (int t = 0; t < FUNC_TYPE_COUNT; ++t)
        if (GetFuncNameFromIndex(t) == name)
            return t;
    // A set written under another UI language: every language's cell, then
    // the untranslated texts of the types without a table row.
    if (!name.isEmpty()) {
        for (int lan = 0; lan < LANSTR_COLS; ++lan)
            for (int t = 0; t < 9; ++t)
                if (lanStr(kFuncNameRows[t], lan) == name)
                    return t;
        for (int t = 9; t < FUNC_TYPE_COUNT; ++t)
            if (QString::fromUtf8(kFuncNameSources[t - 9]) == name)
                return t;
    }
    return FUNC_DEFECT;
}

// ---------------------------------------------------------------------------
// Descriptions

QVector<algorithm_param> CammerSingleton::getAlgParamsDesc(int d, int r) const
{
    if (!validDetect(d) || !validRoi(r))
        return {};
    const int p[4] = {paramA[d][r], paramB[d][r], paramC[d][r], paramD[d][r]};
    return publishedParams(funcType[d][r], p);
}

// ---------------------------------------------------------------------------
// Editing help

void CammerSingleton::setSelectRoi(int r)
{
    const int c = gCurrentDetect;
    if (!validDetect(c) || r < 0 || r >= roiCount[c])
        return;
    selectedRoi = r;
    selectedType = funcType[c][r];
    selectedParamA = paramA[c][r];
    selectedParamB = paramB[c][r];
    selectedParamC = paramC[c][r];
}

void CammerSingleton::syncParam(int r)
{
    const int c = gCurrentDetect;
    if (!validDetect(c) || r < 0 || r >= roiCount[c])
        return;
    const int da = paramA[c][r] - selectedParamA;
    const int db = paramB[c][r] - selectedParamB;
    const int dc = paramC[c][r] - selectedParamC;
    const int type = funcType[c][r];
    for (int i = 0; i < roiCount[c]; ++i) {
        if (i == selectedRoi || funcType[c][i] != type)
            continue;
        paramA[c][i] += da;
        paramB[c][i] += db;
        paramC[c][i] += dc;
    }
    setSelectRoi(r);
}

void CammerSingleton::getCopyParamIndex(int d, int& target) const
{
    const int mode = gpWPara ? gpWPara->sysFun : 0;
    const int leftR = gpWPara ? gpWPara->isLeftR : 0;
    if (mode == 3) {
        target = d + 1 >= gDNum ? 0 : d + 1;
    } else if (mode == 1 || mode == 2) {
        if (leftR == 2)
            target = (d == 0 || d == 1) ? d + 2 : d - 2;
        else if (leftR == 1)
            target = d == 2 ? 3 : 2;
        else
            target = d == 0 ? 1 : 0;
    } else {
        target = d == 0 ? 1 : 0;
    }
}

void CammerSingleton::getCopyParamDescri(int source, int target, QString& sourceText,
                                         QString& targetText) const
{
    const int mode = gpWPara ? gpWPara->sysFun : 0;
    auto caption = [mode](int d) -> QString {
        if (mode == 3)
            return tr("%1次检测").arg(d);
        if (mode == 1 || mode == 2)
            return d >= 0 && d <= 3 ? lanStr(372 + d, gLan) : QString();
        return d == 0 ? tr("成品检测") : tr("模腔检测");
    };
    sourceText = caption(source);
    targetText = caption(target);
}

void CammerSingleton::copyParam(int source, int target)
{
    if (!validDetect(source) || !validDetect(target))
        return;
    QString sourceText, targetText;
    getCopyParamDescri(source, target, sourceText, targetText);
    if (!UserPrompt::instance()->choose(tr("确定要同步%1参数到%2吗？").arg(sourceText, targetText)))
        return;
    roiCount[target] = roiCount[source];
    for (int r = 0; r < roiCount[source] && r < 100; ++r) {
        switch (shapeKind[source][r]) {
        case ROI_KIND_RECT:
            rects[target][r] = rects[source][r];
            rects[target][r].SetSelected(false);
            break;
        case ROI_KIND_POLYGON:
            setPolygon(target, r, polygon(source, r));
            editPolygon(target, r).SetSelected(false);
            break;
        case ROI_KIND_CIRCLE:
            circles[target][r] = circles[source][r];
            circles[target][r].SetSelected(false);
            break;
        default:
            break;
        }
        if (view)
            view->editRoiMasks[target][r] = view->editRoiMasks[source][r];
        shapeKind[target][r] = shapeKind[source][r];
        paramC[target][r] = paramC[source][r];
        paramA[target][r] = paramA[source][r];
        paramB[target][r] = paramB[source][r];
        funcType[target][r] = funcType[source][r];
    }
    qInfo() << "camera " << cameraIndex << "detect " << source << "copy to"
            << "detect" << target;
}

void CammerSingleton::copyParam(int source)
{
    int target = 0;
    getCopyParamIndex(source, target);
    copyParam(source, target);
}
