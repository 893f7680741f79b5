#include "engines/tablistbox.h"

#include "engines/browserE.h"
#include "engines/searchRobot.h"

namespace vx {

tablistbox::~tablistbox() = default;

std::unique_ptr<Control> tablistbox::cloneForSet(Window& owner) const {
    auto copy = std::make_unique<tablistbox>(owner);
    copy->setColumnCount(ColumnCount());
    for (int c = 0; c < ColumnCount(); ++c) {
        copy->setHeading(c, Heading(c));
        copy->setColumnAlignment(c, ColumnAlignment(c));
        copy->setColumnType(c, ColumnType(c));
        copy->setColumnSortDirection(c, ColumnSortDirection(c));
    }
    copy->setColumnWidths(ColumnWidths());
    copy->setSelectionType(SelectionType());
    copy->setHasHeading(HasHeading());
    copy->setColumnsResizable(ColumnsResizable());
    copy->setHasBorder(HasBorder());
    copy->setDefaultRowHeight(DefaultRowHeight());
    copy->setSortedColumn(SortedColumn());
    copy->Change = Change;
    copy->DoubleClick = DoubleClick;
    copy->CellAction = CellAction;
    copy->CompareRows = CompareRows;
    copy->PinnedRow = PinnedRow;
    copy->SortsByText = SortsByText;
    copy->CellBackgroundPaint = CellBackgroundPaint;
    copy->ConstructContextualMenu = ConstructContextualMenu;
    copy->ContextualMenuAction = ContextualMenuAction;
    copy->HeaderPressed = HeaderPressed;
    return copy;
}

} // namespace vx
