#include "platform/GuiThread.h"

#include <cstdio>
#include <cstdlib>

namespace vx::detail {

namespace {

// Static initialisation runs on the thread that starts the program, before main.
const bool guiThreadMarked = (isGuiThread = true);

} // namespace

void offGuiThread(const char* where) {
    std::fprintf(stderr, "vaultrix: %s called off the GUI thread\n", where);
    std::abort();
}

} // namespace vx::detail
