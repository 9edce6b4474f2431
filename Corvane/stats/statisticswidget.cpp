#include "statisticswidget.h"

#include "commonWidget.h"
#include "histogram.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "publictools_widget.h"
#include "statisticsexport.h"
#include "userprompt.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// ============================================================ one camera and detect

namespace {
// The UI font at the pixel size, or smaller (down to 14) where the text would
// not fit the width (longer captions of other languages).
QFont fittingFont(const QString& text, int pixelSize, int width)
{
    QFont f = kitFont(pixelSize);
    while (f.pixelSize() > 14 && QFontMetrics(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}
} // namespace

CameraStatisticsWidget::CameraStatisticsWidget(ResStatisticsParam* model, int camera, int detect, QWidget* parent)
    : QWidget(parent), m_model(model), m_camera(camera), m_detect(detect)
{
    // Set on each label (a style sheet above the page keeps fonts from being
    // inherited), smaller where a caption is longer than its label.
    const QFont font = kitFont(27);
    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    const int titles[3] = {545, 546, 587};
    const int captions[3] = {547, 542, 588};
    for (int s = 0; s < 3; ++s) {
        auto* block = new QVBoxLayout;
        block->setSpacing(3);
        auto* title = new QLabel(lanStr(titles[s]), this);
        title->setFont(fittingFont(title->text(), 27, 150));
        title->setFixedSize(150, 50);
        block->addWidget(title);
        for (int c = 0; c < 3; ++c) {
            auto* caption = new QLabel(lanStr(captions[c]), this);
            caption->setFont(fittingFont(caption->text(), 27, 120));
            caption->setFixedSize(120, 35);
            caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            auto* value = new QLabel(QStringLiteral("0"), this);
            value->setFont(font);
            value->setFixedSize(120, 35);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setStyleSheet(QStringLiteral("color:green;"));
            m_values[s * 3 + c] = value;
            block->addWidget(caption);
            block->addWidget(value);
        }
        left->addLayout(block);
    }
    left->addStretch();

    auto* right = new QVBoxLayout;
    right->setSpacing(5);
    m_morning = new Histogram(this, {}, {}, {});
    m_night = new Histogram(this, {}, {}, {});
    m_morning->setFixedHeight(420);
    m_night->setFixedHeight(420);
    right->addWidget(m_morning);
    right->addWidget(m_night);
    right->addStretch();

    auto* lay = new QHBoxLayout(this);
    lay->setSpacing(5);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->addLayout(left);
    lay->addLayout(right);
}

void CameraStatisticsWidget::updateData()
{
    const ShiftType shifts[3] = {MorningShift, NightShift, WholeDay};
    for (int i = 0; i < 3; ++i) {
        const int ok = m_model->getCount(shifts[i], true, m_camera, m_detect);
        const int ng = m_model->getCount(shifts[i], false, m_camera, m_detect);
        m_values[i * 3]->setText(QStringLiteral("%1").arg(ok + ng));
        m_values[i * 3 + 1]->setText(QStringLiteral("%1").arg(ok));
        // No part inspected in the shift: no rate to show.
        m_values[i * 3 + 2]->setText(ok + ng == 0
                                         ? QStringLiteral("--")
                                         : QString::number(double(ok) * 100.0 / double(ok + ng), 'g', 4) +
                                               QStringLiteral("%"));
    }
    m_morning->modifyDataAxisY(m_model->getRes(MorningShift, true, m_camera, m_detect),
                               m_model->getRes(MorningShift, false, m_camera, m_detect));
    m_morning->modifyDataAxisX(m_model->getShiftTimeList(MorningShift));
    m_night->modifyDataAxisY(m_model->getRes(NightShift, true, m_camera, m_detect),
                             m_model->getRes(NightShift, false, m_camera, m_detect));
    m_night->modifyDataAxisX(m_model->getShiftTimeList(NightShift));
    update();
}

void CameraStatisticsWidget::showEvent(QShowEvent* e)
{
    updateData();
    QWidget::showEvent(e);
}

// ============================================================ one camera

CamereaTabWidget::CamereaTabWidget(ResStatisticsParam* model, int camera, const QStringList& names, QWidget* parent)
    : QTabWidget(parent)
{
    setStyleSheet(QStringLiteral("QTabBar::tab{width: 230px; height: 50px; font-size: 25px;}"));
    for (int j = 0; j < names.size() && j < 9; ++j) {
        auto* page = new CameraStatisticsWidget(model, camera, j == 0 ? 8 : j - 1, this);
        m_pages.append(page);
        addTab(page, names.at(j));
    }
}

void CamereaTabWidget::updateData()
{
    if (auto* page = qobject_cast<CameraStatisticsWidget*>(currentWidget()))
        page->updateData();
}

// ============================================================ the screen


StatisticsWidget* StatisticsWidget::instance = nullptr;

StatisticsWidget* StatisticsWidget::getInstance()
{
    if (!instance)
        instance = new StatisticsWidget;
    return instance;
}

StatisticsWidget::StatisticsWidget(ResStatisticsParam* model, QWidget* parent)
    : QWidget(parent), m_model(model ? model : ResStatisticsParam::getInstance())
{
    setFixedSize(1920, 1080);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("StatisticsWidget{background-color: #FFFFFF;background: #FFFFFF;}QListWidget "
                                 "{font-size:22px;}QListWidget::item { height: 50px; }"));

    qRegisterMetaType<QPair<QString, QString>>("QPair<QString,QString>");
    m_exportThread = new QThread;
    m_exportThread->setObjectName(QStringLiteral("StatisticsExport"));
    m_worker = new ExportResultWorker;
    m_worker->moveToThread(m_exportThread);
    m_exportThread->start(QThread::InheritPriority);
    connect(this, &StatisticsWidget::sigExportData, m_worker, &ExportResultWorker::work, Qt::QueuedConnection);
    connect(m_worker, &ExportResultWorker::exportProgress, this, &StatisticsWidget::sigExportProgress,
            Qt::QueuedConnection);
    connect(m_worker, &ExportResultWorker::finish, this, &StatisticsWidget::exportFinished, Qt::QueuedConnection);
    hide();
}

StatisticsWidget::~StatisticsWidget()
{
    m_exportThread->quit();
    m_exportThread->wait();
    delete m_worker;
    delete m_exportThread;
    if (instance == this)
        instance = nullptr;
}

ComboBox* StatisticsWidget::hourBox()
{
    auto* box = new ComboBox(this);
    box->setFixedSize(100, 50);
    box->setItemHeight(40);
    box->setFont(kitFont(33));
    for (int h = 0; h < 24; ++h)
        box->addItem(QString::number(h), h);
    return box;
}

QWidget* StatisticsWidget::shiftRow(const QString& caption, ComboBox*& from, ComboBox*& to)
{
    auto* row = new QWidget(this);
    auto* lay = new QHBoxLayout(row);
    lay->setSpacing(0);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, row);
    label->setFixedSize(125, 50);
    // The caption keeps a gap before the hour box that follows it.
    const int gap = 10;
    label->setContentsMargins(0, 0, gap, 0);
    label->setFont(fittingFont(caption, 33, label->width() - gap));
    from = hourBox();
    auto* until = new QLabel(tr("到"), row);
    until->setFixedSize(100, 50);
    until->setAlignment(Qt::AlignCenter);
    until->setFont(kitFont(33));
    to = hourBox();
    lay->addWidget(label);
    lay->addWidget(from);
    lay->addWidget(until);
    lay->addWidget(to);
    return row;
}

void StatisticsWidget::createWidget(QStringList names)
{
    m_tabs = new QTabWidget(this);
    m_tabs->setFixedSize(width() / 11 * 10 - 2, 980);
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab {   width: 200px;   height: 50px;   font-size: 25px;}"
                                         "QTabBar::tab:selected {    background: #ff9900;    color: white;}"));
    for (int k = 0; k <= numCamera && k < 9; ++k) {
        auto* page = new CamereaTabWidget(m_model, k == 0 ? 8 : k - 1, names, m_tabs);
        page->setFixedSize(m_tabs->size());
        m_pages.append(page);
        m_tabs->addTab(page, k == 0 ? lanStr(585) : lanStr(586).arg(k));
        connect(page, &QTabWidget::currentChanged, this, [page] { page->updateData(); });
    }
    connect(m_tabs, &QTabWidget::currentChanged, this, &StatisticsWidget::refreshCurrentPage);

    m_dayList = new QListWidget(this);
    m_dayList->setFixedHeight(980);
    connect(m_dayList, &QListWidget::itemClicked, this, &StatisticsWidget::UpdateRecord);

    m_groups = new ComboBox(this);
    m_groups->setFixedSize(300, 50);
    m_groups->setItemHeight(50);
    m_groups->setFont(kitFont(33));
    connect(m_groups, &QComboBox::currentTextChanged, this, &StatisticsWidget::groupChanged);

    QWidget* morning = shiftRow(tr("早班: 从"), m_hours[0], m_hours[1]);
    QWidget* night = shiftRow(tr("晚班: 从"), m_hours[2], m_hours[3]);
    presetHours();

    m_return = new ColorButton(lanStr(58), this, 3);
    m_return->setFixedSize(300, 50);
    m_export = new ColorButton(lanStr(326), this, 3);
    m_export->setFixedSize(300, 50);
    connect(m_return, &QPushButton::clicked, this, &StatisticsWidget::SlotConfirm);
    connect(m_export, &QPushButton::clicked, this, &StatisticsWidget::SlotExportData);

    // 100 pixels between the items where the window's width allows it.
    const int items = m_groups->width() + morning->sizeHint().width() + night->sizeHint().width() +
                      m_return->width() + m_export->width();
    auto* top = new QHBoxLayout;
    top->setSpacing(qBound(0, (width() - 20 - items) / 4, 100));
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_groups);
    top->addWidget(morning);
    top->addWidget(night);
    top->addWidget(m_return);
    top->addWidget(m_export);
    top->addStretch();
    auto* second = new QHBoxLayout;
    second->addWidget(m_dayList);
    second->addWidget(m_tabs);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->addLayout(top);
    lay->addLayout(second);
    lay->addStretch();
}

void StatisticsWidget::presetHours()
{
    const int hours[4] = {m_model->morningsStart, m_model->morningsEnd, m_model->nightStart, m_model->nightEnd};
    for (int i = 0; i < 4; ++i)
        if (m_hours[i])
            m_hours[i]->setCurrentIndex(m_hours[i]->findData(hours[i]));
}

void StatisticsWidget::refreshCurrentPage()
{
    if (auto* page = qobject_cast<CamereaTabWidget*>(m_tabs ? m_tabs->currentWidget() : nullptr))
        page->updateData();
}

// ---- the day list and the shown day

void StatisticsWidget::updateList()
{
    if (!m_dayList)
        return;
    m_dayList->clear();
    m_dayList->addItem(m_model->getCurDBDate());
    QStringList names = QDir(ResStatisticsParam::kArchiveFolder).entryList({QStringLiteral("*.db")}, QDir::Files);
    std::sort(names.begin(), names.end(), std::greater<QString>());
    for (const QString& n : names)
        m_dayList->addItem(n.left(n.size() - 3));
    m_dayList->setCurrentRow(0);
    UpdateRecord(m_dayList->item(0));
}

void StatisticsWidget::UpdateRecord(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString path = QStringLiteral("%1//%2.db")
                             .arg(QDir(ResStatisticsParam::kArchiveFolder).absolutePath(), item->text());
    emit sigUpdateRecord(m_dayList->row(item), path);
    showLoading(m_model->isLoading());
}

void StatisticsWidget::showLoading(bool loading)
{
    if (!loading) {
        if (m_loading)
            m_loading->hide();
        return;
    }
    if (!m_loading) {
        m_loading = new QLabel(lanStr(748), this);
        m_loading->setAlignment(Qt::AlignCenter);
        m_loading->setStyleSheet(QStringLiteral("QLabel{background:#322f2f;color:white;font-size:26px;"
                                                "border:2px solid white;border-radius:8px;}"));
        m_loading->resize(560, 90);
    }
    m_loading->setText(lanStr(748));
    const QRect charts = m_tabs ? m_tabs->geometry() : rect();
    m_loading->move(charts.center() - QPoint(m_loading->width() / 2, m_loading->height() / 2));
    m_loading->show();
    m_loading->raise();
}

void StatisticsWidget::slotUpdateRecord(bool ok)
{
    Q_UNUSED(ok)
    showLoading(false);
    updateGroupsList(true);
    refreshCurrentPage();
}

void StatisticsWidget::updateGroupsList(bool block)
{
    if (!m_groups)
        return;
    if (block)
        m_groups->blockSignals(true);
    m_groups->clear();
    m_groups->addItems(m_model->getGroups());
    m_model->shownGroupName = m_groups->currentText();
    m_groups->blockSignals(false);
    if (m_dayList && m_dayList->currentRow() == 0) {
        const int at = m_groups->findText(m_model->getCurGroupName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        m_groups->setCurrentIndex(at);
    }
}

void StatisticsWidget::groupChanged(const QString& text)
{
    m_model->shownGroupName = text;
    refreshCurrentPage();
}

void StatisticsWidget::checkUpdate()
{
    // Only the running day is refreshed, and only while it is on screen;
    // showing the screen takes the running day again.
    if (!isVisible() || !m_dayList || m_dayList->currentRow() != 0)
        return;
    m_model->takeRunningDayAsShown();
    refreshCurrentPage();
}

void StatisticsWidget::showEvent(QShowEvent* e)
{
    presetHours();
    updateList();
    updateGroupsList(true);
    QWidget::showEvent(e);
}

// ---- leaving: the shift editor

void StatisticsWidget::SlotConfirm()
{
    QJsonObject json;
    json.insert(QStringLiteral("morningsStart"), m_hours[0]->currentIndex());
    json.insert(QStringLiteral("morningsEnd"), m_hours[1]->currentIndex());
    json.insert(QStringLiteral("nightStart"), m_hours[2]->currentIndex());
    json.insert(QStringLiteral("nightEnd"), m_hours[3]->currentIndex());
    if (m_model->checkParam(json) && UserPrompt::instance()->choose(lanStr(234)))
        m_model->applyShiftHours(json);
    hide();
}

// ---- the export

void StatisticsWidget::SlotExportData()
{
    if (!m_exportAllowed) {
        UserPrompt::instance()->warn(lanStr(654));
        return;
    }
    QString root;
    for (;;) {
        // Finding and mounting the disk takes seconds: behind the busy indicator.
        CComp_DiaWait wait([&root] { root = statisticsFindAU(); }, this);
        wait.exec();
        if (!root.isEmpty())
            break;
        if (!UserPrompt::instance()->choose(lanStr(320)))
            return;
    }
    DateSeletDialog dates(this);
    if (dates.exec() != QDialog::Accepted)
        return;
    m_exportAllowed = false;
    m_worker->setExportRoot(root);
    emit sigExportData(dates.getDays());
    UserPrompt::instance()->warn(tr("开始生产统计数据导出\n导出进度可在主界面右下角查看"));
}

// The minute saves went on during the export: a hung export program must
// not stop the running day from reaching its file.
void StatisticsWidget::exportFinished(bool ok)
{
    m_exportAllowed = true;
    emit sigExportDataFinish();
    UserPrompt::instance()->warn(ok ? lanStr(147) : tr("生产统计数据导出失败，请检查U盘后重试！"));
}
