#pragma once
// What the store's tests share: a private application folder per test, a fresh
// application object and store state, scripted dialogs and counted beeps, and a
// stand-in main window that records what the registry asks of it.

#include "app/App.h"
#include "app/MainWindowServices.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/SqlDatabase.h"
#include "platform/Window.h"
#include "store/gfs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storetest {

namespace fs = std::filesystem;

// A main window as the registry sees it: a real (offscreen) window that records the
// state the registry gives its search bar.
class FakeMainWindow : public vx::Window, public vx::MainWindowServices {
public:
    int refreshes = 0;
    std::size_t listedAtLastRefresh = 0;
    std::string status;
    bool fieldEnabled = true;
    std::string fieldText = "typed";
    bool modeVisible = true;
    bool caseVisible = true;
    bool firstClicked = true;
    int listerStarts = 0;

    void aktualizacia() override {
        ++refreshes;
        listedAtLastRefresh = vx::App().databases.size();
    }
    void ift(const std::string& text) override { status = text; }
    void startListerProcess() override { ++listerStarts; }
    bool SearchFieldFirstClicked() const override { return firstClicked; }
    void setSearchFieldFirstClicked(bool on) override { firstClicked = on; }
    void setSearchFieldEnabled(bool on) override { fieldEnabled = on; }
    void setSearchFieldText(const std::string& text) override { fieldText = text; }
    void setSearchModeButtonVisible(bool on) override { modeVisible = on; }
    void setCaseButtonVisible(bool on) override { caseVisible = on; }
    bool _FileListNewDisk_Action() override { return false; }
    bool _WindowCloseRBW_Action() override { return false; }

protected:
    bool Event_CancelClose(bool) override {
        vx::gfs::unregisterMainWindow(this);
        return false;
    }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        ::setenv("XDG_DATA_HOME", dataHome.str().c_str(), 1);
        vx::gfs::resetState();
        application = std::make_unique<vx::app>();
        vx::DialogScript::start();
        vx::resetBeepCount();
    }

    void TearDown() override {
        for (auto& w : windows)
            if (!w->isClosed())
                w->close();
        windows.clear();
        vx::DialogScript::stop();
        application.reset();
        vx::gfs::resetState();
        if (oldDataHome_)
            ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
    }

    // A fresh application object, as a later start of the program has.
    void restartApplication() {
        application.reset();
        vx::gfs::resetState();
        application = std::make_unique<vx::app>();
        application->addOptions.assign(6, true);
    }

    std::shared_ptr<FakeMainWindow> openMainWindow() {
        auto w = std::make_shared<FakeMainWindow>();
        w->open();
        vx::gfs::registerMainWindow(w);
        windows.push_back(w);
        return w;
    }

    vx::FileItem item(const fs::path& p) const { return *vx::FileItem::forPath(p.string()); }
    vx::FileItem appFolder() const { return vx::FileItem::applicationFolder(); }

    // A catalogue with both tables, made as the program makes them.
    vx::FileItem makeCatalogue(const fs::path& p) {
        vx::SqlDatabase db;
        db.setDatabasePath(p.string());
        EXPECT_TRUE(db.CreateDatabaseFile());
        EXPECT_TRUE(db.SQLExecute("create table paths(ppath varchar, name varchar, itype integer, disk integer)"));
        EXPECT_TRUE(db.SQLExecute("create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, dpath varchar)"));
        db.Close();
        return item(p);
    }

    // Whether the temporary folder's file system keeps Mac type and creator codes.
    bool macCodesKept() {
        const fs::path probe = dir / ".probe";
        vxtest::writeFile(probe, "");
        const bool kept = item(probe).setMacType("TEST") && item(probe).MacType() == "TEST";
        fs::remove(probe);
        return kept;
    }

    static std::vector<std::string> messages() { return vxtest::messageTexts(); }

    static std::vector<std::string> paths(const std::vector<vx::FileItem>& list) {
        std::vector<std::string> out;
        for (const auto& f : list)
            out.push_back(f.NativePath());
        return out;
    }

    vxtest::TempDir dataHome;
    vxtest::TempDir dir;
    std::unique_ptr<vx::app> application;
    std::vector<std::shared_ptr<FakeMainWindow>> windows;

private:
    std::optional<std::string> oldDataHome_;
};

// Every row of a query, each row's columns as text ("NULL" for null).
inline std::vector<std::vector<std::string>> rows(const fs::path& file, const std::string& sql) {
    vx::SqlDatabase db;
    db.setDatabasePath(file.string());
    std::vector<std::vector<std::string>> out;
    if (!db.Connect())
        return out;
    auto rs = db.SQLSelect(sql);
    if (!rs)
        return out;
    for (; !rs->Eof(); rs->MoveNext()) {
        std::vector<std::string> row;
        for (int i = 1; i <= rs->FieldCount(); ++i)
            row.push_back(rs->IdxField(i).IsNull() ? "NULL" : rs->IdxField(i).StringValue());
        out.push_back(row);
    }
    return out;
}

} // namespace storetest
