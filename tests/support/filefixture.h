#pragma once
// Files and folder trees of the tests that check copies: writing and reading
// files, comparing trees with "diff -r" and files with "cmp" (the outside
// tools as the reference), and a listing of a tree with each file's hash.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QtTest>

namespace filefixture {

// Writes the file (making its folders); a failed write fails the test.
inline void put(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(data), qint64(data.size()));
}

inline QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Whether the outside tool answers 0 (within 30 s).
inline bool tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
inline bool sameTree(const QString& a, const QString& b) { return tool("diff", {"-r", a, b}); }
inline bool sameFile(const QString& a, const QString& b) { return tool("cmp", {"-s", a, b}); }

// Every path below root (links as links) with its content's hash, sorted,
// except the entries named in `except` and what lies below them.
inline QStringList treeSums(const QString& root, const QStringList& except = {})
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        bool skip = false;
        for (const QString& e : except)
            skip = skip || rel == e || rel.startsWith(e + QLatin1Char('/'));
        if (skip)
            continue;
        const QFileInfo fi = it.fileInfo();
        const QString sum = fi.isSymLink() ? QStringLiteral("link:") + fi.symLinkTarget()
                            : fi.isDir()   ? QStringLiteral("dir")
                                           : QString::fromLatin1(
                                               QCryptographicHash::hash(get(path), QCryptographicHash::Md5).toHex());
        out << rel + QLatin1Char(' ') + sum;
    }
    out.sort();
    return out;
}

} // namespace filefixture
