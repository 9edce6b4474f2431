// The settings record: defaults, whole-record copy and comparison, the JSON
// form with its fall-backs, and the range check with the per-mode derivations.

#include "lanstr.h"
#include "wizardpara.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

#include <cstring>
#include <functional>

using Getter = std::function<QString(const WizardPara&)>;
Q_DECLARE_METATYPE(Getter)

namespace {

// Every stored field gets a distinct value different from its default.
void fillNonDefault(WizardPara& p, int seed)
{
    int k = seed;
#define FILL_INT(name, def, kind) p.name = def + 1000 + (k++);
#define FILL_ARR(name, n, fill, kind) for (int i = 0; i < n; ++i) p.name[i] = fill + 1000 + (k++);
    WIZARDPARA_FIELDS(FILL_INT, FILL_ARR)
#undef FILL_INT
#undef FILL_ARR
    p.sysFunSaved = p.sysFun + 1;
    p.curGroupName = QStringLiteral("grp'%1").arg(seed);
    p.curGroupIndex = seed;
    p.cpuModelName = QStringLiteral("model %1").arg(seed);
    const QByteArray pw = QStringLiteral("p'w\";x%1").arg(seed).toUtf8();
    std::memset(p.password, 0, sizeof(p.password));
    std::memcpy(p.password, pw.constData(), size_t(pw.size()));
}

QJsonObject formOf(const WizardPara& p)
{
    QJsonObject o;
    p.GetParamstoJson(o);
    return o;
}

const QStringList kPlainKeys = {
    "reCheckDelay", "defect_minWH", "defect_areaMin", "isPswUsed", "isHalfAuto", "isUse0",
    "isFindShape", "isUpdateTemp", "speed", "isColor", "isGrayHue", "sysUsage", "isAlarmStopUpdate",
    "isAutoWDR", "isTimeTrig", "isShowAll", "isUseTempMatch", "isUseThreshold", "isUseIngore",
    "isUseFindShape", "isUseWhiteArea", "isUseBlackArea", "isUseWhiteNumber", "isUseBlackNumber",
    "isImageNormalize", "isUseSURF", "isUseColorSpot", "isUseAiDiff", "isUseTemperature", "isCom",
    "inTime", "preCut", "pulse0", "pulse1", "minInTime", "safedoorDelay", "ignoreInput2Times",
    "productAlarmCount", "pulse3", "stopDetectCount", "startDetectCount", "isUseBackIn",
    "isSyncBackIn", "isUseBackOut", "isSyncBackOut", "isCloseAllow", "isCloseCut", "isNG0NoCut",
    "isNG0Pulse", "isNG1Pulse", "isClosePulse", "isThimblePulse", "isSafeDoorDealAlarm",
    "isAllSafeDoor", "isNG1OK2", "isLeftR", "isNG0CutT", "isNG1CutT", "isSafeAlarmDetect1",
    "isNGAlarmPulse1", "isInput4NocheckCur", "isOK0NotStop", "isInputRecheck", "isShieldAlarm",
    "isStopNoEjector", "isStopCutOutput4", "cannyT", "numTemp", "numPicNG", "numPicOK", "pydNum",
    "diffAmpl", "minSpot", "angle", "accuracy", "zoomLayers", "ignoreArea", "isShowFactory",
    "isShowManTrig", "isSignalSeparation", "isAddAllCameraTemp", "isSeparateSampling",
    "isUseStatistics", "isCameraDisconnect", "isContinueDraw", "isRectToPolygon", "isContinueCopy",
    "isUseMScale", "isDrawPolygonOpen", "isNotShowNGCount", "isTrigContinue", "isShowCaptureMode",
    "isSaveMode", "isNotShowNoCheck", "isNotShowAddtemplate", "isNotShowAutoChange",
    "isShowIgnoreAlarm", "isDefectCannyIngore", "isShowSwitch"};

QString ints(const int* a, int n)
{
    QStringList s;
    for (int i = 0; i < n; ++i)
        s << QString::number(a[i]);
    return s.join(QLatin1Char(','));
}

Getter field(std::function<int(const WizardPara&)> f)
{
    return [f](const WizardPara& p) { return QString::number(f(p)); };
}

} // namespace

class TstWizardPara : public QObject
{
    Q_OBJECT
private slots:
    void init() { gLan = 0; gDNum = 2; }

    void constructorDefaults()
    {
        WizardPara p;
        QCOMPARE(p.curGroupName, QStringLiteral("default"));
        QCOMPARE(p.curGroupIndex, -1);
        QCOMPARE(p.accuracy, 5);
        QCOMPARE(p.zoomLayers, 5);
        QCOMPARE(p.ignoreArea, 4000);
        QCOMPARE(p.saveImageDays, 31);
        QCOMPARE(p.detectNum, 2);
        QCOMPARE(QList<int>({p.defectSensitivity, p.defectSensitivityMin, p.defectSensitivityMax,
                             p.defectArea, p.defectAreaMin, p.defectAreaMax}),
                 QList<int>({45, 0, 255, 100, 0, 1000}));
        QVERIFY(p.checkPassword(QStringLiteral("6058")));
        QVERIFY(!p.checkPassword(QStringLiteral("605")));
        QCOMPARE(ints(p.detectEnable, 8), QStringLiteral("0,1,0,0,0,0,0,0"));
        QCOMPARE(ints(p.trigOut, 9), QStringLiteral("0,0,0,0,0,0,0,0,0"));
        QCOMPARE(p.isSaveMode, 0);
        QVERIFY(p.configJson.isEmpty());
        QVERIFY(p.cpuModelName.isEmpty());
    }

    void copyEqualsAndEveryMemberCounts()
    {
        WizardPara a;
        fillNonDefault(a, 1);
        WizardPara b;
        b = a;
        QVERIFY(b == a);
        QCOMPARE(ints(b.detectEnable, 8), ints(a.detectEnable, 8));
        QCOMPARE(b.detectCount, a.detectCount);

        int changed = 0;
#define ONE_INT(name, def, kind) { WizardPara c = a; c.name += 1; QVERIFY2(c != a, #name); ++changed; }
#define ONE_ARR(name, n, fill, kind) { WizardPara c = a; c.name[n - 1] += 1; QVERIFY2(c != a, #name); ++changed; }
        WIZARDPARA_FIELDS(ONE_INT, ONE_ARR)
#undef ONE_INT
#undef ONE_ARR
        QVERIFY(changed >= 130);

        WizardPara c = a;
        c.password[0] = 'Z';
        QVERIFY(c != a);
        c = a;
        c.curGroupName += QLatin1Char('x');
        QVERIFY(c != a);
        c = a;
        c.paraGroupDir = QDir(QStringLiteral("/elsewhere"));
        QVERIFY(c != a);
        c = a;
        c.configJson.insert(QStringLiteral("k"), 1);
        QVERIFY(c != a);
        c = a;
        c.cpuGeneration += 1;
        QVERIFY(c != a);
        c = a;
        c.cpuSeries = QStringLiteral("x");
        QVERIFY(c != a);
        // Bytes after the zero byte of the password do not count.
        c = a;
        c.password[98] = 'q';
        QVERIFY(c == a);
    }

    void formHasExactlyTheKeys()
    {
        WizardPara p;
        const QJsonObject o = formOf(p);
        QStringList expected = kPlainKeys;
        expected << "trigInDelay" << "reCheckTimes" << "cameras" << "trigIn" << "trigOut" << "sysFun"
                 << "lanIndex" << "isAddNGTemps" << "CustomIO" << "diskSaveImage" << "internalparam"
                 << "password";
        expected.sort();
        QStringList keys = o.keys();
        keys.sort();
        QCOMPARE(keys, expected);
        QCOMPARE(o.value("cameras").toArray().size(), 8);
        QCOMPARE(o.value("cameras").toArray().at(0).toObject().keys().size(), 11);
        QCOMPARE(o.value("trigInDelay").toArray().size(), 9);
        QCOMPARE(o.value("reCheckTimes").toArray().size(), 2);
        QCOMPARE(o.value("CustomIO").toObject().keys().size(), 7);
        QCOMPARE(o.value("internalparam").toObject().keys().size(), 6);
        QCOMPARE(o.value("diskSaveImage").toObject().keys().size(), 3);

        // Keys already in the object are replaced, others stay.
        QJsonObject mixed{{"foreign", 7}, {"speed", "old"}};
        p.speed = 44;
        p.GetParamstoJson(mixed);
        QCOMPARE(mixed.value("foreign").toInt(), 7);
        QCOMPARE(mixed.value("speed").toInt(), 44);
    }

    void roundTripOfNonDefaultRecord()
    {
        WizardPara a;
        fillNonDefault(a, 1);
        a.sysFunSaved = a.sysFun; // reading sets sysFun from the stored sysFunSaved
        gLan = 5;
        const QJsonObject formA = formOf(a);
        // Through the JSON text, as it is stored.
        const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(formA).toJson()).object();

        WizardPara other;
        fillNonDefault(other, 500);
        WizardPara c = a;
        gLan = 3;
        c.SetParamfromJson(formOf(other));
        QVERIFY(c != a);
        c.SetParamfromJson(stored);
        QVERIFY(c == a);
        QCOMPARE(gLan, 5);
    }

    void roundTripTakesSavedMode()
    {
        WizardPara a;
        a.sysFun = 0;
        a.sysFunSaved = 3;
        WizardPara c = a;
        c.SetParamfromJson(formOf(a));
        QCOMPARE(c.sysFun, 3);
        QCOMPARE(c.sysFunSaved, 3);
        QVERIFY(c != a);
        c.sysFun = 0;
        QVERIFY(c == a);
    }

    void badInputs_data()
    {
        QTest::addColumn<QString>("patch");   // JSON object merged over the form
        QTest::addColumn<QString>("remove");  // top-level key removed from the form
        QTest::addColumn<Getter>("get");
        QTest::addColumn<QString>("expected"); // "=" means: the value before reading

        auto speed = field([](const WizardPara& p) { return p.speed; });
        QTest::newRow("string for number") << R"({"speed":"12"})" << "" << speed << "0";
        QTest::newRow("true for flag") << R"({"isUse0":true})" << ""
                                       << field([](const WizardPara& p) { return p.isUse0; }) << "0";
        QTest::newRow("fraction") << R"({"speed":1.5})" << "" << speed << "0";
        QTest::newRow("above int32") << R"({"speed":2147483648})" << "" << speed << "0";
        QTest::newRow("below int32") << R"({"speed":-2147483649})" << "" << speed << "0";
        QTest::newRow("int32 min") << R"({"speed":-2147483648})" << "" << speed << "-2147483648";
        QTest::newRow("whole double") << R"({"speed":7.0})" << "" << speed << "7";
        QTest::newRow("null") << R"({"speed":null})" << "" << speed << "0";
        QTest::newRow("missing") << "{}" << "speed" << speed << "0";
        QTest::newRow("array for number") << R"({"speed":[3]})" << "" << speed << "0";

        auto ignoreArea = field([](const WizardPara& p) { return p.ignoreArea; });
        QTest::newRow("ignoreArea string keeps") << R"({"ignoreArea":"5"})" << "" << ignoreArea << "=";
        QTest::newRow("ignoreArea missing keeps") << "{}" << "ignoreArea" << ignoreArea << "=";
        QTest::newRow("ignoreArea read") << R"({"ignoreArea":17})" << "" << ignoreArea << "17";

        auto internal = [](const WizardPara& p) {
            return QStringLiteral("%1,%2,%3,%4,%5,%6").arg(p.defectSensitivity).arg(p.defectSensitivityMin)
                .arg(p.defectSensitivityMax).arg(p.defectArea).arg(p.defectAreaMin).arg(p.defectAreaMax);
        };
        QTest::newRow("internalparam missing keeps all") << "{}" << "internalparam" << Getter(internal) << "=";
        const QString partial = R"({"internalparam":{"defectArea":1.5,"defectAreaMax":9}})";
        QTest::newRow("internalparam partial keeps") << partial << "" << Getter([](const WizardPara& p) {
            return QStringLiteral("%1,%2,%3,%4,%5").arg(p.defectSensitivity).arg(p.defectSensitivityMin)
                .arg(p.defectSensitivityMax).arg(p.defectArea).arg(p.defectAreaMin);
        }) << "=";
        QTest::newRow("internalparam partial reads") << partial << ""
            << field([](const WizardPara& p) { return p.defectAreaMax; }) << "9";

        auto disk = [](const WizardPara& p) {
            return QStringLiteral("%1,%2,%3").arg(p.saveImageDays).arg(p.isDiskLostAlarm).arg(p.isUseDiskSaveImage);
        };
        QTest::newRow("diskSaveImage missing") << "{}" << "diskSaveImage" << Getter(disk) << "0,0,0";

        auto custom = [](const WizardPara& p) {
            return QStringLiteral("%1 %2 %3 %4").arg(p.detectNum).arg(p.isOrderdetect)
                .arg(ints(p.InputName, 8)).arg(ints(p.CurOutDetectNo, 8));
        };
        QTest::newRow("CustomIO not an object") << R"({"CustomIO":5})" << "" << Getter(custom)
                                                << "0 0 0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0";
        QTest::newRow("CustomIO short array")
            << R"({"CustomIO":{"detectNum":3,"InputName":[4,"x",6]}})" << "" << Getter(custom)
            << "3 0 4,0,6,0,0,0,0,0 0,0,0,0,0,0,0,0";

        auto delays = [](const WizardPara& p) { return ints(p.trigInDelay, 9); };
        QTest::newRow("short array") << R"({"trigInDelay":[1,2]})" << "" << Getter(delays) << "1,2,0,0,0,0,0,0,0";
        QTest::newRow("long array") << R"({"trigInDelay":[1,2,3,4,5,6,7,8,9,10,11]})" << ""
                                    << Getter(delays) << "1,2,3,4,5,6,7,8,9";
        QTest::newRow("array not an array") << R"({"trigInDelay":"1 2"})" << "" << Getter(delays)
                                            << "0,0,0,0,0,0,0,0,0";
        QTest::newRow("reCheckTimes long") << R"({"reCheckTimes":[7,8,9]})" << ""
                                           << Getter([](const WizardPara& p) { return ints(p.reCheckTimes, 2); })
                                           << "7,8";

        auto ng = [](const WizardPara& p) { return ints(p.isAddNGTemps, 8); };
        QTest::newRow("isAddNGTemps prefix read") << R"({"isAddNGTemps":[1]})" << ""
            << field([](const WizardPara& p) { return p.isAddNGTemps[0]; }) << "1";
        QTest::newRow("isAddNGTemps prefix keeps rest") << R"({"isAddNGTemps":[1]})" << ""
            << Getter([](const WizardPara& p) { return ints(p.isAddNGTemps + 1, 7); }) << "=";
        QTest::newRow("isAddNGTemps missing keeps") << "{}" << "isAddNGTemps" << Getter(ng) << "=";

        auto cam5 = [](const WizardPara& p) {
            return QStringLiteral("%1,%2,%3,%4,%5,%6,%7").arg(p.exposeTime[5]).arg(p.gain[5]).arg(p.sharp[5])
                .arg(p.contrast[5]).arg(p.gamma[5]).arg(p.isHMirror[5]).arg(p.isVMirror[5]);
        };
        auto cam5kept = [](const WizardPara& p) {
            return QStringLiteral("%1,%2,%3,%4").arg(p.saturation[5]).arg(p.threeDNoise[5])
                .arg(p.twoDNoise[5]).arg(p.isColors[5]);
        };
        QTest::newRow("three cameras") << R"({"cameras":[{},{},{}]})" << "" << Getter(cam5) << "30,32,0,120,120,0,0";
        QTest::newRow("three cameras keep") << R"({"cameras":[{},{},{}]})" << "" << Getter(cam5kept) << "=";
        QTest::newRow("cameras missing") << "{}" << "cameras" << Getter(cam5) << "30,32,0,120,120,0,0";
        QTest::newRow("cameras not an array keep") << R"({"cameras":{}})" << "" << Getter(cam5kept) << "=";
        QTest::newRow("camera element not an object")
            << R"({"cameras":[5]})" << ""
            << Getter([](const WizardPara& p) {
                   return QStringLiteral("%1,%2,%3").arg(p.exposeTime[0]).arg(p.saturation[0]).arg(p.gain[1]);
               }) << "0,0,32";

        QTest::newRow("sysFun missing") << "{}" << "sysFun"
            << field([](const WizardPara& p) { return p.sysFun; }) << "0";
        QTest::newRow("sysFun read into mode in force") << R"({"sysFun":2})" << ""
            << field([](const WizardPara& p) { return p.sysFun; }) << "2";
        QTest::newRow("sysFunSaved untouched") << R"({"sysFun":2})" << ""
            << field([](const WizardPara& p) { return p.sysFunSaved; }) << "=";

        auto lan = [](const WizardPara&) { return QString::number(gLan); };
        QTest::newRow("lanIndex string") << R"({"lanIndex":"1"})" << "" << Getter(lan) << "0";
        QTest::newRow("lanIndex missing") << "{}" << "lanIndex" << Getter(lan) << "0";

        auto pw = [](const WizardPara& p) { return p.passwordText(); };
        const QString c98(98, QLatin1Char('a'));
        const QString c99(99, QLatin1Char('b'));
        QTest::newRow("password 98 chars") << QStringLiteral(R"({"password":"%1"})").arg(c98) << "" << Getter(pw) << c98;
        QTest::newRow("password 99 chars") << QStringLiteral(R"({"password":"%1"})").arg(c99) << "" << Getter(pw) << "=";
        QTest::newRow("password too long as UTF-8")
            << QStringLiteral(R"({"password":"%1"})").arg(QString(40, QChar(0x5BC6))) << "" << Getter(pw) << "=";
        QTest::newRow("password empty clears") << R"({"password":""})" << "" << Getter(pw) << "";
        QTest::newRow("password missing clears") << "{}" << "password" << Getter(pw) << "";
        QTest::newRow("password number clears") << R"({"password":6058})" << "" << Getter(pw) << "";
        QTest::newRow("password with quotes") << R"({"password":"a'b\";c"})" << "" << Getter(pw) << "a'b\";c";
    }

    void badInputs()
    {
        QFETCH(QString, patch);
        QFETCH(QString, remove);
        QFETCH(Getter, get);
        QFETCH(QString, expected);

        WizardPara base;
        fillNonDefault(base, 0);
        gLan = 4;
        QJsonObject form = formOf(base);
        const QJsonObject p = QJsonDocument::fromJson(patch.toUtf8()).object();
        QVERIFY(!patch.isEmpty());
        for (auto it = p.begin(); it != p.end(); ++it)
            form.insert(it.key(), it.value());
        if (!remove.isEmpty())
            form.remove(remove);

        WizardPara r = base;
        r.SetParamfromJson(form);
        QCOMPARE(get(r), expected == QLatin1String("=") ? get(base) : expected);
    }

    void emptyObjectThenRangeCheck()
    {
        WizardPara p;
        gLan = 3;
        p.SetParamfromJson(QJsonObject());
        p.CheckParamRange();
        QCOMPARE(p.accuracy, 0);
        QCOMPARE(p.zoomLayers, 0);
        QCOMPARE(p.defect_minWH, 3);
        QCOMPARE(p.defect_areaMin, 100);
        QCOMPARE(p.numTemp, 10);
        QCOMPARE(p.cannyT, 8000);
        QCOMPARE(p.minSpot, 3);
        QCOMPARE(p.saveImageDays, 31);
        QCOMPARE(p.detectNum, 2);
        QCOMPARE(p.isUseTempMatch, 1);
        QCOMPARE(p.sysFun, 0);
        QCOMPARE(p.sysFunSaved, 0);
        QCOMPARE(gLan, 0);
        QCOMPARE(p.ignoreArea, 4000);
        QCOMPARE(p.defectSensitivityMax, 255);
        QCOMPARE(p.speed, 0);
        QCOMPARE(p.inTime, 0);
        QCOMPARE(p.pydNum, 0);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(p.exposeTime[i], 30);
            QCOMPARE(p.gain[i], 32);
            QCOMPARE(p.sharp[i], 0);
            QCOMPARE(p.contrast[i], 120);
            QCOMPARE(p.gamma[i], 120);
        }
        QCOMPARE(p.passwordText(), QString());
        QCOMPARE(gDNum, 2);
        QCOMPARE(ints(p.detectEnable, 2), QStringLiteral("0,1"));
        QCOMPARE(ints(p.detectTrigIn, 2), QStringLiteral("0,0"));
        QCOMPARE(ints(p.trigOut + 4, 4), QStringLiteral("1,1,1,1"));
    }

    void clamps_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        const struct { const char* key; int value; int expected; } rows[] = {
            {"lanIndex", 6, 6}, {"lanIndex", 7, 0}, {"lanIndex", -1, 0}, {"lanIndex", 0, 0},
            {"pydNum", 0, 0}, {"pydNum", 30, 30}, {"pydNum", 9999, 9999}, {"pydNum", 1, 600},
            {"pydNum", 29, 600}, {"pydNum", 10000, 600}, {"pydNum", -5, 600},
            {"speed", 100, 100}, {"speed", 101, 12}, {"speed", -1, 12},
            {"defect_minWH", 1, 1}, {"defect_minWH", 100, 100}, {"defect_minWH", 0, 3}, {"defect_minWH", 101, 3},
            {"defect_areaMin", 100000, 100000}, {"defect_areaMin", 100001, 100},
            {"cannyT", 0, 8000}, {"cannyT", 8000, 8000}, {"cannyT", 8001, 8000},
            {"inTime", 100000000, 100000000}, {"inTime", 100000001, 60}, {"inTime", -1, 60},
            {"numTemp", 0, 10}, {"numTemp", 100, 100},
            {"numPicNG", 20001, 0}, {"numPicOK", 20000, 20000},
            {"angle", 181, 0}, {"diffAmpl", 4, 4}, {"diffAmpl", 5, 0},
            {"isFindShape", 2, 0}, {"isCom", 101, 0}, {"isCom", 100, 100},
            {"minSpot", 0, 3}, {"accuracy", 11, 5}, {"zoomLayers", -1, 5},
            {"preCut", 10001, 0}, {"pulse0", -1, 0}, {"pulse1", 10000, 10000},
        };
        for (const auto& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1=%2").arg(r.key).arg(r.value)))
                << QString::fromLatin1(r.key) << r.value << r.expected;
    }

    void clamps()
    {
        QFETCH(QString, key);
        QFETCH(int, value);
        QFETCH(int, expected);
        WizardPara p;
        QJsonObject form = formOf(p);
        form.insert(key, value);
        p.SetParamfromJson(form);
        p.CheckParamRange();
        const QJsonObject after = formOf(p);
        QCOMPARE(after.value(key).toInt(), expected);
    }

    void rangesForTheDialogs_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<bool>("zeroAlsoValid");
        const struct { const char* key; int min, max, fallback; bool zero; } rows[] = {
            {"exposeTime", 0, 10000, 30, false}, {"gain", 0, 10000, 32, false}, {"sharp", 0, 10000, 0, false},
            {"contrast", 0, 10000, 50, false}, {"gamma", 0, 10000, 70, false}, {"detectNum", 2, 8, 2, false},
            {"sysFun", 0, 3, 0, false}, {"preCut", 0, 10000, 0, false}, {"reCheckTimes", 0, 10000, 0, false},
            {"defect_minWH", 1, 100, 3, false}, {"defect_areaMin", 1, 100000, 100, false},
            {"accuracy", 0, 10, 5, false}, {"zoomLayers", 0, 10, 5, false}, {"numTemp", 1, 100, 10, false},
            {"numPicNG", 0, 20000, 0, false}, {"numPicOK", 0, 20000, 0, false}, {"pulse0", 0, 10000, 0, false},
            {"pulse1", 0, 10000, 0, false}, {"isFindShape", 0, 1, 0, false}, {"angle", 0, 180, 0, false},
            {"diffAmpl", 0, 4, 0, false}, {"cannyT", 1, 8000, 8000, false}, {"pydNum", 30, 9999, 600, true},
            {"speed", 0, 100, 12, false}, {"inTime", 0, 100000000, 60, false}, {"lanIndex", 0, 6, 0, false},
            {"isCom", 0, 100, 0, false}, {"minSpot", 1, 100, 3, false},
            {"saveImageDays", 1, std::numeric_limits<int>::max(), 31, false},
            {"CurDetectTrigin", 0, 7, 0, false},
        };
        for (const auto& r : rows)
            QTest::newRow(r.key) << QString::fromLatin1(r.key) << r.min << r.max << r.fallback << r.zero;
    }

    void rangesForTheDialogs()
    {
        QFETCH(QString, key);
        const WizardPara::Range* r = WizardPara::rangeOf(key);
        QVERIFY(r);
        QTEST(r->min, "min");
        QTEST(r->max, "max");
        QTEST(r->fallback, "fallback");
        QTEST(r->zeroAlsoValid, "zeroAlsoValid");
        QVERIFY(r->accepts(r->min) && r->accepts(r->max) && !r->accepts(r->min - 1));
    }

    void settingsWithoutRange()
    {
        QVERIFY(!WizardPara::rangeOf(QStringLiteral("isUse0")));
        QVERIFY(!WizardPara::rangeOf(QStringLiteral("no such key")));
        // Each range is listed once, so a dialog finds one answer per key.
        QSet<QString> keys;
        for (const WizardPara::Range& r : WizardPara::ranges())
            keys.insert(QString::fromLatin1(r.key));
        QCOMPARE(keys.size(), int(WizardPara::ranges().size()));
    }

    void otherRanges()
    {
        WizardPara p;
        p.contrast[2] = -1;
        p.gamma[3] = 10001;
        p.exposeTime[4] = 10001;
        p.gain[5] = -3;
        p.sharp[6] = 10001;
        p.reCheckTimes[0] = -9;
        p.reCheckTimes[1] = 10001;
        p.saveImageDays = 0;
        p.detectNum = 9;
        p.CheckParamRange();
        QCOMPARE(p.contrast[2], 50);
        QCOMPARE(p.gamma[3], 70);
        QCOMPARE(p.exposeTime[4], 30);
        QCOMPARE(p.gain[5], 32);
        QCOMPARE(p.sharp[6], 0);
        QCOMPARE(p.reCheckTimes[0], -9);
        QCOMPARE(p.reCheckTimes[1], 0);
        QCOMPARE(p.saveImageDays, 31);
        QCOMPARE(p.detectNum, 2);
        p.saveImageDays = 1;
        p.CheckParamRange();
        QCOMPARE(p.saveImageDays, 1);
    }

    // A stored trigger input of a multi-output row is a position of the
    // eight-entry input list; anything else falls back to the first input.
    void storedTriggerInputsOfTheMultiOutputRows()
    {
        WizardPara p;
        QJsonObject form = formOf(p);
        QJsonObject custom = form.value(QStringLiteral("CustomIO")).toObject();
        custom.insert(QStringLiteral("CurDetectTrigin"),
                      QJsonArray{-40, 7, 8, std::numeric_limits<int>::min(), 3, 0, 6, -1});
        form.insert(QStringLiteral("CustomIO"), custom);
        p.SetParamfromJson(form);
        p.CheckParamRange();
        QCOMPARE(ints(p.CurDetectTrigin, 8), QStringLiteral("0,7,0,0,3,0,6,0"));
    }

    void functionTypesAndAi()
    {
        WizardPara p;
        p.isUseColorSpot = 1;
        p.isUseAiDiff = 1;
        p.CheckParamRange();
        QCOMPARE(p.isUseTempMatch, 1); // colour spot and AI do not count here
        QCOMPARE(p.isUseAiDiff, 0);    // no processor description: no AI

        WizardPara q;
        q.isUseBlackNumber = 1;
        q.isUseAiDiff = 1;
        q.cpuProductLine = QStringLiteral("Core");
        q.cpuGeneration = 8;
        q.CheckParamRange();
        QCOMPARE(q.isUseTempMatch, 0);
        QCOMPARE(q.isUseAiDiff, 1);
    }

    void modes_data()
    {
        QTest::addColumn<int>("sysFun");
        QTest::addColumn<int>("isLeftR");
        QTest::addColumn<int>("isUse0");
        QTest::addColumn<int>("isHalfAuto");
        QTest::addColumn<int>("isNG0Pulse");
        QTest::addColumn<int>("detectNum");
        QTest::addColumn<QList<int>>("curOut");
        QTest::addColumn<QList<int>>("curTrig");
        QTest::addColumn<int>("gDNum");
        QTest::addColumn<int>("detectCount");
        QTest::addColumn<QString>("enable");
        QTest::addColumn<QString>("trigIn"); // detectTrigIn 0..7
        QTest::addColumn<QString>("trigOut4to7");
        QTest::addColumn<int>("leftR");
        QTest::addColumn<int>("mode");

        const QList<int> none;
        QTest::newRow("0 use0 half") << 0 << 0 << 1 << 1 << 0 << 2 << none << none << 2 << 4
                                     << "1,1,9,9,9,9,9,9" << "0,2,9,9,9,9,9,9" << "1,1,1,1" << 0 << 0;
        QTest::newRow("0 pulse") << 0 << 0 << 0 << 0 << 1 << 2 << none << none << 2 << 4
                                 << "0,1,9,9,9,9,9,9" << "0,0,9,9,9,9,9,9" << "0,0,0,0" << 0 << 0;
        QTest::newRow("mode 4 becomes 0") << 4 << 0 << 0 << 0 << 0 << 2 << none << none << 2 << 4
                                          << "0,1,9,9,9,9,9,9" << "0,0,9,9,9,9,9,9" << "1,1,1,1" << 0 << 0;
        QTest::newRow("mode -1 becomes 0") << -1 << 0 << 0 << 0 << 0 << 2 << none << none << 2 << 4
                                           << "0,1,9,9,9,9,9,9" << "0,0,9,9,9,9,9,9" << "1,1,1,1" << 0 << 0;
        QTest::newRow("1 left") << 1 << 0 << 1 << 1 << 0 << 2 << none << none << 4 << 4
                                << "1,1,0,0,9,9,9,9" << "0,2,9,9,9,9,9,9" << "9,9,9,9" << 0 << 1;
        QTest::newRow("1 right") << 1 << 1 << 1 << 0 << 0 << 2 << none << none << 4 << 4
                                 << "0,0,1,1,9,9,9,9" << "0,3,9,9,9,9,9,9" << "9,9,9,9" << 1 << 1;
        QTest::newRow("1 both") << 1 << 3 << 0 << 0 << 0 << 2 << none << none << 4 << 4
                                << "0,1,0,1,9,9,9,9" << "0,255,9,9,9,9,9,9" << "9,9,9,9" << 3 << 1;
        QTest::newRow("1 bad side") << 1 << 9 << 1 << 0 << 0 << 2 << none << none << 4 << 4
                                    << "1,1,0,0,9,9,9,9" << "0,2,9,9,9,9,9,9" << "9,9,9,9" << 0 << 1;
        QTest::newRow("2 left") << 2 << 0 << 1 << 0 << 0 << 2 << none << none << 4 << 4
                                << "1,1,0,0,9,9,9,9" << "0,0,9,9,9,9,9,9" << "9,9,9,9" << 0 << 2;
        QTest::newRow("2 right half") << 2 << 1 << 0 << 1 << 0 << 2 << none << none << 4 << 4
                                      << "0,0,0,1,9,9,9,9" << "3,2,9,9,9,9,9,9" << "9,9,9,9" << 1 << 2;
        QTest::newRow("2 both") << 2 << 2 << 1 << 0 << 0 << 2 << none << none << 4 << 4
                                << "1,1,1,1,9,9,9,9" << "255,255,9,9,9,9,9,9" << "9,9,9,9" << 2 << 2;
        QTest::newRow("3 example") << 3 << 0 << 0 << 0 << 0 << 3 << QList<int>{0, -1, 2}
                                   << QList<int>{1, 0, 7} << 3 << 3
                                   << "1,0,1,0,0,0,0,0" << "2,-1,8,-1,-1,-1,-1,-1" << "9,9,9,9" << 0 << 3;
        QTest::newRow("3 eight") << 3 << 0 << 0 << 0 << 0 << 8 << QList<int>{7, 6, 5, 4, 3, 2, 1, 0}
                                 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 8 << 8
                                 << "1,1,1,1,1,1,1,1" << "8,7,6,5,4,3,2,0" << "9,9,9,9" << 0 << 3;
        QTest::newRow("3 bad count") << 3 << 0 << 0 << 0 << 0 << 9 << QList<int>{1, 1}
                                     << QList<int>{0, 2} << 2 << 2
                                     << "1,1,0,0,0,0,0,0" << "3,3,-1,-1,-1,-1,-1,-1" << "9,9,9,9" << 0 << 3;
        QTest::newRow("3 row outside table") << 3 << 0 << 0 << 0 << 0 << 2 << QList<int>{12, 0}
                                             << QList<int>{9, 0} << 2 << 2
                                             << "0,1,0,0,0,0,0,0" << "-1,0,-1,-1,-1,-1,-1,-1" << "9,9,9,9" << 0 << 3;
        // a trigger position outside the input list is taken as the first input by the range check
        QTest::newRow("3 trigger outside the input list") << 3 << 0 << 0 << 0 << 0 << 2 << QList<int>{1, 0}
                                                          << QList<int>{-3, 2} << 2 << 2
                                                          << "1,1,0,0,0,0,0,0" << "3,0,-1,-1,-1,-1,-1,-1"
                                                          << "9,9,9,9" << 0 << 3;
    }

    void modes()
    {
        QFETCH(int, sysFun);
        QFETCH(int, isLeftR);
        QFETCH(int, isUse0);
        QFETCH(int, isHalfAuto);
        QFETCH(int, isNG0Pulse);
        QFETCH(int, detectNum);
        QFETCH(QList<int>, curOut);
        QFETCH(QList<int>, curTrig);

        WizardPara p;
        // 9 marks entries the derivation must leave alone.
        std::fill_n(p.detectEnable, 8, 9);
        std::fill_n(p.detectTrigIn, 9, 9);
        std::fill_n(p.trigOut, 9, 9);
        std::fill_n(p.CurOutDetectNo, 8, -1);
        p.sysFun = sysFun;
        p.sysFunSaved = 77;
        p.isLeftR = isLeftR;
        p.isUse0 = isUse0;
        p.isHalfAuto = isHalfAuto;
        p.isNG0Pulse = isNG0Pulse;
        p.detectNum = detectNum;
        for (int i = 0; i < curOut.size(); ++i)
            p.CurOutDetectNo[i] = curOut[i];
        for (int i = 0; i < curTrig.size(); ++i)
            p.CurDetectTrigin[i] = curTrig[i];
        gDNum = -5;
        p.CheckParamRange();

        QTEST(gDNum, "gDNum");
        QTEST(p.detectCount, "detectCount");
        QTEST(ints(p.detectEnable, 8), "enable");
        QTEST(ints(p.detectTrigIn, 8), "trigIn");
        QCOMPARE(p.detectTrigIn[8], 9);
        QTEST(ints(p.trigOut + 4, 4), "trigOut4to7");
        QTEST(p.isLeftR, "leftR");
        QTEST(p.sysFun, "mode");
        QCOMPARE(p.sysFunSaved, p.sysFun);
    }

    void passwordHashes()
    {
        WizardPara p;
        QVERIFY(!WizardPara::isPasswordHash(p.passwordText()));
        QVERIFY(p.setPassword(QStringLiteral("a'b\";c")));
        const QString stored = p.passwordText();
        QVERIFY(WizardPara::isPasswordHash(stored));
        QVERIFY(stored.size() <= WIZARDPARA_PASSWORD_MAXCHARS);
        QVERIFY(!stored.contains(QStringLiteral("a'b")));
        QVERIFY(p.checkPassword(QStringLiteral("a'b\";c")));
        QVERIFY(!p.checkPassword(QStringLiteral("a'b\";")));
        QVERIFY(!p.checkPassword(stored));

        // The same text hashes differently each time (salted).
        WizardPara q;
        q.setPassword(QStringLiteral("a'b\";c"));
        QVERIFY(q.passwordText() != stored);

        // Older clear text is accepted and then replaced by its hash.
        WizardPara legacy;
        QVERIFY(legacy.checkPassword(QStringLiteral("6058")));
        QVERIFY(legacy.hashPasswordIfClear());
        QVERIFY(WizardPara::isPasswordHash(legacy.passwordText()));
        QVERIFY(legacy.checkPassword(QStringLiteral("6058")));
        QVERIFY(!legacy.hashPasswordIfClear());

        QVERIFY(!p.setPassword(QString(99, QLatin1Char('x'))));
        QVERIFY(p.checkPassword(QStringLiteral("a'b\";c")));
        QVERIFY(p.setPassword(QString(98, QLatin1Char('x'))));
        QVERIFY(p.checkPassword(QString(98, QLatin1Char('x'))));
    }
};

QTEST_GUILESS_MAIN(TstWizardPara)
#include "tst_wizardpara.moc"
