#include "platform/KeyboardWindow_p.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vx::detail {

namespace {

// The shown top-level widget whose native window is `window` (or holds it).
QWidget* topLevelOf(QWindow* window) {
    while (window && window->parent())
        window = window->parent();
    if (!window)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w->isVisible() ? w : nullptr;
    return nullptr;
}

bool widgetsRunning() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

class KeyboardWindowFollower : public QObject {
public:
    explicit KeyboardWindowFollower(QApplication* app) : QObject(app) {
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { followSoon(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget layer settles its focus as the popup goes; follow once it has.
        if (event->type() == QEvent::Hide && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
            followSoon();
        // A key from the window system proves which window has the keyboard: the widget
        // layer hears of it before the key reaches a widget.
        else if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWindowType())
            followKeyboardWindow();
        return false;
    }

private:
    void followSoon() {
        if (posted_)
            return;
        posted_ = true;
        QTimer::singleShot(0, this, [this] {
            posted_ = false;
            followKeyboardWindow();
        });
    }

    bool posted_ = false;
};

QPointer<KeyboardWindowFollower>& follower() {
    static QPointer<KeyboardWindowFollower> f;
    return f;
}

} // namespace

QWidget* keyboardWindow() {
    if (!widgetsRunning())
        return nullptr;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    return topLevelOf(QGuiApplication::focusWindow());
}

QWidget* keyboardFocusWidget() {
    QWidget* window = keyboardWindow();
    if (!window)
        return nullptr;
    if (QWidget* f = QApplication::focusWidget(); f && f->window() == window)
        return f;
    return window->focusWidget();
}

bool typedInto(const QWidget* source) {
    // The window's own record, not the widget layer's focus widget: the key was delivered
    // to the focused widget of the window the window system gave it to.
    return source && source->window()->focusWidget() == source;
}

void followKeyboardWindow() {
    if (!widgetsRunning() || QApplication::activePopupWidget())
        return;
    QWindow* focus = QGuiApplication::focusWindow();
    QWidget* target = topLevelOf(focus);
    // A focus window of no shown widget of ours (a window on its way out, or none) is left
    // to the widget layer's own handling.
    if (!target || target == QApplication::activeWindow())
        return;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(target);
    QT_WARNING_POP
}

void ensureKeyboardWindowFollower() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || follower())
        return;
    auto* f = new KeyboardWindowFollower(app);  // owned by the application object
    app->installEventFilter(f);
    follower() = f;
}

} // namespace vx::detail
