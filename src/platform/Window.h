#pragma once
// A window of the program: a title bar, an optional menu bar and a content area in
// which named controls sit at pixel positions (origin: the content's top-left, under
// the menu bar). Window classes derive from Window, set their settings and create
// their controls in their constructor (size first, so that the locks measure from
// it), override the Event_ methods they handle, and are opened with open().
//
// Ownership: windows live in std::shared_ptr (create them with std::make_shared).
// From open() until close() the window layer keeps its own reference, so a window
// the program holds no reference to stays open until the user closes it. close()
// runs Event_CancelClose and Event_Close, hides the window and destroys its screen
// parts; the object itself goes when the last shared_ptr is released (the layer
// drops its own on the next turn of the event loop, never inside the handler that
// closed it). Code that may outlive the window (a cooperative thread) keeps a
// shared_ptr or weak_ptr and tests isClosed() before it writes: writes into the
// controls of a closed window are harmless but shown nowhere.

#include "platform/CloseResult.h"
#include "platform/Control.h"
#include "platform/Picture.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx {

class DropItems;
class FileItem;

class Window : public std::enable_shared_from_this<Window> {
public:
    enum class Kind {
        Document,      // top-level window with the menu bar
        MovableModal,  // blocks the other windows but not the caller: open() returns at once
        Floating,      // tool window kept above the document windows
    };

    struct Impl;  // platform-internal, see Control_p.h

    explicit Window(Kind kind = Kind::Document);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Kind kind() const;

    // --- settings -------------------------------------------------------------
    std::string title() const;
    void setTitle(const std::string& title);
    // What screen readers call a window that shows no title (else they use the title).
    void setAccessibleName(const std::string& name);
    // Content size in pixels (without title bar and menu bar). Setting it moves the
    // locked controls as a user's resize would.
    int width() const;
    int height() const;
    void setSize(int width, int height);
    void setMinSize(int width, int height);
    void setMaxSize(int width, int height);
    int minWidth() const;
    int minHeight() const;
    bool resizable() const;
    void setResizable(bool on);
    // Title-bar buttons (the window manager decides whether it honours them).
    void setCloseBox(bool on);
    void setMinimizeButton(bool on);
    void setMaximizeButton(bool on);
    // Position of the frame's top-left corner on the screen.
    int left() const;
    int top() const;
    void setPosition(int left, int top);
    // Puts the content (the menu bar and the controls) in the middle of the main screen;
    // the window manager's frame then lies around it.
    void centreOnMainScreen();
    // Outer size, the window manager's frame and title bar included (the content and
    // menu bar alone until the window manager has decorated the window).
    int frameWidth() const;
    int frameHeight() const;
    // Puts the whole window, frame included, into the bottom-right corner of the main
    // screen's work area (the screen less the desktop's panels). A frame that the window
    // manager adds or changes later moves it back there; setPosition ends that.
    void placeInScreenCorner();
    // A picture drawn behind the controls at the content's top-left.
    void setBackdrop(PicturePtr picture);
    PicturePtr backdrop() const;
    // Shown when opened (the default); false keeps it hidden until show().
    void setInitiallyVisible(bool on);
    // Showing it, and bringing it to the front, leaves the keyboard focus where it is (a
    // window nothing waits for); a click into it still gives it the focus.
    void setShowsWithoutFocus(bool on);
    // Document windows get the application's menu bar; others may ask for it too.
    bool hasMenuBar() const;

    // --- lifecycle -------------------------------------------------------------
    // Runs each control's Open (creation order), then Event_Open, then shows the
    // window. Calling it again does nothing.
    void open();
    bool isOpen() const;    // opened and not yet closed
    bool isClosed() const;  // close() has gone through
    // Also brings it to the front (and takes the focus, see setShowsWithoutFocus). A window
    // that appears lies wholly inside the main screen's work area, frame included: where
    // it was put or where the window manager placed it, moved in as little as needed, and
    // made smaller, down to its minimum size, where it is larger than the area.
    void show();
    void hide();
    bool isVisible() const;
    bool isActive() const;
    // Asks Event_CancelClose (true keeps the window open: Refused), then Event_Close,
    // then takes the window off the screen (Done; a window closed already is Done too).
    // Refused as well while a close of it is under way (its Event_CancelClose runs): that
    // close decides. Asked while a handler runs turns of the event loop of its own (a
    // list's sort, a message box), it returns Later and the close comes once that handler
    // has returned; a closed window is freed only then too.
    CloseResult close(bool appQuitting = false);
    void refresh();  // redraw the whole content now
    // The application is asked to end while a job runs: raises Event_StopWork, in which
    // the window stops the work it runs as its own Stop or Cancel would.
    void stopWork();

    // Open windows in opening order (those whose close() has gone through excluded).
    static std::vector<std::shared_ptr<Window>> openWindows();

    // --- controls --------------------------------------------------------------
    // Creates a control of kind C (constructed with *this and `args`), registers it
    // under `name` and places it at `bounds` (window coordinates) with `locks`.
    template <class C, class... A>
    C& addControl(const std::string& name, Rect bounds, unsigned locks = LockNone, A&&... args) {
        auto owned = std::make_unique<C>(*this, std::forward<A>(args)...);
        C& c = *owned;
        registerControl(std::move(owned), name, -1, bounds, locks);
        return c;
    }
    // Creates a member of the control set `name` at `index` (the design template is
    // usually index 0).
    template <class C, class... A>
    C& addSetMember(const std::string& name, int index, Rect bounds, unsigned locks = LockNone,
                    A&&... args) {
        auto owned = std::make_unique<C>(*this, std::forward<A>(args)...);
        C& c = *owned;
        registerControl(std::move(owned), name, index, bounds, locks);
        return c;
    }
    // A new member of set `name`, made from its lowest-indexed member (the template):
    // same kind, design settings and handlers, hidden or shown as the template is. It
    // gets the index one above the highest in use. Throws NilObjectException when the
    // set does not exist.
    Control& newSetMember(const std::string& name);
    template <class C> C& newSetMember(const std::string& name) {
        return checkedCast<C>(&newSetMember(name), name);
    }

    // nullptr when there is no such control.
    Control* findControl(const std::string& name) const;
    Control* findMember(const std::string& name, int index) const;
    // Typed lookups; throw NilObjectException when missing or of another kind.
    template <class C> C& control(const std::string& name) const {
        return checkedCast<C>(findControl(name), name);
    }
    template <class C> C& member(const std::string& name, int index) const {
        return checkedCast<C>(findMember(name, index), name);
    }
    // Members of a set in index order.
    std::vector<Control*> setMembers(const std::string& name) const;
    // All controls in creation order.
    std::vector<Control*> controls() const;
    // Tab goes through `order` in this order (Shift+Tab back), in place of the creation
    // order, for a window whose controls were not made in the order they are seen in.
    // Controls that take no focus yet (a picture button until it shows) get their place
    // all the same.
    void setTabOrder(const std::vector<Control*>& order);

    // Takes a control (and the controls inside it) out of the window at once: no lookup
    // finds it, it is off the screen, and a list first reads whole the copies taken from
    // it. Other members of its set keep their indexes. The objects themselves are freed
    // on a later turn of the event loop, and not before every handler running turns of
    // the event loop of its own (a list's sort, a message box) has returned: the handler
    // that asked, or one whose frames still use the control, goes on with it whole.
    void removeControl(Control& c);
    // Renumbers the members of a set 0, 1, 2, ... in their index order (closing the
    // gaps that removals left).
    void renumberSet(const std::string& name);

    // --- drops -----------------------------------------------------------------
    // Accepts drops of files of this type: "special/any" (any file, folder or disk),
    // "special/folder", "special/disk" (a mount point) or "Vaultrix database" (a
    // name ending in ".vrx", any letter case). Event_DropObject gets the items.
    void acceptFileDrop(const std::string& fileType);
    std::vector<std::string> acceptedFileTypes() const;
    // Delivers a drop of these native paths as a user's drop would (tests, the
    // desktop's open requests); returns whether any item was accepted.
    bool dropFiles(const std::vector<std::string>& paths);

    Impl& impl() const { return *impl_; }

protected:
    // --- window events: override what the window handles ---------------------------
    virtual void Event_Open() {}
    virtual bool Event_CancelClose(bool /*appQuitting*/) { return false; }
    virtual void Event_Close() {}
    virtual void Event_StopWork() {}
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}
    virtual void Event_Resized() {}
    virtual void Event_MouseEnter() {}
    virtual void Event_MouseExit() {}
    virtual void Event_MouseMove(int /*x*/, int /*y*/) {}
    // True asks for the MouseDrag/MouseUp that follow.
    virtual bool Event_MouseDown(int /*x*/, int /*y*/) { return false; }
    virtual void Event_MouseDrag(int /*x*/, int /*y*/) {}
    virtual void Event_MouseUp(int /*x*/, int /*y*/) {}
    // Keys no control consumed; true consumes (no default/cancel button press).
    virtual bool Event_KeyDown(const KeyEvent& /*key*/) { return false; }
    // The accepted items of one drop, taken one after another.
    virtual void Event_DropObject(DropItems& /*items*/, int /*action*/) {}

    friend struct Impl;

private:
    void registerControl(std::unique_ptr<Control> c, const std::string& name, int index, Rect bounds,
                         unsigned locks);
    [[noreturn]] static void missingControl(const std::string& name);
    template <class C> static C& checkedCast(Control* c, const std::string& name) {
        if (auto* typed = dynamic_cast<C*>(c))
            return *typed;
        missingControl(name);
    }

    std::unique_ptr<Impl> impl_;
};

// The items of one drop: the current item and a step to the next, in the order the
// dropping program listed them.
class DropItems {
public:
    struct Item {
        std::string path;      // native absolute path (a folder's without a trailing "/")
        std::string fileType;  // the accepted type that matched it (most specific first)
    };
    explicit DropItems(std::vector<Item> items) : items_(std::move(items)) {}

    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    const Item& current() const { return items_.at(pos_); }
    const std::string& path() const { return current().path; }
    const std::string& fileType() const { return current().fileType; }
    // The current item as a file item (include platform/FileItem.h to use it).
    std::optional<FileItem> fileItem() const;
    // Moves to the next item; false (and no move) when there is none.
    bool nextItem() {
        if (pos_ + 1 >= items_.size())
            return false;
        ++pos_;
        return true;
    }
    const std::vector<Item>& all() const { return items_; }

private:
    std::vector<Item> items_;
    std::size_t pos_ = 0;
};

// Exceptions that escape a control's or window's event handler go here (the
// application installs its unhandled-exception route); without one they are written
// to stderr. Handlers never let an exception unwind through the toolkit.
void setEventFailureHandler(std::function<void(std::exception_ptr)> handler);

} // namespace vx
