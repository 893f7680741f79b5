#pragma once
// The menu bar: one model of items, found by name, shared by every window that shows
// a menu bar (each document window shows the same items with the same texts and
// enabled states).
//
// The program describes the bar once (titles and their items, in order) and binds
// handlers to item names, for the application or for one window. Choosing an item
// (with the mouse, or by its shortcut in a window that shows the bar) runs the
// handler of the active window when that window bound the name, else the
// application's; a window's bindings go when it closes. An item with no handler does
// its kind's built-in work: the Edit kinds act on the focused text field or list,
// the Quit kind runs the application's close path; a plain item does nothing.
//
// Enabling: before a menu opens and before a shortcut fires, every item gets its
// automatic state (enabled when its AutoEnable is on, disabled otherwise; titles and
// separators are left alone), then the application's Event_EnableMenuItems runs, then
// the active window's enabler. A shortcut of an item that ends up disabled does
// nothing.
//
// Texts follow the menu convention: "&" marks the mnemonic letter and "&&" stands for
// one "&". A title without a "&" is shown with a mnemonic all the same, its first letter
// or digit that no title before it took ("File" shows as "&File"), while its text stays
// as given; Alt with that letter opens its menu, and F10 opens the first menu.
// Shortcuts are written "Cmd+N" or "Cmd+Shift+N"; Cmd is the Control key.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx {

class Window;

enum class MenuItemKind {
    Plain,
    Separator,      // text "-"
    Quit,           // the quit item: without a handler it runs the close path
    Preferences,    // the preferences item
    EditCut,        // the editing commands of the focused field, when no handler is bound
    EditCopy,
    EditPaste,
    EditClear,
    EditSelectAll,
};

struct MenuItemSpec {
    MenuItemSpec() = default;
    MenuItemSpec(std::string name_, std::string text_, std::string shortcut_ = {}, bool autoEnable_ = true,
                 MenuItemKind kind_ = MenuItemKind::Plain)
        : name(std::move(name_)), text(std::move(text_)), shortcut(std::move(shortcut_)),
          autoEnable(autoEnable_), kind(kind_) {}

    std::string name;
    std::string text;
    std::string shortcut;  // "" for none
    bool autoEnable = true;
    MenuItemKind kind = MenuItemKind::Plain;
};

struct MenuSpec {
    MenuItemSpec title;              // its name and text; kind, shortcut and AutoEnable unused
    std::vector<MenuItemSpec> items;
};

namespace detail {
struct MenuItemData;
}

// A handle on one item (or title) of the bar. Copies refer to the same item. An empty
// handle (no such name) reads as empty and ignores writes.
class MenuItem {
public:
    MenuItem() = default;
    explicit operator bool() const { return data_ != nullptr; }

    std::string name() const;
    std::string text() const;
    void setText(const std::string& text);
    bool enabled() const;
    void setEnabled(bool on);
    bool autoEnable() const;
    void setAutoEnable(bool on);
    std::string shortcut() const;
    MenuItemKind kind() const;
    bool isTitle() const;
    // The title this item sits under (the title itself for a title).
    std::string menuName() const;

    bool operator==(const MenuItem& other) const { return data_ == other.data_; }

private:
    friend class MenuBar;
    explicit MenuItem(std::shared_ptr<detail::MenuItemData> d) : data_(std::move(d)) {}
    std::shared_ptr<detail::MenuItemData> data_;
};

class MenuBar {
public:
    using Handler = std::function<void()>;

    // Sets the bar's content. A later call replaces it (windows that show the bar get
    // the new one; handles on the old items go empty; bindings by name stay).
    static void define(std::vector<MenuSpec> menus);

    // The first item or title with this name in bar order; empty when none.
    static MenuItem item(const std::string& name);
    // Every title and item in bar order (each title before its items).
    static std::vector<MenuItem> items();

    // Binds the application's handler for an item name (replacing an earlier one; an
    // empty handler removes it).
    static void bind(const std::string& name, Handler handler);
    // Binds a window's handler; it wins over the application's while that window is
    // the active one. Lasts until unbindWindow or the window's screen part goes.
    static void bind(const Window& window, const std::string& name, Handler handler);
    static void unbindWindow(const Window& window);

    // The window's part of the enabling pass (runs after the application's while the
    // window is active). An empty enabler removes it; unbindWindow removes it too.
    static void setWindowEnabler(const Window& window, Handler enabler);

    // Runs the enabling pass now.
    static void updateEnabled();

    // Chooses the item as a shortcut would: the enabling pass runs, then the handler
    // (or the kind's built-in work) when the item is enabled. True when something ran.
    static bool choose(const std::string& name);

    // The window whose bindings and enabler count now: the active window when it shows
    // the bar, else the document window that was active last (nullptr when none).
    static const Window* activeWindow();
};

} // namespace vx
