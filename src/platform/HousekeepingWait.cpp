#include "platform/HousekeepingWait.h"

#include "platform/Application.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vx {

namespace {

// Bytes 18 and 19 of a database's first page (its write and read versions) are 2 while
// it is in the write-ahead log.
bool logVersions(const unsigned char* page) { return page[18] == 2 || page[19] == 2; }

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Whether the database file of the open connection `db` says it is in the write-ahead
// log. Read through the connection's own file, without a lock: a file of its own opened
// and closed here would let go of the locks that this process's connections hold on it.
bool fileInLog(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    unsigned char head[20] = {};
    const int rc = file->pMethods->xRead(file, head, sizeof head, 0);
    return (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) && logVersions(head);
}

// Whether the rollback journal beside the database `path` holds the last step of a
// switch out of the write-ahead log, which rewrites page 1 with the file's own
// transaction: the journal keeps page 1 as it was, in the log. The journal is a header
// padded to one sector (its size at byte 20), then each page kept as its number and its
// bytes. (No connection locks a journal: opening and closing it here takes nothing.)
bool journalLeavesLog(const std::string& path) {
    const int fd = ::open((path + "-journal").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char header[28] = {};
    unsigned char first[4 + 20] = {};
    bool leaving = false;
    if (::pread(fd, header, sizeof header, 0) == sizeof header) {
        const std::uint32_t sector = bigEndian32(header + 20);
        leaving = sector >= 512 && sector <= 65536 &&
                  ::pread(fd, first, sizeof first, static_cast<off_t>(sector)) == sizeof first &&
                  bigEndian32(first) == 1 && logVersions(first + 4);
    }
    ::close(fd);
    return leaving;
}

// SQLite's lock bytes in a database file: the pending byte, the reserved byte, then the
// shared range.
constexpr std::int64_t kPendingByte = 0x40000000;
constexpr std::int64_t kReservedByte = kPendingByte + 1;
constexpr std::int64_t kLastSharedByte = kPendingByte + 2 + 510 - 1;

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The processes that hold the lock shutting out a new connection to the database `path`,
// as the kernel lists every file lock (/proc/locks): a write lock on its pending byte or
// its shared range (an exclusive lock, or one on its way). None when the list cannot be
// read. Read without opening the file, since closing a file of our own would let go of
// the locks this process's connections hold on it. A lock is told by its inode and
// SQLite's lock bytes: the device numbers of that list and of stat() differ on some file
// systems.
std::optional<std::vector<long>> exclusiveHolders(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return std::nullopt;
    std::ifstream list("/proc/locks");
    if (!list)
        return std::nullopt;
    std::vector<long> holders;
    std::string line;
    while (std::getline(list, line)) {
        // "1: POSIX  ADVISORY  WRITE 4242 fe:00:1234 1073741826 1073742335"; a line with
        // "->" after the number is a process waiting for that lock, which holds nothing.
        std::vector<std::string_view> word;
        std::string_view rest(line);
        while (!rest.empty()) {
            const auto from = rest.find_first_not_of(' ');
            if (from == std::string_view::npos)
                break;
            rest.remove_prefix(from);
            const auto to = std::min(rest.find(' '), rest.size());
            word.push_back(rest.substr(0, to));
            rest.remove_prefix(to);
        }
        if (word.size() != 8 || word[3] != "WRITE")
            continue;
        const std::string_view where = word[5];
        const auto inodeAt = where.rfind(':');
        const auto inode = inodeAt == std::string_view::npos ? std::nullopt : wholeNumber(where.substr(inodeAt + 1));
        const auto pid = wholeNumber(word[4]);
        const auto first = wholeNumber(word[6]);
        const auto last = word[7] == "EOF" ? std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::max())
                                           : wholeNumber(word[7]);
        if (!inode || !pid || !first || !last)
            continue;
        const auto covers = [&](std::int64_t from, std::int64_t to) { return *first <= to && *last >= from; };
        if (static_cast<std::uint64_t>(*inode) == static_cast<std::uint64_t>(file.st_ino) &&
            (covers(kPendingByte, kPendingByte) || covers(kReservedByte + 1, kLastSharedByte)))
            holders.push_back(static_cast<long>(*pid));
    }
    return holders;
}

// Whether the busy refusal of the connection `db` to the database `path` shows a step of
// the log's housekeeping under way. A step takes the database file's exclusive lock, as a
// program that holds the file in exclusive locking mode does, asleep or computing; what
// tells them apart is only what the step leaves on the files. A refusal that shows no
// step is judged by whether the file keeps being written as the log's copy writes it
// (worthWaiting).
bool showsHousekeeping(sqlite3* db, const std::string& path) {
    // Another connection recovers the log after a kill, or takes the file out of the log
    // and is rewriting its first page.
    if (sqlite3_extended_errcode(db) == SQLITE_BUSY_RECOVERY || journalLeavesLog(path))
        return true;
    // Out of the log, the last moment of that switch (its journal gone, its lock not yet
    // let go) looks like any writer.
    if (!fileInLog(db))
        return false;
    const std::optional<std::vector<long>> holders = exclusiveHolders(path);
    if (!holders || holders->empty())
        return false;  // let go since the refusal, or not to be seen
    // This program holds a catalogue in the log exclusively only to take it out of the
    // log or to copy the log in as its last connection closes.
    if (std::find(holders->begin(), holders->end(), static_cast<long>(::getpid())) != holders->end())
        return true;
    // The log is gone while the file still says it is in it: that switch, between the
    // log's removal and the first page.
    return ::access((path + "-wal").c_str(), F_OK) != 0;
}

HousekeepingWait::FileSeen fileSeen(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

HousekeepingWait::FilesSeen filesSeen(const std::string& path) {
    return {fileSeen(path), fileSeen(path + "-wal"), fileSeen(path + "-journal")};
}

// Whether a file went from `before` to `now` by being written: it grew, or its time moved
// while it kept at least its size. A log cut short or removed after its copy into the
// file is not written.
bool written(const HousekeepingWait::FileSeen& before, const HousekeepingWait::FileSeen& now) {
    return now.size > before.size || (now.size >= 0 && now.size == before.size && now.written != before.written);
}

// Whether the files went from `before` to `now` as only the log's housekeeping changes
// them: the database file written while its log and its journal were not. That is the
// copy of the log into the file, by the last connection as it closes or by the switch
// out of the log. A writer at work in the log appends to it (or only touches it), one in
// the rollback journal writes that journal, whatever its commits do to the file besides.
bool housekeepingWrote(const HousekeepingWait::FilesSeen& before, const HousekeepingWait::FilesSeen& now) {
    return now.file != before.file && !written(before.log, now.log) && !written(before.journal, now.journal);
}

} // namespace

bool HousekeepingWait::worthWaiting(sqlite3* db, const std::function<bool()>& stopRequested) {
    if (stopRequested && stopRequested())
        return false;
    // A program asked to end waits for nobody's housekeeping: the caller is told busy.
    if (const Application* app = application(); app && app->terminating())
        return false;
    if (showsHousekeeping(db, path_)) {
        unclearSince_.reset();
    } else {
        // The log's copy into the file that goes on starts the grace again. A holder
        // that only holds leaves the files be; one that writes writes its log or journal.
        const auto now = BusyWait::Clock::now();
        const FilesSeen seen = filesSeen(path_);
        if (!unclearSince_ || housekeepingWrote(seen_, seen))
            unclearSince_ = now;
        seen_ = seen;
        if (now - *unclearSince_ > kUnclearGrace)
            return false;
    }
    return !whole_.tooLong();
}

} // namespace vx
