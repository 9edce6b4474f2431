#include "indexbutton.h"

#include "lanstr.h"
#include "miscfunc.h"
#include "mojuwizard.h"
#include "parametermanager.h"
#include "publictools_widget.h"
#include "shutdown.h"
#include "wizardpara.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

ProductAlarmWarnBox* gpProductAlarmWarnBox = nullptr;
LostCameraWarnBox* gpLostCameraWarnBox = nullptr;

namespace {
constexpr int kBarWidth = 165;
constexpr int kButtonHeight = 60;

QString logoPicture()
{
    const QString png = QStringLiteral("./images/logo2.png");
    return QFile::exists(png) ? png : QStringLiteral("./images/logo2.bmp");
}
} // namespace

// ============================================================ IndexButton

IndexButton::IndexButton(RiDoWizard* window) : QWidget(window)
{
    logoButton = new QPushButton(this);
    logoButton->setFixedSize(kBarWidth, 66);
    logoButton->setFlat(true);
    logoButton->setIcon(QIcon(logoPicture()));
    logoButton->setIconSize(logoButton->size());
    logoButton->setStyleSheet(
        QStringLiteral("QPushButton {    border: none;    outline: none;    background: transparent;}"));

    multiScreenButton = addButton(lanStr(126));
    startStopButton = addButton(lanStr(127));
    systemParamButton = addButton(lanStr(215));
    resampleButton = addButton(lanStr(129));
    areaButton = addButton(lanStr(130));
    statisticsButton = addButton(lanStr(541));
    moldSnapButton = addButton(lanStr(132));
    prodSnapButton = addButton(lanStr(131));
    snapButton = new ColorButton(tr("抓拍"), this, 3);
    snapButton->setFixedSize(65, kButtonHeight);
    snapCombo = new ComboBox(this);
    snapCombo->setFixedSize(100, kButtonHeight);
    const int mode = liveSettings().sysFun;
    QFont comboFont(kitFontFamily());
    comboFont.setPixelSize(mode == 1 || mode == 2 ? 20 : 25);
    snapCombo->setFont(comboFont);
    snapCombo->setItemHeight(50);
    captureModeButton = addButton(QString());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 160);
    for (QWidget* w : {static_cast<QWidget*>(logoButton), static_cast<QWidget*>(multiScreenButton),
                       static_cast<QWidget*>(startStopButton), static_cast<QWidget*>(systemParamButton),
                       static_cast<QWidget*>(resampleButton), static_cast<QWidget*>(areaButton),
                       static_cast<QWidget*>(statisticsButton), static_cast<QWidget*>(moldSnapButton),
                       static_cast<QWidget*>(prodSnapButton)})
        column->addWidget(w);
    auto* snapRow = new QHBoxLayout;
    snapRow->setSpacing(1);
    snapRow->setContentsMargins(0, 0, 0, 0);
    snapRow->addWidget(snapButton);
    snapRow->addWidget(snapCombo);
    column->addLayout(snapRow);
    column->addStretch();
    column->addSpacing(10);
    column->addWidget(captureModeButton);

    setGeometry(gShowW - kBarWidth, 0, kBarWidth, gShowH);

    hideTimer = new QTimer(this);
    hideTimer->setSingleShot(true);
    hideTimer->setInterval(kHideAfterMs);
    connect(hideTimer, &QTimer::timeout, this, &IndexButton::SlotShowHideTimeout);

    connectButtons(window);
    QString caption;
    setBtnText_CaptureMode(caption);
    Reset();
}

ColorButton* IndexButton::addButton(const QString& text)
{
    auto* b = new ColorButton(text, this, 3);
    b->setFixedSize(kBarWidth, kButtonHeight);
    return b;
}

void IndexButton::connectButtons(RiDoWizard* w)
{
    connect(logoButton, &QPushButton::clicked, this, [this] {
        expanded = expanded ? 0 : 1;
        ShowHide(1);
    });
    connect(multiScreenButton, &QPushButton::clicked, w, &RiDoWizard::SlotReturn);
    connect(startStopButton, &QPushButton::clicked, w, &RiDoWizard::SlotStartStop);
    connect(systemParamButton, &QPushButton::clicked, w, &RiDoWizard::SlotSystemPara);
    connect(resampleButton, &QPushButton::clicked, w, &RiDoWizard::SlotReTrain);
    connect(areaButton, &QPushButton::clicked, w, &RiDoWizard::SlotAdjustArea);
    connect(statisticsButton, &QPushButton::clicked, w, &RiDoWizard::SlotShowStatistics);
    connect(moldSnapButton, &QPushButton::clicked, w, &RiDoWizard::SlotManualTrig1);
    connect(prodSnapButton, &QPushButton::clicked, w, &RiDoWizard::SlotManualTrig0);
    connect(snapButton, &QPushButton::clicked, w, [this, w] { w->SlotMuliManualTrig(CurChooseTrig()); });
    connect(captureModeButton, &QPushButton::clicked, w, &RiDoWizard::CameraChangeTrig);
}

void IndexButton::ShowHide(int mode)
{
    bool shown = true;
    if (mode == 0)
        hide();
    else if (mode == 1) {
        setVisible(expanded != 0);
        shown = expanded != 0;
    }
    for (ColorButton* b : {multiScreenButton, startStopButton, systemParamButton, resampleButton, areaButton})
        b->setVisible(shown);

    // The snapshot controls follow the I/O mode, not the bar's mode: the
    // normal mode has a button per detect, the others a combo of detects.
    const WizardPara& p = liveSettings();
    const bool snapshots = p.isShowManTrig != 0;
    const bool normalMode = p.sysFun == 0;
    moldSnapButton->setVisible(snapshots && normalMode);
    prodSnapButton->setVisible(snapshots && normalMode && p.isUse0 != 0);
    snapButton->setVisible(snapshots && !normalMode);
    snapCombo->setVisible(snapshots && !normalMode);
    captureModeButton->setVisible(p.isShowCaptureMode != 0 && shown);
    statisticsButton->setVisible(p.isUseStatistics != 0);
}

void IndexButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    expanded = 1;
    ShowHide(1);
    hideTimer->start();
}

void IndexButton::SlotShowHideTimeout()
{
    expanded = 0;
    ShowHide(1);
}

void IndexButton::checkShowHide()
{
    if (expanded == 0) {
        expanded = 1;
        ShowHide(1);
    }
}

void IndexButton::Reset()
{
    ShowHide(0);
    ResetComboChooseManualTrig();
}

void IndexButton::ResetComboChooseManualTrig()
{
    snapCombo->clear();
    const WizardPara& p = liveSettings();
    if (p.sysFun == 1 || p.sysFun == 2) {
        for (int d = 0; d < gDNum && d < 4; ++d)
            snapCombo->addItem(lanStr(372 + d));
    } else if (p.sysFun == 3) {
        for (int d = 0; d < p.detectNum && d < 8; ++d)
            snapCombo->addItem(lanStr(477 + d));
    }
}

int IndexButton::CurChooseTrig() const
{
    return snapCombo->currentIndex();
}

void IndexButton::setBtnText_CaptureMode(QString& text)
{
    text = liveSettings().sysUsage == 1 ? tr("连续采集") : tr("外部触发");
    captureModeButton->setText(text);
}

// ============================================================ alarm boxes

ProductAlarmWarnBox::ProductAlarmWarnBox(QWidget* parent) : WarnBox(parent)
{
    hide();
}

void ProductAlarmWarnBox::accept()
{
    if (gpWin && gpWin->cycle())
        gpWin->cycle()->productAlarmConfirmed();
    WarnBox::accept();
}

LostCameraWarnBox::LostCameraWarnBox(QWidget* parent) : WarnBox(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setText(lanStr(657));
    confirmButton()->setText(lanStr(209));
}

void LostCameraWarnBox::accept()
{
    ParameterManager::getInstance()->InsertRecord(lanStr(683), QStringLiteral("operate"));
    StopWTD();
    if (gpWin)
        gpWin->FLushAll();
    QThread::msleep(static_cast<unsigned long>(shutdownWaitMs(1000)));
    endWithCommand({QStringLiteral("init"), QStringLiteral("0")});
    WarnBox::accept();
}

StopTrigDetectWarnBox::StopTrigDetectWarnBox(QWidget* parent) : WarnBox(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
}

void StopTrigDetectWarnBox::accept()
{
    if (gpWin && gpWin->cycle()) {
        // When detection is stopped the box starts it; either way the count clears.
        if (gpWin->cycle()->runState == 3)
            gpWin->SlotStartStop();
        gpWin->cycle()->stopTrigBoxAccepted();
    }
    WarnBox::accept();
}

void StopTrigDetectWarnBox::hideEvent(QHideEvent* event)
{
    // Unlike the other dialogs it leaves the on-screen pad where it is.
    QWidget::hideEvent(event);
}
