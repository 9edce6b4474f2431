#pragma once
// Answers the modal dialogs a settings action opens, in the order they come:
// the shared choice box by a list of yes/no answers (a question beyond the
// list is answered no), the shared message box by its confirm button, and
// any other dialog by a handler for its class. Every box shown is recorded
// with its text ("ask: ...", "tell: ...", "show: ..." for a message shown
// without waiting, or the dialog's class name).

#include "commonWidget.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>

class DialogScript : public QObject
{
public:
    DialogScript() { qApp->installEventFilter(this); }
    ~DialogScript() override { qApp->removeEventFilter(this); }

    QList<bool> answers;
    QStringList seen;
    QHash<QString, std::function<void(QDialog*)>> handlers;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType())
            return false;
        auto* dialog = qobject_cast<QDialog*>(o);
        if (!dialog || !dialog->isWindow())
            return false;
        QPointer<QDialog> d(dialog);
        if (dialog == gpChooseBox) {
            seen << QStringLiteral("ask: ") + gpChooseBox->text();
            const bool yes = !answers.isEmpty() && answers.takeFirst();
            QTimer::singleShot(0, this, [d, yes] {
                if (d && d->isVisible())
                    (yes ? gpChooseBox->yesButton() : gpChooseBox->noButton())->click();
            });
        } else if (dialog == gpWarnBox) {
            // exec() makes the box modal before it is shown; show() does not.
            const bool modal = gpWarnBox->isModal();
            seen << (modal ? QStringLiteral("tell: ") : QStringLiteral("show: ")) + gpWarnBox->text();
            if (modal)
                QTimer::singleShot(0, this, [d] {
                    if (d && d->isVisible())
                        gpWarnBox->confirmButton()->click();
                });
        } else {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            seen << name;
            const auto h = handlers.value(name);
            QTimer::singleShot(0, this, [d, h] {
                if (!d || !d->isVisible())
                    return;
                if (h)
                    h(d);
                else
                    d->reject();
            });
        }
        return false;
    }
};
