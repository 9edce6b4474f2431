#pragma once
// An install folder with test images, templates, alarm images and records
// for the data-export tests, under a path that holds a blank and a quote.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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

} // namespace exportfixture
