#pragma once
// Answers the boxes a case expects while the code under test waits in their
// event loops: the shared question box (gpChooseBox), the shared message box
// (gpWarnBox), any other ChooseBox or WarnBox, and file dialogs. Each
// expectation names a part of the box's text (a file dialog's caption) and
// the answer; expectations are met in order. A box that the next
// expectation does not match is recorded in errors and cancelled after
// strangerMs, so a case never hangs on a box nobody answers.
//
// Header only: its users link the widget kit (commonWidget.h).

#include "commonWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(int strangerMs = 3000) : m_strangerMs(strangerMs)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    // The next box whose text contains text: confirmed (yes) or cancelled.
    // A message box has one button: it is confirmed either way.
    BoxAnswerer& answer(const QString& text, bool yes = true)
    {
        m_steps << Step{text, yes, false, QString()};
        return *this;
    }
    // The next file dialog whose caption contains caption: path chosen and
    // accepted; an empty path cancels it.
    BoxAnswerer& chooseFile(const QString& caption, const QString& path)
    {
        m_steps << Step{caption, !path.isEmpty(), true, path};
        return *this;
    }

    bool done() const { return m_steps.isEmpty(); }
    // The texts still expected, in order.
    QStringList pending() const
    {
        QStringList out;
        for (const Step& s : m_steps)
            out << s.text;
        return out;
    }
    void clear()
    {
        m_steps.clear();
        seen.clear();
        errors.clear();
    }

    QStringList seen;   // texts (captions) of the boxes answered, in order
    QStringList errors; // boxes nobody expected, as "<class>: <text>"

private:
    struct Step
    {
        QString text;
        bool yes;
        bool file;
        QString path;
    };

    static QString textOf(QWidget* w)
    {
        if (auto* c = dynamic_cast<ChooseBox*>(w))
            return c->text();
        if (auto* b = dynamic_cast<WarnBox*>(w))
            return b->text();
        return w->windowTitle();
    }
    static QWidget* openBox()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible())
            return w;
        for (QWidget* shared : {static_cast<QWidget*>(gpChooseBox), static_cast<QWidget*>(gpWarnBox)})
            if (shared && shared->isVisible() && shared->isModal())
                return shared;
        return nullptr;
    }

    void poll()
    {
        QWidget* w = openBox();
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) {
            m_stranger = nullptr;
            return;
        }
        const QString text = textOf(w);
        const bool isFile = qobject_cast<QFileDialog*>(w) != nullptr;
        if (!m_steps.isEmpty() && m_steps.first().file == isFile && text.contains(m_steps.first().text)) {
            const Step step = m_steps.takeFirst();
            seen << text;
            m_stranger = nullptr;
            if (isFile && step.yes)
                static_cast<QFileDialog*>(w)->selectFile(step.path);
            if (step.yes || dynamic_cast<WarnBox*>(w))
                dialog->accept();
            else
                dialog->reject();
            return;
        }
        if (m_stranger != w) {
            m_stranger = w;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < m_strangerMs)
            return;
        errors << QStringLiteral("%1: %2").arg(QString::fromLatin1(w->metaObject()->className()), text);
        m_stranger = nullptr;
        dialog->reject();
    }

    const int m_strangerMs;
    QList<Step> m_steps;
    QTimer m_timer;
    QPointer<QWidget> m_stranger;
    QElapsedTimer m_since;
};
