#include "saveimagesettingdailog.h"

#include "appresources.h"
#include "edit.h"
#include "lanstr.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kCaptionPx = 33;

// The caption size: 33 px, smaller only where a translation would not fit
// the fixed width.
int fittingPixelSize(QFont font, const QString& text, int width)
{
    int px = kCaptionPx;
    for (; px > 16; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return px;
}

CheckBox* switchBox(const QString& text, QWidget* parent)
{
    auto* box = new CheckBox(parent, text);
    box->setFixedSize(500, 60);
    QFont f(gFontfamily);
    // The indicator and its gap take about 45 px of the 500.
    f.setPixelSize(fittingPixelSize(f, text, 500 - 45));
    box->setFont(f);
    return box;
}

QHBoxLayout* centred(QWidget* w)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(w);
    row->addStretch();
    return row;
}
} // namespace

SaveImageSettingDailog::SaveImageSettingDailog(QWidget* parent) : Dialog(parent)
{
    setFixedSize(600, 300);
    // Replaces the base's frameless flag.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);

    auto* label = new QLabel(tr("储存天数"), this);
    label->setFixedSize(150, 50);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:%1px;}")
                             .arg(fittingPixelSize(label->font(), label->text(), 150)));
    m_days = new Edit(5, this, 1);
    m_days->setFixedSize(200, 50);
    m_days->setAlignment(Qt::AlignCenter);
    m_days->setStyleSheet(QStringLiteral("Edit{color:black;font-size:33px;}"));
    auto* daysRow = new QHBoxLayout;
    daysRow->addStretch();
    daysRow->addWidget(label);
    daysRow->addWidget(m_days);
    daysRow->addStretch();

    m_useDisk = switchBox(tr("启用磁盘存储图片记录"), this);
    m_lostAlarm = switchBox(lanStr(678), this);

    m_confirm = new ColorButton(tr("确定"), this, 3);
    m_confirm->setFixedSize(150, 70);
    m_cancel = new ColorButton(tr("取消"), this, 3);
    m_cancel->setFixedSize(150, 70);
    connect(m_confirm, &QPushButton::pressed, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::pressed, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    // The rows need 240 px of the 300: 40 px above and at the sides, and what
    // is left (20 px) below, so that nothing overlaps.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 20);
    layout->setSpacing(0);
    layout->addLayout(daysRow);
    layout->addLayout(centred(m_useDisk));
    layout->addLayout(centred(m_lostAlarm));
    layout->addStretch();
    layout->addLayout(buttons);
}

void SaveImageSettingDailog::init(QJsonObject values)
{
    if (values.contains(QLatin1String("days")))
        m_days->setValue(values.value(QLatin1String("days")).toInt());
    if (values.contains(QLatin1String("useDiskSaveImage")))
        m_useDisk->setValue(values.value(QLatin1String("useDiskSaveImage")).toInt());
    if (values.contains(QLatin1String("lostUpanAlarm")))
        m_lostAlarm->setValue(values.value(QLatin1String("lostUpanAlarm")).toInt());
}

void SaveImageSettingDailog::save(QJsonObject& values)
{
    bool ok = false;
    const int days = getDays(&ok);
    values.insert(QStringLiteral("days"), ok ? days : -1);
    values.insert(QStringLiteral("useDiskSaveImage"), m_useDisk->isChecked() ? 1 : 0);
    values.insert(QStringLiteral("lostUpanAlarm"), m_lostAlarm->isChecked() ? 1 : 0);
}

void SaveImageSettingDailog::setDays(int days)
{
    m_days->setValue(days);
}

int SaveImageSettingDailog::getDays(bool* ok)
{
    return m_days->text().toInt(ok);
}
