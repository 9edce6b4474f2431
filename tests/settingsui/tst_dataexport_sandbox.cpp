// The data export onto a real disk: an ext4 loop disk mounted inside the
// sandbox. The exported tree reads back after a remount; a disk too small
// for the test images ends in the failure message naming them and leaves
// every test image on the device; a pulled disk fails every kind.

#include "dataexport.h"
#include "dialogscript.h"
#include "edit.h"
#include "exportfixture.h"
#include "lanstr.h"
#include "loopdisk.h"
#include "mainglobals.h"
#include "wizardpara.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace exportfixture;

namespace {
const char kUuid[] = "0e0b8a8e-5b1d-4c3e-9a77-000000000e29";
}

class TstDataExportSandbox : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString m_install;
    QString m_point;
    std::unique_ptr<LoopDisk> m_stick;

    void plug(int sizeMiB)
    {
        QString error;
        const QString image = m_tmp.filePath("stick.img");
        QFile::remove(image);
        QVERIFY2(LoopDisk::makeImage(image, sizeMiB, "ext4", kUuid, "EXPORT", &error), qPrintable(error));
        m_stick.reset(new LoopDisk);
        QVERIFY2(m_stick->attach(image, &error), qPrintable(error));
        QVERIFY2(m_stick->mount(m_point, "rw", &error), qPrintable(error));
    }
    DataExportJob::Input input(const QList<ExportCategory>& categories) const
    {
        return jobInput(m_point, m_install, categories);
    }

private slots:
    void init()
    {
        QVERIFY(CorvaneSandbox::isInside());
        m_install = m_tmp.filePath("install 'dir'");
        m_point = m_tmp.filePath("mnt");
        QDir(m_install).removeRecursively();
        QDir().mkpath(m_point);
    }
    void cleanup() { m_stick.reset(); }

    void treeReadsBackAfterARemount()
    {
        makeInstall(m_install, 2, 2, 20000);
        plug(16);
        const QStringList before = tree(m_install);
        const DataExportJob::Outcome out =
            DataExportJob::run(input({{"Test", "./originalimage"}, {"NG", "./alarmimage_NG"}}));
        QVERIFY(out.ok());
        QString error;
        m_stick->unmountAll();
        QVERIFY2(m_stick->mount(m_point, "ro", &error), qPrintable(error));
        const QStringList onDisk = tree(out.folder);
        for (const QString& line : before)
            if (line.startsWith("originalimage/"))
                QVERIFY2(onDisk.contains(line), qPrintable(line));
        for (int c = 1; c <= 2; ++c)
            for (int d = 1; d <= 2; ++d)
                QVERIFY(onDisk.contains(QString("alarmimage/camera%1/detect%2/NG/ng0.jpg 20000").arg(c).arg(d)));
        QVERIFY(!onDisk.join(' ').contains("camera3"));
        // The bytes themselves, read back from the disk after the remount.
        QProcess cmp;
        cmp.start("cmp", {m_install + "/alarmimage/camera2/detect1/NG/ng0.jpg",
                          out.folder + "/alarmimage/camera2/detect1/NG/ng0.jpg"});
        QVERIFY(cmp.waitForFinished(30000));
        QCOMPARE(cmp.exitCode(), 0);
        QVERIFY(QDir(m_install + "/originalimage/cammer22").isEmpty());
    }

    void fullDiskKeepsTheTestImages()
    {
        // 3 x 3 camera folders of 2 x 1 MB test images do not fit on 8 MB.
        makeInstall(m_install, 2, 2, 1000, 1024 * 1024);
        plug(8);
        const QStringList before = tree(m_install + "/originalimage");
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_install));
        numCamera = 2;
        gDNum = 2;
        gpChooseBox = new ChooseBox(nullptr, 750, 370);
        gpWarnBox = new WarnBox(nullptr);
        DialogScript script;
        script.answers = {true};
        script.handlers["ExportDataSelectDlg"] = choose({0, 4});
        DataExport exporter;
        const QString point = m_point;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export of .*originalimage.* incomplete: .*No space left"));
        exporter.exportData(nullptr, exportfixture::categories(), [point] { return QStringList{point}; });
        QDir::setCurrent(cwd);
        QCOMPARE(script.seen.last(), "tell: " + DataExport::tr("数据导出失败：%1").arg("Test"));
        QCOMPARE(exporter.lastOutcome().failed, QStringList{"Test"});
        QCOMPARE(tree(m_install + "/originalimage"), before);
        QVERIFY(tree(exporter.lastOutcome().folder).contains("RECORD/2024-05-01.txt 7"));
        delete gpChooseBox;
        delete gpWarnBox;
        gpChooseBox = nullptr;
        gpWarnBox = nullptr;
    }

    void pulledDiskFailsEveryKind()
    {
        makeInstall(m_install, 2, 2);
        plug(16);
        QString error;
        QVERIFY2(m_stick->shutdown(m_point, &error), qPrintable(error));
        const QStringList before = tree(m_install);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("export folder refused: .*Input/output error"));
        const DataExportJob::Outcome out =
            DataExportJob::run(input({{"Test", "./originalimage"}, {"Templates", "./cammer_template"}}));
        QCOMPARE(out.failed, (QStringList{"Test", "Templates"}));
        QCOMPARE(tree(m_install), before);
    }
};

CORVANE_LOOPDISK_TEST_MAIN_WITH(QApplication, TstDataExportSandbox)
#include "tst_dataexport_sandbox.moc"
