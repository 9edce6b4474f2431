#include "cammerwidget.h"

#include "atomicfile.h"
#include "cameramanager.h"
#include "cammersingleton.h"
#include "ignoremask.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "miscfunc.h"
#include "originalpictures.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QPainter>

#include <climits>
#include <cstring>
#include <memory>

namespace {
CammerWidget::RecogniserFactory& recogFactory()
{
    static CammerWidget::RecogniserFactory f;
    return f;
}
std::function<void(CammerWidget*)>& lossHandler()
{
    static std::function<void(CammerWidget*)> f;
    return f;
}
std::function<int()>& screenStateProvider()
{
    static std::function<int()> f;
    return f;
}
std::function<bool()>& settingsVisibleProvider()
{
    static std::function<bool()> f;
    return f;
}
std::function<void(const QString&, const QString&)>& recordSink()
{
    static std::function<void(const QString&, const QString&)> f;
    return f;
}
int gReconnectMs = 1000;
QString& templateRoot()
{
    static QString root = QStringLiteral(".");
    return root;
}
} // namespace

// One source for the main window's screen state: the provider where one is
// installed, else the host.
int CammerWidget::screenStateNow()
{
    return screenStateProvider() ? screenStateProvider()() : viewHost().screenState();
}

ViewRecogniser::~ViewRecogniser() = default;

void CammerWidget::setRecogniserFactory(RecogniserFactory factory) { recogFactory() = std::move(factory); }
void CammerWidget::setLossHandler(std::function<void(CammerWidget*)> h) { lossHandler() = std::move(h); }
void CammerWidget::setScreenStateProvider(std::function<int()> p) { screenStateProvider() = std::move(p); }
void CammerWidget::setSettingsVisibleProvider(std::function<bool()> p) { settingsVisibleProvider() = std::move(p); }
void CammerWidget::setRecordSink(std::function<void(const QString&, const QString&)> s) { recordSink() = std::move(s); }
void CammerWidget::setReconnectIntervalMs(int ms) { gReconnectMs = qMax(1, ms); }
void CammerWidget::setTemplateRoot(const QString& path) { templateRoot() = path; }

QString CammerWidget::cammerFolder(int detect) const
{
    return QStringLiteral("%1/cammer%2%3").arg(templateRoot()).arg(cameraIndex + 1).arg(detect + 1);
}

CammerWidget::CammerWidget(QWidget* parent, int index, _cameraInfo info)
    : QWidget(parent), RoiEditor(this), CammerViewData(index)
{
    setMouseTracking(true);
    // Every paint covers the whole view (cammerpaint.cpp): no background fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hide();
    std::memset(serialNumber, 0, sizeof(serialNumber));
    std::memcpy(serialNumber, info.szSerialNumber, sizeof(serialNumber) - 1);
    pluginType = info.strType;
    isColor = (index >= 0 && index < 8 && gpWPara) ? gpWPara->isColors[index] != 0 : false;

    camera = CameraManager::getInstance()->createCamera(info);
    if (camera)
        CameraOpen();
    if (!isOpen)
        return;

    connect(camera, &CameraInterface::sigCameraLost, this, &CammerWidget::SlotLoss);
    const int kind = camera->CameraKind();
    isInfrared = (kind & CAMERA_KIND_INFRARED_BIT) != 0;
    isSimulated_ = kind == CAMERA_KIND_SIMULATED;

    allocateBuffers();
    buildParamPanel();
    detectOK = 1;
    blinkPhase = 0;
    loadTemplates();
    LoadIgnorePoint();
    createStores();
    savedParams->LoadDtafromDB();
    if (recogFactory())
        recogniser.reset(recogFactory()(this));

    CameraStart();
    initSetting();
    IRCameraUpdateROI();

    blinkTimer = new QTimer(this);
    connect(blinkTimer, &QTimer::timeout, this, &CammerWidget::TimerShowAlarm);
    fpsTimer = new QTimer(this);
    connect(fpsTimer, &QTimer::timeout, this, &CammerWidget::TimerFPS);
    fpsTimer->start(1000);

    softTriggerTimer.setInterval(100);
    softTriggerTimer.setTimerType(Qt::PreciseTimer);
    connect(&softTriggerTimer, &QTimer::timeout, this, [this] {
        if (camera)
            camera->SoftTrigger();
    });
    reconnectTimer.setSingleShot(true);
    connect(&reconnectTimer, &QTimer::timeout, this, &CammerWidget::reconnectAttempt);

    paramSecondPage = false;
    moveMode = 0;
    setCurRoi(-1);
    connect(this, &CammerWidget::sigMouseRelease, this, &CammerWidget::SlotCheckDoubleClicked);
    m_framePaintTimer.setSingleShot(true);
    connect(&m_framePaintTimer, &QTimer::timeout, this, [this] { update(); });
    m_paintClock.start();
}

// The camera object belongs to its plug-in; the view leaves it alone.
CammerWidget::~CammerWidget() = default;

void CammerWidget::allocateBuffers()
{
    const size_t frame = static_cast<size_t>(frameBytes);
    const size_t plane = static_cast<size_t>(pixelCount);
    m_viewFrame.release();
    grabFrame.assign(frame, 0);
    algoFrame.assign(frame, 0);
    m_pulledInJudged = false;
    std::vector<unsigned char>().swap(displayBuffer);
    std::vector<unsigned char>().swap(paintBuffer);
    paintImage = QImage();
    shown = Shown::Grab;
    ++m_shownKey;
    planeBuffer.assign(isColor ? plane : 0, 0);
    failMask.assign(plane, 0);
    // A mask gets its pixels when a point of it is first ignored.
    for (int d = 0; d < CAMMER_DETECTS; ++d)
        clearIgnoreMask(d);
}

int CammerWidget::detectsInUse() const
{
    return qBound(0, liveSettings().sysFun == 3 ? 8 : gDNum, 8);
}

// ---------------------------------------------------------------- templates

std::vector<unsigned char>& CammerWidget::templateSlot(int d, int slot)
{
    return heldTemplateSlot(d, slot, true);
}

std::vector<unsigned char>& CammerWidget::templateSlotToReplace(int d, int slot)
{
    return heldTemplateSlot(d, slot, false);
}

std::vector<unsigned char>& CammerWidget::heldTemplateSlot(int d, int slot, bool keepPixels)
{
    if (templateSource[d].size() < templateImages[d].size())
        templateSource[d].resize(templateImages[d].size(), TemplateHeld);
    std::vector<unsigned char>& v = templateImages[d][static_cast<size_t>(slot)];
    char& source = templateSource[d][static_cast<size_t>(slot)];
    if (v.size() != static_cast<size_t>(frameBytes)
        && (source == TemplateHeld || !keepPixels || !reloadTemplate(d, slot, v)
            || v.size() != static_cast<size_t>(frameBytes)))
        v.assign(static_cast<size_t>(frameBytes), 0);
    source = TemplateHeld;
    dropShownTemplate();
    return v;
}

bool CammerWidget::holdTemplate(int d, int slot)
{
    if (templateHeld(d, slot) || !hasTemplate(d, slot))
        return holdDisplay(templateSlot(d, slot));
    // The display buffer is read by the worker making the view's picture.
    settleViewFrame();
    if (reloadTemplate(d, slot, displayBuffer) && holdDisplay(displayBuffer))
        return true;
    return holdDisplay(templateSlot(d, slot));
}

ViewFileWrite CammerWidget::templateFileWrite(int d, int slot)
{
    ViewFileWrite file;
    file.kind = ViewFileWrite::Template;
    file.path = cammerFolder(d) + QStringLiteral("/template%1.bmp").arg(slot);
    file.name = QStringLiteral("template");
    auto pixels = std::make_shared<const std::vector<unsigned char>>(templateSlot(d, slot));
    file.bytes = static_cast<qint64>(pixels->size());
    const int W = imageWidth, H = imageHeight;
    const bool colour = isColor;
    const QVector<QRgb> palette = host().greyTable();
    file.write = [path = file.path, W, H, colour, pixels, palette](QString* error) {
        return ignoremask::ensureFolderOf(path, error)
            && ignoremask::saveFrame(path, W, H, colour, pixels->data(), palette, error);
    };
    file.refusal = tr("模板文件保存失败：%1").arg(file.path);
    return file;
}

bool CammerWidget::reloadTemplate(int d, int slot, std::vector<unsigned char>& dst) const
{
    const BlinkTemplate::Reader read = templateReader(d, slot);
    return read && read(dst);
}

BlinkTemplate::Reader CammerWidget::templateReader(int d, int slot) const
{
    if (d < 0 || d >= CAMMER_DETECTS || slot < 0 || slot >= static_cast<int>(templateSource[d].size()))
        return {};
    const int w = imageWidth, h = imageHeight;
    const bool colour = isColor;
    switch (templateSource[d][static_cast<size_t>(slot)]) {
    case TemplateFile: {
        const QString path = cammerFolder(d) + QStringLiteral("/template%1.bmp").arg(slot);
        return [path, w, h, colour](std::vector<unsigned char>& dst) {
            return readTemplateFile(path, w, h, colour, dst);
        };
    }
    case TemplateDefault:
        return [w, h, colour](std::vector<unsigned char>& dst) {
            fillDefaultTemplate(w, h, colour, dst);
            return true;
        };
    default:
        return {};
    }
}

void CammerWidget::fillDefaultTemplate(int width, int height, bool colour, std::vector<unsigned char>& t)
{
    const int bpp = colour ? 4 : 1;
    t.assign(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, height)) * bpp, 0);
    const int x0 = width / 4, y0 = height / 4;
    for (int y = y0; y <= 3 * y0 && y < height; ++y)
        for (int x = x0; x <= 3 * x0 && x < width; ++x)
            std::memset(t.data() + (static_cast<size_t>(y) * width + x) * bpp, 0xFF, static_cast<size_t>(bpp));
}

void CammerWidget::dropShownTemplate()
{
    m_blinkTemplate.drop();
}

void CammerWidget::prepareBlinkTemplate(int d)
{
    if (liveSettings().isShowSwitch == 0 || d < 0 || d >= CAMMER_DETECTS || templateHeld(d, 0))
        return;
    m_blinkTemplate.request(d, templateReader(d, 0));
}

bool CammerWidget::loadTemplateFile(const QString& path, std::vector<unsigned char>& dst) const
{
    return readTemplateFile(path, imageWidth, imageHeight, isColor, dst);
}

bool CammerWidget::readTemplateFile(const QString& path, int width, int height, bool colour,
                                    std::vector<unsigned char>& dst)
{
    if (!QFileInfo(path).isFile())
        return false;
    // The size in the file's header is checked before the picture is decoded,
    // so a file of another size never costs the memory of its pixels.
    QImageReader reader(path);
    const QSize declared = reader.size();
    QImage img;
    QString why;
    if (declared.isValid() && declared != QSize(width, height))
        why = QStringLiteral("size %1x%2").arg(declared.width()).arg(declared.height());
    else if (!reader.read(&img) || img.isNull())
        why = QStringLiteral("unreadable");
    else if (img.width() != width || img.height() != height)
        why = QStringLiteral("size %1x%2").arg(img.width()).arg(img.height());
    else if (img.depth() != (colour ? 32 : 8))
        why = QStringLiteral("depth %1").arg(img.depth());
    else if (colour && img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
        why = QStringLiteral("format %1").arg(img.format());
    else if (!colour && img.format() != QImage::Format_Indexed8 && img.format() != QImage::Format_Grayscale8)
        why = QStringLiteral("format %1").arg(img.format());
    if (!why.isEmpty()) {
        qWarning() << "template file ignored:" << path << why;
        return false;
    }
    const int bpl = colour ? width * 4 : width;
    dst.assign(static_cast<size_t>(bpl) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(dst.data() + static_cast<size_t>(y) * bpl, img.constScanLine(y), static_cast<size_t>(bpl));
    return true;
}

void CammerWidget::loadTemplates()
{
    const int n = detectsInUse();
    const int slotTotal = qMax(1, gTempNum);
    dropShownTemplate();
    for (int d = 0; d < 8; ++d) {
        templateImages[d].clear();
        templateSource[d].clear();
        templateUsed[d].clear();
        templateCount[d] = 0;
    }
    if (n < 1) {
        ringPosition = 0;
        return;
    }
    // Each file is read once here to know that it fits; its pixels are read
    // again when a training or the editor needs them.
    for (int d = 0; d < n && d < 8; ++d) {
        resampleRequest_[d] = 0;
        templateImages[d].assign(static_cast<size_t>(slotTotal), std::vector<unsigned char>());
        templateSource[d].assign(static_cast<size_t>(slotTotal), TemplateHeld);
        templateUsed[d].assign(static_cast<size_t>(slotTotal), 0);
        for (int j = 0; j < slotTotal; ++j) {
            const QString path = cammerFolder(d) + QStringLiteral("/template%1.bmp").arg(j);
            std::vector<unsigned char> img;
            if (loadTemplateFile(path, img)) {
                templateSource[d][static_cast<size_t>(j)] = TemplateFile;
                templateUsed[d][static_cast<size_t>(j)] = 1;
                ++templateCount[d];
            }
        }
        if (!templateUsed[d][0]) {
            templateSource[d][0] = TemplateDefault;
            templateUsed[d][0] = 1;
            ++templateCount[d];
        }
        ngImageCount[d] = 0;
        detectHandled_[d] = 0;
    }
    ringPosition = 0;
}

// ---------------------------------------------------------------- camera operations

void CammerWidget::CameraOpen()
{
    if (!camera)
        return;
    camera->SetColorMode(isColor);
    isOpen = camera->Open();
    if (!isOpen) {
        qInfo() << "camera open fail" << "camera NO " << cameraIndex << "camera SN" << serialNumber;
        return;
    }
    isColor = camera->IsColor();
    int w = 0, h = 0;
    camera->GetSize(&w, &h);
    imageWidth = qMax(0, w);
    imageHeight = qMax(0, h);
    isColorCamera = isColor;
    pixelCount = imageWidth * imageHeight;
    if (imageWidth > 0 && imageHeight > 0) {
        showSW = imageSW = static_cast<float>(gShowW) / imageWidth;
        showSH = imageSH = static_cast<float>(gShowH) / imageHeight;
    }
    showScaleX = imageSW;
    showScaleY = imageSH;
    frameBytes = isColor ? pixelCount * 4 : pixelCount;
    initSetting();
}

void CammerWidget::CameraClose()
{
    if (!isOpen)
        return;
    camera->Close();
    isOpen = false;
}

bool CammerWidget::CameraStart()
{
    if (!isOpen)
        return false;
    camera->StartGrab();
    return true;
}

void CammerWidget::CameraStop()
{
    if (isOpen)
        camera->StopGrab();
}

bool CammerWidget::UpdateImage()
{
    if (!beginPull())
        return false;
    const bool fresh = grabPulled();
    endPull(fresh);
    return fresh;
}

bool CammerWidget::grabbableOffThread() const
{
    return camera && camera->property(kGrabOnAnyThread).toBool();
}

// Whether the pull is shown is decided before the grab. A picture still
// being made from the live frame is waited for by the grab, before it
// rewrites the frame: beside the other cameras' grabs.
bool CammerWidget::beginPull()
{
    m_pullShown = false;
    m_pullWaitNs = 0;
    if (!camera || grabFrame.size() < static_cast<size_t>(frameBytes) || frameBytes <= 0)
        return false;
    const WizardPara& p = *gpWPara;
    if (p.sysUsage == 1)
        m_pullShown = screenStateNow() == 2 && p.isTrigContinue == 1;
    else if (p.sysUsage != 0)
        m_pullShown = false;
    else
        m_pullShown = (gSource == -1 || gSource == 1) && !(p.isAlarmStopUpdate && screenStateNow() == 2);
    // A pull that is not shown must not change the picture: the live frame
    // shown until now is kept (once; later pulls find it held).
    if (!m_pullShown && shown == Shown::Grab)
        holdDisplay(pulledFrame());
    return true;
}

bool CammerWidget::grabPulled()
{
    m_pullWaitNs = 0;
    if (m_viewFrame.running()) {
        QElapsedTimer waited;
        waited.start();
        m_viewFrame.waitForScaling();
        m_pullWaitNs = waited.nsecsElapsed();
    }
    return camera->GrabImage(reinterpret_cast<char*>(grabFrame.data()));
}

// Only a new frame, or a view that shows something else, changes the
// picture; the view is painted once its picture is made. A grab without a
// new frame leaves grabFrame as it was: the pulled frame stays where it is.
void CammerWidget::endPull(bool fresh)
{
    settleViewFrame();
    if (fresh)
        m_pulledInJudged = false;
    if (m_pullShown && (fresh || shown != Shown::Grab))
        showPicture(Shown::Grab);
}

void CammerWidget::showPicture(Shown what)
{
    shown = what;
    if (what != Shown::Held)
        std::vector<unsigned char>().swap(displayBuffer);
    ++m_shownKey;
    startViewFrame();
}

void CammerWidget::startViewFrame()
{
    if (shown == Shown::Held || !isVisible() || size().isEmpty())
        return;
    const std::vector<unsigned char>& frame = shownFrame();
    if (frameBytes <= 0 || frame.size() < static_cast<size_t>(frameBytes))
        return;
    ViewFrame::Source source;
    source.pixels = frame.data();
    source.width = imageWidth;
    source.height = imageHeight;
    source.colour = isColor;
    source.smooth = smoothScaling();
    m_viewFrame.start(source, size(), m_shownKey);
}

// The display's rate: a picture that changes faster is painted at most
// this often; a paint for any other reason comes at once.
void CammerWidget::requestFramePaint()
{
    constexpr qint64 kFramePaintMs = 16;
    if (m_viewFrame.key() == m_paintedKey || m_framePaintTimer.isActive())
        return;
    const qint64 wait = kFramePaintMs - (m_paintClock.elapsed() - m_lastPaintMs);
    if (wait <= 0)
        update();
    else
        m_framePaintTimer.start(static_cast<int>(wait));
}

const std::vector<unsigned char>& CammerWidget::shownFrame() const
{
    switch (shown) {
    case Shown::Judged:
        return algoFrame;
    case Shown::Held:
        return displayBuffer;
    case Shown::Grab:
        break;
    }
    return pulledFrame();
}

bool CammerWidget::holdDisplay(const std::vector<unsigned char>& frame)
{
    const size_t bytes = static_cast<size_t>(std::max(0, frameBytes));
    if (bytes == 0 || frame.size() < bytes)
        return false;
    if (&frame != &displayBuffer) {
        // One pass: a new buffer is filled by the copy itself, not zeroed first
        // (eight views hold their judged frames on the detection path).
        if (displayBuffer.size() != bytes)
            displayBuffer.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(bytes));
        else
            std::memcpy(displayBuffer.data(), frame.data(), bytes);
    }
    shown = Shown::Held;
    ++m_shownKey;
    return true;
}

bool CammerWidget::ensurePaintBuffer()
{
    if (pixelCount <= 0)
        return false;
    const size_t bytes = static_cast<size_t>(pixelCount) * 4;
    if (paintBuffer.size() != bytes) {
        paintBuffer.assign(bytes, 0);
        paintImage = QImage(paintBuffer.data(), imageWidth, imageHeight, QImage::Format_RGB32);
    }
    return !paintImage.isNull();
}

// The judged frame is rewritten by the next judgement: a view still showing
// it keeps a copy of its own until then.
void CammerWidget::keepJudgedFrameShown()
{
    settleViewFrame();
    if (shown == Shown::Judged)
        holdDisplay(algoFrame);
}

void CammerWidget::setDetectState(int state)
{
    if (detectState == state)
        return;
    detectState = state;
    update();
}

void CammerWidget::ManualUpdateImage()
{
    if (isOpen && isSimulated_)
        camera->SoftTrigger();
}

void CammerWidget::CameraChangeTrig(bool continuous)
{
    if (isOpen)
        camera->SetExternalTrigger(continuous);
}

void CammerWidget::CameraChangeTrig(CAMERA_TRIG_MODE mode)
{
    if (isOpen)
        camera->SetTriggerMode(mode);
}

void CammerWidget::TimerFPS()
{
    if (!isOpen)
        return;
    const int before = fps;
    camera->GetFPS(&fps);
    if (fps != before)
        update();
}

void CammerWidget::TimerShowAlarm()
{
    if (shownResults().passed) {
        blinkPhase = 0;
        blinkTimer->stop();
    } else if (blinkPhase == 0 || blinkPhase == 1) {
        blinkPhase = 1 - blinkPhase;
    }
    update();
}

// Reconnection is a per-view timer state: two lost cameras retry side by side.
void CammerWidget::SlotLoss()
{
    if (!linkUp_ || !camera)
        return;
    linkUp_ = false;
    if (lossHandler())
        lossHandler()(this);
    camera->OnCameraLost();
    update();
    ++lossCount;
    const QString text = lanStr(655).arg(cameraIndex + 1).arg(lossCount);
    if (recordSink())
        recordSink()(text, QStringLiteral("info"));
    else
        ParameterManager::getInstance()->PostRunRecord({text}, QStringLiteral("info"));
    reconnectTimer.start(gReconnectMs);
}

void CammerWidget::reconnectAttempt()
{
    if (linkUp_)
        return;
    linkUp_ = camera->Reconnect();
    if (!linkUp_) {
        reconnectTimer.start(gReconnectMs);
        return;
    }
    initSetting();
    const WizardPara& p = *gpWPara;
    if (p.isTrigContinue == 1 && p.sysUsage == 1 && screenStateNow() == 2)
        CameraChangeTrig(CAMERA_TRIG_SOFT);
}

// ---------------------------------------------------------------- settings

bool CammerWidget::settingsSource() const
{
    return gpWParaBak && settingsVisibleProvider() && settingsVisibleProvider()();
}

const WizardPara& CammerWidget::source() const
{
    return settingsSource() ? *gpWParaBak : *gpWPara;
}

QJsonObject CammerWidget::cameraSettings() const
{
    const WizardPara& p = *gpWPara;
    const int c = qBound(0, cameraIndex, 7);
    QJsonObject o;
    o.insert(QStringLiteral("exposetime"), p.exposeTime[c]);
    o.insert(QStringLiteral("gain"), p.gain[c]);
    o.insert(QStringLiteral("contrast"), p.contrast[c]);
    o.insert(QStringLiteral("sharp"), p.sharp[c]);
    o.insert(QStringLiteral("gammma"), p.gamma[c]);
    o.insert(QStringLiteral("saturation"), p.saturation[c]);
    o.insert(QStringLiteral("ThreeDNoise"), p.threeDNoise[c]);
    o.insert(QStringLiteral("TwoDNoise"), p.twoDNoise[c]);
    o.insert(QStringLiteral("WDR"), p.isAutoWDR != 0);
    o.insert(QStringLiteral("VMirror"), p.isVMirror[c] != 0);
    o.insert(QStringLiteral("HMirror"), p.isHMirror[c] != 0);
    o.insert(QStringLiteral("sysUsage"), p.sysUsage != 0);
    o.insert(QStringLiteral("speed"), p.speed);
    return o;
}

void CammerWidget::initSetting()
{
    if (isOpen)
        camera->ApplySettings(cameraSettings());
}

#define CW_CAM (qBound(0, cameraIndex, 7))
void CammerWidget::SetExposeTime() { if (isOpen) camera->SetExposeTime(source().exposeTime[CW_CAM]); }
void CammerWidget::SetAdjustPlus() { if (isOpen) camera->SetGain(source().gain[CW_CAM]); }
void CammerWidget::SetSharp() { if (isOpen) camera->SetSharp(source().sharp[CW_CAM]); }
void CammerWidget::SetContrast() { if (isOpen) camera->SetContrast(source().contrast[CW_CAM]); }
void CammerWidget::SetGamma() { if (isOpen) camera->SetGamma(source().gamma[CW_CAM]); }
void CammerWidget::SetSaturation()
{
    if (isOpen)
        camera->SetParam(QVariant(static_cast<double>(source().saturation[CW_CAM])), 11);
}
void CammerWidget::Set3DNoise()
{
    if (isOpen)
        camera->SetParam(QVariant(static_cast<double>(source().threeDNoise[CW_CAM])), 9);
}
void CammerWidget::Set2DNoise()
{
    if (isOpen)
        camera->SetParam(QVariant(static_cast<double>(source().twoDNoise[CW_CAM])), 10);
}
void CammerWidget::SetWDR()
{
    if (!isOpen)
        return;
    camera->StopGrab();
    camera->SetWDR(source().isAutoWDR != 0);
    camera->StartGrab();
}
void CammerWidget::SetHMirror()
{
    if (!isOpen)
        return;
    CameraStop();
    camera->SetHMirror(source().isHMirror[CW_CAM] != 0);
    CameraStart();
}
void CammerWidget::SetVMirror()
{
    if (!isOpen)
        return;
    CameraStop();
    camera->SetVMirror(source().isVMirror[CW_CAM] != 0);
    CameraStart();
}
bool CammerWidget::SetSpeed()
{
    if (!isOpen)
        return false;
    CameraStop();
    camera->SetSpeed(gpWPara->speed);
    return CameraStart();
}
void CammerWidget::SetWB()
{
    if (isOpen && isColor)
        camera->OnceWhiteBalance();
}

void CammerWidget::RestoreDefaultSettings()
{
    if (!isOpen || !gpWParaBak)
        return;
    const int c = CW_CAM;
    WizardPara& bak = *gpWParaBak;
    const WizardPara& live = *gpWPara;
    QJsonObject o;
    o.insert(QStringLiteral("exposeTime"), bak.exposeTime[c]);
    o.insert(QStringLiteral("adjustPlus"), bak.gain[c]);
    o.insert(QStringLiteral("sharp"), bak.sharp[c]);
    o.insert(QStringLiteral("contrast"), bak.contrast[c]);
    o.insert(QStringLiteral("gamma"), bak.gamma[c]);
    o.insert(QStringLiteral("saturation"), live.saturation[c]);
    o.insert(QStringLiteral("ThreeDNoise"), live.threeDNoise[c]);
    o.insert(QStringLiteral("speed"), bak.speed);
    o.insert(QStringLiteral("TwoDNoise"), live.twoDNoise[c]);
    o.insert(QStringLiteral("isHMirror"), bak.isHMirror[c]);
    o.insert(QStringLiteral("isVMirror"), bak.isVMirror[c]);
    o.insert(QStringLiteral("sysUsage"), bak.sysUsage);
    o.insert(QStringLiteral("isWDR"), bak.isAutoWDR);
    camera->GetDefaultSettings(o, cameraIndex);
    // Every entry is read back as an int; a missing or non-numeric one gives 0.
    auto v = [&o](const char* k) {
        const QJsonValue x = o.value(QLatin1String(k));
        if (!x.isDouble())
            return 0;
        const double d = x.toDouble();
        return d >= INT_MIN && d <= INT_MAX ? static_cast<int>(d) : 0;
    };
    bak.exposeTime[c] = v("exposeTime");
    bak.gain[c] = v("adjustPlus");
    bak.sharp[c] = v("sharp");
    bak.contrast[c] = v("contrast");
    bak.gamma[c] = v("gamma");
    bak.saturation[c] = v("saturation");
    bak.threeDNoise[c] = v("ThreeDNoise");
    bak.speed = v("speed");
    bak.twoDNoise[c] = v("TwoDNoise");
    bak.isHMirror[c] = v("isHMirror");
    bak.isVMirror[c] = v("isVMirror");
    bak.sysUsage = v("sysUsage");
    bak.isAutoWDR = v("isWDR");
}
#undef CW_CAM

// The two infrared operations go to the camera whether or not it is open.
void CammerWidget::IRCameraUpdateROI()
{
    if (!camera)
        return;
    QJsonArray rois;
    if (savedParams)
        savedParams->GetAllROIs(rois);
    QJsonObject o;
    o.insert(QStringLiteral("roiInfos"), rois);
    o.insert(QStringLiteral("showAW"), static_cast<double>(imageSW));
    o.insert(QStringLiteral("showAH"), static_cast<double>(imageSH));
    camera->SetParam(QVariant(o), 0);
}

int CammerWidget::IRCameraGetTemperature(int detect, int roi)
{
    if (!camera)
        return 0;
    QJsonObject o;
    o.insert(QStringLiteral("detect"), detect);
    o.insert(QStringLiteral("funcNO"), roi);
    QVariant answer(0);
    camera->GetParam(QVariant(o), answer, 0);
    bool ok = false;
    const int t = answer.toInt(&ok);
    return ok ? t : 0;
}

void CammerWidget::requestUpdate()
{
    update();
}

// ---------------------------------------------------------------- cycle face

int CammerWidget::roiCount(int detect) const
{
    if (!savedParams || detect < 0 || detect >= 8)
        return 0;
    return qBound(0, savedParams->roiCount[detect], 100);
}

bool CammerWidget::roiPassed(int detect, int roi) const
{
    if (detect < 0 || detect >= 8 || roi < 0 || roi >= CAMMER_ROIS)
        return true;
    return roiOK[detect][roi] != 0;
}

// The NG output choice is kept for the ROIs of the product check.
int CammerWidget::roiNgOutput(int, int roi) const
{
    if (!savedParams || roi < 0 || roi >= 100)
        return 0;
    return savedParams->ngGroup[roi] & 3;
}

void CammerWidget::resetResults()
{
    detectOK = 1;
    roisOK = 1;
    auxResultOK = 1;
    std::memset(roiOK, 1, sizeof(roiOK));
    std::memset(roiValue, 0, sizeof(roiValue));
}

bool CammerWidget::detectHandled(int d) const { return d >= 0 && d < 8 && detectHandled_[d]; }
void CammerWidget::setDetectHandled(int d, bool on) { if (d >= 0 && d < 8) detectHandled_[d] = on ? 1 : 0; }
bool CammerWidget::resampleRequest(int d) const { return d >= 0 && d < 8 && resampleRequest_[d]; }
void CammerWidget::setResampleRequest(int d, bool on) { if (d >= 0 && d < 8) resampleRequest_[d] = on ? 1 : 0; }

void CammerWidget::runRecogniser(int detect)
{
    recogniserLock.acquire();
    const QSemaphoreReleaser release(recogniserLock);
    keepJudgedFrameShown();
    gRunDetect = detect;
    if (!recogniser) {
        // Nothing can judge the frame: the detect fails rather than letting
        // the machine go on unchecked.
        static bool logged = false;
        if (!logged) {
            qWarning() << "no recogniser installed: detects fail unjudged";
            logged = true;
        }
        prepareJudgedFrame(false);
        detectOK = roisOK = 0;
        auxResultOK = 1;
        return;
    }
    m_correcting = correctsFrame(detect);
    prepareJudgedFrame(m_correcting);
    judge(detect, false);
    if (passed())
        dropShownTemplate();
}

void CammerWidget::takeRecogniserLock()
{
    while (!recogniserLock.tryAcquire(1, 5))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool CammerWidget::judgeableOffThread() const
{
    return recogniser && !isInfrared;
}

// The recogniser stays taken from here to endJudgement, so that an editor
// commit cannot train it while a worker judges with it.
void CammerWidget::beginJudgement(int detect)
{
    recogniserLock.acquire();
    keepJudgedFrameShown();
    m_correcting = correctsFrame(detect);
    prepareJudgedFrame(m_correcting);
    gRunDetect = detect;
    // The worker rewrites the results from its first step on: what the view
    // shows meanwhile is a copy of them.
    ResultsCopy& c = m_judgingResults;
    c.detectOK = detectOK;
    std::memcpy(c.roiOK, roiOK, sizeof(roiOK));
    std::memcpy(c.roiValue, roiValue, sizeof(roiValue));
    c.failMask = failMask;
    beingJudged_ = true;
    recogniser->openOffThread();
}

CammerWidget::ShownResults CammerWidget::shownResults() const
{
    if (beingJudged_) {
        const ResultsCopy& c = m_judgingResults;
        return ShownResults{c.detectOK != 0, c.roiOK, c.roiValue, c.failMask};
    }
    return ShownResults{detectOK != 0, roiOK, roiValue, failMask};
}

void CammerWidget::judgeOffThread(int detect)
{
    judge(detect, true);
}

void CammerWidget::endJudgement(int)
{
    recogniser->reportOffThread();
    beingJudged_ = false;
    recogniserLock.release();
    if (passed())
        dropShownTemplate();
    prepareResultOverlay();
}

bool CammerWidget::usesCorrectedFrame(int detect) const
{
    if (!savedParams || detect < 0 || detect >= 8)
        return false;
    const int n = qBound(0, savedParams->roiCount[detect], 100);
    for (int r = 0; r < n; ++r) {
        const int type = savedParams->funcType[detect][r];
        if (type != FUNC_IGNORE && type != FUNC_POSITION)
            return true;
    }
    return false;
}

// Without correction the judgement reads the pulled frame as it came: the
// two buffers are swapped instead of copying the frame (a whole frame per
// camera in the way from the delay's end to the results). A correction
// writes algoFrame from grabFrame, so the pulled frame goes back there
// first. A swap moves no pixels: a picture being made from the pulled frame
// reads the same memory, which nothing writes before the next fresh grab.
void CammerWidget::prepareJudgedFrame(bool corrected)
{
    const bool swappable = algoFrame.size() == grabFrame.size() && !grabFrame.empty();
    if (corrected) {
        if (m_pulledInJudged) {
            algoFrame.swap(grabFrame);
            m_pulledInJudged = false;
        }
    } else if (!m_pulledInJudged && swappable) {
        algoFrame.swap(grabFrame);
        m_pulledInJudged = true;
    } else if (!m_pulledInJudged && algoFrame.size() >= grabFrame.size() && !grabFrame.empty()) {
        std::memcpy(algoFrame.data(), grabFrame.data(), grabFrame.size());
    }
}

bool CammerWidget::correctsFrame(int detect) const
{
    return usesCorrectedFrame(detect) && recogniser->correctsPosition(detect);
}

void CammerWidget::judge(int detect, bool offThread)
{
    if (offThread) {
        recogniser->runOffThread(detect, m_correcting);
    } else {
        if (m_correcting)
            recogniser->ShapeMatch();
        recogniser->Run(detect);
    }
}

void CammerWidget::showFrame(bool judged)
{
    // While the editor shows a template, the recent NG frames or stored
    // pictures, the view keeps showing it: the cycle's frame is shown once
    // the live picture is back (by the next pull).
    if (gSource != -1 && gSource != 1)
        return;
    const std::vector<unsigned char>& src = judged ? algoFrame : pulledFrame();
    if (src.size() >= static_cast<size_t>(frameBytes) && frameBytes > 0)
        showPicture(judged ? Shown::Judged : Shown::Grab);
}

void CammerWidget::pushRecentNg(int detect, const QString& caption)
{
    if (detect < 0 || detect >= 8 || frameBytes <= 0)
        return;
    const int slot = ngImageCount[detect] % kRecentFrames;
    recentFrames[detect][slot].assign(algoFrame.begin(), algoFrame.begin() + frameBytes);
    recentCaptions[detect][slot] = caption;
    ++ngImageCount[detect];
}

QImage CammerWidget::frameImage(const std::vector<unsigned char>& frame) const
{
    if (frameBytes <= 0 || frame.size() < static_cast<size_t>(frameBytes))
        return QImage();
    if (isColor)
        return QImage(frame.data(), imageWidth, imageHeight, imageWidth * 4, QImage::Format_RGB32).copy();
    QImage img(frame.data(), imageWidth, imageHeight, imageWidth, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    img.setColorTable(grey);
    return img.copy();
}

// True once the picture is handed over to its writer.
bool CammerWidget::saveOriginal(const QString& path)
{
    const QImage img = frameImage(pulledFrame());
    if (img.isNull())
        return false;
    // Written whole or not at all: a power cut or a reader in the middle of
    // the write never meets half a picture.
    return OriginalPictures::instance().post(img.sizeInBytes(), [img, path] {
        QString error = path;
        if (AtomicFile::makeFolder(QFileInfo(path).path()) && writeImageFile(path, img, "BMP", &error))
            return;
        qWarning().noquote() << "save mode: original picture not written:" << error;
    });
}

void CammerWidget::saveReTrainImage(int detect)
{
    recogniserLock.acquire();
    const QSemaphoreReleaser release(recogniserLock);
    SaveReTrainImage(detect);
}
void CammerWidget::saveFailImage(int detect, int slot) { SaveFailImage(detect, slot); }
void CammerWidget::updateFailImage(int detect, int slot) { UpdateFailImage(detect, slot); }

void CammerWidget::startBlink()
{
    if (blinkTimer)
        blinkTimer->start(1000);
    // The first blink shows the template a second from now: its read starts
    // now, off the GUI thread.
    prepareBlinkTemplate(host().curDetect());
}

void CammerWidget::setTriggerMode(int mode)
{
    CameraChangeTrig(mode == 1 ? CAMERA_TRIG_SOFT : CAMERA_TRIG_EXTERNAL);
}

void CammerWidget::setSoftTrigger(bool on)
{
    if (on)
        softTriggerTimer.start();
    else
        softTriggerTimer.stop();
}

// The delay countdown: below the template's date on the template page, at
// the date's place elsewhere.
int CammerWidget::countdownBaseline() const
{
    return gSource == 0 ? 125 : 90;
}

void CammerWidget::repaintCountdown()
{
    update(QRect(static_cast<int>(5 * winSW), static_cast<int>((countdownBaseline() - 40) * winSH), 130, 45));
}
