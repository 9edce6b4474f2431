#pragma once
// The message reader's receive object: parses the head of one message,
// collects its body up to the declared length and decodes the body by its
// content type into a task record. Also used by the datagram reactor.

#include "ctask_formdata.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

class SCI_ExecObj_Recv_Base
{
public:
    virtual ~SCI_ExecObj_Recv_Base() = default;
    virtual void addBody(const QByteArray& bytes) { m_body.append(bytes); }
    virtual QByteArray showBody() const { return m_body; }
    virtual QString showHead() const { return m_head; }
    virtual qint64 getNeedLength() const = 0;
    virtual bool analysisIntegrality() = 0;
    virtual CTask_FormData getFormData() const = 0;

protected:
    int m_sessionId = -1;
    QString m_head;
    QByteArray m_body;
};

class SCI_ExecObj_Recv : public SCI_ExecObj_Recv_Base
{
public:
    SCI_ExecObj_Recv(const QByteArray& head, int sessionId);

    qint64 getNeedLength() const override { return m_contentLength - m_body.size(); }
    bool analysisIntegrality() override;
    CTask_FormData getFormData() const override { return m_task; }

    void setDuplex_Info(const QHostAddress& address, quint16 port);

    QString method() const { return m_method; }
    QString url() const { return m_url; }
    QString taskId() const { return m_taskId; }
    QString contentType() const { return m_contentType; }
    int contentLength() const { return m_contentLength; }

    static bool analysisIntegrality_json(const QByteArray& body, CTask_FormData& task);
    static bool analysisIntegrality_multipart(const QByteArray& boundary, const QByteArray& body,
                                              CTask_FormData& task);
    static bool analysisIntegrality_file(const QByteArray& body, CTask_FormData& task);
    static bool analysisIntegrality_Default(const QByteArray& body, CTask_FormData& task);

private:
    void parseQuery();

    QString m_method;
    QString m_url;
    QString m_taskId;
    QString m_userId;
    QString m_contentType;
    int m_contentLength = 0;
    CTask_FormData m_task;
};
