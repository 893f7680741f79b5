#pragma once
// The base of every control a Window owns. A control has a name (and, in a control
// set, an index), a place in window coordinates, edge locks that the window applies
// when it is resized, and the events every kind shares. Events are std::function
// members named after the event; an empty one means "not handled".
//
// Geometry: left/top/width/height are always in the window's content coordinates,
// also for controls that live inside a placard or a page panel. Locks keep the
// distances to the parent's edges (the window's for top-level controls) that the
// control had when it was placed or last moved by code: locked left and right it
// stretches, locked right only it follows the right edge, locked on neither side it
// stays. Top and bottom work the same way.
//
// Value-change events (TextChange, Change, Action of check boxes and radio buttons)
// fire whenever the value changes, from the user or from code; setting the value it
// already has fires nothing. Open runs once, when the window opens (or, for a control
// made after that, right after it has been placed).

#include <functional>
#include <memory>
#include <string>

namespace vx {

class Window;
class Graphics;

enum Lock : unsigned {
    LockNone = 0,
    LockLeft = 1,
    LockTop = 2,
    LockRight = 4,
    LockBottom = 8,
};

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A key press as the KeyDown events see it.
struct KeyEvent {
    // The key as text: the typed character(s) for printable keys; for the others
    // "\r" Return, "\x03" keypad Enter, "\b" Backspace, "\x7f" forward Delete,
    // "\x1b" Escape, "\t" Tab, "\x1c".."\x1f" left, right, up, down arrow; else "".
    std::string key;
    // Virtual key code as the Mac keyboard numbers it: 36 Return, 76 keypad Enter,
    // 51 Backspace and forward Delete, 53 Escape, 48 Tab, 49 space, 123-126 arrows,
    // letters and digits by their key position; -1 for a key without one.
    int keyCode = -1;
    bool shift = false;
    bool option = false;   // Alt (or Meta/Super)
    bool control = false;  // Ctrl
};

class Control {
public:
    struct Impl;  // platform-internal, see Control_p.h

    explicit Control(Window& owner);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Window& window() const;
    const std::string& name() const;
    // Index within its control set; -1 for a control outside any set.
    int index() const;

    int left() const;
    int top() const;
    int width() const;
    int height() const;
    Rect bounds() const;
    void setLeft(int v);
    void setTop(int v);
    void setWidth(int v);
    void setHeight(int v);
    void setBounds(const Rect& r);
    unsigned locks() const;
    void setLocks(unsigned locks);

    bool enabled() const;
    void setEnabled(bool on);
    // The control's own visibility; it is seen only when its parent is and, on a page
    // panel, when its page is the current one.
    bool visible() const;
    void setVisible(bool on);
    bool isShown() const;  // what the user sees: visible, parent shown, page current

    std::string helpTag() const;
    void setHelpTag(const std::string& text);

    // Font of the control's text: "System"/"" the platform's font, "SmallSystem" its
    // small variant; size 0 is the font's default size.
    void setTextFont(const std::string& name);
    void setTextSize(int size);
    void setTextBold(bool on);
    std::string textFont() const;
    int textSize() const;
    bool textBold() const;

    // A placard or page panel holding this control, or nullptr for the window itself.
    // `page` is the page of a page panel (-1: shown on every page). Window coordinates
    // stay as they are.
    Control* parentControl() const;
    int page() const;
    void setParentControl(Control* parent, int page = -1);

    void setFocus();
    bool hasFocus() const;
    // Gives the control the focus and presses and releases each key of `keys` in turn,
    // as the keyboard would (KeyDown first, then the control's own handling). A key is a
    // printable character or one of the KeyEvent texts "\r", "\b", "\x7f", "\x1b",
    // "\t" and "\x1c".."\x1f". For tests and scripted input.
    void typeKeys(const std::string& keys);
    bool takesFocus() const;
    // False: Tab and Shift+Tab pass the control by; a click still gives it the focus
    // (a read-only status field whose text can be selected and copied). True by default.
    // A control set's new members take the template's setting.
    void setTabStop(bool on);
    bool tabStop() const;
    virtual void refresh();  // redraw now

    // What screen readers announce, never the internal name: the name given with
    // setAccessibleName, else the caption, else the help tag, else the text of the
    // control's label, else the description, else "" (decorations and containers: the
    // role speaks alone).
    std::string accessibleName() const;
    // For a control whose caption, help tag or label does not say what it does (a
    // picture button, a "..." button); "" goes back to the derived name.
    void setAccessibleName(const std::string& name);
    // The static text that labels this control (nullptr: none chosen). Without one, a
    // static text with the same parent and page that ends just left of the control on
    // its line, or one ending in ":" just above it, labels it.
    void setLabel(Control* label);
    Control* label() const;
    // A short description of what the control does, for controls that have neither a
    // caption, a help tag nor a label (a bare check box, an unlabelled field). Shown
    // nowhere.
    std::string description() const;
    void setDescription(const std::string& text);

    // Events shared by every kind. Coordinates are the control's own.
    std::function<void(Control&)> Open;
    std::function<void(Control&)> MouseEnter;
    std::function<void(Control&)> MouseExit;
    std::function<void(Control&, int x, int y)> MouseMove;
    // True asks for the MouseDrag/MouseUp events that follow and keeps the press from
    // the control's own handling.
    std::function<bool(Control&, int x, int y)> MouseDown;
    std::function<void(Control&, int x, int y)> MouseDrag;
    std::function<void(Control&, int x, int y)> MouseUp;
    std::function<void(Control&)> GotFocus;
    std::function<void(Control&)> LostFocus;
    // True consumes the key: the control does not see it.
    std::function<bool(Control&, const KeyEvent&)> KeyDown;

    Impl& impl() const { return *impl_; }

protected:
    // The caption a screen reader announces first ("" when the kind has none).
    virtual std::string caption() const { return {}; }
    // Control sets: a new member of the same kind carrying this control's kind-specific
    // design settings and event handlers. The window copies the shared settings
    // (bounds, locks, parent, page, visibility, enabled state, help tag, font and the
    // events above) itself. Kinds that can form sets override it; the default throws.
    virtual std::unique_ptr<Control> cloneForSet(Window& owner) const;
    // Called after the window has placed the control, before its Open.
    virtual void placed() {}
    // Called as the window takes the control out (Window::removeControl), which frees it
    // only on a later turn: a kind lets go at once of what others read of it.
    virtual void removed() {}
    // The accessible name changed its source (caption, help tag): kinds call it.
    void captionChanged();

    friend class Window;
    friend struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vx
