// The routes that read: product counters, statistics by time, the last cycle
// record, alarm pictures and the operation log.

#include "network_api.h"

#include "accountinfo.h"
#include "cameramanager.h"
#include "countstore.h"
#include "cycleservices.h"
#include "netapihost.h"
#include "network.h"
#include "parametermanager.h"
#include "publictools.h"
#include "resstatisticsdatabase.h"
#include "wizardpara.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kAlarmImages = QStringLiteral("./alarmimage");

QJsonObject errorResult(const QString& text)
{
    return QJsonObject{{QStringLiteral("errorstring"), text}};
}

QJsonArray arrayOf(const int* values, int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(values[i]);
    return a;
}

// A picture is named by its bare file name, as the cycle reports give it.
bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The picture opened once, with no link followed below the alarm image
// folder: each folder step and the file itself are opened without following
// links. The open file when it is a regular one, else null.
QSharedPointer<const CTask_ReplyFile> openAlarmPicture(const QString& root, int camera, int detect, bool ok,
                                                      const QString& name)
{
    const QByteArray steps[] = {QByteArray("camera") + QByteArray::number(camera + 1),
                                QByteArray("detect") + QByteArray::number(detect + 1),
                                QByteArray(ok ? "OK" : "NG")};
    int dir = ::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& step : steps) {
        if (dir < 0)
            return {};
        const int next = ::openat(dir, step.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0)
        return {};
    // Not blocking: a FIFO of that name must not hold the worker.
    const int fd = ::openat(dir, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dir);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return QSharedPointer<const CTask_ReplyFile>(new CTask_ReplyFile(fd, qint64(st.st_size)));
}

// Two decimal digits at text[at]; -1 otherwise.
int twoDigits(const QString& text, int at)
{
    const QChar a = text.at(at), b = text.at(at + 1);
    return a.isDigit() && b.isDigit() && a.unicode() < 128 && b.unicode() < 128 ? (a.unicode() - '0') * 10 + b.unicode() - '0'
                                                                               : -1;
}

// A stored row's time as "yyyy-MM-dd hh:mm:ss" from its "yyyy-MM-dd" date and
// "hh.mm.ss" time: empty for a date that is not one, midnight for a time that
// is not one. (Read by hand: the format parsers cost a tenth of a millisecond
// a row, seconds for a long log.)
QString recordTimeText(const QString& date, const QString& time)
{
    if (date.size() != 10 || date.at(4) != QLatin1Char('-') || date.at(7) != QLatin1Char('-'))
        return QString();
    const int century = twoDigits(date, 0), year = twoDigits(date, 2), month = twoDigits(date, 5),
              day = twoDigits(date, 8);
    if (century < 0 || year < 0 || !QDate::isValid(century * 100 + year, month, day))
        return QString();
    const bool timeOk = time.size() == 8 && time.at(2) == QLatin1Char('.') && time.at(5) == QLatin1Char('.')
                        && QTime::isValid(twoDigits(time, 0), twoDigits(time, 3), twoDigits(time, 6));
    if (!timeOk)
        return date + QStringLiteral(" 00:00:00");
    QString out = date + QLatin1Char(' ') + time;
    out[13] = QLatin1Char(':');
    out[16] = QLatin1Char(':');
    return out;
}

struct RecordQuery
{
    QString database;
    QString from;     // "yyyy-MM-dd hh.mm.ss", the stored form
    QString to;
    bool byType = false;
    QString type;
    bool byOperator = false;
    QString operatorText;
};

// One answer holds at most this many rows, whatever a day holds (a peer
// flooding the log makes millions): the rest is told where it begins.
constexpr int kMaxRecordsPerAnswer = 10000;

// The rows of one answer, in time order; more: the rows beyond them begin
// at next ("yyyy-MM-dd hh:mm:ss").
struct RecordAnswer
{
    QJsonArray rows;
    bool more = false;
    QString next;
};

// Ends the answer on a whole second, so that a peer asking again from next
// gets no row twice; a second of more rows than an answer holds is cut, and
// the next answer begins at the second after it.
void endOnAWholeSecond(RecordAnswer* answer, int runStart, const QString& firstLeftOut)
{
    answer->more = true;
    if (runStart > 0) {
        while (answer->rows.size() > runStart)
            answer->rows.removeLast();
        answer->next = firstLeftOut;
        return;
    }
    answer->next = QDateTime::fromString(firstLeftOut, kTimeFormat).addSecs(1).toString(kTimeFormat);
}

// Runs on a job thread, on a read-only connection of its own, so that a long
// log never holds up the GUI thread. False with the error text on failure.
bool queryRecords(const RecordQuery& q, RecordAnswer* answer, QString* error)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("netapi_records_%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(q.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QString sql = QStringLiteral(
                "SELECT date, recordtime, recordpassword, remarks, recordtype FROM RECORD "
                "WHERE date BETWEEN ? AND ? AND (date || ' ' || recordtime) BETWEEN ? AND ?");
            if (q.byType)
                sql += QStringLiteral(" AND recordtype = ?");
            if (q.byOperator)
                sql += QStringLiteral(" AND recordpassword = ?");
            sql += QStringLiteral(" ORDER BY date, recordtime, rowid LIMIT ?");
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.prepare(sql);
            query.addBindValue(q.from.left(10));
            query.addBindValue(q.to.left(10));
            query.addBindValue(q.from);
            query.addBindValue(q.to);
            if (q.byType)
                query.addBindValue(q.type);
            if (q.byOperator)
                query.addBindValue(q.operatorText);
            query.addBindValue(kMaxRecordsPerAnswer + 1);
            ok = query.exec();
            if (!ok)
                *error = query.lastError().text();
            // Where the rows of the last second read begin.
            QString lastTime;
            int runStart = 0;
            while (ok && query.next()) {
                const QString time = recordTimeText(query.value(0).toString(), query.value(1).toString());
                if (answer->rows.size() == kMaxRecordsPerAnswer) {
                    endOnAWholeSecond(answer, time == lastTime ? runStart : answer->rows.size(), time);
                    break;
                }
                if (time != lastTime) {
                    lastTime = time;
                    runStart = answer->rows.size();
                }
                answer->rows.append(
                    QJsonArray{time, query.value(2).toString(), query.value(3).toString(), query.value(4).toString()});
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

void NetWorkApi_Server::httpapi__get_product_infos(const CTask_FormData_Mongoose& formdata)
{
    if (postToOwnThread("httpapi__get_product_infos", formdata))
        return;
    const Guard guard = guardOf(formdata);
    if (refusedByFrame(formdata, true))
        return;
    NetApiHost* h = host();
    // Only counts that are on the disk are reported.
    const ProductionCounts c = ProductionCounts::written();
    const int cameras = qBound(0, h->cameraCount(), 8);
    int detectStatus = 0;
    if (h->resultState() == 2)
        detectStatus = h->currentDetect() == 0 ? 1 : 2;
    QJsonObject result;
    result.insert(QStringLiteral("camera_count"), cameras);
    result.insert(QStringLiteral("device_sn"), gDeviceID);
    result.insert(QStringLiteral("device_id"), context->deviceName);
    // Without the board no mould is watched: the monitor does not run.
    result.insert(QStringLiteral("run_status"), h->runState() == 3 || h->boardLinkLost() ? 0 : 1);
    result.insert(QStringLiteral("detect_status"), detectStatus);
    result.insert(QStringLiteral("detect_all"), c.maxAllCycle());
    result.insert(QStringLiteral("detect_ng"), c.syncNGCycle);
    result.insert(QStringLiteral("detect_all_detail"), arrayOf(c.all, cameras));
    result.insert(QStringLiteral("detect_ng_detail"), arrayOf(c.fail, cameras));
    reply(formdata, result);
}

void NetWorkApi_Server::httpapi__get_production_count_bytime(const CTask_FormData_Mongoose& formdata)
{
    if (postToOwnThread("httpapi__get_production_count_bytime", formdata))
        return;
    const Guard guard = guardOf(formdata);
    if (refusedByFrame(formdata))
        return;
    const QJsonValue start = formdata.json.value(QStringLiteral("starttime"));
    const QJsonValue finish = formdata.json.value(QStringLiteral("finishtime"));
    if (!start.isString() || !finish.isString()) {
        reply(formdata, errorResult(QStringLiteral("参数错误")));
        return;
    }
    // A year of day files takes far longer than the GUI thread may stop: the
    // query runs on the statistics job thread with what it needs read here.
    const QString group = liveSettings().getCurGroupName();
    const int cameras = CameraManager::getInstance()->cameraInfos.size();
    const QString deviceName = context->deviceName;
    runStatisticsJob([this, formdata, guard, start, finish, group, cameras, deviceName] {
        QJsonObject result;
        if (!ResStatisticsDatabase::loadCount(start.toString(), finish.toString(), result, group, cameras)) {
            reply(formdata, errorResult(QStringLiteral("参数错误")));
            return;
        }
        result.insert(QStringLiteral("device_sn"), gDeviceID);
        result.insert(QStringLiteral("device_id"), deviceName);
        reply(formdata, result);
    });
}

void NetWorkApi_Server::httpapi__get_last_detailinfo(const CTask_FormData_Mongoose& formdata)
{
    if (postToOwnThread("httpapi__get_last_detailinfo", formdata))
        return;
    const Guard guard = guardOf(formdata);
    if (refusedByFrame(formdata))
        return;
    KQZ_NETMN::sAPI_LastDetect_Info record;
    if (!context->copyRecord(&record)) {
        reactor->finishWorkAction_ParamError(formdata, 403, QStringLiteral("获取列表为空，需要先检测后获取信息。"));
        return;
    }
    reply(formdata, KQZ_NETMN::reportWithPictures(record));
}

QString NetWorkApi_Server::alarmImageRoot()
{
    QMutexLocker lock(&m_alarmRootMutex);
    if (m_alarmRoot.isEmpty())
        m_alarmRoot = QFileInfo(kAlarmImages).canonicalFilePath();
    return m_alarmRoot;
}

// Answered on the calling worker: it needs no state of the GUI thread (the
// camera count is fixed once the monitor is built), and a picture must not
// wait for it.
void NetWorkApi_Server::httpapi__get_detected_picture(const CTask_FormData_Mongoose& formdata)
{
    const Guard guard = guardOf(formdata);
    if (refusedByFrame(formdata, true))
        return;
    const int camera = formdata.json.value(QStringLiteral("camera_index")).toInt(-1);
    const int detect = formdata.json.value(QStringLiteral("detect_index")).toInt(-1);
    const bool ok = formdata.json.value(QStringLiteral("detect_result")).toBool(false);
    const QString name = formdata.json.value(QStringLiteral("picture_name")).toString();
    if (camera < 0 || camera >= host()->cameraCount() || detect < 0 || detect >= gDNum) {
        reply(formdata, errorResult(QStringLiteral("参数错误")));
        return;
    }
    const QString root = alarmImageRoot();
    QSharedPointer<const CTask_ReplyFile> file;
    if (isBareFileName(name) && !root.isEmpty())
        file = openAlarmPicture(root, camera, detect, ok, name);
    if (!file) {
        reply(formdata, errorResult(QStringLiteral("未查询到图片")));
        return;
    }
    CTask_FormData_Mongoose r = callback_inherit(formdata);
    r.addAccessControl();
    r.file_path = name;
    r.file = file;
    reactor->finishWorkAction(r);
}

void NetWorkApi_Server::httpapi__get_records(const CTask_FormData_Mongoose& formdata)
{
    if (postToOwnThread("httpapi__get_records", formdata))
        return;
    const Guard guard = guardOf(formdata);
    if (refusedByFrame(formdata))
        return;
    const QJsonObject& body = formdata.json;
    const QDateTime start = QDateTime::fromString(body.value(QStringLiteral("datetime_start")).toString(), kTimeFormat);
    const QDateTime end = QDateTime::fromString(body.value(QStringLiteral("datetime_end")).toString(), kTimeFormat);
    if (!start.isValid() || !end.isValid()) {
        reply(formdata, errorResult(QStringLiteral("错误的时间格式")));
        return;
    }
    RecordQuery q;
    q.database = ParameterManager::getInstance()->dbRecord.databaseName();
    q.from = start.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    q.to = end.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    if (body.contains(QStringLiteral("recordtype"))) {
        q.type = body.value(QStringLiteral("recordtype")).toString();
        q.byType = q.type != QLatin1String("all");
    }
    if (body.contains(QStringLiteral("operator"))) {
        const QString op = body.value(QStringLiteral("operator")).toString();
        q.byOperator = op != QLatin1String("all");
        q.operatorText = op.isEmpty() ? gStrAccounNoneName : op;
    }
    runJob([this, formdata, guard, q] {
        RecordAnswer answer;
        QString error;
        if (!queryRecords(q, &answer, &error)) {
            qWarning().noquote() << QStringLiteral("查询失败：") + error;
            reply(formdata, errorResult(QStringLiteral("查询指令执行失败：")));
            return;
        }
        QJsonObject result{{QStringLiteral("record"), answer.rows}};
        if (answer.more) {
            result.insert(QStringLiteral("record_more"), true);
            result.insert(QStringLiteral("record_next"), answer.next);
        }
        reply(formdata, result);
    });
}
