#pragma once
// The tool windows the menu commands open, as the commands see them. Each is a single
// shared instance: its accessor returns the open one or builds and opens a new one
// (whose open handler runs inside the accessor). Start-up installs every accessor
// (main.cpp); while one is not installed, as in a test that leaves it out, it gives
// nullptr and the command does nothing. Callers reach a window through its seam's
// `get()`: the window classes themselves carry the short names (`listerW`,
// `porterProgrW`, ...), and a function of the same name here would hide the class from
// every header read after this one.

#include "platform/WindowAccessor.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace vx {

// An accessor seam for one tool window interface.
template <class I>
class ToolWindowSeam {
public:
    using Accessor = std::function<std::shared_ptr<I>()>;
    static void install(Accessor accessor) { accessor_() = std::move(accessor); }
    static bool installed() { return static_cast<bool>(accessor_()); }
    // The window's one instance, built and opened when none is open; nullptr when no
    // accessor is installed.
    static std::shared_ptr<I> get() { return accessor_() ? accessor_()() : nullptr; }

private:
    static Accessor& accessor_() {
        static Accessor a;
        return a;
    }
};

// The database-functions window.
class DatabaseFunctionsWindowServices {
public:
    virtual ~DatabaseFunctionsWindowServices() = default;
    virtual void Show() = 0;
};

// The import/export window.
class PorterWindowServices {
public:
    virtual ~PorterWindowServices() = default;
    virtual void Show() = 0;
    // True: XML interchange file; false: tab-separated text (exports).
    virtual bool toXML() const = 0;
    virtual void setToXML(bool on) = 0;
    // True: OK imports; false: OK exports.
    virtual bool importing() const = 0;
    virtual void setImporting(bool on) = 0;
    // The page panel "PagePanel1": 0 export page, 1 import page.
    virtual void setPagePanel1Value(int page) = 0;
    // The static text "porterText1" on the import page.
    virtual void setPorterText1(const std::string& text) = 0;
};

// The preferences window.
class PrefsWindowServices {
public:
    virtual ~PrefsWindowServices() = default;
    virtual void Show() = 0;
};

// The about window ("About & Credits").
class AboutWindowServices {
public:
    virtual ~AboutWindowServices() = default;
    virtual void Show() = 0;
};

// The first-run window (opened by a main window that finds no catalogue).
class FirstRunWindowServices {
public:
    virtual ~FirstRunWindowServices() = default;
    virtual void Show() = 0;
};

using LinecommandsSeam = ToolWindowSeam<DatabaseFunctionsWindowServices>;
using PorterProgrWSeam = ToolWindowSeam<PorterWindowServices>;
using PrefsWSeam = ToolWindowSeam<PrefsWindowServices>;
using AboutCreditsSeam = ToolWindowSeam<AboutWindowServices>;
using FirstRunWSeam = ToolWindowSeam<FirstRunWindowServices>;

// A window whose interface is Show() alone, as its seam hands it out: the window class
// W (a Window with a Show() of its own) behind the interface I.
template <class I, class W>
class ShowOnlyWindow : public I {
public:
    explicit ShowOnlyWindow(std::shared_ptr<W> window) : window_(std::move(window)) {}
    void Show() override { window_->Show(); }

private:
    std::shared_ptr<W> window_;
};

// Installs the seam of I: the one instance of W, built and opened when none is open.
template <class I, class W>
void installShowOnlyWindow() {
    ToolWindowSeam<I>::install(
        []() -> std::shared_ptr<I> { return std::make_shared<ShowOnlyWindow<I, W>>(instancePtr<W>()); });
}

// The two windows a main window starts whose code lives elsewhere: the lister window
// (shown after disks or folders were queued) and the SQL maker (opened by the case
// button in Advanced search). Start-up installs their accessors too; while one is not
// installed it gives nullptr and the main window does nothing more.

class MainWindowServices;
class Window;

// The lister window. Its accessor builds and opens it when none is open (its open
// handler then sets the worker-busy flag and starts on the newest queued item) and
// returns the open one unchanged otherwise.
class ListerWindowServices {
public:
    virtual ~ListerWindowServices() = default;
    // Visible and in front.
    virtual void Show() = 0;
    // The main window that last started it (recorded, never read).
    virtual void setLauncher(std::weak_ptr<MainWindowServices> window) = 0;
};

using ListerWSeam = ToolWindowSeam<ListerWindowServices>;

// The SQL maker. It writes the condition it builds into the control "searchField" of
// its almamater and then marks that field as first-clicked
// (MainWindowServices::setSearchFieldFirstClicked(true)), so that the field's first
// focus does not erase the condition.
class SqlMakerWindowServices {
public:
    virtual ~SqlMakerWindowServices() = default;
    virtual void Show() = 0;
    // The main window whose "searchField" receives the condition it builds.
    virtual void setAlmamater(std::weak_ptr<Window> window) = 0;
};

// Two accessors: `get` builds and shows the SQL maker when none is open; `existing`
// gives the open one or nullptr and never builds one.
class SmartWinSeam {
public:
    using Accessor = std::function<std::shared_ptr<SqlMakerWindowServices>()>;
    static void install(Accessor get, Accessor existing) {
        accessors().first = std::move(get);
        accessors().second = std::move(existing);
    }
    static bool installed() { return static_cast<bool>(accessors().first); }
    static std::shared_ptr<SqlMakerWindowServices> get() { return accessors().first ? accessors().first() : nullptr; }
    static std::shared_ptr<SqlMakerWindowServices> existing() {
        return accessors().second ? accessors().second() : nullptr;
    }

private:
    static std::pair<Accessor, Accessor>& accessors() {
        static std::pair<Accessor, Accessor> s;
        return s;
    }
};


} // namespace vx
