// The list's work on many rows at once: noting a selection of any size by the places
// of its rows' records, reading their values a stretch at a time, and removing any
// number of rows in one pass over the rows.

#include "platform/ListModel_p.h"

#include "platform/Exceptions.h"
#include "platform/Failure.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vx {

namespace {

// How far ahead of the row being read its record and its texts are asked for: the rows
// of a sorted list lie in memory in another order than the list's, and each would
// otherwise cost a wait for memory.
constexpr std::size_t kRecordAhead = 16;
constexpr std::size_t kTextsAhead = 8;

} // namespace

void ListModel::watchRemovals() const {
    if (watchingRemovals_)
        return;
    // Removals and emptyings, never sorts: a sort moves rows, never their records.
    auto* self = const_cast<ListModel*>(this);
    connect(self, &QAbstractItemModel::rowsAboutToBeRemoved, self, [this] { ++removals_; });
    connect(self, &QAbstractItemModel::modelAboutToBeReset, self, [this] { ++removals_; });
    watchingRemovals_ = true;
}

void ListModel::copyRowPlaces(const std::vector<std::pair<int, int>>& spans, ListRowCopy& copy) const {
    watchRemovals();
    std::size_t n = 0;
    for (const auto& [first, last] : spans) {
        if (first < 0 || last >= count() || first > last)
            throw OutOfBoundsException("list rows " + std::to_string(first) + " to " + std::to_string(last));
        n += std::size_t(last - first + 1);
    }
    ListRowCopy::Data& d = *copy.d_;
    d.source = identity_;
    d.removals = removals_;
    d.places.resize(n);
    auto to = d.places.begin();
    for (const auto& [first, last] : spans)
        to = std::copy(slots_.begin() + first, slots_.begin() + last + 1, to);
    d.pictures.clear();
    d.spans.clear();
    d.bytes.clear();
    d.last.assign(d.parts.size(), ListRowCopy::Span{});
    std::erase_if(reading_, [](const auto& c) { return c.expired(); });
    if (n > 0)
        reading_.push_back(copy.d_);
}

bool ListModel::copyRowValues(ListRowCopy& copy, std::size_t count) const {
    return copy.d_ && readCopy(*copy.d_, count);
}

void ListModel::finishCopies() const {
    for (const auto& weak : std::exchange(reading_, {})) {
        const std::shared_ptr<ListRowCopy::Data> copy = weak.lock();
        if (!copy)
            continue;
        try {
            readCopy(*copy, copy->places.size());
        } catch (const std::exception&) {
            // For lack of memory, say: the copy keeps the rows read so far.
            logFailure("reading the rest of a row copy");
        }
    }
}

bool ListModel::readCopy(ListRowCopy::Data& copy, std::size_t count) const {
    if (!copy.reading || !tookCopy(copy) || copy.removals != removals_)
        return false;
    const std::size_t places = store_.size();
    const std::size_t parts = copy.parts.size();
    const std::size_t from = copy.pictures.size(), to = std::min(copy.places.size(), from + count);
    if (from == to)
        return true;
    if (from == 0) {
        // Room for all the values as a sample of the rows suggests: what is not written is
        // never given pages, so a generous guess costs nothing.
        const std::size_t n = copy.places.size(), samples = std::min<std::size_t>(n, 64);
        std::size_t sampled = 0;
        for (std::size_t s = 0; s < samples; ++s) {
            if (copy.places[s * n / samples] >= places)
                return false;
            const ListRow& r = store_[copy.places[s * n / samples]];
            for (const ListRowCopy::Part part : copy.parts)
                sampled += (part.hidden ? r.texts.tag(part.column) : r.texts.text(part.column)).size();
        }
        copy.bytes.reserve(sampled * n / samples / 4 * 5 + (std::size_t(1) << 16));
        copy.pictures.reserve(n);
        copy.spans.reserve(n * parts);
    }
    // The row still being filled keeps its values aside until it is sealed.
    const uint32_t stagedPlace = staged_ >= 0 ? slots_[std::size_t(staged_)] : UINT32_MAX;
    for (std::size_t i = from; i < to; ++i) {
        // Each place is tested before anything reads it, the rows asked for ahead included.
        if (i + kRecordAhead < to && copy.places[i + kRecordAhead] < places)
            __builtin_prefetch(&store_[copy.places[i + kRecordAhead]]);
        if (i + kTextsAhead < to && copy.places[i + kTextsAhead] < places)
            store_[copy.places[i + kTextsAhead]].texts.prefetch();
        const uint32_t place = copy.places[i];
        if (place >= places)
            return false;
        const ListRow& r = store_[place];
        copy.pictures.push_back(r.picture.get());
        for (std::size_t k = 0; k < parts; ++k) {
            const ListRowCopy::Part part = copy.parts[k];
            const std::size_t slot = 2 * std::size_t(part.column) + (part.hidden ? 1 : 0);
            const std::string_view v = place == stagedPlace ? staged(slot)
                                        : part.hidden       ? r.texts.tag(part.column)
                                                            : r.texts.text(part.column);
            ListRowCopy::Span& last = copy.last[k];
            if (i > 0 && v == std::string_view(copy.bytes.data() + last.offset, last.length)) {
                copy.spans.push_back(last);
                continue;
            }
            if (copy.bytes.size() + v.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("list rows too large to copy");
            last = {std::uint32_t(copy.bytes.size()), std::uint32_t(v.size())};
            copy.bytes.insert(copy.bytes.end(), v.begin(), v.end());
            copy.spans.push_back(last);
        }
    }
    return true;
}

std::size_t ListModel::markCopiedPlaces(const ListRowCopy& copy, const std::vector<bool>& which,
                                        std::vector<bool>& drop) const {
    if (!tookCopy(copy))
        return 0;
    const ListRowCopy::Data& d = *copy.d_;
    const std::size_t n = std::min(copy.size(), which.size());
    std::size_t marked = 0;
    if (d.removals == removals_) {
        // Nothing was removed since the copy was taken: every place still holds its row.
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t place = d.places[i];
            if (which[i] && place < drop.size() && !drop[place]) {
                drop[place] = true;
                ++marked;
            }
        }
        return marked;
    }
    // Rows were removed since, and their places may hold rows added later: a row counts
    // only where its place is in use and it reads as it was copied.
    std::vector<bool> used(store_.size(), false);
    for (const uint32_t place : slots_)
        used[place] = true;
    const uint32_t stagedPlace = staged_ >= 0 ? slots_[std::size_t(staged_)] : UINT32_MAX;
    for (std::size_t i = 0; i < n && i < copy.copied(); ++i) {
        const uint32_t place = d.places[i];
        if (!which[i] || place >= drop.size() || place >= used.size() || !used[place] || drop[place] || place == stagedPlace)
            continue;
        const ListRow& r = store_[place];
        bool same = r.picture.get() == d.pictures[i];
        for (std::size_t k = 0; k < d.parts.size() && same; ++k) {
            const ListRowCopy::Part part = d.parts[k];
            same = (part.hidden ? r.texts.tag(part.column) : r.texts.text(part.column)) == copy.part(i, k);
        }
        if (same) {
            drop[place] = true;
            ++marked;
        }
    }
    return marked;
}

void ListModel::removePlaces(const std::vector<bool>& drop, std::vector<std::pair<int, int>>& spans, int& current,
                             int& top) {
    publish();
    const std::size_t n = slots_.size();
    std::size_t gone = 0;
    for (std::size_t r = 0; r < n; ++r)
        gone += slots_[r] < drop.size() && drop[slots_[r]];
    if (gone == 0)
        return;
    finishCopies();
    // Room for the freed places first, so that nothing below can fail; a large stretch,
    // so that it lies in huge pages rather than costing a fault per 4 KB.
    std::size_t room = freeSlots_.size() + gone;
    if (gone >= (std::size_t(1) << 16))
        room = std::max(room, std::size_t(1) << 20);
    freeSlots_.reserve(room);
    forgetHints();
    ++edits_;
    beginResetModel();
    // One pass over the rows: the rows left close up, and the given rows learn their new
    // indexes (the rows left before them).
    std::size_t kept = 0, span = 0;
    std::vector<std::pair<int, int>> newSpans;
    int newFirst = -1, newCurrent = -1, newTop = -1;
    for (std::size_t r = 0; r < n; ++r) {
        if (span < spans.size() && int(r) == spans[span].first)
            newFirst = int(kept);
        if (int(r) == current)
            newCurrent = int(kept);
        if (int(r) == top)
            newTop = int(kept);
        const uint32_t place = slots_[r];
        if (!(place < drop.size() && drop[place]))
            slots_[kept++] = place;
        if (span < spans.size() && int(r) == spans[span].second) {
            if (int(kept) - 1 >= newFirst)
                newSpans.emplace_back(newFirst, int(kept) - 1);
            ++span;
        }
    }
    slots_.resize(kept);
    // The removed rows' records, in the order they lie in memory.
    const std::size_t stored = store_.size();
    for (std::size_t place = 0; place < stored && place < drop.size(); ++place) {
        if (drop[place]) {
            store_[place] = ListRow();
            freeSlots_.push_back(uint32_t(place));
        }
    }
    published_ = int(kept);
    endResetModel();
    const int last = int(kept) - 1;
    spans = std::move(newSpans);
    current = current < 0 || kept == 0 ? -1 : std::min(newCurrent, last);
    top = top < 0 || kept == 0 ? -1 : std::min(newTop, last);
}

} // namespace vx
