#include "platform/BusyWait.h"

#include "platform/Application_p.h"
#include "platform/GuiThread.h"
#include "platform/Thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace vx {

bool BusyWait::tooLong() {
    const auto now = Clock::now();
    if (!since_)
        since_ = now;
    return now - *since_ > limit_;
}

bool BusyWait::again() {
    if (tooLong())
        return false;
    pause();
    return true;
}

void BusyWait::pause() const {
    if (detail::onGuiThread() && inThread()) {
        const auto until = Clock::now() + pause_;
        waitUntil([until] { return Clock::now() >= until; });
        return;
    }
    std::this_thread::sleep_for(pause_);
    if (detail::onGuiThread())
        CooperativeYield();
}

void BusyWait::pauseAnswering() const {
    if (detail::onGuiThread() && !inThread() && QCoreApplication::instance()) {
        // Timers and the threads' turns go on as well: the same as under a message box,
        // less the user's input, which waits for the end of the pause.
        const detail::CloseHold hold;  // no close under the caller while the loop turns
        const auto until = Clock::now() + pause_;
        QEventLoop loop;
        QTimer::singleShot(pause_, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Once the program's event loop is asked to end, a loop of our own returns at
        // once: the rest of the pause is slept, and the threads still get their turns.
        if (Clock::now() < until) {
            std::this_thread::sleep_until(until);
            CooperativeYield();
        }
        return;
    }
    pause();
}

} // namespace vx
