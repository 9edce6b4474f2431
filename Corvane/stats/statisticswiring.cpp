#include "statisticswiring.h"

#include "lanstr.h"
#include "resstatisticsparam.h"
#include "statisticswidget.h"

#include <QCoreApplication>
#include <QDebug>

QStringList statisticsDetectNames(int ioMode, int detectCount)
{
    int first = 477;
    if (ioMode == 0)
        first = 263;
    else if (ioMode == 1 || ioMode == 2)
        first = 372;
    QStringList names{lanStr(584)};
    for (int i = 0; i < detectCount; ++i)
        names << lanStr(first + i);
    return names;
}

QString statisticsExportProgressText(int total, int done)
{
    const int percent = total > 0 ? done * 100 / total : 0;
    return QCoreApplication::translate("StatisticsWiring", "生产统计导出中%1%").arg(percent);
}

void connectStatisticsScreen(ResStatisticsParam* model, StatisticsWidget* screen)
{
    QObject::connect(screen, &StatisticsWidget::sigUpdateRecord, model, &ResStatisticsParam::slotUpdateRecord);
    QObject::connect(model, &ResStatisticsParam::sigLoadFinish, screen, &StatisticsWidget::slotUpdateRecord);
    QObject::connect(model, &ResStatisticsParam::sigRunningDayUpdate, screen, &StatisticsWidget::checkUpdate);
    QObject::connect(model, &ResStatisticsParam::sigDayClosed, screen, &StatisticsWidget::updateList);
}

StatisticsWired wireStatistics(const StatisticsWiring& w)
{
    StatisticsWired out;
    out.model = ResStatisticsParam::getInstance();
    out.model->init(w.groupName, w.detectCount, w.writerThread, w.journalDay);
    out.model->setTimer(w.useStatistics);
    out.screen = StatisticsWidget::getInstance();
    out.screen->createWidget(statisticsDetectNames(w.ioMode, w.detectCount));

    ResStatisticsParam* model = out.model;
    StatisticsWidget* screen = out.screen;
    if (w.recordSource) {
        out.recordConnected = QObject::connect(w.recordSource, SIGNAL(sendRecord(int, int, QList<bool>, bool)), model,
                                               SLOT(addRecord(int, int, QList<bool>, bool)));
    }
    if (!out.recordConnected)
        qWarning() << "statistics: no record source connected; nothing will be counted";
    connectStatisticsScreen(model, screen);
    if (w.setStatusText) {
        const auto status = w.setStatusText;
        QObject::connect(screen, &StatisticsWidget::sigExportProgress, screen,
                         [status](int total, int done) { status(statisticsExportProgressText(total, done)); });
        QObject::connect(screen, &StatisticsWidget::sigExportDataFinish, screen, [status] { status(QString()); });
    }
    return out;
}
