#pragma once
// The import thread: reads one XML interchange file line by line and stores every
// `drecord` line as a `disks` row and every `record` line as a `paths` row of one
// catalogue.
//
// Promises:
// - Only the columns the target catalogue has are written, every value bound; the
//   counts shown are of the file's rows the catalogue stored (a disk row made for
//   records whose disk the file lacks is told by the warning instead), also after a stop
//   or a failure.
// - When the target already holds disks, each disk of the file gets a fresh number
//   (above every number in use) and its records follow it; into an empty catalogue the
//   file's numbers are kept, each while no disk has it (a listing at the same moment may
//   have taken it), and a disk whose number was taken gets a fresh one.
// - Every record stored lies on a disk row, and no disk row the run writes is left
//   without records unless the file's disk has none and the whole file was read: a
//   disk's row is written with its first record, in the same transaction (its line's
//   values kept until then), and its line fills the row in when it comes later; the
//   rows of the file's disks that got no record are written once the whole file is read,
//   all in one transaction, so that a stop, a failure or a kill keeps none of them. The
//   records of a disk whose line never comes keep the row made for them (named
//   txt_missingdisk), and the end's warning counts them. That row is a disk as a
//   listing's is: the divider its records' paths use, and as its path the folder all of
//   them lie under, so that it opens to them and is deleted with them.
// - Each disk's number is taken and its row written under the write lock, inside the
//   open transaction (CatalogueWriter::newDisk), so that a listing or another import into
//   the catalogue at the same moment never takes the same number. A catalogue that
//   another program holds for a moment is waited out (30 s), at the connection too; Stop
//   ends the wait.
// - The file's disk numbers are read as the 64-bit numbers they are; a line whose disk
//   number lies beyond that range could not be read (brought into range it would name
//   another disk). With no number left above the catalogue's highest, the import fails
//   and says so (gfs::txt_nodisknumber).
// - `dname`, `dd` and `dpath` are stored unescaped, as the catalogue keeps them; the
//   other texts keep the stored-text escaping the file carries.
// - Each new disk's label is its name (the file carries no label).
// - Rows go into one open transaction committed before each switch to the event loop,
//   on stop, on failure and at the end: a stop or a failure keeps every record read so
//   far (and its disk's row), unless the catalogue took back the open transaction
//   itself (a full disk): rowCount is then set back to what the last commit stored. The
//   rows of the disks without records are the exception (above): their transaction
//   stays open over its switches and over a wait for a busy catalogue.
// - One line is held in memory at a time, and at most kMaxLine bytes of it; the rest
//   of a longer line is read through with turns for the other threads, as rows are.
//   Besides it, the values of each disk line whose disk has no row yet are kept, and its
//   texts let go as that row is written.
// - Every way the run ends clears the database-busy flag; a file or a catalogue that
//   cannot be used beeps and shows a message, never the finish text. A catalogue that
//   lacks a table or column the rows need is refused before anything is written.
//
// A line whose trimmed text begins with "<database" but is not this format's version
// line switches the reader to the old format (see oldFormatName) until a version line
// comes; a message box shows that line, and "ok" when the import has ended.

#include "platform/BusyFlag.h"
#include "platform/FileItem.h"
#include "platform/SqlDatabase.h"
#include "platform/Thread.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vx {

class porterProgrW;
namespace gfs {
class CatalogueWriter;
}
namespace porter {
struct ElementValues;
}

class imPorter : public Thread {
public:
    imPorter();
    ~imPorter() override;

    // Set by the window before Run.
    std::optional<FileItem> inputFile;    // the XML interchange file
    std::optional<FileItem> piXdatabase;  // the catalogue that receives the rows
    // The window that shows the progress; none in tests and benchmarks.
    std::weak_ptr<class porterProgrW> mother;

    // Stop request: the window sets it; the run tests it once per line.
    bool stopper = false;
    std::unique_ptr<SqlDatabase> xpdb;
    // Rows the catalogue stored.
    std::int32_t rowCount = 0;
    // The run read the whole file and showed the finish text.
    bool completed = false;

    // Longest line kept; the rest of a longer line is dropped and the line not read.
    static constexpr std::size_t kMaxLine = 1 << 20;

    // Reads one line: a record is stored with its disk's row when it is the disk's
    // first, a disk's line is kept until then (or fills in the row its records were
    // given). Counts in rowCount the rows of the file stored. True when the line was a
    // row read as one.
    bool robot(std::string_view line);

    // Name and item type of a `record` of the old format, from its `name` value, whose
    // escape tokens ("::/AP/::" and the others) count as plain characters here: a
    // value holding "::" is a folder whose name is made of the parts before the first
    // ":" and after the second one; a value holding "\:" is a folder whose name is the
    // part before "\:" and the part after it up to the next ":"; two parts that differ
    // are joined by "::/::", equal parts give one. Any other value is a file of that name.
    static std::pair<std::string, std::int32_t> oldFormatName(std::string_view value);

    static std::string txt_recordsimported();  // "records imported"
    static std::string txt_recordimported();   // "record imported" (a count of one)
    static std::string txt_cannotread();       // "The file couldn't be read"
    static std::string txt_nodata();           // "The file holds no catalogue data"
    static std::string txt_badlines();         // "XXXNUMBERXXX lines could not be read and were passed over"
    static std::string txt_badline();          // the same for a count of one
    static std::string txt_truncated();        // "The file ends before its closing line: it may be incomplete"
    // "XXXNUMBERXXX records belong to no disk of the file: each of their disk numbers was
    // given a disk of its own"
    static std::string txt_orphans();
    static std::string txt_orphan();           // the same for a count of one
    // The name and label of the disk row given to records whose disk the file lacks:
    // "Disk XXXNUMBERXXX (missing from the imported file)", the number the file gave.
    static std::string txt_missingdisk();
    // "125 records imported"; "Finished - 125 records imported".
    static std::string progressText(std::int64_t rows);
    static std::string finishText(std::int64_t rows);

protected:
    void Event_Run() override;
    void Failed(std::exception_ptr error) override;
    const char* threadName() const override { return "imPorter"; }

private:
    // A target without a column that the rows of the file fill (a fixed `paths` column,
    // any `disks` column) would take them without it: it is refused, in the database's
    // words, before anything is written. False when refused.
    bool targetHasEveryColumn();
    bool prepareTarget();
    // The values of a drecord line, unescaped as `disks` keeps them.
    struct DiskValues {
        std::string dname, dd, dpath;
        std::int32_t dtype = 0;
    };
    // A drecord line kept until its disk's row is written, its texts in one block of their
    // own that goes as the row is written. A file that lists all its disks before their
    // records, as the export writes it, has every one of them kept at once: a million of
    // them, so each holds no more than its number, its type, its texts and their lengths.
    class KeptLine {
    public:
        KeptLine(std::int64_t fileNumber, const DiskValues& values);
        std::int64_t fileNumber() const { return fileNumber_; }
        DiskValues values() const;
        bool written() const { return !text_; }
        void letGo() { text_.reset(); }

    private:
        std::int64_t fileNumber_;
        std::int32_t dtype_;
        std::uint32_t nameSize_, ddSize_, pathSize_;  // a line is at most kMaxLine long
        std::unique_ptr<char[]> text_;                // dname, dd and dpath; none once written
    };
    // What a disk made for records whose line has not come holds as its path: the folder
    // (stored-text escaping) that each of its records so far lies under, and its divider.
    struct MadeRoot {
        std::int64_t number = 0;  // the catalogue's
        char divider = '/';
        std::string root;
    };

    bool storeDisk(const porter::ElementValues& v, std::int64_t fileNumber);
    bool storeRecord(const porter::ElementValues& v, std::int64_t fileNumber);
    // The catalogue's number for a disk number of the file, writing the disk's row when
    // it has none yet (`made` then says so); the record at `ppath` is to be stored under
    // it. None after a stop or a failure.
    std::optional<std::int64_t> diskNumber(std::int64_t fileNumber, std::string_view ppath, bool& made);
    // A made disk's path widened to the folder that `ppath` lies under too.
    bool widenMadeRoot(MadeRoot& made, std::string_view ppath);
    // The `disks` columns of a disk line the target has, its number left out.
    DatabaseRecord diskRecord(const DiskValues& line) const;
    // Writes `disk` as a new disk under the number the file gave it or a fresh one, and
    // maps the file's number to it unless that is mapped already; none after a stop or a
    // failure (`tell`: the failure is told and ends the run).
    std::optional<std::int64_t> newDisk(std::int64_t fileNumber, DatabaseRecord disk, bool tell = true);
    // Lets go of the lines at the front of kept_ whose rows are written, up to the first
    // whose row is not.
    void dropWrittenLines();
    // Takes back the row of the disk `number` written for a record the catalogue then
    // refused; `counted` when it is a row of the file.
    void takeBackDisk(std::int64_t number, bool counted);
    // Once the whole file is read: the rows of its disks that got no record, all or none.
    void storeDisksWithoutRecords();
    void step();
    void showProgress();
    // Commits every row written so far; true when the catalogue took them.
    bool commitAll();
    // Ends the run as failed: keeps what can be kept (committing first unless the
    // failure was a commit), beeps and shows `message` with the rows stored.
    void fail(const std::string& message, bool commitFirst = true);
    void end();
    std::shared_ptr<class porterProgrW> window() const;

    bool staraverzia = false;  // old format
    std::unique_ptr<gfs::CatalogueWriter> writer_;
    DatabaseRecord record_;
    // Which columns the target has: `disks` by drecord attribute, `paths` by record
    // attribute.
    std::array<bool, 5> diskColumns_{};
    std::array<bool, 10> pathColumns_{};
    bool diskLabel_ = false;  // the target's `disks` has `dlabel`
    // Fresh numbers for the file's disks when the target already had disks.
    bool renumber_ = false;
    // Above every number given so far and every number of the target's `paths` when the
    // run started; the next number for records of a disk the file does not carry.
    std::int64_t nextDisk_ = 1;
    // The catalogue's number of each disk number of the file.
    std::map<std::int64_t, std::int64_t> diskMap_;
    // The disk numbers the file's drecord lines gave, each with the place (keptFront_ and
    // on) of its first line in kept_ while that line's row is not written, else kNotKept.
    static constexpr std::uint64_t kNotKept = UINT64_MAX;
    std::unordered_map<std::int64_t, std::uint64_t> fileDisks_;
    // Records stored under each disk number of the file whose line has not come.
    std::map<std::int64_t, std::int64_t> waiting_;
    // The file's disk lines in file order from the first whose row is not written (written
    // ones after it hold no text); keptFront_: how many lines went before it.
    std::deque<KeptLine> kept_;
    std::uint64_t keptFront_ = 0;
    // The disks made for records whose line has not come, by the file's number.
    std::unordered_map<std::int64_t, MadeRoot> madeRoots_;
    bool sawDatabase_ = false;
    bool sawEnd_ = false;
    std::int32_t committedRows_ = 0;  // rowCount at the last commit that stored rows (writer_->committed)
    BusyFlag::Share busy_;  // the run's share of the database-busy flag, let go by end()
    std::int64_t badLines_ = 0;
    bool failed_ = false;
};

} // namespace vx
