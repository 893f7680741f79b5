// Vaultrix: starts the application and enters its event loop.
#include "app/App.h"
#include "app/FileTypes.h"

int main(int argc, char** argv) {
    vx::FileTypes::InitFileTypes();
    vx::app application;
    return application.run(argc, argv);
}
