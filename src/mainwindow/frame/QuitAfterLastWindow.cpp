/*
 * Closes the application with code 0 once no registered main window is still open; entries whose
 * window is already gone are skipped.
 */
#include "mainwindow/frame/QuitAfterLastWindow.h"

#include "app/MainWindowServices.h"
#include "platform/Application.h"
#include "platform/Window.h"
#include "store/gfs.h"

namespace vx {

void QuitAfterLastWindow::Event_Run() {
    // Nothing happens when the current application is another one, is missing or is already
    // closing.
    if (application() != app_ || !app_ || app_->closing())
        return;
    for (const auto& entry : gfs::state().mnws) {
        auto w = entry.lock();
        if (!w)
            continue;
        const auto* window = dynamic_cast<const Window*>(w.get());
        if (!window || !window->isClosed())
            return;  // a main window is still (or again) open
    }
    closeApplication(0);
}

} // namespace vx
