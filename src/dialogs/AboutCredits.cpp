/*
 * Builds the fixed-size about window: a Close button, a read-only multi-line edit field holding
 * the credits, and a canvas showing the about picture. The constructor sets English captions and
 * the title. When the controls and the window open, PushButton1_Open and Event_Open replace the
 * button caption and the title with their localised forms. Show raises the window only while it is
 * not closed. installAboutWindow registers the Show-only accessor for the single shared instance.
 */
#include "dialogs/AboutCredits.h"

#include "app/NamedPictures.h"
#include "app/ToolWindows.h"
#include "platform/Controls.h"
#include "platform/Localized.h"
#include "store/SharedTexts.h"

namespace vx {

// ---- building ---------------------------------------------------------------------

AboutCredits::AboutCredits() : Window(Kind::Document) {
    // Resizing is off and the minimum and maximum both equal the size, so the window stays at 500
    // by 200.
    setSize(500, 200);
    setResizable(false);
    setMinSize(500, 200);
    setMaxSize(500, 200);
    setTitle("About & Credits");
    setCloseBox(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setInitiallyVisible(true);

    auto& close = addControl<PushButton>("PushButton1", Rect{210, 160, 80, 20}, LockNone, "Close");
    // The one button is both default and cancel, so Return and Escape each reach
    // PushButton1_Action and close the window.
    close.setDefault(true);
    close.setCancel(true);
    close.Open = [this](Control&) { PushButton1_Open(); };
    close.Action = [this](PushButton&) { PushButton1_Action(); };

    auto& credits = addControl<EditField>("EditField1", Rect{166, 14, 314, 134}, LockNone, EditField::MultiLine);
    // The credits never pass through localized, unlike the title and the button caption.
    credits.setText(creditsText());
    credits.setReadOnly(true);
    credits.setBorder(true);
    credits.setMaxLength(0);
    credits.setTextFont("SmallSystem");
    credits.setTextColor(Color{0, 0, 0});
    credits.setBackColor(Color{255, 255, 255});
    credits.setAlignment(TextAlign::Left);
    credits.setDescription("Credits");

    auto& picture = addControl<Canvas>("Canvas1", Rect{20, 14, 134, 134});
    picture.setBackdrop(about());
    picture.setDescription("Vaultrix");
}

AboutCredits::~AboutCredits() = default;

void AboutCredits::Show() {
    // Once closed, the instance stays hidden; only a new instance built by the accessor can appear
    // again.
    if (!isClosed())
        show();
}

std::string AboutCredits::tit_aboutcredits() { return localized("AboutCredits.tit_aboutcredits", "About & Credits"); }

std::string AboutCredits::creditsText() {
    // Adjacent literals join into one string at compile time. The licence sentence spans several
    // literals but has no newline inside, so it is a single line of the text.
    return "Vaultrix - catalogues of your disks and folders, searchable without them\n"
           "Written by the Vaultrix authors\n"
           "Made by the Vaultrix project\n"
           "\n"
           "Vaultrix is built with these components:\n"
           "\n"
           "Qt 6 (Core, Gui, Widgets, Network) by The Qt Company and the Qt contributors\n"
           "https://www.qt.io/\n"
           "Qt is used under the GNU Lesser General Public License version 3 (LGPL-3.0), "
           "linked as shared libraries that you may replace with your own build; "
           "its source code is at https://download.qt.io/ and the licence at "
           "https://www.gnu.org/licenses/lgpl-3.0.html\n"
           "\n"
           "SQLite 3, the database engine of every catalogue, in the public domain\n"
           "https://www.sqlite.org/\n"
           "\n"
           "and\n"
           "\n"
           "Boost.Context of the Boost C++ Libraries, the cooperative threads, under the Boost "
           "Software License 1.0\n"
           "https://www.boost.org/\n";
}

// ---- controls ------------------------------------------------------------------------

PushButton& AboutCredits::PushButton1() const { return control<PushButton>("PushButton1"); }
// Each control accessor looks a control up by the name given to addControl in the constructor, so
// the two strings must match.
EditField& AboutCredits::EditField1() const { return control<EditField>("EditField1"); }
Canvas& AboutCredits::Canvas1() const { return control<Canvas>("Canvas1"); }

// ---- handlers ------------------------------------------------------------------------

void AboutCredits::PushButton1_Open() { PushButton1().setCaption(gfs::butt_close()); }
// After close, Show on this instance does nothing.
void AboutCredits::PushButton1_Action() { close(); }
// Runs when the window opens, after the constructor, replacing the fixed English title with the
// localised one.
void AboutCredits::Event_Open() { setTitle(tit_aboutcredits()); }

// ---- accessor ---------------------------------------------------------------------------

void installAboutWindow() { installShowOnlyWindow<AboutWindowServices, class AboutCredits>(); }

} // namespace vx
