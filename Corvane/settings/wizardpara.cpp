#include "wizardpara.h"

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
#include <QSaveFile>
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

void WizardPara::checkRange(bool legacyPass)
{
    auto clamp = [](int& v, int lo, int hi, int fallback) {
        if (v < lo || v > hi)
            v = fallback;
    };
    for (int i = 0; i < 8; ++i) {
        clamp(exposeTime[i], 0, 10000, 30);
        clamp(gain[i], 0, 10000, 32);
        clamp(sharp[i], 0, 10000, 0);
        clamp(contrast[i], 0, 10000, 50);
        clamp(gamma[i], 0, 10000, 70);
    }
    clamp(detectNum, 2, 8, 2);
    clamp(sysFun, 0, 3, 0);
    sysFunSaved = sysFun;

    clamp(preCut, 0, 10000, 0);
    clamp(reCheckTimes[1], 0, 10000, 0);
    clamp(defect_minWH, 1, 100, 3);
    clamp(defect_areaMin, 1, 100000, 100);
    clamp(accuracy, 0, 10, 5);
    clamp(zoomLayers, 0, 10, 5);
    clamp(numTemp, 1, 100, 10);
    clamp(numPicNG, 0, 20000, 0);
    clamp(numPicOK, 0, 20000, 0);
    clamp(pulse0, 0, 10000, 0);
    clamp(pulse1, 0, 10000, 0);
    clamp(isFindShape, 0, 1, 0);
    clamp(angle, 0, 180, 0);
    clamp(diffAmpl, 0, 4, 0);
    clamp(cannyT, 1, 8000, 8000);
    if (pydNum != 0)
        clamp(pydNum, 30, 9999, 600);
    clamp(speed, 0, 100, 12);
    clamp(inTime, 0, 100000000, 60);
    clamp(gLan, 0, 6, 0);
    clamp(isCom, 0, 100, 0);
    clamp(minSpot, 1, 100, 3);
    if (saveImageDays < 1)
        saveImageDays = 31;

    if (!legacyPass && !isSupportAI())
        isUseAiDiff = 0;

    bool anyType = isUseTempMatch || isUseThreshold || isUseBlackArea || isUseWhiteArea
                   || isUseSURF || isUseWhiteNumber || isUseBlackNumber;
    if (legacyPass)
        anyType = anyType || isUseColorSpot || isUseAiDiff;
    if (!anyType)
        isUseTempMatch = 1;

    switch (sysFun) {
    case 0:
        detectCount = 4;
        gDNum = 2;
        detectEnable[0] = isUse0;
        detectEnable[1] = 1;
        detectTrigIn[0] = 0;
        detectTrigIn[1] = isHalfAuto ? 2 : 0;
        for (int i = 4; i < 8; ++i)
            trigOut[i] = isNG0Pulse ? 0 : 1;
        break;
    case 1:
    case 2: {
        detectCount = 4;
        gDNum = 4;
        clamp(isLeftR, 0, 3, 0);
        const int u = isUse0 ? 1 : 0;
        static const int enable[3][4] = {{-1, 1, 0, 0}, {0, 0, -1, 1}, {-1, 1, -1, 1}};
        const int side = isLeftR >= 2 ? 2 : isLeftR;
        for (int i = 0; i < 4; ++i)
            detectEnable[i] = enable[side][i] < 0 ? u : enable[side][i];
        const int v = side == 0 ? 0 : side == 1 ? 3 : 255;
        if (sysFun == 1) {
            detectTrigIn[0] = 0;
            detectTrigIn[1] = side == 0 ? 2 : side == 1 ? 3 : 255;
        } else {
            detectTrigIn[0] = v;
            detectTrigIn[1] = isHalfAuto ? 2 : v;
        }
        break;
    }
    case 3:
        gDNum = detectNum;
        detectCount = detectNum;
        for (int d = 0; d < 8; ++d) {
            if (d < detectNum) {
                const int r = CurOutDetectNo[d];
                detectRow[d] = r;
                // A row or trigger choice outside the table counts as a detect without trigger.
                const int choice = (r >= 0 && r < 8) ? CurDetectTrigin[r] : -1;
                if (r == -1 || r < 0 || r >= 8 || choice < 0 || choice >= 8) {
                    detectEnable[d] = 0;
                    detectTrigIn[d] = -1;
                } else {
                    detectEnable[d] = 1;
                    detectTrigIn[d] = TriginNo[choice] - 1;
                }
            } else {
                detectEnable[d] = 0;
                detectTrigIn[d] = -1;
            }
        }
        break;
    default:
        break;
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
}

bool WizardPara::SaveDatatoDB()
{
    // Never store a clear-text password.
    hashPasswordIfClear();
    QJsonObject json;
    GetParamstoJson(json);
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    int rows = 0;
    const bool ok = ParameterManager::getInstance()->executeTransaction(
        QList<SqlStatement>{SqlStatement("update sysparam set value=? where name=?",
                                         {text, QStringLiteral("paramsjson")})},
        &rows);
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

void WizardPara::LoadDatafromFile()
{
    ParameterManager* pm = ParameterManager::getInstance();
    auto row = [pm](const char* name, QString& value) {
        const QVariantList rows = pm->getValueFromDatabase(QString::fromLatin1(kSelectParamsJson),
                                                           {QString::fromLatin1(name)});
        if (rows.isEmpty())
            return false;
        value = rows.first().toString();
        return true;
    };
    auto insertDefault = [pm](const char* name, int zeros, int onePosition) {
        QStringList v;
        for (int i = 0; i < zeros; ++i)
            v << (i + 1 == onePosition ? QStringLiteral("1") : QStringLiteral("0"));
        pm->executeTransaction(QList<SqlStatement>{SqlStatement(
            "insert into sysparam values(?, ?)", {QString::fromLatin1(name), v.join(QLatin1Char(' '))})});
    };

    QString text;
    QVector<int> n;
    if (row("trigInDelay", text)) {
        n = legacyNumbers(text, 8);
        for (int i = 0; i < 8; ++i) trigInDelay[i] = n[i];
    }
    if (row("exposeTime", text)) {
        n = legacyNumbers(text, 4);
        for (int i = 0; i < 4; ++i) exposeTime[i] = n[i];
    }
    if (row("adjustPlus", text)) {
        n = legacyNumbers(text, 4);
        for (int i = 0; i < 4; ++i) gain[i] = n[i];
    }
    if (row("numFailDetect", text)) {
        n = legacyNumbers(text, 8);
        sysFun = n[0]; isLeftR = n[1]; isAutoWDR = n[3]; isUseColorSpot = n[4];
        isUseBlackArea = n[5]; isUseWhiteArea = n[6]; isUseSURF = n[7];
    }
    if (row("numAllDetect", text)) {
        n = legacyNumbers(text, 8);
        for (int i = 0; i < 8; ++i) gamma[i] = n[i];
    }
    if (row("isPswUsed", text)) {
        n = legacyNumbers(text, 1);
        isPswUsed = n[0];
    }
    if (row("password", text)) {
        const QByteArray bytes = text.toLatin1();
        if (bytes.size() <= WIZARDPARA_PASSWORD_SIZE - 1)
            setPasswordBytes(bytes);
    }
    if (row("system1", text)) {
        n = legacyNumbers(text, 9);
        isHalfAuto = n[0]; isUse0 = n[1]; isFindShape = n[3]; isCloseAllow = n[4]; preCut = n[5];
        reCheckTimes[1] = n[6]; numPicOK = n[7]; isRectToPolygon = n[8];
    }
    if (row("system2", text)) {
        n = legacyNumbers(text, 18);
        isCloseCut = n[0]; numTemp = n[1]; minSpot = n[2]; numPicNG = n[3]; pulse0 = n[4];
        pulse1 = n[5]; isNG0Pulse = n[6]; isClosePulse = n[7]; isNG0NoCut = n[8];
        isCameraDisconnect = n[11]; gLan = n[12]; isUseBackOut = n[13]; cannyT = n[14];
        pydNum = n[15]; speed = n[16]; inTime = n[17];
    }
    if (row("system3", text)) {
        n = legacyNumbers(text, 11);
        isUseBackIn = n[0]; isSafeDoorDealAlarm = n[1]; diffAmpl = n[2]; isUseTempMatch = n[3];
        isUseThreshold = n[4]; isUseIngore = n[5]; isUseFindShape = n[6]; isShowAll = n[7];
        isAllSafeDoor = n[10];
    }
    if (row("system4", text)) {
        n = legacyNumbers(text, 3);
        isUpdateTemp = n[0]; defect_minWH = n[1]; defect_areaMin = n[2];
    }
    if (row("sharp", text)) {
        n = legacyNumbers(text, 4);
        for (int i = 0; i < 4; ++i) sharp[i] = n[i];
    }
    if (row("contrast", text)) {
        n = legacyNumbers(text, 4);
        for (int i = 0; i < 4; ++i) contrast[i] = n[i];
    }
    if (row("system5", text)) {
        n = legacyNumbers(text, 13);
        exposeTime[4] = n[0]; exposeTime[5] = n[1]; gain[4] = n[2]; gain[5] = n[3];
        sharp[4] = n[4]; sharp[5] = n[5]; contrast[4] = n[6]; contrast[5] = n[7];
        isNG1OK2 = n[8]; angle = n[9]; isNG0CutT = n[10]; sysUsage = n[11]; isNG1CutT = n[12];
    }
    if (row("system6", text)) {
        n = legacyNumbers(text, 12);
        exposeTime[6] = n[0]; exposeTime[7] = n[1]; gain[6] = n[2]; gain[7] = n[3];
        sharp[6] = n[4]; sharp[7] = n[5]; contrast[6] = n[6]; contrast[7] = n[7];
        minInTime = n[8]; isUseStatistics = n[9];
    }
    if (row("system7", text)) {
        n = legacyNumbers(text, 20);
        isCom = n[0]; isColor = n[1]; isGrayHue = n[2]; isShowManTrig = n[3];
        trigOut[0] = n[4]; trigOut[1] = n[5]; trigOut[2] = n[6]; trigOut[3] = n[8];
        isShowFactory = n[9]; isSeparateSampling = n[13];
        for (int i = 0; i < 5; ++i) trigOut[4 + i] = n[14 + i];
        isUseWhiteNumber = n[19];
    } else {
        insertDefault("system7", 20, 7);
    }
    if (row("system8", text)) {
        n = legacyNumbers(text, 20);
        detectNum = n[0];
        for (int i = 0; i < 8; ++i) CurDetectTrigin[i] = n[1 + i];
        for (int i = 0; i < 8; ++i) CutOutputMode[i] = n[9 + i];
        isThimblePulse = n[17]; isImageNormalize = n[19];
    } else {
        insertDefault("system8", 20, 0);
    }
    if (row("system9", text)) {
        n = legacyNumbers(text, 20);
        for (int i = 0; i < 8; ++i) CurOutDetectNo[i] = n[i];
        accuracy = n[8]; zoomLayers = n[9]; isNGAlarmPulse1 = n[10]; pulse3 = n[11];
        isContinueDraw = n[12]; isInput4NocheckCur = n[13]; isOK0NotStop = n[14];
        isContinueCopy = n[15]; isInputRecheck = n[17];
    } else {
        insertDefault("system9", 20, 0);
    }
    if (row("system10", text)) {
        n = legacyNumbers(text, 20);
        for (int i = 0; i < 8; ++i) InputName[i] = n[i];
        for (int i = 0; i < 8; ++i) OutputName[i] = n[8 + i];
        saveImageDays = n[16]; isDiskLostAlarm = n[17]; isUseDiskSaveImage = n[18];
    } else {
        insertDefault("system10", 20, 0);
    }
    if (row("system11", text)) {
        n = legacyNumbers(text, 20);
        isOrderdetect = n[16];
    } else {
        insertDefault("system11", 20, 0);
    }
    if (row("system12", text)) {
        n = legacyNumbers(text, 20);
        for (int i = 0; i < 8; ++i) isHMirror[i] = n[1 + i];
        for (int i = 0; i < 8; ++i) isVMirror[i] = n[9 + i];
        isAlarmStopUpdate = n[17]; isAddAllCameraTemp = n[18]; isSignalSeparation = n[19];
    } else {
        insertDefault("system12", 20, 0);
    }
    if (row("system13", text)) {
        n = legacyNumbers(text, 20);
        for (int i = 0; i < 8; ++i) saturation[i] = n[i];
        for (int i = 0; i < 8; ++i) threeDNoise[i] = n[8 + i];
        isUseBlackNumber = n[16]; isSafeAlarmDetect1 = n[17]; ignoreInput2Times = n[19];
    } else {
        insertDefault("system13", 20, 0);
    }
    if (row("system14", text)) {
        n = legacyNumbers(text, 20);
        isNG1Pulse = n[0]; reCheckDelay = n[1]; productAlarmCount = n[2]; isUseMScale = n[3];
        isShieldAlarm = n[4]; isDrawPolygonOpen = n[5];
        for (int i = 0; i < 8; ++i) twoDNoise[i] = n[6 + i];
    } else {
        insertDefault("system14", 20, 0);
    }
    if (row("isColors", text)) {
        n = legacyNumbers(text, 8);
        for (int i = 0; i < 8; ++i) isColors[i] = n[i];
    } else {
        insertDefault("isColors", 8, 0);
    }

    checkRange(true);
}

QString WizardPara::getCurGroupName() const
{
    return curGroupName;
}

void WizardPara::updateGroupName()
{
    paraGroupDir = QDir(QStringLiteral("./paraGroup"));
    if (!paraGroupDir.exists())
        QDir().mkpath(QStringLiteral("./paraGroup"));
    paraGroupDir.refresh();
    const QStringList groups =
        paraGroupDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (curGroupIndex < 0 || curGroupIndex >= groups.size())
        curGroupName = QStringLiteral("default");
    else
        curGroupName = groups.at(curGroupIndex);
}

void WizardPara::SaveAddFile()
{
    QSaveFile file(QStringLiteral("sysadd.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qInfo() << "sysadd.txt cannot be written:" << file.errorString();
        return;
    }
    file.write(QByteArray::number(curGroupIndex) + '\n');
    if (!file.commit()) {
        qInfo() << "sysadd.txt cannot be written:" << file.errorString();
        return;
    }
    updateGroupName();
}

void WizardPara::LoadAddFile()
{
    curGroupIndex = -1;
    QFile file(QStringLiteral("sysadd.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream in(&file);
        QString word;
        in >> word;
        if (!word.isEmpty()) {
            // Like stream extraction: the leading integer of the word, 0 when there is none.
            static const QRegularExpression lead(QStringLiteral("^[+-]?[0-9]+"));
            const QRegularExpressionMatch m = lead.match(word);
            bool ok = false;
            const int v = m.hasMatch() ? m.captured(0).toInt(&ok) : 0;
            curGroupIndex = ok ? v : 0;
        }
        file.close();
    } else {
        QSaveFile out(QStringLiteral("sysadd.txt"));
        if (out.open(QIODevice::WriteOnly)) {
            out.write("-1");
            out.commit();
        }
    }
    updateGroupName();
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
