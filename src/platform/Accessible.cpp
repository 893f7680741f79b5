// What assistive technologies hear of the control kinds whose Qt widgets would speak
// them wrongly: a picture button as a bare area (and as enabled while its press does
// nothing), a picture that only decorates as an unnamed image, a separator line as an
// unnamed frame, a radio button of our own groups as a check box, a popup menu and a
// tab strip by their chosen row or tab alone (on this platform the toolkit names a
// combo box by its value and leaves the label to a relation); the row of a dialog's
// buttons as focused along with the button it hands the keyboard to; and a list's column
// headings as labels that neither sort nor tell how the list is sorted.

#include "platform/Control_p.h"
#include "platform/Controls.h"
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

#include <algorithm>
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

    QAccessible::Role role() const override { return pressable() ? QAccessible::Button : QAccessible::Graphic; }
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

// A separator line is decoration: heard in its role, never as a frame without a name.
class SeparatorAccessible : public QAccessibleWidget {
public:
    explicit SeparatorAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Separator) {}
};

// A dialog's row of buttons hands the keyboard on to one of them (its focus proxy), and
// the toolkit would hear the row as focused too: only the button that has the keyboard is.
class ButtonRowAccessible : public QAccessibleWidget {
public:
    explicit ButtonRowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Grouping) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = QApplication::focusWidget() == widget();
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

// A cell of a list's table heard otherwise than the toolkit's (which it stands in for):
// its own role, state, texts and actions, the rest as the toolkit's cell.
class CellStandIn : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CellStandIn(QAccessibleInterface* inner, QAbstractItemView* view)
        : innerId_(QAccessible::uniqueId(inner)), view_(view) {}

    QAccessibleInterface* inner() const { return QAccessible::accessibleInterface(innerId_); }

    bool isValid() const override { return view_ && inner() && inner()->isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return inner() ? inner()->window() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return inner() ? inner()->parent() : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return inner() ? inner()->text(t) : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return inner() ? inner()->rect() : QRect(); }
    QAccessible::Role role() const override { return inner() ? inner()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override { return inner() ? inner()->state() : QAccessible::State(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface && inner())
            return inner()->interface_cast(type);
        return nullptr;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QAbstractItemView* view() const { return view_; }

private:
    QAccessible::Id innerId_;
    QPointer<QAbstractItemView> view_;
};

// A tick cell of a list of choices (ListBox::setTicksHeardAsChoices): heard as a check
// box, ticked or not, whose action ticks it as a click does.
class ChoiceCellAccessible : public CellStandIn {
public:
    using CellStandIn::CellStandIn;

    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override {
        QAccessible::State s = CellStandIn::state();
        s.checkable = true;
        return s;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    // Run after the caller's call has returned, as a press is (PressableAccessible).
    void doAction(const QString& action) override {
        QAccessibleTableCellInterface* cell = inner() ? inner()->tableCellInterface() : nullptr;
        if (action != toggleAction() || !view() || !cell)
            return;
        QPersistentModelIndex index(view()->model()->index(cell->rowIndex(), cell->columnIndex()));
        QMetaObject::invokeMethod(
            view(), [view = QPointer<QAbstractItemView>(view()), index] {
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
class HeadingAccessible : public CellStandIn {
public:
    HeadingAccessible(QAccessibleInterface* inner, QAbstractItemView* view, int column)
        : CellStandIn(inner, view), column_(column) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Description)
            return CellStandIn::text(t);
        const auto* table = qobject_cast<const QTableView*>(view());
        const QHeaderView* h = table ? table->horizontalHeader() : nullptr;
        if (!h || !h->isSortIndicatorShown() || h->sortIndicatorSection() != column_)
            return CellStandIn::text(t);
        return h->sortIndicatorOrder() == Qt::DescendingOrder ? QStringLiteral("sorted descending")
                                                              : QStringLiteral("sorted ascending");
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
    ListView* list() const { return qobject_cast<ListView*>(view()); }

    int column_;
};

// A list: the toolkit's table, whose headings sort (HeadingAccessible) and, in a list of
// choices, whose tick cells are heard as check boxes (ChoiceCellAccessible). The toolkit's
// table still makes, numbers and drops its cells; each heading or tick cell it hands out
// is given here in its stand-in, made once per cell.
class ListAccessible : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    ListAccessible(QAccessibleInterface* inner, QAbstractItemView* view, bool choices)
        : innerId_(QAccessible::uniqueId(inner)), view_(view), choices_(choices) {}
    ~ListAccessible() override {
        if (QCoreApplication::closingDown())
            return;
        for (const auto& [cell, standIn] : standIns_)
            if (QAccessible::accessibleInterface(standIn))
                QAccessible::deleteAccessibleInterface(standIn);
        if (inner())
            QAccessible::deleteAccessibleInterface(innerId_);
    }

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
        if (const auto* cell = dynamic_cast<const CellStandIn*>(c))
            c = cell->inner();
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
        if (type == QAccessible::TableInterface)
            return table() ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
        return inner() ? inner()->interface_cast(type) : nullptr;
    }

    // The table, as the toolkit's, with the stand-ins for its tick cells.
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
    QAccessibleInterface* inner() const { return QAccessible::accessibleInterface(innerId_); }
    QAccessibleTableInterface* table() const { return inner() ? inner()->tableInterface() : nullptr; }

    // The stand-in of a column's heading or of a tick cell; any other child (a plain cell)
    // as it is.
    QAccessibleInterface* standIn(QAccessibleInterface* cell) const {
        if (!cell || !view_ || !inner())
            return cell;
        if (cell->role() == QAccessible::ColumnHeader) {
            // Numbered after the corner of the vertical headings, as the toolkit numbers them.
            const auto* table = qobject_cast<const QTableView*>(view_);
            const int column = inner()->indexOfChild(cell) - (table && table->verticalHeader() ? 1 : 0);
            return column < 0 ? cell : madeFor(cell, [&] { return new HeadingAccessible(cell, view_, column); });
        }
        QAccessibleTableCellInterface* at = cell->tableCellInterface();
        if (!choices_ || !at || cell->role() == QAccessible::RowHeader)
            return cell;
        const QModelIndex index = view_->model()->index(at->rowIndex(), at->columnIndex());
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return cell;
        return madeFor(cell, [&] { return new ChoiceCellAccessible(cell, view_); });
    }
    // The stand-in made for `cell`, made by `make` the first time.
    template <class Make>
    QAccessibleInterface* madeFor(QAccessibleInterface* cell, const Make& make) const {
        const QAccessible::Id cellId = QAccessible::uniqueId(cell);
        if (const auto it = standIns_.find(cellId); it != standIns_.end())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second))
                return known;
        CellStandIn* made = make();
        standIns_[cellId] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    QAccessible::Id innerId_;
    QPointer<QAbstractItemView> view_;
    bool choices_;  // the list's tick cells are heard as check boxes
    mutable std::map<QAccessible::Id, QAccessible::Id> standIns_;  // the toolkit's cell -> its stand-in
};

// Set on a widget while the toolkit's own interface of it is made for NamedAccessible
// or ListAccessible.
const char* const kMakingInner = "vxMakingInnerAccessible";

// The toolkit's own interface of `object`, made without this factory.
QAccessibleInterface* toolkitInterface(QObject* object) {
    object->setProperty(kMakingInner, true);
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    object->setProperty(kMakingInner, QVariant());
    return inner;
}

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (!object || object->property(kMakingInner).toBool())
        return nullptr;
    if (className == QLatin1String("vx::TabBar")) {
        QAccessibleInterface* inner = toolkitInterface(object);
        return inner ? new NamedAccessible(inner) : nullptr;
    }
    auto* w = qobject_cast<QWidget*>(object);
    if (className == QLatin1String("QDialogButtonBox") && w)
        return new ButtonRowAccessible(w);
    Control* c = controlOf(object);
    if (!w || !c)
        return nullptr;
    if (dynamic_cast<Canvas*>(c) && w == widgetOf(*c))
        return new PictureAccessible(w);
    if (dynamic_cast<Separator*>(c) && w == widgetOf(*c))
        return new SeparatorAccessible(w);
    if (auto* list = dynamic_cast<ListBox*>(c); list && w == widgetOf(*c)) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        QAccessibleInterface* inner = view ? toolkitInterface(object) : nullptr;
        return inner && inner->tableInterface() ? new ListAccessible(inner, view, list->TicksHeardAsChoices())
                                                : nullptr;
    }
    if (className == QLatin1String("QRadioButton") && dynamic_cast<RadioButton*>(c))
        return new RadioAccessible(w);
    if (className == QLatin1String("QComboBox") && dynamic_cast<PopupMenu*>(c))
        return new PopupAccessible(w);
    return nullptr;
}

} // namespace

void ensureAccessibleFactory() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(accessibleFor); });
}

void markControlWidget(Control& c, QWidget* widget) {
    ensureAccessibleFactory();
    widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&c)));
    if (!dynamic_cast<Canvas*>(&c) && !dynamic_cast<RadioButton*>(&c) && !dynamic_cast<PopupMenu*>(&c) &&
        !dynamic_cast<Separator*>(&c) && !dynamic_cast<ListBox*>(&c))
        return;
    // The widget may have been heard while it was being made, before it was marked: the
    // toolkit's interface made then would stay in its cache.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<PictureAccessible*>(made) && !dynamic_cast<RadioAccessible*>(made) &&
        !dynamic_cast<PopupAccessible*>(made) && !dynamic_cast<SeparatorAccessible*>(made) &&
        !dynamic_cast<ListAccessible*>(made))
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
