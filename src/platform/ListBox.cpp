/*
 * Implements a multi-column list control. ListBox keeps its settings in a Private record and
 * drives a ListView, a QTableView over a ListModel, with a ListDelegate painting the cells. Rows
 * reach the view only once the model publishes them, so methods that index a row call publish()
 * first. Selection lives in the view's selection model and is read back as spans of rows. Column
 * widths are parsed from text such as "100,2*,25%" and resolved against the view's inner width;
 * they are re-applied on resizes while any width is relative, and frozen to pixels once the user
 * drags a heading. Heading clicks and Ctrl+digit keys are queued to the next turn, then set a sort
 * direction and call Sort.
 */
#include "platform/ListBox.h"

#include "platform/Application_p.h"
#include "platform/Control_p.h"
#include "platform/Exceptions.h"
#include "platform/GuiThread.h"
#include "platform/ListView_p.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vx {

// ---------------------------------------------------------------- column widths

std::vector<WidthSpec> parseColumnWidths(const std::string& text) {
    // Entries are split at commas and trimmed of spaces and tabs. "100, 2*, 25%, " gives Pixels
    // 100, Share 2, Percent 25, and Share 1 for the empty last entry. "*" alone is Share 1 and "%"
    // alone is Percent 0. Text that does not parse, or a negative number, falls back to the same
    // defaults (Share 1, otherwise 0).
    std::vector<WidthSpec> out;
    std::size_t pos = 0;
    // The loop runs at least once even on empty text and then breaks after the last entry. Using
    // `<=` lets a trailing comma yield one more, empty, entry.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            comma = text.size();
        std::string entry = text.substr(pos, comma - pos);
        // On an all-blank entry find_first_not_of gives npos, which erases everything.
        // find_last_not_of on the empty string then gives npos, and npos + 1 wraps to 0, so the
        // second erase is harmless.
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        WidthSpec w;
        if (entry.empty()) {
            w = {WidthSpec::Share, 1};
        } else {
            WidthSpec::Kind kind = WidthSpec::Pixels;
            if (entry.back() == '%') {
                kind = WidthSpec::Percent;
                entry.pop_back();
            } else if (entry.back() == '*') {
                kind = WidthSpec::Share;
                entry.pop_back();
            }
            double v = kind == WidthSpec::Share ? 1 : 0;
            if (!entry.empty()) {
                auto r = std::from_chars(entry.data(), entry.data() + entry.size(), v);
                if (r.ec != std::errc() || v < 0)
                    v = kind == WidthSpec::Share ? 1 : 0;
            }
            w = {kind, v};
        }
        out.push_back(w);
        if (comma == text.size())
            break;
        pos = comma + 1;
    }
    // Empty text has produced one Share entry in the loop, but it must mean no spec at all.
    if (text.empty())
        out.clear();
    return out;
}

// Pixel columns take their rounded value and percent columns take the floored share of
// `available`. The rest goes to share columns. Example: spec "100,2*,25%,*" with 4 columns and 500
// px gives 100 and 125 fixed, leaving 275 for 3 shares. Column 1 gets floor(183.3)=183, column 3
// gets 91, and column 3 also takes the leftover 1, giving 100,183,125,92, a total of 500. Columns
// past the spec use a default-constructed WidthSpec. A negative column count yields an empty
// vector.
std::vector<int> resolveColumnWidths(const std::vector<WidthSpec>& spec, int columns, int available) {
    std::vector<int> widths(std::size_t(std::max(columns, 0)), 0);
    available = std::max(available, 0);
    double shares = 0;
    int fixed = 0;
    for (int c = 0; c < columns; ++c) {
        const WidthSpec w = std::size_t(c) < spec.size() ? spec[std::size_t(c)] : WidthSpec{};
        if (w.kind == WidthSpec::Pixels)
            widths[std::size_t(c)] = int(std::lround(w.value));
        else if (w.kind == WidthSpec::Percent)
            widths[std::size_t(c)] = int(std::floor(available * w.value / 100.0));
        else
            shares += w.value;
        if (w.kind != WidthSpec::Share)
            fixed += widths[std::size_t(c)];
    }
    if (shares > 0) {
        // What is left goes to the "*" columns by their weights; the last one takes the
        // rounding, so that together the columns fill the list exactly.
        const int left = std::max(0, available - fixed);
        int given = 0, lastShare = -1;
        for (int c = 0; c < columns; ++c) {
            const WidthSpec w = std::size_t(c) < spec.size() ? spec[std::size_t(c)] : WidthSpec{};
            if (w.kind != WidthSpec::Share)
                continue;
            widths[std::size_t(c)] = int(std::floor(left * w.value / shares));
            given += widths[std::size_t(c)];
            lastShare = c;
        }
        if (lastShare >= 0)
            widths[std::size_t(lastShare)] += left - given;
    }
    return widths;
}

// ---------------------------------------------------------------- private state

struct ListBox::Private {
    // Holds the list's settings apart from the view, so they survive while no view exists and can
    // be copied by cloneForSet.
    explicit Private(ListBox& owner) : self(owner) {}

    ListBox& self;
    ListModel* model = nullptr;  // child of the view
    QPointer<ListView> view;
    ListDelegate* delegate = nullptr;

    // The width text as last set, or as rebuilt from the user's drag. cloneForSet copies this text
    // rather than the measured pixels.
    std::string widthText;
    std::vector<WidthSpec> widthSpec;
    // True when any column's spec is Percent or Share. Only then does a width change of the view
    // re-resolve the columns.
    bool relativeWidths = false;
    // Set while applyWidths resizes sections. The sectionResized signal arrives synchronously, and
    // without this guard userResized would freeze the list's own computed widths into pixels.
    bool applyingWidths = false;

    Selection selection = Selection::Single;
    bool hasHeading = true;
    bool resizable = true;
    bool border = true;
    bool ticksAsChoices = false;
    int rowHeight = 18;
    int sortedColumn = -1;
    // Per column: 0 means never sorted, 1 ascending, -1 descending. setColumnCount resizes it, so
    // it is indexed by column wherever the column has been range-checked.
    std::vector<int> directions = std::vector<int>(1, 0);
    // The row most recently added or inserted, pulled back into range when rows are removed. It is
    // -1 after DeleteAllRows.
    int lastIndex = -1;

    void applyWidths();
    void userResized();
    void headerClicked(int column);
    void updateSortIndicator();
    void applySelectionMode();
    bool rowSelected(int row) const;
};

void ListBox::Private::applyWidths() {
    // A list whose view has gone keeps its spec and simply does nothing here.
    if (!view)
        return;
    const int columns = model->columns();
    const std::vector<int> w = resolveColumnWidths(widthSpec, columns, view->innerWidth());
    applyingWidths = true;
    for (int c = 0; c < columns; ++c)
        view->horizontalHeader()->resizeSection(c, w[std::size_t(c)]);
    applyingWidths = false;
}

// Rebuilds both the spec and the text from the header's current section sizes. For example, widths
// 120, 80 and 200 become "120,80,200", all Pixels.
void ListBox::Private::userResized() {
    // A column the user dragged keeps its width: the list stops sharing space.
    if (applyingWidths || !view)
        return;
    std::string text;
    widthSpec.clear();
    for (int c = 0; c < model->columns(); ++c) {
        const int w = view->horizontalHeader()->sectionSize(c);
        widthSpec.push_back({WidthSpec::Pixels, double(w)});
        text += (c ? "," : "") + std::to_string(w);
    }
    widthText = text;
    relativeWidths = false;
}

void ListBox::Private::updateSortIndicator() {
    if (!view)
        return;
    QHeaderView* h = view->horizontalHeader();
    // A sorted column of -1, or one beyond the current column count, hides the arrow rather than
    // pointing it at a missing heading.
    if (sortedColumn < 0 || sortedColumn >= model->columns()) {
        h->setSortIndicatorShown(false);
        return;
    }
    h->setSortIndicatorShown(true);
    // Direction 0 (never sorted) shows as ascending, which matches the 1 that headerClicked gives
    // a column on its first press.
    h->setSortIndicator(sortedColumn,
                        directions[std::size_t(sortedColumn)] < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ListBox::Private::headerClicked(int column) {
    if (column < 0 || column >= model->columns())
        return;
    // When the HeaderPressed handler answers true, the press is taken as handled: nothing is
    // sorted and the arrow is only redrawn for the unchanged state.
    if (detail::ask(false, self.HeaderPressed, self, column)) {
        updateSortIndicator();
        return;
    }
    // A second press on the sorted column flips its direction (1 to -1, -1 to 1, 0 to 1). Moving
    // to another column keeps that column's last direction, or starts it at 1. Example: column 2
    // pressed twice goes 1 then -1; pressing column 0, left at -1 earlier, sorts it descending
    // again.
    int& dir = directions[std::size_t(column)];
    const int wasColumn = sortedColumn, wasDirection = dir;
    if (column == sortedColumn)
        dir = dir > 0 ? -1 : 1;
    else if (dir == 0)
        dir = 1;
    sortedColumn = column;
    updateSortIndicator();
    const QPointer<ListView> shown = view;  // this goes with the list, should it close meanwhile
    try {
        self.Sort();
    } catch (...) {
        // The rows stay as they were (for lack of memory, say): so do the heading and
        // the state it shows.
        sortedColumn = wasColumn;
        // A handler called during the sort may have changed the column count and shrunk
        // `directions`, so the restore checks the index first.
        if (std::size_t(column) < directions.size())
            directions[std::size_t(column)] = wasDirection;
        updateSortIndicator();
        detail::reportFailure(std::current_exception());
        return;
    }
    // Announces both the newly sorted heading and the one that lost its arrow.
    if (shown)
        shown->announceSort(wasColumn);
}

void ListBox::Private::applySelectionMode() {
    if (view)
        view->setSelectionMode(selection == Selection::Single ? QAbstractItemView::SingleSelection
                                                              : QAbstractItemView::ExtendedSelection);
}

bool ListBox::Private::rowSelected(int row) const {
    // Rows past the published count are not yet in the view's model, so they count as unselected.
    if (!view || row < 0 || row >= model->published())
        return false;
    return view->selectionModel()->isRowSelected(row, QModelIndex());
}

// ---------------------------------------------------------------- delegate and view

void ListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Cells never draw the focus rectangle.
    opt.state &= ~QStyle::State_HasFocus;
    // A CellBackgroundPaint handler draws into a Graphics the size of the cell, with the origin
    // moved to the cell's corner and clipping to it. The painter is saved and restored around it
    // so the style's drawing below starts from the original state.
    if (list_ && list_->CellBackgroundPaint) {
        const int w = opt.rect.width(), h = opt.rect.height();
        painter->save();
        painter->translate(opt.rect.topLeft());
        painter->setClipRect(QRect(0, 0, w, h), Qt::IntersectClip);
        bool own = false;
        {
            std::unique_ptr<Graphics> g = detail::makeGraphics(*painter, w, h, opt.font);
            own = detail::ask(false, list_->CellBackgroundPaint, *list_, *g, index.row(), index.column());
        }
        painter->restore();
        // When the handler has painted its own background, the selected state is dropped so the
        // style's selection fill does not cover it.
        if (own)
            opt.state &= ~QStyle::State_Selected;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

ListView::ListView(ListBox& list, ListModel& model) : list_(&list) {
    // The view adopts the model, so the model is deleted with the view.
    setModel(&model);
    model.setParent(this);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);
    setDragEnabled(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    // Fixed row heights, so the default section size set from DefaultRowHeight applies to every
    // row.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 0 lets resolveColumnWidths give a column 0 px. With no stretching of the last
    // section, the columns sum to exactly what was computed.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    // The headings never show a selection, yet at each paint the header asks its selection
    // model, for each heading, whether the whole column is selected, which the list's
    // own answers by visiting every row: with a million rows selected a paint of the
    // header took a sixth of a second. It gets a selection of its own, always empty.
    horizontalHeader()->setSelectionModel(new QItemSelectionModel(&model, horizontalHeader()));
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
}

// The width that column widths are resolved against: the viewport, which excludes the frame and a
// vertical scroll bar.
int ListView::innerWidth() const {
    // A hidden widget has not laid out its viewport yet: measure from the frame.
    if (!isVisible())
        return width() - 2 * frameWidth();
    return viewport()->width();
}

// Also gates the Ctrl+digit keys, so a hidden heading, a fixed one or a disabled list cannot be
// sorted from the keyboard either.
bool ListView::headingPressable(int column) const {
    // A list taken out of its window has let go of its view, which lingers until a later
    // turn: a press posted before the removal must not sort rows nobody sees any more.
    return list_ && detail::widgetOf(*list_) == this && !list_->window().isClosed() && isEnabled() &&
           !horizontalHeader()->isHidden() && horizontalHeader()->sectionsClickable() && column >= 0 &&
           column < model()->columnCount();
}

void ListView::pressHeading(int column) {
    // Queued, and checked again on arrival through a guarded pointer: the view may be deleted or
    // taken out of its window before the turn comes.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ListView>(this), column] {
            if (self && self->headingPressable(column))
                self->list_->priv().headerClicked(column);
        },
        Qt::QueuedConnection);
}

void ListView::announceSort(int previous) {
    if (!QAccessible::isActive())
        return;
    // Headings are numbered as the table's accessible interface numbers its children:
    // the first row, after the corner of the vertical headings.
    const int corner = verticalHeader() ? 1 : 0;
    const QHeaderView* h = horizontalHeader();
    // With no arrow shown, only the previous heading is announced. `previous` is dropped when it
    // equals `sorted`, so one heading is never announced twice.
    const int sorted = h->isSortIndicatorShown() ? h->sortIndicatorSection() : -1;
    for (const int column : {sorted, previous == sorted ? -1 : previous}) {
        if (column < 0 || column >= model()->columnCount())
            continue;
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        // Example: with the corner taking child 0, heading 2 is child 3.
        event.setChild(column + corner);
        QAccessible::updateAccessibility(&event);
    }
}

int ListView::columnOfSortKey(const QKeyEvent& e) const {
    // Only Ctrl alone, with or without the keypad flag, and only the digits 1 to 9. Ctrl+1 maps to
    // column 0 and Ctrl+9 to column 8. Ctrl+Shift and other combinations return -1.
    if ((e.modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier || e.key() < Qt::Key_1 || e.key() > Qt::Key_9)
        return -1;
    const int column = e.key() - Qt::Key_1;
    return headingPressable(column) ? column : -1;
}

void ListView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The table handles the click first. DoubleClick then fires for any left double-click on the
    // viewport, whether or not it landed on a row.
    QTableView::mouseDoubleClickEvent(e);
    if (list_ && e->button() == Qt::LeftButton)
        detail::fire(list_->DoubleClick, *list_);
}

// Keys are tried in order: Return/Enter for DoubleClick, then the row-moving keys, then the sort
// keys; anything left goes to the table.
void ListView::keyPressEvent(QKeyEvent* e) {
    // Return and Enter open the current row as a double-click on it does, in a list that
    // takes double-clicks; in any other they go on to the window's default button.
    const bool open = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (open && list_ && list_->DoubleClick && currentIndex().isValid()) {
        const int row = currentIndex().row();
        if (!list_->Selected(row))
            list_->setListIndex(row);  // as the double-click's own first click selects it
        detail::fire(list_->DoubleClick, *list_);
        return;
    }
    if (selectRowOfKey(e))
        return;
    if (const int column = columnOfSortKey(*e); column >= 0) {
        pressHeading(column);
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

// A row list's Home and End go to its first and last row, not to a row's first and last
// cell as in a table.
QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = model()->rowCount();
    // Every other action, and Home or End in an empty list, is left to the table.
    if ((action != MoveHome && action != MoveEnd) || rows == 0)
        return QTableView::moveCursor(action, modifiers);
    // The current column is kept so that only the row changes; with no current cell the move lands
    // in column 0.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(action == MoveHome ? 0 : rows - 1, column);
}

bool ListView::selectRowOfKey(QKeyEvent* e) {
    CursorAction action;
    switch (e->key()) {
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    default: return false;
    }
    // The keypad flag is ignored, so keypad Home, End and paging keys act like the main ones.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool paging = action == MovePageUp || action == MovePageDown;
    // Shift extends a selection as the table does; Ctrl with Home and End is the same
    // move (a table's Ctrl would move only the focus mark and leave the selection behind),
    // also with Shift, and with the paging keys it belongs to the window (switching tabs).
    if (!paging && mods == (Qt::ShiftModifier | Qt::ControlModifier)) {
        // Ctrl is stripped and the table is given plain Shift+Home or Shift+End, which extends the
        // selection to the first or last row through the moveCursor above. The original event's
        // acceptance follows the copy's.
        QKeyEvent extend(e->type(), e->key(), (e->modifiers() & ~Qt::ControlModifier), e->text(),
                         e->isAutoRepeat(), static_cast<quint16>(e->count()));
        QTableView::keyPressEvent(&extend);
        e->setAccepted(extend.isAccepted());
        return true;
    }
    // Plain keys, and Ctrl with Home or End, are handled below. Shift alone and Ctrl with PageUp
    // or PageDown return false, so keyPressEvent passes them on.
    if (mods != Qt::NoModifier && (mods != Qt::ControlModifier || paging))
        return false;
    // Done here rather than by the table, which selects nothing when the row reached is
    // already the current one, as it is when the list got the focus or at either end.
    const QModelIndex target = moveCursor(action, Qt::NoModifier);
    if (target.isValid()) {
        // ClearAndSelect with Rows replaces any selection with the whole row reached, in single
        // and extended mode alike.
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    }
    e->accept();
    return true;
}

void ListView::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    // Together with viewportEvent, lets relative widths follow the list's size.
    emit widthChanged();
}

bool ListView::viewportEvent(QEvent* e) {
    const bool r = QTableView::viewportEvent(e);
    if (e->type() == QEvent::Resize)
        emit widthChanged();  // a scroll bar came or went
    return r;
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        // Cells are numbered as the table's accessible interface numbers its children:
        // row by row, each headed by its vertical heading, after the row of headings.
        const int vertical = verticalHeader() ? 1 : 0, horizontal = horizontalHeader() ? 1 : 0;
        const int perRow = model()->columnCount() + vertical;
        const auto announce = [&](const QItemSelection& change, QAccessible::Event kind) {
            // The change's first cell in the table's order, range by range; every cell of
            // the list may be selected, so it is the first range's first cell.
            for (const QItemSelectionRange& range : change) {
                if (!range.isValid() || range.isEmpty())
                    continue;
                QAccessibleEvent event(this, kind);
                event.setChild((range.top() + horizontal) * perRow + range.left() + vertical);
                QAccessible::updateAccessibility(&event);
                // Only the first non-empty range of each change is announced, as a single event.
                return;
            }
        };
        announce(selected, QAccessible::SelectionAdd);
        announce(deselected, QAccessible::SelectionRemove);
    }
    QAbstractItemView::selectionChanged(selected, deselected);  // not the table's: see above
}

void ListView::contextMenuEvent(QContextMenuEvent* e) {
    if (!list_)
        return;
    // The menu handler gets coordinates in the list's own frame, which include the heading and the
    // frame rather than the viewport alone.
    const QPoint p = viewport()->mapTo(this, e->pos());
    const ContextMenu menu = list_->requestContextMenu(p.x(), p.y());
    // An empty menu means there is no menu, and nothing pops up.
    if (menu.empty())
        return;
    auto* m = new QMenu(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ListView> self(this);
    for (const ContextMenu::Item& item : menu.items()) {
        // An item whose text is exactly "-" becomes a separator.
        if (item.text == "-") {
            m->addSeparator();
            continue;
        }
        QString text = QString::fromStdString(item.text);
        text.replace('&', "&&");  // plain text: no mnemonics
        QAction* a = m->addAction(text);
        a->setEnabled(item.enabled);
        // The item is copied into the slot, and the view is checked again when the action is
        // triggered, since the list may be gone by then.
        connect(a, &QAction::triggered, this, [self, item] {
            if (self && self->list_)
                self->list_->chooseContextMenuItem(item);
        });
    }
    // popup() returns at once; the menu deletes itself when closed.
    m->popup(e->globalPos());
    // Opened from the keyboard, the menu starts on its first item, as the desktop's
    // menus do: Return then chooses it.
    if (e->reason() == QContextMenuEvent::Keyboard)
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isEnabled()) {
                m->setActiveAction(a);
                break;
            }
}

// ---------------------------------------------------------------- ListBox

ListBox::ListBox(Window& owner) : Control(owner), p_(std::make_unique<Private>(*this)) {
    // The model and the delegate belong to the view, which is handed to the control through
    // attachWidget. ListBox keeps plain pointers to them and a guarded pointer to the view.
    auto* model = new ListModel();
    auto* view = new ListView(*this, *model);
    p_->model = model;
    p_->view = view;
    p_->delegate = new ListDelegate(*this, view);
    view->setItemDelegate(p_->delegate);
    model->onUserCheck = [this](int row, int column) { detail::fire(CellAction, *this, row, column); };

    // The view is the context of each connection, so the connections go when the view is deleted.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [this] { detail::fire(Change, *this); });
    // The sort comes on the next turn, as from the keyboard: it lets the windows paint,
    // which must not happen under the heading's own release handling.
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, view,
                     [view](int column) { view->pressHeading(column); });
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, view,
                     [this](int, int, int) { p_->userResized(); });
    QObject::connect(view, &ListView::widthChanged, view, [this] {
        if (p_->relativeWidths)
            p_->applyWidths();
    });

    // Applies the initial settings: row height, selection mode and widths, with widths resolved
    // against the view's still-hidden size.
    view->verticalHeader()->setDefaultSectionSize(p_->rowHeight);
    p_->applySelectionMode();
    p_->applyWidths();
    detail::attachWidget(*this, view);
    detail::relayEventsFrom(*this, view->viewport());
}

ListBox::~ListBox() {
    // Only while the view still exists: its handlers point back at this ListBox.
    if (p_->view) {
        // The rows go with the view, a moment later; no copy waits for them.
        p_->model->finishCopies();
        p_->view->detach();
        p_->delegate->detach();
        p_->model->onUserCheck = nullptr;
        // Drops the Change slot, which captures `this`, because the view and its selection model
        // can outlive this list for a moment.
        QObject::disconnect(p_->view->selectionModel(), nullptr, p_->view, nullptr);
    }
}

void ListBox::placed() {
    p_->applyWidths();
}

// Leaving the window ends any pending row copies, as the destructor does.
void ListBox::removed() {
    p_->model->finishCopies();
}

std::unique_ptr<ListBox> ListBox::newOfKind(Window& owner) const { return std::make_unique<ListBox>(owner); }

std::unique_ptr<Control> ListBox::cloneForSet(Window& owner) const {
    std::unique_ptr<ListBox> copy = newOfKind(owner);
    const Private& s = *p_;
    // The column count comes first, so the per-column setters below are in range.
    copy->setColumnCount(ColumnCount());
    for (int c = 0; c < ColumnCount(); ++c) {
        copy->setHeading(c, Heading(c));
        copy->setColumnAlignment(c, ColumnAlignment(c));
        copy->setColumnType(c, ColumnType(c));
        copy->setColumnSortDirection(c, ColumnSortDirection(c));
    }
    // The width text, not the measured pixels, is copied, so relative widths stay relative in the
    // copy.
    copy->setColumnWidths(s.widthText);
    copy->setSelectionType(s.selection);
    copy->setHasHeading(s.hasHeading);
    copy->setColumnsResizable(s.resizable);
    copy->setHasBorder(s.border);
    copy->setTicksHeardAsChoices(s.ticksAsChoices);
    copy->setDefaultRowHeight(s.rowHeight);
    // Set after the column count, because setSortedColumn throws for a column beyond it.
    copy->setSortedColumn(s.sortedColumn);
    copy->Change = Change;
    copy->DoubleClick = DoubleClick;
    copy->CellAction = CellAction;
    copy->CompareRows = CompareRows;
    copy->SortKey = SortKey;
    copy->PinnedRow = PinnedRow;
    copy->SortsByText = SortsByText;
    copy->CellBackgroundPaint = CellBackgroundPaint;
    copy->ConstructContextualMenu = ConstructContextualMenu;
    copy->ContextualMenuAction = ContextualMenuAction;
    copy->HeaderPressed = HeaderPressed;
    return copy;
}

// --- rows

void ListBox::refresh() {
    // Rows are published to the view before the base refresh repaints.
    p_->model->publish();
    Control::refresh();
}

int ListBox::AddRow(std::string_view text) {
    VX_CHECK_GUI_THREAD();
    // LastIndex is the row the model reports for the added row.
    p_->lastIndex = p_->model->addRow(text);
    return p_->lastIndex;
}

void ListBox::InsertRow(int row, std::string_view text) {
    VX_CHECK_GUI_THREAD();
    p_->model->insertRow(row, text);
    // LastIndex is the requested row as given.
    p_->lastIndex = row;
}

void ListBox::RemoveRow(int row) {
    VX_CHECK_GUI_THREAD();
    p_->model->removeRow(row);
    // Clamped: removing the last row leaves LastIndex at the new last row, or -1 when the list is
    // empty.
    if (p_->lastIndex >= ListCount())
        p_->lastIndex = ListCount() - 1;
}

void ListBox::DeleteAllRows() {
    VX_CHECK_GUI_THREAD();
    // Read before clearing, since clearing the model takes the selection with it. Change then
    // fires only when something had been selected.
    const bool hadSelection = p_->view && p_->view->selectionModel()->hasSelection();
    p_->model->clear();
    p_->lastIndex = -1;
    if (hadSelection)
        detail::fire(Change, *this);
}

int ListBox::ListCount() const { return p_->model->count(); }
int ListBox::LastIndex() const { return p_->lastIndex; }

std::string ListBox::Cell(int row, int column) const { return std::string(CellView(row, column)); }

std::string_view ListBox::CellView(int row, int column) const {
    // The column is checked here; the row is checked by the model.
    if (column < 0 || column >= ColumnCount())
        throw OutOfBoundsException("list column " + std::to_string(column));
    return p_->model->text(row, column);
}

void ListBox::setCell(int row, int column, std::string_view text) { VX_CHECK_GUI_THREAD(); p_->model->setText(row, column, text); }

std::string ListBox::CellTag(int row, int column) const { return std::string(CellTagView(row, column)); }

std::string_view ListBox::CellTagView(int row, int column) const {
    if (column < 0 || column >= ColumnCount())
        throw OutOfBoundsException("list column " + std::to_string(column));
    return p_->model->tag(row, column);
}

void ListBox::setCellTag(int row, int column, std::string_view value) { VX_CHECK_GUI_THREAD(); p_->model->setTag(row, column, value); }

PicturePtr ListBox::RowPicture(int row) const { return p_->model->picture(row); }
void ListBox::setRowPicture(int row, PicturePtr picture) { VX_CHECK_GUI_THREAD(); p_->model->setPicture(row, std::move(picture)); }

bool ListBox::CellCheck(int row, int column) const { return p_->model->checked(row, column); }
void ListBox::setCellCheck(int row, int column, bool checked) { VX_CHECK_GUI_THREAD(); p_->model->setChecked(row, column, checked); }

ListBox::CellKind ListBox::ColumnType(int column) const { return CellKind(p_->model->columnKind(column)); }
void ListBox::setColumnType(int column, CellKind kind) { VX_CHECK_GUI_THREAD(); p_->model->setColumnKind(column, ListCellKind(kind)); }
ListBox::CellKind ListBox::CellType(int row, int column) const {
    // The kind set for this cell alone, as distinct from the column's kind returned by ColumnType.
    return CellKind(p_->model->cellKindOverride(row, column));
}
void ListBox::setCellType(int row, int column, CellKind kind) {
    VX_CHECK_GUI_THREAD();
    p_->model->setCellKind(row, column, ListCellKind(kind));
}

// --- selection

ListBox::Selection ListBox::SelectionType() const { return p_->selection; }

void ListBox::setSelectionType(Selection type) {
    p_->selection = type;
    p_->applySelectionMode();
    // Narrowing to Single keeps only the lowest selected row. For example, rows 3 and 7 selected
    // leaves row 3.
    if (type == Selection::Single && SelCount() > 1)
        setListIndex(ListIndex());
}

bool ListBox::Selected(int row) const {
    // Out-of-range rows throw even when the view is gone; in range, rowSelected answers.
    if (row < 0 || row >= ListCount())
        throw OutOfBoundsException("list row " + std::to_string(row));
    return p_->rowSelected(row);
}

void ListBox::setSelected(int row, bool selected) {
    if (row < 0 || row >= ListCount())
        throw OutOfBoundsException("list row " + std::to_string(row));
    if (!p_->view)
        return;
    p_->model->publish();
    QItemSelectionModel* sm = p_->view->selectionModel();
    const QModelIndex idx = p_->model->index(row, 0);
    if (!selected) {
        // Deselecting removes that row only and leaves the current row where it was.
        sm->select(idx, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    } else if (p_->selection == Selection::Single) {
        // In single mode, selecting replaces the selection and also moves the current row. In
        // extended mode the row is added to the selection.
        sm->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        sm->select(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

int ListBox::ListIndex() const {
    if (!p_->view)
        return -1;
    // The lowest selected row, not the current row. It is -1 when nothing is selected.
    int lowest = -1;
    for (const QItemSelectionRange& r : p_->view->selectionModel()->selection())
        if (r.isValid() && (lowest < 0 || r.top() < lowest))
            lowest = r.top();
    return lowest;
}

void ListBox::setListIndex(int row) {
    if (!p_->view)
        return;
    if (row < 0) {
        // A negative row clears the selection but leaves the current index untouched.
        p_->view->selectionModel()->clearSelection();
        return;
    }
    if (row >= ListCount())
        throw OutOfBoundsException("list row " + std::to_string(row));
    p_->model->publish();
    p_->view->selectionModel()->setCurrentIndex(p_->model->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int ListBox::SelCount() const {
    if (!p_->view)
        return 0;
    // Ranges of whole rows may overlap when columns were added after selecting.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& r : p_->view->selectionModel()->selection())
        if (r.isValid())
            spans.emplace_back(r.top(), r.bottom());
    // A sweep over sorted spans counts each row once. Example: (2,5),(4,8),(10,10) counts 4, then
    // rows 6 to 8 for 3, then 1, giving 8.
    std::sort(spans.begin(), spans.end());
    int count = 0, end = -1;
    for (auto [top, bottom] : spans) {
        top = std::max(top, end + 1);
        if (bottom >= top)
            count += bottom - top + 1;
        end = std::max(end, bottom);
    }
    return count;
}

int ListBox::ScrollPosition() const {
    if (!p_->view)
        return 0;
    // rowAt gives -1 for an empty list, which is reported as 0.
    return std::max(0, p_->view->rowAt(0));
}

void ListBox::setScrollPosition(int row) {
    if (!p_->view || ListCount() == 0)
        return;
    p_->model->publish();
    // Rows out of range are clamped. Example: 500 in a 100-row list scrolls to row 99.
    row = std::clamp(row, 0, ListCount() - 1);
    p_->view->scrollTo(p_->model->index(row, 0), QAbstractItemView::PositionAtTop);
}

// --- many selected rows at once

namespace {

// The selected rows as ascending, disjoint spans [first, last] of rows below `rows`.
// Ranges of whole rows may overlap when columns were added after selecting.
std::vector<std::pair<int, int>> selectedSpans(const QItemSelectionModel& sm, int rows) {
    // Spans are clipped at `rows`, sorted and merged, touching ones included. Example: (2,4) and
    // (5,7) become (2,7).
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& r : sm.selection())
        if (r.isValid() && r.top() < rows)
            spans.emplace_back(r.top(), std::min(r.bottom(), rows - 1));
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& s : spans) {
        if (!merged.empty() && s.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    }
    return merged;
}

} // namespace

ListRowCopy ListBox::CopySelectedRows(const std::vector<ListRowCopy::Part>& parts, int firstRow) const {
    VX_CHECK_GUI_THREAD();
    // Every part's column is checked before anything is copied, so a bad column throws with no
    // copy started.
    for (const ListRowCopy::Part& part : parts)
        if (part.column < 0 || part.column >= ColumnCount())
            throw OutOfBoundsException("list column " + std::to_string(part.column));
    ListRowCopy copy;
    copy.d_->parts = parts;
    std::vector<std::pair<int, int>> spans;
    if (p_->view) {
        // Only published rows, from `firstRow` on. Example: spans (2,7) and (10,12) with firstRow
        // 6 give (6,7) and (10,12).
        for (auto [first, last] : selectedSpans(*p_->view->selectionModel(), p_->model->published())) {
            first = std::max(first, firstRow);
            if (last >= first)
                spans.emplace_back(first, last);
        }
    }
    p_->model->copyRowPlaces(spans, copy);
    return copy;
}

bool ListBox::CopyRowValues(ListRowCopy& copy, std::size_t count) const {
    VX_CHECK_GUI_THREAD();
    return p_->model->copyRowValues(copy, count);
}

bool ListBox::IsSourceOf(const ListRowCopy& copy) const { return p_->model->tookCopy(copy); }

std::size_t ListBox::RemoveCopiedRows(const ListRowCopy& copy, const std::vector<bool>& which) {
    VX_CHECK_GUI_THREAD();
    ListModel& model = *p_->model;
    model.publish();
    // One flag per place in the model, set by markCopiedPlaces for the places to drop.
    std::vector<bool> drop(model.places(), false);
    const std::size_t gone = model.markCopiedPlaces(copy, which, drop);
    // When nothing is removed, nothing is restored and Change does not fire.
    if (gone == 0)
        return 0;
    // What the view shows, to be given back to the rows that stay: a removal this large
    // starts the view over, which forgets the selection, the current row and the scroll
    // position.
    std::vector<std::pair<int, int>> selected;
    int current = -1, top = -1;
    if (p_->view) {
        selected = selectedSpans(*p_->view->selectionModel(), model.count());
        current = p_->view->currentIndex().isValid() ? p_->view->currentIndex().row() : -1;
        top = ScrollPosition();
    }
    const bool hadSelection = !selected.empty();
    // removePlaces receives the selection spans, the current row and the top row. What it leaves
    // in them is used below as rows of the shortened list.
    model.removePlaces(drop, selected, current, top);
    if (p_->lastIndex >= ListCount())
        p_->lastIndex = ListCount() - 1;
    QItemSelection keep;
    for (const auto& [first, last] : selected)
        keep.append(QItemSelectionRange(model.index(first, 0), model.index(last, model.columns() - 1)));
    if (p_->view) {
        QItemSelectionModel* sm = p_->view->selectionModel();
        // NoUpdate moves the current row without touching the selection.
        if (current >= 0)
            sm->setCurrentIndex(model.index(current, 0), QItemSelectionModel::NoUpdate);
        if (!keep.isEmpty()) {
            // Given back quietly: it is the selection the rows had, not a change the user
            // made; assistive technologies read the rows afresh after the reset, and Change
            // fires once below.
            const QSignalBlocker quiet(sm);
            sm->select(keep, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        p_->view->viewport()->update();
    }
    // Change fires whenever rows were selected before the removal, even if none remain selected.
    if (hadSelection)
        detail::fire(Change, *this);
    // The scroll position is restored last, after the rows and the selection are back.
    if (top >= 0)
        setScrollPosition(top);
    return gone;
}

// --- columns

int ListBox::ColumnCount() const { return p_->model->columns(); }

void ListBox::setColumnCount(int count) {
    VX_CHECK_GUI_THREAD();
    p_->model->setColumns(count);
    // New columns start with direction 0. A sorted column that no longer exists is dropped, and
    // both widths and the arrow are refreshed.
    p_->directions.resize(std::size_t(count), 0);
    if (p_->sortedColumn >= count)
        p_->sortedColumn = -1;
    p_->applyWidths();
    p_->updateSortIndicator();
}

std::string ListBox::ColumnWidths() const {
    std::string out;
    // These are the actual pixel widths, not the spec. Example: "*,*" on a 300 px list gives
    // "150,150".
    for (int c = 0; c < ColumnCount(); ++c)
        out += (c ? "," : "") + std::to_string(ColumnWidth(c));
    return out;
}

void ListBox::setColumnWidths(const std::string& widths) {
    p_->widthText = widths;
    p_->widthSpec = parseColumnWidths(widths);
    p_->relativeWidths = false;
    // Only columns that exist count. Columns past the spec use a default-constructed WidthSpec,
    // whose kind decides too.
    for (int c = 0; c < ColumnCount(); ++c) {
        const WidthSpec w = std::size_t(c) < p_->widthSpec.size() ? p_->widthSpec[std::size_t(c)] : WidthSpec{};
        if (w.kind != WidthSpec::Pixels)
            p_->relativeWidths = true;
    }
    p_->applyWidths();
}

int ListBox::ColumnWidth(int column) const {
    if (column < 0 || column >= ColumnCount())
        throw OutOfBoundsException("list column " + std::to_string(column));
    return p_->view ? p_->view->horizontalHeader()->sectionSize(column) : 0;
}

bool ListBox::ColumnsResizable() const { return p_->resizable; }

void ListBox::setColumnsResizable(bool on) {
    p_->resizable = on;
    // Interactive lets the user drag headings, which triggers userResized; Fixed does not.
    if (p_->view)
        p_->view->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

bool ListBox::HasHeading() const { return p_->hasHeading; }

void ListBox::setHasHeading(bool on) {
    p_->hasHeading = on;
    if (p_->view)
        p_->view->horizontalHeader()->setVisible(on);
}

bool ListBox::TicksHeardAsChoices() const { return p_->ticksAsChoices; }
void ListBox::setTicksHeardAsChoices(bool on) {
    // Setting the same value does nothing; a change makes the view's accessible interface be built
    // afresh.
    if (on == p_->ticksAsChoices)
        return;
    p_->ticksAsChoices = on;
    if (p_->view)
        detail::forgetAccessible(p_->view);
}

std::string ListBox::Heading(int column) const { return p_->model->heading(column); }
void ListBox::setHeading(int column, const std::string& text) { p_->model->setHeading(column, text); }

ListBox::Align ListBox::ColumnAlignment(int column) const {
    const Qt::Alignment a = p_->model->alignment(column);
    // A right flag wins over a centre flag; anything else reads as Left.
    if (a & Qt::AlignRight)
        return Align::Right;
    if (a & Qt::AlignHCenter)
        return Align::Center;
    return Align::Left;
}

void ListBox::setColumnAlignment(int column, Align align) {
    Qt::Alignment a = Qt::AlignLeft;
    if (align == Align::Right)
        a = Qt::AlignRight;
    else if (align == Align::Center)
        a = Qt::AlignHCenter;
    p_->model->setAlignment(column, a);
}

int ListBox::DefaultRowHeight() const { return p_->rowHeight; }

void ListBox::setDefaultRowHeight(int pixels) {
    // Zero or negative heights fall back to 18 px, the initial value.
    if (pixels <= 0)
        pixels = 18;
    p_->rowHeight = pixels;
    if (p_->view)
        p_->view->verticalHeader()->setDefaultSectionSize(pixels);
}

bool ListBox::HasBorder() const { return p_->border; }

void ListBox::setHasBorder(bool on) {
    p_->border = on;
    if (p_->view)
        p_->view->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
    // The frame changes innerWidth, so the widths are resolved again.
    p_->applyWidths();
}

// --- sorting

int ListBox::SortedColumn() const { return p_->sortedColumn; }

void ListBox::setSortedColumn(int column) {
    // Any negative column means no sorted column. The rows are not sorted here; Sort does that.
    if (column >= ColumnCount())
        throw OutOfBoundsException("list column " + std::to_string(column));
    p_->sortedColumn = column < 0 ? -1 : column;
    p_->updateSortIndicator();
}

int ListBox::ColumnSortDirection(int column) const {
    if (column < 0 || column >= ColumnCount())
        throw OutOfBoundsException("list column " + std::to_string(column));
    return p_->directions[std::size_t(column)];
}

void ListBox::setColumnSortDirection(int column, int direction) {
    if (column < 0 || column >= ColumnCount())
        throw OutOfBoundsException("list column " + std::to_string(column));
    // Only the sign is kept. Example: 5 is stored as 1 and -3 as -1.
    p_->directions[std::size_t(column)] = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    p_->updateSortIndicator();
}

void ListBox::Sort() {
    VX_CHECK_GUI_THREAD();
    const int column = p_->sortedColumn;
    // With no valid sorted column, nothing is sorted.
    if (column < 0 || column >= ColumnCount())
        return;
    ListModel::CompareFn compare;
    // CompareRows is bypassed for a column where SortsByText answers true. Handlers that are not
    // set are passed on as empty functions.
    if (CompareRows && !(SortsByText && SortsByText(*this, column)))
        compare = [this](int a, int b, int c, int& result) { return CompareRows(*this, a, b, c, result); };
    ListModel::PinFn pinned;
    if (PinnedRow)
        pinned = [this](int row) { return PinnedRow(*this, row); };
    ListModel::KeyFn key;
    if (SortKey)
        key = [this](int row, int c, double& k) { return SortKey(*this, row, c, k); };
    // The windows paint while the rows are ordered, inside whatever handler asked for the
    // sort: a close meanwhile would free the list under it.
    const detail::CloseHold hold;
    // The column's direction goes in as stored, and may be 0 for a column never sorted.
    p_->model->sortRows(column, p_->directions[std::size_t(column)], compare, pinned, key);
}

int ListBox::CompareTexts(std::string_view a, std::string_view b) { return ListModel::compareTexts(a, b); }

// --- contextual menu

ContextMenu ListBox::requestContextMenu(int x, int y) {
    ContextMenu menu;
    // Unless the ConstructContextualMenu handler answers true, an empty menu is returned, which
    // contextMenuEvent treats as no menu.
    if (!detail::ask(false, ConstructContextualMenu, *this, menu, x, y))
        return {};
    return menu;
}

bool ListBox::chooseContextMenuItem(const ContextMenu::Item& item) {
    // The answer is the ContextualMenuAction handler's own.
    return detail::ask(false, ContextualMenuAction, *this, item);
}

} // namespace vx
