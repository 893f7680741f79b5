#include "lister/xcounter.h"

#include "app/App.h"
#include "lister/listerW.h"
#include "lister/xlister.h"
#include "platform/Application.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Keyboard.h"
#include "platform/Localized.h"
#include "platform/OrderedWork.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <iterator>
#include <system_error>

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
std::string xcounter::txt_youaddxitem() {
    return localized("xcounter.txt_youaddxitem", "You are about to list XXXNUMBERXXX record");
}

void xcounter::Event_Run() {
    // A window closed before the count got its turn has nothing to count for.
    if (auto held = mother.lock(); held && held->isClosed())
        return;
    HeldForRun<listerW> hold(window_, mother);

    // The listing this count starts takes its own share before this one goes.
    const BusyFlag::Share busy = App().dbaction.hold();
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
        countFolder(*f);
        if (!stopper)
            counted = std::move(reading_);
        reading_.reset();
    }

    auto& s = gfs::state();
    if (w && !w->isClosed())
        w->noOFitems().setText(std::to_string(s.ftotal));
    if (stopper) {
        if (w && !w->isClosed())
            w->noOFitems().setText(gfs::txt_usercanceled());
    } else {
        if ((s.ftotal > 0 || topUnreadable_) && w && !w->isClosed()) {
            w->noOFitems().setText(gfs::countedWord(s.ftotal, "item", "items"));
            if (listerW::workMode() != WorkMode::ChooseCatalogue)
                w->goon();
            else
                w->PushButton_ok().setVisible(true);
        }
    }
    if (w) {
        w->counting = false;
        w->threadEnded();
    }
}

void xcounter::Failed(std::exception_ptr error) {
    // The run let go of its window when it failed: nothing may leave that window
    // counting for a thread that is gone.
    HeldForRun<listerW> hold(window_, mother);
    reading_.reset();
    counted.reset();
    Beep();
    if (!window_)
        return;
    if (!window_->isClosed())
        window_->noOFitems().setText(gfs::countedWord(gfs::state().ftotal, "item", "items") +
                                     xlister::failureEnding(error));
    window_->counting = false;
    window_->threadEnded();
}

namespace {
constexpr std::size_t kOwnItemsPerPart = 256;  // a part also ends after a folder
constexpr std::size_t kPartsAhead = 16;
constexpr int kReaders = 4;
} // namespace

bool xcounter::stopSeen() {
    if (Keyboard::AsyncKeyDown(Keyboard::kEscape))
        stopper = true;
    return stopper;
}

void xcounter::countFolder(const FileItem& folder) {
    // The folder's own items, cut into parts for the readers. The folder is read on a
    // reader thread too: it may hold a million items, and the window must keep its turns.
    struct OwnItems {
        std::vector<std::string> names;
        std::vector<std::size_t> bounds{0};
        bool unreadable = false;
    };
    const std::string root = folder.NativePath();
    std::optional<OwnItems> own;
    const auto readOwn = [&root](std::size_t) {
            OwnItems o;
            const auto f = FileItem::forPath(root);
            const int n = f ? f->Count() : 0;
            o.unreadable = f && f->Unreadable();
            for (int i = 1; i <= n; ++i) {
                const auto item = f->TrueItem(i);
                if (!item)
                    continue;
                o.names.push_back(item->Name());
                if (item->Directory() || o.names.size() - o.bounds.back() >= kOwnItemsPerPart)
                    o.bounds.push_back(o.names.size());
            }
            if (o.bounds.back() != o.names.size())
                o.bounds.push_back(o.names.size());
            return o;
    };
    {
        std::optional<OrderedWork<OwnItems>> reading;
        try {
            reading.emplace(HelperName("vx-count-folder"), 1, 1, 1, readOwn);
        } catch (const std::system_error&) {
            own = readOwn(0);  // the refusal is logged
        }
        while (!own && !(own = reading->next(std::chrono::milliseconds(2)))) {
            if (stopSeen())
                return;
            CooperativeYield();
        }
        topUnreadable_ = own->unreadable;
        if (reading_)
            reading_->folders[0].unreadable = own->unreadable;
    }
    const std::vector<std::string>& names = own->names;
    const std::vector<std::size_t>& bounds = own->bounds;

    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> budget{static_cast<std::int64_t>(maxKeptItems)};
    const auto makePart = [&](std::size_t k) {
        CountedPart part;
        const auto own = FileItem::forPath(root);
        for (std::size_t i = bounds[k]; i < bounds[k + 1] && !stop; ++i)
            diCountFiles(own ? own->TrueChild(names[i]) : std::nullopt, 1, 0, part, stop, budget);
        return part;
    };
    std::optional<OrderedWork<CountedPart>> readers;
    for (const int threads : {kReaders, 1}) {
        try {
            readers.emplace(HelperName("vx-count-read"), bounds.size() - 1, threads, kPartsAhead, makePart);
            break;
        } catch (const std::system_error&) {
            // Logged: fewer readers, then none.
        }
    }
    if (!readers) {
        // No reader thread at all: the parts are counted here, between two of them the
        // window gets its turn.
        for (std::size_t k = 0; k + 1 < bounds.size() && !stopSeen(); ++k) {
            takePart(makePart(k));
            showLiveCount();
            CooperativeYield();
        }
        return;
    }
    struct StopReaders {
        std::atomic<bool>& stop;
        ~StopReaders() { stop = true; }
    } stopReaders{stop};

    while (!readers->finished() && !stopSeen()) {
        if (auto part = readers->next(std::chrono::milliseconds(2))) {
            takePart(std::move(*part));
            continue;
        }
        if (yieldDue())
            showLiveCount();
        CooperativeYield();
    }
}

void xcounter::takePart(CountedPart&& part) {
    if (part.failures > 0 || part.count != static_cast<std::int64_t>(part.items.size())) {
        // What was kept no longer matches the count: the listing reads the tree itself.
        reading_.reset();
    }
    const std::uint32_t base = reading_ ? static_cast<std::uint32_t>(reading_->folders.size()) - 1 : 0;
    if (reading_)
        std::move(part.folders.begin(), part.folders.end(), std::back_inserter(reading_->folders));
    for (std::int64_t i = 0; i < part.count; ++i) {
        if (stopSeen())
            return;
        ++gfs::state().ftotal;
        if (reading_) {
            CountedItems::Item& item = part.items[static_cast<std::size_t>(i)];
            if (item.folder != 0)
                item.folder += base;
            if (item.opens != CountedItems::kNone)
                item.opens += base;
            reading_->items.push_back(std::move(item));
        }
        if (yieldDue())
            showLiveCount();
        CooperativeYield();
    }
    for (int k = 0; k < part.failures; ++k) {
        Beep();
        MsgBox(gfs::failedRunText("Counting the items", part.firstFailure));
    }
}

void xcounter::diCountFiles(const std::optional<FileItem>& item, int depth, std::uint32_t folder, CountedPart& part,
                            const std::atomic<bool>& stop, std::atomic<std::int64_t>& budget) {
    if (!item || stop.load(std::memory_order_relaxed))
        return;
    try {
        ++part.count;
        const bool keep = budget.fetch_sub(1, std::memory_order_relaxed) > 0;
        if (keep)
            part.items.push_back({item->Name(), folder, CountedItems::kNone});
        // The listing neither follows links nor enters virtual file systems, and it
        // stops at its depth bound: the count does the same so that the totals agree.
        if (item->Directory() && depth < xlister::kMaxDepth && !item->VirtualMountPoint()) {
            std::uint32_t inner = 0;
            if (keep) {
                part.folders.push_back({item->NativePath(), depth + 1});
                inner = static_cast<std::uint32_t>(part.folders.size());
                part.items.back().opens = inner;
            }
            const int n = item->Count();
            if (inner != 0 && item->Unreadable())
                part.folders[inner - 1].unreadable = true;
            for (int i = 1; i <= n && !stop.load(std::memory_order_relaxed); ++i)
                diCountFiles(item->TrueItem(i), depth + 1, inner, part, stop, budget);
        }
    } catch (...) {
        logFailure("xcounter::diCountFiles");
        if (part.failures++ == 0)
            part.firstFailure = std::current_exception();
    }
}

void xcounter::showLiveCount() {
    // The live text is written just before each switch to the event loop: nothing can
    // show it in between, so writing it per item would only cost time.
    if (window_ && !window_->isClosed())
        window_->noOFitems().setText(
            replaceFirst(gfs::countForm(static_cast<double>(gfs::state().ftotal), txt_youaddxitem(), txt_youaddxitems()),
                         "XXXNUMBERXXX", std::to_string(gfs::state().ftotal)));
}

} // namespace vx
