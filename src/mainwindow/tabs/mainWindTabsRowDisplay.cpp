// How a tab list shows its rows: their order when a heading is clicked (the parent row
// pinned first in a browse list) and the painting of a row's background and icons.
#include "mainwindow/tabs/mainWindTabs.h"
#include "mainwindow/tabs/mainWindTabs_p.h"

#include "app/NamedPictures.h"
#include "engines/EngineRows.h"
#include "platform/Format.h"
#include "platform/Graphics.h"
#include "platform/ListBox.h"

#include <algorithm>

namespace vx {

using namespace tabs;

// --- row order -------------------------------------------------------------------------------

bool mainWindTabs::tmpField_CompareRows(ListBox& list, int row1, int row2, int column, int& result) {
    // Returning false leaves the pair to the list's own comparison. Returning true means result
    // has been set for this pair.
    const ListKind kind = listKind(list);
    if (kind == ListKind::Search) {
        if (column < 1 || column > 5)
            return false;
        const double k1 = leadingNumber(list.CellTagView(row1, column));
        const double k2 = leadingNumber(list.CellTagView(row2, column));
        // Equal keys give -1, never 0. A search list's numeric columns 1 to 5 compare the leading
        // number of each cell tag.
        result = k1 > k2 ? 1 : -1;
        return true;
    }
    if (kind != ListKind::Browse)
        return false;
    // Only the direction values 1 and -1 pin the parent row below. Any other value lets it sort
    // like any other row.
    const int direction = list.ColumnSortDirection(column);
    auto isParent = [&list](int row) { return list.CellView(row, 0) == kParentRowText; };
    if (column >= 2 && column <= 4) {
        auto key = [&](int row, int other) {
            const std::string_view tag = list.CellTagView(row, column);
            // A cell with no tag keys as -1, so it sorts below every tagged row whose number is
            // not negative.
            double k = tag.empty() ? -1 : leadingNumber(tag);
            if (isParent(row)) {
                // The parent row is pinned. With direction 1 its key -2 falls under every other
                // key. With -1 it takes the other row's number plus one: against a tag of "500" it
                // keys 501 and so leads the descending order.
                if (direction == 1)
                    k = -2;
                else if (direction == -1)
                    k = leadingNumber(list.CellTagView(other, column)) + 1;
            }
            return k;
        };
        const double k1 = key(row1, row2);
        const double k2 = key(row2, row1);
        if (k1 > k2)
            result = 1;
        else if (k1 < k2)
            result = -1;
        return true;
    }
    // In text columns the parent row decides before the texts do. The row2 test runs last, so if
    // both rows are parents, row2's verdict stands.
    result = 0;
    if (isParent(row1)) {
        if (direction == 1)
            result = -1;
        else if (direction == -1)
            result = 1;
    }
    if (isParent(row2)) {
        if (direction == 1)
            result = 1;
        else if (direction == -1)
            result = -1;
    }
    // Only rows that are not the parent reach the text comparison. Equal texts give -1.
    if (result == 0)
        result = ListBox::CompareTexts(list.CellView(row1, column), list.CellView(row2, column)) > 0 ? 1 : -1;
    return true;
}

// These are the same numeric keys as CompareRows, but without the parent pinning, which
// tmpField_PinnedRow reports on its own.
bool mainWindTabs::tmpField_SortKey(ListBox& list, int row, int column, double& key) {
    const ListKind kind = listKind(list);
    if (kind == ListKind::Search && column >= 1 && column <= 5) {
        key = leadingNumber(list.CellTagView(row, column));
        return true;
    }
    if (kind == ListKind::Browse && column >= 2 && column <= 4) {
        const std::string_view tag = list.CellTagView(row, column);
        key = tag.empty() ? -1 : leadingNumber(tag);
        return true;
    }
    return false;
}

bool mainWindTabs::tmpField_PinnedRow(ListBox& list, int row) {
    return listKind(list) == ListKind::Browse && list.CellView(row, 0) == kParentRowText;
}

bool mainWindTabs::tmpField_SortsByText(ListBox& list, int column) {
    // Besides the parent row, which is pinned, a browse list's text columns order by
    // CompareTexts, equal texts keeping their order; CompareRows leaves a search list's
    // text columns (Name, MacType, MacCreator, Path) to that same comparison. Saying so
    // spares a million-row sort a callback per pair.
    switch (listKind(list)) {
    // For a browse list, columns 0, 1 and 5 onward are text. For a search list, column 0 and 6
    // onward are text.
    case ListKind::Browse:
        return column < 2 || column > 4;
    case ListKind::Search:
        return column == 0 || column > 5;
    default:
        return false;
    }
}

// --- row painting ------------------------------------------------------------------------------

mainWindTabs::CellIcon mainWindTabs::cellIcon(const ListBox& list, int row, int column) {
    // A row outside the list gets an empty icon.
    if (row < 0 || row >= list.ListCount())
        return {};
    // The platform a search hit was catalogued on.
    if (column == 1) {
        // The divider tag of column 1 picks the platform picture. Any other tag falls through to
        // the visibility test below.
        const std::string_view d = list.CellTagView(row, 1);
        if (d == ":")
            return {platformamacpic(), platformamacmask()};
        if (d == "\\")
            return {platformawinpic(), platformawinmask()};
        if (d == "/")
            return {platformalinuxpic(), platformalinuxmask()};
        if (d == "asl")
            return {platformaspotlightpic(), platformaspotlightmask()};
    }
    const int columns = list.ColumnCount();
    // The visibility icon goes in column 2 of a nine-column list, or in column 1 of an
    // eight-column list after row 0. A tag of "0" shows it as invisible, and any other tag as
    // visible.
    if ((columns == 9 && column == 2) || (columns == 8 && column == 1 && row > 0)) {
        if (list.CellTagView(row, column) == "0")
            return {visinvisiblepic(), visinvisiblemask()};
        return {visvisiblepic(), visvisiblemask()};
    }
    return {};
}

bool mainWindTabs::tmpField_CellBackgroundPaint(ListBox& list, Graphics& g, int row, int column) {
    const std::vector<std::string> widths = split(list.ColumnWidths(), ",");
    // The selected row, and a list with no column widths, get no shading or icon here.
    if (list.ColumnWidths().empty() || row == list.ListIndex())
        return false;
    // Even rows are shaded light grey, as wide as the widest single column width. For example,
    // widths "120,300,80" give a band 300 wide and 20 high.
    if (row % 2 == 0) {
        double widest = 0;
        for (const std::string& w : widths)
            widest = std::max(widest, leadingNumber(w));
        g.setForeColor(240, 240, 240);
        g.fillRect(0, 0, static_cast<int>(widest), 20);
    }
    const CellIcon icon = cellIcon(list, row, column);
    if (icon.picture)
        g.drawPicture(composeMasked(25, 17, *icon.picture, icon.mask.get()), 0, 0);
    // False is returned whether or not anything was painted.
    return false;
}

} // namespace vx
