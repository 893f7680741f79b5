#pragma once
// Platform-internal: the Qt view and cell delegate behind ListBox.

#include "platform/ListBox.h"
#include "platform/ListModel_p.h"

#include <QStyledItemDelegate>
#include <QTableView>

#include <string>
#include <vector>

namespace vx {

class ListView;

// Draws one cell: the list's CellBackgroundPaint first, then the selection, the check
// box, the row picture (column 0) and the text, as the style draws item-view cells.
class ListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ListDelegate(ListBox& list, QObject* parent) : QStyledItemDelegate(parent), list_(&list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void detach() { list_ = nullptr; }

private:
    ListBox* list_;
};

class ListView : public QTableView {
    Q_OBJECT
public:
    ListView(ListBox& list, ListModel& model);
    // The list is going away; the view may outlive it by a moment.
    void detach() { list_ = nullptr; }

    // The space the columns share: the list's width inside its frame and beside a
    // shown vertical scroll bar.
    int innerWidth() const;

    // Whether a click on the heading of `column` would sort the list now: the headings
    // are shown, the list takes input, is still in its window and the window has not
    // been closed.
    bool headingPressable(int column) const;
    // Sorts by `column` as a click on its heading does, once the event loop next has its
    // turn: the key press or the assistive technology's call that asked has returned by
    // then, and no handler of theirs waits through a long sort.
    void pressHeading(int column);
    // Tells assistive technologies that the headings' sort states may have changed: the
    // sorted heading's and that of `previous` (-1 for none), which the sort left.
    void announceSort(int previous);

signals:
    void widthChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    // Tells assistive technologies of a change of the selection as the table does, by
    // its first cell added and its first cell taken away, one announcement each, but
    // finds them from the change's ranges: the table lists every cell of the change to
    // find its first, which for Control+A on a million rows (or a click that clears
    // them) held the window for seconds while a screen reader was running.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    // Home, End, Page Up and Page Down: true when the key moved to its row and selected it.
    bool selectRowOfKey(QKeyEvent* e);
    // The column that the key sorts by (Control+1 to Control+9: the first nine columns), or -1.
    int columnOfSortKey(const QKeyEvent& e) const;

    ListBox* list_;
};

// Column widths as the list is given them: "150", "15%", "*", "2*".
struct WidthSpec {
    enum Kind { Pixels, Percent, Share } kind = Share;
    double value = 1;
};
std::vector<WidthSpec> parseColumnWidths(const std::string& text);
// Pixel widths for `columns` columns sharing `available` pixels.
std::vector<int> resolveColumnWidths(const std::vector<WidthSpec>& spec, int columns, int available);

} // namespace vx
