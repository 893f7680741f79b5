#pragma once
// What the search and browse threads need of the window that owns their tab. The main
// window implements it; tests stand in with their own owner. The threads reach nothing
// else of the window: they write only into the tab's controls, which the tab's list
// (tablistbox) links to.
//
// Lifetime: a thread holds its owner weakly and keeps it alive for the length of its
// run, so a window closed while a search runs is destroyed only after the thread ends;
// the thread then skips every write into it (ownerClosed()).

#include "platform/Picture.h"

#include <string>

namespace vx {

class tablistbox;

class EngineOwner {
public:
    virtual ~EngineOwner() = default;

    // --- the search bar, read by a search run -------------------------------------
    // The window is shown: only then does the status line carry the case sign.
    virtual bool ownerVisible() const = 0;
    // The picture the case button ("caser") shows.
    virtual PicturePtr caserPicture() const = 0;
    // The picture the search-mode button ("sOptionc") shows.
    virtual PicturePtr searchModePicture() const = 0;
    // The text of the search field ("searchField").
    virtual std::string searchFieldText() const = 0;
    // The value of the desktop-search option ("spotlight_checkbox").
    virtual bool spotlightOption() const = 0;

    // --- a browse tab, called back at the end of every browse step ----------------
    // The browse position one level above `position` (the list gives the divider).
    virtual std::string getParentPath(const std::string& position, tablistbox& list) = 0;
    // Appends the path-menu rows for the list's present position.
    virtual void getMothers(tablistbox& list) = 0;
    // Redraws the whole window, erasing it first.
    virtual void redrawOwner() = 0;

    // The window has been closed: the threads stop adding rows and write nothing more.
    virtual bool ownerClosed() const = 0;
};

} // namespace vx
