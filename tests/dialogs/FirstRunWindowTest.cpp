#include "app/NamedPictures.h"
#include "app/ToolWindows.h"
#include "dialogs/firstRunW.h"
#include "mainwindow/frame/mainWind.h"
#include "platform/Controls.h"
#include "platform/Screen.h"
#include "platform/WindowAccessor.h"
#include "store/StoreFixture.h"

namespace {

class FirstRunWindowTest : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        vx::installFirstRunWindow();
    }
    void TearDown() override {
        for (const auto& w : vx::Window::openWindows())
            w->close(true);
        vx::FirstRunWSeam::install({});
        StoreTest::TearDown();
    }

    static std::shared_ptr<class vx::firstRunW> shown() { return vx::existingInstance<class vx::firstRunW>(); }
    static int firstRunWindows() {
        int n = 0;
        for (const auto& w : vx::Window::openWindows())
            n += dynamic_cast<class vx::firstRunW*>(w.get()) != nullptr;
        return n;
    }
};

TEST_F(FirstRunWindowTest, MainWindowsWithoutCataloguesShowOneCentredWindowUntilTheUserClosesIt) {
    vx::mainWind::create();
    auto first = shown();
    ASSERT_TRUE(first);
    const vx::ScreenSize screen = vx::mainScreenSize();
    // The content where the formula puts it; the frame around it.
    EXPECT_EQ(vxtest::contentOnScreen(*first), (vx::Rect{(screen.width - 500) / 2, (screen.height - 190) / 2, 500, 190}));
    EXPECT_LE(first->top(), (screen.height - 190) / 2);
    EXPECT_EQ(first->title(), "No database");
    EXPECT_EQ(first->kind(), vx::Window::Kind::Floating);
    EXPECT_EQ(first->PushButton1().caption(), "Close");
    EXPECT_EQ(first->Canvas1().backdrop(), vx::opendatabase());
    EXPECT_EQ(first->Canvas3().backdrop(), vx::settings());
    EXPECT_EQ(vxtest::unnamedControls(*first), std::vector<std::string>{});
    // It takes the focus from the main window that opened it, which showed itself after it.
    EXPECT_TRUE(vxtest::waitFor([&] { return first->isActive(); }, 5));

    // A second main window shows the same window where the user moved it.
    first->setPosition(10, 20);
    vx::mainWind::create();
    EXPECT_EQ(firstRunWindows(), 1);
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(first->left(), 10);

    // Catalogues coming and going leave it alone.
    application->databases.push_back(makeCatalogue(dir / "a.vrx"));
    vx::gfs::dbsArrayChange();
    vx::mainWind::create();
    EXPECT_EQ(shown(), first);

    // Closed by the user, it is built anew, centred again, by the next main window
    // that finds no catalogue; one that finds a catalogue shows none.
    first->PushButton1().push();
    EXPECT_TRUE(first->isClosed());
    vx::mainWind::create();
    EXPECT_EQ(firstRunWindows(), 0);
    application->databases.clear();
    vx::mainWind::create();
    ASSERT_TRUE(shown());
    EXPECT_NE(shown(), first);
    EXPECT_EQ(vxtest::contentOnScreen(*shown()).left, (screen.width - 500) / 2);
}

} // namespace
