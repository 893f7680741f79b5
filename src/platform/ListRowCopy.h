#pragma once
// Some rows of a list, taken for work on a selection of any size that goes on over many
// turns of the event loop while the list may change meanwhile (a sort, a refill).
//
// Taking it (ListBox::CopySelectedRows) notes which rows were selected by where each
// row's record lies in the list's storage: a row keeps that place through every sort
// until it is removed, and noting a million of them is one copy of a few megabytes, never
// a walk through the view. The values of the cells asked for (texts or hidden values)
// and each row's picture are read from those same rows afterwards, a stretch at a time
// (ListBox::CopyRowValues), so that no turn of the event loop waits for a million rows;
// a value equal to the same value of the row read before (the folder path every row of a
// folder listing holds) is stored once. ListBox::RemoveCopiedRows finds the rows again
// wherever sorts have moved them.
//
// A copy knows its list by an identity that list alone holds, never by its address: once
// the list has gone, every list refuses the copy, a list made later in the same memory
// included (ListBox::IsSourceOf), and a place outside the list's storage is never read.
// Nor is a copy ever left with rows that can no longer be read: a list that is about to
// lose rows (a removal, an emptying, its end) first reads whole the copies taken from it
// that are still being read, so that a selection taken is a selection kept.

#include "platform/Memory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vx {

class ListBox;
class ListModel;
class Picture;

class ListRowCopy {
public:
    // A cell's text, or with `hidden` its hidden value.
    struct Part {
        int column = 0;
        bool hidden = false;
    };

    ListRowCopy() = default;
    // One copy, one reader: its values are written by its list alone, and a list that is
    // about to lose rows finishes the copies it still owes wherever they have moved.
    ListRowCopy(ListRowCopy&&) noexcept = default;
    ListRowCopy& operator=(ListRowCopy&&) noexcept = default;
    ListRowCopy(const ListRowCopy&) = delete;
    ListRowCopy& operator=(const ListRowCopy&) = delete;

    // How many rows were taken, and how many of them have their values read so far (the
    // first copied() of them, in the list's order at the time the copy was taken).
    std::size_t size() const { return d_ ? d_->places.size() : 0; }
    bool empty() const { return size() == 0; }
    std::size_t copied() const { return d_ ? d_->pictures.size() : 0; }
    // The i-th row's value of the k-th part asked for; i below copied().
    std::string_view part(std::size_t i, std::size_t k) const {
        const Span s = d_->spans[i * d_->parts.size() + k];
        return std::string_view(d_->bytes.data() + s.offset, s.length);
    }
    // The i-th row's picture, for identity comparisons only: the copy does not keep it
    // alive (named pictures live as long as the program). i below copied().
    const Picture* picture(std::size_t i) const { return d_->pictures[i]; }

    // From now on no list writes into the copy: the rows not read yet stay unread. For a
    // copy that another thread is about to read.
    void stopReading() {
        if (d_)
            d_->reading = false;
    }

private:
    friend class ListBox;    // takes the copy and finds its rows again
    friend class ListModel;  // reads the rows' storage into it

    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    // The arrays are large memory: megabytes at a million rows, which taken from the
    // heap would cost a page fault for every 4 KB first written.
    template <class T>
    using Array = std::vector<T, LargeAllocator<T>>;

    // Where the values live, so that the list can still reach them when the copy has
    // been moved (its list keeps it weakly until every row is read).
    struct Data {
        // The list the copy was taken from, by an identity that list alone holds: a list
        // made later where a closed one lay in memory is never taken for it.
        std::weak_ptr<const void> source;
        // The list's count of removals when the copy was taken: while it stays the same,
        // every place still holds the row it held then.
        std::uint64_t removals = 0;
        bool reading = true;  // until stopReading
        std::vector<Part> parts;
        // Where each row's record lay in the list's storage, in the list's order at the time.
        Array<std::uint32_t> places;
        Array<const Picture*> pictures;  // of the rows read so far
        Array<Span> spans;               // copied() * parts.size(), row by row
        Array<char> bytes;               // the values the spans point into
        std::vector<Span> last;          // per part, the value of the row read last
    };
    std::shared_ptr<Data> d_ = std::make_shared<Data>();
};

} // namespace vx
