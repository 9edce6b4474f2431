// The alarm pictures of the camera view: the judged frame with the verdict,
// every ROI's outline, number, limit and value and the failure rectangles,
// rendered into the shared fail-image buffers; the clearing stamp; and the
// re-train picture that becomes template 0.

#include "cammerwidget.h"

#include "appresources.h"
#include "cammersingleton.h"
#include "failimages.h"
#include "lanstr.h"
#include "viewcaptions.h"
#include "viewmarks.h"
#include "wizardpara.h"

#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {
QFont pictureFont(int pixelSize)
{
    QFont f(gFontfamily);
    f.setPixelSize(pixelSize);
    return f;
}

// The outline of the pixels x1 <= x < x2, y1 <= y < y2.
void drawFailRect(QPainter& painter, int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    const QPoint tl(x1, y1), tr(x2 - 1, y1), br(x2 - 1, y2 - 1), bl(x1, y2 - 1);
    if (tl == br) {
        painter.drawPoint(tl);
        return;
    }
    painter.drawLine(tl, tr);
    painter.drawLine(tr, br);
    painter.drawLine(br, bl);
    painter.drawLine(bl, tl);
}
} // namespace

void CammerWidget::renderFailImage(int detect, int slot)
{
    const WizardPara& st = liveSettings();
    const CammerSingleton& set = *savedSet;
    const int n = std::max(0, std::min(set.roiCount[detect], CAMMER_ROIS));
    viewmarks::fillPixels(reinterpret_cast<std::uint32_t*>(paintBuffer.data()), judgedFrame.data(), imageWidth,
                          imageHeight, isColor);
    QPainter painter(&paintImage);
    painter.setFont(pictureFont(26));
    painter.setPen(slot ? Qt::green : Qt::red);
    painter.drawText(5, 80, slot ? QStringLiteral("OK") : QStringLiteral("NG"));
    painter.drawText(5, 110, host().safeDoorDetect() ? lanStr(265) : QString());

    painter.setFont(pictureFont(16));
    int x = 5, y = 80;
    const int failIndex = cameraIndex * 8 + detect;
    for (int r = 0; r < n; ++r) {
        const bool ok = roiOK[detect][r] != 0;
        if (ok) {
            painter.setPen(Qt::green);
        } else {
            {
                QMutexLocker lock(pMutexSaveFail);
                if (failIndex >= 0 && failIndex < FAIL_INDEX_ENTRIES && gFailIndex[failIndex] == 0)
                    gFailIndex[failIndex] = r + 1;
            }
            painter.setPen(Qt::red);
            const int count = std::max(0, std::min(failRects[detect][r][0][0], 99));
            for (int k = 1; k <= count; ++k) {
                const int* f = failRects[detect][r][k];
                drawFailRect(painter, f[0], f[1], f[2], f[3]);
            }
        }
        switch (set.shapeKind[detect][r]) {
        case ROI_KIND_POLYGON: {
            const RePolygon& poly = set.polygon(detect, r);
            if (poly.count > 0) {
                painter.drawPolygon(poly.imagePoints, poly.count);
                x = poly.imagePoints[0].x();
                y = poly.imagePoints[0].y();
            }
            break;
        }
        case ROI_KIND_CIRCLE: {
            const Circle& c = set.circles[detect][r];
            painter.save();
            painter.scale(1.0 / imageSW, 1.0 / imageSH);
            c.Draw(painter);
            painter.restore();
            x = c.imageRect.left();
            y = c.imageRect.top();
            break;
        }
        case ROI_KIND_RECT: {
            const QRect& ir = set.rects[detect][r].imageRect;
            painter.drawRect(ir);
            x = ir.left();
            y = ir.top();
            break;
        }
        default:
            break;
        }
        painter.setPen(ok ? Qt::green : Qt::red);
        const int p[4] = {set.paramA[detect][r], set.paramB[detect][r], set.paramC[detect][r], set.paramD[detect][r]};
        const QString limits = viewcaptions::failImageLimits(set.funcType[detect][r], p, st);
        const QString label = n > 10 ? QStringLiteral("%1: %2").arg(r + 1).arg(roiValue[detect][r])
                                     : QStringLiteral("%1: %2 / %3 ").arg(r + 1).arg(limits).arg(roiValue[detect][r]);
        painter.drawText(QRect(QPoint(x, y - 26), QPoint(x + 399, y - 2)), Qt::AlignLeft | Qt::AlignBottom, label);
    }
}

void CammerWidget::SaveFailImage(int detect, int slot)
{
    if (detect < 0 || detect >= CAMMER_DETECTS || slot < 0 || slot > 1 || !savedSet || pixelCount <= 0
        || judgedFrame.size() < static_cast<size_t>(frameBytes) || !ensurePaintBuffer())
        return;
    renderFailImage(detect, slot);
    const size_t bytes = static_cast<size_t>(pixelCount) * 4;
    QMutexLocker lock(pMutexSaveFail);
    if (unsigned char* buf = failImageBuffer(cameraIndex, detect, slot, bytes))
        std::memcpy(buf, paintBuffer.data(), bytes);
}

void CammerWidget::UpdateFailImage(int detect, int slot)
{
    const int index = failImageIndex(cameraIndex, detect, slot);
    const size_t bytes = static_cast<size_t>(std::max(0, pixelCount)) * 4;
    if (index < 0 || bytes == 0)
        return;
    QImage img(imageWidth, imageHeight, QImage::Format_RGB32);
    {
        QMutexLocker lock(pMutexSaveFail);
        if (!gpFailImage[index] || gFailImageBytes[index] != bytes)
            return;
        std::memcpy(img.bits(), gpFailImage[index], bytes);
    }
    CammerViewHost& h = host();
    const int state = h.imageState(cameraIndex, detect);
    QString a, b;
    int next = state;
    switch (state) {
    case 4: a = lanStr(120); b = lanStr(47); next = 9; break;
    case 5: a = lanStr(120); b = lanStr(48); next = 9; break;
    case 6: a = lanStr(120); b = lanStr(338); next = 9; break;
    case 7: a = lanStr(120); b = lanStr(61); next = 8; break;
    case 8: a = lanStr(143); next = 10; break;
    default: break;
    }
    {
        QPainter painter(&img);
        painter.setFont(pictureFont(26));
        painter.setPen(Qt::red);
        painter.drawText(55, 80, a + b);
    }
    {
        QMutexLocker lock(pMutexSaveFail);
        if (gpFailImage[index] && gFailImageBytes[index] == bytes)
            std::memcpy(gpFailImage[index], img.constBits(), bytes);
    }
    h.setImageState(cameraIndex, detect, next);
}

bool CammerWidget::SaveReTrainImage(int detect)
{
    const size_t bytes = static_cast<size_t>(std::max(0, frameBytes));
    if (detect < 0 || detect >= CAMMER_DETECTS || bytes == 0 || templateImages[detect].empty()
        || pulledFrame().size() < bytes || judgedFrame.size() < bytes)
        return false;
    settleViewFrame();
    const std::vector<unsigned char>& pulled = pulledFrame();
    if (&pulled != &judgedFrame)
        std::memcpy(judgedFrame.data(), pulled.data(), bytes);
    showPicture(Shown::Grab);
    std::vector<unsigned char>& slot0 = templateSlotToReplace(detect, 0);
    std::memcpy(slot0.data(), pulled.data(), bytes);
    templateUsed[detect][0] = 1;

    ViewFileWrite file = templateFileWrite(detect, 0);
    file.name = QStringLiteral("re-train picture");
    return host().storeFile(file);
}
