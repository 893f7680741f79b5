#pragma once
// Multi-column list box: rows of cell texts with a hidden value per cell (the cell
// tag), a picture per row, check-box cells, a heading row, single or multiple
// selection, sorting by a column with a row-comparison callback, and a cell
// background paint callback.
//
// Rows are addressed by their present position (0 = top). Sorting moves the rows
// with everything they carry (texts, tags, picture, checks, selection). Rows added by
// code are stored at once and reach the screen in batches when the event loop next
// runs (at most a few batches a second), so a cooperative thread may add a row per
// yield at little cost.
//
// Cell texts are always shown as plain text.

#include "platform/Control.h"
#include "platform/ListRowCopy.h"
#include "platform/Picture.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class Graphics;

// The items of a list's contextual menu, filled by ConstructContextualMenu.
class ContextMenu {
public:
    struct Item {
        std::string text;
        std::string tag;  // any value the handler wants back
        bool enabled = true;
    };
    void append(std::string text, std::string tag = {}, bool enabled = true) {
        items_.push_back(Item{std::move(text), std::move(tag), enabled});
    }
    // A separator line.
    void appendSeparator() { items_.push_back(Item{"-", {}, false}); }
    const std::vector<Item>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::vector<Item> items_;
};

class ListBox : public Control {
public:
    enum class CellKind { Default = 0, Normal = 1, CheckBox = 2 };
    enum class Selection { Single = 0, Multiple = 1 };
    enum class Align { Default = 0, Left = 1, Center = 2, Right = 3 };

    explicit ListBox(Window& owner);
    ~ListBox() override;

    // --- rows ------------------------------------------------------------------
    // Appends a row with `text` in column 0; returns its index (also LastIndex()).
    int AddRow(std::string_view text);
    // Inserts a row before `row` (ListCount() appends).
    void InsertRow(int row, std::string_view text);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const;
    // Index of the row last added or inserted; -1 before any.
    int LastIndex() const;

    // Out-of-range rows and columns throw OutOfBoundsException.
    std::string Cell(int row, int column) const;
    void setCell(int row, int column, std::string_view text);
    // The hidden value of a cell; an unset one reads as "".
    std::string CellTag(int row, int column) const;
    void setCellTag(int row, int column, std::string_view value);
    // Views valid until the list next changes (any row added, set, removed or
    // sorted, or the event loop runs): for comparison callbacks that read many cells.
    std::string_view CellView(int row, int column) const;
    std::string_view CellTagView(int row, int column) const;
    // The same pointer that was set comes back.
    PicturePtr RowPicture(int row) const;
    void setRowPicture(int row, PicturePtr picture);

    // Check-box cells (the first 32 columns). Setting a check from code raises no
    // CellAction; only the user's click or key does.
    bool CellCheck(int row, int column) const;
    void setCellCheck(int row, int column, bool checked);
    CellKind ColumnType(int column) const;
    void setColumnType(int column, CellKind kind);
    // The kind of one cell (the first 16 columns); Default follows the column.
    CellKind CellType(int row, int column) const;
    void setCellType(int row, int column, CellKind kind);

    // --- selection -------------------------------------------------------------
    Selection SelectionType() const;
    void setSelectionType(Selection type);
    bool Selected(int row) const;
    void setSelected(int row, bool selected);
    // The lowest selected row, -1 when none; setting selects that row alone (-1
    // clears the selection).
    int ListIndex() const;
    void setListIndex(int row);
    int SelCount() const;
    // The selected rows from `firstRow` on, taken at once with the parts whose values
    // CopyRowValues reads afterwards (see ListRowCopy): a million selected rows take a
    // few milliseconds.
    ListRowCopy CopySelectedRows(const std::vector<ListRowCopy::Part>& parts, int firstRow = 0) const;
    // Reads the values of up to `count` more rows of `copy` (in their order at the copy),
    // wherever sorts have moved them since. False when they can no longer be read: rows
    // were removed from the list or it was emptied since the copy was taken (the list
    // read the rest of the copy before), or the copy stopped reading.
    bool CopyRowValues(ListRowCopy& copy, std::size_t count) const;
    // Removes in one step the rows of `copy` marked in `which` (an entry per row of the
    // copy) that are still in the list as they were taken, wherever sorts have moved them;
    // a row removed or refilled since is left alone. The rows left keep their order and
    // their selection, and the top row shown stays in view. Returns how many went.
    std::size_t RemoveCopiedRows(const ListRowCopy& copy, const std::vector<bool>& which);
    // `copy` was taken from this list: never from another list, even one closed before
    // this one was made in the memory it had held.
    bool IsSourceOf(const ListRowCopy& copy) const;
    // Index of the top visible row.
    int ScrollPosition() const;
    void setScrollPosition(int row);

    // --- columns ---------------------------------------------------------------
    int ColumnCount() const;
    void setColumnCount(int count);
    // Widths as a comma-separated list: pixels ("150"), a share of the list's inner
    // width ("15%"), or a share of what is left ("*", "2*"); columns without an entry
    // share what is left. Read back as the columns' pixel widths ("150,25,25").
    std::string ColumnWidths() const;
    void setColumnWidths(const std::string& widths);
    int ColumnWidth(int column) const;
    bool ColumnsResizable() const;
    void setColumnsResizable(bool on);
    bool HasHeading() const;
    void setHasHeading(bool on);
    std::string Heading(int column) const;
    void setHeading(int column, const std::string& text);
    Align ColumnAlignment(int column) const;
    void setColumnAlignment(int column, Align align);
    int DefaultRowHeight() const;
    void setDefaultRowHeight(int pixels);
    bool HasBorder() const;
    void setHasBorder(bool on);
    // A list of choices ticked on or off (the catalogues a function runs on): its tick
    // cells are heard by assistive technologies as check boxes named by their text,
    // ticked or not, whose action ticks them as a click does. Other lists keep the
    // toolkit's table cells, which say a tick only when it is on.
    bool TicksHeardAsChoices() const;
    void setTicksHeardAsChoices(bool on);

    // --- sorting ---------------------------------------------------------------
    // The column the list sorts by, -1 for none.
    int SortedColumn() const;
    void setSortedColumn(int column);
    // 1 ascending, -1 descending, 0 not set (sorts ascending).
    int ColumnSortDirection(int column) const;
    void setColumnSortDirection(int column, int direction);
    // Sorts by SortedColumn in its direction: rows that PinnedRow accepts come first
    // in their present order; the others follow in a stable order given by SortKey,
    // or by CompareRows where it answers true, else by CompareTexts of their texts.
    // An exception from a callback leaves the rows as they were and goes on to the
    // caller. A long sort lets the windows paint meanwhile (user input, timers and a
    // termination of the program wait until it returns).
    void Sort();
    // The text order of the list's own comparison.
    static int CompareTexts(std::string_view a, std::string_view b);

    // --- events ----------------------------------------------------------------
    // Selection changed (by the user or by code).
    std::function<void(ListBox&)> Change;
    std::function<void(ListBox&)> DoubleClick;
    // The user ticked or unticked the check box of (row, column).
    std::function<void(ListBox&, int row, int column)> CellAction;
    // Orders row1 against row2 in ascending terms: result -1 puts row1 first, 1 puts
    // row2 first, 0 leaves them equal; result is 0 on entry. Return false to let the
    // list compare the texts. Only a positive answer moves a row ahead of one that
    // precedes it, so a callback that answers -1 for both orders of an equal pair
    // keeps such rows in their present order.
    std::function<bool(ListBox&, int row1, int row2, int column, int& result)> CompareRows;
    // For columns that order by a number: the row's key. When it answers true for every
    // row, a sort asks it once per row and orders by the keys (equal keys keep their
    // order, descending reverses), without CompareRows; the rows' texts are not read
    // again, which makes sorting a million rows fast. Return false to use CompareRows.
    std::function<bool(ListBox&, int row, int column, double& key)> SortKey;
    // Rows kept at the top by every sort, whatever the direction.
    std::function<bool(ListBox&, int row)> PinnedRow;
    // True for a column whose order CompareRows gives as CompareTexts of the cells
    // (rows that PinnedRow accepts aside): the list then takes each row's text once and
    // orders the texts itself, without CompareRows. A list without CompareRows always
    // does so.
    std::function<bool(ListBox&, int column)> SortsByText;
    // Raised for each cell before its contents are drawn, on a surface the size of the
    // cell (origin its top-left corner, clipped to it). Return true when it painted the
    // cell's background itself: the list then draws no selection highlight there.
    std::function<bool(ListBox&, Graphics&, int row, int column)> CellBackgroundPaint;
    // The user asks for a contextual menu at (x, y): fill `menu`, return true to show.
    std::function<bool(ListBox&, ContextMenu& menu, int x, int y)> ConstructContextualMenu;
    std::function<bool(ListBox&, const ContextMenu::Item& item)> ContextualMenuAction;
    // The user clicked a heading; return true to keep the list from sorting.
    std::function<bool(ListBox&, int column)> HeaderPressed;

    // Offers the contextual menu at (x, y) as the user's request does; returns the menu
    // that would be shown (empty when none). Tests and keyboard menus use it.
    // Redraws now, every row added so far shown (rows otherwise reach the screen in
    // batches).
    void refresh() override;

    ContextMenu requestContextMenu(int x, int y);
    // Delivers the choice of a contextual menu item as the user's choice does.
    bool chooseContextMenuItem(const ContextMenu::Item& item);

    struct Private;
    Private& priv() const { return *p_; }

protected:
    // A new set member gets the list's design settings and handlers, copied into the
    // empty list of the same kind that newOfKind makes (a kind derived from ListBox
    // overrides newOfKind alone).
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;
    virtual std::unique_ptr<ListBox> newOfKind(Window& owner) const;
    void placed() override;
    // The copies taken from its rows are read whole now, as when the list goes.
    void removed() override;

private:
    std::unique_ptr<Private> p_;
};

} // namespace vx
