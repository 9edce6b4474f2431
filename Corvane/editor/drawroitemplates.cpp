// The editor panel's image sources, the stored-picture browser and the
// template slots and files. Template files are written and removed by the
// editor's store thread (storeFile, removeTemplateFile): the slots in memory
// change at once, and the training reads them from there.

#include "drawroiwidget.h"

#include "cammerwidget.h"
#include "commonWidget.h"
#include "controlport.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "miscfunc.h"
#include "mouldcycle.h"
#include "templatestore.h"
#include "wizardpara.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

namespace {

size_t frameBytesOf(const CammerWidget* v)
{
    return static_cast<size_t>(std::max(0, v->frameBytes));
}

bool validSlot(const CammerWidget* v, int d, int slot)
{
    return d >= 0 && d < CAMMER_DETECTS && slot >= 0 && slot < static_cast<int>(v->templateImages[d].size())
        && slot < static_cast<int>(v->templateUsed[d].size());
}

} // namespace

// ---------------------------------------------------------------- image sources

void DrawROIWidget::SlotChangeSource(int s)
{
    const int previous = gSource;
    m_leftSide = false;
    gSource = s;
    host().setCopyArea(false);
    if (screenState() == 2) {
        if (s == SourceTemplate && !allowed(0x204)) {
            // Without the right to adjust areas nothing becomes editable: back
            // to the page shown before, or to the alarm page.
            const int back = previous > SourceTemplate ? previous : SourceLive;
            gSource = back;
            {
                const QSignalBlocker block(m_sourceCombo);
                m_sourceCombo->setCurrentIndex(back);
            }
            if (back != previous)
                SlotChangeSource(back);
            return;
        }
        if (s != SourceLive && m_s.io) {
            m_s.io->setOut(2, false);
            m_s.io->flashOut();
        }
    }
    for (CammerWidget* v : m_views) {
        v->currentTemplateIndex = 0;
        v->DeselectROI();
        v->ShowHideROIPara();
    }
    const int n = m_views.size();
    const int c = currentCamera();
    const bool inRange = s == SourceLive ? (c >= 0 && c <= n) : (c >= 0 && c < n);
    if (!inRange)
        setCurrentCamera(0);
    {
        const QSignalBlocker block(m_cameraCombo);
        m_cameraCombo->setCurrentIndex(currentCamera());
    }
    window().setIoStatusVisible(s != SourceTemplate);
    m_side->setChecked(false);
    m_previous->setText(lanStr(59));
    m_next->setText(lanStr(62));
    window().showhideHelp(false);
    window().MScaleSetToMin();
    switch (s) {
    case SourceTemplate: sourceTemplatePage(); break;
    case SourceLive: sourceLivePage(); break;
    case SourceRecentNg: sourceRecentNgPage(); break;
    case SourceOk:
    case SourceNg: sourcePicturesPage(s); break;
    default: break;
    }
    SlotChangePage();
}

void DrawROIWidget::showTemplate(CammerWidget* v, int d, int slot)
{
    if (!validSlot(v, d, slot))
        return;
    // The preview converts its own ROI from the template it measures: the
    // shared plane buffer is the judgement's, which runs on the workers.
    v->holdTemplate(d, slot);
    GetTempTIme(v->cameraIndex, d, slot);
}

void DrawROIWidget::sourceTemplatePage()
{
    m_drawRect->setText(lanStr(49));
    m_drawCircle->setText(lanStr(51));
    m_drawPolygon->setText(lanStr(53));
    m_drawHand->setText(lanStr(104));
    m_previous->setText(lanStr(559));
    m_next->setText(lanStr(560));
    host().setDrawShape(DRAW_SHAPE_NONE);
    setCheckable();
    if (m_reloadOnTemplate) {
        m_reloadOnTemplate = false;
        for (CammerWidget* v : m_views) {
            if (v->savedSet && v->editSet)
                *v->editSet = *v->savedSet;
            v->BackMask();
        }
    }
    CammerWidget* v = currentView();
    if (!v)
        return;
    const int d = editDetect();
    showTemplate(v, d, v->currentTemplateIndex);
    v->updateSyncROIText(d);
    v->update();
}

void DrawROIWidget::sourceLivePage()
{
    if (screenState() != 2)
        return;
    const WizardPara& s = liveSettings();
    const int d = alarmDetect();
    const bool keepJudged = s.isAlarmStopUpdate && !s.isNG1OK2
        && ((d == 0 && !s.isNG0Pulse) || (d == 1 && !s.isNG1Pulse));
    for (CammerWidget* v : m_views) {
        v->blinkPhase = 0;
        if (keepJudged)
            v->holdDisplay(v->judgedFrame);
    }
}

void DrawROIWidget::sourceRecentNgPage()
{
    CammerWidget* v = currentView();
    if (!v)
        return;
    v->ringPosition = 0;
    v->holdDisplay(v->recentFrames[editDetect()][0]);
    v->update();
}

void DrawROIWidget::sourcePicturesPage(int s)
{
    m_pictureKind = s == SourceOk ? 1 : 0;
    m_pictureIndex = 0;
    const int c = m_cameraCombo->currentIndex(), d = m_detectCombo->currentIndex();
    m_pictureCamera = c >= 0 && c < m_views.size() ? c : 0;
    m_pictureDetect = d >= 0 && d < gDNum ? d : 0;
    m_pictureFolder = window().alarmDir(m_pictureCamera, m_pictureDetect, m_pictureKind);
    m_pictureList = templatestore::pictureList(m_pictureFolder);
    LoadPic();
    {
        const QSignalBlocker block(m_rangeCombo);
        m_rangeCombo->clear();
        m_rangeCombo->addItems(templatestore::rangeItems(m_pictureList.size()));
        m_rangeCombo->setCurrentIndex(0);
    }
    repaintCurrent();
}

void DrawROIWidget::LoadPic()
{
    const int c = m_cameraCombo->currentIndex(), d = m_detectCombo->currentIndex();
    m_pictureCamera = c >= 0 && c < m_views.size() ? c : 0;
    m_pictureDetect = d >= 0 && d < gDNum ? d : 0;
    if (m_pictureList.isEmpty()) {
        m_pictureIndex = 0;
        m_pictureName.clear();
        m_picture = QImage();
    } else {
        m_pictureIndex = std::max(0, std::min(m_pictureIndex, m_pictureList.size() - 1));
        const QString entry = m_pictureList[m_pictureIndex];
        m_pictureName = entry.left(entry.size() - 4);
        const QString folder = window().alarmDir(m_pictureCamera, m_pictureDetect, m_pictureKind);
        m_picture = QImage(QDir(folder).absoluteFilePath(entry));
    }
    pushPictureState();
}

void DrawROIWidget::SlotChangeRange(int block)
{
    CammerWidget* v = currentView();
    if (!v || v->currentTemplateIndex < 0 || v->currentTemplateIndex >= gTempNum || editDetect() >= gDNum)
        return;
    m_pictureIndex = block * 100;
    LoadPic();
    v->update();
}

void DrawROIWidget::GetTempTIme(int camera, int detect, int slot)
{
    if (camera < 0 || camera >= m_views.size())
        return;
    gTempTime = templatestore::fileTime(m_views[camera]->cammerFolder(detect) + QStringLiteral("/template%1.bmp").arg(slot));
}

// ---------------------------------------------------------------- Previous / Next

void DrawROIWidget::SlotTempLast()
{
    stepSource(false);
}

void DrawROIWidget::SlotTempNext()
{
    stepSource(true);
}

void DrawROIWidget::stepSource(bool forward)
{
    CammerWidget* v = currentView();
    if (!v || v->currentTemplateIndex < 0 || v->currentTemplateIndex >= gTempNum || editDetect() >= gDNum)
        return;
    const int d = editDetect();
    switch (gSource) {
    case SourceRecentNg:
        v->ringPosition = forward ? templatestore::ringNext(v->ngImageCount[d], v->ringPosition)
                                  : templatestore::ringPrevious(v->ngImageCount[d], v->ringPosition);
        v->holdDisplay(v->recentFrames[d][v->ringPosition]);
        break;
    case SourceOk:
    case SourceNg: {
        if (m_pictureList.isEmpty())
            return;
        const int block = m_rangeCombo->currentIndex();
        m_pictureIndex = forward ? templatestore::pictureNext(m_pictureIndex, block, m_pictureList.size())
                                 : templatestore::picturePrevious(m_pictureIndex, block, m_pictureList.size());
        LoadPic();
        break;
    }
    case SourceTemplate:
        v->currentTemplateIndex = templatestore::templateStep(v->templateUsed[d], v->currentTemplateIndex, forward);
        showTemplate(v, d, v->currentTemplateIndex);
        break;
    default:
        break;
    }
    v->update();
}

// ---------------------------------------------------------------- deleting templates

void DrawROIWidget::SlotTempDeleteCur()
{
    CammerWidget* v = currentView();
    if (!v)
        return;
    if (v->currentTemplateIndex == 0) {
        warn(lanStr(68));
        return;
    }
    if (!ask(lanStr(69)))
        return;
    v = currentView();
    const int d = editDetect();
    const int slot = v ? v->currentTemplateIndex : -1;
    if (!v || !validSlot(v, d, slot))
        return;
    if (v->templateUsed[d][static_cast<size_t>(slot)]) {
        v->templateUsed[d][static_cast<size_t>(slot)] = 0;
        v->templateCount[d] = std::max(0, v->templateCount[d] - 1);
    }
    setRetrainMark(v->cameraIndex);
    removeTemplateFile(v->cammerFolder(d) + QStringLiteral("/template%1.bmp").arg(slot));
    SlotTempNext();
    record(lanStr(70).arg(v->cameraIndex + 1).arg(slot + 1), QStringLiteral("operate"));
}

void DrawROIWidget::SlotTempDeleteAll()
{
    const bool all = !liveSettings().isSeparateSampling || !singleCameraShown();
    QJsonArray cameras, detects;
    for (int i = 0; i < m_views.size(); ++i) {
        if (!all && i != currentCamera())
            continue;
        CammerWidget* v = m_views[i];
        for (int j = 0; j < gDNum && j < CAMMER_DETECTS; ++j) {
            v->templateCount[j] = 1;
            v->currentTemplateIndex = 0;
            setRetrainMark(i);
            for (size_t k = 1; k < v->templateUsed[j].size(); ++k)
                v->templateUsed[j][k] = 0;
            removeTemplateFiles(v->cammerFolder(j));
            cameras.append(i);
            detects.append(j);
        }
    }
    if (m_s.platform)
        m_s.platform->syncTempList(QJsonObject{{QStringLiteral("camera"), cameras}, {QStringLiteral("detect"), detects}});
    record(lanStr(71), QStringLiteral("run"));
}

// ---------------------------------------------------------------- adding templates

void DrawROIWidget::SlotAddTemp()
{
    if (deferred([this] { SlotAddTemp(); }))
        return;
    const WizardPara& s = liveSettings();
    const bool alarm = screenState() == 2;
    if (alarm && gSource == SourceLive) {
        if (!s.isAddAllCameraTemp && (!singleCameraShown() || currentView()->passed())) {
            tell(lanStr(107));
            return;
        }
        if (s.isSafeDoorDealAlarm && !gisSafeDoorOpen) {
            tell(lanStr(195));
            return;
        }
    }
    if (gTempNum < 2) {
        tell(lanStr(258));
        return;
    }
    if (!allowed(0x102))
        return;
    const int detect = alarm && gSource == SourceLive ? alarmDetect() : editDetect();
    if (!s.isPswUsed && !ask(lanStr(108)))
        return;
    const int n = m_views.size();
    const int c = currentCamera();
    if (c < 0 || c > n)
        return;
    const bool accepted = alarm ? (gSource == SourceLive || gSource == SourceRecentNg)
                                : (screenState() == 3 && gSource == SourceRecentNg);
    if (!accepted)
        return;
    const bool live = gSource == SourceLive;
    QList<CammerWidget*> affected;
    if (c == n)
        affected = m_views;
    else
        affected << m_views[c];
    for (CammerWidget* v : affected)
        AddTemp(v->cameraIndex, detect);
    if (!live)
        return;
    for (CammerWidget* v : affected)
        setAllRoisPassed(v, detect);
    SlotSaveData();
    if (m_s.cycle) {
        m_s.cycle->clearFlag = 1;
        m_s.cycle->CheckNG(true);
    }
    if (c < n) {
        if (screenState() != 2) {
            gSource = SourceNone;
            return;
        }
        moveToNextFailedCamera(c);
    }
    if (screenState() != 2)
        gSource = SourceNone;
}

void DrawROIWidget::AddTemp(int camera, int detect)
{
    if (camera < 0 || camera >= m_views.size() || detect < 0 || detect >= CAMMER_DETECTS)
        return;
    CammerWidget* v = m_views[camera];
    const bool recent = gSource == SourceRecentNg;
    if (!recent && v->passed())
        return;
    if (v->templateUsed[detect].empty() || v->templateImages[detect].empty())
        return;
    const size_t bytes = frameBytesOf(v);
    const std::vector<unsigned char>& source =
        recent ? v->recentFrames[editDetect()][std::max(0, std::min(v->ringPosition, CammerWidget::kRecentFrames - 1))]
               : v->judgedFrame;
    if (bytes == 0 || source.size() < bytes) {
        qWarning() << "camera" << camera + 1 << "detect" << detect + 1 << ": no picture to add as a template";
        return;
    }
    // the slot
    int slot = -1;
    const int slotTotal = std::min<int>(gTempNum, static_cast<int>(v->templateUsed[detect].size()));
    const bool full = v->templateCount[detect] >= gTempNum;
    if (!full) {
        for (int k = 1; k < slotTotal && slot < 0; ++k)
            if (!v->templateUsed[detect][static_cast<size_t>(k)])
                slot = k;
    } else {
        const templatestore::FullStoreChoice choice =
            templatestore::fullStoreSlot(v->cammerFolder(detect), gTempNum, pendingFiles());
        if (!choice.staleFile.isEmpty())
            removeTemplateFile(choice.staleFile);
        slot = choice.slot;
    }
    // template 0 is never replaced
    if (slot < 1 || slot >= slotTotal)
        return;
    if (!full) {
        v->templateUsed[detect][static_cast<size_t>(slot)] = 1;
        ++v->templateCount[detect];
    }
    std::memcpy(v->templateSlotToReplace(detect, slot).data(), source.data(), bytes);
    // trained from memory at once; the file follows on the store thread
    storeFile(v->templateFileWrite(detect, slot));
    if (recent) {
        setRetrainMark(camera);
        return;
    }
    const int d = alarmDetect();
    train({TrainJob{v, {}, {d}}});
    v->setDetectHandled(detect, true);
    if (m_s.cycle && m_s.cycle->imageState[camera][detect] == 3)
        m_s.cycle->imageState[camera][detect] = 5;
    record(lanStr(109).arg(camera + 1), QStringLiteral("operate"));
}

// ---------------------------------------------------------------- shared by the alarm operations

void DrawROIWidget::setAllRoisPassed(CammerWidget* v, int d)
{
    if (d < 0 || d >= CAMMER_DETECTS)
        return;
    std::memset(v->roiOK[d], 1, sizeof(v->roiOK[d]));
    std::memset(v->roiValue[d], 0, sizeof(v->roiValue[d]));
    v->setPassed(true);
}

void DrawROIWidget::moveToNextFailedCamera(int from)
{
    const int n = m_views.size();
    if (n < 1 || gSource != SourceLive)
        return;
    int c = std::max(0, std::min(from, n - 1));
    for (int step = 0; step < n; ++step) {
        const int k = (from + step) % n;
        if (!m_views[k]->passed()) {
            c = k;
            break;
        }
    }
    setCurrentCamera(c);
    m_cameraCombo->setCurrentIndex(c);
}
