#include "app/MainWindowServices.h"

#include <utility>

namespace vx {

namespace {

MainWindowFactory& factory() {
    static MainWindowFactory f;
    return f;
}

} // namespace

void setMainWindowFactory(MainWindowFactory f) {
    factory() = std::move(f);
}

bool hasMainWindowFactory() {
    return static_cast<bool>(factory());
}

bool newMainWindow() {
    if (!factory())
        return false;
    // A copy: the window being built may install another factory.
    MainWindowFactory f = factory();
    f();
    return true;
}

} // namespace vx
