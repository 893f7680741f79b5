// Main windows reach the one lister window through their seam. The seam's accessor
// function shares the class's name, hence "class vx::listerW" here.

#include "app/App.h"
#include "app/MainWindowServices.h"
#include "app/ToolWindows.h"
#include "lister/listerW.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "store/CatalogueFile.h"
#include "store/gfs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ListerSeam, MainWindowsReachTheOneListerWindow) {
    vx::gfs::resetState();
    auto application = std::make_unique<vx::app>();
    application->platformDivider = "/";
    vx::DialogScript::start();
    vxtest::TempDir dir;
    ASSERT_TRUE(vx::gfs::createNewVtRxDatabase(vx::FileItem::forPath((dir / "a.vrx").string()), false, true));

    vx::installListerWindow();
    auto first = vx::ListerWSeam::get();
    ASSERT_TRUE(first);
    auto w = vx::listerW::existing();
    ASSERT_TRUE(w);
    EXPECT_TRUE(vx::gfs::state().wListerInAction);
    // Only the placeholder is queued: nothing is counted.
    EXPECT_EQ(w->noOFitems().text(), "Counting ...");
    EXPECT_FALSE(w->counting);

    first->Show();
    std::shared_ptr<vx::MainWindowServices> launcher;  // stands for a main window
    first->setLauncher(launcher);
    auto second = vx::ListerWSeam::get();
    EXPECT_EQ(vx::listerW::existing(), w);  // no second window
    second->Show();

    w->PushButton_cancel().push();
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(vx::gfs::state().wListerInAction);
    vx::DialogScript::stop();
    application.reset();
    vx::gfs::resetState();
}

} // namespace
