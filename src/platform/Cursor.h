#pragma once
// Mouse cursors. The application-wide cursor overrides every window's own cursor until
// it is reset (the watch during a long step); windows set their own shapes through
// their mouse-cursor property, which uses the same shapes.

namespace vx {

enum class CursorShape {
    Arrow,             // the standard pointer
    Watch,             // busy
    Hand,              // pointing hand over something clickable
    SplitterEastWest,  // over a vertical splitter gap
    IBeam,             // over text
};

// Shows `shape` over every window of the application until resetAppCursor(). Calls do
// not nest: a second set replaces the first, one reset returns to the windows' own.
void setAppCursor(CursorShape shape);
void resetAppCursor();

// The shape set with setAppCursor, or Arrow when none is set.
CursorShape appCursor();
bool appCursorSet();

} // namespace vx
