#pragma once
// The main screen: the one that holds the menu bar and on which dialogs and the
// preferences and first-run windows are placed; and the rule that keeps a window on it.

namespace vx {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// A rectangle on the screen in pixels: its top-left corner and its size.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The main screen's full size in pixels (a fallback of 1024 by 768 when no screen is
// known, so placement arithmetic never divides nothing).
ScreenSize mainScreenSize();

// The main screen's work area: the screen less the desktop's panels (the same fallback).
ScreenRect mainScreenWorkArea();

// Where a window whose whole frame is `frame` goes so that it lies wholly inside `area`:
// moved as little as it can be, its size kept. A window wider or taller than the area
// has its left or top edge at the area's, so its title bar stays in reach.
ScreenRect keptInside(ScreenRect frame, ScreenRect area);

// Bits per pixel of the main screen (32 when unknown).
int mainScreenDepth();

} // namespace vx
