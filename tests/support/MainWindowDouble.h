#pragma once
// A main window as the application core, the store and the lister reach it: it counts
// the refreshes and lister starts it was asked for and keeps the status text and the
// search field's first-click flag it was given.

#include "app/MainWindowServices.h"

#include <string>

namespace vxtest {

class MainWindowDouble : public vx::MainWindowServices {
public:
    int listerStarts = 0;
    int refreshes = 0;
    std::string status;
    bool firstClicked = true;

    void aktualizacia() override { ++refreshes; }
    void ift(const std::string& text) override { status = text; }
    void startListerProcess() override { ++listerStarts; }
    bool SearchFieldFirstClicked() const override { return firstClicked; }
    void setSearchFieldFirstClicked(bool on) override { firstClicked = on; }
    void setSearchFieldEnabled(bool) override {}
    void setSearchFieldText(const std::string&) override {}
    void setSearchModeButtonVisible(bool) override {}
    void setCaseButtonVisible(bool) override {}
    bool _FileListNewDisk_Action() override { return false; }
    bool _WindowCloseRBW_Action() override { return false; }
};

} // namespace vxtest
