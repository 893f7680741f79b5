#pragma once
// The main screen: the one that holds the menu bar and on which dialogs and the
// preferences and first-run windows are placed.

namespace vx {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The main screen's full size in pixels (a fallback of 1024 by 768 when no screen is
// known, so placement arithmetic never divides nothing).
ScreenSize mainScreenSize();

// Bits per pixel of the main screen (32 when unknown).
int mainScreenDepth();

} // namespace vx
