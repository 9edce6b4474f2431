#include "hardwareconfigurationwidget.h"

#include "appresources.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "settingshost.h"
#include "settingsstyle.h"
#include "wizardparawidget.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTextStream>

HardwareConfigurationWidget::HardwareConfigurationWidget(QWidget* parent, WizardParaWidget* settings,
                                                         const QString& file)
    : QWidget(parent), m_settings(settings), m_file(file)
{
    setGeometry(gShowW / 2 - 750, gShowH / 2 - 400, 1500, 800);
    setWindowFlags(Qt::CustomizeWindowHint);
    setFont(settingsFont(30));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->setContentsMargins(50, 50, 50, 50);
    QList<QPair<QString, QString>> pairs;
    loadConfiguration(pairs);
    int row = 0;
    for (const auto& pair : pairs) {
        const QString style =
            pair.second.isEmpty() ? QStringLiteral("color: cyan;") : QStringLiteral("color: yellow;");
        auto* key = new QLabel(pair.first, this);
        key->setStyleSheet(style);
        auto* value = new QLabel(pair.first == QLatin1String("Count") ? QString() : pair.second, this);
        value->setStyleSheet(style);
        if (pair.first == QLatin1String("Count"))
            m_count = value;
        grid->addWidget(key, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    }
    m_confirm = new ColorButton(lanStr(121), this, 3);
    m_confirm->setFixedSize(150, 50);
    grid->addWidget(m_confirm, row, 0, 1, 2, Qt::AlignHCenter | Qt::AlignBottom);
    connect(m_confirm, &QPushButton::clicked, this, &HardwareConfigurationWidget::slotConfirm);
}

QList<QPair<QString, QString>> HardwareConfigurationWidget::readPairs() const
{
    QList<QPair<QString, QString>> pairs;
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return pairs;
    QTextStream in(&f);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        pairs << qMakePair(fields.value(0), fields.value(1));
    }
    return pairs;
}

void HardwareConfigurationWidget::loadConfiguration(QList<QPair<QString, QString>>& list) const
{
    list.clear();
    for (auto pair : readPairs()) {
        pair.first.replace(QLatin1Char('_'), QLatin1Char(' '));
        pair.second.replace(QLatin1Char('_'), QLatin1Char(' '));
        list << pair;
    }
}

void HardwareConfigurationWidget::loadConfiguration(QMap<QString, QString>& map) const
{
    for (const auto& pair : readPairs())
        map.insert(pair.first, pair.second);
}

void HardwareConfigurationWidget::slotConfirm()
{
    hide();
    if (m_settings)
        m_settings->show();
}

// A simulated first camera means no camera of the device is connected.
void HardwareConfigurationWidget::showEvent(QShowEvent* event)
{
    if (m_count) {
        const SettingsHost* host = m_settings ? m_settings->host() : nullptr;
        const CammerWidget* first = host && host->cameraCount() > 0 ? host->view(0) : nullptr;
        m_count->setText(first && first->isSimulated_ ? QStringLiteral("0") : QString::number(numCamera));
    }
    raise();
    QWidget::showEvent(event);
}

void HardwareConfigurationWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG);
}
