#include "porter/imPorter.h"

#include "app/App.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Localized.h"
#include "porter/InterchangeFile.h"
#include "porter/porterProgrW.h"
#include "store/CatalogueFile.h"
#include "store/CatalogueWriter.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace vx {

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// Empty or blank values are stored as one blank.
std::string textValue(std::string_view v) { return blank(v) ? std::string(" ") : std::string(v); }

// The form that fits `n`, with `n` put in.
std::string withNumber(const std::string& one, const std::string& many, std::int64_t n) {
    return gfs::replaceAll(gfs::countForm(static_cast<double>(n), one, many), "XXXNUMBERXXX", std::to_string(n));
}

// Path dividers: "/", "\\" and ":" (a disk's `dd`).
bool isDivider(char c) { return c == '/' || c == '\\' || c == ':'; }

// The divider a stored path uses: the one it ends with (a folder's path ends with its
// divider), else the last one in it; `fallback` when it holds none. `masked` is the path
// with its escape tokens masked, since they hold ":" and "/" themselves.
char dividerOf(std::string_view masked, char fallback) {
    if (!masked.empty() && isDivider(masked.back()))
        return masked.back();
    const std::size_t at = masked.find_last_of("/\\:");
    return at == std::string_view::npos ? fallback : masked[at];
}

// The folder that a record at `ppath` (a stored path) lies in, through its divider: the
// path itself when it holds no divider, the divider alone when it is blank as well.
std::string folderOf(std::string_view ppath, std::string_view masked, char divider) {
    const std::size_t cut = masked.find_last_of(divider);
    if (cut != std::string_view::npos)
        return std::string(ppath.substr(0, cut + 1));
    return blank(ppath) ? std::string(1, divider) : std::string(ppath);
}

// Why the catalogue made no new disk: no number left above its highest has no database
// error to tell.
std::string newDiskRefusal(const gfs::CatalogueWriter& writer, const SqlDatabase& db) {
    return writer.noNumberLeft() ? gfs::txt_nodisknumber() : db.ErrorMessage();
}

// The highest whole number of a one-column query; 0 when it gave none.
std::int64_t maxOf(SqlDatabase& db, const std::string& sql) {
    auto rs = db.SQLSelect(sql);
    return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : 0;
}

} // namespace

imPorter::imPorter() = default;
imPorter::~imPorter() = default;

std::string imPorter::txt_recordsimported() { return localized("imPorter.txt_recordsimported", "records imported"); }
std::string imPorter::txt_recordimported() { return localized("imPorter.txt_recordimported", "record imported"); }
std::string imPorter::txt_cannotread() { return localized("imPorter.txt_cannotread", "The file couldn't be read"); }
std::string imPorter::txt_nodata() { return localized("imPorter.txt_nodata", "The file holds no catalogue data"); }
std::string imPorter::txt_badlines() {
    return localized("imPorter.txt_badlines", "XXXNUMBERXXX lines could not be read and were passed over");
}
std::string imPorter::txt_badline() {
    return localized("imPorter.txt_badline", "XXXNUMBERXXX line could not be read and was passed over");
}
std::string imPorter::txt_truncated() {
    return localized("imPorter.txt_truncated", "The file ends before its closing line: it may be incomplete");
}
std::string imPorter::txt_orphans() {
    return localized("imPorter.txt_orphans", "XXXNUMBERXXX records belong to no disk of the file: each of their "
                                             "disk numbers was given a disk of its own");
}
std::string imPorter::txt_orphan() {
    return localized("imPorter.txt_orphan",
                     "XXXNUMBERXXX record belongs to no disk of the file: its disk number was given a disk of its own");
}
std::string imPorter::txt_missingdisk() {
    return localized("imPorter.txt_missingdisk", "Disk XXXNUMBERXXX (missing from the imported file)");
}

std::string imPorter::progressText(std::int64_t rows) {
    return std::to_string(rows) + " " + gfs::countForm(static_cast<double>(rows), txt_recordimported(), txt_recordsimported());
}
std::string imPorter::finishText(std::int64_t rows) { return gfs::txt_finished() + " - " + progressText(rows); }

std::shared_ptr<class porterProgrW> imPorter::window() const {
    auto w = mother.lock();
    return w && !w->isClosed() ? w : nullptr;
}

// ---- run ---------------------------------------------------------------------------------

void imPorter::Event_Run() {
    // stopper is reset by the window before Run: a stop asked for before the first turn
    // still stops the import.
    busy_ = App().dbaction.hold();
    const BusyFlag::ReleaseAtExit letGo(busy_);
    staraverzia = false;
    rowCount = 0;
    committedRows_ = 0;
    completed = false;
    failed_ = false;
    if (auto w = window())
        w->PushButton_ok().setVisible(true);

    std::unique_ptr<TextInputStream> in;
    if (inputFile)
        in = inputFile->OpenAsTextFile();
    if (!in) {
        fail(txt_cannotread() + (inputFile ? "\r" + inputFile->DisplayPath() : std::string()));
        return end();
    }
    xpdb = std::make_unique<SqlDatabase>();
    if (piXdatabase)
        xpdb->DatabaseFile(*piXdatabase);
    // Looking at a large target (its highest disk number is a whole-table query) takes
    // a while: the windows and other threads keep their turns meanwhile, and a stop ends
    // it. Once rows are written a stop waits for the line in progress, so that no
    // statement of the writer is cut short. A catalogue that another program holds for a
    // moment (a listing's commit) is waited out as a busy commit is.
    xpdb->yieldDuringStatements([this] { return stopper && !writer_; });
    BusyWait busy;
    if (!piXdatabase || !gfs::connectWaiting(*xpdb, busy, [this] { return stopper; })) {
        if (stopper && xpdb->busy())
            return end();  // stopped while waiting: nothing written, nothing to tell
        fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage());
        return end();
    }
    if (!targetHasEveryColumn() || !prepareTarget())
        return end();

    // The line loop. Reading through the dropped rest of an over-long line (a gigabyte,
    // say) takes a while: each block of it is a turn for the windows and other threads.
    const auto skipTurn = [this] {
        if (failed_)
            CooperativeYield();
        else
            step();
    };
    bool cut = false;
    do {
        if (stopper)
            break;
        const std::string line = in->ReadLine(kMaxLine, cut, skipTurn);
        if (cut) {
            ++badLines_;
        } else {
            const porter::LineKind kind = porter::lineKind(line);
            if (kind == porter::LineKind::Database) {
                sawDatabase_ = true;
                if (porter::isVersionLine(line)) {
                    staraverzia = false;
                } else {
                    MsgBox("0: " + line);
                    staraverzia = true;
                }
            } else if (kind == porter::LineKind::End) {
                sawEnd_ = true;
            } else {
                robot(line);
            }
        }
        if (failed_)
            break;
        step();
    } while (!in->eof());
    if (in->error() && !failed_)
        fail(txt_cannotread() + "\r" + inputFile->DisplayPath());
    in->Close();
    if (!failed_ && !stopper)
        storeDisksWithoutRecords();

    if (!failed_ && !commitAll())
        fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage(), false);
    if (!failed_ && staraverzia)
        MsgBox("ok");
    if (failed_ || stopper)
        return end();
    if (!sawDatabase_ && rowCount == 0) {
        fail(txt_nodata() + "\r" + inputFile->DisplayPath());
        return end();
    }
    std::string warnings;
    auto add = [&](const std::string& text) { warnings += (warnings.empty() ? "" : "\r") + text; };
    if (badLines_)
        add(withNumber(txt_badline(), txt_badlines(), badLines_));
    // Records whose disk's line never came: they lie on the disk made at their first.
    std::int64_t orphans = 0;
    for (const auto& [fileNumber, records] : waiting_)
        orphans += records;
    if (orphans)
        add(withNumber(txt_orphan(), txt_orphans(), orphans));
    // Only a file that opened its root can have lost its end; rows without the root's
    // lines are read as they are.
    if (sawDatabase_ && !sawEnd_)
        add(txt_truncated());
    if (!warnings.empty()) {
        Beep();
        MsgBox(warnings);
    }
    completed = true;
    if (auto w = window()) {
        w->porterText1().setText(finishText(rowCount));
        w->finished = true;
    }
    end();
}

void imPorter::Failed(std::exception_ptr /*error*/) {
    try {
        fail("imPorter.run");
    } catch (...) {
        logFailure("imPorter::Failed");
    }
    end();
}

bool imPorter::targetHasEveryColumn() {
    std::optional<std::string> lacked = gfs::lackedColumns(*xpdb, "paths", gfs::kFixedPathsColumns);
    if (!lacked)
        lacked = gfs::lackedColumns(*xpdb, "disks", gfs::kDisksColumns);
    if (!lacked)
        return true;
    fail(porterProgrW::txt_dberror() + "\r" + piXdatabase->Name() + ": " + *lacked);
    return false;
}

bool imPorter::prepareTarget() {
    // Each tested at once: the next call would clear the message of a failed one.
    const auto paths = xpdb->ColumnNames("SELECT * FROM paths");
    const auto disks = paths ? xpdb->ColumnNames("SELECT * FROM disks") : std::nullopt;
    if (!paths || !disks) {
        fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage());
        return false;
    }
    auto has = [](const std::vector<std::string>& names, std::string_view want) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n == want; });
    };
    for (std::size_t k = 0; k < diskColumns_.size(); ++k)
        diskColumns_[k] = has(*disks, porter::kDiskAttributes[k]);
    for (std::size_t k = 0; k < pathColumns_.size(); ++k)
        pathColumns_[k] = has(*paths, porter::kRecordAttributes[k]);
    diskLabel_ = has(*disks, "dlabel");

    // Only a guide: each disk's number is taken when its row is written (newDisk).
    // Rows of `paths` whose disk is gone keep their numbers from being given again; a
    // text or a blob there is no number (and would sort above every number).
    renumber_ = maxOf(*xpdb, "SELECT COUNT(*) FROM disks") > 0;
    if (renumber_)
        nextDisk_ =
            std::min(maxOf(*xpdb, "SELECT MAX(disk) FROM paths WHERE typeof(disk) IN ('integer', 'real')"),
                     std::int64_t{INT64_MAX - 1}) + 1;
    if (stopper && xpdb->interrupted())
        return false;  // stopped before the first row: nothing to keep, nothing to tell
    writer_ = std::make_unique<gfs::CatalogueWriter>(*xpdb);
    // Whichever commit stores the rows (a switch, a wait for another writer, the end),
    // the lines read so far are in the catalogue; rows a failed commit took back are not.
    writer_->committed = [this] { committedRows_ = rowCount; };
    writer_->useWriteAheadLog();
    return true;
}

std::optional<std::int64_t> imPorter::diskNumber(std::int64_t fileNumber, std::string_view ppath, bool& made) {
    made = false;
    if (const auto it = diskMap_.find(fileNumber); it != diskMap_.end()) {
        const auto root = madeRoots_.find(fileNumber);
        if (root != madeRoots_.end() && !widenMadeRoot(root->second, ppath))
            return std::nullopt;
        return it->second;
    }
    if (!diskColumns_[0])
        return fileNumber;  // a `disks` without numbers: no disk row can hold the records
    // The disk's first record: its row is written now, in the record's transaction, so
    // that no disk row is ever stored without a record of its own.
    if (const auto line = fileDisks_.find(fileNumber); line != fileDisks_.end() && line->second != kNotKept) {
        KeptLine& kept = kept_[line->second - keptFront_];
        const std::optional<std::int64_t> number = newDisk(fileNumber, diskRecord(kept.values()));
        if (!number)
            return std::nullopt;
        kept.letGo();
        line->second = kNotKept;
        dropWrittenLines();
        ++rowCount;
        made = true;
        return number;
    }
    // The first record of a disk whose line has not come, and may never come: the disk
    // gets its row now, so that no listing can take its number meanwhile, and its line
    // fills the row in when it comes. Meanwhile it is a disk as a listing's is: the
    // divider its records' paths use, and as its path the folder they lie under.
    const std::string masked = gfs::maskEscapeTokens(ppath, '_');
    MadeRoot root;
    root.divider = dividerOf(masked, App().platformDivider.empty() ? '/' : App().platformDivider[0]);
    root.root = folderOf(ppath, masked, root.divider);
    DiskValues none;
    none.dname = gfs::replaceAll(txt_missingdisk(), "XXXNUMBERXXX", std::to_string(fileNumber));
    none.dd.assign(1, root.divider);
    none.dpath = gfs::getBadChars(root.root);
    none.dtype = 1;  // a folder: the one its records lie under
    const std::optional<std::int64_t> number = newDisk(fileNumber, diskRecord(none));
    if (!number)
        return std::nullopt;
    root.number = *number;
    madeRoots_.insert_or_assign(fileNumber, std::move(root));
    made = true;
    return number;
}

bool imPorter::widenMadeRoot(MadeRoot& made, std::string_view ppath) {
    if (ppath.starts_with(made.root))
        return true;
    // The folder both lie under: up to the last divider the two paths share, outside the
    // escape tokens; the divider alone when they share none.
    const std::string masked = gfs::maskEscapeTokens(ppath, '_');
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(made.root.begin(), made.root.end(), ppath.begin(), ppath.end()).first - made.root.begin());
    const std::size_t cut = std::string_view(masked).substr(0, same).find_last_of(made.divider);
    std::string wider =
        cut == std::string_view::npos ? std::string(1, made.divider) : std::string(ppath.substr(0, cut + 1));
    if (wider == made.root)
        return true;
    DatabaseRecord path;
    path.Column("dpath", gfs::getBadChars(wider));
    if (!writer_->update("disks", path, "disk", made.number)) {
        fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage());
        return false;
    }
    made.root = std::move(wider);
    return true;
}

DatabaseRecord imPorter::diskRecord(const DiskValues& line) const {
    DatabaseRecord disk;
    if (diskColumns_[1])
        disk.Column("dname", line.dname);
    if (diskColumns_[3])
        disk.Column("dd", line.dd);
    if (diskColumns_[4])
        disk.Column("dpath", line.dpath);
    // The file carries no label, and a disk list tells disks apart by their labels.
    if (diskLabel_)
        disk.Column("dlabel", line.dname);
    if (diskColumns_[2])
        disk.IntegerColumn("dtype", line.dtype);
    return disk;
}

std::optional<std::int64_t> imPorter::newDisk(std::int64_t fileNumber, DatabaseRecord disk, bool tell) {
    // The number is taken and the row written under the write lock, so that a listing or
    // another import into this catalogue at the same moment never takes the same number.
    // Into a catalogue that had no disks the file's number is kept while no disk has it.
    gfs::NewDiskNumber rule;
    if (renumber_)
        rule.above = nextDisk_ - 1;
    else
        rule.wanted = fileNumber;
    const std::optional<std::int64_t> number = writer_->newDisk(std::move(disk), [this] { return stopper; }, rule);
    if (!number) {
        // Stopped while another writer held the catalogue: nothing is open, nothing to tell.
        if (tell && !(stopper && (xpdb->interrupted() || xpdb->busy())))
            fail(porterProgrW::txt_dberror() + "\r" + newDiskRefusal(*writer_, *xpdb));
        return std::nullopt;
    }
    diskMap_.try_emplace(fileNumber, *number);
    if (*number < INT64_MAX)  // the largest leaves none above it: the writer says so
        nextDisk_ = std::max(nextDisk_, *number + 1);
    return number;
}

imPorter::KeptLine::KeptLine(std::int64_t fileNumber, const DiskValues& values)
    : fileNumber_(fileNumber), dtype_(values.dtype), nameSize_(static_cast<std::uint32_t>(values.dname.size())),
      ddSize_(static_cast<std::uint32_t>(values.dd.size())), pathSize_(static_cast<std::uint32_t>(values.dpath.size())),
      text_(std::make_unique_for_overwrite<char[]>(std::size_t{nameSize_} + ddSize_ + pathSize_)) {
    char* at = std::copy(values.dname.begin(), values.dname.end(), text_.get());
    at = std::copy(values.dd.begin(), values.dd.end(), at);
    std::copy(values.dpath.begin(), values.dpath.end(), at);
}

imPorter::DiskValues imPorter::KeptLine::values() const {
    const char* at = text_.get();
    DiskValues v;
    v.dname.assign(at, nameSize_);
    v.dd.assign(at + nameSize_, ddSize_);
    v.dpath.assign(at + nameSize_ + ddSize_, pathSize_);
    v.dtype = dtype_;
    return v;
}

void imPorter::dropWrittenLines() {
    while (!kept_.empty() && kept_.front().written()) {
        kept_.pop_front();
        ++keptFront_;
    }
}

void imPorter::takeBackDisk(std::int64_t number, bool counted) {
    if (!xpdb->inTransaction())
        return;  // the catalogue rolled the transaction back itself, the row with it
    if (xpdb->SQLExecute("DELETE FROM disks WHERE disk = ?", {SqlValue{number}})) {
        if (counted)
            --rowCount;
        return;
    }
    // No disk row without records is kept: the rows since the last commit go with it,
    // and the count is of what the catalogue holds.
    xpdb->Rollback();
    rowCount = committedRows_;
}

void imPorter::storeDisksWithoutRecords() {
    if (kept_.empty())
        return;  // every line's row is written
    // The records are stored first, whatever becomes of these rows; the catalogue stays
    // in the log meanwhile, where no reader makes a write wait.
    if (!writer_->atSwitch() || (xpdb->inTransaction() && !commitAll())) {
        fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage(), false);
        return;
    }
    // All in one transaction, kept open over the switches and over any wait for a busy
    // catalogue: a stop, a refusal or a kill leaves none of them, as none would have been
    // written before the end of the file. A run killed at a switch (the program ends)
    // rolls them back too, before its connection's close would commit them.
    writer_->holdUntilFinish();
    struct RollBackUnlessKept {
        SqlDatabase& db;
        bool kept = false;
        ~RollBackUnlessKept() {
            if (!kept && db.inTransaction())
                db.Rollback();
        }
    } rows{*xpdb};
    bool refused = false;
    for (KeptLine& line : kept_) {
        if (line.written())
            continue;
        if (stopper || !newDisk(line.fileNumber(), diskRecord(line.values()), false)) {
            refused = !stopper;
            break;
        }
        line.letGo();
        ++rowCount;
        if (yieldDue())
            showProgress();
        CooperativeYield();
    }
    if (!refused && !stopper) {
        rows.kept = true;  // committed with the rest at the end
        return;
    }
    const std::string why = newDiskRefusal(*writer_, *xpdb);
    xpdb->Rollback();
    rowCount = committedRows_;
    if (refused)
        fail(porterProgrW::txt_dberror() + "\r" + why, false);
}

bool imPorter::robot(std::string_view line) {
    const porter::LineKind kind = porter::lineKind(line);
    if (kind != porter::LineKind::Disk && kind != porter::LineKind::Record)
        return false;
    porter::ElementValues v;
    // A disk number beyond the 64-bit range is no number a disk can have: brought into the
    // range it would be another disk's.
    std::optional<std::int64_t> fileNumber;
    if (!porter::readElement(line, kind, v)
        || !(fileNumber = porter::leadingInt64(v.value[kind == porter::LineKind::Disk ? 0 : 3]))) {
        ++badLines_;
        return false;
    }
    return kind == porter::LineKind::Disk ? storeDisk(v, *fileNumber) : storeRecord(v, *fileNumber);
}

bool imPorter::storeDisk(const porter::ElementValues& v, std::int64_t fileNumber) {
    DiskValues line;
    line.dname = gfs::getBadChars(textValue(v.value[1]));
    line.dd = gfs::getBadChars(textValue(v.value[3]));
    line.dpath = gfs::getBadChars(textValue(v.value[4]));
    line.dtype = porter::leadingInt32(v.value[2]);
    const auto [known, firstLine] = fileDisks_.try_emplace(fileNumber, kNotKept);
    waiting_.erase(fileNumber);
    if (!diskColumns_[0]) {
        if (!writer_->insert("disks", diskRecord(line))) {
            fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage());
            return false;
        }
        ++rowCount;
        return true;
    }
    // Its records came first and got their disk row then: the line fills that row in.
    if (const auto it = diskMap_.find(fileNumber); firstLine && it != diskMap_.end()) {
        madeRoots_.erase(fileNumber);
        if (!writer_->update("disks", diskRecord(line), "disk", it->second)) {
            fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage());
            return false;
        }
        ++rowCount;
        return true;
    }
    // Kept until the disk's first record; a second line with a number the file gave
    // already is a disk of its own, the records with that number staying with the first.
    if (firstLine)
        known->second = keptFront_ + kept_.size();
    kept_.emplace_back(fileNumber, line);
    return true;
}

bool imPorter::storeRecord(const porter::ElementValues& v, std::int64_t fileNumber) {
    std::optional<std::int64_t> disk;
    bool newRow = false;  // the disk's row was written for this record
    const std::int32_t rowsBefore = rowCount;
    const std::string_view ppath = blank(v.value[0]) ? std::string_view(" ") : v.value[0];  // as stored
    if (pathColumns_[3] && !(disk = diskNumber(fileNumber, ppath, newRow)))
        return false;
    record_.clear();
    std::string name = textValue(v.value[1]);
    std::int32_t itype = porter::leadingInt32(v.value[2]);
    if (staraverzia)
        std::tie(name, itype) = oldFormatName(v.value[1]);
    for (std::size_t k = 0; k < pathColumns_.size(); ++k) {
        if (!pathColumns_[k])
            continue;
        const std::string col(porter::kRecordAttributes[k]);
        switch (k) {
        case 1: record_.Column(col, name); break;
        case 2: record_.IntegerColumn(col, itype); break;
        case 3: record_.ValueColumn(col, *disk); break;
        case 4:
        case 5:
        case 6: record_.DoubleColumn(col, porter::leadingNumber(v.value[k])); break;
        case 7: record_.IntegerColumn(col, porter::leadingInt32(v.value[k])); break;
        default: record_.Column(col, textValue(v.value[k])); break;
        }
    }
    if (!writer_->insert("paths", record_)) {
        const std::string why = xpdb->ErrorMessage();
        if (newRow)
            takeBackDisk(*disk, rowCount != rowsBefore);
        fail(porterProgrW::txt_dberror() + "\r" + why);
        return false;
    }
    ++rowCount;
    if (!fileDisks_.count(fileNumber))
        ++waiting_[fileNumber];
    return true;
}

std::pair<std::string, std::int32_t> imPorter::oldFormatName(std::string_view value) {
    auto joined = [](std::string_view a, std::string_view b) {
        return a == b ? std::string(a) : std::string(a) + "::/::" + std::string(b);
    };
    // The markers and dividers are looked for outside the escape tokens, which hold
    // "::" themselves: "it::/AP/::s.txt" is a file. The mask keeps every position.
    const std::string mask = gfs::maskEscapeTokens(value, '_');
    const std::string_view masked = mask;
    // The part of `value` from `from` up to the next divider.
    auto partFrom = [&](std::size_t from) { return value.substr(from, masked.substr(from).find(':')); };
    if (const auto at = masked.find("::"); at != std::string_view::npos)
        return {joined(partFrom(0), partFrom(at + 2)), 1};
    if (const auto at = masked.find("\\:"); at != std::string_view::npos)
        return {joined(value.substr(0, at), partFrom(at + 2)), 1};
    return {textValue(value), 0};
}

// ---- switches, end --------------------------------------------------------------------------

void imPorter::step() {
    if (yieldDue()) {
        if (!writer_->atSwitch())
            fail(porterProgrW::txt_dberror() + "\r" + xpdb->ErrorMessage(), false);
        showProgress();
    }
    CooperativeYield();
}

void imPorter::showProgress() {
    if (auto w = window())
        w->porterText1().setText(progressText(rowCount));
}

bool imPorter::commitAll() { return writer_->finish(); }

void imPorter::fail(const std::string& message, bool commitFirst) {
    if (failed_)
        return;
    failed_ = true;
    // Every row written so far is kept; the count says what the catalogue really holds:
    // the commit's (writer_->committed), and none of a transaction that the catalogue
    // rolled back itself (a full disk, an input/output error).
    if (writer_ && commitFirst)
        writer_->finish();
    rowCount = committedRows_;
    if (xpdb)
        xpdb->Close();
    Beep();
    MsgBox(message + (rowCount > 0 ? "\r" + progressText(rowCount) : std::string()));
}

void imPorter::end() {
    if (xpdb)
        xpdb->Close();
    writer_.reset();
    xpdb.reset();
    busy_.release();
    if (auto w = window()) {
        w->PushButton_ok().setVisible(true);
        w->threadEnded(stopper || failed_);
    }
}

} // namespace vx
