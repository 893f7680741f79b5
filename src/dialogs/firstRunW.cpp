/*
 * Builds the fixed-size floating "No database" hint: three static texts, two canvases with toolbar
 * pictures, and a Close button. The constructor fills in English texts. Each text's Open handler
 * and Event_Open then swap in localised ones, and Event_Open also centres the window. Show raises
 * the window and starts a repeating timer that raises it again while it is inactive. The timer
 * stops after ten ticks, or once the window has been active on three ticks. installFirstRunWindow
 * registers the Show-only accessor for the shared instance.
 */
#include "dialogs/firstRunW.h"

#include "app/NamedPictures.h"
#include "app/ToolWindows.h"
#include "platform/Controls.h"
#include "platform/Localized.h"
#include "store/SharedTexts.h"

namespace vx {

// ---- building ---------------------------------------------------------------------

firstRunW::firstRunW() : Window(Kind::Floating) {
    setSize(500, 190);
    setResizable(false);
    setMinSize(500, 190);
    setMaxSize(500, 190);
    setTitle("No database");
    setCloseBox(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setInitiallyVisible(true);

    auto& intro = addControl<StaticText>("StaticText1", Rect{20, 14, 460, 22}, LockNone,
                                         "This window opens, if there is no database to load.");
    intro.setAlignment(TextAlign::Left);
    intro.setTextColor(Color{0, 0, 0});
    intro.Open = [this](Control&) { StaticText1_Open(); };

    auto& close = addControl<PushButton>("PushButton1", Rect{400, 150, 80, 20}, LockRight | LockBottom, "Close");
    // Return and Escape both reach PushButton1_Action, which closes the window.
    close.setDefault(true);
    close.setCancel(true);
    close.Open = [this](Control&) { PushButton1_Open(); };
    close.Action = [this](PushButton&) { PushButton1_Action(); };

    auto& openPicture = addControl<Canvas>("Canvas1", Rect{20, 52, 40, 40});
    openPicture.setBackdrop(opendatabase());
    // The pictures only show what the toolbar's buttons look like: pictures, not buttons.
    openPicture.setDescription("Open database icon");

    auto& openHint = addControl<StaticText>("StaticText3", Rect{70, 48, 189, 65}, LockNone,
                                            "If you have database, use \"Open ...\" or drag&drop to load it.");
    // Multi-line, so the long hint can wrap inside its 189-wide box.
    openHint.setMultiline(true);
    openHint.setTextSize(12);
    openHint.setAlignment(TextAlign::Left);
    openHint.setTextColor(Color{0, 0, 0});
    openHint.Open = [this](Control&) { StaticText3_Open(); };

    auto& prefsHint = addControl<StaticText>(
        "StaticText5", Rect{79, 119, 308, 55}, LockNone,
        "Use Preferences window, to set Vaultrix to load databases from default destination.");
    prefsHint.setMultiline(true);
    prefsHint.setTextSize(12);
    prefsHint.setAlignment(TextAlign::Left);
    prefsHint.setTextColor(Color{0, 0, 0});
    prefsHint.Open = [this](Control&) { StaticText5_Open(); };

    auto& prefsPicture = addControl<Canvas>("Canvas3", Rect{20, 121, 48, 48});
    prefsPicture.setBackdrop(settings());
    prefsPicture.setDescription("Preferences icon");
}

firstRunW::~firstRunW() = default;

void firstRunW::Show() {
    // A closed instance is never shown or refocused; the accessor builds a new one instead.
    if (isClosed())
        return;
    show();
    // The main window that asks for it shows itself after it, and the window manager
    // may give that one the focus after this one's request: ask again until the focus
    // has stayed here for a moment, for a second at most.
    focusTries_ = 0;
    focusKept_ = 0;
    // Each Show assigns a new Action, replacing the previous one. Short-circuiting matters here:
    // focusTries_ counts every tick that finds the window open, while focusKept_ counts only ticks
    // where it is active. Example: inactive on ticks 1 and 2, active from tick 3 on. focusKept_
    // goes 1, 2, 3 on ticks 3 to 5, so the timer stops on tick 5. If the window is never active,
    // tick 11 stops the timer after ten re-shows.
    takeFocus_.Action = [this] {
        if (isClosed() || ++focusTries_ > 10 || (isActive() && ++focusKept_ >= 3)) {
            // Turning the timer off ends the ticking; the Action stays assigned until the next
            // Show replaces it.
            takeFocus_.setMode(Timer::Mode::Off);
            return;
        }
        if (!isActive())
            show();
    };
    // Ten tries at this period of 100 give the one-second limit stated above.
    takeFocus_.setPeriod(100);
    // Multiple mode repeats the Action every period until the Action itself sets the mode to Off.
    takeFocus_.setMode(Timer::Mode::Multiple);
}

// ---- texts ---------------------------------------------------------------------------

std::string firstRunW::tit_no_db() { return localized("firstRunW.tit_no_db", "No database"); }
// These texts repeat the constructor's captions. Keep both in step, because the constructor's text
// is what each control holds until its Open handler runs.
std::string firstRunW::st_this_win_opens() {
    return localized("firstRunW.st_this_win_opens", "This window opens, if there is no database to load.");
}
std::string firstRunW::st_if_open() {
    return localized("firstRunW.st_if_open", "If you have database, use \"Open ...\" or drag&drop to load it.");
}
std::string firstRunW::st_use_prefs_win() {
    return localized("firstRunW.st_use_prefs_win",
                     "Use Preferences window, to set Vaultrix to load databases from default destination.");
}

// ---- controls ------------------------------------------------------------------------

StaticText& firstRunW::StaticText1() const { return control<StaticText>("StaticText1"); }
PushButton& firstRunW::PushButton1() const { return control<PushButton>("PushButton1"); }
Canvas& firstRunW::Canvas1() const { return control<Canvas>("Canvas1"); }
StaticText& firstRunW::StaticText3() const { return control<StaticText>("StaticText3"); }
StaticText& firstRunW::StaticText5() const { return control<StaticText>("StaticText5"); }
Canvas& firstRunW::Canvas3() const { return control<Canvas>("Canvas3"); }

// ---- handlers ------------------------------------------------------------------------

void firstRunW::StaticText1_Open() { StaticText1().setText(st_this_win_opens()); }
void firstRunW::PushButton1_Open() { PushButton1().setCaption(gfs::butt_close()); }
void firstRunW::StaticText3_Open() { StaticText3().setText(st_if_open()); }
void firstRunW::StaticText5_Open() { StaticText5().setText(st_use_prefs_win()); }
// After close, the timer's next tick sees isClosed and stops itself.
void firstRunW::PushButton1_Action() { close(); }

void firstRunW::Event_Open() {
    // Centring happens only when the window opens. A fresh build is centred, while a further Show
    // leaves the instance where the user put it.
    centreOnMainScreen();
    setTitle(tit_no_db());
}

// ---- accessor ---------------------------------------------------------------------------

void installFirstRunWindow() { installShowOnlyWindow<FirstRunWindowServices, class firstRunW>(); }

} // namespace vx
