// A parameter-group backup onto a disk that fills up halfway: the group of
// that name stays exactly as it was and no half copy is left beside it. The
// small disk is a tmpfs mounted inside the sandbox's own mount namespace.

#include "corvanesandbox.h"
#include "filefixture.h"
#include "paramgroupswitch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace filefixture;

class TstParamGroupSandbox : public QObject
{
    Q_OBJECT
private slots:
    void fullDiskLeavesTheOldGroup()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QTemporaryDir tmp;
        const QString groups = tmp.filePath("paraGroup");
        QDir().mkpath(groups);
        QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", groups}), 0);
        put(groups + "/mould1/PARAM.db", "the settings of the old backup");
        put(groups + "/mould1/cammer11/template0.bmp", QByteArray(20000, 'o'));
        const QStringList before = treeSums(groups);

        const QString install = tmp.filePath("install");
        put(install + "/PARAM.db", QByteArray(4000, 'p'));
        for (int c = 1; c <= 2; ++c)
            for (int d = 1; d <= 4; ++d)
                for (int t = 0; t < 4; ++t)
                    put(install + QString("/cammer%1%2/template%3.bmp").arg(c).arg(d).arg(t), QByteArray(30000, 't'));

        ParamGroupSwitch sw(groups);
        QString error;
        QVERIFY(!sw.backup("mould1", ParamGroupSwitch::groupEntries(2, 4), install, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(treeSums(groups), before);
        QVERIFY(!sw.backup("fresh", ParamGroupSwitch::groupEntries(2, 4), install, &error));
        QCOMPARE(treeSums(groups), before);
        QCOMPARE(sw.allGroups(), QStringList{"mould1"});
        QProcess::execute("umount", {groups});
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstParamGroupSandbox)
#include "tst_paramgroup_sandbox.moc"
