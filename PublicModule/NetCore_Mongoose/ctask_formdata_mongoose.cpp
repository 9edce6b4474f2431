#include "ctask_formdata_mongoose.h"

#include "httpreactor_mg.h"

#include <QDebug>

#include <unistd.h>

CTask_AnswerToken::CTask_AnswerToken(quint64 request, const QString& url, const QWeakPointer<HttpReactorCore>& core)
    : m_request(request), m_url(url), m_core(core)
{
}

CTask_AnswerToken::~CTask_AnswerToken()
{
    if (answered())
        return;
    const QSharedPointer<HttpReactorCore> core = m_core.toStrongRef();
    if (!core)
        return;
    qWarning().noquote() << QStringLiteral("HTTP API: no answer from the handler of %1; answered 500").arg(m_url);
    core->post(m_request, HttpReactor_MG::errorReply(500, QByteArrayLiteral("The request was not answered.")));
}

CTask_ReplyFile::~CTask_ReplyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CTask_AnswerToken::take()
{
    return m_answered.testAndSetOrdered(0, 1);
}

bool CTask_AnswerToken::answered() const
{
    return m_answered.loadAcquire() != 0;
}

void CTask_FormData_Mongoose::inherit(const CTask_FormData_Mongoose& formdata)
{
    connection = formdata.connection;
    message = formdata.message;
    peer_ip = formdata.peer_ip;
    url = formdata.url;
    method = formdata.method;
    user_agent = formdata.user_agent;
    device_id = formdata.device_id;
    user_id = formdata.user_id;
    answer = formdata.answer;
}

void CTask_FormData_Mongoose::addAccessControl()
{
    headers.insert(QStringLiteral("Access-Control-Allow-Origin"), QStringLiteral("*"));
    headers.insert(QStringLiteral("Access-Control-Allow-Methods"), QStringLiteral("*"));
}

void registerHttpApiMetaTypes()
{
    qRegisterMetaType<CTask_FormData_Mongoose>("CTask_FormData_Mongoose");
}
