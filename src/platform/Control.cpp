/*
 * Gives each Control a toolkit widget and keeps the control's geometry, visibility, focus and
 * accessible names in its Impl, pushing changes to the widget. Impl stores positions relative to
 * the parent control, and left and top turn them into window coordinates. applyGeometry maps them
 * into the parent's child area. Lock flags, with captured right and bottom gaps, let
 * relayoutChildren stretch or move children when a parent resizes. An EventRelay filter on the
 * control's widgets turns mouse, focus and key events into the control's events; a press that a
 * MouseDown handler claims starts a drag. Accessible names fall back through caption, help tag, an
 * explicit or positional label, and description.
 */
#include "platform/Control.h"

#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/GuiThread.h"
#include "platform/KeyboardWindow_p.h"
#include "platform/Keyboard_p.h"
#include "platform/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QToolTip>

#include <algorithm>
#include <cctype>

namespace vx {

namespace detail {

// Turns the toolkit's events of a control's widgets into the control's events.
class EventRelay : public QObject {
public:
    // The control owns this relay and resets it first in its destructor, before the widget goes.
    explicit EventRelay(Control& c) : control_(c) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* source = qobject_cast<QWidget*>(watched);
        // Only widgets take part; events of other watched objects pass through untouched.
        if (!source)
            return false;
        Control& c = control_;
        Control::Impl& ci = c.impl();
        switch (event->type()) {
        // Enter and leave count only on the control's own widget, not on the inner widgets
        // relayEventsFrom also watches, so moving between them raises nothing.
        case QEvent::Enter:
            if (source == ci.widget)
                fire(c.MouseEnter, c);
            return false;
        case QEvent::Leave:
            if (source == ci.widget)
                fire(c.MouseExit, c);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Only left-button presses reach a MouseDown handler; a double click comes as one more
            // press.
            if (me->button() != Qt::LeftButton || !c.MouseDown)
                return false;
            QPoint p = toControl(c, source, me->position().toPoint());
            // A press the handler claims never reaches the widget, and the moves until release
            // become MouseDrag instead of MouseMove.
            if (ask(false, c.MouseDown, c, p.x(), p.y())) {
                ci.dragging = true;
                return true;
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            QPoint p = toControl(c, source, me->position().toPoint());
            // While dragging, moves are swallowed so the widget does not act on them as well.
            if (ci.dragging) {
                fire(c.MouseDrag, c, p.x(), p.y());
                return true;
            }
            fire(c.MouseMove, c, p.x(), p.y());
            return false;
        }
        case QEvent::MouseButtonRelease: {
            // Releases of presses that were not claimed belong to the widget alone.
            if (!ci.dragging)
                return false;
            auto* me = static_cast<QMouseEvent*>(event);
            QPoint p = toControl(c, source, me->position().toPoint());
            // Cleared before MouseUp fires, so the handler already sees no drag under way.
            ci.dragging = false;
            fire(c.MouseUp, c, p.x(), p.y());
            return true;
        }
        case QEvent::FocusIn:
            fire(c.GotFocus, c);
            return false;
        case QEvent::FocusOut:
            fire(c.LostFocus, c);
            return false;
        case QEvent::KeyPress: {
            // Keys a child passed up reach its parents too; only the focused one reports.
            if (!typedInto(source) || !c.KeyDown)
                return false;
            // A modifier pressed alone types nothing: it is no key of its own for the
            // handlers (they read the modifiers from the key that follows).
            if (isModifierKey(static_cast<QKeyEvent*>(event)->key()))
                return false;
            KeyEvent k = toKeyEvent(*static_cast<QKeyEvent*>(event));
            // The handler's answer decides whether the widget still gets the key.
            return ask(false, c.KeyDown, c, k);
        }
        default:
            return false;
        }
    }

private:
    Control& control_;
};

namespace {

// A top-level control goes into the window's content. A child goes into its parent's child
// container when there is one, otherwise into the parent's widget.
QWidget* parentArea(const Control& c) {
    const Control::Impl& ci = c.impl();
    if (ci.parent) {
        const Control::Impl& pi = ci.parent->impl();
        return pi.container ? pi.container.data() : pi.widget.data();
    }
    return contentWidget(c.window());
}

// Offset of the parent's child area inside the parent's own rectangle.
QPoint areaOffset(const Control& c) {
    const Control::Impl& ci = c.impl();
    if (!ci.parent)
        return {};
    const Control::Impl& pi = ci.parent->impl();
    // A container nested inside the parent's widget is offset from it. Example: container at
    // (0,24) and a child with y 30 gives a widget y of 6, so y stays measured from the parent's
    // own corner.
    if (pi.container && pi.widget && pi.container != pi.widget)
        return pi.container->mapTo(pi.widget, QPoint(0, 0));
    return {};
}

void applyGeometry(Control& c) {
    Control::Impl& ci = c.impl();
    if (!ci.widget)
        return;
    QPoint off = areaOffset(c);
    // Negative sizes are clamped for the toolkit only; Impl keeps them as set.
    ci.widget->setGeometry(ci.x - off.x(), ci.y - off.y(), std::max(0, ci.w), std::max(0, ci.h));
}

std::pair<int, int> parentSize(const Control& c) {
    const Control::Impl& ci = c.impl();
    if (ci.parent)
        return {ci.parent->impl().w, ci.parent->impl().h};
    return {c.window().width(), c.window().height()};
}

// Records the distances from the control's right and bottom edges to the parent's, which the locks
// hold fixed. Example: parent 300 wide, x 10 and w 100 give rightGap 190.
void captureGaps(Control& c) {
    auto [pw, ph] = parentSize(c);
    Control::Impl& ci = c.impl();
    ci.rightGap = pw - (ci.x + ci.w);
    ci.bottomGap = ph - (ci.y + ci.h);
}


} // namespace

// Applies the locks of the children of `parent` (nullptr: the window's top-level
// controls) after the parent's size changed.
void relayoutChildren(Window& w, Control* parent) {
    std::vector<Control*> kids;
    if (parent)
        kids = parent->impl().children;
    else
        for (Control* c : w.controls())
            if (!c->impl().parent)
                kids.push_back(c);
    // LockRight with LockLeft stretches the width; LockRight alone moves the control. Example:
    // rightGap 20, parent grown to 400, w 100: with both locks w becomes 380 minus x, with
    // LockRight alone x becomes 280. Bottom and top work alike.
    for (Control* c : kids) {
        Control::Impl& ci = c->impl();
        auto [pw, ph] = parentSize(*c);
        int ow = ci.w, oh = ci.h;
        if (ci.locks & LockRight) {
            if (ci.locks & LockLeft)
                ci.w = pw - ci.x - ci.rightGap;
            else
                ci.x = pw - ci.w - ci.rightGap;
        }
        if (ci.locks & LockBottom) {
            if (ci.locks & LockTop)
                ci.h = ph - ci.y - ci.bottomGap;
            else
                ci.y = ph - ci.h - ci.bottomGap;
        }
        applyGeometry(*c);
        // Recurses only when this child's own size changed; a child that only moved carries its
        // children's widgets along inside its own.
        if ((ow != ci.w || oh != ci.h) && !ci.children.empty())
            relayoutChildren(w, c);
    }
}

void attachWidget(Control& c, QWidget* widget) {
    Control::Impl& ci = c.impl();
    ci.widget = widget;
    if (QWidget* area = parentArea(c))
        widget->setParent(area);
    // Mouse events the widget ignores do not go up to an outer control's widget, so the press is
    // not reported there a second time.
    widget->setAttribute(Qt::WA_NoMousePropagation);
    widget->setMouseTracking(true);
    widget->setObjectName(QString::fromUtf8(ci.name.c_str()));
    markControlWidget(c, widget);
    relayEventsFrom(c, widget);
    widget->setVisible(false);  // shown by updateShown once placed
}

void relayEventsFrom(Control& c, QWidget* source) {
    Control::Impl& ci = c.impl();
    // One relay per control serves the widget and every inner widget it watches.
    if (!ci.relay)
        ci.relay = std::make_unique<EventRelay>(c);
    source->installEventFilter(ci.relay.get());
    // Inner widgets get the same settings attachWidget gives the main one, so their moves and
    // presses reach the relay too.
    if (source != ci.widget) {
        source->setAttribute(Qt::WA_NoMousePropagation);
        source->setMouseTracking(true);
    }
}

void setChildContainer(Control& c, QWidget* container) { c.impl().container = container; }

QWidget* widgetOf(const Control& c) {
    VX_CHECK_GUI_THREAD();
    return c.impl().widget;
}

// Maps a point from an inner widget into the control's widget. Points from the widget itself, or
// from a widget outside it, come back unchanged.
QPoint toControl(const Control& c, QWidget* source, const QPoint& p) {
    QWidget* w = c.impl().widget;
    if (!w || source == w || !w->isAncestorOf(source))
        return p;
    return source->mapTo(w, p);
}

void updateShown(Control& c) {
    Control::Impl& ci = c.impl();
    if (ci.widget) {
        bool pageOk = true;
        // On a paged parent, a child shows only on the current page, and never with a page at or
        // past pageCount. Page -1 shows on every page.
        if (ci.parent && ci.parent->impl().paged && ci.page != -1) {
            const Control::Impl& pi = ci.parent->impl();
            pageOk = ci.page == pi.currentPage && ci.page < pi.pageCount;
        }
        // Only the control's own flag and page are applied here; a hidden parent widget hides it
        // through the toolkit.
        ci.widget->setVisible(ci.visible && pageOk);
    }
}

void updateAccessibleName(Control& c) {
    std::string name = c.accessibleName();
    // Remembers which control gave the name, so captionChanged and forgetLabel can find the
    // controls this one names.
    c.impl().namedBy = c.label();
    if (QWidget* w = c.impl().widget)
        w->setAccessibleName(toQ(name));
}

void updateAccessibleNames(Window& w) {
    for (Control* c : w.controls())
        updateAccessibleName(*c);
}

// Clears the explicit label and the remembered namer wherever they point at the control being
// removed, so neither dangles.
void forgetLabel(Window& w, const Control& gone) {
    for (Control* c : w.controls()) {
        if (c->impl().label == &gone)
            c->impl().label = nullptr;
        if (c->impl().namedBy == &gone)
            c->impl().namedBy = nullptr;
    }
}

int macKeyCode(int qtKey, bool keypad) {
    // One key table for the whole program: the keyboard module's.
    return ::vx::macKeyCode(qtKey, keypad);
}

bool isModifierKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

KeyEvent toKeyEvent(const QKeyEvent& e) {
    KeyEvent k;
    // Return on the keypad gets the same key text as Enter.
    const bool keypad = e.modifiers() & Qt::KeypadModifier;
    k.keyCode = macKeyCode(e.key(), keypad);
    k.shift = e.modifiers() & Qt::ShiftModifier;
    // Both Alt and Meta count as option.
    k.option = (e.modifiers() & Qt::AltModifier) || (e.modifiers() & Qt::MetaModifier);
    k.control = e.modifiers() & Qt::ControlModifier;
    switch (e.key()) {
    case Qt::Key_Return: k.key = keypad ? "\x03" : "\r"; break;
    case Qt::Key_Enter: k.key = "\x03"; break;
    case Qt::Key_Backspace: k.key = "\b"; break;
    case Qt::Key_Delete: k.key = "\x7f"; break;
    case Qt::Key_Escape: k.key = "\x1b"; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: k.key = "\t"; break;
    case Qt::Key_Left: k.key = "\x1c"; break;
    case Qt::Key_Right: k.key = "\x1d"; break;
    case Qt::Key_Up: k.key = "\x1e"; break;
    case Qt::Key_Down: k.key = "\x1f"; break;
    // Any other key takes the toolkit's typed text; without text, key stays empty.
    default: {
        QString t = e.text();
        // Control characters other than the ones above carry no key text.
        if (!t.isEmpty() && t.at(0).unicode() >= 0x20 && t.at(0).unicode() != 0x7f)
            k.key = fromQ(t);
        break;
    }
    }
    return k;
}

} // namespace detail

using detail::applyGeometry;
using detail::captureGaps;

// --- Control -----------------------------------------------------------------

Control::Control(Window& owner) : impl_(std::make_unique<Impl>()) {
    VX_CHECK_GUI_THREAD();
    impl_->self = this;
    impl_->window = &owner;
}

Control::~Control() {
    // No event reaches this half-destroyed control any more (deleting a focused widget
    // still sends focus events).
    impl_->relay.reset();
    detail::unmarkControlWidget(impl_->widget);
    // Leaves the parent's child list. Children are not destroyed here; they only lose their parent
    // pointer.
    if (impl_->parent) {
        auto& sib = impl_->parent->impl_->children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    for (Control* child : impl_->children)
        child->impl_->parent = nullptr;
    if (impl_->widget)
        delete impl_->widget.data();
}

Window& Control::window() const { return *impl_->window; }
const std::string& Control::name() const { return impl_->name; }
int Control::index() const { return impl_->index; }

// Impl holds x relative to the parent, so window coordinates add up along the parent chain.
// Example: x 5 in a parent at left 40 gives 45.
int Control::left() const { return impl_->x + (impl_->parent ? impl_->parent->left() : 0); }
int Control::top() const { return impl_->y + (impl_->parent ? impl_->parent->top() : 0); }
int Control::width() const { return impl_->w; }
int Control::height() const { return impl_->h; }
Rect Control::bounds() const { return {left(), top(), width(), height()}; }

void Control::setLeft(int v) { setBounds({v, top(), width(), height()}); }
void Control::setTop(int v) { setBounds({left(), v, width(), height()}); }
void Control::setWidth(int v) { setBounds({left(), top(), v, height()}); }
void Control::setHeight(int v) { setBounds({left(), top(), width(), v}); }

void Control::setBounds(const Rect& r) {
    VX_CHECK_GUI_THREAD();
    // Takes window coordinates and stores them relative to the current parent.
    int px = impl_->parent ? impl_->parent->left() : 0;
    int py = impl_->parent ? impl_->parent->top() : 0;
    bool resized = r.width != impl_->w || r.height != impl_->h;
    impl_->x = r.left - px;
    impl_->y = r.top - py;
    impl_->w = r.width;
    impl_->h = r.height;
    // Gaps are captured again on every set, so a later parent resize keeps the new distances.
    captureGaps(*this);
    applyGeometry(*this);
    // A resize lets locked children follow. A move only re-places the children's widgets, whose
    // relative x and y stay.
    if (resized && !impl_->children.empty())
        detail::relayoutChildren(*impl_->window, this);
    else
        for (Control* child : impl_->children)
            applyGeometry(*child);  // children move with their parent
}

unsigned Control::locks() const { return impl_->locks; }
void Control::setLocks(unsigned locks) {
    impl_->locks = locks;
    // Captures the gaps now, so the locks hold the current distances.
    captureGaps(*this);
}

bool Control::enabled() const { return impl_->enabled; }
void Control::setEnabled(bool on) {
    VX_CHECK_GUI_THREAD();
    impl_->enabled = on;
    if (impl_->widget)
        impl_->widget->setEnabled(on);
}

bool Control::visible() const { return impl_->visible; }
void Control::setVisible(bool on) {
    VX_CHECK_GUI_THREAD();
    impl_->visible = on;
    detail::updateShown(*this);
}

// Unlike the widget's visibility, this takes in every ancestor's own flag and page.
bool Control::isShown() const {
    if (!impl_->visible)
        return false;
    if (impl_->parent) {
        const Impl& pi = *impl_->parent->impl_;
        if (pi.paged && impl_->page != -1 && (pi.currentPage != impl_->page || impl_->page >= pi.pageCount))
            return false;
        return impl_->parent->isShown();
    }
    return true;
}

std::string Control::helpTag() const { return impl_->helpTag; }
void Control::setHelpTag(const std::string& text) {
    impl_->helpTag = text;
    if (impl_->widget) {
        // Tool tips guess at markup; an escaped text inside <qt> always shows as typed.
        impl_->widget->setToolTip(text.empty() ? QString()
                                               : QStringLiteral("<qt>%1</qt>").arg(detail::toQ(text).toHtmlEscaped()));
        // Screen readers would read the tool tip's markup out: they get the text itself.
        impl_->widget->setAccessibleDescription(detail::toQ(text));
    }
    captionChanged();
}

void Control::setTextFont(const std::string& name) {
    impl_->fontName = name;
    // The name, size and bold setting are applied together over the application font, so each
    // setter sends the whole font again.
    if (impl_->widget)
        impl_->widget->setFont(detail::fontFor(QApplication::font(), name, impl_->fontSize, impl_->fontBold));
}
void Control::setTextSize(int size) {
    impl_->fontSize = size;
    setTextFont(impl_->fontName);
}
void Control::setTextBold(bool on) {
    impl_->fontBold = on;
    setTextFont(impl_->fontName);
}
std::string Control::textFont() const { return impl_->fontName; }
int Control::textSize() const { return impl_->fontSize; }
bool Control::textBold() const { return impl_->fontBold; }

Control* Control::parentControl() const { return impl_->parent; }
int Control::page() const { return impl_->page; }

void Control::setParentControl(Control* parent, int page) {
    // Keeps the window position: after a new parent, setBounds works out x and y relative to it.
    Rect keep = bounds();
    if (impl_->parent != parent) {
        // Walks up from the new parent; meeting this control would make a cycle.
        for (Control* p = parent; p; p = p->impl_->parent)
            if (p == this)
                throw std::invalid_argument("a control cannot hold itself");
        if (impl_->parent) {
            auto& sib = impl_->parent->impl_->children;
            sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        }
        impl_->parent = parent;
        if (parent)
            parent->impl_->children.push_back(this);
        if (impl_->widget) {
            if (QWidget* area = detail::parentArea(*this))
                impl_->widget->setParent(area);
        }
    }
    // The page is taken even when the parent is unchanged.
    impl_->page = page;
    setBounds(keep);
    detail::updateShown(*this);
    if (impl_->widget)
        impl_->widget->setEnabled(impl_->enabled);
}

void Control::setFocus() {
    VX_CHECK_GUI_THREAD();
    // A control that takes no focus ignores the call.
    if (impl_->widget && impl_->focusable)
        impl_->widget->setFocus(Qt::OtherFocusReason);
}

bool Control::hasFocus() const {
    QWidget* f = detail::keyboardFocusWidget();
    // Focus inside any inner widget counts as the control's.
    return f && impl_->widget && (f == impl_->widget || impl_->widget->isAncestorOf(f));
}

bool Control::takesFocus() const { return impl_->focusable; }

void Control::setTabStop(bool on) {
    impl_->tabStop = on;
    if (QWidget* w = impl_->widget) {
        // Only what a click can focus becomes a stop again.
        const int policy = w->focusPolicy();
        const bool clickable = policy & Qt::ClickFocus;
        w->setFocusPolicy(Qt::FocusPolicy(on && clickable ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
    }
}

bool Control::tabStop() const { return impl_->tabStop; }

void Control::typeKeys(const std::string& keys) {
    setFocus();
    const QString text = detail::toQ(keys);
    // Sends each character as a press and a release, and a surrogate pair as one character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        int key = Qt::Key_unknown;
        // Editing and arrow keys go without text, so widgets act on the key alone; Return, Escape
        // and Tab keep theirs.
        switch (one.at(0).unicode()) {
        case '\r': key = Qt::Key_Return; break;
        case '\b': key = Qt::Key_Backspace; one.clear(); break;
        case 0x7f: key = Qt::Key_Delete; one.clear(); break;
        case 0x1b: key = Qt::Key_Escape; break;
        case '\t': key = Qt::Key_Tab; break;
        case 0x1c: key = Qt::Key_Left; one.clear(); break;
        case 0x1d: key = Qt::Key_Right; one.clear(); break;
        case 0x1e: key = Qt::Key_Up; one.clear(); break;
        case 0x1f: key = Qt::Key_Down; one.clear(); break;
        default:
            // Latin-1 characters share their code with the key that types them.
            if (one.size() == 1 && one.at(0).toUpper().unicode() < 0x100)
                key = one.at(0).toUpper().unicode();
        }
        // Focus is read again for each character, since a key can move it.
        QWidget* target = detail::keyboardFocusWidget();
        if (!target)
            target = impl_->widget;
        // With neither a focus widget nor a widget, the rest of the text is dropped.
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
        QApplication::sendEvent(target, &release);
    }
}

void Control::refresh() {
    VX_CHECK_GUI_THREAD();
    // Paints at once rather than scheduling an update.
    if (impl_->widget)
        impl_->widget->repaint();
}

std::string Control::accessibleName() const {
    // The first non-empty text wins: the set name, caption, help tag, the label's caption, then
    // description.
    if (!impl_->accessibleName.empty())
        return impl_->accessibleName;
    std::string c = caption();
    if (!c.empty())
        return c;
    if (!impl_->helpTag.empty())
        return impl_->helpTag;
    if (const Control* l = label())
        return l->caption();
    return impl_->description;
}

void Control::setAccessibleName(const std::string& name) {
    impl_->accessibleName = name;
    detail::updateAccessibleName(*this);
}

void Control::setLabel(Control* label) {
    // A control cannot label itself; asking for that falls back to a label found by place.
    impl_->label = label == this ? nullptr : label;
    detail::updateAccessibleName(*this);
}

namespace {

// A static text beside or above the control that reads as its label, as a sighted user
// pairs them: on the same line ending at most a few pixels to its left, or, when it
// ends in ":", right above it starting at its left edge.
Control* labelByPlace(const Control& c) {
    // Example: a text ending at left 90 beside a control at left 100 has gap 10 and beats one 14
    // away. A text ending in ":" that ends 6 above the control counts only when its left edge is
    // within 8 of the control's.
    constexpr int sideGap = 16, aboveGap = 10, indent = 8;
    const Rect r = c.bounds();
    Control* best = nullptr;
    int bestGap = 0;
    for (Control* other : c.window().controls()) {
        auto* st = dynamic_cast<StaticText*>(other);
        if (!st || other->parentControl() != c.parentControl())
            continue;
        // A text on another page cannot label it; one on every page (-1) can.
        if (other->page() != c.page() && other->page() != -1)
            continue;
        const std::string text = st->text();
        if (text.empty())
            continue;
        const Rect o = other->bounds();
        int gap = -1;
        // The side case needs the two to share at least half the shorter one's height.
        const int overlap = std::min(o.top + o.height, r.top + r.height) - std::max(o.top, r.top);
        if (overlap * 2 >= std::min(o.height, r.height) && o.left + o.width <= r.left &&
            r.left - (o.left + o.width) <= sideGap)
            gap = r.left - (o.left + o.width);
        else if (text.back() == ':' && o.top + o.height <= r.top && r.top - (o.top + o.height) <= aboveGap &&
                 std::abs(o.left - r.left) <= indent)
            gap = r.top - (o.top + o.height);
        // The smallest gap wins; on equal gaps the first in the window's order stays.
        if (gap >= 0 && (!best || gap < bestGap)) {
            best = other;
            bestGap = gap;
        }
    }
    return best;
}

} // namespace

Control* Control::label() const {
    if (impl_->label)
        return impl_->label;
    // Static texts get no label by place, so neighbouring texts do not name each other.
    if (dynamic_cast<const StaticText*>(this))
        return nullptr;
    return labelByPlace(*this);
}

std::string Control::description() const { return impl_->description; }
void Control::setDescription(const std::string& text) {
    impl_->description = text;
    captionChanged();
}

std::unique_ptr<Control> Control::cloneForSet(Window&) const {
    // A control type without its own cloneForSet refuses with logic_error.
    throw std::logic_error("control '" + impl_->name + "' cannot form a control set");
}

// After its own name, refreshes every control that took its name from this one's text.
void Control::captionChanged() {
    detail::updateAccessibleName(*this);
    // Controls this one labels follow its text.
    for (Control* c : window().controls())
        if (c->impl().namedBy == this)
            detail::updateAccessibleName(*c);
}

} // namespace vx
