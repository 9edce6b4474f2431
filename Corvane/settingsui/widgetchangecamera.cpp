#include "widgetchangecamera.h"

#include "appresources.h"
#include "cameramanager.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "settingsstyle.h"
#include "wizardparawidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

WidgetChangeCamera::WidgetChangeCamera(QWidget* parent, WizardParaWidget* settings)
    : QWidget(parent), m_settings(settings), m_numbering(new QVector<int>)
{
    using Slot = void (WidgetChangeCamera::*)(int);
    const Slot numberSlots[8] = {&WidgetChangeCamera::SetCameraNO0, &WidgetChangeCamera::SetCameraNO1,
                           &WidgetChangeCamera::SetCameraNO2, &WidgetChangeCamera::SetCameraNO3,
                           &WidgetChangeCamera::SetCameraNO4, &WidgetChangeCamera::SetCameraNO5,
                           &WidgetChangeCamera::SetCameraNO6, &WidgetChangeCamera::SetCameraNO7};
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    const int n = qBound(0, numCamera, 8);
    for (int k = 0; k < n; ++k) {
        auto* label = new QLabel(lanStr(395).arg(k + 1), this);
        label->setFixedHeight(50);
        label->setStyleSheet(QStringLiteral("color : yellow;font-size: 32px"));
        auto* combo = new ComboBox(this);
        combo->setFixedSize(160, 50);
        combo->setFont(settingsFont(25));
        combo->setItemHeight(50);
        for (int i = 1; i <= n; ++i)
            combo->addItem(lanStr(394).arg(i), i - 1);
        combo->setCurrentIndex(k);
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, numberSlots[k]);
        auto* row = new QHBoxLayout;
        row->setSpacing(5);
        row->addWidget(label);
        row->addWidget(combo);
        column->addLayout(row);
        m_combos << combo;
        m_numbering->append(k);
    }
    column->addStretch();
    m_confirm = new ColorButton(lanStr(121), this, 3);
    m_confirm->setFixedSize(500, 50);
    column->addWidget(m_confirm, 0, Qt::AlignHCenter);
    connect(m_confirm, &QPushButton::clicked, this, &WidgetChangeCamera::SlotOK);
    setMinimumHeight(560);
    adjustSize();
}

WidgetChangeCamera::~WidgetChangeCamera()
{
    delete m_numbering;
}

void WidgetChangeCamera::SetCameraNO(int position, int value)
{
    if (position >= 0 && position < m_numbering->size())
        (*m_numbering)[position] = value;
}

void WidgetChangeCamera::SlotOK()
{
    const QVector<int>& order = *m_numbering;
    for (int i = 0; i + 1 < order.size(); ++i) {
        for (int j = i + 1; j < order.size(); ++j) {
            if (order.at(i) != order.at(j))
                continue;
            if (gpWarnBox) {
                gpWarnBox->setText(lanStr(361).arg(order.at(i) + 1));
                gpWarnBox->exec();
            }
            return;
        }
    }
    hide();
    CameraManager::getInstance()->resortCameraSN(order);
    if (m_settings)
        m_settings->SlotShutDown();
}

void WidgetChangeCamera::showEvent(QShowEvent* event)
{
    move(gShowW / 2 - width() / 2, gShowH / 2 - height() / 2);
    raise();
    QWidget::showEvent(event);
}

void WidgetChangeCamera::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG);
}
