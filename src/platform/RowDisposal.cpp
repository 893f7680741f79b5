#include "platform/RowDisposal_p.h"

#include "platform/Memory.h"

#include <QCoreApplication>

#include <new>
#include <unordered_set>

namespace vx {

namespace {
// From this many rows on, the rows' end gives the free heap back to the system (the rows
// of a smaller list leave too little for the cost of returning it) and runs on a thread
// of its own.
constexpr std::size_t kLargeList = std::size_t(1) << 16;
} // namespace

bool RowRemains::large() const { return store.size() >= kLargeList; }

RowRemains::~RowRemains() {
    const bool trim = large();
    store.clear();
    arena.release();
    Places().swap(order);
    Places().swap(freePlaces);
    if (sortMemory) {
        sortMemory->release();
        sortMemory.reset();
    }
    if (trim)
        releaseFreeMemory();
}

void endRows(RowRemains&& remains) noexcept {
    QCoreApplication* application = QCoreApplication::instance();
    if (!remains.large() || !application || QCoreApplication::closingDown())
        return;  // `remains` ends with the caller's statement
    try {
        new RowDisposal(std::move(remains));  // the application's child: it goes once its thread is done
    } catch (...) {
        // For lack of memory `remains` was not taken over (or has ended): it ends with
        // the caller's statement.
    }
}

void finishEndingRows() {
    if (QCoreApplication* application = QCoreApplication::instance())
        for (QObject* child : QObjectList(application->children()))
            if (auto* disposal = dynamic_cast<RowDisposal*>(child))
                delete disposal;  // waits for its thread
}

RowDisposal::RowDisposal(RowRemains&& remains)
    : QObject(QCoreApplication::instance()), remains_(std::make_unique<RowRemains>(std::move(remains))),
      worker_("vx-rows-end", [this] { run(); }, [this] {
          remains_.reset();  // no thread: the rows end here, at once
          deleteLater();
      }) {}

RowDisposal::~RowDisposal() {
    worker_.join();
    remains_.reset();  // what a failed thread left
    pictures_.clear();
}

void RowDisposal::run() noexcept {
    try {
        // The pictures first: the last reference to each stays for the window's thread.
        std::unordered_set<const Picture*> kept;
        const Picture* last = nullptr;
        RowStore& store = remains_->store;
        for (std::size_t i = 0; i < store.size(); ++i) {
            PicturePtr& picture = store[i].picture;
            if (!picture)
                continue;
            if (picture.get() != last && kept.insert(picture.get()).second) {
                last = picture.get();
                pictures_.push_back(std::move(picture));
            } else {
                last = picture.get();
                picture.reset();  // another reference is kept
            }
        }
        remains_.reset();
    } catch (...) {
        // The rest ends on the window's thread, with this object.
    }
    deleteLater();
}

} // namespace vx
