#pragma once
// Doubles for the windows the application core drives, and a fixture that gives each
// test a fresh application object, store state and dialog script.

#include "app/App.h"
#include "app/MainWindowServices.h"
#include "app/ToolWindows.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "store/gfs.h"
#include "support/MainWindowDouble.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {

// A tool window double: records what the menu commands did to it, in order.
class ToolWindowDouble : public vx::DatabaseFunctionsWindowServices,
                         public vx::PorterWindowServices,
                         public vx::PrefsWindowServices,
                         public vx::AboutWindowServices {
public:
    std::vector<std::string> calls;
    bool toXML_ = false;
    bool importing_ = false;
    int page = 0;
    std::string porterText1 = "Select database to import";
    std::function<void()> onShow;

    void Show() override {
        calls.push_back("Show");
        if (onShow)
            onShow();
    }
    bool toXML() const override { return toXML_; }
    void setToXML(bool on) override {
        calls.push_back(on ? "toXML=1" : "toXML=0");
        toXML_ = on;
    }
    bool importing() const override { return importing_; }
    void setImporting(bool on) override {
        calls.push_back(on ? "importing=1" : "importing=0");
        importing_ = on;
    }
    void setPagePanel1Value(int p) override {
        calls.push_back("page=" + std::to_string(p));
        page = p;
    }
    void setPorterText1(const std::string& text) override {
        calls.push_back("porterText1");
        porterText1 = text;
    }
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vx::gfs::resetState();
        vx::DialogScript::start();
        application = std::make_unique<vx::app>();
        vx::resetBeepCount();
    }

    void TearDown() override {
        application.reset();
        vx::setMainWindowFactory({});
        vx::LinecommandsSeam::install({});
        vx::PorterProgrWSeam::install({});
        vx::PrefsWSeam::install({});
        vx::AboutCreditsSeam::install({});
        vx::DialogScript::stop();
        vx::gfs::resetState();
    }

    // The texts of the message boxes shown since the test began.
    static std::vector<std::string> messages() { return vxtest::messageTexts(); }

    // A main window double registered in the store's registry.
    static std::shared_ptr<MainWindowDouble> openMainWindow() {
        auto w = std::make_shared<MainWindowDouble>();
        vx::gfs::registerMainWindow(w);
        return w;
    }

    std::unique_ptr<vx::app> application;
};

} // namespace vxtest
