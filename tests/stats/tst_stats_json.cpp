// The count JSON: one production day as text, written by position and read
// back in array order.

#include "mainglobals.h"
#include "resstatisticsparam.h"
#include "wizardpara.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QList<int> ids(const QJsonArray& a, const char* key)
{
    QList<int> out;
    for (const QJsonValue& v : a)
        out << v.toObject().value(QLatin1String(key)).toInt(999);
    return out;
}

QList<int> hoursFrom(int seed)
{
    QList<int> l;
    for (int h = 0; h < 24; ++h)
        l << (seed * 31 + h * 7) % 13;
    return l;
}

CountDetect row(int seed)
{
    CountDetect d;
    d.OK = hoursFrom(seed);
    d.NG = hoursFrom(seed + 100);
    return d;
}

CountGroup group(const QString& name, int cameras, int detects, int seed)
{
    CountGroup g;
    g.groupName = name;
    for (int c = 0; c < cameras; ++c) {
        CountCamera cam;
        for (int d = 0; d < detects; ++d)
            cam.data << row(seed + c * 10 + d);
        cam.total = row(seed + c * 10 + 9);
        g.datas << cam;
    }
    for (int d = 0; d < detects; ++d)
        g.total.data << row(seed + 500 + d);
    g.total.total = row(seed + 599);
    return g;
}

void compareRows(const CountDetect& a, const CountDetect& b)
{
    QCOMPARE(a.OK, b.OK);
    QCOMPARE(a.NG, b.NG);
}

void compareGroups(const CountGroup& a, const CountGroup& b)
{
    QCOMPARE(a.groupName, b.groupName);
    QCOMPARE(a.morningStart, b.morningStart);
    QCOMPARE(a.nightStart, b.nightStart);
    QCOMPARE(a.datas.size(), b.datas.size());
    for (int c = 0; c < a.datas.size(); ++c) {
        QCOMPARE(a.datas[c].data.size(), b.datas[c].data.size());
        for (int d = 0; d < a.datas[c].data.size(); ++d)
            compareRows(a.datas[c].data[d], b.datas[c].data[d]);
        compareRows(a.datas[c].total, b.datas[c].total);
    }
    QCOMPARE(a.total.data.size(), b.total.data.size());
    for (int d = 0; d < a.total.data.size(); ++d)
        compareRows(a.total.data[d], b.total.data[d]);
    compareRows(a.total.total, b.total.total);
}

} // namespace

class TstStatsJson : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("detects");
        QTest::addColumn<int>("groups");
        QTest::newRow("1 camera, 2 detects") << 1 << 2 << 1;
        QTest::newRow("2 cameras, 3 detects, 2 groups") << 2 << 3 << 2;
        QTest::newRow("8 cameras, 8 detects, 3 groups") << 8 << 8 << 3;
        QTest::newRow("no camera row") << 0 << 2 << 1;
    }
    void roundTrip()
    {
        QFETCH(int, cameras);
        QFETCH(int, detects);
        QFETCH(int, groups);
        CountGroupList day;
        day.date = QStringLiteral("2024-05-01");
        for (int i = 0; i < groups; ++i) {
            day.groups << group(QStringLiteral("group %1").arg(i), cameras, detects, i * 1000);
            day.groups.last().morningStart = 6 + i;
            day.groups.last().nightStart = 18 + i;
        }
        // Through the text, as a day file holds it.
        const QByteArray text = QJsonDocument(ResStatisticsParam::StuCountToJson(day)).toJson();
        CountGroupList back;
        ResStatisticsParam::StuCountFromJson(back, QJsonDocument::fromJson(text).object());
        QCOMPARE(back.date, day.date);
        QCOMPARE(back.groups.size(), day.groups.size());
        for (int i = 0; i < groups; ++i) {
            compareGroups(back.groups[i], day.groups[i]);
            for (int c = 0; c < cameras; ++c) {
                QCOMPARE(back.groups[i].datas[c].cameraID, c);
                for (int d = 0; d < detects; ++d)
                    QCOMPARE(back.groups[i].datas[c].data[d].detectID, d);
                QCOMPARE(back.groups[i].datas[c].total.detectID, -1);
            }
            QCOMPARE(back.groups[i].total.cameraID, -1);
        }
    }

    void groupLayoutIsWrittenByPosition()
    {
        CountGroup g = group(QStringLiteral("A"), 2, 3, 1);
        g.datas[0].cameraID = 5; // as a hand-made file might have said
        g.datas[1].cameraID = 7;
        g.datas[1].data[2].detectID = 42;
        const QJsonObject json = ResStatisticsParam::StuCountGroupToJson(g);
        QCOMPARE(json.value("cameraCount").toInt(), 2);
        QCOMPARE(json.value("detectCount").toInt(), 3);
        const QJsonArray datas = json.value("datas").toArray();
        QCOMPARE(ids(datas, "cameraID"), (QList<int>{0, 1, -1}));
        for (const QJsonValue& c : datas)
            QCOMPARE(ids(c.toObject().value("data").toArray(), "detectID"), (QList<int>{0, 1, 2, -1}));
        QCOMPARE(json.value("morningStart").toInt(), 8);
        QCOMPARE(json.value("nightStart").toInt(), 20);
    }

    void dayWithoutGroupsIsWrittenWithAnEmptyList()
    {
        CountGroupList day;
        day.date = QStringLiteral("2024-01-02");
        QCOMPARE(QJsonDocument(ResStatisticsParam::StuCountToJson(day)).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"date":"2024-01-02","groups":[]})"));
    }

    void allCameraRowIsFoundWhereverItStands()
    {
        const char* last = R"({"groupName":"g","datas":[
            {"cameraID":0,"data":[{"detectID":0,"OK":[1],"NG":[2]}]},
            {"cameraID":-1,"data":[{"detectID":0,"OK":[3],"NG":[4]},{"detectID":-1,"OK":[5],"NG":[6]}]}]})";
        const char* first = R"({"groupName":"g","datas":[
            {"cameraID":-1,"data":[{"detectID":-1,"OK":[5],"NG":[6]},{"detectID":0,"OK":[3],"NG":[4]}]},
            {"cameraID":0,"data":[{"detectID":0,"OK":[1],"NG":[2]}]}]})";
        CountGroup a, b;
        ResStatisticsParam::StuCountGroupFromJson(a, parse(last));
        ResStatisticsParam::StuCountGroupFromJson(b, parse(first));
        compareGroups(a, b);
        QCOMPARE(a.total.total.OK, QList<int>{5});
        QCOMPARE(a.total.data.size(), 1);
        QCOMPARE(a.datas.size(), 1);
    }

    void readerEdgeCases()
    {
        CountCamera cam;
        ResStatisticsParam::StuCountCameraFromJson(
            cam, parse(R"({"data":[{"OK":[1,2],"NG":[3]},{"detectID":1,"NG":[7]},"not an object"]})"));
        // Without "detectID" a row is a detect row, not the whole-cycle row.
        QCOMPARE(cam.data.size(), 3);
        QCOMPARE(cam.data[0].detectID, 0);
        QCOMPARE(cam.data[0].OK, (QList<int>{1, 2}));
        // Without "OK" the list is empty; the reader pads nothing.
        QCOMPARE(cam.data[1].OK, QList<int>{});
        QCOMPARE(cam.data[1].NG, QList<int>{7});
        QCOMPARE(cam.data[2].detectID, 0);
        QVERIFY(cam.data[2].OK.isEmpty());
        QCOMPARE(cam.cameraID, 0);
        QVERIFY(cam.total.OK.isEmpty()); // no whole-cycle element: left as it was

        CountGroup g;
        ResStatisticsParam::StuCountGroupFromJson(g, parse(R"({"groupName":"x","datas":[]})"));
        QCOMPARE(g.morningStart, 8);
        QCOMPARE(g.nightStart, 20);
        QVERIFY(g.total.data.isEmpty());
        ResStatisticsParam::StuCountGroupFromJson(g, parse(R"({"morningStart":"7","nightStart":21.5})"));
        QCOMPARE(g.morningStart, 8); // not an integer: the default
        QCOMPARE(g.nightStart, 20);
        QCOMPARE(g.groupName, QString());

        CountGroupList day;
        day.groups << CountGroup();
        ResStatisticsParam::StuCountFromJson(day, parse(R"({"date":"2023-01-05"})"));
        QCOMPARE(day.date, QStringLiteral("2023-01-05"));
        QVERIFY(day.groups.isEmpty());
        ResStatisticsParam::StuCountFromJson(day, QJsonObject());
        QCOMPARE(day.date, QString());
        QVERIFY(day.groups.isEmpty());
    }

    void freshRecordsFollowTheCameraAndDetectCounts()
    {
        numCamera = 3;
        gDNum = 2;
        CountGroup g;
        g.morningStart = 5; // a fresh group keeps what the record held
        ResStatisticsParam::initStuCountGroup(g, QStringLiteral("P1"));
        QCOMPARE(g.groupName, QStringLiteral("P1"));
        QCOMPARE(g.datas.size(), 3);
        QCOMPARE(g.datas[2].data.size(), 2);
        QCOMPARE(g.total.data.size(), 2);
        QCOMPARE(g.datas[0].data[1].OK.size(), 24);
        QCOMPARE(g.total.total.NG.size(), 24);
        QCOMPARE(g.morningStart, 5);
    }
};

QTEST_GUILESS_MAIN(TstStatsJson)
#include "tst_stats_json.moc"
