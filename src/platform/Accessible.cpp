// What assistive technologies hear of the control kinds whose Qt widgets would speak
// them wrongly: a picture button as a bare area (and as enabled while its press does
// nothing), a radio button of our own groups as a check box, a popup menu and a tab
// strip by their chosen row or tab alone (on this platform the toolkit names a combo
// box by its value and leaves the label to a relation).

#include "platform/Control_p.h"
#include "platform/Controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QRadioButton>

#include <algorithm>
#include <mutex>

namespace vx::detail {

namespace {

const char* const kControlProperty = "vxControl";

Control* controlOf(const QObject* o) {
    return o ? static_cast<Control*>(o->property(kControlProperty).value<void*>()) : nullptr;
}

// A widget that assistive technologies press: the press runs after their call has
// returned, since one that opens a modal dialog must not hold the caller until it closes.
class PressableAccessible : public QAccessibleWidget {
public:
    using Press = void (*)(QWidget*);
    PressableAccessible(QWidget* w, QAccessible::Role role, QStringList actions, Press press)
        : QAccessibleWidget(w, role), actions_(std::move(actions)), press_(press) {}

    QStringList actionNames() const override {
        return pressable() ? actions_ + QAccessibleWidget::actionNames() : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (!pressable() || !actions_.contains(action)) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QPointer<QWidget> w = widget();
        QMetaObject::invokeMethod(
            w, [w, press = press_] {
                if (w && w->isEnabled())
                    press(w);
            },
            Qt::QueuedConnection);
    }

protected:
    virtual bool pressable() const { return true; }

private:
    QStringList actions_;
    Press press_;
};

class PictureAccessible : public PressableAccessible {
public:
    explicit PictureAccessible(QWidget* w)
        : PressableAccessible(w, QAccessible::Graphic, {pressAction()}, [](QWidget* pressed) {
              if (auto* c = dynamic_cast<Canvas*>(controlOf(pressed)))
                  c->press();
          }) {}

    QAccessible::Role role() const override { return pressable() ? QAccessible::Button : QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State s = PressableAccessible::state();
        if (const auto* c = dynamic_cast<const Canvas*>(controlOf(widget())); c && !c->accessibleEnabled())
            s.disabled = true;
        return s;
    }

protected:
    bool pressable() const override {
        const auto* c = dynamic_cast<const Canvas*>(controlOf(widget()));
        return c && c->isButton();
    }
};

class RadioAccessible : public PressableAccessible {
public:
    explicit RadioAccessible(QWidget* w)
        : PressableAccessible(w, QAccessible::RadioButton, {pressAction()}, [](QWidget* pressed) {
              if (auto* b = qobject_cast<QRadioButton*>(pressed))
                  b->click();
          }) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        if (auto* b = qobject_cast<QRadioButton*>(widget()))
            s.checked = b->isChecked();
        return s;
    }
};

// Named by its control, a popup gives the row it shows as its value and, over the bus,
// which carries no text value, as its read-only text; the list it opens has that row
// selected (PopupMenu keeps the list's selection on it).
class PopupAccessible : public PressableAccessible, public QAccessibleTextInterface {
public:
    explicit PopupAccessible(QWidget* w)
        : PressableAccessible(w, QAccessible::ComboBox, {showMenuAction(), pressAction()}, [](QWidget* pressed) {
              if (auto* cb = qobject_cast<QComboBox*>(pressed))
                  cb->showPopup();
          }) {}

    QComboBox* combo() const { return qobject_cast<QComboBox*>(widget()); }
    QString shown() const { return combo() ? combo()->currentText() : QString(); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(t);  // the name the control was given
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return PressableAccessible::interface_cast(type);
    }

    // The text: the shown row, with no caret or selection of its own.
    QString text(int startOffset, int endOffset) const override {
        const QString all = shown();
        const int size = static_cast<int>(all.size());
        startOffset = std::clamp(startOffset, 0, size);
        endOffset = endOffset < 0 ? size : std::clamp(endOffset, startOffset, size);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }
    // The list the popup opens, so that its rows can be read and chosen.
    int childCount() const override { return combo() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && combo() ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        return combo() && c && c->object() == combo()->view() ? 0 : -1;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo() && combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
};

// The toolkit's own interface of a widget, named by the name the control was given: a
// tab strip's interface names it by its current tab's caption. Everything else, the
// tabs among it, is the toolkit's.
class NamedAccessible : public QAccessibleInterface {
public:
    // The toolkit's interface stays in its cache: it is looked up by its id, which is gone
    // once the cache has let it go (the cache empties itself in any order at the end).
    explicit NamedAccessible(QAccessibleInterface* inner) : innerId_(QAccessible::uniqueId(inner)) {}
    ~NamedAccessible() override {
        if (!QCoreApplication::closingDown() && inner())
            QAccessible::deleteAccessibleInterface(innerId_);
    }

    bool isValid() const override { return inner() && inner()->isValid(); }
    QObject* object() const override { return inner() ? inner()->object() : nullptr; }
    QWindow* window() const override { return inner() ? inner()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return inner() ? inner()->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return inner() ? inner()->focusChild() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override { return inner() ? inner()->childAt(x, y) : nullptr; }
    QAccessibleInterface* parent() const override { return inner() ? inner()->parent() : nullptr; }
    QAccessibleInterface* child(int index) const override { return inner() ? inner()->child(index) : nullptr; }
    int childCount() const override { return inner() ? inner()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* c) const override { return inner() ? inner()->indexOfChild(c) : -1; }
    QString text(QAccessible::Text t) const override {
        auto* w = qobject_cast<QWidget*>(object());
        if (t == QAccessible::Name && w && !w->accessibleName().isEmpty())
            return w->accessibleName();
        return inner() ? inner()->text(t) : QString();
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (inner())
            inner()->setText(t, text);
    }
    QRect rect() const override { return inner() ? inner()->rect() : QRect(); }
    QAccessible::Role role() const override { return inner() ? inner()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override { return inner() ? inner()->state() : QAccessible::State(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return inner() ? inner()->interface_cast(type) : nullptr;
    }

private:
    QAccessibleInterface* inner() const { return QAccessible::accessibleInterface(innerId_); }
    QAccessible::Id innerId_;
};

// Set on a widget while the toolkit's own interface of it is made for NamedAccessible.
const char* const kMakingInner = "vxMakingInnerAccessible";

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String("vx::TabBar") && object && !object->property(kMakingInner).toBool()) {
        object->setProperty(kMakingInner, true);
        QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
        object->setProperty(kMakingInner, QVariant());
        return inner ? new NamedAccessible(inner) : nullptr;
    }
    auto* w = qobject_cast<QWidget*>(object);
    Control* c = controlOf(object);
    if (!w || !c)
        return nullptr;
    if (dynamic_cast<Canvas*>(c) && w == widgetOf(*c))
        return new PictureAccessible(w);
    if (className == QLatin1String("QRadioButton") && dynamic_cast<RadioButton*>(c))
        return new RadioAccessible(w);
    if (className == QLatin1String("QComboBox") && dynamic_cast<PopupMenu*>(c))
        return new PopupAccessible(w);
    return nullptr;
}

} // namespace

void markControlWidget(Control& c, QWidget* widget) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(accessibleFor); });
    widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&c)));
    if (!dynamic_cast<Canvas*>(&c) && !dynamic_cast<RadioButton*>(&c) && !dynamic_cast<PopupMenu*>(&c))
        return;
    // The widget may have been heard while it was being made, before it was marked: the
    // toolkit's interface made then would stay in its cache.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<PictureAccessible*>(made) && !dynamic_cast<RadioAccessible*>(made) &&
        !dynamic_cast<PopupAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void unmarkControlWidget(QWidget* widget) {
    if (widget)
        widget->setProperty(kControlProperty, QVariant());
}

} // namespace vx::detail
