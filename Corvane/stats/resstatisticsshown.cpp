// The shown day of the statistics screen and the queries on it: groups, shift
// totals, hour series and the clock hours of each shift.

#include "resstatisticsparam.h"

namespace {
int wrapHour(int h)
{
    return ((h % 24) + 24) % 24;
}
} // namespace

void ResStatisticsParam::slotUpdateRecord(int row, QString path)
{
    if (row == 0) {
        m_runningShown = true;
        takeRunningDayAsShown();
        emit sigLoadFinish(true);
        return;
    }
    m_runningShown = false;
    ++m_pendingLoads;
    emit sigUpdateRecord(path);
}

void ResStatisticsParam::slotRecvRecord(QJsonObject json, bool ok)
{
    if (m_pendingLoads > 0)
        --m_pendingLoads;
    // A later choice of the screen is answered by a later load (or, for the
    // running day, was answered at once): this one is out of date.
    if (m_pendingLoads > 0 || m_runningShown)
        return;
    if (ok)
        StuCountFromJson(shownCounts, json);
    else
        initStuCount(shownCounts);
    calcCount(shownCounts);
    emit sigLoadFinish(ok);
}

void ResStatisticsParam::takeRunningDayAsShown()
{
    shownCounts = m_savedByWriter ? m_writtenDay : todayCounts;
    calcCount(shownCounts);
}

QList<QString> ResStatisticsParam::getGroups() const
{
    QList<QString> names;
    for (const CountGroup& g : shownCounts.groups)
        names.append(g.groupName);
    return names;
}

CountGroup ResStatisticsParam::getGoupFromName(QString name) const
{
    for (const CountGroup& g : shownCounts.groups)
        if (g.groupName == name)
            return g;
    return CountGroup();
}

const CountCamera* ResStatisticsParam::shownCamera(const CountGroup& group, int camera) const
{
    if (camera == 8)
        return &group.total;
    if (camera >= 0 && camera < group.datas.size())
        return &group.datas.at(camera);
    return nullptr;
}

const CountDetect* ResStatisticsParam::pickDetect(const CountCamera& row, int detect)
{
    if (detect == 8)
        return &row.total;
    if (detect >= 0 && detect < row.data.size())
        return &row.data.at(detect);
    return nullptr;
}

int ResStatisticsParam::getCount(ShiftType shift, bool ok, int camera, int detect) const
{
    const CountGroup group = getGoupFromName(shownGroupName);
    if (group.groupName == QLatin1String("null"))
        return 0;
    const CountCamera* cam = shownCamera(group, camera);
    const CountDetect* row = cam ? pickDetect(*cam, detect) : nullptr;
    if (!row)
        return 0;
    switch (shift) {
    case MorningShift:
        return ok ? row->morning.ok : row->morning.ng;
    case NightShift:
        return ok ? row->night.ok : row->night.ng;
    case WholeDay:
        return ok ? row->day.ok : row->day.ng;
    }
    return 0;
}

QList<int> ResStatisticsParam::getRes(ShiftType shift, bool ok, int camera, int detect) const
{
    const CountGroup group = getGoupFromName(shownGroupName);
    if (group.groupName == QLatin1String("null"))
        return {};
    const CountCamera* cam = shownCamera(group, camera);
    const CountDetect* row = cam ? pickDetect(*cam, detect) : nullptr;
    if (!row)
        return {};
    const QList<int>& hours = ok ? row->OK : row->NG;
    int first = 0;
    int length = 0;
    switch (shift) {
    case MorningShift:
        length = morningLen();
        break;
    case NightShift:
        length = wrapHour(nightEnd - nightStart);
        first = (nightStart - morningsStart) % 24; // keeps the sign of the difference
        if (first < 0) {
            length += first;
            first = 0;
        }
        break;
    case WholeDay:
        length = hours.size();
        break;
    default:
        return {};
    }
    return hours.mid(first, qMax(0, length));
}

QList<int> ResStatisticsParam::getShiftTimeList(ShiftType shift) const
{
    int s = 0;
    int t = 24;
    switch (shift) {
    case MorningShift:
        s = morningsStart;
        t = morningsEnd;
        break;
    case NightShift:
        s = nightStart;
        t = nightEnd;
        break;
    case WholeDay:
        break;
    default:
        return {};
    }
    if (t <= s)
        t += 24;
    QList<int> hours;
    for (int i = s; i < t && hours.size() < 24; ++i)
        hours.append(wrapHour(i));
    return hours;
}

bool ResStatisticsParam::checkParam(QJsonObject& json) const
{
    json.insert(QStringLiteral("time"), QString::number(dayStart));
    bool changed = false;
    const QList<QPair<QString, int>> current = {{QStringLiteral("morningsStart"), morningsStart},
                                                {QStringLiteral("morningsEnd"), morningsEnd},
                                                {QStringLiteral("nightStart"), nightStart},
                                                {QStringLiteral("nightEnd"), nightEnd}};
    for (const auto& c : current) {
        if (!json.contains(c.first))
            json.insert(c.first, QJsonValue());
        if (json.value(c.first).toInt(0) != c.second)
            changed = true;
    }
    return changed;
}

void ResStatisticsParam::setCurGroup()
{
    for (CountGroup& g : todayCounts.groups) {
        if (g.groupName == curGroupName) {
            g.morningStart = morningsStart;
            g.nightStart = nightStart;
            return;
        }
    }
}
