// An evaluation error reaches the operation log in RECORD.db (read back with the
// sqlite3 tool), through the parameter manager the recogniser uses by default.
#include "recogrig.h"

#include "devicefiles.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "sqlitetool.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString sqlite(const QString& db, const QString& sql)
{
    return sqlitetool::sqlite(db, sql).trimmed();
}

}  // namespace

class TstRecogRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fillLanStrTable(); }

    void errorIsRecorded()
    {
        const QString orig = QDir::currentPath();
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString source = qEnvironmentVariable("CORVANE_SOURCE_DIR");
        QVERIFY(devicefiles::layConfig(dir.path(), source));
        const QString processor = devicefiles::writeProcessor(dir.path());
        QVERIFY(!processor.isEmpty());
        WizardPara::setCpuInfoPath(processor);
        const QString sql = source + QStringLiteral("/data/factory/PARAM.sql");
        QVERIFY(!sqlite(QStringLiteral("PARAM.db"), QStringLiteral(".read %1").arg(sql)).startsWith(QLatin1String("<")));
        ParameterManager::getInstance()->init();
        {
            RecogRig rig(60, 40);
            CammerRecong::setRecordSink(nullptr);  // the real operation log
            rig.view.cameraIndex = 1;
            rig.addRect(6, FUNC_SPOT, 5, 5, 10, 10, 0, 10, 0 | (255 << 8));
            QTest::ignoreMessage(QtWarningMsg, "REG RUN ERROR = 1, 6, -2");
            rig.recogniser().Run(6);  // detect 6 was never trained
            QCOMPARE(int(rig.view.detectOK), 0);
        }
        delete ParameterManager::instance;
        QCOMPARE(sqlite(QStringLiteral("RECORD.db"),
                        QStringLiteral("select remarks || '|' || recordtype from RECORD where remarks like 'REG RUN%'")),
                 QStringLiteral("REG RUN ERROR = 1, 6, -2|info"));
        QDir::setCurrent(orig);
    }
};

QTEST_GUILESS_MAIN(TstRecogRecord)
#include "tst_recog_record.moc"
