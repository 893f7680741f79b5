#pragma once
// Ends the program once the last main window has gone: the application's close path
// runs on the next turn, after the window's own close has gone through. The window whose
// close started it counts as gone, whatever its close has got to by then.

#include "platform/Thread.h"

#include <memory>

namespace vx {

class Application;
class Window;

class QuitAfterLastWindow : public Thread {
public:
    QuitAfterLastWindow(Application* app, std::weak_ptr<const Window> leaving)
        : app_(app), leaving_(std::move(leaving)) {}

protected:
    void Event_Run() override;
    const char* threadName() const override { return "QuitAfterLastWindow"; }

private:
    Application* app_;                   // whose close path it takes
    std::weak_ptr<const Window> leaving_;  // the main window whose close started it
};

} // namespace vx
