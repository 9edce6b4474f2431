// The plain main window and the default trainer of the editor panel.

#include "editorservices.h"

#include "cammerwidget.h"
#include "commonWidget.h"
#include "numberinput.h"
#include "publictools_widget.h"

#include <QDir>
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

// A training still running uses its view: it must end before the panel and
// the views it was started for go.
EditorTrainer::~EditorTrainer()
{
    for (QFuture<void>& f : m_running)
        f.waitForFinished();
}

void EditorTrainer::runJob(const TrainJob& job)
{
    ViewRecogniser* r = job.view ? job.view->recogniser.get() : nullptr;
    if (!r)
        return;
    for (int d : job.shapeDetects)
        r->CreateShape(d);
    for (int d : job.trainDetects)
        r->VarTrain(d);
}

void EditorTrainer::start(const TrainJob& job, const std::function<void()>& prepare)
{
    if (!job.view) {
        if (prepare)
            prepare();
        return;
    }
    job.view->takeRecogniserLock();
    if (prepare)
        prepare();
    m_running << QtConcurrent::run(QThreadPool::globalInstance(), [job] {
        runJob(job);
        job.view->recogniserLock.release();
    });
}

void EditorTrainer::finish(QWidget* parent)
{
    QList<QFuture<void>> running = m_running;
    m_running.clear();
    bool pending = false;
    for (const QFuture<void>& f : running)
        pending = pending || !f.isFinished();
    if (pending) {
        CComp_DiaWait wait(
            [running]() mutable {
                for (int i = 0; i < running.size(); ++i)
                    running[i].waitForFinished();
            },
            parent);
        wait.exec();
    }
}

