// Painting of the camera view: stored pictures, recent NG frames, and the
// live, template and result view with its marks, ROIs, captions, header and
// rubber bands.

#include "cammerwidget.h"

#include "appresources.h"
#include "cammersingleton.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "commonWidget.h"
#include "countstore.h"
#include "publictools_widget.h"
#include "roiparampanel.h"
#include "roioverlay.h"
#include "viewcaptions.h"
#include "viewmarks.h"
#include "viewscale.h"
#include "wizardpara.h"

#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using viewcaptions::fill;

namespace {
QString num(int v)
{
    return QString::number(v);
}

// The text centred on (cx, cy): left edge at cx minus half its advance,
// baseline at cy plus half the font height.
void drawCentred(QPainter& painter, int cx, int cy, const QString& text)
{
    const QFontMetrics fm(painter.font());
    painter.drawText(cx - fm.horizontalAdvance(text) / 2, cy + fm.height() / 2, text);
}

void drawLeftCentred(QPainter& painter, const QRect& box, const QString& text)
{
    roioverlay::drawLeftCentred(painter, QFontMetrics(painter.font()), box, text);
}

// Texts of other languages run longer than the places laid out for the
// Chinese ones: a header text or legend keeps to the width it has, its font
// shrunk (or the text elided).
constexpr int kLeastTextPixels = 22;

void drawFittedLine(QPainter& painter, int x, int baseline, int width, const QString& text)
{
    const FittedText f = fitText(painter.font(), text, QSize(width, painter.font().pixelSize() * 2), kLeastTextPixels,
                                 false);
    painter.save();
    painter.setFont(f.font);
    painter.drawText(x, baseline, f.text);
    painter.restore();
}

void drawFittedLeftCentred(QPainter& painter, const QRect& box, const QString& text)
{
    const FittedText f = fitText(painter.font(), text, QSize(box.width(), box.height() * 2), kLeastTextPixels, false);
    painter.save();
    painter.setFont(f.font);
    drawLeftCentred(painter, box, f.text);
    painter.restore();
}

// The outline of a square whose pixels run from its first to its last corner.
void drawSquare(QPainter& painter, const QRect& sq)
{
    painter.drawRect(QRect(sq.topLeft(), QSize(std::max(0, sq.width() - 1), std::max(0, sq.height() - 1))));
}
} // namespace

// ---------------------------------------------------------------- scales

void CammerWidget::setWinSW() { winSW = viewscale::ratio(width(), gShowW); }
void CammerWidget::setWinSH() { winSH = viewscale::ratio(height(), gShowH); }
void CammerWidget::setShowSW() { showSW = viewscale::ratio(width(), imageWidth); }
void CammerWidget::setShowSH() { showSH = viewscale::ratio(height(), imageHeight); }

void CammerWidget::resizeEvent(QResizeEvent* event)
{
    setWinSW();
    setWinSH();
    setShowSW();
    setShowSH();
    QWidget::resizeEvent(event);
    startViewFrame();
}

void CammerWidget::updateSyncROIText(int detect)
{
    if (!savedSet || !paramPanel)
        return;
    int partner = 0;
    savedSet->getCopyParamIndex(detect, partner);
    QString from, to;
    savedSet->getCopyParamDescri(detect, partner, from, to);
    paramPanel->syncRoiButton->setText(tr("同步至\n%1").arg(to));
}

void CammerWidget::MUpdateXYV(int x, int y)
{
    CammerViewHost& h = host();
    const QPoint px = viewscale::readoutPixel(x, y, imageWidth, imageHeight, gShowW, gShowH, h.zoomOffsetX(),
                                              h.zoomOffsetY(), h.zoomScale());
    h.setZoomAnchor(px);
    if (px.x() < 0 || px.y() < 0 || px.x() >= imageWidth || px.y() >= imageHeight)
        return;
    const size_t i = static_cast<size_t>(px.y()) * static_cast<size_t>(imageWidth) + static_cast<size_t>(px.x());
    const std::vector<unsigned char>& frame = shownFrame();
    if (frame.size() < static_cast<size_t>(frameBytes))
        return;
    if (isColor)
        h.setReadout(reinterpret_cast<const quint32*>(frame.data())[i]);
    else
        h.setReadout(frame[i]);
}

// ---------------------------------------------------------------- helpers

QFont CammerWidget::textFont(int pixelSize) const
{
    QFont f(gFontfamily);
    f.setWeight(QFont::Normal);
    f.setPixelSize(pixelSize);
    return f;
}

bool CammerWidget::zoomIsIdentity() const
{
    const CammerViewHost& h = host();
    return h.zoomOffsetX() == 0.0 && h.zoomOffsetY() == 0.0 && h.zoomScale() == 1.0;
}

// The view paints every pixel itself (no background fill by Qt before each
// frame); where no picture covers it, it shows the window colour.
void CammerWidget::clearView(QPainter& painter) const
{
    painter.save();
    painter.resetTransform();
    painter.fillRect(rect(), palette().window());
    painter.restore();
}

void CammerWidget::applyZoom(QPainter& painter) const
{
    const CammerViewHost& h = host();
    painter.translate(h.zoomOffsetX(), h.zoomOffsetY());
    painter.scale(h.zoomScale(), h.zoomScale());
}

void CammerWidget::fillPaintBufferFromDisplay()
{
    const std::vector<unsigned char>& frame = shownFrame();
    if (frame.size() < static_cast<size_t>(frameBytes) || !ensurePaintBuffer())
        return;
    viewmarks::fillPixels(reinterpret_cast<std::uint32_t*>(paintBuffer.data()), frame.data(), imageWidth,
                          imageHeight, isColor);
}

QImage CammerWidget::displayImage() const
{
    const std::vector<unsigned char>& frame = shownFrame();
    if (frame.size() < static_cast<size_t>(frameBytes) || frameBytes <= 0)
        return QImage();
    const unsigned char* f = frame.data();
    if (isColor)
        return QImage(f, imageWidth, imageHeight, imageWidth * 4, QImage::Format_RGB32);
    return QImage(f, imageWidth, imageHeight, imageWidth, QImage::Format_Grayscale8);
}

QImage CammerWidget::templateImage(int d)
{
    if (d < 0 || d >= 8 || templateImages[d].empty())
        return QImage();
    const unsigned char* t = nullptr;
    if (templateHeld(d, 0)) {
        t = templateImages[d][0].data();
    } else {
        // Read by a worker, started when the failure arrived or here at the
        // latest; the frame is painted until it is there.
        prepareBlinkTemplate(d);
        t = m_blinkTemplate.pixels(d);
        if (!t)
            return QImage();
    }
    if (isColor)
        return QImage(t, imageWidth, imageHeight, imageWidth * 4, QImage::Format_RGB32);
    return QImage(t, imageWidth, imageHeight, imageWidth, QImage::Format_Grayscale8);
}

// The frame scaled to the view. A frame of the screen's size is scaled with
// the fast transformation; any other smoothly. Without a zoom the smooth
// scaling is done once into a frame of the view's size (bilinear, vectorised),
// so that the painter only copies pixels.
void CammerWidget::paintFrame(QPainter& painter, const QImage& image, bool smooth)
{
    if (image.isNull()) {
        clearView(painter);
        return;
    }
    const QRect target(0, 0, width(), height());
    if (!smooth || image.size() == target.size()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, image);
        return;
    }
    const bool grey = image.format() == QImage::Format_Grayscale8;
    if (painter.transform().isIdentity() && (grey || image.format() == QImage::Format_RGB32)) {
        const int type = grey ? CV_8UC1 : CV_8UC4;
        const cv::Mat src(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                          static_cast<size_t>(image.bytesPerLine()));
        const QImage::Format fmt = grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
        if (m_scaledFrame.size() != target.size() || m_scaledFrame.format() != fmt)
            m_scaledFrame = QImage(target.size(), fmt);
        cv::Mat dst(m_scaledFrame.height(), m_scaledFrame.width(), type, m_scaledFrame.bits(),
                    static_cast<size_t>(m_scaledFrame.bytesPerLine()));
        cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
        painter.drawImage(0, 0, m_scaledFrame);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

bool CammerWidget::smoothScaling() const
{
    return !(imageWidth == gShowW && imageHeight == gShowH);
}

// The live or judged frame comes as the picture a worker made at the view's
// size; a held picture, a zoom or a picture still unmade is scaled here.
void CammerWidget::paintShownFrame(QPainter& painter, bool smooth)
{
    if (shown != Shown::Held && painter.transform().isIdentity()) {
        m_viewFrame.settle();
        const QImage& ready = m_viewFrame.image();
        if (m_viewFrame.key() == m_shownKey && ready.size() == size()) {
            painter.drawImage(0, 0, ready);
            m_paintedKey = m_shownKey;
            return;
        }
    }
    paintFrame(painter, displayImage(), smooth);
}

// ---------------------------------------------------------------- paint

void CammerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_lastPaintMs = m_paintClock.elapsed();
    if (!isOpen || frameBytes <= 0 || shownFrame().size() < static_cast<size_t>(frameBytes)) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setFont(textFont(30));
    if (gSource == 3 || gSource == 4)
        paintStoredPictures(painter);
    else if (gSource == 2)
        paintRecentNg(painter);
    else
        paintLiveAndTemplate(painter);
}

void CammerWidget::paintStoredPictures(QPainter& painter)
{
    const CammerViewHost& h = host();
    const WizardPara& s = liveSettings();
    const QString name = viewcaptions::detectName(h.editDetect(), s.sysFun);
    const QString records = lanStr(gSource == 3 ? 216 : 217);
    painter.setFont(textFont(35));
    painter.setPen(Qt::green);
    if (h.pictureCount() <= 0 || !zoomIsIdentity())
        clearView(painter);
    if (h.pictureCount() > 0) {
        painter.save();
        applyZoom(painter);
        painter.drawImage(QRect(0, 0, width(), height()), h.picture());
        painter.restore();
    }
    if (gLan == 3) {
        painter.drawText(5, 40, fill(lanStr(218), {num(h.pictureCamera() + 1), name, records, num(h.pictureCount()),
                                                   num(h.pictureIndex() + 1), QString()}));
        painter.drawText(655, 85, h.pictureName());
    } else {
        painter.drawText(5, 40, fill(lanStr(218), {num(h.pictureCamera() + 1), name}));
        painter.drawText(705, 40,
                         tr("%1图片数 %2 / %3")
                             .arg(gSource == 3 ? QStringLiteral("OK") : QStringLiteral("NG"))
                             .arg(h.pictureIndex() + 1)
                             .arg(h.pictureCount()));
        painter.drawText(1205, 40, h.pictureName());
    }
}

void CammerWidget::paintRecentNg(QPainter& painter)
{
    const CammerViewHost& h = host();
    const int d = h.editDetect();
    fillPaintBufferFromDisplay();
    if (!zoomIsIdentity())
        clearView(painter);
    painter.save();
    applyZoom(painter);
    painter.drawImage(QRect(0, 0, width(), height()), paintImage);
    painter.restore();

    QString state;
    if (d >= 0 && d < 8 && resampleRequest_[d]) {
        painter.setPen(Qt::cyan);
        state = lanStr(310);
    } else if (h.runState() == 3) {
        painter.setPen(Qt::red);
        state = lanStr(311);
    } else {
        painter.setPen(Qt::green);
        state = lanStr(312);
    }
    const QString name = viewcaptions::detectName(d, liveSettings().sysFun);
    painter.setFont(textFont(35));
    painter.drawText(5, 40, fill(lanStr(313), {num(cameraIndex + 1), name, state}));
    painter.setPen(Qt::green);
    const int shown = d >= 0 && d < 8 ? std::min(ngImageCount[d], kRecentFrames) : 0;
    painter.drawText(700, 40, fill(lanStr(314), {name, num(ringPosition + 1), num(shown)}));
    if (d >= 0 && d < 8 && ringPosition >= 0 && ringPosition < kRecentFrames)
        painter.drawText(5, 80, recentCaptions[d][ringPosition]);
}

void CammerWidget::paintLiveAndTemplate(QPainter& painter)
{
    const CammerViewHost& h = host();
    if (cameraIndex >= h.numCamera()) {
        clearView(painter);
        return;
    }
    const WizardPara& st = liveSettings();
    const bool tpl = gSource == 0;
    const CammerSingleton* set = tpl ? editSet.get() : savedSet.get();
    const int d = tpl ? h.editDetect() : h.curDetect();
    if (!set || d < 0 || d >= 8)
        return;
    const int n = std::max(0, std::min(set->roiCount[d], CAMMER_ROIS));
    const bool smooth = smoothScaling();
    const bool shownAlone = h.shownView() == cameraIndex;
    const int screen = screenStateNow();
    if (shownAlone && !zoomIsIdentity())
        clearView(painter); // the panned frame leaves parts of the view free
    const ShownResults res = shownResults();
    const std::vector<unsigned char>& failPoints = res.failMask;
    const bool notice = isSimulated_ && (gSource == -1 || gSource == 1);

    // Marks go into the pixel buffer; they never accumulate, the buffer is
    // refilled on every paint that writes any. Without marks the frame is
    // drawn straight from the display buffer.
    const bool failShown = viewmarks::failurePointsShown(screen, gSource, blinkPhase, res.passed,
                                                         h.showTimerActive())
        && failPoints.size() >= static_cast<size_t>(pixelCount);
    const bool ignoreShown = viewmarks::ignorePointsShown(screen, gSource)
        && ignoreMask[d].size() >= static_cast<size_t>(pixelCount);
    const bool previewShown = testPreview && curRoi >= 0 && curRoi < n
        && failPoints.size() >= static_cast<size_t>(pixelCount);
    bool anyFailed = false;
    for (int i = 0; failShown && i < n && !anyFailed; ++i)
        anyFailed = !res.roiOK[d][i];
    const bool marked = ((failShown && anyFailed) || (ignoreShown && n > 0) || previewShown) && ensurePaintBuffer();
    auto* pixels = reinterpret_cast<std::uint32_t*>(paintBuffer.data());
    if (res.passed)
        dropShownTemplate();
    const QImage blinkTemplate = viewmarks::templateInsteadOfFrame(st.isShowSwitch != 0, res.passed, screen, gSource,
                                                                   blinkPhase)
        ? templateImage(d)
        : QImage();
    const bool templateShown = !blinkTemplate.isNull();
    // The no-camera notice lies between the frame and its marks: the marks
    // then go into a layer of their own, transparent elsewhere.
    const bool markLayer = marked && notice && !templateShown;
    const std::uint32_t opaque = markLayer ? 0xFF000000u : 0u;
    if (markLayer)
        std::fill(paintBuffer.begin(), paintBuffer.end(), 0);
    else if (marked)
        fillPaintBufferFromDisplay();

    if (shownAlone) {
        painter.save();
        applyZoom(painter);
    }
    if (marked) {
        QRect r;
        for (int i = 0; i < n && (failShown || ignoreShown); ++i) {
            bool known = false;
            const QRect ri = viewmarks::roiImageRect(*set, d, i, &known);
            if (known)
                r = ri;
            if (failShown && !res.roiOK[d][i])
                viewmarks::markMasked(pixels, imageWidth, imageHeight, failPoints.data(), r, viewmarks::kRed | opaque);
            if (ignoreShown)
                viewmarks::markMasked(pixels, imageWidth, imageHeight, ignoreMask[d].data(), r,
                                      viewmarks::kYellow | opaque);
        }
        if (previewShown) {
            bool known = false;
            const QRect r = viewmarks::roiImageRect(*set, d, curRoi, &known);
            if (known)
                viewmarks::markMasked(pixels, imageWidth, imageHeight, failPoints.data(), r, viewmarks::kCyan | opaque);
        }
    }

    if (templateShown)
        paintFrame(painter, blinkTemplate, smooth);
    else if (marked && !markLayer)
        paintFrame(painter, paintImage, smooth);
    else
        paintShownFrame(painter, smooth);
    if (notice)
        paintNoCameraNotice(painter);
    if (markLayer) {
        const QImage layer(paintBuffer.data(), imageWidth, imageHeight, imageWidth * 4, QImage::Format_ARGB32);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, width(), height()), layer);
        painter.restore();
    }

    QString headerCaption;
    if (viewmarks::resultAndRoisShown(screen, gSource)) {
        if (viewmarks::bigResultShown(screen, gSource)) {
            painter.save();
            painter.scale(winSW, winSH);
            painter.setFont(textFont(100));
            painter.setPen(res.passed ? Qt::green : Qt::red);
            painter.drawText(5, 200, res.passed ? QStringLiteral("OK") : QStringLiteral("NG"));
            painter.restore();
        }
        painter.setFont(textFont(30));
        if (screen == 0)
            painter.setPen(Qt::darkBlue);
        if (tpl) {
            const int hh = height();
            painter.setPen(Qt::blue);
            drawFittedLeftCentred(painter, QRect(QPoint(10, hh - 90), QPoint(159, hh - 61)),
                                  QStringLiteral("%1 :").arg(lanStr(22)));
            painter.fillRect(QRect(QPoint(160, hh - 90), QPoint(189, hh - 61)), Qt::blue);
            if (st.isShowAll == 0)
                drawLeftCentred(painter, QRect(QPoint(205, hh - 90), QPoint(354, hh - 61)), num(st.defect_minWH));
            const QColor salmon(QStringLiteral("#E9967A"));
            painter.setPen(salmon);
            drawFittedLeftCentred(painter, QRect(QPoint(10, hh - 45), QPoint(159, hh - 16)),
                                  QStringLiteral("%1 :").arg(lanStr(24)));
            painter.fillRect(QRect(QPoint(160, hh - 45), QPoint(189, hh - 16)), salmon);
            if (st.isShowAll == 0)
                drawLeftCentred(painter, QRect(QPoint(205, hh - 45), QPoint(354, hh - 16)), num(st.defect_areaMin));
        }
        paintRoiOverlay(painter, *set, d, &headerCaption);
    }
    if (shownAlone)
        painter.restore();
    paintHeader(painter, d, headerCaption);
    paintRubberBands(painter);
}

// Everything the ROI loop's picture depends on, as bytes: while it is the
// same, the outlines and captions drawn last time are drawn again as one
// picture instead of ROI by ROI (a live view repaints them with every frame).
QByteArray CammerWidget::roiOverlayKey(const QTransform& t, const QFont& font, const CammerSingleton& set, int d) const
{
    const CammerViewHost& h = host();
    const WizardPara& st = liveSettings();
    QByteArray k;
    k.reserve(4096);
    auto put = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
    const int n = std::max(0, std::min(set.roiCount[d], CAMMER_ROIS));
    put(&set);
    put(d);
    put(n);
    put(gSource);
    put(gLan);
    put(screenStateNow());
    put(h.drawShape());
    put(h.freeHand());
    const ShownResults res = shownResults();
    put(res.passed);
    put(curRoi);
    put(moveMode);
    put(nudgeObject);
    put(st.isShowAll);
    put(st.defect_areaMin);
    put(st.defect_minWH);
    put(st.isContinueDraw);
    put(imageSW);
    put(imageSH);
    put(showSW);
    put(showSH);
    put(winSW);
    put(winSH);
    put(width());
    put(height());
    put(t.m11());
    put(t.m22());
    put(t.dx());
    put(t.dy());
    k.append(font.toString().toUtf8());
    for (int r = 0; r < n; ++r) {
        put(set.shapeKind[d][r]);
        put(set.funcType[d][r]);
        put(set.paramA[d][r]);
        put(set.paramB[d][r]);
        put(set.paramC[d][r]);
        put(set.paramD[d][r]);
        put(res.roiOK[d][r]);
        put(res.roiValue[d][r]);
        switch (set.shapeKind[d][r]) {
        case ROI_KIND_RECT:
            put(set.rects[d][r]);
            break;
        case ROI_KIND_CIRCLE:
            put(set.circles[d][r]);
            break;
        case ROI_KIND_POLYGON: {
            const RePolygon& poly = set.polygon(d, r);
            const int count = std::max(0, std::min(poly.count, MAX_POLYGON_POINTS));
            put(count);
            put(poly.imageRect);
            put(poly.selected);
            put(poly.hand);
            put(poly.node);
            k.append(reinterpret_cast<const char*>(poly.points), static_cast<int>(sizeof(QPoint)) * count);
            break;
        }
        default:
            break;
        }
    }
    return k;
}

void CammerWidget::paintRoiOverlay(QPainter& painter, const CammerSingleton& set, int d, QString* headerCaption)
{
    if (set.roiCount[d] <= 0) {
        m_overlayKey.clear();
        return;
    }
    const QByteArray key = roiOverlayKey(painter.worldTransform(), painter.font(), set, d);
    if (key != m_overlayKey || m_overlay.size() != size()) {
        if (gSource != 0)
            adoptResultOverlay(key, painter.worldTransform(), painter.font(), set, d);
        else
            renderTemplateOverlay(painter, set, d);
        m_overlayKey = key;
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(0, 0, m_overlay);
    painter.restore();
    if (!m_overlayCaption.isEmpty())
        *headerCaption = m_overlayCaption;
}

// The template page's ROIs follow the editor (selection, handles, size
// marks): drawn here, on the GUI thread.
void CammerWidget::renderTemplateOverlay(QPainter& painter, const CammerSingleton& set, int d)
{
    if (m_overlay.size() != size() || m_overlay.format() != QImage::Format_ARGB32_Premultiplied)
        m_overlay = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_overlay.fill(Qt::transparent);
    QPainter op(&m_overlay);
    op.setWorldTransform(painter.worldTransform());
    op.setFont(painter.font());
    op.setPen(painter.pen());
    m_overlayCaption.clear();
    paintRoiLoop(op, set, d, &m_overlayCaption);
}

// The picture prepared with the result when it is the one asked for (waiting
// for its worker if need be), else drawn here.
void CammerWidget::adoptResultOverlay(const QByteArray& key, const QTransform& world, const QFont& font,
                                      const CammerSingleton& set, int d)
{
    roioverlay::Picture picture;
    if (m_pendingOverlay.valid() && m_pendingOverlayKey == key)
        picture = m_pendingOverlay.get();
    else
        picture = roioverlay::render(resultOverlayJob(key, world, font, set, d));
    m_pendingOverlay = std::shared_future<roioverlay::Picture>();
    m_pendingOverlayKey.clear();
    m_overlay = picture.image;
    m_overlayCaption.clear();
}

// What the result view's ROI loop draws (paintRoiLoop off the template page),
// copied out of the store and the results.
roioverlay::Job CammerWidget::resultOverlayJob(const QByteArray& key, const QTransform& world, const QFont& font,
                                               const CammerSingleton& set, int d) const
{
    roioverlay::Job job;
    job.key = key;
    job.size = size();
    job.world = world;
    job.font = font;
    job.showSW = showSW;
    job.showSH = showSH;
    job.winSW = winSW;
    job.winSH = winSH;
    const WizardPara& st = liveSettings();
    const int n = std::max(0, std::min(set.roiCount[d], CAMMER_ROIS));
    const int screen = screenStateNow();
    const ShownResults res = shownResults();
    job.items.reserve(static_cast<size_t>(n));
    QPoint anchor(5, 85);
    for (int r = 0; r < n; ++r) {
        const int t = set.funcType[d][r];
        if (t == 3)
            continue;
        const int p[4] = {set.paramA[d][r], set.paramB[d][r], set.paramC[d][r], set.paramD[d][r]};
        roioverlay::Item item;
        item.kind = set.shapeKind[d][r];
        item.pen = screen == 0 ? QColor(Qt::darkBlue)
                               : ((res.passed || res.roiOK[d][r]) ? QColor(Qt::green) : QColor(Qt::red));
        if (t == 2)
            item.pen = Qt::yellow;
        switch (item.kind) {
        case ROI_KIND_POLYGON: {
            const RePolygon& poly = set.polygon(d, r);
            const int count = std::max(0, std::min(poly.count, MAX_POLYGON_POINTS));
            item.polygon = QVector<QPoint>(poly.points, poly.points + count);
            item.polygonSelected = poly.IsSelected();
            item.polygonHand = poly.getHand();
            item.polygonNode = poly.node;
            if (count > 0)
                anchor = poly.points[0];
            break;
        }
        case ROI_KIND_CIRCLE:
            item.circle = set.circles[d][r];
            anchor = item.circle.rect.topLeft();
            break;
        case ROI_KIND_RECT:
            item.rect = set.rects[d][r];
            anchor = item.rect.rect.topLeft();
            break;
        default:
            break;
        }
        item.anchor = anchor;
        item.caption = viewcaptions::roiCaption(r + 1, n, viewcaptions::roiLimits(t, p, false, st), res.roiValue[d][r]);
        job.items.push_back(std::move(item));
    }
    return job;
}

// The world transform and font the live and result view paints its ROIs
// with (paintLiveAndTemplate): the zoom of the view shown alone.
QTransform CammerWidget::resultOverlayTransform() const
{
    QTransform t;
    if (host().shownView() == cameraIndex) {
        const CammerViewHost& h = host();
        t.translate(h.zoomOffsetX(), h.zoomOffsetY());
        t.scale(h.zoomScale(), h.zoomScale());
    }
    return t;
}

bool CammerWidget::resultOverlayPending() const
{
    return m_pendingOverlay.valid()
        && m_pendingOverlay.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool CammerWidget::prepareResultOverlay()
{
    if (!isVisible() || gSource == 0 || beingJudged_ || !savedSet || cameraIndex >= host().numCamera()
        || !viewmarks::resultAndRoisShown(screenStateNow(), gSource))
        return false;
    const int d = host().curDetect();
    if (d < 0 || d >= 8 || savedSet->roiCount[d] <= 0)
        return false;
    const QTransform world = resultOverlayTransform();
    const QFont font = textFont(30);
    const QByteArray key = roiOverlayKey(world, font, *savedSet, d);
    if ((key == m_overlayKey && m_overlay.size() == size()) || (m_pendingOverlay.valid() && key == m_pendingOverlayKey))
        return false;
    m_pendingOverlayKey = key;
    m_pendingOverlay = roioverlay::renderLater(resultOverlayJob(key, world, font, *savedSet, d));
    return true;
}

void CammerWidget::paintRoiLoop(QPainter& painter, const CammerSingleton& set, int d, QString* headerCaption)
{
    const CammerViewHost& h = host();
    const WizardPara& st = liveSettings();
    const bool tpl = gSource == 0;
    const int n = std::max(0, std::min(set.roiCount[d], CAMMER_ROIS));
    const bool selected = curRoi != -1;
    const int screen = screenStateNow();
    const ShownResults res = shownResults();
    const QFontMetrics captionMetrics(painter.font());
    int ax = 5, ay = 85;
    for (int r = 0; r < n; ++r) {
        const int t = set.funcType[d][r];
        if (t == 3 && !tpl)
            continue;
        if (tpl && selected && moveMode != 2 && r != curRoi)
            continue;
        const int p[4] = {set.paramA[d][r], set.paramB[d][r], set.paramC[d][r], set.paramD[d][r]};
        const int kind = set.shapeKind[d][r];

        if (tpl && (!selected || r == curRoi)) {
            bool known = false;
            const QRect ir = viewmarks::roiImageRect(set, d, r, &known);
            const int cx = (ir.left() + ir.right()) / 2, cy = (ir.top() + ir.bottom()) / 2;
            const int q = (ir.right() - ir.left()) / 4;
            int b = 0, s = 0;
            if (st.isShowAll == 0) {
                b = st.defect_minWH;
                s = static_cast<int>(std::sqrt(static_cast<double>(std::max(0, st.defect_areaMin))));
            } else if (t == 0) {
                b = p[2];
                s = static_cast<int>(std::sqrt(static_cast<double>(std::max(0, p[1]))));
            } else if (t == 7 || t == 8) {
                b = 2 * p[2] + 1;
            }
            if (known && b != 0) {
                painter.save();
                painter.setPen(Qt::blue);
                drawSquare(painter, viewscale::centredSquare(static_cast<int>((cx - q) * imageSW),
                                                             static_cast<int>(cy * imageSH), b));
                painter.restore();
            }
            if (known && s != 0) {
                painter.save();
                painter.setPen(QColor(QStringLiteral("#E9967A")));
                drawSquare(painter, viewscale::centredSquare(static_cast<int>((cx + q) * imageSW),
                                                             static_cast<int>(cy * imageSH), s));
                painter.restore();
            }
            const int shape = h.drawShape();
            if (known && st.isContinueDraw && selected && r == curRoi
                && (shape == DRAW_SHAPE_RECT || shape == DRAW_SHAPE_CIRCLE
                    || (shape == DRAW_SHAPE_POLYGON && h.freeHand()))) {
                painter.save();
                painter.setPen(Qt::green);
                drawCentred(painter, static_cast<int>(cx * imageSW), static_cast<int>(cy * imageSH), tr("双击结束"));
                painter.restore();
            }
        }

        painter.save();
        painter.scale(showSW, showSH);
        painter.scale(winSW / showSW, winSH / showSH);
        QColor pen = screen == 0 ? QColor(Qt::darkBlue)
                                 : ((res.passed || res.roiOK[d][r]) ? QColor(Qt::green) : QColor(Qt::red));
        if (t == 2)
            pen = Qt::yellow;
        painter.setPen(pen);
        switch (kind) {
        case ROI_KIND_POLYGON: {
            const RePolygon& poly = set.polygon(d, r);
            roioverlay::drawPolygonShape(painter, poly.points, poly.count, poly.IsSelected(), poly.getHand(),
                                         poly.node);
            if (poly.count > 0) {
                ax = poly.points[0].x();
                ay = poly.points[0].y();
            }
            if (tpl && r == curRoi && nudgeObject >= 0 && nudgeObject < poly.count) {
                painter.save();
                QPen cyan(Qt::cyan);
                cyan.setWidth(2);
                painter.setPen(cyan);
                const QPoint v = poly.points[nudgeObject];
                painter.drawEllipse(QRect(v.x() - 5, v.y() - 5, 10, 10));
                painter.restore();
            }
            break;
        }
        case ROI_KIND_CIRCLE:
            set.circles[d][r].Draw(painter);
            ax = set.circles[d][r].rect.left();
            ay = set.circles[d][r].rect.top();
            break;
        case ROI_KIND_RECT:
            set.rects[d][r].Draw(painter);
            ax = set.rects[d][r].rect.left();
            ay = set.rects[d][r].rect.top();
            break;
        default:
            break;
        }
        painter.setPen(pen);
        const QString caption = viewcaptions::roiCaption(r + 1, n, viewcaptions::roiLimits(t, p, tpl, st),
                                                         res.roiValue[d][r]);
        if (!tpl)
            roioverlay::drawLeftCentred(painter, captionMetrics, QRect(ax, ay - 26, 400, 25), caption);
        else if (selected)
            *headerCaption = caption;
        else
            roioverlay::drawLeftCentred(painter, captionMetrics, QRect(ax, ay - 29, 400, 25), caption);
        painter.restore();
    }
}

void CammerWidget::paintHeader(QPainter& painter, int d, const QString& headerCaption)
{
    const CammerViewHost& h = host();
    const WizardPara& st = liveSettings();
    const bool tpl = gSource == 0;
    painter.save();
    painter.scale(winSW, winSH);

    viewcaptions::HeaderInput in;
    in.source = gSource;
    in.runState = h.runState();
    in.tempAlarm = gisTempAlarm != 0;
    in.recheckPending = h.recheckPending();
    const int slot = (st.sysFun == 1 || st.sysFun == 2) ? (d & 1) : d;
    in.recheckTimes = slot >= 0 && slot < 2 ? st.reCheckTimes[slot] : 0;
    in.recheckLeft = h.recheckLeft(slot);
    in.detectState = detectState;
    const viewcaptions::HeaderState state = viewcaptions::headerState(in);
    painter.setPen(state.pen);
    painter.setFont(textFont(30));
    const QString name = viewcaptions::detectName(d, st.sysFun);
    const QString title = tpl ? tr("%1号相机 %2%3") : lanStr(313);
    // The title, the group name and the counters share the first line: each
    // keeps to its room.
    const int countersX = tpl ? 850 : 750;
    const int groupX = 425;
    const int gap = 15;
    const QString group = st.getCurGroupName();
    const bool groupShown = cameraIndex == 0 && !group.isEmpty() && group != QLatin1String("default");
    drawFittedLine(painter, 5, 40, (groupShown ? groupX : countersX) - 5 - gap,
                   fill(title, {num(cameraIndex + 1), name, state.text}));
    if (groupShown) {
        painter.save();
        painter.setFont(textFont(30));
        painter.setPen(QColor(QStringLiteral("#ff9900")));
        drawFittedLine(painter, groupX, 40, countersX - groupX - gap, viewcaptions::groupCaption(group));
        painter.restore();
    }

    for (int k = 0; k < gDNum && k < 8; ++k) {
        if (!h.delayTimerActive(k))
            continue;
        const QString text = viewcaptions::countdownText(h.remainingDelay(k));
        if (!text.isEmpty()) {
            painter.setFont(textFont(45));
            painter.drawText(5, countdownBaseline(), text);
        }
        break;
    }

    painter.setFont(textFont(30));
    painter.setPen(Qt::green);
    const int cam = std::max(0, std::min(cameraIndex, 7));
    if (tpl) {
        painter.drawText(countersX, 40,
                         fill(lanStr(315), {num(currentTemplateIndex + 1), num(templateCount[d]), headerCaption}));
        if (h.shownView() == cameraIndex && screenStateNow() != 1 && isColor) {
            const quint32 v = h.readout();
            painter.drawText(800, 80, tr("颜色：") + QStringLiteral("%1, %2, %3")
                                                        .arg((v >> 16) & 0xFF)
                                                        .arg((v >> 8) & 0xFF)
                                                        .arg(v & 0xFF));
        }
        painter.drawText(5, 75, gTempTime);
    } else if (st.isNotShowNGCount == 0) {
        // The counts on the disk: a power cut takes back none that was shown.
        const ProductionCounts written = ProductionCounts::written();
        painter.drawText(countersX, 40, fill(lanStr(316), {num(written.failCycle[cam]), num(written.allCycle[cam]),
                                                           num(fps)}));
    } else {
        painter.drawText(countersX, 40, tr("总数 %1      帧率 %2").arg(ProductionCounts::written().allCycle[cam]).arg(fps));
    }
    painter.restore();
}

// The red notice of a simulated camera (the plug-ins' stand-in when no real
// camera answers), centred in screen coordinates.
void CammerWidget::paintNoCameraNotice(QPainter& painter) const
{
    painter.save();
    painter.scale(winSW, winSH);
    QFont f(gFontfamily);
    f.setPointSize(41);
    f.setWeight(QFont::Bold);
    painter.setFont(f);
    painter.setPen(Qt::red);
    const QRectF box(20, 20, width() / winSW - 40, height() / winSH - 40);
    painter.drawText(box, Qt::AlignCenter, tr(" 当前CCD连接失败,\n请检查连线及相机连接!"));
    painter.restore();
}

void CammerWidget::paintRubberBands(QPainter& painter)
{
    if (drawState != Creating)
        return;
    const CammerViewHost& h = host();
    const WizardPara& st = liveSettings();
    painter.save();
    if (h.shownView() == cameraIndex)
        applyZoom(painter);
    QPen pen(Qt::green);
    painter.setPen(pen);
    const int shape = h.drawShape();
    if (shape == DRAW_SHAPE_POLYGON) {
        pen.setWidth(2);
        painter.setPen(pen);
        if (polyCount > 0) {
            if (st.isContinueDraw) {
                if (polyCount > 2 && !h.freeHand()) {
                    int x1 = polyPoints[0].x(), x2 = x1, y1 = polyPoints[0].y(), y2 = y1;
                    for (int i = 1; i < polyCount; ++i) {
                        x1 = std::min(x1, polyPoints[i].x());
                        x2 = std::max(x2, polyPoints[i].x());
                        y1 = std::min(y1, polyPoints[i].y());
                        y2 = std::max(y2, polyPoints[i].y());
                    }
                    drawCentred(painter, (x1 + x2) / 2, (y1 + y2) / 2, tr("双击结束"));
                }
                pen.setColor(Qt::magenta);
                painter.setPen(pen);
            }
            painter.setBrush(Qt::NoBrush);
            if (st.isDrawPolygonOpen == 0)
                painter.drawPolygon(polyPoints, polyCount, Qt::OddEvenFill);
            else
                painter.drawPolyline(polyPoints, polyCount);
            pen.setColor(Qt::cyan);
            painter.setPen(pen);
            painter.drawEllipse(QRect(polyPoints[0].x() - 5, polyPoints[0].y() - 5, 10, 10));
        }
    } else if (shape == DRAW_SHAPE_CIRCLE) {
        rubberCircle.Draw(painter);
    } else if (shape == DRAW_SHAPE_RECT) {
        rubberRect.Draw(painter);
    }
    painter.restore();
}
