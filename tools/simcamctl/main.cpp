// simcamctl: sends one request to the control socket of the simulated camera
// plug-ins and prints the answer.
//
//   simcamctl -s <socket> <command> [<serial> [<argument>]]
//   simcamctl -d <plug-in folder> <command> <serial> [<argument>]
//
// With -d every "simcam-*.sock" in the folder is asked in turn until one
// knows the camera. Exit status 0 when the answer starts with "ok".
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringList>
#include <QTextStream>

namespace {
QString ask(const QString& socketPath, const QString& request, bool* reached)
{
    QLocalSocket sock;
    sock.connectToServer(socketPath);
    *reached = sock.waitForConnected(3000);
    if (!*reached)
        return QStringLiteral("error cannot connect to ") + socketPath;
    sock.write((request + QLatin1Char('\n')).toUtf8());
    sock.waitForBytesWritten(3000);
    while (!sock.canReadLine()) {
        if (!sock.waitForReadyRead(10000))
            return QStringLiteral("error no answer from ") + socketPath;
    }
    return QString::fromUtf8(sock.readLine()).trimmed();
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() < 3 || (args.at(0) != QLatin1String("-s") && args.at(0) != QLatin1String("-d"))) {
        err << "usage: simcamctl -s <socket> | -d <plug-in folder>  <command> [<serial> [<argument>]]\n"
               "commands: list, plugin, state, frame <json>, trigger, snap, lose, restore,\n"
               "          temp <value> [<detect> <roi>], plug, unplug, openfail <count>\n";
        return 2;
    }
    const bool byFolder = args.at(0) == QLatin1String("-d");
    // A local socket takes a relative name as a name in the temporary folder:
    // a folder or socket file given relative to here is made absolute.
    QString where = args.at(1);
    if (byFolder || QFileInfo::exists(where))
        where = QFileInfo(where).absoluteFilePath();
    const QString request = args.mid(2).join(QLatin1Char(' '));

    QStringList sockets;
    if (byFolder) {
        QDir dir(where);
        for (const QString& name : dir.entryList({QStringLiteral("simcam-*.sock")}, QDir::System | QDir::Files, QDir::Name))
            sockets.append(dir.filePath(name));
    } else {
        sockets.append(where);
    }
    QString answer = QStringLiteral("error no control socket found");
    for (const QString& s : qAsConst(sockets)) {
        bool reached = false;
        answer = ask(s, request, &reached);
        if (reached && !answer.startsWith(QLatin1String("error unknown camera")))
            break;
    }
    out << answer << '\n';
    return answer.startsWith(QLatin1String("ok")) ? 0 : 1;
}
