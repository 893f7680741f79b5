#include "lister/xcounter.h"

#include "app/App.h"
#include "lister/listerW.h"
#include "lister/xlister.h"
#include "platform/Application.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Keyboard.h"
#include "platform/Localized.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

namespace vx {

namespace {

std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string xcounter::txt_youaddxitems() {
    return localized("xcounter.txt_youaddxitems", "You are about to list XXXNUMBERXXX records");
}

void xcounter::Event_Run() {
    // A window closed before the count got its turn has nothing to count for.
    if (auto held = mother.lock(); held && held->isClosed())
        return;
    window_ = mother.lock();
    struct Release {
        std::shared_ptr<listerW>& held;
        ~Release() { held.reset(); }
    } release{window_};

    App().dbaction = true;
    listerW* w = window_.get();
    if (w) {
        w->counting = true;
        const std::string name = w->droppedItem ? lossyUtf8(w->droppedItem->Name()) : std::string();
        w->disklabel = gfs::datumdonazvu(name);
        w->disklabelfield().setText(gfs::datumdonazvu(w->disklabel));
    }
    // stopper is not reset here: the object is new for every item, and a Cancel that
    // came before this first turn must still count.

    counted.reset();
    if (f && f->Directory() && !f->VirtualMountPoint()) {
        reading_ = std::make_shared<CountedItems>();
        reading_->folders.push_back({f->NativePath(), 1});
        folder_ = 0;
        walkFolder(*f, 1);
        if (!stopper)
            counted = std::move(reading_);
        reading_.reset();
    }

    auto& s = gfs::state();
    if (w && !w->isClosed())
        w->noOFitems().setText(std::to_string(s.ftotal));
    if (stopper) {
        App().dbaction = false;
        if (w && !w->isClosed())
            w->noOFitems().setText(gfs::txt_usercanceled());
    } else {
        if (s.ftotal > 0 && w && !w->isClosed()) {
            w->noOFitems().setText(std::to_string(s.ftotal) + " items");
            if (listerW::workMode() != WorkMode::ChooseCatalogue)
                w->goon();
            else
                w->PushButton_ok().setVisible(true);
        }
        // The listing just started holds the flag from here on.
        if (!(w && w->listing))
            App().dbaction = false;
    }
    if (w) {
        w->counting = false;
        w->threadEnded();
    }
}

void xcounter::Failed(std::exception_ptr error) {
    if (window_) {
        window_->counting = false;
        window_->threadEnded();
    }
    if (!(window_ && window_->listing))
        App().dbaction = false;
    window_.reset();
    reportUnhandledException(error);
}

void xcounter::walkFolder(const FileItem& folder, int depth) {
    const int n = folder.Count();
    for (int i = 1; i <= n; ++i) {
        if (stopper)
            break;
        diCountFiles(folder.TrueItem(i), depth);
        if (yieldDue())
            showLiveCount();
        CooperativeYield();
    }
}

void xcounter::diCountFiles(const std::optional<FileItem>& item, int depth) {
    if (Keyboard::AsyncKeyDown(Keyboard::kEscape))
        stopper = true;
    try {
        if (item && !stopper) {
            ++gfs::state().ftotal;
            if (reading_) {
                if (reading_->items.size() >= kMaxKeptItems)
                    reading_.reset();
                else
                    reading_->items.push_back({item->Name(), folder_, CountedItems::kNone});
            }
            // The listing neither follows links nor enters virtual file systems, and it
            // stops at its depth bound: the count does the same so that the totals agree.
            if (item->Directory() && depth < xlister::kMaxDepth && !item->VirtualMountPoint()) {
                const std::uint32_t outer = folder_;
                if (reading_) {
                    folder_ = static_cast<std::uint32_t>(reading_->folders.size());
                    reading_->folders.push_back({item->NativePath(), depth + 1});
                    reading_->items.back().opens = folder_;
                }
                walkFolder(*item, depth + 1);
                folder_ = outer;
            }
        }
    } catch (...) {
        // What was read no longer matches the count: the listing reads the tree itself.
        reading_.reset();
        Beep();
        MsgBox("xcounter");
    }
}

void xcounter::showLiveCount() {
    // The live text is written just before each switch to the event loop: nothing can
    // show it in between, so writing it per item would only cost time.
    if (window_ && !window_->isClosed())
        window_->noOFitems().setText(
            replaceFirst(txt_youaddxitems(), "XXXNUMBERXXX", std::to_string(gfs::state().ftotal)));
}

} // namespace vx
