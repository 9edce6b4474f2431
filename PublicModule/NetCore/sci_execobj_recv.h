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
    int bodySize() const { return m_body.size(); }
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
    // Decodes the body; false when the message is incomplete or does not
    // decode. Nothing a peer sends makes it throw: a failure inside is
    // logged and the message dropped.
    bool analysisIntegrality() override;
    CTask_FormData getFormData() const override { return m_task; }

    void setDuplex_Info(const QHostAddress& address, quint16 port);

    QString method() const { return m_method; }
    QString url() const { return m_url; }
    QString taskId() const { return m_taskId; }
    QString contentType() const { return m_contentType; }
    // The declared body length; 0 without a Content-Length line. A length
    // beyond the signed range reads as the largest signed value here;
    // declaredLength() keeps it whole.
    qint64 contentLength() const { return m_contentLength; }
    quint64 declaredLength() const { return m_declaredLength; }
    // False when a Content-Length line holds no unsigned decimal number
    // that fits 64 bits (a sign, a blank inside, letters, nothing): the
    // body's end is then unknown and the stream cannot be framed further.
    bool contentLengthValid() const { return m_contentLengthOk; }
    // The offending value of an invalid Content-Length line.
    QString contentLengthText() const { return m_contentLengthText; }
    // Two Content-Length lines that declare different lengths.
    bool lengthsDisagree() const { return m_lengthsDisagree; }
    // A Transfer-Encoding line of any value: the body would be framed by
    // a coding this reader does not speak.
    bool hasTransferEncoding() const { return m_transferEncoding; }

    static bool analysisIntegrality_json(const QByteArray& body, CTask_FormData& task);
    static bool analysisIntegrality_multipart(const QByteArray& boundary, const QByteArray& body,
                                              CTask_FormData& task);
    static bool analysisIntegrality_file(const QByteArray& body, CTask_FormData& task);
    static bool analysisIntegrality_Default(const QByteArray& body, CTask_FormData& task);

    // An unsigned decimal number without sign or blanks that fits 64 bits.
    static bool parseUnsigned64(const QString& text, quint64* value);

private:
    void readContentLength(const QString& line);
    void parseQuery();
    bool decode();

    QString m_method;
    QString m_url;
    QString m_taskId;
    QString m_userId;
    QString m_contentType;
    qint64 m_contentLength = 0;
    quint64 m_declaredLength = 0;
    bool m_contentLengthOk = true;
    QString m_contentLengthText; // the value of the last Content-Length line read
    int m_lengthLines = 0; // Content-Length lines that held a length
    bool m_lengthsDisagree = false;
    bool m_transferEncoding = false;
    CTask_FormData m_task;
};
