#pragma once
// The two windows a main window starts whose code lives elsewhere: the lister window
// (shown after disks or folders were queued) and the SQL maker (opened by the case
// button in Advanced search). Their code installs the accessors when it lands; while
// none is installed an accessor gives nullptr and the main window does nothing more.

#include "app/ToolWindows.h"

#include <functional>
#include <memory>
#include <utility>

namespace vx {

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
inline std::shared_ptr<ListerWindowServices> listerW() { return ListerWSeam::get(); }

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
        slots().first = std::move(get);
        slots().second = std::move(existing);
    }
    static bool installed() { return static_cast<bool>(slots().first); }
    static std::shared_ptr<SqlMakerWindowServices> get() { return slots().first ? slots().first() : nullptr; }
    static std::shared_ptr<SqlMakerWindowServices> existing() {
        return slots().second ? slots().second() : nullptr;
    }

private:
    static std::pair<Accessor, Accessor>& slots() {
        static std::pair<Accessor, Accessor> s;
        return s;
    }
};

inline std::shared_ptr<SqlMakerWindowServices> smartwin() { return SmartWinSeam::get(); }

} // namespace vx
