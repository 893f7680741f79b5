#include "platform/GuiThread.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vx::detail {

namespace {

// Static initialisation runs on the thread that starts the program, before main.
const std::thread::id guiThread = std::this_thread::get_id();

} // namespace

bool onGuiThread() { return std::this_thread::get_id() == guiThread; }

void offGuiThread(const char* where) {
    std::fprintf(stderr, "vaultrix: %s called off the GUI thread\n", where);
    std::abort();
}

} // namespace vx::detail
