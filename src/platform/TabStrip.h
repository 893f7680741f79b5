#pragma once
// A strip of tabs bound to a page panel: one tab, one page. Each tab has a caption, an
// icon, an optional close box and a kind text that the program reads back.
//
// appendTab adds a tab at the end and a page to the panel, raises PanelPageAdded with
// the new index, then selects the tab and shows its page, all before it returns.
// removeTab raises CancelRemoveTab (true keeps the tab); otherwise, for a valid index,
// it removes the tab and its page, shows the tab now in front and raises TabRemoved.
// A click on a tab's close box removes that tab the same way.

#include "platform/Control.h"
#include "platform/Picture.h"

#include <functional>
#include <memory>
#include <string>

namespace vx {

class PagePanel;

class TabStrip : public Control {
public:
    explicit TabStrip(Window& owner);
    ~TabStrip() override;

    // Binds the strip to the panel that holds one page per tab.
    void attachPanel(PagePanel& panel);

    // Returns the new tab's index.
    int appendTab(const std::string& caption, PicturePtr icon, bool closeBox, const std::string& kind);
    void removeTab(int index);
    int tabCount() const;

    // Out-of-range indexes throw OutOfBoundsException.
    std::string kind(int index) const;
    std::string caption(int index) const;
    void setCaption(int index, const std::string& caption);
    PicturePtr icon(int index) const;
    bool hasCloseBox(int index) const;

    // The selected tab (-1 when there is none); setting it shows its page.
    int currentIndex() const;
    void setCurrentIndex(int index);
    // The tab of the last mouse-down on the strip; -1 when there was none or that tab
    // has been removed. It follows its tab when an earlier tab is removed.
    int currentActionTab() const;

    // Clicks the close box of a tab as the user does (false when it has none).
    bool clickCloseBox(int index);

    // --- events
    std::function<void(TabStrip&, PagePanel& panel, int index)> PanelPageAdded;
    std::function<bool(TabStrip&, int index)> CancelRemoveTab;
    std::function<void(TabStrip&, int index)> TabRemoved;

    struct Private;
    Private& priv() const { return *p_; }

private:
    std::unique_ptr<Private> p_;
};

} // namespace vx
