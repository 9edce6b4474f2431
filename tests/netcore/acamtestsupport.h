#pragma once
// The network of the camera-management tests, made inside the test's own
// private network namespace: a second namespace for the peer (held by a
// child process), veth pairs with fixed MACs between the two, and the
// Python peer started inside the second one.

#include "netcoretestsupport.h"
#include "testlimit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

#include <memory>

// Runs a program and waits; true when it exited 0. Its output goes to *out.
inline bool runTool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(TestLimit::remainingMs()))
        return false;
    const QByteArray all = p.readAll();
    if (out)
        *out = all;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(' ') << "failed:" << all;
        return false;
    }
    return true;
}

// The IPv4 addresses of an interface of this namespace, from "ip -j addr".
inline QStringList interfaceAddresses(const QString& name, const QStringList& prefix = {})
{
    QByteArray out;
    const QStringList cmd = prefix + QStringList{QStringLiteral("ip"), QStringLiteral("-j"), QStringLiteral("-4"),
                                                 QStringLiteral("addr"), QStringLiteral("show"), name};
    if (!runTool(cmd.first(), cmd.mid(1), &out))
        return {};
    QStringList found;
    for (const QJsonValue& link : QJsonDocument::fromJson(out).array())
        for (const QJsonValue& a : link.toObject().value("addr_info").toArray())
            found << a.toObject().value("local").toString();
    return found;
}

// Whether an interface is operationally up. The kernel puts a new link's
// carrier into use in the background, late on a busy machine, and what is
// sent out of the link until then is dropped without an error.
inline bool isOperationallyUp(const QString& name, const QStringList& prefix = {})
{
    QByteArray out;
    const QStringList cmd = prefix + QStringList{QStringLiteral("ip"), QStringLiteral("-j"), QStringLiteral("link"),
                                                 QStringLiteral("show"), QStringLiteral("dev"), name};
    if (!runTool(cmd.first(), cmd.mid(1), &out))
        return false;
    const QJsonArray links = QJsonDocument::fromJson(out).array();
    return !links.isEmpty() && links.first().toObject().value(QStringLiteral("operstate")).toString() == "UP";
}

// A second network namespace, alive as long as this object.
class PeerNamespace
{
public:
    bool start()
    {
        m_holder.start(QStringLiteral("unshare"),
                       {QStringLiteral("-n"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                        QStringLiteral("import sys; print('up', flush=True); sys.stdin.read()")});
        if (!m_holder.waitForStarted(TestLimit::remainingMs()) || !m_holder.waitForReadyRead(TestLimit::remainingMs()))
            return false;
        return m_holder.readLine().trimmed() == "up" && exec({QStringLiteral("ip"), QStringLiteral("link"),
                                                               QStringLiteral("set"), QStringLiteral("lo"),
                                                               QStringLiteral("up")});
    }
    ~PeerNamespace()
    {
        m_holder.closeWriteChannel();
        if (!m_holder.waitForFinished(5000)) {
            m_holder.kill();
            m_holder.waitForFinished(5000);
        }
    }
    qint64 pid() const { return m_holder.processId(); }
    // A command line run inside: "nsenter" and its arguments first.
    QStringList enter() const
    {
        return {QStringLiteral("nsenter"), QStringLiteral("-t"), QString::number(pid()), QStringLiteral("-n"),
                QStringLiteral("--")};
    }
    bool exec(const QStringList& cmd, QByteArray* out = nullptr) const
    {
        const QStringList all = enter() + cmd;
        return runTool(all.first(), all.mid(1), out);
    }
    // A veth pair: local end here, peer end in the namespace, both up and
    // in use.
    bool addLink(const QString& local, const QString& localMac, const QString& localCidr, const QString& peer,
                 const QString& peerMac, const QString& peerCidr) const
    {
        return runTool("ip", {"link", "add", local, "address", localMac, "type", "veth", "peer", "name", peer,
                              "address", peerMac, "netns", QString::number(pid())})
               && runTool("ip", {"addr", "add", localCidr, "brd", "+", "dev", local})
               && runTool("ip", {"link", "set", local, "up"})
               && exec({"ip", "addr", "add", peerCidr, "brd", "+", "dev", peer})
               && exec({"ip", "link", "set", peer, "up"})
               && waitUntil([&] { return isOperationallyUp(local) && isOperationallyUp(peer, enter()); },
                            TestLimit::remainingMs());
    }

private:
    QProcess m_holder;
};

// The Python peer of the protocol, inside the namespace.
inline std::unique_ptr<PythonPeer> startAcamPeer(const PeerNamespace& ns)
{
    const QStringList cmd = ns.enter()
                            + QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-u"),
                                          netcoreTestFile(QStringLiteral("acampeer.py"))};
    return std::make_unique<PythonPeer>(cmd.first(), cmd.mid(1));
}
