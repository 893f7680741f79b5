#pragma once
// Other programs listing into one catalogue at the same moment as the test: each is a
// child process that, once told to go, connects as a listing does, takes a new disk's
// number and writes its row (gfs::writeNewDisk), then a few item rows under that number.
// The disk of program k is named "<tag> k" and its rows lie in the folder "/<tag> k/", so
// a row under another disk's number shows (diskMixing).
//
// The children are forked when the object is made: no cooperative thread may be alive
// then, since a child's waits give its copies of them their turns.

#include "platform/BusyWait.h"
#include "platform/SqlDatabase.h"
#include "store/CatalogueWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vxtest {

class ListingPrograms {
public:
    static constexpr int kRows = 3;  // item rows of each program's disk

    // Starts `count` programs, waiting for go(). With `log` each takes the catalogue into
    // the write-ahead log after connecting, as a listing does; otherwise it stays in the
    // journal it is in.
    ListingPrograms(const std::filesystem::path& catalogue, int count, bool log, const std::string& tag) {
        if (::pipe(go_) != 0 || ::pipe(numbers_) != 0)
            return;
        for (int k = 0; k < count; ++k) {
            const pid_t child = ::fork();
            if (child == 0)
                list(catalogue, log, tag + " " + std::to_string(k));
            if (child > 0)
                children_.push_back(child);
        }
    }
    ListingPrograms(const ListingPrograms&) = delete;
    ListingPrograms& operator=(const ListingPrograms&) = delete;

    ~ListingPrograms() {
        for (int fd : {go_[0], go_[1], numbers_[0], numbers_[1]})
            if (fd >= 0)
                ::close(fd);
        for (const pid_t child : children_)
            ::waitpid(child, nullptr, 0);
    }

    // Every program was started.
    bool started(int count) const { return static_cast<int>(children_.size()) == count; }

    // Lets them all go at once.
    bool go() {
        const std::string starts(children_.size(), 'g');
        return ::write(go_[1], starts.data(), starts.size()) == static_cast<ssize_t>(starts.size());
    }

    // Waits for every program: the number each took, or -1000 less the database's error
    // code for one that failed (-1005: the catalogue was busy).
    std::vector<std::int64_t> numbers() {
        std::vector<std::int64_t> out;
        for (std::size_t k = 0; k < children_.size(); ++k) {
            std::int64_t number = 0;
            if (::read(numbers_[0], &number, sizeof number) != static_cast<ssize_t>(sizeof number))
                break;
            out.push_back(number);
        }
        return out;
    }

private:
    [[noreturn]] void list(const std::filesystem::path& catalogue, bool log, const std::string& name) {
        char start = 0;
        (void)!::read(go_[0], &start, 1);
        vx::SqlDatabase db;
        db.setDatabasePath(catalogue.string());
        vx::BusyWait busy;
        bool ok = vx::gfs::connectWaiting(db, busy, {});
        if (ok && log)
            vx::gfs::enterWriteAheadLog(db);
        vx::DatabaseRecord disk;
        disk.Column("dname", name);
        const std::optional<std::int64_t> number = ok ? vx::gfs::writeNewDisk(db, disk, busy, {}) : std::nullopt;
        // Its rows, written under the number it took while the others write theirs.
        for (int i = 0; number && ok && i < kRows; ++i) {
            vx::DatabaseRecord row;
            row.Column("ppath", "/" + name + "/");
            row.Column("name", "f" + std::to_string(i));
            row.IntegerColumn("itype", 0);
            row.ValueColumn("disk", *number);
            while (!(ok = db.InsertRecord("paths", row)) && db.busy() && busy.again()) {
            }
        }
        const std::int64_t told = number && ok ? *number : -db.ErrorCode() - 1000;
        (void)!::write(numbers_[1], &told, sizeof told);
        db.Close();
        ::_exit(0);
    }

    int go_[2] = {-1, -1};
    int numbers_[2] = {-1, -1};
    std::vector<pid_t> children_;
};

// How the disks of `catalogue` are mixed up: numbers that more than one disk has, and rows
// that lie under no disk or under a disk not theirs (their folder is not "/" + the disk's
// name + "/"). -1 when the catalogue cannot be read.
struct DiskMixing {
    std::int64_t sharedNumbers = -1;
    std::int64_t strayRows = -1;
};

inline DiskMixing diskMixing(const std::filesystem::path& catalogue) {
    vx::SqlDatabase db;
    db.setDatabasePath(catalogue.string());
    DiskMixing out;
    if (!db.Connect())
        return out;
    auto count = [&db](const std::string& sql) -> std::int64_t {
        auto rs = db.SQLSelect(sql);
        return rs && !rs->Eof() ? rs->IdxField(1).IntegerValue() : -1;
    };
    out.sharedNumbers = count("SELECT COUNT(*) FROM (SELECT disk FROM disks GROUP BY disk HAVING COUNT(*) > 1)");
    out.strayRows = count("SELECT COUNT(*) FROM paths WHERE NOT EXISTS "
                          "(SELECT 1 FROM disks WHERE disks.disk = paths.disk AND ppath = '/' || dname || '/')");
    return out;
}

} // namespace vxtest
