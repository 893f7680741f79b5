#pragma once
// What the tab benchmarks (bench_tabs, bench_selection) share: a main window's tab half
// with the tab strip and page panel the tab code expects, starting no search of its own;
// lists filled with rows of random names, the same in every run; and their main.

#include <benchmark/benchmark.h>

#include "app/App.h"
#include "engines/EngineOwner.h"
#include "engines/searchRobot.h"
#include "engines/tablistbox.h"
#include "mainwindow/tabs/mainWindTabs.h"
#include "platform/Controls.h"
#include "platform/TabStrip.h"
#include "platform/Window.h"

#include <QApplication>

#include <memory>
#include <random>
#include <string>

namespace benchtabs {

class TabsWindow : public vx::Window, public vx::EngineOwner, public vx::mainWindTabs {
public:
    TabsWindow() {
        setSize(800, 550);
        addControl<vx::StaticText>("info", vx::Rect{183, 55, 588, 18});
        addControl<vx::Canvas>("Canvas1bg", vx::Rect{145, 84, 20, 20}).setVisible(false);
        addControl<vx::TabStrip>("CustomTabPanelTabs1", vx::Rect{177, 84, 600, 27},
                                 vx::LockLeft | vx::LockTop | vx::LockRight);
        addControl<vx::PagePanel>("PagePanel1", vx::Rect{177, 111, 600, 419},
                                  vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
        createTabTemplates();
        bindTabStripEvents();
    }
    vx::TabStrip& strip() { return control<vx::TabStrip>("CustomTabPanelTabs1"); }
    vx::tablistbox& list(int i) { return member<vx::tablistbox>("tmpField", i); }
    // Opens a tab of `kind` ("search", "browse"); its index.
    int openTab(const std::string& kind) {
        strip().appendTab(kind, nullptr, true, kind);
        return strip().tabCount();
    }

    bool ownerVisible() const override { return true; }
    vx::PicturePtr caserPicture() const override { return nullptr; }
    vx::PicturePtr searchModePicture() const override { return nullptr; }
    std::string searchFieldText() const override { return {}; }
    bool spotlightOption() const override { return false; }
    std::string getParentPath(const std::string& p, vx::tablistbox& l) override {
        return mainWindTabs::getParentPath(p, l);
    }
    void getMothers(vx::tablistbox& l) override { mainWindTabs::getMothers(l); }
    void redrawOwner() override {}
    bool ownerClosed() const override { return isClosed(); }

protected:
    vx::Window& tabsWindow() override { return *this; }
    std::shared_ptr<vx::EngineOwner> tabsEngineOwner() override {
        return std::dynamic_pointer_cast<TabsWindow>(shared_from_this());
    }
    std::string getPhrase() override { return "name LIKE '%x%'"; }
    bool tabsWindowActive() const override { return true; }
    std::string tabsDefaultStatusText() const override { return {}; }
    void runSearchThread(const std::shared_ptr<vx::searchRobot>&) override {}
};

// Adds `rows` rows to `l`, each named by twelve random letters and ".txt";
// cells(row, i, rng) fills the rest of the i-th from the same random sequence.
template <class Cells>
void addRandomRows(vx::tablistbox& l, int rows, const Cells& cells) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string name(12, 'a');
    for (int i = 0; i < rows; ++i) {
        for (char& c : name)
            c = static_cast<char>(letter(rng));
        cells(l.AddRow(name + ".txt"), i, rng);
    }
    QApplication::processEvents();
}

// Sorts `l` by name, ascending, as a folder is shown.
inline void sortByName(vx::tablistbox& l) {
    l.setSortedColumn(0);
    l.setColumnSortDirection(0, 1);
    l.Sort();
    QApplication::processEvents();
}

// The whole of a tab benchmark's main once the environment is set: the toolkit, the
// application and `window` (a TabsWindow) open while the benchmarks asked for run.
template <class Window>
int runBenchmarks(int& argc, char** argv, std::shared_ptr<Window>& window) {
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto application = std::make_unique<vx::app>();
    window = std::make_shared<Window>();
    window->open();
    QApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window->close();
    window.reset();
    application.reset();
    return 0;
}

} // namespace benchtabs
