#include "publictools.h"

#include "commandrunner.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

QString gDeviceID;

qint64 gettimeofday_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int msecs_2_tick(qint64 msecs)
{
    return static_cast<int>((msecs / 10) % 1000000000LL);
}

int curtime_qint64_2_int()
{
    return msecs_2_tick(gettimeofday_ms());
}

QString new_uuid(int mode)
{
    // "{xxxxxxxx-xxxx-...}": the first group without the brace.
    const QString text = QUuid::createUuid().toString(QUuid::WithBraces);
    QString head = text.split(QLatin1Char('-')).first();
    head.remove(QLatin1Char('{'));
    if (mode == 1)
        return head;
    return QStringLiteral("SC_#%1_#%2")
        .arg(head, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")));
}

QString parse_cpuinfo_serial(const QString& cpuinfoText)
{
    static const QRegularExpression re(QStringLiteral("^Serial\\s+:\\s+(\\S+)"));
    QString serial;
    const QStringList lines = cpuinfoText.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            serial = m.captured(1);
    }
    return serial;
}

QString parse_blkid_ext4_uuid(const QString& blkidOutput)
{
    static const QRegularExpression re(QStringLiteral("^.*\\s+UUID=\"(\\S+)\".*"));
    QString uuid;
    const QStringList lines = blkidOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QStringLiteral("TYPE="), Qt::SkipEmptyParts);
        if (parts.size() != 2 || !parts.at(1).contains(QStringLiteral("ext4")))
            continue;
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            uuid = m.captured(1);
    }
    return uuid;
}

QString shorten_deviceid(const QString& raw)
{
    QString id = raw;
    id.remove(QLatin1Char(';'));
    return id.split(QLatin1Char('-')).last();
}

QString found_diskuuid_by_blkid()
{
    // blkid is started directly (no shell in between); its output and error
    // stream come back merged, and after 1000 ms whatever it printed is used.
    const CommandResult r = CommandRunner::instance()->run(QStringLiteral("blkid"), {}, 1000);
    QByteArray out = r.output;
    const int nul = out.indexOf('\0');
    if (nul >= 0)
        out.truncate(nul);
    return parse_blkid_ext4_uuid(QString::fromLocal8Bit(out));
}

QString getlocal_deviceid(const QString& cpuinfoPath)
{
    QString result = QString::number(gettimeofday_ms());
    if (!QFile::exists(cpuinfoPath))
        return result;
    QString text;
    QFile f(cpuinfoPath);
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromLocal8Bit(f.readAll());
    const QString serial = parse_cpuinfo_serial(text);
    if (!serial.isEmpty()) {
        result = serial;
    } else {
        const QString uuid = found_diskuuid_by_blkid();
        if (!uuid.isEmpty())
            result = uuid;
    }
    return shorten_deviceid(result);
}
