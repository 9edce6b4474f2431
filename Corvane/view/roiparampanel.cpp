// The ROI parameter panel: its controls, where it goes, what it shows for the
// selected ROI, and the slider and button slots of the camera view.

#include "roiparampanel.h"

#include "appresources.h"
#include "cammersingleton.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "roiparampack.h"
#include "slider.h"
#include "viewcaptions.h"
#include "wizardpara.h"

#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace roipanel {

int panelTop(const PlacementInput& in)
{
    const int H = panelHeight(in.extraSliders);
    const int P = H + 20;
    const int T = static_cast<int>(static_cast<float>(in.roiTop) * in.imageSH);
    const int B = static_cast<int>(static_cast<float>(in.roiBottom) * in.imageSH);
    const int fallback = in.screenH - 70 - H;
    if (P < T - 40)
        return T - P;
    if (H + B + 20 < in.screenH - 70)
        return B + 20;
    switch (in.kind) {
    case ROI_KIND_POLYGON: {
        QVector<int> ys = in.polygonYs;
        if (ys.isEmpty())
            return fallback;
        std::sort(ys.begin(), ys.end());
        int y = -1;
        if (ys.first() > P) {
            y = ys.first() - P;
        } else {
            for (int i = 0; i + 1 < ys.size(); ++i) {
                if (ys[i + 1] - ys[i] > P) {
                    y = ys[i + 1] - P;
                    break;
                }
            }
        }
        return y == -1 ? fallback : y;
    }
    case ROI_KIND_CIRCLE:
        return P < in.circleRadius ? in.circleCentreY - P : fallback;
    case ROI_KIND_RECT:
        return T + 20;
    default:
        return fallback;
    }
}

void sliderVisibility(int t, const WizardPara& s, bool v[4])
{
    const bool defectShort = t == 0 && s.isShowAll == 0;
    v[roiparam::Sensitivity] = !(t == 2 || t == 3);
    v[roiparam::Area] = !(t == 2 || t == 3 || t == 6 || defectShort);
    v[roiparam::MinSize] = !(t == 2 || t == 3 || t == 4 || t == 5 || t == 6 || defectShort);
    v[roiparam::Reserve] = t == 9;
}

QRect rowControlRect(RowControl c, int rowY, int lan)
{
    static const int x[RowControlCount][2] = {{400, 479},   {483, 602},   {606, 725},   {729, 793},   {797, 916},
                                              {920, 1009},  {1013, 1102}, {1106, 1195}, {1199, 1288}, {1292, 1381}};
    static const int xJa[RowControlCount][2] = {{400, 479},   {483, 602},   {606, 785},   {789, 853},   {857, 1036},
                                                {1040, 1129}, {1133, 1222}, {1226, 1315}, {1319, 1408}, {1412, 1501}};
    const int(*t)[2] = lan == 3 ? xJa : x;
    return QRect(QPoint(t[c][0], rowY + 50), QPoint(t[c][1], rowY + 94));
}

QRect sliderRect(int rowY, int screenW)
{
    return QRect(QPoint(400, rowY), QPoint(screenW / 2 + 424, rowY + 44));
}

QRect bottomControlRect(BottomControl c, int screenH)
{
    static const int x[BottomControlCount][2] = {{350, 529},   {540, 719},   {730, 889},   {900, 1059},
                                                 {1070, 1229}, {1240, 1399}, {1410, 1569}, {1580, 1759}};
    return QRect(QPoint(x[c][0], screenH - 80), QPoint(x[c][1], screenH - 6));
}

} // namespace roipanel

// ---------------------------------------------------------------- the controls

RoiParamPanel::RoiParamPanel(CammerWidget* view)
{
    auto slider = [view](int min, int max, int value) {
        auto* s = new Slider(min, max, 1, value, view, QString());
        s->hide();
        return s;
    };
    auto button = [view](const QString& text) {
        auto* b = new ColorButton(text, view, 3);
        b->hide();
        return b;
    };
    sensitivitySlider = slider(0, 100, 25);
    areaSlider = slider(0, 1000, 50);
    minSizeSlider = slider(0, 10, 25);
    reserveSlider = slider(0, 50000, 25);
    QObject::connect(sensitivitySlider, &QAbstractSlider::valueChanged, view, &CammerWidget::SlotSensitivity);
    QObject::connect(areaSlider, &QAbstractSlider::valueChanged, view, &CammerWidget::SlotArea);
    QObject::connect(minSizeSlider, &QAbstractSlider::valueChanged, view, &CammerWidget::SlotMinWH);
    QObject::connect(reserveSlider, &QAbstractSlider::valueChanged, view, &CammerWidget::SlotReserve);

    funcLabel = new QLabel(lanStr(2), view);
    QFont f(gFontfamily);
    f.setPixelSize(30);
    funcLabel->setFont(f);
    QPalette pal = funcLabel->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::WindowText, Qt::green);
    funcLabel->setPalette(pal);
    funcLabel->hide();

    funcButton = button(QString());
    QObject::connect(funcButton, &QPushButton::clicked, view, &CammerWidget::SlotChangeFunc);
    paramSwitchButton = button(lanStr(3));
    QObject::connect(paramSwitchButton, &QPushButton::clicked, view, &CammerWidget::SlotChangeParaShow);

    ngOutCombo = new ComboBox(view);
    for (int i = 0; i < 4; ++i)
        ngOutCombo->addItem(QStringLiteral("N%1").arg(i + 1), i);
    QFont cf(gFontfamily);
    cf.setPixelSize(20);
    ngOutCombo->setFont(cf);
    ngOutCombo->setItemHeight(50);
    ngOutCombo->hide();
    QObject::connect(ngOutCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), view, &CammerWidget::SlotOutN);

    roiSwitchButton = button(lanStr(4));
    QObject::connect(roiSwitchButton, &QPushButton::clicked, view, &CammerWidget::SlotNextROI);
    objectButton = button(QString());
    QObject::connect(objectButton, &QPushButton::clicked, view, &CammerWidget::SlotChangeObject);

    add10Button = button(QString());
    add1Button = button(QString());
    sub1Button = button(QString());
    sub10Button = button(QString());
    for (ColorButton* b : {add10Button, add1Button, sub1Button, sub10Button})
        b->SetRepeat();
    QObject::connect(add10Button, &QPushButton::clicked, view, &CammerWidget::SlotAdd10);
    QObject::connect(add1Button, &QPushButton::clicked, view, &CammerWidget::SlotAdd1);
    QObject::connect(sub1Button, &QPushButton::clicked, view, &CammerWidget::SlotSub1);
    QObject::connect(sub10Button, &QPushButton::clicked, view, &CammerWidget::SlotSub10);

    using roipanel::bottomControlRect;
    syncRoiButton = button(QString());
    syncRoiButton->setGeometry(bottomControlRect(roipanel::SyncRoi, gShowH));
    QObject::connect(syncRoiButton, &QPushButton::clicked, view, &CammerWidget::SlotSyncROI);
    syncParamButton = button(CammerWidget::tr("同步参数"));
    syncParamButton->setGeometry(bottomControlRect(roipanel::SyncParam, gShowH));
    QObject::connect(syncParamButton, &QPushButton::clicked, view, &CammerWidget::SlotSyncParam);
    fineTuneButton = button(QString());
    fineTuneButton->setCheckable(true);
    fineTuneButton->setGeometry(bottomControlRect(roipanel::FineTune, gShowH));
    QObject::connect(fineTuneButton, &QPushButton::toggled, view, [this, view](bool on) {
        fineTuneButton->setChecked(on);
        view->ShowHideROIPara();
    });

    moveUpButton = button(lanStr(5));
    moveDownButton = button(lanStr(6));
    moveLeftButton = button(lanStr(7));
    moveRightButton = button(lanStr(8));
    const roipanel::BottomControl moves[4] = {roipanel::MoveUp, roipanel::MoveDown, roipanel::MoveLeft,
                                              roipanel::MoveRight};
    ColorButton* moveButtons[4] = {moveUpButton, moveDownButton, moveLeftButton, moveRightButton};
    for (int i = 0; i < 4; ++i) {
        moveButtons[i]->SetRepeat();
        moveButtons[i]->setGeometry(bottomControlRect(moves[i], gShowH));
    }
    QObject::connect(moveUpButton, &QPushButton::clicked, view, &CammerWidget::SlotMoveT);
    QObject::connect(moveDownButton, &QPushButton::clicked, view, &CammerWidget::SlotMoveB);
    QObject::connect(moveLeftButton, &QPushButton::clicked, view, &CammerWidget::SlotMoveL);
    QObject::connect(moveRightButton, &QPushButton::clicked, view, &CammerWidget::SlotMoveR);
    moveAllButton = button(QString());
    moveAllButton->setGeometry(bottomControlRect(roipanel::MoveAll, gShowH));
    QObject::connect(moveAllButton, &QPushButton::clicked, view, &CammerWidget::SlotMoveAll);
}

Slider* RoiParamPanel::slider(int id) const
{
    switch (id) {
    case roiparam::Sensitivity: return sensitivitySlider;
    case roiparam::Area: return areaSlider;
    case roiparam::MinSize: return minSizeSlider;
    case roiparam::Reserve: return reserveSlider;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- the view's panel operations

void CammerWidget::buildParamPanel()
{
    paramPanel = new RoiParamPanel(this);
}

bool CammerWidget::GetFuncInitParam(int type, int& p1, int& p2, int& p3, int& p4)
{
    return roiparam::initialParams(type, p1, p2, p3, p4, liveSettings());
}

void CammerWidget::leaveTemplatePage()
{
    if (paramPanel)
        paramPanel->syncRoiButton->hide();
}

void CammerWidget::ShowHideROIPara()
{
    if (!paramPanel)
        return;
    RoiParamPanel& c = *paramPanel;
    const WizardPara& st = liveSettings();
    const CammerViewHost& h = host();
    testPreview = false;

    // The sync button copies to the partner detect (template page only).
    const int mode = st.sysFun;
    c.syncRoiButton->setVisible(gSource == 0
                                && (st.isUse0 != 0 || (mode != 0 && mode != 1 && mode != 2)
                                    || ((mode == 1 || mode == 2) && st.isLeftR == 2)));

    const CammerSingleton* s = editSet.get();
    const int d = h.editDetect();
    QWidget* const editControls[] = {c.sensitivitySlider, c.areaSlider,      c.minSizeSlider,   c.reserveSlider,
                                     c.funcLabel,         c.funcButton,      c.paramSwitchButton, c.objectButton,
                                     c.add10Button,       c.add1Button,      c.sub1Button,      c.sub10Button,
                                     c.roiSwitchButton,   c.syncParamButton, c.ngOutCombo};
    QWidget* const moveControls[] = {c.moveUpButton, c.moveDownButton, c.moveLeftButton, c.moveRightButton,
                                     c.moveAllButton};
    if (!s || curRoi < 0 || curRoi >= roiCountOf(d)) {
        for (QWidget* w : editControls)
            w->hide();
        for (QWidget* w : moveControls)
            w->hide();
        {
            const QSignalBlocker block(c.fineTuneButton);
            c.fineTuneButton->setChecked(false);
        }
        c.fineTuneButton->hide();
        moveMode = 0;
        nudgeObject = 0;
        c.moveAllButton->setText(lanStr(12));
        update();
        return;
    }

    const int r = curRoi;
    const int t = s->funcType[d][r];
    const int kind = s->shapeKind[d][r];
    // Vertical extent of the ROI in image rows (bottom exclusive).
    int top = 0, bottom = 0;
    QRect box;
    if (kind == ROI_KIND_RECT)
        box = s->rects[d][r].imageRect;
    else if (kind == ROI_KIND_CIRCLE)
        box = s->circles[d][r].imageRect;
    else if (kind == ROI_KIND_POLYGON)
        box = s->polygon(d, r).imageRect;
    if (kind == ROI_KIND_RECT || kind == ROI_KIND_CIRCLE || kind == ROI_KIND_POLYGON) {
        top = box.top();
        bottom = box.bottom() + 1;
    }

    bool visible[4] = {false, false, false, false};
    if (moveMode != 0) {
        for (QWidget* w : editControls)
            w->hide();
    } else {
        roipanel::sliderVisibility(t, st, visible);
        for (int i = 0; i < 4; ++i)
            c.slider(i)->setVisible(visible[i]);
        if (roiparam::anyExtraFuncEnabled(st)) {
            c.funcButton->show();
            c.funcLabel->show();
        }
        for (QWidget* w : {static_cast<QWidget*>(c.objectButton), static_cast<QWidget*>(c.add10Button),
                           static_cast<QWidget*>(c.add1Button), static_cast<QWidget*>(c.sub1Button),
                           static_cast<QWidget*>(c.sub10Button), static_cast<QWidget*>(c.roiSwitchButton),
                           static_cast<QWidget*>(c.syncParamButton)})
            w->show();
        if (d == 0 && st.isNG0Pulse != 0) {
            c.ngOutCombo->setCurrentIndex(std::max(0, std::min(s->ngGroup[r], 3)));
            c.ngOutCombo->show();
        }
    }

    // Placement beside the ROI.
    roipanel::PlacementInput in;
    in.extraSliders = int(visible[1]) + int(visible[2]) + int(visible[3]);
    in.roiTop = top;
    in.roiBottom = bottom;
    in.imageSH = imageSH;
    in.screenH = gShowH;
    in.kind = kind;
    if (kind == ROI_KIND_POLYGON) {
        const RePolygon& poly = s->polygon(d, r);
        in.polygonYs.reserve(poly.count);
        for (int i = 0; i < poly.count; ++i)
            in.polygonYs.append(poly.points[i].y());
    } else if (kind == ROI_KIND_CIRCLE) {
        in.circleCentreY = s->circles[d][r].centerY;
        in.circleRadius = s->circles[d][r].radius;
    }
    int y = roipanel::panelTop(in);
    c.sensitivitySlider->setGeometry(roipanel::sliderRect(y, gShowW));
    for (int i = 1; i < 4; ++i) {
        if (visible[i]) {
            y += 50;
            c.slider(i)->setGeometry(roipanel::sliderRect(y, gShowW));
        }
    }
    QWidget* const row[roipanel::RowControlCount] = {c.funcLabel,      c.funcButton,   c.paramSwitchButton,
                                                      c.ngOutCombo,     c.roiSwitchButton, c.objectButton,
                                                      c.add10Button,    c.add1Button,   c.sub1Button,
                                                      c.sub10Button};
    for (int i = 0; i < roipanel::RowControlCount; ++i)
        row[i]->setGeometry(roipanel::rowControlRect(static_cast<roipanel::RowControl>(i), y, gLan));

    // The sliders show the ROI's values, first page.
    {
        const QSignalBlocker b0(c.sensitivitySlider), b1(c.areaSlider), b2(c.minSizeSlider), b3(c.reserveSlider);
        paramSecondPage = false;
        const int p[4] = {s->paramA[d][r], s->paramB[d][r], s->paramC[d][r], s->paramD[d][r]};
        const roiparam::PanelPageSetup page = roiparam::firstPage(t, p, st);
        for (int i = 0; i < 4; ++i) {
            const roiparam::SliderSetup& ss = page.slider[i];
            if (ss.apply)
                c.slider(i)->Reset(ss.min, ss.max, 1, ss.value, ss.name);
        }
        c.funcButton->setText(page.funcCaption);
    }

    c.fineTuneButton->show();
    const bool fine = c.fineTuneButton->isChecked();
    c.fineTuneButton->setText(fine ? tr("隐藏") : tr("微调"));
    for (QWidget* w : moveControls)
        w->setVisible(fine);

    c.paramSwitchButton->setVisible(roiparam::hasSecondPage(t));

    const bool radiusParts = kind == ROI_KIND_CIRCLE && (nudgeObject == 0 || nudgeObject == 1);
    c.add10Button->setText(radiusParts ? QStringLiteral("+10") : QStringLiteral("Y -1"));
    c.add1Button->setText(radiusParts ? QStringLiteral("+1") : QStringLiteral("X -1"));
    c.sub1Button->setText(radiusParts ? QStringLiteral("-1") : QStringLiteral("Y +1"));
    c.sub10Button->setText(radiusParts ? QStringLiteral("-10") : QStringLiteral("X +1"));

    if (kind == ROI_KIND_RECT)
        c.objectButton->setText(lanStr(nudgeObject == 1 ? 29 : 30));
    else if (kind == ROI_KIND_CIRCLE)
        c.objectButton->setText(lanStr(nudgeObject == 0 ? 26 : (nudgeObject == 2 ? 27 : 28)));
    else if (kind == ROI_KIND_POLYGON)
        c.objectButton->setText(viewcaptions::fill(lanStr(31), {QString::number(nudgeObject + 1)}));

    if (h.drawingActive()) {
        for (QWidget* w : editControls)
            w->hide();
    }
    update();
}

void CammerWidget::SlotChangeParaShow()
{
    const CammerSingleton* s = editSet.get();
    const int d = host().editDetect();
    if (!paramPanel || !s || curRoi < 0 || curRoi >= roiCountOf(d))
        return;
    paramSecondPage = !paramSecondPage;
    const int r = curRoi;
    const int t = s->funcType[d][r];
    if (roiparam::hasSecondPage(t)) {
        // Signals stay connected: a slider whose value changes stores it.
        const int p[4] = {s->paramA[d][r], s->paramB[d][r], s->paramC[d][r], s->paramD[d][r]};
        const roiparam::PanelPageSetup second = roiparam::secondPage(t, p);
        const roiparam::PanelPageSetup page = paramSecondPage ? second : roiparam::firstPage(t, p, liveSettings());
        for (int i = 0; i < 4; ++i) {
            const roiparam::SliderSetup& ss = page.slider[i];
            if (second.slider[i].apply && ss.apply)
                paramPanel->slider(i)->Reset(ss.min, ss.max, 1, ss.value, ss.name);
        }
    }
    update();
}

void CammerWidget::applySlider(int slider, int v)
{
    CammerSingleton* s = editSet.get();
    const int d = host().editDetect();
    if (!s || curRoi < 0 || curRoi >= roiCountOf(d))
        return;
    const int r = curRoi;
    int p[4] = {s->paramA[d][r], s->paramB[d][r], s->paramC[d][r], s->paramD[d][r]};
    const roiparam::SliderWrite w =
        roiparam::applySlider(static_cast<roiparam::SliderId>(slider), s->funcType[d][r], paramSecondPage, v, p);
    s->paramA[d][r] = p[0];
    s->paramB[d][r] = p[1];
    s->paramC[d][r] = p[2];
    s->paramD[d][r] = p[3];
    if (w.clearHint)
        gDrawHint = 0;
    if (w.setHint) {
        gDrawHint = w.hint;
        host().startDrawHintTimer();
    }
    if (w.runTest && recogniser) {
        keepJudgedFrameShown(); // the test run rewrites the judged frame
        recogniser->RunTest(d, r);
    }
    update();
}

void CammerWidget::SlotSensitivity(int v) { applySlider(roiparam::Sensitivity, v); }
void CammerWidget::SlotArea(int v) { applySlider(roiparam::Area, v); }
void CammerWidget::SlotMinWH(int v) { applySlider(roiparam::MinSize, v); }
void CammerWidget::SlotReserve(int v) { applySlider(roiparam::Reserve, v); }

void CammerWidget::SlotOutN(int index)
{
    CammerSingleton* s = editSet.get();
    if (s && host().editDetect() == 0 && curRoi >= 0 && curRoi < roiCountOf(0) && index >= 0 && index <= 3)
        s->ngGroup[curRoi] = index;
}

void CammerWidget::SlotSyncParam()
{
    if (CammerSingleton* s = editSet.get())
        s->syncParam(curRoi);
}

void CammerWidget::SlotSyncROI()
{
    if (CammerSingleton* s = editSet.get())
        s->copyParam(host().editDetect());
}
