// The count JSON: one production day as text. Rows are written by position
// (the all-camera and whole-cycle rows as -1) and read back in array order;
// the reader takes what the text has and invents nothing.

#include "resstatisticsparam.h"

#include <QJsonArray>

namespace {

QJsonArray toArray(const QList<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

QList<int> fromArray(const QJsonValue& value)
{
    QList<int> out;
    const QJsonArray a = value.toArray();
    out.reserve(a.size());
    for (const QJsonValue& v : a)
        out.append(v.toInt(0));
    return out;
}

// An integer member, or the fall-back when it is missing or not an integer.
int intOf(const QJsonObject& json, const char* key, int fallback)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    return d == double(int(d)) ? int(d) : fallback;
}

} // namespace

QJsonObject ResStatisticsParam::StuCountDetectToJson(CountDetect row, int id)
{
    QJsonObject json;
    json.insert(QStringLiteral("detectID"), id);
    json.insert(QStringLiteral("OK"), toArray(row.OK));
    json.insert(QStringLiteral("NG"), toArray(row.NG));
    return json;
}

QJsonObject ResStatisticsParam::StuCountCameraToJson(CountCamera row, int id, int& counter)
{
    QJsonArray data;
    counter = 0;
    for (const CountDetect& d : row.data) {
        data.append(StuCountDetectToJson(d, counter));
        ++counter;
    }
    data.append(StuCountDetectToJson(row.total, -1));
    QJsonObject json;
    json.insert(QStringLiteral("data"), data);
    json.insert(QStringLiteral("cameraID"), id);
    return json;
}

QJsonObject ResStatisticsParam::StuCountGroupToJson(CountGroup group)
{
    QJsonArray datas;
    int counter = 0;
    for (int i = 0; i < group.datas.size(); ++i)
        datas.append(StuCountCameraToJson(group.datas.at(i), i, counter));
    datas.append(StuCountCameraToJson(group.total, -1, counter));
    QJsonObject json;
    json.insert(QStringLiteral("datas"), datas);
    json.insert(QStringLiteral("cameraCount"), group.datas.size());
    json.insert(QStringLiteral("detectCount"), counter);
    json.insert(QStringLiteral("groupName"), group.groupName);
    json.insert(QStringLiteral("morningStart"), group.morningStart);
    json.insert(QStringLiteral("nightStart"), group.nightStart);
    return json;
}

QJsonObject ResStatisticsParam::StuCountToJson(CountGroupList day)
{
    QJsonArray groups;
    for (const CountGroup& g : day.groups)
        groups.append(StuCountGroupToJson(g));
    QJsonObject json;
    json.insert(QStringLiteral("groups"), groups);
    json.insert(QStringLiteral("date"), day.date);
    return json;
}

void ResStatisticsParam::StuCountDetectFromJson(CountDetect& row, QJsonObject json)
{
    row.OK = fromArray(json.value(QStringLiteral("OK")));
    row.NG = fromArray(json.value(QStringLiteral("NG")));
    row.detectID = intOf(json, "detectID", 0);
}

void ResStatisticsParam::StuCountCameraFromJson(CountCamera& row, QJsonObject json)
{
    row.data.clear();
    const QJsonArray data = json.value(QStringLiteral("data")).toArray();
    for (const QJsonValue& v : data) {
        const QJsonObject d = v.toObject();
        if (intOf(d, "detectID", 0) == -1) {
            StuCountDetectFromJson(row.total, d);
        } else {
            CountDetect r;
            StuCountDetectFromJson(r, d);
            row.data.append(r);
        }
    }
    row.cameraID = intOf(json, "cameraID", 0);
}

void ResStatisticsParam::StuCountGroupFromJson(CountGroup& group, QJsonObject json)
{
    group.datas.clear();
    const QJsonArray datas = json.value(QStringLiteral("datas")).toArray();
    for (const QJsonValue& v : datas) {
        const QJsonObject c = v.toObject();
        if (intOf(c, "cameraID", 0) == -1) {
            StuCountCameraFromJson(group.total, c);
        } else {
            CountCamera r;
            StuCountCameraFromJson(r, c);
            group.datas.append(r);
        }
    }
    group.groupName = json.value(QStringLiteral("groupName")).toString();
    group.morningStart = intOf(json, "morningStart", 8);
    group.nightStart = intOf(json, "nightStart", 20);
}

void ResStatisticsParam::StuCountFromJson(CountGroupList& day, QJsonObject json)
{
    day.date = json.value(QStringLiteral("date")).toString();
    day.groups.clear();
    const QJsonArray groups = json.value(QStringLiteral("groups")).toArray();
    for (const QJsonValue& v : groups) {
        CountGroup g;
        StuCountGroupFromJson(g, v.toObject());
        day.groups.append(g);
    }
}
