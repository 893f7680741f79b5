#pragma once
// Platform-internal: which window and which widget have the keyboard.
//
// The widget layer keeps an active window of its own (QApplication::activeWindow) beside
// the window system's focus window, and it ignores a change of the focus window that comes
// while a popup is open (a file dialog's name completer opens one as the folder's listing
// arrives, say). When that popup then goes, the widget layer may be left with no active window,
// or the dialog that has gone, while the window system goes on giving every key to the
// window under the dialog: keys reach that window's focused widget, but nothing that asks
// the widget layer sees a window or a widget with the keyboard. On a busy machine the
// events come in that order often enough to matter.
//
// The promise here: a key typed in a window that has the keyboard counts as typed in that
// window's focused widget, whatever the widget layer believes; and once no popup is open,
// the widget layer's active window is made the window system's focus window again, so the
// window shows itself active and its focused widget reports itself focused.

class QWidget;

namespace vx::detail {

// The top-level widget that has the keyboard: the widget layer's active window while it is
// shown, else the top-level widget of the window system's focus window. Null when no
// window of this program has the keyboard.
QWidget* keyboardWindow();

// The widget that has the keyboard: the focused widget of `keyboardWindow()`.
QWidget* keyboardFocusWidget();

// Whether a key event that reached `source` was typed in it rather than passed up to it by
// a child: `source` is its window's focused widget.
bool typedInto(const QWidget* source);

// Makes the widget layer's active window the window system's focus window when they
// differ and no popup is open (the widget layer then gives the window's focused widget
// the focus, as it does on any activation). Does nothing while a popup is open: the
// popup's closing comes back here.
void followKeyboardWindow();

// Installs, once, the watcher that calls `followKeyboardWindow` on the turn after the
// focus window changes and after a popup closes. Safe to call before a QApplication
// exists (does nothing then).
void ensureKeyboardWindowFollower();

} // namespace vx::detail
