#pragma once
// The first-run window: a small floating hint, titled "No database", for a user who has
// nothing to search. It says how to get a catalogue (the open command or a drop, or the
// preferences window's load-at-start setting), each hint beside the picture of the
// toolbar button that does the job.
//
// Promise: it only informs; it reads and writes no setting, catalogue or file, and it
// stays until the user closes it, whatever happens to the catalogues meanwhile. One
// shared instance: a main window that opens while App().databases is empty shows it
// through installFirstRunWindow's accessor; a further one shows the same instance where
// the user left it; after a close the next one builds it anew, centred again.

#include "platform/Timer.h"
#include "platform/Window.h"

#include <string>

namespace vx {

class Canvas;
class PushButton;
class StaticText;

class firstRunW : public Window {
public:
    firstRunW();
    ~firstRunW() override;

    // Visible and in front (nothing once closed).
    void Show();

    // --- localised texts ("firstRunW." + name) -------------------------------------------
    static std::string tit_no_db();
    static std::string st_this_win_opens();
    static std::string st_if_open();
    static std::string st_use_prefs_win();

    // --- controls -------------------------------------------------------------------------
    StaticText& StaticText1() const;
    PushButton& PushButton1() const;  // Close
    Canvas& Canvas1() const;          // the open-catalogue picture
    StaticText& StaticText3() const;
    StaticText& StaticText5() const;
    Canvas& Canvas3() const;  // the preferences picture

    // --- handlers -------------------------------------------------------------------------
    void StaticText1_Open();
    void PushButton1_Action();
    void PushButton1_Open();
    void StaticText3_Open();
    void StaticText5_Open();

protected:
    void Event_Open() override;

private:
    // Gives the window the focus once the main window that asked for it, which shows
    // itself after it, has been shown; the ticks tried and those it kept the focus.
    Timer takeFocus_;
    int focusTries_ = 0;
    int focusKept_ = 0;
};

// Installs the accessor the main windows use (start-up calls it once).
void installFirstRunWindow();

} // namespace vx
