#include "manufacturerdialogs.h"

#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kTrigInSafetyDoor = 1; // "trigIn" entry of input 2, the safety door

QVBoxLayout* column(int spacing)
{
    auto* c = new QVBoxLayout;
    c->setSpacing(spacing);
    return c;
}
} // namespace

// ---------------------------------------------------------------- frame

ManufacturerDialog::ManufacturerDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("QDialog{border: 5px solid white;background-image: url(./images/background.png);"
                                 "background-color:rgb(110,110,110);background-repeat: no-repeat;"
                                 "background-position: center;}"));
    auto* title = new QLabel(tr("厂家参数"), this);
    title->setStyleSheet(QStringLiteral("QLabel{font-size:35px;color:cyan;}"));
    title->setAlignment(Qt::AlignCenter);

    okButton = new ColorButton(tr("确定"), this, 3);
    okButton->setFixedSize(150, 70);
    cancelButton = new ColorButton(tr("取消"), this, 3);
    cancelButton->setFixedSize(150, 70);
    // A press, not a release, decides: the touch panel may lose the release.
    connect(okButton, &QPushButton::pressed, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::pressed, this, &QDialog::reject);

    m_content = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(50, 30, 50, 30);
    outer->setSpacing(20);
    outer->addWidget(title);
    outer->addLayout(m_content);
    outer->addLayout(buttons);
}

bool ManufacturerDialog::edit(QJsonObject& values)
{
    init(values);
    if (exec() != QDialog::Accepted)
        return false;
    save(values);
    return true;
}

CheckBox* ManufacturerDialog::addSwitch(const QString& caption, const QString& key)
{
    auto* box = new CheckBox(this, caption);
    box->setObjectName(key);
    m_switches.append({box, key});
    return box;
}

void ManufacturerDialog::initSwitches(const QJsonObject& values)
{
    for (const auto& s : qAsConst(m_switches))
        s.first->setValue(values.value(s.second).toInt(0));
}

void ManufacturerDialog::saveSwitches(QJsonObject& values) const
{
    for (const auto& s : m_switches)
        values.insert(s.second, s.first->value());
}

// ---------------------------------------------------------------- feature switches

SpecialFeaturesDialog::SpecialFeaturesDialog(QWidget* parent) : ManufacturerDialog(parent)
{
    content()->addWidget(addSwitch(tr("外触发并报警停机时，切换为实时图像"), QStringLiteral("isTrigContinue")));
    auto* left = column(20);
    left->addWidget(addSwitch(tr("连续复制区域"), QStringLiteral("isContinueCopy")));
    left->addWidget(addSwitch(tr("多边形起始点不连接"), QStringLiteral("isDrawPolygonOpen")));
    left->addWidget(addSwitch(tr("不显示NG数"), QStringLiteral("isNotShowNGCount")));
    left->addWidget(addSwitch(tr("显示采集模式切换按钮"), QStringLiteral("isShowCaptureMode")));
    left->addWidget(addSwitch(tr("显示忽略报警点"), QStringLiteral("isShowIgnoreAlarm")));
    left->addStretch();
    auto* right = column(20);
    right->addWidget(addSwitch(tr("相机单独取样"), QStringLiteral("isSeparateSampling")));
    right->addWidget(addSwitch(tr("全部保存为测试图片"), QStringLiteral("isSaveMode")));
    right->addWidget(addSwitch(tr("相机掉线优化"), QStringLiteral("isCameraDisconnect")));
    right->addWidget(addSwitch(tr("不启用不检测此模"), QStringLiteral("isNotShowNoCheck")));
    right->addWidget(addSwitch(tr("不启用加为模板"), QStringLiteral("isNotShowAddtemplate")));
    right->addWidget(addSwitch(tr("不启用实时↔模板"), QStringLiteral("isNotShowAutoChange")));
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    content()->addLayout(columns);
}

QStringList SpecialFeaturesDialog::keys()
{
    return {QStringLiteral("isTrigContinue"),    QStringLiteral("isContinueCopy"),
            QStringLiteral("isDrawPolygonOpen"), QStringLiteral("isNotShowNGCount"),
            QStringLiteral("isShowCaptureMode"), QStringLiteral("isShowIgnoreAlarm"),
            QStringLiteral("isSeparateSampling"), QStringLiteral("isSaveMode"),
            QStringLiteral("isCameraDisconnect"), QStringLiteral("isNotShowNoCheck"),
            QStringLiteral("isNotShowAddtemplate"), QStringLiteral("isNotShowAutoChange")};
}

void SpecialFeaturesDialog::init(QJsonObject values)
{
    initSwitches(values);
}

void SpecialFeaturesDialog::save(QJsonObject& values)
{
    saveSwitches(values);
}

// ---------------------------------------------------------------- I/O behaviour

const char* const IOSpecialFeaturesDialog::kCounterKeys[kCounters] = {"startDetectCount", "stopDetectCount",
                                                                      "productAlarmCount", "ignoreInput2Times"};

IOSpecialFeaturesDialog::IOSpecialFeaturesDialog(QWidget* parent) : ManufacturerDialog(parent)
{
    const QString captions[kCounters] = {tr("开始检测后忽略的周期数"), tr("停止检测后达到触发次数后提示"),
                                         tr("模腔检测OK达到次数后报警提示"), tr("屏蔽顶针信号的周期数")};
    content()->setSpacing(10);
    for (int i = 0; i < kCounters; ++i) {
        m_counters[i] = new EditBox(0, 100, this, captions[i], lanStr(660), 0, 1);
        m_counters[i]->setSampleMode();
        m_counters[i]->setObjectName(QLatin1String(kCounterKeys[i]));
        content()->addWidget(m_counters[i]);
    }
    content()->addWidget(addSwitch(tr("成品NG时，开关安全门后直接跳过，并复检模腔"),
                                   QStringLiteral("isSafeAlarmDetect1")));
    auto* left = column(10);
    left->addWidget(addSwitch(tr("模腔NG时输出，并定时解除"), QStringLiteral("isNGAlarmPulse1")));
    left->addWidget(addSwitch(tr("先开安全门才能解除警报"), QStringLiteral("isSafeDoorDealAlarm")));
    left->addWidget(addSwitch(tr("不检测此模信号解除"), QStringLiteral("isInput4NocheckCur")));
    left->addStretch();
    auto* right = column(10);
    m_safetyDoor = new CheckBox(this, tr("安全门开/关"));
    m_safetyDoor->setObjectName(QStringLiteral("trigIn"));
    right->addWidget(m_safetyDoor);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    columns->addLayout(left);
    columns->addStretch();
    columns->addLayout(right);
    columns->addStretch();
    content()->addLayout(columns);
}

void IOSpecialFeaturesDialog::init(QJsonObject values)
{
    for (int i = 0; i < kCounters; ++i)
        m_counters[i]->setValue(values.value(QLatin1String(kCounterKeys[i])).toInt(0));
    initSwitches(values);
    m_safetyDoor->setValue(values.value(QStringLiteral("trigIn")).toArray().at(kTrigInSafetyDoor).toInt(0));
}

void IOSpecialFeaturesDialog::save(QJsonObject& values)
{
    for (int i = 0; i < kCounters; ++i)
        values.insert(QLatin1String(kCounterKeys[i]), m_counters[i]->value());
    saveSwitches(values);
    QJsonArray trigIn = values.value(QStringLiteral("trigIn")).toArray();
    while (trigIn.size() <= kTrigInSafetyDoor)
        trigIn.append(0);
    trigIn[kTrigInSafetyDoor] = m_safetyDoor->value();
    values.insert(QStringLiteral("trigIn"), trigIn);
}
