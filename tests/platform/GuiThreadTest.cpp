#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/ListBox.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

void onPlainThread(const std::function<void()>& call) { std::thread(call).join(); }

// A call that only the GUI thread may make, made from a plain OS thread, stops the
// program where it is made and names itself; the build that is tested keeps the checks.
TEST(GuiThreadCheck, CallsOffTheGuiThreadStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(onPlainThread([] { vx::CooperativeYield(); }), "CooperativeYield called off the GUI thread");
    EXPECT_DEATH(onPlainThread([] { vx::waitUntil([] { return true; }); }), "waitUntil called off the GUI thread");
    EXPECT_DEATH(onPlainThread([] { vx::MsgBox("from a plain thread"); }), "MsgBox called off the GUI thread");
    EXPECT_DEATH(onPlainThread([] { std::make_shared<vx::Window>(); }), "Window called off the GUI thread");
    EXPECT_DEATH(onPlainThread([] { vx::SqlDatabase().yieldDuringStatements(); }),
                 "yieldDuringStatements called off the GUI thread");
    // The GUI thread itself passes.
    vx::CooperativeYield();
    vx::waitUntil([] { return true; });
}

// The children that death tests start abort, so a folder of their own would never be
// removed (a day of test runs once left hundreds in /tmp): they use their parent's.
TEST(GuiThreadCheck, DeathTestChildrenUseTheirParentsDataFolder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string parents = qgetenv("XDG_DATA_HOME").toStdString();
    ASSERT_FALSE(parents.empty());
    EXPECT_DEATH(
        {
            std::fprintf(stderr, "data folder <%s>\n", qgetenv("XDG_DATA_HOME").constData());
            std::abort();
        },
        "data folder <" + parents + ">");
}

// Every edit of a list box's rows or cells: a search or browse thread that wrote its rows
// from a plain thread would race the paint and the sort.
TEST(GuiThreadCheck, EveryListBoxEditOffTheGuiThreadStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto window = std::make_shared<vx::Window>();
    auto& list = window->addControl<vx::ListBox>("list", vx::Rect{0, 0, 200, 100});
    list.setColumnCount(2);
    list.AddRow("a");
    list.AddRow("b");
    list.setSortedColumn(0);
    list.setListIndex(0);
    const vx::ListRowCopy selection = list.CopySelectedRows({{0, false}});
    struct Edit {
        const char* name;
        std::function<void(vx::ListBox&)> call;
    };
    const std::vector<Edit> edits = {
        {"AddRow", [](vx::ListBox& l) { l.AddRow("c"); }},
        {"InsertRow", [](vx::ListBox& l) { l.InsertRow(0, "c"); }},
        {"RemoveRow", [](vx::ListBox& l) { l.RemoveRow(0); }},
        {"setCell", [](vx::ListBox& l) { l.setCell(0, 1, "c"); }},
        {"setCellTag", [](vx::ListBox& l) { l.setCellTag(0, 1, "c"); }},
        {"setRowPicture", [](vx::ListBox& l) { l.setRowPicture(0, nullptr); }},
        {"setCellCheck", [](vx::ListBox& l) { l.setCellCheck(0, 0, true); }},
        {"setCellType", [](vx::ListBox& l) { l.setCellType(0, 0, vx::ListBox::CellKind::CheckBox); }},
        {"setColumnType", [](vx::ListBox& l) { l.setColumnType(0, vx::ListBox::CellKind::CheckBox); }},
        {"setColumnCount", [](vx::ListBox& l) { l.setColumnCount(3); }},
        {"Sort", [](vx::ListBox& l) { l.Sort(); }},
        {"RemoveCopiedRows", [&](vx::ListBox& l) { l.RemoveCopiedRows(selection, {true}); }},
        {"DeleteAllRows", [](vx::ListBox& l) { l.DeleteAllRows(); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        EXPECT_DEATH(onPlainThread([&] { e.call(list); }), std::string(e.name) + " called off the GUI thread");
        // The same edit on the GUI thread goes through.
        e.call(list);
    }
}

} // namespace
