#include "internalparamwidget.h"

#include "commonWidget.h"
#include "edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const char kCaptionSheet[] = "QLabel{font-size:35px;color:cyan;}";

EditBox* valueBox(int max, const QString& title, QWidget* parent)
{
    auto* b = new EditBox(0, max, parent, title, QString(), 0, 1);
    b->setSampleMode();
    return b;
}

void setBox(EditBox* box, int max, int value)
{
    box->setRange(0, max);
    box->setValue(value);
    box->setValue();
}
} // namespace

InternalParamWidget::InternalParamWidget(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(QStringLiteral("QDialog{border: 5px solid white;background-image: url(./images/background.png);"
                                 "background-color:rgb(110,110,110);background-repeat: no-repeat;"
                                 "background-position: center;}"));

    auto* sensitivityCaption = new QLabel(tr("缺陷检测：灵敏度"), this);
    sensitivityCaption->setStyleSheet(QLatin1String(kCaptionSheet));
    sensitivityDefault = valueBox(255, tr("默认值"), this);
    sensitivityMin = valueBox(255, tr("最小值"), this);
    sensitivityMax = valueBox(255, tr("最大值"), this);
    sensitivityMin->hide();

    auto* areaCaption = new QLabel(tr("缺陷检测：报警面积"), this);
    areaCaption->setStyleSheet(QLatin1String(kCaptionSheet));
    areaDefault = valueBox(99999, tr("默认值"), this);
    areaMin = valueBox(99999, tr("最小值"), this);
    areaMax = valueBox(99999, tr("最大值"), this);
    areaMin->hide();

    okButton = new ColorButton(tr("确定"), this, 3);
    okButton->setFixedSize(150, 70);
    cancelButton = new ColorButton(tr("取消"), this, 3);
    cancelButton->setFixedSize(150, 70);
    // A press, not a release, confirms: the touch panel may lose the release.
    connect(okButton, &QPushButton::pressed, this, &InternalParamWidget::accept);
    connect(cancelButton, &QPushButton::pressed, this, &InternalParamWidget::reject);

    auto* column = new QVBoxLayout;
    column->addWidget(sensitivityCaption);
    column->addWidget(sensitivityDefault);
    column->addWidget(sensitivityMin);
    column->addWidget(sensitivityMax);
    column->addSpacing(10);
    column->addWidget(areaCaption);
    column->addWidget(areaDefault);
    column->addWidget(areaMin);
    column->addWidget(areaMax);
    auto* boxes = new QHBoxLayout;
    boxes->addLayout(column);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(20);
    outer->setContentsMargins(50, 30, 50, 30);
    outer->addLayout(boxes);
    outer->addLayout(buttons);
}

void InternalParamWidget::init(QJsonObject settings)
{
    const QJsonObject o = settings.value(QStringLiteral("internalparam")).toObject();
    setBox(sensitivityDefault, 255, o.value(QStringLiteral("defectSensitivity")).toInt(0));
    setBox(sensitivityMax, 255, o.value(QStringLiteral("defectSensitivityMax")).toInt(0));
    setBox(sensitivityMin, 255, 0);
    setBox(areaDefault, 99999, o.value(QStringLiteral("defectArea")).toInt(0));
    setBox(areaMax, 99999, o.value(QStringLiteral("defectAreaMax")).toInt(0));
    setBox(areaMin, 99999, 0);
}

void InternalParamWidget::save(QJsonObject& settings)
{
    QJsonObject o;
    o.insert(QStringLiteral("defectSensitivity"), sensitivityDefault->value());
    o.insert(QStringLiteral("defectSensitivityMin"), sensitivityMin->value());
    o.insert(QStringLiteral("defectSensitivityMax"), sensitivityMax->value());
    o.insert(QStringLiteral("defectArea"), areaDefault->value());
    o.insert(QStringLiteral("defectAreaMin"), areaMin->value());
    o.insert(QStringLiteral("defectAreaMax"), areaMax->value());
    settings.insert(QStringLiteral("internalparam"), o);
}

bool InternalParamWidget::edit(QJsonObject& settings)
{
    init(settings);
    if (exec() != QDialog::Accepted)
        return false;
    save(settings);
    return true;
}

void InternalParamWidget::accept()
{
    const int s = sensitivityDefault->value();
    if (s < sensitivityMin->value() || s > sensitivityMax->value()) {
        showRangeError(tr("灵敏度设置出错，请重新设置"));
        return;
    }
    const int a = areaDefault->value();
    if (a < areaMin->value() || a > areaMax->value()) {
        showRangeError(tr("报警面积设置出错，请重新设置"));
        return;
    }
    QDialog::accept();
}

void InternalParamWidget::showRangeError(const QString& text)
{
    WarnBox box(this);
    box.setText(text);
    box.exec();
}
