/*
 * Builds the preferences window and keeps it in step with the shared settings in gfs::state() and
 * App(). Event_Open fills the period popup from a localised semicolon-separated list. It then sets
 * the check boxes, radio buttons and enabled states from the stored folder, the one-to-one flag
 * and the period. Each control's handler writes its setting straight into the shared state as the
 * user clicks. The mode handlers do nothing until Event_Open has set afterfirstopen. OK calls
 * gfs::dbsArrayChange, writes the preferences file when one is set, and closes. Cancel only
 * closes, so changes already written stay in memory.
 */
#include "dialogs/prefsW.h"

#include "app/App.h"
#include "app/NamedPictures.h"
#include "app/ToolWindows.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Localized.h"
#include "store/SharedTexts.h"
#include "store/gfs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vx {

namespace {

// Rows of the optional-column popup. A row's position is also its index into App().addOptions,
// which PopupMenu1_Change reads and addOptionsCheck1_Action writes.
constexpr const char* kColumnRows[] = {"size", "creation date", "modification date", "visibility", "mac type",
                                       "mac creator"};

// The stored periods, in the order of the period popup's rows.
constexpr std::array<std::string_view, 4> kPeriods{"year", "month", "week", "day"};

// The popup row of a stored period; -1 for text that names none.
int periodIndex(const std::string& text) {
    // The match is exact and case-sensitive: "day" gives 3, while "Day" or "day " gives -1.
    const auto at = std::find(kPeriods.begin(), kPeriods.end(), text);
    return at == kPeriods.end() ? -1 : static_cast<int>(at - kPeriods.begin());
}

bool isPeriod(const std::string& text) { return periodIndex(text) >= 0; }

// True for empty text or text made only of spaces, tabs, CR or LF, so such a path counts as no
// folder.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

} // namespace

// ---- building ---------------------------------------------------------------------

prefsW::prefsW() : Window(Kind::Document) {
    setBackdrop(wbgpreferences());
    setSize(500, 305);
    // Resizing is off and the minimum and maximum equal the size, so the layout below stays at 500
    // by 305.
    setResizable(false);
    setMinSize(500, 305);
    setMaxSize(500, 305);
    setTitle("Preferences");
    setCloseBox(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setInitiallyVisible(true);

    auto& columns = addControl<PopupMenu>("PopupMenu1", Rect{20, 233, 174, 20});
    columns.setDescription("Optional column of new databases");
    columns.Open = [this](Control&) { PopupMenu1_Open(); };
    columns.Change = [this](PopupMenu&) { PopupMenu1_Change(); };

    auto& path = addControl<EditField>("dbTargetPath", Rect{193, 39, 287, 22}, LockNone, EditField::SingleLine);
    // The path field is read-only; it changes only through dbTargetButt_Action.
    path.setReadOnly(true);
    path.setBorder(true);
    path.setTextColor(Color{0, 0, 0});
    path.setBackColor(Color{255, 255, 255});
    path.setMaxLength(0);
    path.setAlignment(TextAlign::Left);
    path.setDescription("Database folder");

    auto& folder = addControl<PushButton>("dbTargetButt", Rect{20, 39, 150, 20}, LockNone, "Set folder ...");
    folder.Open = [this](Control&) { dbTargetButt_Open(); };
    folder.Action = [this](PushButton&) { dbTargetButt_Action(); };

    auto& ok = addControl<PushButton>("PushButton1", Rect{400, 265, 80, 20}, LockNone, "OK");
    // OK is default but not cancel, so Escape goes to Cancel, which closes without writing the
    // preferences file.
    ok.setDefault(true);
    ok.Action = [this](PushButton&) { PushButton1_Action(); };

    auto& cancel = addControl<PushButton>("PushButton2", Rect{308, 265, 80, 20}, LockNone, "Cancel");
    cancel.setCancel(true);
    cancel.Open = [this](Control&) { PushButton2_Open(); };
    cancel.Action = [this](PushButton&) { PushButton2_Action(); };

    auto& enabled = addControl<CheckBox>("addOptionsCheck1", Rect{201, 233, 127, 20}, LockNone, "Enabled");
    enabled.Open = [this](Control&) { addOptionsCheck1_Open(); };
    enabled.Action = [this](CheckBox&) { addOptionsCheck1_Action(); };

    auto& columnsText = addControl<StaticText>("StaticText1", Rect{20, 207, 373, 20}, LockNone,
                                               "Columns for new databases:");
    columnsText.setAlignment(TextAlign::Left);
    columnsText.setTextColor(Color{0, 0, 0});
    columnsText.Open = [this](Control&) { StaticText1_Open(); };

    auto& modes = addControl<CheckBox>("oneToOneCheck1", Rect{20, 117, 373, 20}, LockNone,
                                       "Work in one of these modes:");
    modes.Open = [this](Control&) { oneToOneCheck1_Open(); };
    modes.Action = [this](CheckBox&) { oneToOneCheck1_Action(); };

    auto& load = addControl<CheckBox>("readDBSdir1", Rect{20, 82, 404, 20}, LockNone,
                                      "Load databases from database folder on startup");
    load.Open = [this](Control&) { readDBSdir1_Open(); };
    load.Action = [this](CheckBox&) { readDBSdir1_Action(); };

    // Set members 0 and 1 form "workmodes". Both share workmodes_Open and workmodes_Action, which
    // ignore the index they are passed.
    auto& perListing = addSetMember<RadioButton>("workmodes", 0, Rect{38, 142, 357, 20}, LockNone,
                                                 "1 listing = 1 database");
    perListing.Open = [this](Control& c) { workmodes_Open(c.index()); };
    perListing.Action = [this](RadioButton& r) { workmodes_Action(r.index()); };

    auto& folderText = addControl<StaticText>("StaticText2", Rect{20, 14, 460, 20}, LockNone,
                                              "Your database folder:");
    folderText.setAlignment(TextAlign::Left);
    folderText.setTextColor(Color{0, 0, 0});
    folderText.Open = [this](Control&) { StaticText2_Open(); };

    auto& perPeriod = addSetMember<RadioButton>("workmodes", 1, Rect{38, 169, 357, 20}, LockNone,
                                                "1 database = 1");
    perPeriod.Open = [this](Control& c) { workmodes_Open(c.index()); };
    perPeriod.Action = [this](RadioButton& r) { workmodes_Action(r.index()); };
    // The second mode starts selected; Event_Open replaces this only when a folder is stored and a
    // mode is on.
    perPeriod.setValue(true);

    // Sits on the second radio button's line, after its caption.
    auto& period = addControl<PopupMenu>("workmode1popup", Rect{176, 169, 120, 20});
    period.setDescription("Period of the database");
    period.Change = [this](PopupMenu&) { workmode1popup_Change(); };

    // Tab follows what the user sees, top to bottom and left to right.
    setTabOrder({&folder, &path, &load, &modes, &perListing, &perPeriod, &period, &columns, &enabled, &cancel, &ok});
}

prefsW::~prefsW() = default;

void prefsW::Show() {
    if (!isClosed())
        show();
}

// ---- texts ---------------------------------------------------------------------------

std::string prefsW::xt_frekvencie() { return localized("prefsW.xt_frekvencie", "Year;Month;Week;Day"); }
std::string prefsW::st_yourdatabasefolder() { return localized("prefsW.st_yourdatabasefolder", "Your database folder"); }
std::string prefsW::butt_setfolder() { return localized("prefsW.butt_setfolder", "Set folder ..."); }
std::string prefsW::chb_loaddbfromfolder() {
    return localized("prefsW.chb_loaddbfromfolder", "Load databases from database folder on startup");
}
std::string prefsW::chb_workinmodes() { return localized("prefsW.chb_workinmodes", "Work in one of these modes"); }
std::string prefsW::radio_1listing1db() { return localized("prefsW.radio_1listing1db", "1 listing = 1 database"); }
std::string prefsW::radio_1db1xtime() { return localized("prefsW.radio_1db1xtime", "1 database = 1"); }
std::string prefsW::st_colsnewdbs() { return localized("prefsW.st_colsnewdbs", "Columns for new databases"); }
std::string prefsW::chb_enabled() { return localized("prefsW.chb_enabled", "Enabled"); }

// Any row outside 0..3, including -1 for no selection, gives "year", so the stored period is
// always one of the four. Example: row 2 gives "week", row 7 gives "year". The mapping is by
// position only, whatever text the localised rows show.
std::string prefsW::periodOfRow(int row) {
    const bool known = row >= 0 && static_cast<std::size_t>(row) < kPeriods.size();
    return std::string(kPeriods[known ? static_cast<std::size_t>(row) : 0]);
}

// Unknown text maps to row 0: "month" gives 1, "fortnight" gives 0.
int prefsW::rowOfPeriod(const std::string& period) { return std::max(periodIndex(period), 0); }

// ---- controls ------------------------------------------------------------------------

PopupMenu& prefsW::PopupMenu1() const { return control<PopupMenu>("PopupMenu1"); }
EditField& prefsW::dbTargetPath() const { return control<EditField>("dbTargetPath"); }
PushButton& prefsW::dbTargetButt() const { return control<PushButton>("dbTargetButt"); }
PushButton& prefsW::PushButton1() const { return control<PushButton>("PushButton1"); }
PushButton& prefsW::PushButton2() const { return control<PushButton>("PushButton2"); }
CheckBox& prefsW::addOptionsCheck1() const { return control<CheckBox>("addOptionsCheck1"); }
StaticText& prefsW::StaticText1() const { return control<StaticText>("StaticText1"); }
CheckBox& prefsW::oneToOneCheck1() const { return control<CheckBox>("oneToOneCheck1"); }
CheckBox& prefsW::readDBSdir1() const { return control<CheckBox>("readDBSdir1"); }
RadioButton& prefsW::workmodes(int index) const { return member<RadioButton>("workmodes", index); }
StaticText& prefsW::StaticText2() const { return control<StaticText>("StaticText2"); }
PopupMenu& prefsW::workmode1popup() const { return control<PopupMenu>("workmode1popup"); }

// ---- control open handlers -------------------------------------------------------------

void prefsW::PopupMenu1_Open() {
    // These rows are English and are not localised.
    for (const char* row : kColumnRows)
        PopupMenu1().addRow(row);
}
void prefsW::dbTargetButt_Open() { dbTargetButt().setCaption(butt_setfolder()); }
void prefsW::PushButton2_Open() { PushButton2().setCaption(gfs::buttcap_cancel()); }
void prefsW::addOptionsCheck1_Open() { addOptionsCheck1().setCaption(chb_enabled()); }
// The colon is appended here, outside the localised text.
void prefsW::StaticText1_Open() { StaticText1().setText(st_colsnewdbs() + ":"); }
void prefsW::oneToOneCheck1_Open() { oneToOneCheck1().setCaption(chb_workinmodes() + ":"); }
void prefsW::readDBSdir1_Open() { readDBSdir1().setCaption(chb_loaddbfromfolder()); }
// Either button's Open sets both captions, so each is set twice.
void prefsW::workmodes_Open(int /*index*/) {
    workmodes(0).setCaption(radio_1listing1db());
    workmodes(1).setCaption(radio_1db1xtime());
}
void prefsW::StaticText2_Open() { StaticText2().setText(st_yourdatabasefolder() + ":"); }

// ---- opening ------------------------------------------------------------------------------

void prefsW::Event_Open() {
    centreOnMainScreen();

    PopupMenu& period = workmode1popup();
    // The localised list is split on ';', and each piece becomes a row, empty pieces included.
    // "Year;Month;Week;Day" gives four rows, while "a;;b" gives three with an empty middle row.
    // Rows are matched to kPeriods by position, so a translation must keep the order and the
    // count.
    const std::string periods = xt_frekvencie();
    for (std::size_t start = 0;;) {
        const std::size_t end = periods.find(';', start);
        period.addRow(periods.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Selecting the first row means applySelectedMode and workmode1popup_Change read row 0 rather
    // than -1 unless the user picks another.
    if (period.rowCount() > 0)
        period.setListIndex(0);

    auto& st = gfs::state();
    // With a folder stored, the path, the load-on-start flag and the mode are shown from the
    // shared state.
    if (st.PPdbTarget) {
        dbTargetPath().setText(st.PPdbTarget->DisplayPath());
        readDBSdir1().setValue(App().readDefDBs);
        // A mode is on when one-to-one is set or a known period is stored. A non-empty period
        // selects the second mode at its popup row. Example: PPoneToOne false with "week" ticks
        // the check, selects mode 1 and sets row 2. An unknown non-empty period with PPoneToOne
        // set lands on row 0. An empty period selects the first mode and disables the popup.
        if (st.PPoneToOne || isPeriod(st.PPdbFrequency)) {
            if (!st.PPdbFrequency.empty()) {
                workmodes(1).setValue(true);
                period.setListIndex(rowOfPeriod(st.PPdbFrequency));
            } else {
                workmodes(0).setValue(true);
                period.setEnabled(false);
            }
            oneToOneCheck1().setValue(true);
        } else {
            // Neither one-to-one nor a known period: both values are cleared so the shared state
            // matches an unticked check.
            st.PPdbFrequency.clear();
            st.PPoneToOne = false;
            workmodes(0).setEnabled(false);
            workmodes(1).setEnabled(false);
            period.setEnabled(false);
        }
    } else {
        // With no folder, every mode and load control is cleared and disabled; the stored mode
        // state is left untouched.
        dbTargetPath().setText("");
        oneToOneCheck1().setValue(false);
        oneToOneCheck1().setEnabled(false);
        readDBSdir1().setValue(false);
        readDBSdir1().setEnabled(false);
        workmodes(0).setEnabled(false);
        workmodes(1).setEnabled(false);
        period.setEnabled(false);
    }
    // Only from here on do oneToOneCheck1_Action, workmodes_Action and workmode1popup_Change write
    // to the settings.
    afterfirstopen = true;
}

// ---- settings -----------------------------------------------------------------------------

void prefsW::dbTargetButt_Action() {
    SelectFolderDialog dialog;
    // A cancelled dialog skips straight to the enabling step, with the path unchanged.
    if (auto chosen = dialog.ShowModal()) {
        // A link is taken as the folder it leads to; one that leads nowhere is refused.
        if (auto folder = chosen->Resolved(); !folder) {
            Beep();
        } else if (!folder->Exists()) {
            MsgBox(gfs::msg_destmissing());
        } else if (folder->Locked()) {
            MsgBox(gfs::msg_destlocked());
        } else {
            gfs::state().PPdbTarget = folder;
            dbTargetPath().setText(folder->DisplayPath());
        }
    }
    // Enabling follows the path field, not this dialog's outcome: after a cancel or a refusal the
    // controls match the earlier folder. The period popup is not enabled here; the mode handlers
    // enable it.
    const bool set = !blank(dbTargetPath().text());
    oneToOneCheck1().setEnabled(set);
    readDBSdir1().setEnabled(set);
    workmodes(0).setEnabled(set);
    workmodes(1).setEnabled(set);
}

// Written at once; Cancel does not undo it.
void prefsW::readDBSdir1_Action() { App().readDefDBs = readDBSdir1().value(); }

// Shared by the check box and the radio buttons. Mode 0 gives one-to-one with no period. Mode 1
// gives the popup row's period with one-to-one off. With neither selected, the state is left as
// is.
void prefsW::applySelectedMode() {
    auto& st = gfs::state();
    if (workmodes(0).value()) {
        workmode1popup().setEnabled(false);
        st.PPdbFrequency.clear();
        st.PPoneToOne = true;
    } else if (workmodes(1).value()) {
        workmode1popup().setEnabled(true);
        st.PPdbFrequency = periodOfRow(workmode1popup().listIndex());
        st.PPoneToOne = false;
    }
}

void prefsW::oneToOneCheck1_Action() {
    if (!afterfirstopen)
        return;
    if (oneToOneCheck1().value()) {
        workmodes(0).setEnabled(true);
        workmodes(1).setEnabled(true);
        applySelectedMode();
    } else {
        workmodes(0).setEnabled(false);
        workmodes(1).setEnabled(false);
        workmode1popup().setEnabled(false);
        // Clearing both makes the next Event_Open take the no-mode branch and leave the check
        // unticked.
        gfs::state().PPoneToOne = false;
        gfs::state().PPdbFrequency.clear();
    }
}

void prefsW::workmodes_Action(int /*index*/) {
    if (afterfirstopen)
        applySelectedMode();
}

void prefsW::workmode1popup_Change() {
    // The guard keeps popup changes made before Event_Open has finished from writing.
    if (!afterfirstopen)
        return;
    gfs::state().PPdbFrequency = periodOfRow(workmode1popup().listIndex());
    gfs::state().PPoneToOne = false;
}

void prefsW::PopupMenu1_Change() {
    // The selected column row is remembered for addOptionsCheck1_Action. Example: row 3,
    // "visibility", shows addOptions[3] in the check. With -1, or a row beyond App().addOptions,
    // the check keeps its value.
    addOptSelected = PopupMenu1().listIndex();
    const auto& flags = App().addOptions;
    if (addOptSelected >= 0 && static_cast<std::size_t>(addOptSelected) < flags.size())
        addOptionsCheck1().setValue(flags[static_cast<std::size_t>(addOptSelected)]);
}

void prefsW::addOptionsCheck1_Action() {
    // Writes the ticked state straight into App().addOptions; nothing is written when the selected
    // row has no flag.
    auto& flags = App().addOptions;
    if (addOptSelected >= 0 && static_cast<std::size_t>(addOptSelected) < flags.size())
        flags[static_cast<std::size_t>(addOptSelected)] = addOptionsCheck1().value();
}

// ---- OK, Cancel ---------------------------------------------------------------------------

void prefsW::PushButton1_Action() {
    try {
        // dbsArrayChange runs first. With no prefsFoit, no file is written but the window still
        // closes.
        gfs::dbsArrayChange();
        if (App().prefsFoit)
            App().writePrefs(*App().prefsFoit, true);
        close();
    } catch (...) {
        logFailure("prefsW::PushButton1_Action");
        MsgBox("prefsW.okc.mousedown");
    }
}

// Cancel writes no preferences file, but changes the controls have already made to gfs::state()
// and App() remain.
void prefsW::PushButton2_Action() { close(); }

// ---- accessor ---------------------------------------------------------------------------

void installPrefsWindow() { installShowOnlyWindow<PrefsWindowServices, class prefsW>(); }

} // namespace vx
