// The editor panel's controls, pages, drawing tools, ROI deletion, closing
// and the live/template alternation.

#include "drawroiwidget.h"

#include "alarmwidget.h"
#include "appresources.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "mouldcycle.h"
#include "parametermanager.h"
#include "viewhost.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kPanelWidth = 165;
constexpr int kButtonHeight = 60;
constexpr int kSpacing = 10;

const WizardPara& settings()
{
    return liveSettings();
}

// The re-detect button wears the alarm bar's recheck style.
QString reDetectStyle()
{
    return AlarmWidget::recheckStyle(gLan == 3 ? 21 : 24);
}

void setComboLook(ComboBox* c)
{
    c->setFixedSize(kPanelWidth, kButtonHeight);
    c->setItemHeight(kButtonHeight);
    QFont f(gFontfamily);
    f.setPixelSize(gLan == 3 ? 21 : 24);
    c->setFont(f);
}
} // namespace

DrawROIWidget::Nested::Nested(DrawROIWidget* w) : m_w(w)
{
    ++m_w->m_nested;
}

DrawROIWidget::Nested::~Nested()
{
    if (--m_w->m_nested == 0 && !m_w->m_deferred.isEmpty())
        QMetaObject::invokeMethod(m_w, [w = m_w] { w->runDeferred(); }, Qt::QueuedConnection);
}

DrawROIWindow::~DrawROIWindow() = default;

// ---------------------------------------------------------------- construction

DrawROIWidget::DrawROIWidget(QWidget* parent, const DrawROIServices& services) : QWidget(parent), m_s(services)
{
    if (!m_s.window) {
        m_ownWindow.reset(new DrawROIWindow);
        m_s.window = m_ownWindow.get();
    }
    m_store.reset(new EditorStoreThread);
    // The notice outlives the panel's pages: it stands on the window.
    m_notice = new SaveNotice(parent);
    if (!m_s.trainer) {
        m_ownTrainer.reset(new EditorTrainer);
        m_s.trainer = m_ownTrainer.get();
    }
    buildControls();
}

DrawROIWidget::~DrawROIWidget()
{
    // no landing is told from here on
    m_store.reset();
    if (m_notice && !m_notice->parent())
        delete m_notice;
}

void DrawROIWidget::buildControls()
{
    auto button = [this](int textId, void (DrawROIWidget::*slot)()) {
        auto* b = new ColorButton(lanStr(textId), this, 2);
        b->setFixedSize(kPanelWidth, kButtonHeight);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };

    m_side = new ColorButton(QString(), this, 2);
    m_side->setFixedSize(kPanelWidth, kButtonHeight);
    m_side->setCheckable(true);
    m_side->setChecked(false);
    m_side->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;color:white;background-image:url(./images/ShowHide.png);"
        "background-position:center;background-repeat:no-repeat;background-color:#322f2f;"
        "border-radius:8px;padding:0px;}"
        "QPushButton:checked{background-image:url(./images/ShowHideChecked.png);}"));
    connect(m_side, &QPushButton::clicked, this, &DrawROIWidget::SlotShowHide);

    m_sourceCombo = new ComboBox(this);
    setComboLook(m_sourceCombo);
    const int sourceTexts[5] = {223, 224, 60, 207, 208};
    for (int i = 0; i < 5; ++i)
        m_sourceCombo->addItem(lanStr(sourceTexts[i]), i);
    connect(m_sourceCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DrawROIWidget::SlotChangeSource);

    m_cameraCombo = new ComboBox(this);
    setComboLook(m_cameraCombo);
    connect(m_cameraCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DrawROIWidget::SlotChangeCamera);

    m_detectCombo = new ComboBox(this);
    setComboLook(m_detectCombo);
    const WizardPara& s = settings();
    if (s.sysFun == 0) {
        m_detectCombo->addItem(lanStr(46).arg(lanStr(263)), 0);
        m_detectCombo->addItem(lanStr(46).arg(lanStr(264)), 1);
    } else if (s.sysFun == 1 || s.sysFun == 2) {
        for (int k = 0; k < 4; ++k)
            m_detectCombo->addItem(lanStr(46).arg(lanStr(372 + k)), k);
    } else if (s.sysFun == 3) {
        ChangeDetectNum(s.detectNum);
    }
    connect(m_detectCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DrawROIWidget::SlotChangeDetect);

    m_rangeCombo = new ComboBox(this);
    setComboLook(m_rangeCombo);
    connect(m_rangeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DrawROIWidget::SlotChangeRange);

    m_endSet = button(42, &DrawROIWidget::SlotReturn);
    m_noCheck = button(47, &DrawROIWidget::SlotNoCheckCur);
    m_addTemp = button(48, &DrawROIWidget::SlotAddTemp);
    m_autoChange = button(212, &DrawROIWidget::SlotAutoChange);
    m_drawRect = button(49, &DrawROIWidget::SlotDrawRect);
    m_drawCircle = button(51, &DrawROIWidget::SlotDrawCircle);
    m_drawPolygon = button(53, &DrawROIWidget::SlotDrawPloygn);
    m_drawHand = button(104, &DrawROIWidget::SlotDrawHand);
    m_copyArea = button(9, &DrawROIWidget::SlotCopyArea);
    m_deleteRoi = button(55, &DrawROIWidget::SlotDeleteROI);
    m_deleteAll = button(57, &DrawROIWidget::SlotDeleteAllROI);
    m_previous = button(59, &DrawROIWidget::SlotTempLast);
    m_next = button(62, &DrawROIWidget::SlotTempNext);
    m_previous->setFixedSize(80, kButtonHeight);
    m_next->setFixedSize(80, kButtonHeight);
    m_deleteTemp = button(63, &DrawROIWidget::SlotTempDeleteCur);
    m_ignoreAlarm = button(54, &DrawROIWidget::SlotIgnoreAlarmPoint);
    m_deleteIgnore = button(56, &DrawROIWidget::SlotDeleteIgnorePoint);
    m_reDetect = button(61, &DrawROIWidget::SlotReCheck);
    m_reDetect->setStyleSheet(reDetectStyle());
    m_reDetect->hide();

    m_previousNextRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_previousNextRow);
    row->setSpacing(4);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_previous);
    row->addWidget(m_next);

    auto* lay = new QVBoxLayout(this);
    lay->setSpacing(kSpacing);
    lay->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_side, m_sourceCombo, m_cameraCombo, m_detectCombo,
                                                      m_rangeCombo, m_endSet, m_noCheck, m_addTemp, m_autoChange,
                                                      m_drawRect, m_drawCircle, m_drawPolygon, m_drawHand,
                                                      m_copyArea, m_deleteRoi, m_deleteAll, m_previousNextRow,
                                                      m_deleteTemp, m_ignoreAlarm})
        lay->addWidget(w);
    lay->addStretch();
    lay->addWidget(m_deleteIgnore);
    // As high as the screen: the stretch keeps the last button at the bottom.
    setFixedSize(kPanelWidth, gShowH);
}

// The controls of a page stand 10 pixels apart, closer when that many do not
// fit the screen's height.
void DrawROIWidget::fitSpacing()
{
    auto* lay = static_cast<QVBoxLayout*>(layout());
    int shown = 0;
    int height = 0;
    for (int i = 0; i < lay->count(); ++i) {
        QLayoutItem* item = lay->itemAt(i);
        if (item->widget() && !item->widget()->isHidden()) {
            ++shown;
            height += item->sizeHint().height();
        }
    }
    const int room = shown > 1 ? (gShowH - height) / (shown - 1) : kSpacing;
    lay->setSpacing(std::max(0, std::min(kSpacing, room)));
}

void DrawROIWidget::setViews(const QList<CammerWidget*>& views)
{
    m_views = views;
    const QSignalBlocker block(m_cameraCombo);
    m_cameraCombo->clear();
    for (int c = 0; c < m_views.size(); ++c)
        m_cameraCombo->addItem(lanStr(43).arg(c + 1), c);
    if (m_views.size() > 1)
        m_cameraCombo->addItem(lanStr(44), m_views.size());
}

void DrawROIWidget::ChangeDetectNum(int n)
{
    const QSignalBlocker block(m_detectCombo);
    m_detectCombo->clear();
    for (int k = 0; k < n && k < 8; ++k)
        m_detectCombo->addItem(lanStr(46).arg(lanStr(477 + k)), 0);
}

// ---------------------------------------------------------------- services and state

DrawROIWindow& DrawROIWidget::window() const
{
    return *m_s.window;
}

CammerViewHost& DrawROIWidget::host() const
{
    return CammerWidget::host();
}

bool DrawROIWidget::allowed(int action)
{
    if (!m_s.perms)
        return true;
    Nested nested(this);
    return m_s.perms->login(settings().isPswUsed ? action : 0);
}

void DrawROIWidget::warn(const QString& text)
{
    Nested nested(this);
    window().warn(text);
}

void DrawROIWidget::tell(const QString& text)
{
    window().warn(text);
}

bool DrawROIWidget::ask(const QString& text)
{
    Nested nested(this);
    return window().ask(text);
}

// Handed to the record writer's thread: never written here.
void DrawROIWidget::record(const QString& text, const QString& type)
{
    ParameterManager::getInstance()->InsertRecord(text, type);
}

// ---------------------------------------------------------------- writes

void DrawROIWidget::storeWrite(SaveNotice::Kind kind, qint64 bytes, EditorStoreThread::Write write,
                               std::function<void(bool)> landed, const QString& refusal)
{
    if (m_notice)
        m_notice->started(kind);
    m_store->post(bytes, std::move(write), [this, kind, landed, refusal](bool stored) {
        if (landed)
            landed(stored);
        if (m_notice)
            m_notice->landed(kind, stored, refusal);
    });
}

bool DrawROIWidget::storeFile(const ViewFileWrite& file)
{
    const QString path = QFileInfo(file.path).absoluteFilePath();
    ++m_writing[path];
    const auto write = file.write;
    const QString name = file.name;
    storeWrite(file.kind == ViewFileWrite::IgnoreMask ? SaveNotice::IgnorePoints : SaveNotice::Template, file.bytes,
               [write, name, path] {
                   QString error;
                   if (write && write(&error))
                       return true;
                   qWarning().noquote() << name << "not saved:" << path << error;
                   return false;
               },
               [this, path](bool) {
                   if (--m_writing[path] <= 0)
                       m_writing.remove(path);
               });
    return true;
}

void DrawROIWidget::removeTemplateFile(const QString& file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    ++m_removing[path];
    storeWrite(SaveNotice::TemplateRemoval, 0,
               [path] {
                   QString error;
                   if (templatestore::removeFile(path, &error))
                       return true;
                   qWarning().noquote() << "template not removed:" << path << error;
                   return false;
               },
               [this, path](bool) {
                   if (--m_removing[path] <= 0)
                       m_removing.remove(path);
               });
}

void DrawROIWidget::removeTemplateFiles(const QString& folder)
{
    storeWrite(SaveNotice::TemplateRemoval, 0, [folder] {
        QString error;
        if (templatestore::removeAllButFirst(folder, &error))
            return true;
        qWarning().noquote() << "templates of" << folder << "not all removed:" << error;
        return false;
    });
}

templatestore::PendingFiles DrawROIWidget::pendingFiles() const
{
    templatestore::PendingFiles pending;
    for (auto it = m_writing.cbegin(); it != m_writing.cend(); ++it)
        pending.written << it.key();
    for (auto it = m_removing.cbegin(); it != m_removing.cend(); ++it)
        pending.removed << it.key();
    return pending;
}

bool DrawROIWidget::settleWrites(int timeoutMs)
{
    return m_store->settle(timeoutMs);
}

void DrawROIWidget::train(const QVector<TrainJob>& jobs)
{
    if (jobs.isEmpty())
        return;
    Nested nested(this);
    for (const TrainJob& j : jobs)
        m_s.trainer->start(j);
    m_s.trainer->finish(this);
}

void DrawROIWidget::letEventsThrough()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool DrawROIWidget::deferred(std::function<void()> op)
{
    if (m_nested == 0)
        return false;
    m_deferred << std::move(op);
    return true;
}

void DrawROIWidget::runDeferred()
{
    while (m_nested == 0 && !m_deferred.isEmpty())
        m_deferred.takeFirst()();
}

int DrawROIWidget::screenState() const
{
    return m_s.cycle ? m_s.cycle->screenState : host().screenState();
}

int DrawROIWidget::alarmDetect() const
{
    const int d = m_s.cycle ? m_s.cycle->curDetect : host().curDetect();
    return std::max(0, std::min(d, 7));
}

int DrawROIWidget::editDetect() const
{
    return std::max(0, std::min(gCurrentDetect, 7));
}

void DrawROIWidget::setEditDetect(int d)
{
    gCurrentDetect = std::max(0, std::min(d, 7));
}

int DrawROIWidget::currentCamera() const
{
    return host().shownView();
}

void DrawROIWidget::setCurrentCamera(int c)
{
    host().showViewAlone(c);
}

CammerWidget* DrawROIWidget::currentView() const
{
    const int c = currentCamera();
    return c >= 0 && c < m_views.size() ? m_views[c] : nullptr;
}

bool DrawROIWidget::singleCameraShown() const
{
    return currentView() != nullptr;
}

bool DrawROIWidget::detectEnabled(int d) const
{
    return d >= 0 && d < 8 && settings().detectEnable[d] != 0;
}

bool DrawROIWidget::anyCameraFailed() const
{
    for (CammerWidget* v : m_views)
        if (!v->passed())
            return true;
    return false;
}

void DrawROIWidget::repaintCurrent()
{
    if (CammerWidget* v = currentView())
        v->update();
}

void DrawROIWidget::pushPictureState()
{
    host().setPictureState(m_pictureList.size(), m_pictureIndex, m_pictureCamera, m_picture, m_pictureName);
}

void DrawROIWidget::setDrawingActive(bool on)
{
    host().setDrawingActive(on);
}

void DrawROIWidget::deselectCurrent()
{
    if (CammerWidget* v = currentView())
        v->DeselectROI();
}

// ---------------------------------------------------------------- opening

void DrawROIWidget::Reset(bool again)
{
    if (deferred([this, again] { Reset(again); }))
        return;
    m_leftSide = false;
    m_reloadOnTemplate = true;
    setDrawingActive(false);
    gDrawHint = 0;
    {
        // a whole set per camera: timers and painting get through in between
        Nested nested(this);
        for (int i = 0; i < m_views.size(); ++i) {
            if (i > 0)
                letEventsThrough();
            CammerWidget* v = m_views[i];
            if (v->savedSet && v->editSet)
                *v->editSet = *v->savedSet;
            v->BackMask();
        }
    }
    int d = alarmDetect();
    if (screenState() != 2) {
        const WizardPara& s = settings();
        if (s.sysFun == 1 || s.sysFun == 2) {
            d = s.isUse0 == 0 ? 1 : 0;
            if (s.isLeftR == 1)
                d += 2;
            if (gDNum > 0 && d >= gDNum)
                d %= gDNum;
        } else {
            d = detectEnabled(0) ? 0 : 1;
        }
    }
    setEditDetect(d);
    {
        const QSignalBlocker block(m_detectCombo);
        m_detectCombo->setCurrentIndex(d);
    }
    const int wanted = screenState() == 2 ? SourceLive : SourceTemplate;
    // The template page opened now finds the copies just made, camera by
    // camera; copying all of them again there in one go would hold the GUI
    // thread. A template page opened later from another page still reloads.
    if (wanted == SourceTemplate)
        m_reloadOnTemplate = false;
    if (m_sourceCombo->currentIndex() == wanted)
        SlotChangeSource(wanted);
    else
        m_sourceCombo->setCurrentIndex(wanted);
    if (again)
        SlotChangePage();
    m_side->setChecked(false);
    show();
}

void DrawROIWidget::setSource(int source)
{
    m_sourceCombo->setCurrentIndex(source);
}

void DrawROIWidget::startDrawPloygn()
{
    m_drawPolygon->setText(lanStr(670));
}

void DrawROIWidget::pressRecheck()
{
    m_reDetect->click();
}

void DrawROIWidget::showEvent(QShowEvent* event)
{
    window().showhideVersion(false);
    QWidget::showEvent(event);
}

void DrawROIWidget::hideEvent(QHideEvent* event)
{
    window().showhideVersion(true);
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------- pages

void DrawROIWidget::hideEverything()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_side, m_sourceCombo, m_cameraCombo, m_detectCombo,
                                                      m_rangeCombo, m_endSet, m_noCheck, m_addTemp, m_autoChange,
                                                      m_drawRect, m_drawCircle, m_drawPolygon, m_drawHand,
                                                      m_copyArea, m_deleteRoi, m_deleteAll, m_previousNextRow,
                                                      m_deleteTemp, m_ignoreAlarm, m_deleteIgnore, m_reDetect})
        w->hide();
    if (m_alarmBar)
        m_alarmBar->hide();
}

void DrawROIWidget::SlotChangePage()
{
    hideEverything();
    const WizardPara& s = settings();
    const bool cameras = m_views.size() > 1;
    const bool alarm = screenState() == 2;
    m_side->show();
    switch (gSource) {
    case SourceTemplate:
        m_cameraCombo->setVisible(cameras);
        m_detectCombo->show();
        m_endSet->show();
        m_sourceCombo->show();
        if (s.isContinueDraw)
            host().setDrawShape(DRAW_SHAPE_NONE);
        for (QWidget* w : std::initializer_list<QWidget*>{m_drawRect, m_drawCircle, m_drawPolygon, m_drawHand,
                                                          m_copyArea, m_deleteRoi, m_deleteAll, m_previousNextRow,
                                                          m_deleteTemp})
            w->show();
        m_previous->show();
        m_next->show();
        m_autoChange->setVisible(alarm);
        m_deleteIgnore->setVisible(s.isShowIgnoreAlarm != 0);
        break;
    case SourceLive:
        m_sourceCombo->show();
        m_cameraCombo->setVisible(cameras);
        if (alarm) {
            if (m_alarmBar)
                m_alarmBar->show();
            m_addTemp->setVisible(s.isNotShowAddtemplate == 0);
            m_ignoreAlarm->setVisible(s.isShowIgnoreAlarm != 0);
            m_noCheck->setVisible(s.isNotShowNoCheck == 0);
            m_autoChange->setVisible(s.isNotShowAutoChange == 0);
        } else {
            m_endSet->show();
        }
        break;
    case SourceRecentNg:
    case SourceOk:
    case SourceNg:
        if (gSource != SourceRecentNg)
            m_rangeCombo->show();
        m_sourceCombo->show();
        m_cameraCombo->setVisible(cameras);
        m_detectCombo->show();
        m_endSet->show();
        m_previousNextRow->show();
        m_previous->show();
        m_next->show();
        m_addTemp->setVisible(gSource == SourceRecentNg);
        break;
    default:
        break;
    }
    fitSpacing();
    movePanel();
    update();
}

void DrawROIWidget::movePanel()
{
    if (m_leftSide)
        move(0, 0);
    else
        move(gShowW - width() - 10, 0);
}

void DrawROIWidget::SlotShowHide()
{
    m_leftSide = !m_leftSide;
    movePanel();
}

// ---------------------------------------------------------------- camera and detect

void DrawROIWidget::SlotChangeCamera(int index)
{
    const int n = m_views.size();
    int c = index;
    if (c >= n)
        c = gSource == SourceLive ? n : n - 1;
    setCurrentCamera(c);
    SlotChangeSource(gSource);
}

void DrawROIWidget::SlotChangeDetect(int d)
{
    if (!singleCameraShown())
        return;
    if (gSource != SourceTemplate && gSource != SourceRecentNg && gSource != SourceOk && gSource != SourceNg)
        return;
    host().setCopyArea(false);
    const WizardPara& s = settings();
    if (s.sysFun == 1 || s.sysFun == 2) {
        const bool refused = (s.isLeftR == 0 && (d == 2 || d == 3)) || (s.isLeftR == 1 && (d == 0 || d == 1))
            || (d % 2 == 0 && s.isUse0 == 0);
        if (refused) {
            {
                const QSignalBlocker block(m_detectCombo);
                m_detectCombo->setCurrentIndex(editDetect());
            }
            warn(tr("警告：该次检测没有启用！"));
            return;
        }
    } else if (d == 0 && s.sysFun == 0 && s.isUse0 == 0) {
        warn(lanStr(118));
        m_detectCombo->setCurrentIndex(1);
        return;
    }
    CammerWidget* v = currentView();
    v->DeselectROI();
    host().setDrawShape(DRAW_SHAPE_NONE);
    v->updateSyncROIText(d);
    setEditDetect(d);
    SlotChangeSource(gSource);
}

// ---------------------------------------------------------------- drawing tools

void DrawROIWidget::drawRectOrCircle(int shape)
{
    CammerViewHost& h = host();
    ColorButton* own = shape == DRAW_SHAPE_RECT ? m_drawRect : m_drawCircle;
    ColorButton* other = shape == DRAW_SHAPE_RECT ? m_drawCircle : m_drawRect;
    const int ownText = shape == DRAW_SHAPE_RECT ? 49 : 51;
    const int otherText = shape == DRAW_SHAPE_RECT ? 51 : 49;
    if (!settings().isContinueDraw) {
        setDrawingActive(false);
        h.setCopyArea(false);
        deselectCurrent();
        h.setDrawShape(shape);
        m_drawPolygon->setText(lanStr(53));
    } else if (h.drawShape() == shape) {
        setDrawingActive(false);
        h.setDrawShape(DRAW_SHAPE_NONE);
        own->setText(lanStr(ownText));
    } else {
        setDrawingActive(true);
        h.setCopyArea(false);
        deselectCurrent();
        h.setDrawShape(shape);
        m_drawPolygon->setText(lanStr(53));
        m_drawHand->setText(lanStr(104));
        other->setText(lanStr(otherText));
        own->setText(shape == DRAW_SHAPE_RECT ? tr("结束画四边形") : tr("结束画圆形"));
    }
}

void DrawROIWidget::SlotDrawRect()
{
    if (!singleCameraShown() || gSource != SourceTemplate)
        return;
    drawRectOrCircle(DRAW_SHAPE_RECT);
    currentView()->ShowHideROIPara();
    setCheckable();
}

void DrawROIWidget::SlotDrawCircle()
{
    if (!singleCameraShown() || gSource != SourceTemplate)
        return;
    drawRectOrCircle(DRAW_SHAPE_CIRCLE);
    currentView()->ShowHideROIPara();
    setCheckable();
}

void DrawROIWidget::SlotDrawHand()
{
    if (!singleCameraShown() || gSource != SourceTemplate)
        return;
    CammerViewHost& h = host();
    CammerWidget* v = currentView();
    if (!settings().isContinueDraw) {
        setDrawingActive(false);
        h.setCopyArea(false);
        h.setFreeHand(true);
        v->DeselectROI();
        h.setDrawShape(DRAW_SHAPE_POLYGON);
        m_drawPolygon->setText(lanStr(53));
    } else if (h.drawShape() == DRAW_SHAPE_POLYGON && h.freeHand()) {
        setDrawingActive(false);
        h.setFreeHand(false);
        h.setDrawShape(DRAW_SHAPE_NONE);
        m_drawHand->setText(lanStr(104));
    } else {
        setDrawingActive(true);
        h.setCopyArea(false);
        h.setFreeHand(true);
        v->DeselectROI();
        v->polyCount = 0;
        h.setDrawShape(DRAW_SHAPE_POLYGON);
        m_drawPolygon->setText(lanStr(53));
        m_drawHand->setText(tr("结束手势区域"));
        m_drawCircle->setText(lanStr(51));
        m_drawRect->setText(lanStr(49));
    }
    v->ShowHideROIPara();
    setCheckable();
}

void DrawROIWidget::SlotDrawPloygn()
{
    if (!singleCameraShown() || gSource != SourceTemplate)
        return;
    CammerViewHost& h = host();
    CammerWidget* v = currentView();
    const bool arming = h.drawShape() != DRAW_SHAPE_POLYGON || h.freeHand();
    if (settings().isContinueDraw) {
        h.setCopyArea(false);
        if (arming) {
            setDrawingActive(true);
            h.setFreeHand(false);
            v->polyCount = 0;
            v->DeselectROI();
            h.setDrawShape(DRAW_SHAPE_POLYGON);
            m_drawPolygon->setText(lanStr(33));
        } else {
            const bool collecting = v->polyActive;
            v->SavePolygon();
            if (h.drawShape() == DRAW_SHAPE_NONE)
                m_drawPolygon->setText(lanStr(53));
            if (collecting) {
                // the tool stays armed for the next polygon
                setDrawingActive(true);
                v->polyActive = false;
                v->drawState = RoiEditor::Idle;
                h.setDrawShape(DRAW_SHAPE_POLYGON);
                m_drawPolygon->setText(lanStr(33));
            } else {
                setDrawingActive(false);
                h.setDrawShape(DRAW_SHAPE_NONE);
                m_drawPolygon->setText(lanStr(53));
            }
        }
        m_drawCircle->setText(lanStr(51));
        m_drawRect->setText(lanStr(49));
        m_drawHand->setText(lanStr(104));
        v->update();
    } else {
        setDrawingActive(false);
        if (arming) {
            h.setCopyArea(false);
            h.setFreeHand(false);
            v->DeselectROI();
            h.setDrawShape(DRAW_SHAPE_POLYGON);
            m_drawPolygon->setText(lanStr(33));
        } else {
            h.setCopyArea(false);
            v->SavePolygon();
            h.setDrawShape(DRAW_SHAPE_NONE);
            m_drawPolygon->setText(lanStr(53));
            v->update();
        }
    }
    v->ShowHideROIPara();
    setCheckable();
}

void DrawROIWidget::SlotCopyArea()
{
    if (!singleCameraShown() || gSource != SourceTemplate)
        return;
    CammerViewHost& h = host();
    auto arm = [&] {
        h.setCopyArea(true);
        h.setDrawShape(DRAW_SHAPE_NONE);
        m_drawPolygon->setText(lanStr(53));
        m_drawCircle->setText(lanStr(51));
        m_drawRect->setText(lanStr(49));
        m_drawHand->setText(lanStr(104));
    };
    if (!settings().isContinueCopy) {
        arm();
    } else if (h.copyArea()) {
        h.setCopyArea(false);
        m_copyArea->setText(lanStr(9));
    } else {
        arm();
        m_copyArea->setText(tr("结束区域复制"));
    }
    setCheckable();
}

void DrawROIWidget::setCheckable()
{
    const WizardPara& s = settings();
    CammerViewHost& h = host();
    const QList<ColorButton*> draw{m_drawRect, m_drawCircle, m_drawPolygon, m_drawHand};
    for (ColorButton* b : draw) {
        b->setCheckable(s.isContinueDraw != 0);
        b->setChecked(false);
    }
    m_copyArea->setCheckable(s.isContinueCopy != 0);
    m_copyArea->setChecked(false);
    auto enableAll = [&](bool on) {
        for (ColorButton* b : draw)
            b->setEnabled(on);
        m_copyArea->setEnabled(on);
    };
    enableAll(true);
    if (!s.isContinueDraw && !s.isContinueCopy)
        return;
    const int shape = h.drawShape();
    if (shape != DRAW_SHAPE_NONE && s.isContinueDraw) {
        ColorButton* only = nullptr;
        if (shape == DRAW_SHAPE_RECT)
            only = m_drawRect;
        else if (shape == DRAW_SHAPE_CIRCLE)
            only = m_drawCircle;
        else if (shape == DRAW_SHAPE_POLYGON)
            only = h.freeHand() ? m_drawHand : m_drawPolygon;
        if (only) {
            enableAll(false);
            only->setEnabled(true);
            only->setChecked(true);
        }
    } else if (h.copyArea() && s.isContinueCopy) {
        enableAll(false);
        m_copyArea->setEnabled(true);
        m_copyArea->setChecked(true);
    }
}

// ---------------------------------------------------------------- deleting ROIs

void DrawROIWidget::SlotDeleteROI()
{
    if (!singleCameraShown() || gSource != SourceTemplate)
        return;
    host().setCopyArea(false);
    CammerWidget* v = currentView();
    if (v->curRoi == -1) {
        warn(lanStr(65));
    } else if (ask(lanStr(66)) && singleCameraShown() && gSource == SourceTemplate) {
        v = currentView();
        v->DeleteROI(v->curRoi);
        v->setCurRoi(-1);
        v->ShowHideROIPara();
    }
    window().repaintWindow();
}

void DrawROIWidget::SlotDeleteAllROI()
{
    if (!singleCameraShown() || gSource != SourceTemplate)
        return;
    host().setCopyArea(false);
    if (ask(lanStr(67)) && singleCameraShown() && gSource == SourceTemplate) {
        CammerWidget* v = currentView();
        const int d = editDetect();
        if (v->editSet)
            v->editSet->roiCount[d] = 0;
        v->setCurRoi(-1);
        v->ShowHideROIPara();
        v->clearIgnoreMask(d);
        v->SaveIgnorePoint(d);
    }
    window().repaintWindow();
}

// ---------------------------------------------------------------- closing

void DrawROIWidget::SlotReturn()
{
    if (deferred([this] { SlotReturn(); }))
        return;
    window().hidePads();
    host().setDrawShape(DRAW_SHAPE_NONE);
    for (CammerWidget* v : m_views) {
        v->currentTemplateIndex = 0;
        v->DeselectROI();
        v->ShowHideROIPara();
        // the template page ends here, whatever the commit's question gets
        v->leaveTemplatePage();
    }
    window().setIoStatusVisible(true);
    window().MScaleSetToMin();
    SlotSaveData();
    if (screenState() == 2) {
        m_sourceCombo->setCurrentIndex(SourceLive);
    } else {
        m_leftSide = false;
        host().setCopyArea(false);
        gSource = SourceNone;
        window().showhideHelp(true);
        Restart();
        if (gFromTrain) {
            gFromTrain = 0;
            window().BackTrain();
        }
    }
    for (CammerWidget* v : m_views)
        v->IRCameraUpdateROI();
}

void DrawROIWidget::Restart()
{
    if (m_s.cycle)
        m_s.cycle->screenState = 0;
    for (CammerWidget* v : m_views)
        v->DeselectROI();
    window().setButtonBarVisible(true);
    if (m_alarmBar)
        m_alarmBar->hide();
    window().showhideHelp(true);
    hide();
    for (CammerWidget* v : m_views) {
        v->ShowHideROIPara();
        v->update();
    }
}

void DrawROIWidget::SlotAutoChange()
{
    if (screenState() != 2 || (gSource != SourceTemplate && gSource != SourceLive) || !singleCameraShown())
        return;
    if (gSource == SourceLive) {
        m_sourceCombo->setCurrentIndex(SourceTemplate);
        return;
    }
    m_sourceCombo->setCurrentIndex(SourceLive);
    for (CammerWidget* v : m_views) {
        if (v->passed())
            continue;
        v->blinkPhase = 0;
        if (v->blinkTimer)
            v->blinkTimer->start(1000);
    }
}
