#pragma once
// What a device's install folder holds beside its databases, for the tests
// that lay out their folder by hand: "config.json" as the layout script gives
// it to a new install folder (the factory copy of the source tree), and a
// processor description in the kernel's form that the settings read in place
// of the kernel's, so that the machine running a test does not matter.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace devicefiles {

// A panel PC's processor: no AI support, display switched through the panel.
inline const QByteArray kPanelProcessor = QByteArrayLiteral("Intel(R) Celeron(R) J4125 CPU @ 2.00GHz");

// Copies the factory "config.json" of the source tree into dir; false when
// that fails.
inline bool layConfig(const QString& dir, const QString& sourceDir)
{
    const QString target = QDir(dir).filePath(QStringLiteral("config.json"));
    QFile::remove(target);
    return QFile::copy(sourceDir + QStringLiteral("/data/factory/config.json"), target);
}

// Writes the description of a processor of that model to dir/cpuinfo as the
// kernel gives it (one block per logical processor); its path, empty when
// it cannot be written.
inline QString writeProcessor(const QString& dir, const QByteArray& model = kPanelProcessor)
{
    const QByteArray block = "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: " + model + "\n\n";
    QFile f(QDir(dir).filePath(QStringLiteral("cpuinfo")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(block) != block.size())
        return QString();
    return f.fileName();
}

} // namespace devicefiles
