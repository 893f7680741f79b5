// Vaultrix: starts the application and enters its event loop.
#include "platform/Application.h"

namespace {

// Stands in for the program's application object until it exists: opens and leaves.
class StartupApplication : public vx::Application {
protected:
    void Event_Open() override { quit(0); }
};

} // namespace

int main(int argc, char** argv) {
    StartupApplication app;
    return app.run(argc, argv);
}
