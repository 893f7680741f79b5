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

// What limits the size of a window's frame: the margins the frame adds around the content
// (the window manager's title bar and borders, a menu bar) and the smallest the content
// may be (a window that cannot be resized: its size).
struct FrameLimits {
    ScreenSize margins;
    ScreenSize minContent;
};

// Where a window whose whole frame is `frame` goes so that it lies wholly inside `area`,
// and its frame's size there. A frame that fits keeps its size and is moved as little as
// it can be. One wider or taller than the area is made as narrow or as short as the area,
// but its content never smaller than `limits` allow; one that is still too large has its
// left or top edge at the area's, so its title bar stays in reach.
ScreenRect keptInside(ScreenRect frame, ScreenRect area, FrameLimits limits);

// Bits per pixel of the main screen (32 when unknown).
int mainScreenDepth();

} // namespace vx
