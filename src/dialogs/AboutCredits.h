#pragma once
// The about window, "About & Credits": the about picture beside a read-only, scrollable
// credits text that names Vaultrix and the components it is built with, and a Close
// button. It reads and writes nothing.
//
// One shared instance, opened by the About command through installAboutWindow's
// accessor; a second command brings the open one forward, and after a close the next
// command builds it anew. The credits are fixed text; only the title and the button's
// caption are localised.

#include "platform/Window.h"

#include <string>

namespace vx {

class Canvas;
class EditField;
class PushButton;

class AboutCredits : public Window {
public:
    AboutCredits();
    ~AboutCredits() override;

    // Visible and in front (nothing once closed).
    void Show();

    // "About & Credits", looked up under "AboutCredits.tit_aboutcredits".
    static std::string tit_aboutcredits();
    // The credits, one role per line, the last line ended too.
    static std::string creditsText();

    // --- controls -------------------------------------------------------------------------
    PushButton& PushButton1() const;  // Close
    EditField& EditField1() const;    // the credits
    Canvas& Canvas1() const;          // the about picture

    // --- handlers -------------------------------------------------------------------------
    void PushButton1_Action();
    void PushButton1_Open();

protected:
    void Event_Open() override;
};

// Installs the accessor the About command uses (start-up calls it once).
void installAboutWindow();

} // namespace vx
