#include "platform/Keyboard_p.h"

#include "platform/KeyboardWindow_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QGuiApplication>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vx {

namespace {

// Letters, digits and punctuation of the main block, by Qt key (Qt uses the
// upper-case Latin-1 code for letters).
const std::unordered_map<int, int>& mainBlock() {
    static const std::unordered_map<int, int> table = {
        {Qt::Key_A, 0}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, 3}, {Qt::Key_H, 4},
        {Qt::Key_G, 5}, {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8}, {Qt::Key_V, 9},
        {Qt::Key_B, 11}, {Qt::Key_Q, 12}, {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15},
        {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20},
        {Qt::Key_4, 21}, {Qt::Key_6, 22}, {Qt::Key_5, 23}, {Qt::Key_Equal, 24}, {Qt::Key_9, 25},
        {Qt::Key_7, 26}, {Qt::Key_Minus, 27}, {Qt::Key_8, 28}, {Qt::Key_0, 29},
        {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31}, {Qt::Key_U, 32}, {Qt::Key_BracketLeft, 33},
        {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_L, 37}, {Qt::Key_J, 38},
        {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40}, {Qt::Key_Semicolon, 41},
        {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Slash, 44}, {Qt::Key_N, 45},
        {Qt::Key_M, 46}, {Qt::Key_Period, 47}, {Qt::Key_QuoteLeft, 50},
        // Shifted punctuation reports its own Qt key; it is the same physical key.
        {Qt::Key_Plus, 24}, {Qt::Key_Underscore, 27}, {Qt::Key_BraceRight, 30},
        {Qt::Key_BraceLeft, 33}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_Colon, 41},
        {Qt::Key_Bar, 42}, {Qt::Key_Less, 43}, {Qt::Key_Question, 44}, {Qt::Key_Greater, 47},
        {Qt::Key_AsciiTilde, 50}, {Qt::Key_Exclam, 18}, {Qt::Key_At, 19},
        {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21}, {Qt::Key_AsciiCircum, 22},
        {Qt::Key_Percent, 23}, {Qt::Key_ParenLeft, 25}, {Qt::Key_Ampersand, 26},
        {Qt::Key_Asterisk, 28}, {Qt::Key_ParenRight, 29},
    };
    return table;
}

// Keys that are the same wherever they sit.
const std::unordered_map<int, int>& functionKeys() {
    static const std::unordered_map<int, int> table = {
        {Qt::Key_Return, Keyboard::kReturn},
        {Qt::Key_Enter, Keyboard::kKeypadEnter},
        {Qt::Key_Tab, Keyboard::kTab},
        {Qt::Key_Backtab, Keyboard::kTab},
        {Qt::Key_Space, Keyboard::kSpace},
        {Qt::Key_Backspace, Keyboard::kDelete},
        {Qt::Key_Delete, Keyboard::kDelete},
        {Qt::Key_Escape, Keyboard::kEscape},
        {Qt::Key_Shift, Keyboard::kShift},
        {Qt::Key_CapsLock, 57},
        {Qt::Key_Alt, Keyboard::kOption},
        {Qt::Key_AltGr, Keyboard::kOption},
        {Qt::Key_Meta, Keyboard::kOption},
        {Qt::Key_Super_L, Keyboard::kOption},
        {Qt::Key_Super_R, Keyboard::kOption},
        {Qt::Key_Control, Keyboard::kControl},
        {Qt::Key_Clear, 71},
        {Qt::Key_Help, 114},
        {Qt::Key_Home, 115},
        {Qt::Key_PageUp, 116},
        {Qt::Key_End, 119},
        {Qt::Key_PageDown, 121},
        {Qt::Key_Left, Keyboard::kLeftArrow},
        {Qt::Key_Right, Keyboard::kRightArrow},
        {Qt::Key_Down, Keyboard::kDownArrow},
        {Qt::Key_Up, Keyboard::kUpArrow},
        {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99}, {Qt::Key_F4, 118},
        {Qt::Key_F5, 96}, {Qt::Key_F6, 97}, {Qt::Key_F7, 98}, {Qt::Key_F8, 100},
        {Qt::Key_F9, 101}, {Qt::Key_F10, 109}, {Qt::Key_F11, 103}, {Qt::Key_F12, 111},
        {Qt::Key_F13, 105}, {Qt::Key_F14, 107}, {Qt::Key_F15, 113},
    };
    return table;
}

// Keys of the numeric keypad.
const std::unordered_map<int, int>& keypadKeys() {
    static const std::unordered_map<int, int> table = {
        {Qt::Key_0, 82}, {Qt::Key_1, 83}, {Qt::Key_2, 84}, {Qt::Key_3, 85}, {Qt::Key_4, 86},
        {Qt::Key_5, 87}, {Qt::Key_6, 88}, {Qt::Key_7, 89}, {Qt::Key_8, 91}, {Qt::Key_9, 92},
        {Qt::Key_Period, 65}, {Qt::Key_Comma, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},
        {Qt::Key_Slash, 75}, {Qt::Key_Minus, 78}, {Qt::Key_Equal, 81},
        {Qt::Key_Enter, Keyboard::kKeypadEnter}, {Qt::Key_Return, Keyboard::kKeypadEnter},
        {Qt::Key_Clear, 71},
    };
    return table;
}

struct HeldKey {
    int code;
    quint32 scanCode;  // tells the left and right copies of a key apart
    bool operator==(const HeldKey&) const = default;
};

struct KeyState {
    std::vector<HeldKey> held;
    std::vector<int> simulated;            // codes held by tests
    Qt::KeyboardModifiers eventModifiers;  // of the input event being handled
};

KeyState& keyState() {
    static KeyState s;
    return s;
}

bool holds(const std::vector<int>& codes, int code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool holds(const std::vector<HeldKey>& keys, int code) {
    return std::any_of(keys.begin(), keys.end(), [code](const HeldKey& k) { return k.code == code; });
}

bool isInputEvent(QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

class KeyTracker : public QObject {
public:
    explicit KeyTracker(QCoreApplication* app) : QObject(app) {
        // Keys go to the focus window. When another window takes the focus (a modal
        // dialog opened by Ctrl+O, or closed by Return), Qt drops the releases that the
        // old window still receives, so a key pressed before the change would stay down
        // for ever; forget every key then, as when the application loses the focus.
        if (auto* gui = qobject_cast<QGuiApplication*>(app))
            connect(gui, &QGuiApplication::focusWindowChanged, this, [] { keyState().held.clear(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        KeyState& s = keyState();
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            // One key event is seen here once per receiver it passes (window, focus
            // widget, parents); presses and releases are therefore idempotent.
            const auto* key = static_cast<const QKeyEvent*>(event);
            const int code = macKeyCode(*key);
            if (code >= 0) {
                const HeldKey k{code, key->nativeScanCode()};
                auto it = std::find(s.held.begin(), s.held.end(), k);
                if (type == QEvent::KeyPress) {
                    if (it == s.held.end())
                        s.held.push_back(k);
                } else if (!key->isAutoRepeat() && it != s.held.end()) {
                    s.held.erase(it);
                }
            }
        } else if (type == QEvent::ApplicationDeactivate ||
                   (type == QEvent::ApplicationStateChange &&
                    static_cast<QApplicationStateChangeEvent*>(event)->applicationState() !=
                        Qt::ApplicationActive)) {
            s.held.clear();
            s.eventModifiers = {};
        }
        if (isInputEvent(type)) {
            s.eventModifiers = static_cast<QInputEvent*>(event)->modifiers();
            // The modifiers belong to this event only: forget them once the event loop
            // has moved on, so that a later timer or thread does not see them.
            if (s.eventModifiers != Qt::KeyboardModifiers{} && !clearPosted_) {
                clearPosted_ = true;
                QTimer::singleShot(0, this, [this] {
                    clearPosted_ = false;
                    keyState().eventModifiers = {};
                });
            }
        }
        return false;
    }

private:
    bool clearPosted_ = false;
};

QPointer<KeyTracker>& tracker() {
    static QPointer<KeyTracker> t;
    return t;
}

} // namespace

int macKeyCode(int qtKey, bool keypad) {
    if (keypad) {
        const auto& k = keypadKeys();
        if (auto it = k.find(qtKey); it != k.end())
            return it->second;
    }
    const auto& f = functionKeys();
    if (auto it = f.find(qtKey); it != f.end())
        return it->second;
    const auto& m = mainBlock();
    if (auto it = m.find(qtKey); it != m.end())
        return it->second;
    return -1;
}

int macKeyCode(const QKeyEvent& event) {
    return macKeyCode(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

namespace detail {
void ensureKeyboardTracker() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || tracker())
        return;
    auto* t = new KeyTracker(app);  // owned by the application object
    app->installEventFilter(t);
    tracker() = t;
    ensureKeyboardWindowFollower();
}
} // namespace detail

namespace Keyboard {

bool AsyncKeyDown(int virtualKeyCode) {
    detail::ensureKeyboardTracker();
    const KeyState& s = keyState();
    return holds(s.held, virtualKeyCode) || holds(s.simulated, virtualKeyCode);
}

bool OptionKey() {
    const KeyState& s = keyState();
    return AsyncKeyDown(kOption) ||
           (s.eventModifiers & (Qt::AltModifier | Qt::MetaModifier)) != Qt::KeyboardModifiers{};
}

bool ControlKey() {
    return AsyncKeyDown(kControl) || keyState().eventModifiers.testFlag(Qt::ControlModifier);
}

bool ShiftKey() {
    return AsyncKeyDown(kShift) || keyState().eventModifiers.testFlag(Qt::ShiftModifier);
}

void simulateKey(int virtualKeyCode, bool down) {
    KeyState& s = keyState();
    auto it = std::find(s.simulated.begin(), s.simulated.end(), virtualKeyCode);
    if (down && it == s.simulated.end())
        s.simulated.push_back(virtualKeyCode);
    else if (!down && it != s.simulated.end())
        s.simulated.erase(it);
}

void clearSimulatedKeys() {
    keyState().simulated.clear();
}

} // namespace Keyboard

} // namespace vx
