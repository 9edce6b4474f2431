// Construction of the settings dialog: its place on the screen, the controls
// of the five pages at their fixed places with the settings field behind each,
// the bottom row of page buttons, and the sub-dialogs it owns.

#include "wizardparawidget.h"

#include "appresources.h"
#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "publictools_widget.h"
#include "settingsstyle.h"
#include "settingshost.h"
#include "timecalidialogs.h"
#include "wizardpara.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>

namespace {
// The field behind a control, as a plain function (a lambda without capture).
#define FIELD(expr) [](WizardPara& p) -> int& { return p.expr; }

// A switch of a column: caption and field.
struct Switch
{
    QString caption;
    int& (*field)(WizardPara&);
};
} // namespace

WizardParaWidget::WizardParaWidget(QWidget* parent, SettingsHost* host) : QWidget(parent), m_host(host)
{
    setGeometry(gShowW / 2 - 900, gShowH / 2 - 475, 1800, 950);
    m_multiDetect = liveSettings().sysFun == 3;
    buildCommonPage();
    buildCameraPage();
    buildIOPage();
    buildAdvancedPage();
    buildRecordPage();
    buildBottomRow();
    m_ioWidget = new IOWidget(this, this);
    m_ioWidget->hide();
    m_modifyTime = new ModifyTimeWidget(nullptr);
    m_modifyTime->hide();
    m_chooseCaliNum = new ChooseCaliNumWidget(nullptr);
    m_chooseCaliNum->hide();
    fitCaptions();
    buildGroupActions();
    buildMaintenanceActions();
    buildDataExport();
    ParaGroupUpdateList();
}

WizardParaWidget::~WizardParaWidget()
{
    delete m_modifyTime;
    delete m_chooseCaliNum;
}

// ---------------------------------------------------------------- control makers

void WizardParaWidget::fitCaptions()
{
    QList<QWidget*> controls = m_allControls;
    for (ColorButton* b : pageButton)
        controls << b;
    for (QWidget* w : qAsConst(controls)) {
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (!b->text().isEmpty())
                fitCaption(b, b->text(), b->width() - 12, b->height() - 4);
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            // The indicator and its gap take 44 px; the dialog's edge ends every row.
            const int room = qMin(c->width(), width() - c->x()) - 44;
            if (ioCheckBoxes.contains(static_cast<CheckBox*>(c))) {
                // The I/O switches' rows are laid out for the longest captions:
                // a caption's own line breaks (made for another place) give
                // way to the row's width, and no caption goes below the
                // readable size.
                const QString oneLine = c->text().split(QLatin1Char('\n')).join(QLatin1Char(' ')).simplified();
                fitCaption(c, oneLine, room, c->height(), kReadableCaption);
            } else {
                fitCaption(c, c->text(), room, c->height());
            }
        } else if (auto* box = qobject_cast<EditBox*>(w)) {
            // The title's room beside the buttons: 120 px in the compact form.
            QLabel* title = box->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            if (title)
                fitCaption(title, title->text(), box->width() < 880 ? 120 : 160, 50);
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            QString widest;
            for (int i = 0; i < list->count(); ++i)
                if (list->itemText(i).size() > widest.size())
                    widest = list->itemText(i);
            fitCaption(list, widest, list->width() - 36, list->height());
        }
    }
}

EditBox* WizardParaWidget::valueBox(int min, int max, const QString& title, int x, int y, bool compact, bool seconds)
{
    auto* box = new EditBox(min, max, this, title, seconds ? lanStr(540) : QString(), seconds ? 2 : 0,
                            seconds ? 10 : 1);
    if (compact) {
        box->setSampleMode();
        box->setGeometry(x, y, 435, 50);
    } else {
        box->setGeometry(x, y, 880, 50);
    }
    m_allControls << box;
    return box;
}

CheckBox* WizardParaWidget::checkBox(const QString& text, int x, int y, int w, int h)
{
    auto* box = new CheckBox(this, text);
    box->setGeometry(x, y, w, h);
    m_allControls << box;
    return box;
}

ComboBox* WizardParaWidget::combo(int x, int y, int w, int h)
{
    auto* c = new ComboBox(this);
    c->setGeometry(x, y, w, h);
    c->setFont(settingsFont(25));
    c->setItemHeight(50);
    m_allControls << c;
    return c;
}

ColorButton* WizardParaWidget::button(const QString& text, int x, int y, int w, int h)
{
    auto* b = new ColorButton(text, this, 3);
    b->setGeometry(x, y, w, h);
    m_allControls << b;
    return b;
}

// ---------------------------------------------------------------- Common page

void WizardParaWidget::buildCommonPage()
{
    const bool multi = m_multiDetect;
    const FieldRef delays[8] = {FIELD(trigInDelay[0]), FIELD(trigInDelay[1]), FIELD(trigInDelay[2]),
                                FIELD(trigInDelay[3]), FIELD(trigInDelay[4]), FIELD(trigInDelay[5]),
                                FIELD(trigInDelay[6]), FIELD(trigInDelay[7])};
    delayBox[0] = valueBox(0, 10000, lanStr(multi ? 508 : 161), 30, 105, false, true);
    delayBox[1] = valueBox(0, 10000, lanStr(multi ? 509 : 162), 30, multi ? 158 : 165, false, true);
    // The further detects of the multi-detect mode; in the other modes they do not exist.
    for (int k = 2; k < 8 && multi; ++k)
        delayBox[k] = valueBox(0, 10000, lanStr(485 + k - 2), 30, 105 + 53 * k, false, true);
    for (int k = 0; k < 8; ++k)
        if (delayBox[k])
            bind(delayBox[k], delays[k]);
    const QString reCheckCaption =
        multi ? lanStr(511).arg(lanStr(476 + qBound(1, liveSettings().detectNum, 8))) : lanStr(167);
    reCheckTimesBox = valueBox(0, 10, reCheckCaption, 30, 275, false);
    reCheckDelayBox = valueBox(0, 10000, tr("重检延时"), 30, 335, false, true);
    filterSizeBox = valueBox(1, 10, lanStr(22), 30, 455, false);
    alarmAreaBox = valueBox(0, 1000, lanStr(24), 30, 515, false);
    bind(reCheckTimesBox, FIELD(reCheckTimes[1]));
    bind(reCheckDelayBox, FIELD(reCheckDelay));
    bind(filterSizeBox, FIELD(defect_minWH));
    bind(alarmAreaBox, FIELD(defect_areaMin));

    useProductBox = checkBox(lanStr(multi ? 510 : 175), 930, 115, 440, 50);
    halfAutoBox = checkBox(lanStr(174), 930, 169, 440, 50);
    findShapeBox = checkBox(lanStr(176), 930, 223, 440, 50);
    passwordBox = checkBox(lanStr(170), 930, 283, 440, 50);
    bind(useProductBox, FIELD(isUse0));
    bind(halfAutoBox, FIELD(isHalfAuto));
    bind(findShapeBox, FIELD(isFindShape));
    bind(passwordBox, FIELD(isPswUsed));

    resetCountButton = button(lanStr(172), 1640, 110, 150, 55);
    connect(resetCountButton, &QPushButton::clicked, this, &WizardParaWidget::ResetTotal);
    languageCombo = combo(1640, 175, 150, 55);
    for (const auto& entry : languageListEntries())
        languageCombo->addItem(entry.first, entry.second);
    connect(languageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WizardParaWidget::SlotChangeLan);
    shutDownButton = button(lanStr(209), 1640, 240, 150, 55);
    connect(shutDownButton, &QPushButton::clicked, this, &WizardParaWidget::SlotShutDown);

    m_commonControls << delayBox[0] << delayBox[1] << reCheckTimesBox << reCheckDelayBox << resetCountButton
                     << languageCombo << shutDownButton << useProductBox << halfAutoBox << findShapeBox
                     << passwordBox;
}

// ---------------------------------------------------------------- Camera page

void WizardParaWidget::buildCameraPage()
{
    exposureBox = valueBox(1, 100, lanStr(164), 30, 130, false);
    gainBox = valueBox(0, 64, lanStr(165), 30, 190, false);
    sharpBox = valueBox(0, 100, tr("锐化"), 30, 250, false);
    contrastBox = valueBox(0, 200, tr("对比度"), 30, 310, false);
    gammaBox = valueBox(0, 250, lanStr(364), 30, 370, false);
    saturationBox = valueBox(0, 250, tr("饱和度"), 30, 430, false);
    noise3DBox = valueBox(0, 8, tr("3D降噪"), 30, 490, false);
    speedBox = valueBox(0, 32, lanStr(244), 30, 550, false);
    bind(speedBox, FIELD(speed));
    connect(exposureBox, &EditBox::valueChanged, this, &WizardParaWidget::SetExposeTime);
    connect(gainBox, &EditBox::valueChanged, this, &WizardParaWidget::SetAdjust);
    connect(sharpBox, &EditBox::valueChanged, this, &WizardParaWidget::SetSharp);
    connect(contrastBox, &EditBox::valueChanged, this, &WizardParaWidget::SetContrast);
    connect(gammaBox, &EditBox::valueChanged, this, &WizardParaWidget::SetGamma);
    connect(saturationBox, &EditBox::valueChanged, this, &WizardParaWidget::SetSaturation);
    connect(noise3DBox, &EditBox::valueChanged, this, &WizardParaWidget::Set3DNoise);

    // The right column ends at the dialog's edge.
    autoWDRBox = checkBox(lanStr(388), 1400, 124, 870, 50);
    bind(autoWDRBox, FIELD(isAutoWDR));
    connect(autoWDRBox, &QCheckBox::stateChanged, this, &WizardParaWidget::SetAutoWDR);
    noise2DBox = checkBox(tr("2D降噪"), 1400, 178, 870, 60);
    vMirrorBox = checkBox(lanStr(618), 1400, 232, 870, 60);
    hMirrorBox = checkBox(lanStr(617), 1400, 286, 870, 60);
    colourBox = checkBox(lanStr(270), 1400, 340, 870, 50);
    connect(noise2DBox, &QCheckBox::clicked, this, &WizardParaWidget::set2DNoise);
    connect(vMirrorBox, &QCheckBox::clicked, this, &WizardParaWidget::SetVMirror);
    connect(hMirrorBox, &QCheckBox::clicked, this, &WizardParaWidget::SetHMirror);
    connect(colourBox, &QCheckBox::clicked, this, &WizardParaWidget::SetColor);
    grayHueBox = checkBox(lanStr(271), 1400, 394, 870, 50);
    externalTriggerBox = checkBox(lanStr(519), 1400, 448, 870, 50);
    alarmStopUpdateBox = checkBox(lanStr(621), 1400, 502, 870, 50);
    bind(grayHueBox, FIELD(isGrayHue));
    bind(externalTriggerBox, FIELD(sysUsage));
    bind(alarmStopUpdateBox, FIELD(isAlarmStopUpdate));

    showAllBox = checkBox(lanStr(200), 930, 70, 870, 50);
    bind(showAllBox, FIELD(isShowAll));
    const QString algorithmCaptions[13] = {lanStr(196), lanStr(197), lanStr(198),       lanStr(199),
                                           lanStr(390), lanStr(391), lanStr(520),       lanStr(625),
                                           lanStr(582), lanStr(397), tr("颜色斑点算法"), tr("AI缺陷算法"),
                                           tr("温度检测算法")};
    const FieldRef algorithmFields[13] = {FIELD(isUseTempMatch),   FIELD(isUseThreshold),   FIELD(isUseIngore),
                                          FIELD(isUseFindShape),   FIELD(isUseBlackArea),   FIELD(isUseWhiteArea),
                                          FIELD(isUseWhiteNumber), FIELD(isUseBlackNumber), FIELD(isImageNormalize),
                                          FIELD(isUseSURF),        FIELD(isUseColorSpot),   FIELD(isUseAiDiff),
                                          FIELD(isUseTemperature)};
    for (int k = 0; k < 13; ++k) {
        // Rows that share a line with the right column end where it starts,
        // so that neither caption runs into the other.
        const int y = 124 + 54 * k;
        algorithmBox[k] = checkBox(algorithmCaptions[k], 930, y, y <= 502 ? 470 : 870, 50);
        bind(algorithmBox[k], algorithmFields[k]);
    }

    restoreDefaultsButton = button(lanStr(526), 220, 60, 120, 60);
    whiteBalanceButton = button(tr("白平衡"), 350, 60, 120, 60);
    showModeButton = button(lanStr(300), 650, 60, 120, 60);
    switchCameraButton = button(lanStr(163), 780, 60, 120, 60);
    internalParamButton = button(tr("缺陷算法默认值"), 1340, 60, 200, 55);
    reorderButton = button(lanStr(396), 1550, 60, 200, 55);
    connect(restoreDefaultsButton, &QPushButton::clicked, this, &WizardParaWidget::SlotRestoreDefaultSettings);
    connect(whiteBalanceButton, &QPushButton::clicked, this, &WizardParaWidget::SlotOnceWB);
    connect(showModeButton, &QPushButton::clicked, this, &WizardParaWidget::SlotChangeShowMode);
    connect(switchCameraButton, &QPushButton::clicked, this, &WizardParaWidget::SlotChangeCamera);
    connect(internalParamButton, &QPushButton::clicked, this, &WizardParaWidget::SlotInternalParam);
    connect(reorderButton, &QPushButton::clicked, this, &WizardParaWidget::SlotTuneCamera);

    slideToggle = new QPushButton(this);
    slideToggle->setGeometry(25, 0, 160, 50);
    QIcon slide;
    slide.addFile(QStringLiteral("./images/ShowHide.png"), QSize(), QIcon::Normal, QIcon::Off);
    slide.addFile(QStringLiteral("./images/ShowHideChecked.png"), QSize(), QIcon::Normal, QIcon::On);
    slideToggle->setIcon(slide);
    slideToggle->setIconSize(QSize(160, 50));
    slideToggle->setFlat(true);
    slideToggle->setCheckable(true);
    slideToggle->setChecked(true);
    connect(slideToggle, &QPushButton::clicked, this, &WizardParaWidget::moveShow);
    m_allControls << slideToggle;

    m_cameraControls << exposureBox << gainBox << sharpBox << contrastBox << gammaBox << saturationBox << noise3DBox
                     << speedBox << autoWDRBox << noise2DBox << vMirrorBox << hMirrorBox << colourBox << grayHueBox
                     << externalTriggerBox << alarmStopUpdateBox << showAllBox;
    for (CheckBox* b : algorithmBox)
        m_cameraControls << b;
    m_cameraControls << restoreDefaultsButton << whiteBalanceButton << showModeButton << switchCameraButton
                     << internalParamButton << reorderButton;
    m_cameraFactoryControls << sharpBox << contrastBox << gammaBox << speedBox << noise3DBox << saturationBox
                            << colourBox << grayHueBox << externalTriggerBox << alarmStopUpdateBox << vMirrorBox
                            << hMirrorBox << noise2DBox << autoWDRBox << showAllBox;
    m_cameraFullOnly << speedBox << colourBox << grayHueBox << externalTriggerBox << alarmStopUpdateBox << showAllBox;
    m_perCameraControls << exposureBox << gainBox << sharpBox << contrastBox << gammaBox << saturationBox
                        << noise3DBox << noise2DBox << vMirrorBox << hMirrorBox << colourBox << restoreDefaultsButton
                        << whiteBalanceButton << switchCameraButton;
    for (CheckBox* b : algorithmBox) {
        m_cameraFactoryControls << b;
        m_cameraFullOnly << b;
    }
}

// ---------------------------------------------------------------- I/O page

// The places of the 17 switches, in order: one column down the right half,
// as wide as the room beside the column of buttons and combos (x 1630, down
// to y 350), then to the dialog's edge; the last ones in the free room of
// the left half below the output levels. Every row is wide enough for its
// caption in one line, or two for the longest, at a readable size.
QRect WizardParaWidget::ioSwitchPlace(int k)
{
    const int rowPitch = 54;
    const int rightRows = 14;
    if (k < rightRows) {
        const int y = 60 + rowPitch * k;
        const bool besideButtons = y < 350;
        return QRect(930, y, besideButtons ? 690 : 860, 50);
    }
    return QRect(30, 610 + rowPitch * (k - rightRows), 885, 50);
}

void WizardParaWidget::buildIOPage()
{
    safedoorDelayBox = valueBox(0, 10000, tr("复检延时"), 30, 60, true, true);
    preCutBox = valueBox(0, 100, lanStr(166), 480, 60, true, true);
    pulse0Box = valueBox(0, 1000, lanStr(168), 30, 120, true, true);
    pulse1Box = valueBox(0, 1000, lanStr(169), 480, 120, true, true);
    pulse3Box = valueBox(0, 100, lanStr(667), 30, 180, true, true);
    minInTimeBox = valueBox(0, 100, tr("干扰屏蔽"), 480, 180, true, true);
    bind(safedoorDelayBox, FIELD(safedoorDelay));
    bind(preCutBox, FIELD(preCut));
    bind(pulse0Box, FIELD(pulse0));
    bind(pulse1Box, FIELD(pulse1));
    bind(pulse3Box, FIELD(pulse3));
    bind(minInTimeBox, FIELD(minInTime));

    syncBackInCombo = combo(210, 250, 100, 50);
    syncBackInCombo->addItems({tr("  取代"), tr("  同步")});
    useBackInCombo = combo(315, 250, 130, 50);
    useBackInCombo->addItems({lanStr(455), lanStr(404), lanStr(405), lanStr(406)});
    syncBackOutCombo = combo(660, 250, 100, 50);
    syncBackOutCombo->addItems({tr("  取代"), tr("  同步")});
    useBackOutCombo = combo(765, 250, 130, 50);
    useBackOutCombo->addItems({lanStr(455), lanStr(407), lanStr(408), lanStr(409)});
    bind(syncBackInCombo, FIELD(isSyncBackIn));
    bind(useBackInCombo, FIELD(isUseBackIn));
    bind(syncBackOutCombo, FIELD(isSyncBackOut));
    bind(useBackOutCombo, FIELD(isUseBackOut));

    const FieldRef levels[9] = {FIELD(trigOut[0]), FIELD(trigOut[1]), FIELD(trigOut[2]),
                                FIELD(trigOut[3]), FIELD(trigOut[4]), FIELD(trigOut[5]),
                                FIELD(trigOut[6]), FIELD(trigOut[7]), FIELD(trigOut[8])};
    for (int i = 0; i < 9 && checkOutputNum(i); ++i) {
        outputLevelCombo[i] = combo(i % 2 == 0 ? 315 : 765, 310 + 60 * (i / 2), 130, 50);
        outputLevelCombo[i]->addItems({lanStr(204), lanStr(211)});
        bind(outputLevelCombo[i], levels[i]);
    }

    const Switch left[11] = {
        {tr("成品检测NG时不输出顶针，报警不停机"), FIELD(isOK0NotStop)},
        {lanStr(190), FIELD(isNG0Pulse)},
        {lanStr(659), FIELD(isNG1Pulse)},
        {tr("成品模腔OK和NG时各输出脉冲"), FIELD(isNG1OK2)},
        {lanStr(515), FIELD(isNG0CutT)},
        {lanStr(513), FIELD(isThimblePulse)},
        {lanStr(192), FIELD(isNG0NoCut)},
        {tr("合模时切断顶针输出"), FIELD(isCloseCut)},
        {tr("停止检测时禁止顶针"), FIELD(isStopNoEjector)},
        {tr("输入信号复位重检"), FIELD(isInputRecheck)},
        {tr("停止检测切断输出4"), FIELD(isStopCutOutput4)},
    };
    const Switch right[6] = {
        {lanStr(562), FIELD(isNG1CutT)},          {lanStr(193), FIELD(isClosePulse)},
        {tr("NG时警报声音不输出"), FIELD(isShieldAlarm)}, {tr("安全门触发模腔检测"), FIELD(isAllSafeDoor)},
        {lanStr(179), FIELD(isCloseAllow)},       {tr("连续采集定时检测"), FIELD(isTimeTrig)},
    };
    QList<Switch> switches;
    for (const Switch& s : left)
        switches << s;
    for (const Switch& s : right)
        switches << s;
    for (int k = 0; k < switches.size(); ++k) {
        const QRect place = ioSwitchPlace(k);
        CheckBox* b = checkBox(switches[k].caption, place.x(), place.y(), place.width(), place.height());
        bind(b, switches[k].field);
        ioCheckBoxes << b;
    }

    ioSpecialButton = button(tr("厂家参数"), 1630, 60, 160, 50);
    connect(ioSpecialButton, &QPushButton::clicked, this, &WizardParaWidget::SlotIOSpecialFeatures);
    comCombo = combo(1630, 120, 160, 50);
    for (int i = 0; i < 8; ++i)
        comCombo->addItem(QStringLiteral("  COM%1").arg(i + 1), i);
    modeCombo = combo(1630, 180, 160, 50);
    modeCombo->addItems({lanStr(384), lanStr(385), lanStr(386), lanStr(472)});
    connect(modeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WizardParaWidget::SlotChangeSysFun);
    leftRightCombo = combo(1630, 240, 160, 50);
    leftRightCombo->addItems({lanStr(376), lanStr(377), lanStr(383)});
    bind(comCombo, FIELD(isCom));
    bind(modeCombo, FIELD(sysFunSaved));
    bind(leftRightCombo, FIELD(isLeftR));
    customIOButton = button(lanStr(473), 1630, 240, 160, 50);
    connect(customIOButton, &QPushButton::clicked, this, &WizardParaWidget::SlotShowIOWidget);
    ioNameButton = button(lanStr(498), 1630, 300, 160, 50);
    connect(ioNameButton, &QPushButton::clicked, this, &WizardParaWidget::SlotShowCustomIONameWidget);

    m_ioControls << safedoorDelayBox << preCutBox << pulse0Box << pulse1Box << pulse3Box << minInTimeBox
                 << syncBackInCombo << useBackInCombo << syncBackOutCombo << useBackOutCombo << ioSpecialButton
                 << modeCombo << comCombo;
    for (CheckBox* b : ioCheckBoxes)
        m_ioControls << b;
}

// ---------------------------------------------------------------- Advanced page

void WizardParaWidget::buildAdvancedPage()
{
    groupNameEdit = new Edit(6, this, 1);
    groupNameEdit->setGeometry(30, 115, 250, 60);
    groupNameEdit->setFont(settingsFont(25));
    m_allControls << groupNameEdit;
    backupButton = button(lanStr(182), 285, 115, 150, 60);
    groupList = new FuzzyComboBox(this);
    groupList->setGeometry(30, 185, 250, 60);
    groupList->setFont(settingsFont(25));
    groupList->setItemHeight(60);
    m_allControls << groupList;
    connect(groupNameEdit, &QLineEdit::textChanged, this, &WizardParaWidget::selectGroupByText);
    connect(groupList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WizardParaWidget::SlotParaGroupChange);
    restoreGroupButton = button(lanStr(183), 285, 185, 150, 60);
    deleteGroupButton = button(lanStr(184), 285, 255, 150, 60);
    exportDataButton = button(lanStr(326), 440, 115, 150, 60);
    updateAppButton = button(lanStr(325), 440, 185, 150, 60);
    modifyTimeButton = button(lanStr(401), 440, 255, 150, 60);
    recordButton = button(lanStr(206), 595, 115, 150, 60);
    // The fourth column's middle row belongs to the image settings: Exit sits
    // in the free place beside it.
    exitButton = button(lanStr(210), 750, 185, 150, 60);
    saveImageSettingButton = button(tr("存图设置"), 595, 185, 150, 60);
    calibrateButton = button(lanStr(458), 595, 255, 150, 60);
    specialFeaturesButton = button(tr("厂家参数"), 750, 115, 150, 60);
    factoryResetButton = button(lanStr(551), 1630, 190, 150, 60);
    versionButton = button(lanStr(615), 1630, 260, 150, 60);
    connect(backupButton, &QPushButton::clicked, this, &WizardParaWidget::SlotParaGroupBackup);
    connect(restoreGroupButton, &QPushButton::clicked, this, &WizardParaWidget::SlotParaGroupRestore);
    connect(deleteGroupButton, &QPushButton::clicked, this, &WizardParaWidget::SlotParaGroupDelete);
    connect(exportDataButton, &QPushButton::clicked, this, &WizardParaWidget::SlotExportData);
    connect(updateAppButton, &QPushButton::clicked, this, &WizardParaWidget::SlotUpdateApp);
    connect(modifyTimeButton, &QPushButton::clicked, this, &WizardParaWidget::SlotModifyTime);
    connect(recordButton, &QPushButton::clicked, this, &WizardParaWidget::SlotToRecord);
    connect(exitButton, &QPushButton::clicked, this, &WizardParaWidget::SlotExit);
    connect(saveImageSettingButton, &QPushButton::clicked, this, &WizardParaWidget::SlotSaveImageSetting);
    connect(calibrateButton, &QPushButton::clicked, this, &WizardParaWidget::SlotCalibration);
    connect(specialFeaturesButton, &QPushButton::clicked, this, &WizardParaWidget::SlotSpecialFeatures);
    connect(factoryResetButton, &QPushButton::clicked, this, &WizardParaWidget::SlotRestoreFactorySet);
    connect(versionButton, &QPushButton::clicked, this, &WizardParaWidget::SlotToVerion);

    cannyTBox = valueBox(1, 8000, lanStr(213), 30, 335, true);
    angleBox = valueBox(0, 180, lanStr(403), 480, 335, true);
    accuracyBox = valueBox(0, 10, lanStr(663), 30, 395, true);
    zoomLayersBox = valueBox(0, 10, lanStr(664), 480, 395, true);
    diffAmplBox = valueBox(0, 4, lanStr(188), 30, 455, true);
    minSpotBox = valueBox(1, 20, lanStr(181), 480, 455, true);
    // Seconds as whole numbers; 0 switches the screen-off off.
    screenOffBox = new EditBox(30, 9999, this, lanStr(243), lanStr(540), 0, 1);
    screenOffBox->setSampleMode();
    screenOffBox->setGeometry(30, 515, 435, 50);
    screenOffBox->setUse0(true);
    m_allControls << screenOffBox;
    numTempBox = valueBox(1, 100, lanStr(185), 480, 515, true);
    numPicNGBox = valueBox(0, 20000, lanStr(186), 30, 575, true);
    numPicOKBox = valueBox(0, 20000, lanStr(187), 480, 575, true);
    ignoreAreaBox = valueBox(0, 20000, tr("忽略面积"), 30, 635, true);
    bind(cannyTBox, FIELD(cannyT));
    bind(angleBox, FIELD(angle));
    bind(accuracyBox, FIELD(accuracy));
    bind(zoomLayersBox, FIELD(zoomLayers));
    bind(diffAmplBox, FIELD(diffAmpl));
    bind(minSpotBox, FIELD(minSpot));
    bind(screenOffBox, FIELD(pydNum));
    bind(numTempBox, FIELD(numTemp));
    bind(numPicNGBox, FIELD(numPicNG));
    bind(numPicOKBox, FIELD(numPicOK));
    bind(ignoreAreaBox, FIELD(ignoreArea));

    const Switch left[6] = {
        {tr("可修改特殊参数"), FIELD(isShowFactory)},     {tr("成品模板为NG图"), FIELD(isAddNGTemps[0])},
        {tr("模腔模板为NG图"), FIELD(isAddNGTemps[1])},   {tr("图像放大缩小"), FIELD(isUseMScale)},
        {tr("一键添加所有相机模板"), FIELD(isAddAllCameraTemp)}, {tr("缺陷检测边缘忽略"), FIELD(isDefectCannyIngore)},
    };
    const Switch right[6] = {
        {lanStr(272), FIELD(isShowManTrig)},           {lanStr(400), FIELD(isUpdateTemp)},
        {tr("连续画区域"), FIELD(isContinueDraw)},       {tr("四边形替代矩形"), FIELD(isRectToPolygon)},
        {tr("检测信号分离"), FIELD(isSignalSeparation)}, {tr("结果统计"), FIELD(isUseStatistics)},
    };
    for (int k = 0; k < 6; ++k) {
        // Every row is shared with the right column: the left switch ends where it starts.
        CheckBox* b = checkBox(left[k].caption, 930, 120 + 54 * k, 420, 50);
        bind(b, left[k].field);
        advancedCheckBoxes << b;
    }
    for (int k = 0; k < 6; ++k) {
        // Rows beside the factory-reset and version buttons end where they start.
        CheckBox* b = checkBox(right[k].caption, 1350, 120 + 54 * k, k >= 1 && k <= 3 ? 275 : 870, 50);
        bind(b, right[k].field);
        advancedCheckBoxes << b;
    }
    showFactoryBox = advancedCheckBoxes.first();

    m_advancedControls << groupNameEdit << backupButton << groupList << restoreGroupButton << deleteGroupButton
                       << exportDataButton << updateAppButton << modifyTimeButton << recordButton << exitButton
                       << saveImageSettingButton << calibrateButton << specialFeaturesButton << factoryResetButton
                       << versionButton << cannyTBox << angleBox << accuracyBox << zoomLayersBox << diffAmplBox
                       << minSpotBox << screenOffBox << numTempBox << numPicNGBox << numPicOKBox << ignoreAreaBox;
    for (CheckBox* b : advancedCheckBoxes)
        m_advancedControls << b;
}

// ---------------------------------------------------------------- Record page

void WizardParaWidget::buildRecordPage()
{
    recordKind = new RadioButtonGroup(tr("记录内容"), {tr("运行记录"), tr("IO记录")}, this);
    recordKind->setGeometry(5, 40, 1790, 60);
    recordKind->setStyleSheet(QStringLiteral("QLabel{font-size:24px;color:yellow;}"
                                             "QRadioButton{font-size:24px;color:yellow;}"
                                             "QRadioButton::indicator{width:30px;height:30px;}"));
    connect(recordKind, &RadioButtonGroup::idClicked, this, &WizardParaWidget::slotSwitchRecord);
    recordDates = new QListWidget(this);
    recordDates->setGeometry(5, 110, 200, 735);
    recordDates->setFont(settingsFont(25));
    connect(recordDates, &QListWidget::itemClicked, this, &WizardParaWidget::UpdateRecord);
    recordTable = new QTableView(this);
    recordTable->setGeometry(205, 110, 1600, 735);
    recordTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordTable->setFont(settingsFont(25));
    recordTable->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical{width:30px;}"));
    m_allControls << recordKind << recordDates << recordTable;
    m_recordControls << recordKind << recordDates << recordTable;
}

// ---------------------------------------------------------------- bottom row

void WizardParaWidget::buildBottomRow()
{
    const int captions[6] = {215, 128, 262, 266, 205, 121};
    for (int i = 0; i < 6; ++i)
        pageButton[i] = button(lanStr(captions[i]), 65 + 300 * i, 855, 170, 70);
    // The bottom row is shown on every page: not one of the page controls.
    for (ColorButton* b : pageButton)
        m_allControls.removeOne(b);
    connect(pageButton[0], &QPushButton::clicked, this, &WizardParaWidget::SlotToCommon);
    connect(pageButton[1], &QPushButton::clicked, this, &WizardParaWidget::SlotToCamera);
    connect(pageButton[2], &QPushButton::clicked, this, &WizardParaWidget::SlotToNetwork);
    connect(pageButton[3], &QPushButton::clicked, this, &WizardParaWidget::SlotToIO);
    connect(pageButton[4], &QPushButton::clicked, this, &WizardParaWidget::SlotToAdvance);
    connect(pageButton[5], &QPushButton::clicked, this, &WizardParaWidget::accept);
}
