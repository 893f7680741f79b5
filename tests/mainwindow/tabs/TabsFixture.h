/*
 * Mixes a real window with the tab engine, so the tab code runs against live controls and answers
 * the engine-owner queries itself. Its overrides put the tests in charge of threads: each browse
 * or search start is recorded, and it runs only when its capture flag is off; newBrowseThread
 * hands out hanging steps while hangingSteps is above zero; record deletions get a fixed slice
 * size and an after-slice hook. TabsTest resets global state, builds the app and opens a fresh
 * window for each test, writes catalogue databases into a temporary directory, and on teardown
 * waits for every thread to end before closing the window and dropping the app.
 */
#pragma once
// A small window that carries the tab half of the main window: the strip, the page
// panel, the splash canvas, the status line and the five control-set templates. Thread
// starts can be captured instead of run, so that a test reads what a step would do.

#include "app/App.h"
#include "app/NamedPictures.h"
#include "engines/EngineOwner.h"
#include "engines/EngineRows.h"
#include "engines/browserE.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "mainwindow/tabs/RecordDeleter.h"
#include "mainwindow/tabs/mainWindTabs.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/Keyboard.h"
#include "platform/SqlDatabase.h"
#include "platform/TabStrip.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tabstest {

namespace fs = std::filesystem;

// A browse step that keeps running until its stop flag is set.
class HangingBrowse : public vx::browserE {
protected:
    // Spins until stopped, then clears browsing on its list, if it has one, so the tab no longer
    // counts as busy.
    void Event_Run() override {
        while (!stop)
            vx::CooperativeYield();
        if (brwlistb)
            brwlistb->browsing = false;
    }
};

class TabsWindow : public vx::Window, public vx::EngineOwner, public vx::mainWindTabs {
public:
    // The strip (y 84, height 27) ends at 111, where the page panel starts; the panel's 419 rows
    // end at 530, inside the 550-pixel window. The splash starts hidden at its small rect.
    TabsWindow() {
        setSize(800, 550);
        addControl<vx::StaticText>("info", vx::Rect{183, 55, 588, 18}, vx::LockLeft | vx::LockTop | vx::LockRight);
        auto& splash = addControl<vx::Canvas>("Canvas1bg", vx::Rect{145, 84, 20, 20},
                                              vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
        splash.setVisible(false);
        addControl<vx::TabStrip>("CustomTabPanelTabs1", vx::Rect{177, 84, 600, 27},
                                 vx::LockLeft | vx::LockTop | vx::LockRight);
        addControl<vx::PagePanel>("PagePanel1", vx::Rect{177, 111, 600, 419},
                                  vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
        createTabTemplates();
        bindTabStripEvents();
    }

    // --- test knobs
    std::string phrase = "name LIKE '%x%'";
    // Returned by tabsWindowActive; the stop-button tests toggle it.
    bool active = true;
    // While true, browse starts are only recorded; searches use captureSearch the same way.
    bool captureBrowse = true;
    bool captureSearch = true;
    // Every thread handed to the run hooks, in start order, whether or not it was also run.
    std::vector<std::shared_ptr<vx::browserE>> browseStarts;
    std::vector<std::shared_ptr<vx::searchRobot>> searchStarts;
    // The next steps get threads that run until stopped.
    int hangingSteps = 0;
    // Record deletions: rows of the table per slice (0: the deletion's own choice), and
    // what runs after each committed slice.
    std::int64_t deletionSlice = 0;
    // Copied into each deletion's afterSlice, even when empty.
    std::function<void()> afterDeletionSlice;

    vx::TabStrip& strip() { return control<vx::TabStrip>("CustomTabPanelTabs1"); }
    // Index 0 is the template member; the tab at strip position p is member p + 1.
    vx::tablistbox& list(int index) { return member<vx::tablistbox>("tmpField", index); }
    // The new tab is appended last, so its member index equals the new tab count, which is
    // returned after its list model is checked.
    int openTab(const std::string& kind, const std::string& caption = "tab") {
        strip().appendTab(caption, nullptr, true, kind);
        vxtest::checkListModel(list(strip().tabCount()));
        return strip().tabCount();
    }

    // --- EngineOwner
    bool ownerVisible() const override { return true; }
    vx::PicturePtr caserPicture() const override { return vx::casenosenscopy(); }
    vx::PicturePtr searchModePicture() const override { return vx::searchbasiccopy(); }
    std::string searchFieldText() const override { return "x"; }
    bool spotlightOption() const override { return false; }
    // Both path hooks forward to the tab engine's own versions, so the tests call the real path
    // logic through the window.
    std::string getParentPath(const std::string& p, vx::tablistbox& l) override {
        return mainWindTabs::getParentPath(p, l);
    }
    void getMothers(vx::tablistbox& l) override { mainWindTabs::getMothers(l); }
    void redrawOwner() override {}
    bool ownerClosed() const override { return isClosed(); }

protected:
    vx::Window& tabsWindow() override { return *this; }
    // Needs the window to be owned by a shared_ptr, as SetUp does with make_shared.
    std::shared_ptr<vx::EngineOwner> tabsEngineOwner() override {
        return std::dynamic_pointer_cast<TabsWindow>(shared_from_this());
    }
    std::string getPhrase() override { return phrase; }
    bool tabsWindowActive() const override { return active; }
    std::string tabsDefaultStatusText() const override { return "default text"; }
    // Each call while hangingSteps > 0 uses up one count and returns a step that runs until
    // stopped.
    std::shared_ptr<vx::browserE> newBrowseThread() override {
        if (hangingSteps > 0) {
            --hangingSteps;
            return std::make_shared<HangingBrowse>();
        }
        return mainWindTabs::newBrowseThread();
    }
    void runBrowseThread(const std::shared_ptr<vx::browserE>& t) override {
        browseStarts.push_back(t);
        if (!captureBrowse)
            mainWindTabs::runBrowseThread(t);
    }
    void runRecordDeletion(const std::shared_ptr<vx::RecordDeleter>& d) override {
        // A positive deletionSlice fixes the slice size and turns adaptation off; 0 leaves the
        // deletion's own choice.
        if (deletionSlice > 0) {
            d->sliceRows = deletionSlice;
            d->adaptSlices = false;
        }
        d->afterSlice = afterDeletionSlice;
        mainWindTabs::runRecordDeletion(d);
    }
    void runSearchThread(const std::shared_ptr<vx::searchRobot>& t) override {
        searchStarts.push_back(t);
        if (!captureSearch)
            mainWindTabs::runSearchThread(t);
    }
};

// Fields follow the disks table's columns in order; dtype is widened to int64 when bound.
struct DiskRow {
    std::int64_t disk = 0;
    std::string dname, dlabel;
    int dtype = 1;
    std::string dd, dpath;
};
// Inserted as ppath, name, itype, disk, matching the paths table's column order.
struct PathRow {
    std::string ppath, name;
    int itype = 0;
    std::int64_t disk = 0;
};

class TabsTest : public ::testing::Test {
protected:
    // Global state is reset before the app is made, and the window is opened last, once dialogs,
    // desktop, beeps and keys are reset.
    void SetUp() override {
        vx::gfs::resetState();
        application = std::make_unique<vx::app>();
        vx::DialogScript::start();
        vx::Desktop::startRecording();
        vx::resetBeepCount();
        vx::Keyboard::clearSimulatedKeys();
        win = std::make_shared<TabsWindow>();
        win->open();
    }

    // Threads are waited for first, so none is still running when the window, scripts and app are
    // torn down in reverse order of SetUp.
    void TearDown() override {
        vx::Keyboard::clearSimulatedKeys();
        waitForThreads();
        if (win && !win->isClosed())
            win->close();
        win.reset();
        vx::Desktop::stopRecording();
        vx::DialogScript::stop();
        application.reset();
        vx::gfs::resetState();
    }

    // A failed EXPECT here does not stop the test, and the file is closed before a FileItem for
    // its path is returned.
    vx::FileItem makeCatalogue(const std::string& name, const std::vector<DiskRow>& disks,
                               const std::vector<PathRow>& paths) {
        const fs::path p = dir / name;
        vx::SqlDatabase db;
        db.setDatabasePath(p.string());
        EXPECT_TRUE(db.CreateDatabaseFile());
        EXPECT_TRUE(db.SQLExecute("create table paths(ppath varchar, name varchar, itype integer, disk integer)"));
        EXPECT_TRUE(db.SQLExecute("create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, "
                                  "dd varchar, dpath varchar)"));
        for (const DiskRow& d : disks)
            EXPECT_TRUE(db.SQLExecute("insert into disks values(?,?,?,?,?,?)",
                                      {d.disk, d.dname, d.dlabel, std::int64_t{d.dtype}, d.dd, d.dpath}));
        for (const PathRow& r : paths)
            EXPECT_TRUE(db.SQLExecute("insert into paths values(?,?,?,?)",
                                      {r.ppath, r.name, std::int64_t{r.itype}, r.disk}));
        db.Close();
        return *vx::FileItem::forPath(p.string());
    }

    // Rows of a table, each as "ppath|name|disk", in rowid order.
    static std::vector<std::string> pathRows(const vx::FileItem& file) {
        vx::SqlDatabase db;
        db.DatabaseFile(file);
        EXPECT_TRUE(db.Connect());
        std::vector<std::string> out;
        // Each row is its three fields joined by "|".
        auto rs = db.SQLSelect("SELECT ppath, name, disk FROM paths ORDER BY rowid");
        for (; rs && !rs->Eof(); rs->MoveNext())
            out.push_back(rs->IdxField(1).StringValue() + "|" + rs->IdxField(2).StringValue() + "|" +
                          rs->IdxField(3).StringValue());
        return out;
    }

    // Runs the event loop until every thread has ended; one still running after a minute
    // fails the test instead of hanging it.
    static void waitForThreads() {
        EXPECT_TRUE(vxtest::waitFor([] { return vx::liveThreadCount() == 0; }, 60)) << "threads still running";
    }

    vxtest::TempDir dataHome;
    // The directory where makeCatalogue writes its databases.
    vxtest::TempDir dir;
    std::unique_ptr<vx::app> application;
    std::shared_ptr<TabsWindow> win;
};

} // namespace tabstest
