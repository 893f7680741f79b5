#pragma once
// Platform-internal: where a list's rows go when the list is emptied or closed.
//
// Ending a million rows (each record, the blocks of texts that were edited, the chunks of
// records and texts, then handing the free heap back to the system) held the window's
// thread for a tenth of a second and more, a third of a second on a busy machine, at the
// close of a large tab. A list hands its storage over whole, in a few moves, and a list
// of many rows has it ended on a thread of its own while the windows go on.

#include "platform/HelperThread.h"
#include "platform/ListModel_p.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vx {

// What a list's rows leave when they go: every record (texts' blocks, pictures), the
// arena that holds their texts, the row order and the free places, and, when the list
// itself goes, its share of the sorts' kept working memory.
struct RowRemains {
    using Places = std::vector<uint32_t, LargeAllocator<uint32_t>>;
    RowRemains(RowStore&& rows, BlockArena&& texts, Places&& rowOrder, Places&& free) noexcept
        : store(std::move(rows)), arena(std::move(texts)), order(std::move(rowOrder)), freePlaces(std::move(free)) {}
    RowRemains(RowRemains&&) noexcept = default;
    RowRemains& operator=(RowRemains&&) = delete;

    RowStore store;
    BlockArena arena;
    Places order;       // the list's row order (places in store)
    Places freePlaces;  // places of removed rows
    std::shared_ptr<LargeMemoryPool> sortMemory;  // null but for a list that goes

    // Ends the records before the arena their texts lie in and gives the sorts' free
    // blocks back; the rows of a large list leave much free heap behind, which the C
    // library would otherwise keep for the rest of the session: it goes back to the
    // system last.
    ~RowRemains();
    bool large() const;
};

// Ends `remains`: at once for a short list; for a long one on a thread of its own
// (RowDisposal), or at once where no thread can be started or the program is closing.
// Never throws.
void endRows(RowRemains&& remains) noexcept;

// Waits until every list's rows handed to a thread have been ended (tests read the
// process's memory after).
void finishEndingRows();

// Ends the rows of one large list on a thread of its own, started by its constructor.
// The rows' pictures are drawn by the windows and must go on the window's thread: the
// thread lets go of all but one reference to each picture and leaves those to this
// object, which lives on that thread, a child of the application, and goes once the
// thread is done (or with the application, which waits for it). Should the thread fail
// (for lack of memory to note a picture), what is left ends here, on that thread.
class RowDisposal : public QObject {
public:
    // Takes `remains` over and starts the thread; where none can start, the rows end
    // here, at once, and the object goes at the event loop's next turn. Throws
    // std::bad_alloc before taking them over.
    explicit RowDisposal(RowRemains&& remains);
    ~RowDisposal() override;
    RowDisposal(const RowDisposal&) = delete;
    RowDisposal& operator=(const RowDisposal&) = delete;

private:
    void run() noexcept;

    std::unique_ptr<RowRemains> remains_;     // what the thread ends; null once it has
    std::vector<PicturePtr> pictures_;        // one reference to each picture the rows held
    HelperThread worker_;                     // started last
};

} // namespace vx
