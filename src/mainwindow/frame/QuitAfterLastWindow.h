#pragma once
// Ends the program once the last main window has gone: the application's close path
// runs on the next turn, after the window's own close has gone through.

#include "platform/Thread.h"

namespace vx {

class Application;

class QuitAfterLastWindow : public Thread {
public:
    explicit QuitAfterLastWindow(Application* app) : app_(app) {}

protected:
    void Event_Run() override;
    const char* threadName() const override { return "QuitAfterLastWindow"; }

private:
    Application* app_;
};

} // namespace vx
