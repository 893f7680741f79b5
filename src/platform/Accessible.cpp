// What assistive technologies hear of the control kinds whose Qt widgets would speak
// them wrongly: a picture button as a bare area (and as enabled while its press does
// nothing), a picture that the mouse clicks as one that cannot be pressed, a picture that
// only decorates as an unnamed image, a separator line as an unnamed frame, a radio
// button of our own groups as a check box, a popup menu and a tab strip by their chosen
// row or tab alone (on this platform the toolkit names a combo box by its value and leaves
// the label to a relation); and, as focused beside the control that has the keyboard, the
// current tab of a strip and the current cell of a list that do not have it, the row of a
// dialog's buttons and the inner area of a text field; and a list's column headings as
// labels that neither sort nor tell how the list is sorted.

#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/KeyboardWindow_p.h"
#include "platform/ListBox.h"
#include "platform/ListView_p.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>
#include <iterator>
#include <map>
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

    // A picture that only repeats the control beside it stays a picture, pressed as a click
    // on it is; the keyboard goes to that control.
    QAccessible::Role role() const override {
        const auto* c = dynamic_cast<const Canvas*>(controlOf(widget()));
        return c && c->isButton() ? QAccessible::Button : QAccessible::Graphic;
    }
    QAccessible::State state() const override {
        QAccessible::State s = PressableAccessible::state();
        const auto* c = dynamic_cast<const Canvas*>(controlOf(widget()));
        if (c && !c->accessibleEnabled())
            s.disabled = true;
        // A picture that takes no click and says nothing (a backdrop) is decoration:
        // left out of what assistive technologies show.
        if (c && !c->MouseDown && widget()->accessibleName().isEmpty())
            s.invisible = true;
        return s;
    }

protected:
    bool pressable() const override {
        const auto* c = dynamic_cast<const Canvas*>(controlOf(widget()));
        return c && c->MouseDown;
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

// A separator line is decoration: heard in its role, never as a frame without a name.
class SeparatorAccessible : public QAccessibleWidget {
public:
    explicit SeparatorAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Separator) {}
};

// A widget that hands the keyboard on to another one (a dialog's row of buttons to one of
// its buttons, a text field's inner area to the field): the toolkit would hear it as
// focused too, but only the one that has the keyboard is. One that stands for another
// (`namedAs`) is named as that one.
class HandsOnFocusAccessible : public QAccessibleWidget {
public:
    HandsOnFocusAccessible(QWidget* w, QAccessible::Role role, QWidget* namedAs = nullptr)
        : QAccessibleWidget(w, role), namedAs_(namedAs) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = keyboardFocusWidget() == widget();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && namedAs_)
            if (QAccessibleInterface* other = QAccessible::queryAccessibleInterface(namedAs_.data()))
                return other->text(t);
        return QAccessibleWidget::text(t);
    }

private:
    QPointer<QWidget> namedAs_;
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

// Another interface, forwarded to whole: the toolkit's own interface of the same object
// (made for the wrapper alone, which it then owns), or a child of one. A wrapper changes
// only what it overrides; it may hand out stand-ins of its own in place of the toolkit's
// children (makeStandIn), each made once per child and gone with the wrapper.
class ForwardingAccessible : public QAccessibleInterface {
public:
    // The inner interface stays in the toolkit's cache: it is looked up by its id, which
    // is gone once the cache has let it go (the cache empties itself in any order at the end).
    ForwardingAccessible(QAccessibleInterface* inner, bool ownsInner)
        : innerId_(QAccessible::uniqueId(inner)), ownsInner_(ownsInner) {}
    ~ForwardingAccessible() override {
        if (QCoreApplication::closingDown())
            return;
        for (const auto& [child, standIn] : standIns_)
            if (QAccessible::accessibleInterface(standIn))
                QAccessible::deleteAccessibleInterface(standIn);
        if (ownsInner_ && inner())
            QAccessible::deleteAccessibleInterface(innerId_);
    }

    QAccessibleInterface* inner() const { return QAccessible::accessibleInterface(innerId_); }

    bool isValid() const override { return inner() && inner()->isValid(); }
    QObject* object() const override { return inner() ? inner()->object() : nullptr; }
    QWindow* window() const override { return inner() ? inner()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return inner() ? inner()->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override { return standIn(inner() ? inner()->focusChild() : nullptr); }
    QAccessibleInterface* childAt(int x, int y) const override {
        return standIn(inner() ? inner()->childAt(x, y) : nullptr);
    }
    QAccessibleInterface* parent() const override { return inner() ? inner()->parent() : nullptr; }
    QAccessibleInterface* child(int index) const override { return standIn(inner() ? inner()->child(index) : nullptr); }
    int childCount() const override { return inner() ? inner()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (const auto* standIn = dynamic_cast<const ForwardingAccessible*>(c); standIn && !standIn->ownsInner_)
            c = standIn->inner();
        return inner() && c ? inner()->indexOfChild(c) : -1;
    }
    QString text(QAccessible::Text t) const override { return inner() ? inner()->text(t) : QString(); }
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

protected:
    // A stand-in for a child of the toolkit's interface, or nullptr to hand the child out
    // as it is.
    virtual ForwardingAccessible* makeStandIn(QAccessibleInterface* /*child*/) const { return nullptr; }

    // The stand-in of a child, or the child itself.
    QAccessibleInterface* standIn(QAccessibleInterface* child) const {
        if (!child)
            return nullptr;
        const QAccessible::Id childId = QAccessible::uniqueId(child);
        if (const auto it = standIns_.find(childId); it != standIns_.end())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second))
                return known;
        ForwardingAccessible* made = makeStandIn(child);
        if (!made)
            return child;
        standIns_[childId] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    // The stand-ins of children the toolkit has dropped go with them.
    void dropStandInsOfGoneChildren() const {
        for (auto it = standIns_.begin(); it != standIns_.end();) {
            if (QAccessible::accessibleInterface(it->first)) {
                ++it;
                continue;
            }
            if (QAccessible::accessibleInterface(it->second))
                QAccessible::deleteAccessibleInterface(it->second);
            it = standIns_.erase(it);
        }
    }

private:
    QAccessible::Id innerId_;
    bool ownsInner_;
    mutable std::map<QAccessible::Id, QAccessible::Id> standIns_;  // the toolkit's child -> its stand-in
};

// An item of a control (a tab, a list's cell) that the toolkit hears as focused whenever
// it is the control's current one: it is only while the control has the keyboard.
class ItemAccessible : public ForwardingAccessible {
public:
    ItemAccessible(QAccessibleInterface* item, QWidget* control) : ForwardingAccessible(item, false), control_(control) {}

    bool isValid() const override { return control_ && ForwardingAccessible::isValid(); }
    QAccessible::State state() const override {
        QAccessible::State s = ForwardingAccessible::state();
        if (!control_ || !control_->hasFocus())
            s.focused = false;
        return s;
    }

protected:
    QWidget* control() const { return control_; }

private:
    QPointer<QWidget> control_;
};

// A tab strip, named by the name the control was given (the toolkit names it by its
// current tab's caption); its tabs are heard as focused only while it has the keyboard.
class TabStripAccessible : public ForwardingAccessible {
public:
    explicit TabStripAccessible(QAccessibleInterface* inner) : ForwardingAccessible(inner, true) {}

    QString text(QAccessible::Text t) const override {
        auto* w = qobject_cast<QWidget*>(object());
        if (t == QAccessible::Name && w && !w->accessibleName().isEmpty())
            return w->accessibleName();
        return ForwardingAccessible::text(t);
    }
    // The toolkit's strip knows its tabs only by their parent, which is this wrapper.
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (int i = 0; c && i < childCount(); ++i)
            if (child(i) == c)
                return i;
        return -1;
    }

protected:
    ForwardingAccessible* makeStandIn(QAccessibleInterface* child) const override {
        // Tabs come and go with the strip's; the stand-ins of those gone go here.
        dropStandInsOfGoneChildren();
        auto* bar = qobject_cast<QWidget*>(object());
        return child->role() == QAccessible::PageTab && bar ? new ItemAccessible(child, bar) : nullptr;
    }
};

// A list's cell. Its column heading is the list's own (HeadingAccessible, the child of the
// list that tells the sort and sorts), so the bridge's column header of the table, which it
// takes from a cell, is that heading too; the toolkit would make a bare one for each question.
class CellAccessible : public ItemAccessible, public QAccessibleTableCellInterface {
public:
    CellAccessible(QAccessibleInterface* cell, QAbstractItemView* view) : ItemAccessible(cell, view) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return cell() ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
        return ItemAccessible::interface_cast(type);
    }

    QList<QAccessibleInterface*> columnHeaderCells() const override {
        const auto* view = qobject_cast<const QTableView*>(control());
        QAccessibleInterface* list = cell() ? cell()->table() : nullptr;
        if (!view || !view->horizontalHeader() || !list)
            return {};
        // Numbered after the corner of the vertical headings, as ListAccessible numbers them.
        QAccessibleInterface* heading = list->child(cell()->columnIndex() + (view->verticalHeader() ? 1 : 0));
        if (!heading || heading->role() != QAccessible::ColumnHeader)
            return {};
        return {heading};
    }
    bool isSelected() const override { return cell() && cell()->isSelected(); }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return cell() ? cell()->rowHeaderCells() : QList<QAccessibleInterface*>();
    }
    int columnIndex() const override { return cell() ? cell()->columnIndex() : -1; }
    int rowIndex() const override { return cell() ? cell()->rowIndex() : -1; }
    int columnExtent() const override { return cell() ? cell()->columnExtent() : 1; }
    int rowExtent() const override { return cell() ? cell()->rowExtent() : 1; }
    QAccessibleInterface* table() const override { return cell() ? cell()->table() : nullptr; }

private:
    QAccessibleTableCellInterface* cell() const { return inner() ? inner()->tableCellInterface() : nullptr; }
};

// A tick cell of a list of choices (ListBox::setTicksHeardAsChoices): the toolkit's cell,
// heard as a check box, ticked or not, whose action ticks it as a click does.
class ChoiceCellAccessible : public CellAccessible, public QAccessibleActionInterface {
public:
    ChoiceCellAccessible(QAccessibleInterface* cell, QAbstractItemView* view) : CellAccessible(cell, view) {}

    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State s = ItemAccessible::state();
        s.checkable = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return CellAccessible::interface_cast(type);
        return nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Run after the caller's call has returned, as a press is (PressableAccessible).
    void doAction(const QString& action) override {
        auto* view = qobject_cast<QAbstractItemView*>(control());
        QAccessibleTableCellInterface* cell = inner() ? inner()->tableCellInterface() : nullptr;
        if (action != toggleAction() || !view || !cell)
            return;
        QPersistentModelIndex index(view->model()->index(cell->rowIndex(), cell->columnIndex()));
        QMetaObject::invokeMethod(
            view, [view = QPointer<QAbstractItemView>(view), index] {
                if (!view || !index.isValid() || !view->isEnabled())
                    return;
                const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                view->model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            },
            Qt::QueuedConnection);
    }
};

// A column's heading: its description tells whether the list is sorted by it and which
// way, and its action sorts by it as a click does (ListView::pressHeading), as does the
// key it names.
class HeadingAccessible : public ForwardingAccessible, public QAccessibleActionInterface {
public:
    HeadingAccessible(QAccessibleInterface* heading, QAbstractItemView* view, int column)
        : ForwardingAccessible(heading, false), view_(view), column_(column) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Description)
            return ForwardingAccessible::text(t);
        const auto* table = qobject_cast<const QTableView*>(view_.data());
        const QHeaderView* h = table ? table->horizontalHeader() : nullptr;
        if (!h || !h->isSortIndicatorShown() || h->sortIndicatorSection() != column_)
            return ForwardingAccessible::text(t);
        return h->sortIndicatorOrder() == Qt::DescendingOrder ? QStringLiteral("sorted descending")
                                                              : QStringLiteral("sorted ascending");
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return ForwardingAccessible::interface_cast(type);
    }

    QStringList actionNames() const override {
        return list() && list()->headingPressable(column_) ? QStringList{pressAction()} : QStringList();
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action != pressAction() || column_ >= 9)
            return {};
        return {QStringLiteral("Ctrl+%1").arg(column_ + 1)};
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && list())
            list()->pressHeading(column_);
    }

private:
    ListView* list() const { return qobject_cast<ListView*>(view_.data()); }

    QPointer<QAbstractItemView> view_;
    int column_;
};

// A list: the toolkit's table, whose headings sort (HeadingAccessible), whose cells are
// heard as focused only while the list has the keyboard, and whose tick cells, in a list of choices, are heard as check boxes
// (ChoiceCellAccessible). The toolkit's table still makes, numbers and drops its cells;
// each cell it hands out is given here in its stand-in.
class ListAccessible : public ForwardingAccessible, public QAccessibleTableInterface {
public:
    ListAccessible(QAccessibleInterface* inner, QAbstractItemView* view) : ForwardingAccessible(inner, true), view_(view) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return table() ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
        return ForwardingAccessible::interface_cast(type);
    }

    // The table, as the toolkit's, with the stand-ins for its cells.
    QAccessibleInterface* caption() const override { return table() ? table()->caption() : nullptr; }
    QAccessibleInterface* summary() const override { return table() ? table()->summary() : nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return standIn(table() ? table()->cellAt(row, column) : nullptr);
    }
    int selectedCellCount() const override { return table() ? table()->selectedCellCount() : 0; }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells = table() ? table()->selectedCells() : QList<QAccessibleInterface*>();
        for (QAccessibleInterface*& cell : cells)
            cell = standIn(cell);
        return cells;
    }
    QString columnDescription(int column) const override { return table() ? table()->columnDescription(column) : QString(); }
    int columnCount() const override { return table() ? table()->columnCount() : 0; }
    QString rowDescription(int row) const override { return table() ? table()->rowDescription(row) : QString(); }
    int rowCount() const override { return table() ? table()->rowCount() : 0; }
    int selectedColumnCount() const override { return table() ? table()->selectedColumnCount() : 0; }
    int selectedRowCount() const override { return table() ? table()->selectedRowCount() : 0; }
    QList<int> selectedColumns() const override { return table() ? table()->selectedColumns() : QList<int>(); }
    QList<int> selectedRows() const override { return table() ? table()->selectedRows() : QList<int>(); }
    bool isColumnSelected(int column) const override { return table() && table()->isColumnSelected(column); }
    bool isRowSelected(int row) const override { return table() && table()->isRowSelected(row); }
    bool selectRow(int row) override { return table() && table()->selectRow(row); }
    bool selectColumn(int column) override { return table() && table()->selectColumn(column); }
    bool unselectRow(int row) override { return table() && table()->unselectRow(row); }
    bool unselectColumn(int column) override { return table() && table()->unselectColumn(column); }
    // The toolkit's table drops the cells that changed; their stand-ins go with them.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (table())
            table()->modelChange(event);
        dropStandInsOfGoneChildren();
    }

protected:
    // Every cell and column heading in its stand-in; a row heading as it is.
    ForwardingAccessible* makeStandIn(QAccessibleInterface* cell) const override {
        if (view_ && inner() && cell->role() == QAccessible::ColumnHeader) {
            // Numbered after the corner of the vertical headings, as the toolkit numbers them.
            const auto* table = qobject_cast<const QTableView*>(view_.data());
            const int column = inner()->indexOfChild(cell) - (table && table->verticalHeader() ? 1 : 0);
            return column < 0 ? nullptr : new HeadingAccessible(cell, view_, column);
        }
        QAccessibleTableCellInterface* at = cell->tableCellInterface();
        if (!at || !view_ || cell->role() == QAccessible::ColumnHeader || cell->role() == QAccessible::RowHeader)
            return nullptr;
        const QModelIndex index = view_->model()->index(at->rowIndex(), at->columnIndex());
        const auto* list = dynamic_cast<const ListBox*>(controlOf(view_));
        if (list && list->TicksHeardAsChoices() && (index.flags() & Qt::ItemIsUserCheckable))
            return new ChoiceCellAccessible(cell, view_);
        return new CellAccessible(cell, view_);
    }

private:
    QAccessibleTableInterface* table() const { return inner() ? inner()->tableInterface() : nullptr; }

    QPointer<QAbstractItemView> view_;
};

// Set on a widget while the toolkit's own interface of it is made for a wrapper
// (ForwardingAccessible).
const char* const kMakingInner = "vxMakingInnerAccessible";

// The toolkit's own interface of `object`, made without this factory.
QAccessibleInterface* toolkitInterface(QObject* object) {
    object->setProperty(kMakingInner, true);
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    object->setProperty(kMakingInner, QVariant());
    return inner;
}

// The control kinds that have interfaces of their own, in one place: which control, the
// widget of it that is heard, the interface made for that widget, and how to know one
// this made.
struct OwnKind {
    bool (*is)(const Control&);
    // The heard widget's class, or null for the control's own widget (widgetOf).
    const char* widgetClass;
    // Null when none can be made (the toolkit's own is heard then).
    QAccessibleInterface* (*make)(QWidget*);
    bool (*madeHere)(const QAccessibleInterface*);
};

template <class C>
bool isKind(const Control& c) {
    return dynamic_cast<const C*>(&c) != nullptr;
}

template <class A>
QAccessibleInterface* make(QWidget* w) {
    return new A(w);
}

template <class A>
bool madeAs(const QAccessibleInterface* made) {
    return dynamic_cast<const A*>(made) != nullptr;
}

// A list wraps the toolkit's own table of its view.
QAccessibleInterface* makeList(QWidget* w) {
    auto* view = qobject_cast<QAbstractItemView*>(w);
    QAccessibleInterface* inner = view ? toolkitInterface(w) : nullptr;
    return inner && inner->tableInterface() ? new ListAccessible(inner, view) : nullptr;
}

const OwnKind kOwnKinds[] = {
    {isKind<Canvas>, nullptr, make<PictureAccessible>, madeAs<PictureAccessible>},
    {isKind<Separator>, nullptr, make<SeparatorAccessible>, madeAs<SeparatorAccessible>},
    {isKind<ListBox>, nullptr, makeList, madeAs<ListAccessible>},
    {isKind<RadioButton>, "QRadioButton", make<RadioAccessible>, madeAs<RadioAccessible>},
    {isKind<PopupMenu>, "QComboBox", make<PopupAccessible>, madeAs<PopupAccessible>},
};

const OwnKind* ownKindOf(const Control& c) {
    const auto kind =
        std::find_if(std::begin(kOwnKinds), std::end(kOwnKinds), [&](const OwnKind& k) { return k.is(c); });
    return kind == std::end(kOwnKinds) ? nullptr : kind;
}

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (!object || object->property(kMakingInner).toBool())
        return nullptr;
    if (className == QLatin1String("vx::TabBar")) {
        QAccessibleInterface* inner = toolkitInterface(object);
        return inner ? new TabStripAccessible(inner) : nullptr;
    }
    auto* w = qobject_cast<QWidget*>(object);
    if (className == QLatin1String("QDialogButtonBox") && w)
        return new HandsOnFocusAccessible(w, QAccessible::Grouping);
    if (auto* field = w ? qobject_cast<QTextEdit*>(w->parentWidget()) : nullptr; field && field->viewport() == w)
        return new HandsOnFocusAccessible(w, QAccessible::Client, field);
    Control* c = controlOf(object);
    if (!w || !c)
        return nullptr;
    const OwnKind* kind = ownKindOf(*c);
    if (!kind || !(kind->widgetClass ? className == QLatin1String(kind->widgetClass) : w == widgetOf(*c)))
        return nullptr;
    return kind->make(w);
}

} // namespace

void ensureAccessibleFactory() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(accessibleFor); });
}

void markControlWidget(Control& c, QWidget* widget) {
    ensureAccessibleFactory();
    widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&c)));
    if (!ownKindOf(c))
        return;
    // The widget may have been heard while it was being made, before it was marked: the
    // toolkit's interface made then would stay in its cache.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && std::none_of(std::begin(kOwnKinds), std::end(kOwnKinds),
                             [&](const OwnKind& k) { return k.madeHere(made); }))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void forgetAccessible(QWidget* widget) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void unmarkControlWidget(QWidget* widget) {
    if (widget)
        widget->setProperty(kControlProperty, QVariant());
}

} // namespace vx::detail
