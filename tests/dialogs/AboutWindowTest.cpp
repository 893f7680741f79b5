/*
 * Drives the About & Credits window through its menu item: SetUp installs the window, open()
 * chooses the item and fetches the live instance, and TearDown closes every window, empties the
 * seam and drops any language file before the store fixture ends. The tests check the window's
 * texts, its read-only credits, what a focus change announces, that a second request reuses the
 * window, and that a language file translates only the title and the button.
 */
#include "app/AppMenu.h"
#include "app/NamedPictures.h"
#include "app/ToolWindows.h"
#include "dialogs/AboutCredits.h"
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Localized.h"
#include "platform/WindowAccessor.h"
#include "store/StoreFixture.h"

#include <QApplication>

namespace {

class AboutWindowTest : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        vx::installAboutWindow();
    }
    void TearDown() override {
        // Every open window is closed first, so that existingInstance in the next test cannot find
        // one left over from this one.
        for (const auto& w : vx::Window::openWindows())
            w->close();
        vx::AboutCreditsSeam::install({});
        vx::setLanguageFile("");
        StoreTest::TearDown();
    }
    // Reaches the window through its menu item, as the user does, and returns the instance that
    // existingInstance then finds.
    static class vx::AboutCredits& open() {
        vx::MenuBar::choose("WindowAboutCredits");
        auto w = vx::existingInstance<class vx::AboutCredits>();
        EXPECT_TRUE(w);
        return *w;
    }
};

TEST_F(AboutWindowTest, CreditsNameTheProgramAndItsComponentsReadOnly) {
    auto& w = open();
    EXPECT_EQ(w.title(), "About & Credits");
    EXPECT_EQ(w.PushButton1().caption(), "Close");
    EXPECT_EQ(w.Canvas1().backdrop(), vx::about());
    const std::string credits = w.EditField1().text();
    for (const char* named : {"Vaultrix", "Qt", "GNU Lesser General Public License", "https://www.qt.io/", "SQLite",
                              "https://www.sqlite.org/", "Boost", "https://www.boost.org/"})
        EXPECT_NE(credits.find(named), std::string::npos) << named;
    EXPECT_EQ(credits.back(), '\n');
    EXPECT_TRUE(w.EditField1().readOnly());
    EXPECT_TRUE(w.EditField1().multiline());
    EXPECT_EQ(vxtest::unnamedControls(w), std::vector<std::string>{});
    QApplication::setActiveWindow(vx::detail::frameWidget(w));
    w.EditField1().setFocus();
    EXPECT_EQ(vxtest::heardFocused(w), std::vector<std::string>{"text:Credits"});  // not its inner area too

    // About again: the same window; after Close a fresh one with the same content.
    vx::MenuBar::choose("WindowAboutCredits");
    // A second menu choice brings the same object forward instead of building another.
    EXPECT_EQ(vx::existingInstance<class vx::AboutCredits>().get(), &w);
    w.PushButton1().push();
    EXPECT_TRUE(w.isClosed());
    auto& again = open();
    EXPECT_NE(&again, &w);
    EXPECT_EQ(again.EditField1().text(), credits);
}

TEST_F(AboutWindowTest, ALanguageChangesTheTitleAndCaptionButNotTheCredits) {
    // The title key belongs to the window, while the Close caption comes from a key shared under
    // gfs. Nothing in the file touches the credits, which must still equal creditsText().
    vxtest::writeFile(dir / "de.txt", "AboutCredits.tit_aboutcredits = Info\ngfs.butt_close = Schliessen\n");
    vx::setLanguageFile((dir / "de.txt").string());
    auto& w = open();
    EXPECT_EQ(w.title(), "Info");
    EXPECT_EQ(w.PushButton1().caption(), "Schliessen");
    EXPECT_EQ(w.EditField1().text(), vx::AboutCredits::creditsText());
}

} // namespace
