#pragma once
// Platform-internal: the one table from Qt keys to the virtual key codes, and the
// application-wide tracker of held keys.

#include "platform/Keyboard.h"

class QKeyEvent;

namespace vx {

// The virtual key code of a Qt key (Qt::Key value); `keypad` tells a key of the
// numeric keypad (Qt::KeypadModifier). -1 for a key without a code.
int macKeyCode(int qtKey, bool keypad);

// The code of a key event (its key and keypad modifier).
int macKeyCode(const QKeyEvent& event);

namespace detail {
// Installs the application-wide key-state tracker on the running QApplication once;
// later calls do nothing. Safe to call before a QApplication exists (does nothing then).
void ensureKeyboardTracker();
} // namespace detail

} // namespace vx
