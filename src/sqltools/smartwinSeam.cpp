// The main windows reach the SQL maker through their seam. The seam's accessor
// function is called smartwin too and hides the class name in this file, hence the
// elaborated "class smartwin" below.

#include "app/ToolWindows.h"
#include "sqltools/smartwin.h"

#include <memory>
#include <utility>

namespace vx {

namespace {

class SqlMakerSeamAdapter : public SqlMakerWindowServices {
public:
    explicit SqlMakerSeamAdapter(std::shared_ptr<class smartwin> window) : window_(std::move(window)) {}
    void Show() override { window_->Show(); }
    void setAlmamater(std::weak_ptr<Window> window) override { window_->almamater = std::move(window); }

private:
    std::shared_ptr<class smartwin> window_;
};

std::shared_ptr<SqlMakerWindowServices> adapt(std::shared_ptr<class smartwin> window) {
    if (!window)
        return nullptr;
    return std::make_shared<SqlMakerSeamAdapter>(std::move(window));
}

} // namespace

void installSqlMaker() {
    SmartWinSeam::install([] { return adapt(smartwin::accessor()); },
                          [] { return adapt(smartwin::existing()); });
}

} // namespace vx
