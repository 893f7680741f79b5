#pragma once
// A fresh application object, store state and dialog script per test, doubles for the
// windows a main window starts (lister, SQL maker, first-run, preferences), catalogue
// files in a temporary folder, and main windows that are closed again at the end.

#include "app/App.h"
#include "app/ToolWindows.h"
#include "mainwindow/frame/mainWind.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/ListBox.h"
#include "platform/TabStrip.h"
#include "platform/Thread.h"
#include "store/gfs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace frametest {

struct ListerDouble : vx::ListerWindowServices {
    int shows = 0;
    std::weak_ptr<vx::MainWindowServices> launcher;
    void Show() override { ++shows; }
    void setLauncher(std::weak_ptr<vx::MainWindowServices> w) override { launcher = std::move(w); }
};

struct SqlMakerDouble : vx::SqlMakerWindowServices {
    int shows = 0;
    std::weak_ptr<vx::Window> almamater;
    void Show() override { ++shows; }
    void setAlmamater(std::weak_ptr<vx::Window> w) override { almamater = std::move(w); }
};

struct ShowCounter : vx::FirstRunWindowServices, vx::PrefsWindowServices {
    int shows = 0;
    void Show() override { ++shows; }
};

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vx::gfs::resetState();
        vx::DialogScript::start();
        application = std::make_unique<vx::app>();
        vx::resetBeepCount();
        vx::ListerWSeam::install([this] { return lister; });
        vx::SmartWinSeam::install(
            [this] {
                makerOpen = true;
                return maker;
            },
            [this] { return makerOpen ? maker : nullptr; });
        vx::FirstRunWSeam::install([this] { return firstRun; });
        vx::PrefsWSeam::install([this] { return prefs; });
    }

    void TearDown() override {
        // Let every tab thread end before the windows go.
        waitForThreads();
        for (auto& w : windows)
            if (!w->isClosed())
                w->close(true);
        windows.clear();
        application.reset();
        vx::ListerWSeam::install({});
        vx::SmartWinSeam::install({}, {});
        vx::FirstRunWSeam::install({});
        vx::PrefsWSeam::install({});
        vx::DialogScript::stop();
        vx::gfs::resetState();
    }

    std::shared_ptr<vx::mainWind> openWindow() {
        auto w = vx::mainWind::create();
        windows.push_back(w);
        return w;
    }

    // An (empty) catalogue file in the temporary folder.
    vx::FileItem catalogue(const std::string& name) {
        vxtest::writeFile(dir / name, "");
        return *vx::FileItem::forPath((dir / name).string());
    }
    std::string folder(const std::string& name) {
        std::filesystem::create_directories(dir / name);
        return (dir / name).string();
    }

    static std::vector<std::string> messages() { return vxtest::messageTexts(); }
    // The message that refuses the link "broken" in the temporary folder, which leads nowhere.
    std::string brokenLinkMessage() const {
        return vx::app::msg_nosuchitem(*vx::FileItem::forPath((dir / "broken").string()));
    }

    // Gives the threads their turns until every one has ended. How many turns that takes
    // depends on how much of each time slice a busy machine leaves them, so the bound is a
    // time: one still running after a minute fails the test.
    static void waitForThreads() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (vx::liveThreadCount() > 0 && std::chrono::steady_clock::now() < deadline)
            vx::CooperativeYield();
        EXPECT_EQ(vx::liveThreadCount(), 0) << "threads still running";
    }

    vxtest::TempDir dir;
    std::unique_ptr<vx::app> application;
    std::vector<std::shared_ptr<vx::mainWind>> windows;
    std::shared_ptr<ListerDouble> lister = std::make_shared<ListerDouble>();
    std::shared_ptr<SqlMakerDouble> maker = std::make_shared<SqlMakerDouble>();
    bool makerOpen = false;
    std::shared_ptr<ShowCounter> firstRun = std::make_shared<ShowCounter>();
    std::shared_ptr<ShowCounter> prefs = std::make_shared<ShowCounter>();
};

} // namespace frametest
