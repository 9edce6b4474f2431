// Switching the parameter group on its own: finding a group by index,
// installing its files and restarting through the command runner.

#include "commandrunner.h"
#include "paramgroupswitch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void put(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TstParamGroupSwitch : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString groups() const { return m_dir.filePath(QStringLiteral("paraGroup")); }

private slots:
    void init()
    {
        QDir(groups()).removeRecursively();
        put(groups() + "/b-second/PARAM.db", "B");
        put(groups() + "/b-second/cammer12/template0.bmp", "T12");
        put(groups() + "/b-second/sub/deep.txt", "D");
        put(groups() + "/a-first/PARAM.db", "A");
        QDir().mkpath(groups() + "/c-empty");
    }

    void find_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("first by name") << 0 << "a-first";
        QTest::newRow("second by name") << 1 << "b-second";
        QTest::newRow("a group without PARAM.db") << 2 << "";
        QTest::newRow("past the list") << 3 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void find()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        if (name.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ignored")));
        QCOMPARE(sw.find(index, &g), !name.isEmpty());
        QCOMPARE(g.name, name);
        if (!name.isEmpty())
            QCOMPARE(g.path, groups() + QLatin1Char('/') + name);
    }

    void installReplacesTemplatesAndCopies()
    {
        const QString target = m_dir.filePath(QStringLiteral("install"));
        QDir(target).removeRecursively();
        put(target + "/cammer12/template5.bmp", "old");   // camera 1, detect 2: replaced
        put(target + "/cammer13/template0.bmp", "keep");  // detect 3 not in use: kept
        put(target + "/PARAM.db", "live");
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        QVERIFY(sw.find(1, &g));
        QVERIFY(sw.install(g, 1, 2, target));
        QCOMPARE(get(target + "/PARAM.db"), QByteArray("B"));
        QCOMPARE(get(target + "/cammer12/template0.bmp"), QByteArray("T12"));
        QVERIFY(!QFile::exists(target + "/cammer12/template5.bmp"));
        QCOMPARE(get(target + "/cammer13/template0.bmp"), QByteArray("keep"));
        QCOMPARE(get(target + "/sub/deep.txt"), QByteArray("D"));
    }

    void symbolicLinksAreNotCopied()
    {
        const QString target = m_dir.filePath(QStringLiteral("install2"));
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), groups() + "/b-second/link"));
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        QVERIFY(sw.find(1, &g));
        QVERIFY(sw.install(g, 1, 2, target));
        QVERIFY(!QFileInfo::exists(target + "/link") && !QFileInfo(target + "/link").isSymLink());
    }

    void vanishedGroupIsReported()
    {
        ParamGroupSwitch sw(groups());
        ParamGroupSwitch::Group g;
        QVERIFY(sw.find(0, &g));
        QDir(g.path).removeRecursively();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was incomplete")));
        QVERIFY(!sw.install(g, 1, 2, m_dir.filePath(QStringLiteral("install3"))));
    }

    void restartSyncsThenReboots()
    {
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        ParamGroupSwitch::restartDevice();
        QCOMPARE(runner.joinedCalls(), QStringList({"sync", "reboot"}));
    }
};

QTEST_GUILESS_MAIN(TstParamGroupSwitch)
#include "tst_paramgroupswitch.moc"
