#pragma once
// The preferences window: edits the settings the rest of the program reads from the
// application object and the store module: the database folder (gfs PPdbTarget), the
// load-the-folder-at-start flag (App().readDefDBs), the lister's work mode
// (PPoneToOne, PPdbFrequency) and the optional columns of catalogues made with the
// new-catalogue command (App().addOptions).
//
// Promise: every control that holds a setting writes it into memory the moment the
// user operates it, and every change of the work mode leaves one of the three modes
// (choose a catalogue, one catalogue per listing, one per period). OK refreshes every
// main window, writes the preferences file in update mode and closes; Cancel and the
// close box only close, the changes staying in force until the file's next write.
//
// One shared instance (modeless document window), opened by the Preferences command
// and the main windows' settings button through installPrefsWindow's accessor.

#include "platform/Window.h"

#include <cstdint>
#include <string>

namespace vx {

class CheckBox;
class EditField;
class PopupMenu;
class PushButton;
class RadioButton;
class StaticText;

class prefsW : public Window {
public:
    prefsW();
    ~prefsW() override;

    // Visible and in front (nothing once closed).
    void Show();

    // The optional column that the "Enabled" box acts on: the row last chosen in
    // PopupMenu1 (0, size, until one is chosen).
    std::int32_t addOptSelected = 0;
    // Set as the last step of opening; until then the work-mode controls ignore events.
    bool afterfirstopen = false;

    // --- localised texts ("prefsW." + name) --------------------------------------------
    static std::string xt_frekvencie();
    static std::string st_yourdatabasefolder();
    static std::string butt_setfolder();
    static std::string chb_loaddbfromfolder();
    static std::string chb_workinmodes();
    static std::string radio_1listing1db();
    static std::string radio_1db1xtime();
    static std::string st_colsnewdbs();
    static std::string chb_enabled();

    // The period stored for a row of workmode1popup ("year" for any row but 1 to 3),
    // and the row shown for a stored period (0 for any text but the other three).
    static std::string periodOfRow(int row);
    static int rowOfPeriod(const std::string& period);

    // --- controls ----------------------------------------------------------------------
    PopupMenu& PopupMenu1() const;
    EditField& dbTargetPath() const;
    PushButton& dbTargetButt() const;
    PushButton& PushButton1() const;  // OK
    PushButton& PushButton2() const;  // Cancel
    CheckBox& addOptionsCheck1() const;
    StaticText& StaticText1() const;
    CheckBox& oneToOneCheck1() const;
    CheckBox& readDBSdir1() const;
    RadioButton& workmodes(int index) const;
    StaticText& StaticText2() const;
    PopupMenu& workmode1popup() const;

    // --- handlers ------------------------------------------------------------------------
    void PopupMenu1_Open();
    void PopupMenu1_Change();
    void dbTargetButt_Action();
    void dbTargetButt_Open();
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton2_Open();
    void addOptionsCheck1_Action();
    void addOptionsCheck1_Open();
    void StaticText1_Open();
    void oneToOneCheck1_Action();
    void oneToOneCheck1_Open();
    void readDBSdir1_Action();
    void readDBSdir1_Open();
    void workmodes_Action(int index);
    void workmodes_Open(int index);
    void StaticText2_Open();
    void workmode1popup_Change();

protected:
    void Event_Open() override;

private:
    // The mode the radio buttons show: OneToOne or Periodic with the popup's period.
    void applySelectedMode();
};

// Installs the accessor the Preferences command and the settings buttons use
// (start-up calls it once).
void installPrefsWindow();

} // namespace vx
