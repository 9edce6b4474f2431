#pragma once
// Drives the modal dialogs of a case as they come up: each step names the
// type of dialog it expects and acts on it. A dialog that no step expects is
// recorded and rejected, so that the case goes on and fails on the record.

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dialogtest {

class ModalDriver : public QObject
{
public:
    // strangerPolls: for how many polls (5 ms apart) a dialog that no step
    // expects may stay up before it counts as unexpected.
    explicit ModalDriver(int strangerPolls = 200) : m_strangerLimit(strangerPolls) {}

    // A step that acts once; it counts as seen before it acts.
    template <typename D>
    ModalDriver& expect(const QString& name, std::function<void(D*)> action)
    {
        return add<D>(name, [this, name, action](D* d) {
            seen << name;
            action(d);
            return true;
        });
    }
    // A step that acts on each poll until the action answers true; it counts
    // as seen then.
    template <typename D>
    ModalDriver& step(const QString& name, std::function<bool(D*)> action)
    {
        return add<D>(name, [this, name, action](D* d) {
            if (!action(d))
                return false;
            seen << name;
            return true;
        });
    }
    void start()
    {
        m_running = true;
        schedule();
    }
    void stop() { m_running = false; }
    bool done() const { return m_steps.isEmpty(); }
    QString pending() const { return m_steps.isEmpty() ? QStringLiteral("none") : m_steps.first().name; }

    QStringList seen;   // names of the steps run, in order
    QStringList errors; // unexpected dialogs

private:
    struct Step
    {
        QString name;
        std::function<bool(QWidget*)> matches;
        std::function<bool(QWidget*)> action; // true: done
    };
    template <typename D>
    ModalDriver& add(const QString& name, std::function<bool(D*)> action)
    {
        Step s;
        s.name = name;
        s.matches = [](QWidget* w) { return dynamic_cast<D*>(w) != nullptr; };
        s.action = [action](QWidget* w) { return action(dynamic_cast<D*>(w)); };
        m_steps.append(s);
        return *this;
    }
    void schedule()
    {
        if (m_running)
            QTimer::singleShot(5, this, [this] { poll(); });
    }
    void poll()
    {
        // Re-armed first: an action may run a nested event loop.
        schedule();
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (m_steps.isEmpty() || !m_steps.first().matches(w)) {
            // A dialog on its way out may still show once; a stranger stays.
            if (w != m_stranger) {
                m_stranger = w;
                m_strangerPolls = 0;
            }
            if (++m_strangerPolls < m_strangerLimit)
                return;
            errors << QStringLiteral("unexpected %1 (next step: %2)")
                          .arg(QString::fromLatin1(w->metaObject()->className()), pending());
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        m_strangerPolls = 0;
        // Acts once the dialog is the active window, so that the focus it
        // gets on activation cannot undo what the step types.
        if (!w->isActiveWindow() && ++m_inactivePolls < 100)
            return;
        m_inactivePolls = 0;
        // Taken off while it acts: the action may open a nested dialog that
        // the next steps handle. Put back when it has to wait.
        const Step step = m_steps.takeFirst();
        if (!step.action(w))
            m_steps.prepend(step);
    }

    const int m_strangerLimit;
    QList<Step> m_steps;
    bool m_running = false;
    QPointer<QWidget> m_stranger;
    int m_strangerPolls = 0;
    int m_inactivePolls = 0;
};

} // namespace dialogtest
