#pragma once
// The asynchronous key state: which keys are held down right now, by the virtual key
// codes of the classic desktop keyboard that the program's key handling names.
// Option is Alt (the Meta/Super key counts too, since window managers take Alt+click);
// Control is Ctrl; Backspace and Delete are both key 51.

namespace vx::Keyboard {

// Virtual key codes named by the program.
inline constexpr int kReturn = 36;
inline constexpr int kTab = 48;
inline constexpr int kSpace = 49;
inline constexpr int kDelete = 51;      // Backspace or Delete
inline constexpr int kEscape = 53;
inline constexpr int kShift = 56;
inline constexpr int kOption = 58;      // Alt, Meta or Super
inline constexpr int kControl = 59;     // Ctrl
inline constexpr int kKeypadEnter = 76;
inline constexpr int kLeftArrow = 123;
inline constexpr int kRightArrow = 124;
inline constexpr int kDownArrow = 125;
inline constexpr int kUpArrow = 126;

// True while the key with that virtual code is held down. The state follows the key
// presses and releases the application receives; it is cleared when the application
// loses the keyboard focus, so a key released in another program does not stick.
bool AsyncKeyDown(int virtualKeyCode);

// The modifiers held right now (the key state, or the modifiers of the input event
// being handled, e.g. a double-click made with Alt held).
bool OptionKey();
bool ControlKey();
bool ShiftKey();

// For tests that cannot send toolkit key events: holds or releases a key by its code
// (kOption, kControl and kShift act as the modifiers). clearSimulatedKeys releases all.
void simulateKey(int virtualKeyCode, bool down);
void clearSimulatedKeys();

} // namespace vx::Keyboard
