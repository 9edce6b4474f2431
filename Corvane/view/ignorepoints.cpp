// The camera view's ignore masks: one byte per image pixel and detect, kept
// in "cammer<c><d>/ignorepoint.bmp". The area copy is RoiEditor::copyArea.

#include "cammerwidget.h"

#include "ignoremask.h"
#include "wizardpara.h"

#include <QDebug>

#include <algorithm>
#include <memory>

QString CammerWidget::ignoreFile(int detect) const
{
    return cammerFolder(detect) + QStringLiteral("/ignorepoint.bmp");
}

std::function<bool(QString*)> CammerWidget::ignoreMaskWrite(int d) const
{
    const size_t need = static_cast<size_t>(std::max(0, pixelCount));
    if (d < 0 || d >= CAMMER_DETECTS || need == 0 || (!ignoreMasks[d].empty() && ignoreMasks[d].size() < need)) {
        return [](QString* error) {
            if (error)
                *error = QStringLiteral("no mask");
            return false;
        };
    }
    // A mask that ignores nothing is written as the all-zero picture it
    // stands for; its pixels live only while the file is written. The write
    // takes its own copy: the mask may change before it runs.
    auto pixels = std::make_shared<const std::vector<unsigned char>>(
        ignoreMasks[d].empty() ? std::vector<unsigned char>(need, 0) : ignoreMasks[d]);
    const QString path = ignoreFile(d);
    const int W = imageWidth, H = imageHeight;
    const QVector<QRgb> palette = host().greyTable();
    return [path, W, H, pixels, palette](QString* error) {
        return ignoremask::ensureFolderOf(path, error)
            && ignoremask::saveMask(path, W, H, pixels->data(), palette, error);
    };
}

bool CammerWidget::writeIgnoreMask(int d, QString* error)
{
    return ignoreMaskWrite(d)(error);
}

void CammerWidget::SaveIgnorePoint(int d)
{
    // The detects in use always have a file; another one only once it has
    // ignored something.
    if (d < 0 || d >= CAMMER_DETECTS || pixelCount <= 0 || (ignoreMasks[d].empty() && d >= detectsInUse()))
        return;
    ViewFileWrite file;
    file.kind = ViewFileWrite::IgnoreMask;
    file.path = ignoreFile(d);
    file.name = QStringLiteral("ignore points");
    file.bytes = pixelCount;
    file.write = ignoreMaskWrite(d);
    file.refusal = tr("忽略点文件保存失败：%1").arg(file.path);
    host().storeFile(file);
}

void CammerWidget::LoadIgnorePoint()
{
    if (gDNum <= 0)
        return;
    const int n = detectsInUse();
    const bool keep = liveSettings().isShowIgnoreAlarm != 0;
    QStringList failed;
    for (int d = 0; d < n; ++d) {
        const ignoremask::LoadResult r =
            ignoremask::loadMask(ignoreFile(d), imageWidth, imageHeight, ignoreMasks[d]);
        // A file kept, or one that ignores nothing already, is left as it is.
        if (r == ignoremask::LoadResult::Loaded) {
            releaseIgnoreMaskIfClear(d);
            if (keep || ignoreMasks[d].empty())
                continue;
        }
        if (r != ignoremask::LoadResult::Loaded && r != ignoremask::LoadResult::Missing)
            qWarning().noquote() << "ignore points" << ignoreFile(d) << ignoremask::describe(r)
                                 << ": taken as empty";
        clearIgnoreMask(d);
        QString error;
        if (!writeIgnoreMask(d, &error)) {
            qWarning().noquote() << "ignore points not saved:" << ignoreFile(d) << error;
            failed << ignoreFile(d);
        }
    }
    if (!failed.isEmpty())
        host().warn(tr("忽略点文件保存失败：%1").arg(failed.join(QLatin1Char('\n'))), false);
}

QVector<int> CammerWidget::MergeAlarmPoints(int d, int ignoreArea)
{
    QVector<int> skipped;
    const size_t need = static_cast<size_t>(std::max(0, pixelCount));
    if (d < 0 || d >= CAMMER_DETECTS || !savedSet || need == 0
        || (!ignoreMasks[d].empty() && ignoreMasks[d].size() != need) || failMask.size() < need)
        return skipped;
    const int n = std::max(0, std::min(savedSet->roiCount[d], CAMMER_ROIS));
    for (int r = 0; r < n; ++r) {
        if (roiOK[d][r])
            continue;
        if (roiValue[d][r] > ignoreArea) {
            skipped << r;
            continue;
        }
        const int count = std::max(0, std::min(failRects[d][r][0][0], 99));
        for (int k = 1; k <= count; ++k) {
            const int* f = failRects[d][r][k];
            ignoremask::mergeFailurePoints(ignoreMasks[d], failMask.data(), imageWidth, imageHeight, f[0], f[1],
                                           f[2], f[3]);
        }
    }
    return skipped;
}

void CammerWidget::DeleteIgnorePoint()
{
    const int n = detectsInUse();
    if (n < 1)
        return;
    for (int d = 0; d < n; ++d) {
        clearIgnoreMask(d);
        SaveIgnorePoint(d);
    }
}
