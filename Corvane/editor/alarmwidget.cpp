#include "alarmwidget.h"

#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "wizardpara.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QShowEvent>

AlarmWidget::AlarmWidget(QWidget* parent) : QWidget(parent)
{
    m_switch = new CheckBox(this, tr("自动切换模板"));
    m_switch->setFixedHeight(60);
    // The bar stands at the right of the status strip's cycle time: the
    // caption keeps to the room the Chinese one takes.
    m_switch->fitCaption(QSize(170, 56));
    connect(m_switch, &QCheckBox::clicked, this, &AlarmWidget::switchClicked);

    auto button = [this](const QString& text) {
        auto* b = new ColorButton(text, this, 2);
        b->setFixedSize(165, 60);
        connect(b, &QPushButton::clicked, this, &AlarmWidget::btnsToggledSlot);
        return b;
    };
    m_recheck = button(tr("重新检测"));
    m_recheck->setStyleSheet(recheckStyle(gLan == 3 ? 21 : 22));
    m_pass = button(tr("通过"));
    m_addTemplate = button(tr("加入模板"));
    m_ignore = button(tr("忽略报警点"));
    m_pass->hide();
    m_addTemplate->hide();
    m_ignore->hide();

    auto* lay = new QHBoxLayout(this);
    lay->setSpacing(10);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    lay->addWidget(m_switch);
    lay->addWidget(m_ignore);
    lay->addWidget(m_addTemplate);
    lay->addWidget(m_pass);
    lay->addWidget(m_recheck);
}

QString AlarmWidget::recheckStyle(int pixelSize)
{
    return QStringLiteral(
               "QPushButton{outline:0px;border:none;color:white;font-size:%1px;background: qlineargradient(x1:0, "
               "y1:0, x2:0, y2:1, stop:0 #ff0000, stop:1 #ff0000);border-radius: 8px;}QPushButton:pressed{color:"
               "#ffffff;background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ed9d11, stop:1 #ff9900);}")
        .arg(pixelSize);
}

void AlarmWidget::setShowMode(bool on)
{
    m_switch->setValue(on ? 1 : 0);
}

void AlarmWidget::btnsToggledSlot()
{
    const QObject* from = sender();
    if (from == m_pass)
        emit btnsToggled(PASS);
    else if (from == m_recheck)
        emit btnsToggled(RECHECK);
    else if (from == m_addTemplate)
        emit btnsToggled(ADD_TEMPLATE);
    else if (from == m_ignore)
        emit btnsToggled(IGNORE_ALARM_POINTS);
}

// The switch is a setting of its own: in force at once and handed to the
// settings store, whatever the editor commits; a refusal is told.
void AlarmWidget::switchClicked()
{
    if (!gpWPara)
        return;
    gpWPara->isShowSwitch = m_switch->value();
    const QPointer<AlarmWidget> self(this);
    gpWPara->postSave([self](bool stored) {
        if (!stored && self)
            self->switchRefused();
    });
}

void AlarmWidget::switchRefused()
{
    const QString text = tr("设置保存失败！");
    qWarning().noquote() << "isShowSwitch not stored";
    if (m_warn) {
        m_warn(text);
    } else if (gpWarnBox) {
        gpWarnBox->setText(text);
        gpWarnBox->exec();
    }
}

void AlarmWidget::showEvent(QShowEvent* event)
{
    move(gShowW - width(), gShowH - height() - 35);
    QWidget::showEvent(event);
}
