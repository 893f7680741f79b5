#include "platform/Dialogs.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

[[maybe_unused]] void onPlainThread(const std::function<void()>& call) { std::thread(call).join(); }

// A call that only the GUI thread may make, made from a plain OS thread, stops a debug
// build where it is made and names itself.
TEST(GuiThreadCheck, CallsOffTheGuiThreadStopADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the checks are compiled into debug builds only";
#else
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
#endif
}

} // namespace
