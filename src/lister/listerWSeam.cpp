// The main windows reach the lister window through their seam. The seam's accessor
// function is called listerW too and hides the class name in this file, hence the
// elaborated "class listerW" below.

#include "app/ToolWindows.h"
#include "lister/listerW.h"
#include "platform/WindowAccessor.h"

#include <memory>
#include <utility>

namespace vx {

namespace {

class ListerSeamAdapter : public ListerWindowServices {
public:
    explicit ListerSeamAdapter(std::shared_ptr<class listerW> window) : window_(std::move(window)) {}
    void Show() override { window_->Show(); }
    void setLauncher(std::weak_ptr<MainWindowServices> window) override { window_->setLauncher(std::move(window)); }

private:
    std::shared_ptr<class listerW> window_;
};

} // namespace

void installListerWindow() {
    ListerWSeam::install([]() -> std::shared_ptr<ListerWindowServices> {
        return std::make_shared<ListerSeamAdapter>(instancePtr<class listerW>());
    });
}

} // namespace vx
