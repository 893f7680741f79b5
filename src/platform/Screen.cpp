/*
 * Reads the primary screen's geometry, work area and depth when a GUI application exists, with
 * fixed fallbacks otherwise, and clamps a window frame into an area.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vx {

namespace {
QScreen* primary() {
    // Without a QGuiApplication no screen can be asked; null sends every getter to its fallback.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::primaryScreen();
}
} // namespace

ScreenSize mainScreenSize() {
    if (QScreen* s = primary()) {
        const QRect g = s->geometry();
        if (g.width() > 0 && g.height() > 0)
            return {g.width(), g.height()};
    }
    return {1024, 768};
}

ScreenRect mainScreenWorkArea() {
    if (QScreen* s = primary()) {
        const QRect g = s->availableGeometry();
        if (g.width() > 0 && g.height() > 0)
            return {g.x(), g.y(), g.width(), g.height()};
    }
    return {0, 0, 1024, 768};
}

ScreenRect keptInside(ScreenRect frame, ScreenRect area, FrameLimits limits) {
    const int leastWidth = limits.minContent.width + limits.margins.width;
    const int leastHeight = limits.minContent.height + limits.margins.height;
    // Example: a frame 1500 wide in an area 1280 wide with least 900 becomes min 900, then max
    // 1280; with least 1400 it stays 1400, wider than the area.
    if (frame.width > area.width)
        frame.width = std::max(area.width, std::min(frame.width, leastWidth));
    if (frame.height > area.height)
        frame.height = std::max(area.height, std::min(frame.height, leastHeight));
    // Right and bottom edges in first, then the left and top edges, which win.
    frame.left = std::max(std::min(frame.left, area.left + area.width - frame.width), area.left);
    // As with left above: in an area with top 0 and height 800, a frame 900 tall at top 30 gives
    // min(30, -100) = -100, and max with 0 puts its top edge at 0.
    frame.top = std::max(std::min(frame.top, area.top + area.height - frame.height), area.top);
    return frame;
}

int mainScreenDepth() {
    if (QScreen* s = primary())
        if (s->depth() > 0)
            return s->depth();
    return 32;
}

} // namespace vx
