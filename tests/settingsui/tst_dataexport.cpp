// The data export: the job's tree on the disk for each kind, the removal of
// checked test images, links on the disk refused; the button's flow with the
// shared boxes, one export at a time.

#include "dataexport.h"
#include "dialogscript.h"
#include "edit.h"
#include "exportfixture.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "wizardpara.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace exportfixture;

class TstDataExport : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_install;
    QString m_disk;

    DataExportJob::Input input(const QList<ExportCategory>& categories) const
    {
        return jobInput(m_disk, m_install, categories);
    }
    QString folder() const { return m_disk + "/2024-05-06_07.08.09"; }

private slots:
    void initTestCase() { fillLanStrTable(); }
    void init()
    {
        m_dir.reset(new QTemporaryDir(QDir::tempPath() + "/export 'quoted' XXXXXX"));
        QVERIFY(m_dir->isValid());
        m_install = m_dir->filePath("install dir");
        m_disk = m_dir->filePath("disk");
        QDir().mkpath(m_disk);
        makeInstall(m_install, 2, 2);
    }

    void testAndNgImages()
    {
        const QStringList before = tree(m_install);
        const DataExportJob::Outcome out =
            DataExportJob::run(input({{"Test", "./originalimage"}, {"NG", "./alarmimage_NG"}}));
        QVERIFY(out.ok());
        QCOMPARE(out.folder, folder());
        QStringList expected;
        for (const QString& line : before)
            if (line.startsWith("originalimage/"))
                expected << line;
        expected << "alarmimage/";
        for (int c = 1; c <= 2; ++c) {
            expected << QString("alarmimage/camera%1/").arg(c);
            for (int d = 1; d <= 2; ++d)
                expected << QString("alarmimage/camera%1/detect%2/").arg(c).arg(d)
                         << QString("alarmimage/camera%1/detect%2/NG/").arg(c).arg(d)
                         << QString("alarmimage/camera%1/detect%2/NG/ng0.jpg 1000").arg(c).arg(d);
        }
        expected.sort();
        QCOMPARE(tree(folder()), expected);
        // The camera folders in use are emptied; the others keep their images.
        for (int c = 1; c <= 3; ++c)
            for (int d = 1; d <= 3; ++d) {
                const QDir cam(m_install + QString("/originalimage/cammer%1%2").arg(c).arg(d));
                QVERIFY(cam.exists());
                QCOMPARE(cam.isEmpty(), c <= 2 && d <= 2);
            }
        QCOMPARE(out.copiedTestImages.size(), 9);
    }

    void templatesOkImagesAndRecords()
    {
        const DataExportJob::Outcome out = DataExportJob::run(
            input({{"Templates", "./cammer_template"}, {"OK", "./alarmimage_OK"}, {"Records", "./RECORD"}}));
        QVERIFY(out.ok());
        const QStringList got = tree(folder());
        for (const char* f : {"cammer11/template0.bmp 1000", "cammer22/template0.bmp 1000",
                                 "alarmimage/camera2/detect1/OK/ok0.jpg 1000", "RECORD/2024-05-01.txt 7"})
            QVERIFY2(got.contains(f), qPrintable(f));
        QVERIFY(!got.contains("cammer13/"));
        QVERIFY(!got.join(' ').contains("NG"));
        QVERIFY(!got.join(' ').contains("originalimage"));
        QVERIFY(out.copiedTestImages.isEmpty());
    }

    void allFilesTakeEveryEntryButLinksAndHidden()
    {
        QVERIFY(QFile::link("/etc/hostname", m_install + "/libQURT.so.1"));
        const QStringList before = tree(m_install);
        const DataExportJob::Outcome out = DataExportJob::run(input({{"All", "./*"}}));
        QVERIFY(out.ok());
        QStringList expected;
        for (const QString& line : before)
            if (!line.startsWith(".hidden") && !line.endsWith(" link"))
                expected << line;
        QCOMPARE(tree(folder()), expected);
        QCOMPARE(tree(m_install), before); // test images stay
    }

    void missingSourcesAreNoFailure()
    {
        QDir(m_install + "/RECORD").removeRecursively();
        QDir(m_install + "/alarmimage/camera2").removeRecursively();
        const DataExportJob::Outcome out =
            DataExportJob::run(input({{"Records", "./RECORD"}, {"NG", "./alarmimage_NG"}}));
        QVERIFY(out.ok());
        QVERIFY(tree(folder()).contains("alarmimage/camera1/detect2/NG/ng0.jpg 1000"));
    }

    void linkOnTheDiskIsRefused()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), folder()));
        const QStringList before = tree(m_install);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export folder refused: .*is a link"));
        const DataExportJob::Outcome out =
            DataExportJob::run(input({{"Test", "./originalimage"}, {"Records", "./RECORD"}}));
        QCOMPARE(out.failed, (QStringList{"Test", "Records"}));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QCOMPARE(tree(m_install), before);
    }

    void linkInsideAnEarlierExportIsRefused()
    {
        // Two exports in the same second share the folder; a link planted
        // in it is not followed.
        QTemporaryDir elsewhere;
        QDir().mkpath(folder() + "/alarmimage");
        QVERIFY(QFile::link(elsewhere.path(), folder() + "/alarmimage/camera1"));
        for (int d = 1; d <= 2; ++d)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export cannot make .*camera1: is a link"));
        const DataExportJob::Outcome out = DataExportJob::run(input({{"NG", "./alarmimage_NG"}}));
        QCOMPARE(out.failed, QStringList{"NG"});
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(tree(folder()).contains("alarmimage/camera2/detect2/NG/ng0.jpg 1000"));
    }

    void buttonFlow()
    {
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_install));
        numCamera = 2;
        gDNum = 2;
        gpChooseBox = new ChooseBox(nullptr, 750, 370);
        gpWarnBox = new WarnBox(nullptr);
        DialogScript script;
        script.answers = {true, true}; // insert a disk and look again; export
        script.handlers["ExportDataSelectDlg"] = choose({3});
        int looks = 0;
        const QString disk = m_disk;
        auto mounts = [&looks, disk] { return ++looks == 1 ? QStringList() : QStringList{disk}; };
        const DataExport::Categories categories = exportfixture::categories();
        DataExport exporter;
        QSignalSpy started(&exporter, &DataExport::started);
        QSignalSpy finished(&exporter, &DataExport::finished);
        QStringList duringRun;
        bool runningDuringRun = false;
        bool refusedDuringRun = false;
        connect(&exporter, &DataExport::started, this, [&] {
            runningDuringRun = DataExport::isRunning();
            // A second press and a restart while the job runs are refused.
            const int shown = script.seen.size();
            exporter.exportData(nullptr, categories, mounts);
            refusedDuringRun = DataExport::refuseWhileRunning();
            duringRun = script.seen.mid(shown);
        });
        exporter.exportData(nullptr, categories, mounts);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(runningDuringRun);
        QVERIFY(!DataExport::isRunning());
        QCOMPARE(script.seen.first(), "ask: " + lanStr(320));
        QCOMPARE(script.seen.at(1), QString("ExportDataSelectDlg"));
        QCOMPARE(script.seen.at(2), "ask: " + lanStr(324));
        QVERIFY(script.seen.at(3).startsWith("show: "));
        QCOMPARE(script.seen.mid(6), QStringList{"tell: " + lanStr(147)});
        QVERIFY(tree(exporter.lastOutcome().folder).contains("alarmimage/camera2/detect2/NG/ng0.jpg 1000"));
        QVERIFY(refusedDuringRun);
        QCOMPARE(duringRun, (QStringList{"tell: " + DataExport::runningText(), "tell: " + DataExport::runningText()}));
        QDir::setCurrent(cwd);
        delete gpChooseBox;
        delete gpWarnBox;
        gpChooseBox = nullptr;
        gpWarnBox = nullptr;
    }
};

QTEST_MAIN(TstDataExport)
#include "tst_dataexport.moc"
