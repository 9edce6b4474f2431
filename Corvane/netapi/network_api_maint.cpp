// The maintenance routes: parameter groups (listed and switched from the
// worker, the switch itself on the GUI thread), counters and the clock.

#include "network_api.h"

#include "commandrunner.h"
#include "countstore.h"
#include "cvariant.h"
#include "lanstr.h"
#include "netapihost.h"
#include "network.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

namespace {

const QString kClockFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
constexpr int kClockCommandMs = 3000;
// The operation-log texts of the clearing and the clock, in the UI language.
constexpr int kCountersClearedText = 681;
constexpr int kClockSetText = 682;

} // namespace

void NetWorkApi_Server::httpapi__get_project_list(const CTask_FormData_Mongoose& formdata)
{
    if (QThread::currentThread() == thread())
        return;
    const Guard guard = guardOf(formdata);
    QJsonArray projects;
    for (const QString& name : m_groups.listedGroups()) {
        const QString base = name.section(QLatin1Char('.'), 0, 0);
        if (base != QLatin1String("default"))
            projects.append(base);
    }
    // The current group is the settings record's, read where it is written.
    QMetaObject::invokeMethod(
        this,
        [this, formdata, guard, projects] {
            reply(formdata, QJsonObject{{QStringLiteral("project_list"), projects},
                                        {QStringLiteral("cur_project"), liveSettings().getCurGroupName()}});
        },
        Qt::QueuedConnection);
}

void NetWorkApi_Server::httpapi__set_clear_curcount(const CTask_FormData_Mongoose& formdata)
{
    if (postToOwnThread("httpapi__set_clear_curcount", formdata))
        return;
    if (refusedByFrame(formdata, true))
        return;
    // Answered once the clear is on the disk: one that could not be saved
    // would come back after a power cut. The GUI thread goes on meanwhile.
    // The path is not marked as working: a clear asked while one is on its
    // way, from any address, joins it and is told its outcome.
    const QPointer<NetWorkApi_Server> self(this);
    host()->clearCounters(lanStr(kCountersClearedText) + QStringLiteral(" (%1)").arg(clientText(formdata)),
                          [self, formdata](bool onDisk) {
                              if (!self)
                                  return;
                              if (onDisk) {
                                  self->reply(formdata, QJsonObject(), false);
                                  return;
                              }
                              qWarning().noquote() << "set_clear_curcount from" << self->clientText(formdata)
                                                   << "refused: the counts cannot be saved now";
                              self->reply(formdata,
                                          QJsonObject{{QStringLiteral("result"),
                                                       QStringLiteral("计数无法保存，计数未清零")}},
                                          false);
                          });
}

// The commands run on a job thread (up to 6 s); the path stays marked as
// working until the answer.
void NetWorkApi_Server::httpapi__set_localclock(const CTask_FormData_Mongoose& formdata)
{
    if (postToOwnThread("httpapi__set_localclock", formdata))
        return;
    const Guard guard = guardOf(formdata);
    if (refusedByFrame(formdata))
        return;
    CVariant<QDateTime> accepted;
    if (formdata.json.contains(QStringLiteral("datetime"))) {
        const QString text = formdata.json.value(QStringLiteral("datetime")).toString();
        const QDateTime t = QDateTime::fromString(text, kClockFormat);
        if (t.isValid() && t.toString(kClockFormat) == text)
            accepted.setValue(t);
    }
    if (accepted.isEmpty()) {
        reply(formdata, QJsonObject{{QStringLiteral("result"), QStringLiteral("时间格式错误")}});
        return;
    }
    const QString when = accepted.getValue().toString(kClockFormat);
    runJob([this, formdata, guard, when] {
        const CommandResult set =
            CommandRunner::instance()->run(QStringLiteral("date"), {QStringLiteral("-s"), when}, kClockCommandMs);
        if (!set.ok()) {
            qWarning().noquote() << "set_localclock: date -s" << when << "failed, exit" << set.exitCode
                                 << QString::fromLocal8Bit(set.output).trimmed();
            reply(formdata, QJsonObject{{QStringLiteral("result"), QStringLiteral("设置时间失败")}});
            return;
        }
        CommandRunner::instance()->run(QStringLiteral("hwclock"), {QStringLiteral("--systohc")}, kClockCommandMs);
        QMetaObject::invokeMethod(
            this,
            [this, formdata, guard, when] {
                ParameterManager::getInstance()->PostRunRecord(
                    {lanStr(kClockSetText).arg(when) + QStringLiteral(" (%1)").arg(clientText(formdata))},
                    QStringLiteral("API"));
                reply(formdata, QJsonObject{{QStringLiteral("result"), QStringLiteral("success")}});
            },
            Qt::QueuedConnection);
    });
}

// Checked and answered on the worker; the switch (records, databases closed,
// files copied, restart) runs on the GUI thread through the cycle engine.
void NetWorkApi_Server::httpapi__change_project(const CTask_FormData_Mongoose& formdata)
{
    if (QThread::currentThread() == thread())
        return;
    const Guard guard = guardOf(formdata);
    const QJsonValue value = formdata.json.value(QStringLiteral("change_project"));
    const QString name = value.isString() ? value.toString() : QString();
    static const QRegularExpression bad(QStringLiteral("[^a-zA-Z0-9\\-\\_]"));
    if (name.isEmpty()) {
        reactor->finishWorkAction_ParamError(formdata, 403, QStringLiteral("工程名为空！"));
        return;
    }
    if (name.contains(bad)) {
        reactor->finishWorkAction_ParamError(formdata, 403, QStringLiteral("工程名格式错误！"));
        return;
    }
    const int index = m_groups.indexOfName(name);
    if (index < 0 || !QFileInfo(m_groups.groupDir() + QLatin1Char('/') + name + QStringLiteral("/PARAM.db")).isFile()) {
        reactor->finishWorkAction_ParamError(formdata, 403, QStringLiteral("需要切换的工程不存在！"));
        return;
    }
    // The answer frees the path before the switch has run: one switch at a
    // time from every road, a second one to the same group joining it.
    const ParamGroupSwitch::SwitchAsk ask = ParamGroupSwitch::askSwitch(name);
    if (ask == ParamGroupSwitch::SwitchAsk::Refused) {
        reactor->finishWorkAction_ParamError(formdata, 403, QStringLiteral("其他工程正在切换中，设备即将重启！"));
        return;
    }
    reactor->finishWorkAction_ParamError(formdata, 200, QStringLiteral("切换成功，正在重启中！"));
    if (ask == ParamGroupSwitch::SwitchAsk::Joins) {
        qInfo() << "change paramgroup:" << name << "joins the switch on its way";
        return;
    }
    qInfo() << "change paramgroup";
    const QString from = QStringLiteral("API ") + clientText(formdata);
    QMetaObject::invokeMethod(
        this,
        [this, name, from] {
            // Listed again here: the folder may have changed since the check.
            const int at = m_groups.indexOfName(name);
            if (host() && at >= 0) {
                host()->switchGroup(at, from);
                return;
            }
            qWarning() << "change_project: group" << name << "no longer there; nothing switched";
            ParamGroupSwitch::switchNotCarriedOut(name);
        },
        Qt::QueuedConnection);
}
