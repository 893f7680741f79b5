#pragma once
// Platform-internal: what control kinds built on Qt (in this folder) need of the
// window layer. Never include from outside src/platform/.

#include "platform/Control.h"
#include "platform/Graphics.h"
#include "platform/Window.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;
class QPainter;

namespace vx {

namespace detail {
class EventRelay;
}

struct Control::Impl {
    Control* self = nullptr;
    Window* window = nullptr;
    std::string name;
    int index = -1;

    QPointer<QWidget> widget;     // the control itself on screen
    QPointer<QWidget> container;  // where child controls go (placard, page panel); else null

    // Geometry relative to the parent (parent control's top-left, or the content's).
    int x = 0, y = 0, w = 0, h = 0;
    unsigned locks = LockNone;
    int rightGap = 0, bottomGap = 0;  // distances to the parent's right/bottom edges

    bool visible = true;
    bool enabled = true;
    std::string helpTag;
    std::string description;  // announced when there is no caption, help tag or label
    std::string accessibleName;  // set by the program; "" derives it
    Control* label = nullptr;      // chosen by the program
    Control* namedBy = nullptr;    // the label the widget's accessible name came from
    std::string fontName;  // "" = System
    int fontSize = 0;
    bool fontBold = false;

    Control* parent = nullptr;
    int page = -1;
    std::vector<Control*> children;

    // Page panels: children with a page are shown only on `currentPage`.
    bool paged = false;
    int currentPage = 0;
    int pageCount = 0;

    bool opened = false;
    bool focusable = true;
    bool tabStop = true;
    bool dragging = false;
    std::unique_ptr<detail::EventRelay> relay;
};


struct Graphics::Impl {
    QPainter* painter = nullptr;
    int width = 0, height = 0;
    Color fore;
    std::string fontName;
    int fontSize = 0;
    bool bold = false;
    QFont baseFont;
};

namespace detail {

inline QString toQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string fromQ(const QString& s) { return s.toUtf8().toStdString(); }

// The font a control or graphics uses for a font name ("System", "SmallSystem", "" or
// a family), a size (0: the default) and boldness, derived from `base`.
QFont fontFor(const QFont& base, const std::string& name, int size, bool bold);

// Hands the control's widget to the window layer. The widget (created without a
// parent) is placed in the parent's area and owned by the layer from now on; its
// mouse, key and focus events drive the shared events of Control.
void attachWidget(Control& c, QWidget* widget);
// Lets the accessibility layer find the control of its widget, so that kinds the
// toolkit would speak wrongly are spoken as what they are (Accessible.cpp); the
// control going away unmarks it first.
void markControlWidget(Control& c, QWidget* widget);
// What assistive technologies hear of widgets that are no controls (a dialog's row of
// buttons) is set up here too: before such a widget is first shown.
void ensureAccessibleFactory();
void unmarkControlWidget(QWidget* widget);
// Drops what assistive technologies were told of `widget` so far: its interface is made
// anew when next asked for (a control whose kind of interface has changed).
void forgetAccessible(QWidget* widget);
// Also reports the events of `source` (a viewport, an inner editor) as the control's.
void relayEventsFrom(Control& c, QWidget* source);
// Makes `container` the area that holds child controls (placards, page panels).
void setChildContainer(Control& c, QWidget* container);
QWidget* widgetOf(const Control& c);
// Null once the window has closed.
QWidget* contentWidget(const Window& w);
QWidget* frameWidget(const Window& w);
// Applies the locks of the children of `parent` (nullptr: the window's top-level
// controls) to the parent's current size.
void relayoutChildren(Window& w, Control* parent);
// The buttons that Return/keypad Enter and Escape press (nullptr: none).
void setDefaultButton(Window& w, Control* button, bool on);
void setCancelButton(Window& w, Control* button, bool on);
// Re-applies visibility of a control and its children (page changes, parent shown).
void updateShown(Control& c);
// Screen-reader name refresh after a caption or help tag change.
void updateAccessibleName(Control& c);
// Every control's, once the window's controls are all placed (labels come later than
// the controls they label).
void updateAccessibleNames(Window& w);
// A control about to go is nobody's label any more.
void forgetLabel(Window& w, const Control& gone);
// Coordinates of the control's widget for a point given in `source`'s coordinates.
QPoint toControl(const Control& c, QWidget* source, const QPoint& p);

// Mac virtual key code for a Qt key (see KeyEvent); -1 when there is none.
int macKeyCode(int qtKey, bool keypad);
KeyEvent toKeyEvent(const QKeyEvent& e);
// Shift, Control, Alt, Meta and the lock keys: pressed alone they type nothing, so the
// KeyDown events never report them (the key that follows carries the modifiers).
bool isModifierKey(int qtKey);

// A Graphics drawing with `painter` onto a surface of width x height.
std::unique_ptr<Graphics> makeGraphics(QPainter& painter, int width, int height, const QFont& font);

// Runs an event handler; an escaping exception goes to the event failure handler
// and the result is `fallback`.
void reportFailure(std::exception_ptr e);
template <class R, class F, class... A>
R ask(R fallback, const F& handler, A&&... args) {
    if (!handler)
        return fallback;
    try {
        return handler(std::forward<A>(args)...);
    } catch (...) {
        reportFailure(std::current_exception());
    }
    return fallback;
}
template <class F, class... A>
void fire(const F& handler, A&&... args) {
    if (!handler)
        return;
    try {
        handler(std::forward<A>(args)...);
    } catch (...) {
        reportFailure(std::current_exception());
    }
}

// Draws a picture (null draws nothing).
void drawPicture(QPainter& p, const PicturePtr& picture, int x, int y, int w = -1, int h = -1);

} // namespace detail
} // namespace vx
