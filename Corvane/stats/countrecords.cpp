#include "countrecords.h"

namespace CountRecords {

void normaliseHours(QList<int>& hours)
{
    while (hours.size() < kHourSlots)
        hours.append(0);
    while (hours.size() > kHourSlots)
        hours[kHourSlots - 1] += hours.takeLast();
}

void normaliseHours(CountDetect& row)
{
    normaliseHours(row.OK);
    normaliseHours(row.NG);
}

void normaliseCamera(CountCamera& row, int detects)
{
    while (row.data.size() < detects)
        row.data.append(CountDetect());
    for (CountDetect& d : row.data)
        normaliseHours(d);
    normaliseHours(row.total);
}

void normaliseGroup(CountGroup& group, int cameras, int detects)
{
    while (group.datas.size() < cameras)
        group.datas.append(CountCamera());
    for (CountCamera& c : group.datas)
        normaliseCamera(c, detects);
    normaliseCamera(group.total, detects);
}

namespace {
void addSlots(QList<int>& into, const QList<int>& from)
{
    while (into.size() < from.size())
        into.append(0);
    for (int i = 0; i < from.size(); ++i)
        into[i] += from.at(i);
}
} // namespace

void addDetect(CountDetect& into, const CountDetect& from)
{
    addSlots(into.OK, from.OK);
    addSlots(into.NG, from.NG);
}

void addCamera(CountCamera& into, const CountCamera& from)
{
    while (into.data.size() < from.data.size())
        into.data.append(CountDetect());
    for (int i = 0; i < from.data.size(); ++i)
        addDetect(into.data[i], from.data.at(i));
    addDetect(into.total, from.total);
}

void addGroup(CountGroup& into, const CountGroup& from)
{
    while (into.datas.size() < from.datas.size())
        into.datas.append(CountCamera());
    for (int i = 0; i < from.datas.size(); ++i)
        addCamera(into.datas[i], from.datas.at(i));
    addCamera(into.total, from.total);
}

void addDay(CountGroupList& into, const CountGroupList& from)
{
    if (into.date.isEmpty())
        into.date = from.date;
    for (const CountGroup& g : from.groups) {
        bool merged = false;
        for (CountGroup& mine : into.groups) {
            if (mine.groupName == g.groupName) {
                addGroup(mine, g);
                merged = true;
                break;
            }
        }
        if (!merged)
            into.groups.append(g);
    }
}

} // namespace CountRecords
