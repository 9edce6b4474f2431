#include "wizardpara.h"

#include "atomicfile.h"
#include "lanstr.h"
#include "miscfunc.h"
#include "parametermanager.h"
#include "passwordhash.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

WizardPara* gpWPara = nullptr;
WizardPara* gpWParaBak = nullptr;
int gDNum = 2;
QString gaName[GANAME_COUNT];

const int TriginNo[8] = {1, 3, 4, 5, 6, 7, 8, 9};

const char* const gInName[GINNAME_ROWS * IONAME_COLS] = {
    "开模到位", "Mol op", "開模到位", "Mol op", "Mol op",
    "安全门关", "clo door", "安全門關", "clo door", "clo door",
    "安全门开", "op door", "安全門開", "op door", "op door",
    "顶针退", "Thim O", "頂針退", "Thim O", "Thim O",
    "顶针进", "Thim I", "頂針進", "Thim I", "Thim I",
    "开模阀", "Mol val", "開模閥", "Mol val", "Mol val",
    "机械手", "Manip", "機械手", "Manip", "Manip",
    "复位键", "Res but", "復位鍵", "Res but", "Res but",
    "滑块退", "Slid back", "滑塊退", "Slid back", "Slid back",
    "机手上行", "Mac up", "機手上行", "Mac up", "Mac up",
    "中子A进", "Neu A I", "中子A進", "Neu A I", "Neu A I",
    "中子A退", "Neu A O", "中子A退", "Neu A O", "Neu A O",
    "中子B进", "Neu B I", "中子B進", "Neu B I", "Neu B I",
    "中子B退", "Neu B O", "中子B退", "Neu B O", "Neu B O",
    "中子C进", "Neu C I", "中子C進", "Neu C I", "Neu C I",
    "中子C退", "Neu C O", "中子C退", "Neu C O", "Neu C O",
};

const char* const gOutName[GOUTNAME_ROWS * IONAME_COLS] = {
    "允许合模", "Al clam", "允許合模", "Al clam", "Al clam",
    "允许顶针", "Al thim", "允許頂針", "Al thim", "Al thim",
    "中子A进", "Neu A I", "中子A進", "Neu A I", "Neu A I",
    "中子A退", "Neu A O", "中子A退", "Neu A O", "Neu A O",
    "中子B进", "Neu B I", "中子B進", "Neu B I", "Neu B I",
    "中子B退", "Neu B O", "中子B退", "Neu B O", "Neu B O",
    "中子C进", "Neu C I", "中子C進", "Neu C I", "Neu C I",
    "中子C退", "Neu C O", "中子C退", "Neu C O", "Neu C O",
    "允许绞牙", "Al thread", "允許絞牙", "Al thread", "Al thread",
    "允许旋转", "Rot", "允許旋轉", "Rot", "Rot",
    "允许左移", "L shift", "允許左移", "L shift", "L shift",
    "允许右移", "R shift", "允許右移", "R shift", "R shift",
    "允许移模", "Mov mol", "允許移模", "Mov mol", "Mov mol",
    "机手动作", "Mac mov", "機手動作", "Mac mov", "Mac mov",
};

int ioNameColumn(int lan)
{
    // The tables have five columns; Russian and Korean fall back to English.
    if (lan >= 0 && lan < IONAME_COLS)
        return lan;
    return 1;
}

static QString nameTableText(const char* const* table, int rows, int row)
{
    if (row < 0 || row >= rows)
        return QString();
    return QString::fromUtf8(table[row * IONAME_COLS + ioNameColumn(gLan)]);
}

QString gInNameText(int row)
{
    return nameTableText(gInName, GINNAME_ROWS, row);
}

QString gOutNameText(int row)
{
    return nameTableText(gOutName, GOUTNAME_ROWS, row);
}

// ---------------------------------------------------------------- record

WizardPara::WizardPara()
{
#define WP_FILL_ARR(name, n, fill, kind) std::fill_n(name, n, fill);
#define WP_SKIP_INT(name, def, kind)
    WIZARDPARA_FIELDS(WP_SKIP_INT, WP_FILL_ARR)
#undef WP_FILL_ARR
#undef WP_SKIP_INT
    detectEnable[1] = 1;
    setPasswordBytes(QByteArray(WIZARDPARA_DEFAULT_PASSWORD));
}

WizardPara::~WizardPara() = default;

bool WizardPara::operator==(const WizardPara& o) const
{
#define WP_EQ_INT(name, def, kind) if (name != o.name) return false;
#define WP_EQ_ARR(name, n, fill, kind) if (!std::equal(name, name + n, o.name)) return false;
    WIZARDPARA_FIELDS(WP_EQ_INT, WP_EQ_ARR)
#undef WP_EQ_INT
#undef WP_EQ_ARR
#define WP_EQ_MEMBER(type, name, def) if (!(name == o.name)) return false;
    WIZARDPARA_MEMBERS(WP_EQ_MEMBER)
#undef WP_EQ_MEMBER
    return qstrncmp(password, o.password, WIZARDPARA_PASSWORD_SIZE) == 0;
}

// ---------------------------------------------------------------- JSON form

namespace {

enum FieldKind { Plain, Keep, Mode, ModeSaved, Disk, Internal, CustomIO, Derived };
enum ArrayKind { ArrPlain, ArrCamera, ArrPrefix, ArrCustomIO, ArrDerived };

// A value counts only when it is a JSON number holding a whole value that
// fits a 32-bit signed integer.
bool readInt(const QJsonValue& v, int& out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d)
        return false;
    if (d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max()))
        return false;
    out = int(d);
    return true;
}

int readIntOr(const QJsonValue& v, int fallback)
{
    int out = fallback;
    return readInt(v, out) ? out : fallback;
}

QJsonArray intArray(const int* a, int n)
{
    QJsonArray arr;
    for (int i = 0; i < n; ++i)
        arr.append(a[i]);
    return arr;
}

void readFixedArray(const QJsonValue& v, int* a, int n)
{
    const QJsonArray arr = v.isArray() ? v.toArray() : QJsonArray();
    for (int i = 0; i < n; ++i)
        a[i] = i < arr.size() ? readIntOr(arr.at(i), 0) : 0;
}

} // namespace

void WizardPara::GetParamstoJson(QJsonObject& json) const
{
    QJsonObject disk;
    QJsonObject internal;
    QJsonObject custom;
    QJsonArray cameras;
    QJsonObject cam[8];

#define WP_PUT_INT(name, def, kind)                                         \
    switch (kind) {                                                         \
    case Plain: case Keep: json.insert(QStringLiteral(#name), name); break; \
    case Mode: json.insert(QStringLiteral(#name), sysFunSaved); break;      \
    case Disk: disk.insert(QStringLiteral(#name), name); break;             \
    case Internal: internal.insert(QStringLiteral(#name), name); break;     \
    case CustomIO: custom.insert(QStringLiteral(#name), name); break;       \
    case ModeSaved: case Derived: break;                                    \
    }
#define WP_PUT_ARR(name, n, fill, kind)                                                      \
    switch (kind) {                                                                          \
    case ArrPlain: case ArrPrefix: json.insert(QStringLiteral(#name), intArray(name, n)); break; \
    case ArrCustomIO: custom.insert(QStringLiteral(#name), intArray(name, n)); break;        \
    case ArrCamera: for (int i = 0; i < 8; ++i) cam[i].insert(QStringLiteral(#name), name[i]); break; \
    case ArrDerived: break;                                                                  \
    }
    WIZARDPARA_FIELDS(WP_PUT_INT, WP_PUT_ARR)
#undef WP_PUT_INT
#undef WP_PUT_ARR

    for (const QJsonObject& c : cam)
        cameras.append(c);
    json.insert(QStringLiteral("cameras"), cameras);
    json.insert(QStringLiteral("diskSaveImage"), disk);
    json.insert(QStringLiteral("internalparam"), internal);
    json.insert(QStringLiteral("CustomIO"), custom);
    json.insert(QStringLiteral("lanIndex"), gLan);
    json.insert(QStringLiteral("password"), passwordText());
}

void WizardPara::SetParamfromJson(QJsonObject json)
{
    const QJsonObject disk = json.value(QStringLiteral("diskSaveImage")).toObject();
    const bool hasInternal = json.contains(QStringLiteral("internalparam"));
    const QJsonObject internal = json.value(QStringLiteral("internalparam")).toObject();
    const QJsonObject custom = json.value(QStringLiteral("CustomIO")).toObject();
    const QJsonValue camerasValue = json.value(QStringLiteral("cameras"));
    const QJsonArray cameras = camerasValue.isArray() ? camerasValue.toArray() : QJsonArray();

#define WP_GET_INT(name, def, kind)                                                   \
    switch (kind) {                                                                   \
    case Plain: name = readIntOr(json.value(QStringLiteral(#name)), 0); break;        \
    case Keep: name = readIntOr(json.value(QStringLiteral(#name)), name); break;      \
    case Mode: name = readIntOr(json.value(QStringLiteral(#name)), 0); break;         \
    case Disk: name = readIntOr(disk.value(QStringLiteral(#name)), 0); break;         \
    case Internal:                                                                    \
        if (hasInternal) name = readIntOr(internal.value(QStringLiteral(#name)), name); \
        break;                                                                        \
    case CustomIO: name = readIntOr(custom.value(QStringLiteral(#name)), 0); break;   \
    case ModeSaved: case Derived: break;                                              \
    }
#define WP_GET_ARR(name, n, fill, kind)                                               \
    switch (kind) {                                                                   \
    case ArrPlain: readFixedArray(json.value(QStringLiteral(#name)), name, n); break; \
    case ArrCustomIO: readFixedArray(custom.value(QStringLiteral(#name)), name, n); break; \
    case ArrPrefix: {                                                                 \
        const QJsonArray arr = json.value(QStringLiteral(#name)).toArray();           \
        const int count = std::min<int>(arr.size(), n);                               \
        for (int i = 0; i < count; ++i) name[i] = readIntOr(arr.at(i), 0);            \
        break;                                                                        \
    }                                                                                 \
    case ArrCamera:                                                                   \
        for (int i = 0; i < 8 && i < cameras.size(); ++i)                             \
            name[i] = readIntOr(cameras.at(i).toObject().value(QStringLiteral(#name)), 0); \
        break;                                                                        \
    case ArrDerived: break;                                                           \
    }
    WIZARDPARA_FIELDS(WP_GET_INT, WP_GET_ARR)
#undef WP_GET_INT
#undef WP_GET_ARR

    // Cameras the array does not describe get the factory picture settings;
    // their saturation, noise and colour settings stay.
    for (int i = cameras.size(); i < 8; ++i) {
        exposeTime[i] = 30;
        gain[i] = 32;
        sharp[i] = 0;
        contrast[i] = 120;
        gamma[i] = 120;
        isHMirror[i] = 0;
        isVMirror[i] = 0;
    }

    gLan = readIntOr(json.value(QStringLiteral("lanIndex")), 0);

    const QJsonValue pw = json.value(QStringLiteral("password"));
    const QString text = pw.isString() ? pw.toString() : QString();
    if (text.size() <= WIZARDPARA_PASSWORD_MAXCHARS) {
        const QByteArray utf8 = text.toUtf8();
        // A text whose UTF-8 form does not fit the buffer is refused like an over-long one.
        if (utf8.size() < WIZARDPARA_PASSWORD_SIZE)
            setPasswordBytes(utf8);
    }
}

void WizardPara::CheckParamRange()
{
    checkRange(false);
}

namespace {
// Where a range applies: the field itself, one element of an array, or each camera's entry.
int* rangeTarget(WizardPara& p, const WizardPara::Range& r, int camera)
{
    int* base = r.field(p);
    if (r.perCamera)
        return base + camera;
    return base + std::max(0, r.element);
}
} // namespace

const std::vector<WizardPara::Range>& WizardPara::ranges()
{
#define WP_AT(expr) [](WizardPara& p) -> int* { return &(p.expr); }
    static const std::vector<Range> table = {
        // key, field, element, per camera, min, max, fallback, zero also valid
        {"exposeTime", WP_AT(exposeTime[0]), -1, true, 0, 10000, 30, false},
        {"gain", WP_AT(gain[0]), -1, true, 0, 10000, 32, false},
        {"sharp", WP_AT(sharp[0]), -1, true, 0, 10000, 0, false},
        {"contrast", WP_AT(contrast[0]), -1, true, 0, 10000, 50, false},
        {"gamma", WP_AT(gamma[0]), -1, true, 0, 10000, 70, false},
        {"detectNum", WP_AT(detectNum), -1, false, 2, 8, 2, false},
        {"sysFun", WP_AT(sysFun), -1, false, 0, 3, 0, false},
        {"preCut", WP_AT(preCut), -1, false, 0, 10000, 0, false},
        {"reCheckTimes", WP_AT(reCheckTimes[0]), 1, false, 0, 10000, 0, false},
        {"defect_minWH", WP_AT(defect_minWH), -1, false, 1, 100, 3, false},
        {"defect_areaMin", WP_AT(defect_areaMin), -1, false, 1, 100000, 100, false},
        {"accuracy", WP_AT(accuracy), -1, false, 0, 10, 5, false},
        {"zoomLayers", WP_AT(zoomLayers), -1, false, 0, 10, 5, false},
        {"numTemp", WP_AT(numTemp), -1, false, 1, 100, 10, false},
        {"numPicNG", WP_AT(numPicNG), -1, false, 0, 20000, 0, false},
        {"numPicOK", WP_AT(numPicOK), -1, false, 0, 20000, 0, false},
        {"pulse0", WP_AT(pulse0), -1, false, 0, 10000, 0, false},
        {"pulse1", WP_AT(pulse1), -1, false, 0, 10000, 0, false},
        {"isFindShape", WP_AT(isFindShape), -1, false, 0, 1, 0, false},
        {"angle", WP_AT(angle), -1, false, 0, 180, 0, false},
        {"diffAmpl", WP_AT(diffAmpl), -1, false, 0, 4, 0, false},
        {"cannyT", WP_AT(cannyT), -1, false, 1, 8000, 8000, false},
        {"pydNum", WP_AT(pydNum), -1, false, 30, 9999, 600, true},
        {"speed", WP_AT(speed), -1, false, 0, 100, 12, false},
        {"inTime", WP_AT(inTime), -1, false, 0, 100000000, 60, false},
        {"lanIndex", [](WizardPara&) -> int* { return &gLan; }, -1, false, 0, 6, 0, false},
        {"isCom", WP_AT(isCom), -1, false, 0, 100, 0, false},
        {"minSpot", WP_AT(minSpot), -1, false, 1, 100, 3, false},
        {"saveImageDays", WP_AT(saveImageDays), -1, false, 1, std::numeric_limits<int>::max(), 31, false},
        // Each row's trigger input as a position of the multi-output input list.
        {"CurDetectTrigin", WP_AT(CurDetectTrigin[0]), -1, true, 0, 7, 0, false},
    };
#undef WP_AT
    return table;
}

const WizardPara::Range* WizardPara::rangeOf(const QString& key)
{
    for (const Range& r : ranges()) {
        if (key == QLatin1String(r.key))
            return &r;
    }
    return nullptr;
}

void WizardPara::clampToRanges()
{
    for (const Range& r : ranges()) {
        for (int camera = 0; camera < (r.perCamera ? 8 : 1); ++camera) {
            int& v = *rangeTarget(*this, r, camera);
            if (!r.accepts(v))
                v = r.fallback;
        }
    }
    sysFunSaved = sysFun;
}

// The defect type stays available when no other image function is switched on.
void WizardPara::keepOneFunctionType(bool legacyPass)
{
    bool anyType = isUseTempMatch || isUseThreshold || isUseBlackArea || isUseWhiteArea
                   || isUseSURF || isUseWhiteNumber || isUseBlackNumber;
    if (legacyPass)
        anyType = anyType || isUseColorSpot || isUseAiDiff;
    if (!anyType)
        isUseTempMatch = 1;
}

void WizardPara::deriveNormalMode()
{
    detectCount = 4;
    gDNum = 2;
    detectEnable[0] = isUse0;
    detectEnable[1] = 1;
    detectTrigIn[0] = 0;
    detectTrigIn[1] = isHalfAuto ? 2 : 0;
    for (int i = 4; i < 8; ++i)
        trigOut[i] = isNG0Pulse ? 0 : 1;
}

void WizardPara::deriveLeftRightMode()
{
    detectCount = 4;
    gDNum = 4;
    if (isLeftR < 0 || isLeftR > 3)
        isLeftR = 0;
    const int u = isUse0 ? 1 : 0;
    // Per side choice (left, right, both): the product checks follow "isUse0".
    static const int enable[3][4] = {{-1, 1, 0, 0}, {0, 0, -1, 1}, {-1, 1, -1, 1}};
    const int side = isLeftR >= 2 ? 2 : isLeftR;
    for (int i = 0; i < 4; ++i)
        detectEnable[i] = enable[side][i] < 0 ? u : enable[side][i];
    // 255: either side's input triggers.
    const int v = side == 0 ? 0 : side == 1 ? 3 : 255;
    if (sysFun == 1) {
        detectTrigIn[0] = 0;
        detectTrigIn[1] = side == 0 ? 2 : side == 1 ? 3 : 255;
    } else {
        detectTrigIn[0] = v;
        detectTrigIn[1] = isHalfAuto ? 2 : v;
    }
}

void WizardPara::deriveMultiOutputMode()
{
    gDNum = detectNum;
    detectCount = detectNum;
    for (int d = 0; d < 8; ++d) {
        detectEnable[d] = 0;
        detectTrigIn[d] = -1;
        if (d >= detectNum)
            continue;
        const int r = CurOutDetectNo[d];
        detectRow[d] = r;
        // A row or trigger choice outside the table counts as a detect without trigger.
        const int choice = (r >= 0 && r < 8) ? CurDetectTrigin[r] : -1;
        if (choice >= 0 && choice < 8) {
            detectEnable[d] = 1;
            detectTrigIn[d] = TriginNo[choice] - 1;
        }
    }
}

void WizardPara::checkRange(bool legacyPass)
{
    clampToRanges();
    if (!legacyPass && !isSupportAI())
        isUseAiDiff = 0;
    keepOneFunctionType(legacyPass);
    deriveDetects();
}

void WizardPara::deriveDetects()
{
    switch (sysFun) {
    case 0: deriveNormalMode(); break;
    case 1:
    case 2: deriveLeftRightMode(); break;
    case 3: deriveMultiOutputMode(); break;
    default: detectCount = 4; break;
    }
}

// ---------------------------------------------------------------- password

void WizardPara::setPasswordBytes(const QByteArray& bytes)
{
    std::memset(password, 0, sizeof(password));
    const int n = std::min<int>(bytes.size(), WIZARDPARA_PASSWORD_SIZE - 1);
    std::memcpy(password, bytes.constData(), size_t(n));
}

QString WizardPara::passwordText() const
{
    return QString::fromUtf8(password, int(qstrnlen(password, WIZARDPARA_PASSWORD_SIZE)));
}

bool WizardPara::isPasswordHash(const QString& text)
{
    return PasswordHash::isHash(text);
}

bool WizardPara::setPassword(const QString& clearText)
{
    if (clearText.size() > WIZARDPARA_PASSWORD_MAXCHARS)
        return false;
    setPasswordBytes(PasswordHash::make(clearText).toLatin1());
    return true;
}

bool WizardPara::checkPassword(const QString& entered) const
{
    return PasswordHash::check(entered, passwordText());
}

bool WizardPara::hashPasswordIfClear()
{
    const QString stored = passwordText();
    if (isPasswordHash(stored))
        return false;
    setPasswordBytes(PasswordHash::make(stored).toLatin1());
    return true;
}

// ---------------------------------------------------------------- storage

void WizardPara::Init()
{
    LoadAddFile();
    loadCpuInfo();
    LoadDatafromDB();
    LoadIOName();
    loadConfigFromJson();
    isSaveMode = 0;
}

static const char* const kSelectParamsJson = "select value from sysparam where name=?";

void WizardPara::LoadDatafromDB()
{
    ParameterManager* pm = ParameterManager::getInstance();
    const QVariantList key{QStringLiteral("paramsjson")};
    QVariantList rows = pm->getValueFromDatabase(QString::fromLatin1(kSelectParamsJson), key);
    QString text;
    if (rows.isEmpty())
        pm->executeTransaction(QList<SqlStatement>{
            SqlStatement("insert into sysparam values(?, ?)",
                         {QStringLiteral("paramsjson"), QStringLiteral("")})});
    else
        text = rows.first().toString();

    if (text.isEmpty()) {
        LoadDatafromFile();
        SaveDatatoDB();
        rows = pm->getValueFromDatabase(QString::fromLatin1(kSelectParamsJson), key);
        if (!rows.isEmpty()) {
            text = rows.first().toString();
            if (text.isEmpty())
                qInfo() << "paramsjson laod params fail";
        }
    }

    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    SetParamfromJson(doc.isObject() ? doc.object() : QJsonObject());
    CheckParamRange();
    // An older clear-text password is replaced by its hash; the file follows at the next save.
    hashPasswordIfClear();
    // A save carries only what it changes from the record as loaded, but
    // for the password as the row holds it.
    QJsonObject loaded = recordJson();
    loaded.insert(QStringLiteral("password"), doc.object().value(QStringLiteral("password")));
    pm->setPostedSettings(loaded);
    pm->setLoadedSettings(loaded);
}

namespace {

QString jsonText(const QJsonObject& record)
{
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented));
}

QJsonValue overlaid(const QJsonValue& stored, const QJsonValue& before, const QJsonValue& after);

// Members the change added or altered are overlaid; members it dropped go.
QJsonObject overlaidObject(QJsonObject stored, const QJsonObject& before, const QJsonObject& after)
{
    for (auto it = after.begin(); it != after.end(); ++it) {
        const QJsonValue value = overlaid(stored.value(it.key()), before.value(it.key()), it.value());
        if (!value.isUndefined())
            stored.insert(it.key(), value);
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            stored.remove(it.key());
    return stored;
}

// An array that kept its length, over a stored one of that length, changes
// entry by entry (the cameras' settings); any other changed array is whole.
QJsonValue overlaidArray(const QJsonArray& stored, const QJsonArray& before, const QJsonArray& after)
{
    if (after.size() != before.size() || stored.size() != after.size())
        return after;
    QJsonArray out;
    for (int i = 0; i < after.size(); ++i)
        out.append(overlaid(stored.at(i), before.at(i), after.at(i)));
    return out;
}

// What a change from `before` to `after` makes of a stored value: the
// stored value where the change left it alone.
QJsonValue overlaid(const QJsonValue& stored, const QJsonValue& before, const QJsonValue& after)
{
    if (after == before)
        return stored;
    if (after.isObject() && before.isObject() && stored.isObject())
        return overlaidObject(stored.toObject(), before.toObject(), after.toObject());
    if (after.isArray() && before.isArray() && stored.isArray())
        return overlaidArray(stored.toArray(), before.toArray(), after.toArray());
    return after;
}

const QString kParamsJsonRow = QStringLiteral("paramsjson");
const char* const kUpdateParamsJson = "update sysparam set value=? where name=?";

} // namespace

bool WizardPara::SaveDatatoDB()
{
    const QJsonObject record = recordJson();
    ParameterManager::getInstance()->setPostedSettings(record);
    return storeText(jsonText(record));
}

QJsonObject WizardPara::recordJson()
{
    // Never store a clear-text password.
    hashPasswordIfClear();
    QJsonObject json;
    GetParamstoJson(json);
    return json;
}

QString WizardPara::storedText()
{
    return jsonText(recordJson());
}

qint64 WizardPara::SettingsChange::bytes() const
{
    // Three records, each about its stored text.
    return 3 * qint64(QJsonDocument(after).toJson(QJsonDocument::Compact).size()) * 2;
}

WizardPara::SettingsChange WizardPara::changeSincePosted()
{
    const ParameterManager* pm = ParameterManager::getInstance();
    return SettingsChange{pm->postedSettings(), recordJson(), pm->loadedSettings()};
}

namespace {
// The stored record with the loading's fall-back for each key it lacks that
// the change alters, so that an object or array the change alters in part
// keeps the rest as the loading gives it.
QJsonObject withLoaded(QJsonObject stored, const WizardPara::SettingsChange& change)
{
    for (auto it = change.after.begin(); it != change.after.end(); ++it)
        if (!stored.contains(it.key()) && change.before.value(it.key()) != it.value())
            stored.insert(it.key(), change.loaded.value(it.key()));
    return stored;
}

bool paramsJsonStored(bool ok, int rows)
{
    if (!ok) {
        qInfo() << "settings not saved: update of the paramsjson row failed";
        return false;
    }
    if (rows < 1) {
        qInfo() << "settings not saved: PARAM.db has no paramsjson row";
        return false;
    }
    return true;
}
} // namespace

bool WizardPara::storeText(const QString& text)
{
    int rows = 0;
    const bool ok = ParameterManager::getInstance()->executeTransaction(
        QList<SqlStatement>{SqlStatement(kUpdateParamsJson, {text, kParamsJsonRow})},
        &rows);
    return paramsJsonStored(ok, rows);
}

bool WizardPara::storeChange(const SettingsChange& change)
{
    int rows = 0;
    const bool ok = ParameterManager::getInstance()->executeReadWrite(
        SqlStatement(kSelectParamsJson, {kParamsJsonRow}),
        [&change](const QVariantList& stored) {
            // A row that holds no record is read as the loading reads it: empty.
            const QJsonObject record = QJsonDocument::fromJson(stored.value(0).toString().toUtf8()).object();
            const QString text =
                jsonText(overlaidObject(withLoaded(record, change), change.before, change.after));
            return QList<SqlStatement>{SqlStatement(kUpdateParamsJson, {text, kParamsJsonRow})};
        },
        &rows);
    return paramsJsonStored(ok, rows);
}

void WizardPara::postSave(std::function<void(bool stored)> landed)
{
    const SettingsChange change = changeSincePosted();
    ParameterManager* pm = ParameterManager::getInstance();
    pm->setPostedSettings(change.after);
    pm->settingsStore().post(
        change.bytes(), [change] { return storeChange(change); }, std::move(landed));
}

namespace {

// Numbers of a legacy row: white-space separated, signed, base by prefix. At
// the first missing or non-number word that position and all later give 0.
QVector<int> legacyNumbers(const QString& text, int count)
{
    QVector<int> out(count, 0);
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")),
                                         Qt::SkipEmptyParts);
    for (int i = 0; i < count && i < words.size(); ++i) {
        QString w = words.at(i);
        bool neg = false;
        if (w.startsWith(QLatin1Char('-')) || w.startsWith(QLatin1Char('+'))) {
            neg = w.startsWith(QLatin1Char('-'));
            w = w.mid(1);
        }
        int base = 10;
        if (w.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            base = 16;
            w = w.mid(2);
        } else if (w.startsWith(QLatin1String("0b"), Qt::CaseInsensitive)) {
            base = 2;
            w = w.mid(2);
        } else if (w.size() > 1 && w.startsWith(QLatin1Char('0'))) {
            base = 8;
            w = w.mid(1);
        }
        bool ok = false;
        const qlonglong v = w.toLongLong(&ok, base);
        if (!ok || w.isEmpty() || v > qlonglong(std::numeric_limits<int>::max()) + 1)
            break;
        const qlonglong s = neg ? -v : v;
        if (s > std::numeric_limits<int>::max())
            break;
        out[i] = int(s);
    }
    return out;
}

} // namespace

namespace {

// Numbers [position, position + count) of a legacy row (positions from 1) go to
// count consecutive ints starting at the one `at` names.
struct LegacySpan
{
    int position;
    int count;
    int* (*at)(WizardPara&);
};

// One row of the older parameter file: `numbers` blank-separated integers, or
// (numbers 0) the password text. A row that is missing is skipped, or, when
// defaultCount is set, inserted with that many zeros (a 1 at defaultOneAt,
// counted from 1) and its settings left as they are.
struct LegacyRow
{
    const char* name;
    int numbers;
    std::vector<LegacySpan> spans;
    int defaultCount = 0;
    int defaultOneAt = 0;
};

#define WP_AT(expr) [](WizardPara& p) -> int* { return &(p.expr); }

// In the order the conversion reads them.
const std::vector<LegacyRow>& legacyRows()
{
    static const std::vector<LegacyRow> rows = {
        {"trigInDelay", 8, {{1, 8, WP_AT(trigInDelay[0])}}},
        {"exposeTime", 4, {{1, 4, WP_AT(exposeTime[0])}}},
        {"adjustPlus", 4, {{1, 4, WP_AT(gain[0])}}},
        {"numFailDetect", 8,
         {{1, 1, WP_AT(sysFun)}, {2, 1, WP_AT(isLeftR)}, {4, 1, WP_AT(isAutoWDR)},
          {5, 1, WP_AT(isUseColorSpot)}, {6, 1, WP_AT(isUseBlackArea)}, {7, 1, WP_AT(isUseWhiteArea)},
          {8, 1, WP_AT(isUseSURF)}}},
        {"numAllDetect", 8, {{1, 8, WP_AT(gamma[0])}}},
        {"isPswUsed", 1, {{1, 1, WP_AT(isPswUsed)}}},
        {"password", 0, {}},
        {"system1", 9,
         {{1, 1, WP_AT(isHalfAuto)}, {2, 1, WP_AT(isUse0)}, {4, 1, WP_AT(isFindShape)},
          {5, 1, WP_AT(isCloseAllow)}, {6, 1, WP_AT(preCut)}, {7, 1, WP_AT(reCheckTimes[1])},
          {8, 1, WP_AT(numPicOK)}, {9, 1, WP_AT(isRectToPolygon)}}},
        {"system2", 18,
         {{1, 1, WP_AT(isCloseCut)}, {2, 1, WP_AT(numTemp)}, {3, 1, WP_AT(minSpot)}, {4, 1, WP_AT(numPicNG)},
          {5, 1, WP_AT(pulse0)}, {6, 1, WP_AT(pulse1)}, {7, 1, WP_AT(isNG0Pulse)}, {8, 1, WP_AT(isClosePulse)},
          {9, 1, WP_AT(isNG0NoCut)}, {12, 1, WP_AT(isCameraDisconnect)},
          {13, 1, [](WizardPara&) -> int* { return &gLan; }}, {14, 1, WP_AT(isUseBackOut)},
          {15, 1, WP_AT(cannyT)}, {16, 1, WP_AT(pydNum)}, {17, 1, WP_AT(speed)}, {18, 1, WP_AT(inTime)}}},
        {"system3", 11,
         {{1, 1, WP_AT(isUseBackIn)}, {2, 1, WP_AT(isSafeDoorDealAlarm)}, {3, 1, WP_AT(diffAmpl)},
          {4, 1, WP_AT(isUseTempMatch)}, {5, 1, WP_AT(isUseThreshold)}, {6, 1, WP_AT(isUseIngore)},
          {7, 1, WP_AT(isUseFindShape)}, {8, 1, WP_AT(isShowAll)}, {11, 1, WP_AT(isAllSafeDoor)}}},
        {"system4", 3, {{1, 1, WP_AT(isUpdateTemp)}, {2, 1, WP_AT(defect_minWH)}, {3, 1, WP_AT(defect_areaMin)}}},
        {"sharp", 4, {{1, 4, WP_AT(sharp[0])}}},
        {"contrast", 4, {{1, 4, WP_AT(contrast[0])}}},
        {"system5", 13,
         {{1, 2, WP_AT(exposeTime[4])}, {3, 2, WP_AT(gain[4])}, {5, 2, WP_AT(sharp[4])},
          {7, 2, WP_AT(contrast[4])}, {9, 1, WP_AT(isNG1OK2)}, {10, 1, WP_AT(angle)}, {11, 1, WP_AT(isNG0CutT)},
          {12, 1, WP_AT(sysUsage)}, {13, 1, WP_AT(isNG1CutT)}}},
        {"system6", 12,
         {{1, 2, WP_AT(exposeTime[6])}, {3, 2, WP_AT(gain[6])}, {5, 2, WP_AT(sharp[6])},
          {7, 2, WP_AT(contrast[6])}, {9, 1, WP_AT(minInTime)}, {10, 1, WP_AT(isUseStatistics)}}},
        {"system7", 20,
         {{1, 1, WP_AT(isCom)}, {2, 1, WP_AT(isColor)}, {3, 1, WP_AT(isGrayHue)}, {4, 1, WP_AT(isShowManTrig)},
          {5, 3, WP_AT(trigOut[0])}, {9, 1, WP_AT(trigOut[3])}, {10, 1, WP_AT(isShowFactory)},
          {14, 1, WP_AT(isSeparateSampling)}, {15, 5, WP_AT(trigOut[4])}, {20, 1, WP_AT(isUseWhiteNumber)}},
         20, 7},
        {"system8", 20,
         {{1, 1, WP_AT(detectNum)}, {2, 8, WP_AT(CurDetectTrigin[0])}, {10, 8, WP_AT(CutOutputMode[0])},
          {18, 1, WP_AT(isThimblePulse)}, {20, 1, WP_AT(isImageNormalize)}},
         20},
        {"system9", 20,
         {{1, 8, WP_AT(CurOutDetectNo[0])}, {9, 1, WP_AT(accuracy)}, {10, 1, WP_AT(zoomLayers)},
          {11, 1, WP_AT(isNGAlarmPulse1)}, {12, 1, WP_AT(pulse3)}, {13, 1, WP_AT(isContinueDraw)},
          {14, 1, WP_AT(isInput4NocheckCur)}, {15, 1, WP_AT(isOK0NotStop)}, {16, 1, WP_AT(isContinueCopy)},
          {18, 1, WP_AT(isInputRecheck)}},
         20},
        {"system10", 20,
         {{1, 8, WP_AT(InputName[0])}, {9, 8, WP_AT(OutputName[0])}, {17, 1, WP_AT(saveImageDays)},
          {18, 1, WP_AT(isDiskLostAlarm)}, {19, 1, WP_AT(isUseDiskSaveImage)}},
         20},
        {"system11", 20, {{17, 1, WP_AT(isOrderdetect)}}, 20},
        {"system12", 20,
         {{2, 8, WP_AT(isHMirror[0])}, {10, 8, WP_AT(isVMirror[0])}, {18, 1, WP_AT(isAlarmStopUpdate)},
          {19, 1, WP_AT(isAddAllCameraTemp)}, {20, 1, WP_AT(isSignalSeparation)}},
         20},
        {"system13", 20,
         {{1, 8, WP_AT(saturation[0])}, {9, 8, WP_AT(threeDNoise[0])}, {17, 1, WP_AT(isUseBlackNumber)},
          {18, 1, WP_AT(isSafeAlarmDetect1)}, {20, 1, WP_AT(ignoreInput2Times)}},
         20},
        {"system14", 20,
         {{1, 1, WP_AT(isNG1Pulse)}, {2, 1, WP_AT(reCheckDelay)}, {3, 1, WP_AT(productAlarmCount)},
          {4, 1, WP_AT(isUseMScale)}, {5, 1, WP_AT(isShieldAlarm)}, {6, 1, WP_AT(isDrawPolygonOpen)},
          {7, 8, WP_AT(twoDNoise[0])}},
         20},
        {"isColors", 8, {{1, 8, WP_AT(isColors[0])}}, 8},
    };
    return rows;
}

#undef WP_AT

bool readLegacyRow(ParameterManager* pm, const char* name, QString& value)
{
    const QVariantList rows =
        pm->getValueFromDatabase(QString::fromLatin1(kSelectParamsJson), {QString::fromLatin1(name)});
    if (rows.isEmpty())
        return false;
    value = rows.first().toString();
    return true;
}

void insertDefaultRow(ParameterManager* pm, const LegacyRow& row)
{
    QStringList v;
    for (int i = 1; i <= row.defaultCount; ++i)
        v << (i == row.defaultOneAt ? QStringLiteral("1") : QStringLiteral("0"));
    pm->executeTransaction(QList<SqlStatement>{SqlStatement(
        "insert into sysparam values(?, ?)", {QString::fromLatin1(row.name), v.join(QLatin1Char(' '))})});
}

void applyLegacyRow(WizardPara& p, const LegacyRow& row, const QString& text)
{
    const QVector<int> n = legacyNumbers(text, row.numbers);
    for (const LegacySpan& span : row.spans) {
        int* target = span.at(p);
        for (int i = 0; i < span.count; ++i)
            target[i] = n[span.position - 1 + i];
    }
}

} // namespace

void WizardPara::LoadDatafromFile()
{
    ParameterManager* pm = ParameterManager::getInstance();
    QString text;
    for (const LegacyRow& row : legacyRows()) {
        if (!readLegacyRow(pm, row.name, text)) {
            if (row.defaultCount > 0)
                insertDefaultRow(pm, row);
        } else if (row.numbers == 0) {
            setLegacyPassword(text);
        } else {
            applyLegacyRow(*this, row, text);
        }
    }
    checkRange(true);
}

void WizardPara::setLegacyPassword(const QString& text)
{
    // Taken as Latin-1 bytes; one that does not fit the record leaves the password as it is.
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() <= WIZARDPARA_PASSWORD_SIZE - 1)
        setPasswordBytes(bytes);
}

QString WizardPara::getCurGroupName() const
{
    return curGroupName;
}

void WizardPara::updateGroupName()
{
    paraGroupDir = QDir(QStringLiteral("./paraGroup"));
    AtomicFile::makeFolder(QStringLiteral("./paraGroup"));
    paraGroupDir.refresh();
    const QStringList groups =
        paraGroupDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (curGroupIndex < 0 || curGroupIndex >= groups.size())
        curGroupName = QStringLiteral("default");
    else
        curGroupName = groups.at(curGroupIndex);
}

namespace {
bool writeAddFile(int index)
{
    QString error;
    if (AtomicFile::write(QStringLiteral("sysadd.txt"), QByteArray::number(index) + '\n', &error))
        return true;
    qWarning().noquote() << "sysadd.txt cannot be written:" << error;
    return false;
}
} // namespace

bool WizardPara::SaveAddFile()
{
    if (!writeAddFile(curGroupIndex))
        return false;
    updateGroupName();
    return true;
}

void WizardPara::postSaveAddFile(std::function<void(bool stored)> landed)
{
    const int index = curGroupIndex;
    updateGroupName();
    ParameterManager::getInstance()->settingsStore().post(
        16, [index] { return writeAddFile(index); }, std::move(landed));
}

namespace {
// Like stream extraction: the leading integer of the first word; 0 when the
// word does not start with one, -1 (no group) for an empty file.
int readGroupIndex(QFile& file)
{
    QTextStream in(&file);
    QString word;
    in >> word;
    if (word.isEmpty())
        return -1;
    static const QRegularExpression lead(QStringLiteral("^[+-]?[0-9]+"));
    const QRegularExpressionMatch m = lead.match(word);
    bool ok = false;
    const int v = m.hasMatch() ? m.captured(0).toInt(&ok) : 0;
    return ok ? v : 0;
}
} // namespace

bool WizardPara::LoadAddFile()
{
    curGroupIndex = -1;
    bool ok = true;
    QFile file(QStringLiteral("sysadd.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        curGroupIndex = readGroupIndex(file);
        file.close();
    } else {
        QString error;
        ok = AtomicFile::write(QStringLiteral("sysadd.txt"), "-1", &error);
        if (!ok)
            qWarning().noquote() << "sysadd.txt cannot be created:" << error;
    }
    updateGroupName();
    return ok;
}

// ---------------------------------------------------------------- I/O names, processor

void WizardPara::LoadIOName()
{
    QFile file(QStringLiteral("name.txt"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        in.setCodec("UTF-8");
        for (int i = 0; i < 8; ++i)
            gaName[i] = in.atEnd() ? QString() : in.readLine();
        file.close();
        return;
    }

    for (QString& n : gaName)
        n = lanStr(304);

    static const int fixed[3][8] = {
        {301, 302, 303, 304, 305, 306, 307, 304},
        {301, 302, 376, 377, 305, 378, 307, 304},
        {379, 380, 381, 382, 378, 306, 307, 304},
    };
    if (sysFun >= 0 && sysFun <= 2) {
        for (int i = 0; i < 8; ++i)
            gaName[i] = lanStr(fixed[sysFun][i]);
    } else if (sysFun == 3) {
        fillCustomIONames();
    }
}

void WizardPara::fillCustomIONames() const
{
    // Input 2 is always the safety door and output 3 always the alarm.
    gaName[0] = gInNameText(InputName[0]);
    gaName[1] = lanStr(302);
    for (int i = 2; i <= 8; ++i)
        gaName[i] = gInNameText(InputName[i - 1]);
    gaName[9] = gOutNameText(OutputName[0]);
    gaName[10] = gOutNameText(OutputName[1]);
    gaName[11] = lanStr(307);
    for (int i = 12; i <= 17; ++i)
        gaName[i] = gOutNameText(OutputName[i - 10]);
}

namespace {
QString g_cpuInfoPath = QStringLiteral("/proc/cpuinfo");
}

QString WizardPara::cpuInfoPath()
{
    return g_cpuInfoPath;
}

void WizardPara::setCpuInfoPath(const QString& path)
{
    g_cpuInfoPath = path;
}

void WizardPara::loadCpuInfo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Failed to open /proc/cpuinfo";
        return;
    }
    QByteArray data = file.readAll();
    file.close();
    const int zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));

    static const QRegularExpression reN(QStringLiteral("Intel\\(R\\)\\s+(\\w+\\d{1,5})"));
    static const QRegularExpression reCore(
        QStringLiteral("Intel\\(R\\)\\s+(\\w+)\\(TM\\)\\s+(\\w+)-(\\w+\\d{1,5})"));
    // The kernel writes "CPU" between the model number and "@" on these models.
    static const QRegularExpression reCeleron(
        QStringLiteral("Intel\\(R\\)\\s+Celeron\\(R\\)\\s+(\\w+)\\s+(?:CPU\\s+)?@"));
    static const QRegularExpression rePentium(
        QStringLiteral("Intel\\(R\\)\\s+Pentium\\(R\\)\\s+(\\w+)\\s+(?:CPU\\s+)?@"));
    static const QRegularExpression reRyzen(QStringLiteral("AMD\\s+(Ryzen\\s+\\w+)\\s+(\\d{1,4})"));

    auto valueOf = [](const QString& line) {
        const int colon = line.indexOf(QLatin1Char(':'));
        return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    };

    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("vendor_id"))) {
            cpuVendor = valueOf(line);
        } else if (line.startsWith(QLatin1String("model name"))) {
            cpuModelName = valueOf(line);
            QRegularExpressionMatch m;
            if ((m = reN.match(cpuModelName)).hasMatch()) {
                const QString g1 = m.captured(1);
                if (g1.startsWith(QLatin1Char('N'))) {
                    cpuProductLine = QStringLiteral("Core");
                    cpuSeries = QStringLiteral("N");
                    cpuGenerationText = g1;
                    cpuGeneration = 99;
                }
            } else if ((m = reCore.match(cpuModelName)).hasMatch()) {
                cpuProductLine = m.captured(1);
                cpuSeries = m.captured(2);
                cpuGenerationText = m.captured(3);
                if (cpuGenerationText.startsWith(QLatin1Char('N'))) {
                    cpuGeneration = 99;
                } else {
                    const QString rest = cpuGenerationText.size() == 2
                                             ? cpuGenerationText
                                             : cpuGenerationText.left(cpuGenerationText.size() - 3);
                    bool ok = false;
                    const int g = rest.toInt(&ok, 10);
                    cpuGeneration = ok ? g : 0;
                }
            } else if ((m = reCeleron.match(cpuModelName)).hasMatch()) {
                cpuProductLine = QStringLiteral("Celeron");
                cpuSeries = QStringLiteral("Celeron ") + m.captured(1);
                if (m.captured(1).startsWith(QLatin1Char('J')))
                    cpuGeneration = 11;
            } else if ((m = rePentium.match(cpuModelName)).hasMatch()) {
                cpuProductLine = QStringLiteral("Pentium");
                cpuSeries = QStringLiteral("Pentium ") + m.captured(1);
                if (m.captured(1).startsWith(QLatin1Char('N')))
                    cpuGeneration = 11;
            } else if ((m = reRyzen.match(cpuModelName)).hasMatch()) {
                cpuProductLine = QStringLiteral("Ryzen");
                cpuSeries = m.captured(1);
                cpuGeneration = m.captured(2).left(1).toInt();
            }
        }
    }

    qInfo().noquote() << "Vendor:" << cpuVendor;
    qInfo().noquote() << "Model Name:" << cpuModelName;
    qInfo().noquote() << "Product Line:" << cpuProductLine;
    qInfo().noquote() << "Series:" << cpuSeries;
    qInfo().noquote() << "Generation:" << cpuGenerationText;
    qInfo().noquote() << "Generation:" << cpuGeneration;
}

void WizardPara::loadConfigFromJson()
{
    const QString name = QStringLiteral("config.json");
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Failed to open file:" << name;
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError) {
        qWarning().noquote() << "JSON parse error:" << err.errorString();
        return;
    }
    if (!doc.isObject()) {
        qWarning() << "JSON is not an object.";
        return;
    }
    configJson = doc.object();
    const QJsonValue list = configJson.value(QStringLiteral("not_Support_LCD_CPU"));
    if (!list.isArray()) {
        qWarning() << "JSON does not contain 'cpu_list' array.";
        return;
    }
    qInfo() << "CPU List:";
    for (const QString& s : jsonArray2StringList(list.toArray()))
        qInfo().noquote() << " -" << s;
}

bool WizardPara::isSupportAI() const
{
    return cpuProductLine == QLatin1String("Core") && cpuGeneration > 3;
}

bool WizardPara::isSupportLCD() const
{
    const QJsonValue list = configJson.value(QStringLiteral("not_Support_LCD_CPU"));
    if (!list.isArray())
        return true;
    return !jsonArray2StringList(list.toArray()).contains(cpuModelName);
}

const WizardPara& liveSettings()
{
    static const WizardPara defaults;
    return gpWPara ? *gpWPara : defaults;
}
