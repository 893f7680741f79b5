#pragma once
// The search thread of one search tab. The tab page builder fills its fields and calls
// Run; the run checks the two busy flags, writes "Searching ..." with the mode sign and
// the search text into the tab's status field, shows the stop button, runs the search
// pass over every searched catalogue (gadget), then, in a Basic search with the
// desktop-search option on, the tab's own locate query, hides the stop button and
// writes "Found N items" ("Search failed: " and the first catalogue's error when every
// catalogue failed and no row was found).

#include "engines/EngineRows.h"
#include "platform/Picture.h"
#include "platform/Thread.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vx {

class Date;
class EngineOwner;
class FileItem;
class LocateQuery;
class tablistbox;

// The search mode as the mode button's picture shows it (both looks of each mode).
enum class SearchMode { None, Basic, FilesOnly, FoldersOnly, Advanced };
SearchMode searchModeOfPicture(const PicturePtr& picture);
// The case button shows a case-sensitive picture (either look).
bool caseSensitivePicture(const PicturePtr& picture);
// The short sign of the status line: "-b", "_f", "d", "a", "" ... (see the table of
// signs: the case part only while the window is visible; Advanced is always "a").
std::string searchModeSign(bool windowVisible, const PicturePtr& caser, const PicturePtr& mode);

// What a search tab says when it was not searched because a database job (a listing,
// an export, an import, a deletion, a database function, another search) was running.
inline constexpr const char* kCataloguesBusyText =
    "Not searched: the catalogues are busy with another job. Search again when it has ended.";

class searchRobot : public Thread {
public:
    // The search condition that follows "SELECT * FROM paths WHERE ".
    std::string phrase;
    // The window that owns the tab; held for the length of the run.
    std::weak_ptr<EngineOwner> tWin;
    // Stop request: set by the tab's stop button and close box; read once per row.
    bool stop = false;
    // The tab id (not read by the thread).
    std::string tTab;
    // The tab's list; the window keeps it (and its page) until the thread has ended.
    tablistbox* tListbox = nullptr;
    // The tab's own desktop-search query, built with the tab's phrase; none: no
    // desktop-search pass.
    std::shared_ptr<LocateQuery> myspotlightquery;
    // The phrase was built from a Basic, Files-only or Folders-only text in
    // case-sensitive mode, so LIKE must tell letter case apart. Unset: taken from the
    // search bar as the run reads it.
    std::optional<bool> caseSensitiveLike;
    // The phrase compares names with typed text (Basic, Files only, Folders only): LIKE
    // then compares the names in composed form, whatever normalisation they are stored
    // in. Unset: taken from the search bar as the run reads it.
    std::optional<bool> namePhrase;

    // The search pass over every searched catalogue. Returns normally in every case; a
    // catalogue that fails is told and the next one searched.
    virtual void gadget();

protected:
    void Event_Run() override;
    // A run that failed outside its per-catalogue handling ends the tab's search as a
    // normal end would, less the count: not searching, the stop button hidden, and the
    // status telling that the search failed and why. The rows found so far stay.
    void Failed(std::exception_ptr error) override;
    const char* threadName() const override { return "searchRobot"; }

private:
    bool ownerGone() const;
    bool stopRequested() const { return stop || ownerGone(); }
    // Adds one catalogue's hits. Its failure, "name: the database's message", when its
    // hits could not all be read (reported to the error window already); none after a
    // stop.
    std::optional<std::string> searchCatalogue(std::size_t index, const FileItem& file, Date& scratch);
    void spotlightPass();

    std::shared_ptr<EngineOwner> owner_;
    bool likeCaseSensitive_ = false;
    bool composedLike_ = false;
    // The first catalogue's failure when the last pass found every catalogue failing.
    std::optional<std::string> everyCatalogueFailed_;
};

} // namespace vx
