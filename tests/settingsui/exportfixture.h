#pragma once
// An install folder with test images, templates, alarm images and records
// for the data-export tests, and the jobs over it.

#include "commonWidget.h"
#include "dataexport.h"
#include "edit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QtTest>

namespace exportfixture {

inline void put(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), qint64(data.size()));
}

// Files below root as "relative/path size", sorted; folders as "relative/".
inline QStringList tree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString rel = QDir(root).relativeFilePath(fi.filePath());
        out << (fi.isSymLink() ? rel + " link" : fi.isDir() ? rel + "/" : QString("%1 %2").arg(rel).arg(fi.size()));
    }
    out.sort();
    return out;
}

// cameras x detects (and one more of each that is not in use), `bytes` per
// file, `testBytes` per test image (-1: bytes).
inline void makeInstall(const QString& dir, int cameras, int detects, int bytes = 1000, int testBytes = -1)
{
    if (testBytes < 0)
        testBytes = bytes;
    for (int c = 1; c <= cameras + 1; ++c)
        for (int d = 1; d <= detects + 1; ++d) {
            for (int i = 0; i < 2; ++i)
                put(dir + QString("/originalimage/cammer%1%2/test%3.bmp").arg(c).arg(d).arg(i),
                    QByteArray(testBytes + i, 't'));
            put(dir + QString("/cammer%1%2/template0.bmp").arg(c).arg(d), QByteArray(bytes, 'm'));
            put(dir + QString("/alarmimage/camera%1/detect%2/NG/ng0.jpg").arg(c).arg(d), QByteArray(bytes, 'n'));
            put(dir + QString("/alarmimage/camera%1/detect%2/OK/ok0.jpg").arg(c).arg(d), QByteArray(bytes, 'o'));
        }
    put(dir + "/originalimage/cammer11/sub/deeper.bmp", QByteArray(bytes, 's'));
    put(dir + "/RECORD/2024-05-01.txt", "records");
    put(dir + "/PARAM.db", "settings");
    put(dir + "/.hidden", "not exported");
    // The boxes' background picture, as an install folder has it.
    QFile picture(qEnvironmentVariable("CORVANE_BUILD_DIR") + "/images/background.png");
    QVERIFY(picture.open(QIODevice::ReadOnly));
    put(dir + "/images/background.png", picture.readAll());
}

// A job of 2 cameras with 2 detects, started at a fixed time.
inline DataExportJob::Input jobInput(const QString& mount, const QString& install,
                                     const QList<ExportCategory>& categories)
{
    DataExportJob::Input in;
    in.mountPath = mount;
    in.categories = categories;
    in.cameras = 2;
    in.detects = 2;
    in.installDir = install;
    in.startTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    return in;
}

// The kinds as the main window offers them.
inline DataExport::Categories categories()
{
    DataExport::Categories c;
    c.names = QStringList{"Test", "Templates", "OK", "NG", "Records"};
    c.allName = "All";
    c.pathsOf = [](const QStringList& names) {
        static const QHash<QString, QString> paths{{"Test", "./originalimage"}, {"Templates", "./cammer_template"},
                                                   {"OK", "./alarmimage_OK"},   {"NG", "./alarmimage_NG"},
                                                   {"Records", "./RECORD"},     {"All", "./*"}};
        QStringList out;
        for (const QString& n : names)
            out << paths.value(n);
        return names.contains("All") ? QStringList{"./*"} : out;
    };
    return c;
}

// Answers the export choice dialog: ticks the kinds (by position), then exports.
inline std::function<void(QDialog*)> choose(const QList<int>& kinds)
{
    return [kinds](QDialog* d) {
        auto* dlg = static_cast<ExportDataSelectDlg*>(d);
        for (int k : kinds)
            dlg->items().at(k)->setChecked(true);
        dlg->exportButton()->click();
    };
}

} // namespace exportfixture
