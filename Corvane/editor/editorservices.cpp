// The plain main window and the default trainer of the editor panel.

#include "editorservices.h"

#include "cammerwidget.h"
#include "commonWidget.h"
#include "numberinput.h"
#include "publictools_widget.h"

#include <QDir>
#include <QMutexLocker>
#include <QtConcurrent>

QString DrawROIWindow::alarmDir(int camera, int detect, int kind) const
{
    return QDir::cleanPath(QStringLiteral("./alarmimage//camera%1//detect%2//%3")
                               .arg(camera + 1)
                               .arg(detect + 1)
                               .arg(kind == 1 ? QStringLiteral("OK") : QStringLiteral("NG")));
}

void DrawROIWindow::warn(const QString& text)
{
    CammerWidget::host().warn(text, true);
}

bool DrawROIWindow::ask(const QString& text)
{
    return CammerWidget::host().ask(text);
}

void DrawROIWindow::hidePads()
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
}

EditorTrainer::~EditorTrainer() = default;

void EditorTrainer::runJob(const TrainJob& job)
{
    if (!job.view)
        return;
    QMutexLocker lock(&job.view->recogniserLock);
    ViewRecogniser* r = job.view->recogniser.get();
    if (!r)
        return;
    for (int d : job.shapeDetects)
        r->CreateShape(d);
    for (int d : job.trainDetects)
        r->VarTrain(d);
}

void EditorTrainer::train(const QVector<TrainJob>& jobs, QWidget* parent)
{
    if (jobs.isEmpty())
        return;
    // Cameras are independent: each trains on its own worker.
    CComp_DiaWait wait(
        [jobs]() mutable { QtConcurrent::blockingMap(jobs, [](const TrainJob& job) { EditorTrainer::runJob(job); }); },
        parent);
    wait.exec();
}
