#pragma once
// Platform-internal: the menu bar of a document window.

#include "platform/Menu.h"

class QMenuBar;
class QWidget;

namespace vx::detail {

// Makes the menu bar of a top-level widget: the shared items, under per-window menus,
// and the shortcuts, active while `topLevel` is the active window. The caller installs
// the returned bar (QMainWindow::setMenuBar or a layout's setMenuBar); it is a child of
// `topLevel`. `owner` (may be null) is the window whose bindings and enabler count
// while `topLevel` is active; when `topLevel` is destroyed, the owner's bindings go.
QMenuBar* makeMenuBar(QWidget* topLevel, Window* owner);

// Destroys the Qt objects of the menu model (before the toolkit application goes);
// they are made again when a bar is next needed.
void releaseMenuToolkitObjects();

} // namespace vx::detail
