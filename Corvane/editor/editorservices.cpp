// The plain main window and the default trainer of the editor panel.

#include "editorservices.h"

#include "cammerwidget.h"
#include "commonWidget.h"
#include "diskqueue.h"
#include "numberinput.h"
#include "publictools_widget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QtConcurrent>

#include <mutex>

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

// The GUI thread's object that the landings are posted to, while the store
// is there to be told.
struct EditorStoreThread::Replies
{
    std::mutex mutex;
    QObject* target = nullptr;
};

EditorStoreThread::EditorStoreThread()
    : m_replies(std::make_shared<Replies>()), m_target(new QObject),
      m_queue(new DiskQueue("editor-store", kMaxBytes))
{
    m_replies->target = m_target.get();
}

EditorStoreThread::~EditorStoreThread()
{
    {
        std::lock_guard<std::mutex> lock(m_replies->mutex);
        m_replies->target = nullptr;
    }
    m_queue.reset();
}

void EditorStoreThread::post(qint64 bytes, Write write, Landed landed)
{
    ++m_pending;
    const Landed told = [this, landed](bool stored) {
        --m_pending;
        landed(stored);
    };
    const std::shared_ptr<Replies> replies = m_replies;
    const bool taken = m_queue->post(bytes, [write, told, replies] {
        const bool stored = write();
        std::lock_guard<std::mutex> lock(replies->mutex);
        if (replies->target)
            QMetaObject::invokeMethod(replies->target, [told, stored] { told(stored); }, Qt::QueuedConnection);
    });
    if (!taken) {
        qWarning() << "editor write refused: more than" << kMaxBytes << "bytes wait for the disk";
        QMetaObject::invokeMethod(m_target.get(), [told] { told(false); }, Qt::QueuedConnection);
    }
}

bool EditorStoreThread::settle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_pending > 0 && !deadline.hasExpired()) {
        m_queue->drain(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return m_pending == 0;
}
