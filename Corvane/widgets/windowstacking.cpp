#include "windowstacking.h"

#include "commonWidget.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QWidget>

namespace {
WindowStacking* g_stacking = nullptr;

// Pop-ups and tooltips place themselves; nothing is raised over them.
bool isPopupLike(const QWidget* w)
{
    const Qt::WindowType t = w->windowType();
    return t == Qt::Popup || t == Qt::ToolTip || t == Qt::Desktop;
}

bool isBox(QWidget* w)
{
    return dynamic_cast<WarnBox*>(w) || dynamic_cast<ChooseBox*>(w) || qobject_cast<MessageBox*>(w);
}

bool staysOnTop(const QWidget* w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Whether `owner` is `w` or one of the windows `w` belongs to.
bool ownedBy(const QWidget* w, const QWidget* owner)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == owner)
            return true;
    return false;
}

// Whether the modal window m keeps input from w (and so must be above it).
bool blocks(QWidget* m, QWidget* w)
{
    if (m == w || !m->isVisible() || !m->isModal() || ownedBy(w, m))
        return false;
    if (m->windowModality() == Qt::WindowModal)
        return ownedBy(m->parentWidget(), w->window());
    return true;
}

// A screen is shown: the visible boxes and stay-on-top windows go above it.
void raiseBoxesOver(QWidget* w)
{
    if (isBox(w) || w->isModal() || staysOnTop(w))
        return;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != w && top->isVisible() && !isPopupLike(top) && !top->isModal() && (isBox(top) || staysOnTop(top)))
            top->raise();
}

// The modal window that opened last is the top of the modal stack: nothing
// blocks it. A modal window being shown is that one (Qt puts it on the stack
// just after its show event), so a box raised from a dialog that blocks the
// screens comes above that dialog.
bool topModal(QWidget* w, bool showing)
{
    if (!w->isModal())
        return false;
    return showing || (w->windowHandle() && w->windowHandle() == QGuiApplication::modalWindow());
}

// The modal windows that block w go above it, the active one last.
void raiseBlockersOver(QWidget* w)
{
    QWidget* last = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (blocks(top, w)) {
            top->raise();
            last = top;
        }
    }
    QWidget* active = QApplication::activeModalWidget();
    if (active && blocks(active, w)) {
        active->raise();
        last = active;
    }
    if (last)
        last->activateWindow();
}
} // namespace

void WindowStacking::install()
{
    if (g_stacking || !qApp)
        return;
    g_stacking = new WindowStacking(qApp);
    qApp->installEventFilter(g_stacking);
}

bool WindowStacking::isInstalled()
{
    return g_stacking != nullptr;
}

void WindowStacking::bringToFront(QWidget* window)
{
    bringToFront(window, false);
}

void WindowStacking::bringToFront(QWidget* window, bool showing)
{
    if (!window || !window->isWindow() || isPopupLike(window))
        return;
    window->raise();
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        window->activateWindow();
    raiseBoxesOver(window);
    if (!topModal(window, showing))
        raiseBlockersOver(window);
}

bool WindowStacking::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow())
            bringToFront(w, true);
    }
    return QObject::eventFilter(watched, event);
}
