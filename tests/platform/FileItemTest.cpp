#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/FileItem.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vx::FileItem;

namespace {

FileItem itemFor(const fs::path& p) {
    auto item = FileItem::forPath(p.string());
    if (!item)
        throw std::runtime_error("no item for " + p.string());
    return *item;
}

std::vector<std::string> names(const FileItem& folder) {
    std::vector<std::string> out;
    const int n = folder.Count();
    for (int i = 1; i <= n; ++i)
        out.push_back(folder.TrueItem(i)->Name());
    return out;
}

const std::string kQuoted = "it's \"quoted\" 100%.txt";
const std::string kBadName = "bad\xff" "name";

// One folder holding one of each kind of entry the walk meets.
struct Fixture {
    vxtest::TempDir dir;
    bool finderInfo = false;
    bool lockedRow = ::geteuid() != 0;  // root reads every folder

    Fixture() {
        vxtest::writeFile(dir / "file.txt", "hello");
        fs::create_directory(dir / "Folder");
        vxtest::writeFile(dir / "Folder" / "inner.txt", "abc");
        fs::create_directory_symlink("Folder", dir / "link-to-folder");
        fs::create_symlink("missing", dir / "dangling");
        vxtest::writeFile(dir / ".hidden", "");
        vxtest::writeFile(dir / kQuoted, "1234567");
        vxtest::writeFile(dir / kBadName, "");
        vxtest::writeFile(dir / "typed.vrx", "");
        finderInfo = itemFor(dir / "typed.vrx").setMacType("BINA")
                     && itemFor(dir / "typed.vrx").setMacCreator("VtRx");
        if (lockedRow) {
            fs::create_directory(dir / "locked");
            vxtest::writeFile(dir / "locked" / "secret", "x");
            fs::permissions(dir / "locked", fs::perms::none);
        }
    }
};

} // namespace

// The entries of a folder, in snapshot order, with every member a listing reads.
TEST(FileItemTest, FixtureTreeMembers) {
    Fixture fx;
    const FileItem root = itemFor(fx.dir.path());
    const std::string base = fx.dir.str(true);
    const std::string canonicalFolder = fs::canonical(fx.dir / "Folder").string();

    enum class Follow { Same, To, Nothing };
    struct Row {
        std::string name, display, absolute;
        bool directory, alias, visible;
        std::int64_t length;
        int count;
        Follow follow;  // what Item gives compared with TrueItem
        std::string target;
    };
    std::vector<Row> rows = {
        {".hidden", ".hidden", base + ".hidden", false, false, false, 0, 0, Follow::Same, ""},
        {kBadName, "bad\xEF\xBF\xBDname", base + kBadName, false, false, true, 0, 0, Follow::Same, ""},
        {"dangling", "dangling", base + "dangling", false, true, true, 7, 0, Follow::Nothing, ""},
        {"file.txt", "file.txt", base + "file.txt", false, false, true, 5, 0, Follow::Same, ""},
        {"Folder", "Folder", base + "Folder/", true, false, true, 0, 1, Follow::Same, ""},
        {kQuoted, kQuoted, base + kQuoted, false, false, true, 7, 0, Follow::Same, ""},
        {"link-to-folder", "link-to-folder", base + "link-to-folder", false, true, true, 6, 0, Follow::To,
         canonicalFolder},
    };
    if (fx.lockedRow)
        rows.push_back({"locked", "locked", base + "locked/", true, false, true, 0, 0, Follow::Same, ""});
    rows.push_back({"typed.vrx", "typed.vrx", base + "typed.vrx", false, false, true, 0, 0, Follow::Same, ""});

    ASSERT_EQ(root.Count(), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.display);
        const int index = static_cast<int>(i) + 1;
        const auto t = root.TrueItem(index);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Name(), r.name);
        EXPECT_EQ(t->DisplayName(), r.display);
        EXPECT_EQ(t->AbsolutePath(), r.absolute);
        EXPECT_EQ(t->Directory(), r.directory);
        EXPECT_EQ(t->Alias(), r.alias);
        EXPECT_EQ(t->Visible(), r.visible);
        EXPECT_TRUE(t->Exists());
        EXPECT_EQ(t->Length(), r.length);
        EXPECT_EQ(t->ResourceForkLength(), 0);
        EXPECT_EQ(t->Count(), r.count);
        EXPECT_TRUE(t->ModificationDate().has_value());
        EXPECT_EQ(t->Parent()->AbsolutePath(), base);
        if (r.name == "typed.vrx" && fx.finderInfo) {
            EXPECT_EQ(t->MacType(), "BINA");
            EXPECT_EQ(t->MacCreator(), "VtRx");
        }

        const auto item = root.Item(index);
        switch (r.follow) {
        case Follow::Same:
            ASSERT_TRUE(item);
            EXPECT_EQ(item->NativePath(), t->NativePath());
            break;
        case Follow::To:
            ASSERT_TRUE(item);
            EXPECT_EQ(item->NativePath(), r.target);
            EXPECT_TRUE(item->Directory());
            EXPECT_FALSE(item->Alias());
            EXPECT_EQ(item->Count(), 1);
            break;
        case Follow::Nothing:
            EXPECT_FALSE(item);
            break;
        }
    }
    EXPECT_FALSE(root.TrueItem(0));
    EXPECT_FALSE(root.TrueItem(static_cast<int>(rows.size()) + 1));

    const FileItem typed = *root.Child("typed.vrx");
    if (fx.finderInfo) {
        EXPECT_EQ(typed.MacType(), "BINA");
        EXPECT_EQ(typed.MacCreator(), "VtRx");
    }
    EXPECT_EQ(root.Child("file.txt")->MacType(), "");
    EXPECT_EQ(root.Child("file.txt")->MacCreator(), "");
}

TEST(FileItemTest, SnapshotSortsIgnoringCaseWithByteTieBreakAndIsReadOnce) {
    vxtest::TempDir dir;
    for (const char* n : {"b", "\xC3\xA1" "bc", "a", "B", "\xC3\x81" "bc", "abd", "A", "c"})
        vxtest::writeFile(dir / n, "");
    const FileItem folder = itemFor(dir.path());
    const std::vector<std::string> expected = {"A", "a", "abd", "B", "b", "c", "\xC3\x81" "bc", "\xC3\xA1" "bc"};
    EXPECT_EQ(names(folder), expected);

    // Indexes keep pointing into the snapshot until Count reads the folder again; a copy
    // sees the same snapshot.
    const FileItem copy = folder;
    vxtest::writeFile(dir / "0-new", "");
    EXPECT_EQ(copy.TrueItem(1)->Name(), "A");
    EXPECT_FALSE(copy.TrueItem(9));
    EXPECT_EQ(folder.Count(), 9);
    EXPECT_EQ(copy.TrueItem(1)->Name(), "0-new");
}

// A walk holds a folder open only while its entries are in use: a FileItem kept after
// a scan must not pin the file system it lies on.
TEST(FileItemTest, WalkLetsFoldersGo) {
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    vxtest::TempDir dir;
    for (const char* n : {"a", "b", "c"})
        vxtest::writeFile(dir / n, "");
    const FileItem folder = itemFor(dir.path());
    const auto before = openFiles();
    {
        const int n = folder.Count();
        std::vector<FileItem> kept;
        for (int i = 1; i <= n; ++i) {
            kept.push_back(*folder.TrueItem(i));
            EXPECT_EQ(kept.back().Length(), 0);
        }
        EXPECT_GT(openFiles(), before);
    }
    EXPECT_EQ(openFiles(), before);

    // A walk that stops early holds the folder until the folder's snapshot goes (here:
    // read again).
    {
        const FileItem again = folder;
        again.Count();
        EXPECT_TRUE(again.TrueItem(1)->Exists());
    }
    folder.Count();
    EXPECT_EQ(openFiles(), before);
}

// A walk reaches entries at any length of path: 80 levels of 100-byte names lie twice as
// deep as one system call reaches, and past the levels whose folders a walk holds open.
TEST(FileItemTest, WalkReachesEntriesPastThePathLimit) {
    vxtest::TempDir dir;
    const std::string name(100, 'd');
    constexpr int kLevels = 80;
    // Too deep for the test folder's own clean-up, which names each path whole.
    struct RemoveDeep {
        std::string tree;
        ~RemoveDeep() { EXPECT_EQ(std::system(("rm -rf '" + tree + "'").c_str()), 0); }
    } removeDeep{dir.str() + "/" + name};
    int fd = ::open(dir.str().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kLevels; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int inner = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = inner;
        ASSERT_GE(fd, 0);
    }
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "hello", 5), 5);
    const char info[32] = {'T', 'E', 'X', 'T', 't', 't', 'x', 't'};
    const bool finderInfo = ::fsetxattr(file, "user.com.apple.FinderInfo", info, sizeof info, 0) == 0;
    ::close(file);

    // Down the way a walk goes, holding every level.
    std::vector<FileItem> levels{itemFor(dir.path())};
    std::string path = dir.str();
    for (int i = 0; i < kLevels; ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        ASSERT_EQ(levels.back().Count(), 1);
        EXPECT_FALSE(levels.back().Unreadable());
        levels.push_back(*levels.back().TrueItem(1));
        path += "/" + name;
        ASSERT_TRUE(levels.back().Directory());
        EXPECT_FALSE(levels.back().VirtualMountPoint());
        ASSERT_TRUE(levels.back().ModificationDate());
    }
    ASSERT_GT(path.size(), 8000u);
    ASSERT_EQ(levels.back().Count(), 1);
    const FileItem deep = *levels.back().TrueItem(1);
    // The same entry as the readers of a listing find it: by name in its folder.
    const FileItem byName = *FileItem::forPath(path)->TrueChild("deep.txt");
    for (const FileItem& f : {deep, byName}) {
        EXPECT_EQ(f.NativePath(), path + "/deep.txt");
        EXPECT_TRUE(f.Exists());
        EXPECT_FALSE(f.Directory());
        EXPECT_EQ(f.Length(), 5);
        EXPECT_TRUE(f.ModificationDate());
        if (finderInfo) {
            EXPECT_EQ(f.MacType(), "TEXT");
            EXPECT_EQ(f.MacCreator(), "ttxt");
        }
    }
    EXPECT_FALSE(FileItem::forPath(path)->TrueChild("missing")->Exists());
}

// A folder that can be read but not entered (r--, as `chmod -R 644` leaves folders):
// its entries are there with the kinds the folder tells, nothing more can be read of
// them, and the folder says that it could not be read in full.
TEST(FileItemTest, FolderReadableButNotToBeEnteredGivesNamesAndKinds) {
    vxtest::TempDir dir;
    const fs::path shut = dir / "shut";
    fs::create_directories(shut / "sub");
    vxtest::writeFile(shut / "f.txt", "hello");
    fs::create_symlink("f.txt", shut / "link");
    fs::create_directory(dir / "open");
    vxtest::writeFile(dir / "open" / "x", "");
    fs::permissions(shut, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    vxtest::ObeyPermissionBits obey;
    ASSERT_TRUE(obey.ok());

    const FileItem open = itemFor(dir / "open");
    EXPECT_EQ(open.Count(), 1);
    EXPECT_FALSE(open.Unreadable());

    const FileItem folder = itemFor(shut);
    ASSERT_EQ(names(folder), (std::vector<std::string>{"f.txt", "link", "sub"}));
    EXPECT_TRUE(folder.Unreadable());
    struct Kind {
        std::string name;
        bool directory, alias;
    };
    for (const Kind& k : {Kind{"f.txt", false, false}, Kind{"link", false, true}, Kind{"sub", true, false}}) {
        SCOPED_TRACE(k.name);
        const int index = k.name == "f.txt" ? 1 : k.name == "link" ? 2 : 3;
        for (const FileItem& e : {*folder.TrueItem(index), *itemFor(shut).TrueChild(k.name)}) {
            EXPECT_TRUE(e.Exists());
            EXPECT_EQ(e.Directory(), k.directory);
            EXPECT_EQ(e.Alias(), k.alias);
            EXPECT_EQ(e.Length(), 0);
            EXPECT_FALSE(e.ModificationDate());
            EXPECT_FALSE(e.CreationDate());
            EXPECT_FALSE(e.VirtualMountPoint());
            if (k.directory) {
                EXPECT_EQ(e.Count(), 0);
                EXPECT_TRUE(e.Unreadable());
            }
        }
    }
    EXPECT_FALSE(itemFor(shut).TrueChild("missing")->Exists());
}

// An entry whose attributes cannot be read for another cause (an input/output error on
// a damaged disc, a lack of memory) is there as well, with the kind its folder tells;
// only an entry that is no longer there is gone.
TEST(FileItemTest, AnEntryWhoseAttributesFailIsThereWithItsKindUnlessItIsGone) {
    vxtest::TempDir dir;
    fs::create_directory(dir / "sub");
    vxtest::writeFile(dir / "f.txt", "hello");
    vxtest::writeFile(dir / "g.txt", "fine");
    struct FailingReads {
        int error = 0;
        std::string path;
        FailingReads() {
            vx::detail::attributeReadCheck() = [this](const std::string& p) { return p == path ? error : 0; };
        }
        ~FailingReads() { vx::detail::attributeReadCheck() = nullptr; }
    } failing;

    struct Case {
        int error;
        bool there;
    };
    for (const Case c : {Case{EIO, true}, Case{ENOMEM, true}, Case{EOVERFLOW, true}, Case{ELOOP, true},
                         Case{EACCES, true}, Case{ENOENT, false}, Case{ENOTDIR, false}}) {
        for (const std::string name : {"f.txt", "sub"}) {
            SCOPED_TRACE(std::to_string(c.error) + " " + name);
            failing.error = c.error;
            failing.path = (dir / name).string();
            const FileItem folder = itemFor(dir.path());
            ASSERT_EQ(names(folder), (std::vector<std::string>{"f.txt", "g.txt", "sub"}));
            const int index = name == "f.txt" ? 1 : 3;
            for (const FileItem& e : {*folder.TrueItem(index), *itemFor(dir.path()).TrueChild(name)}) {
                // (A snapshot entry of a known kind counts as there until its attributes are read.)
                EXPECT_EQ(e.AttributesUnknown(), c.there);
                EXPECT_EQ(e.Exists(), c.there);
                EXPECT_EQ(e.Directory(), c.there && name == "sub");
                EXPECT_EQ(e.Length(), 0);
                EXPECT_FALSE(e.ModificationDate());
            }
            // The folder itself reads in full, and its other entries as ever.
            EXPECT_FALSE(folder.Unreadable());
            const FileItem other = *folder.TrueItem(2);
            EXPECT_FALSE(other.AttributesUnknown());
            EXPECT_EQ(other.Length(), 4);
            EXPECT_TRUE(other.ModificationDate());
        }
    }
}

TEST(FileItemTest, PathsChildrenAndParents) {
    EXPECT_EQ(FileItem::forPath("/usr//lib/./x/")->NativePath(), "/usr/lib/x");
    EXPECT_FALSE(FileItem::forPath("relative/path"));
    EXPECT_FALSE(FileItem::forPath("/a/../b"));

    const FileItem root = *FileItem::forPath("/");
    EXPECT_EQ(root.Name(), "root");
    EXPECT_EQ(root.AbsolutePath(), "/");
    EXPECT_EQ(root.NativePath(), "/");
    EXPECT_FALSE(root.Parent());
    EXPECT_TRUE(root.Directory());
    EXPECT_EQ(root.Child("etc")->NativePath(), "/etc");
    EXPECT_EQ(root.Child("etc")->Parent()->AbsolutePath(), "/");

    vxtest::TempDir dir;
    const FileItem folder = itemFor(dir.path());
    for (const char* bad : {"", ".", "..", "/", "a/b", "x/"})
        EXPECT_FALSE(folder.Child(bad)) << bad;
    const auto dots = folder.Child("...");
    ASSERT_TRUE(dots);
    EXPECT_FALSE(dots->Exists());
    EXPECT_EQ(dots->AbsolutePath(), dir.str(true) + "...");
    EXPECT_EQ(dots->Parent()->NativePath(), dir.str());
}

// Items not taken from a snapshot ask the file system each time: a long-lived item sees
// a file appear, grow and go.
TEST(FileItemTest, LiveItemsAndDelete) {
    vxtest::TempDir dir;
    const FileItem file = *itemFor(dir.path()).Child("prefs");
    EXPECT_FALSE(file.Exists());
    EXPECT_TRUE(file.Locked());
    EXPECT_FALSE(file.ModificationDate());
    vxtest::writeFile(dir / "prefs", "12");
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.Length(), 2);
    vxtest::writeFile(dir / "prefs", "1234");
    EXPECT_EQ(file.Length(), 4);
    EXPECT_TRUE(file.Delete());
    EXPECT_FALSE(file.Exists());
    EXPECT_FALSE(file.Delete());

    const FileItem sub = *itemFor(dir.path()).Child("sub");
    fs::create_directory(dir / "sub");
    EXPECT_FALSE(sub.Locked());
    EXPECT_EQ(sub.AbsolutePath(), dir.str(true) + "sub/");
    EXPECT_TRUE(sub.Delete());
    EXPECT_FALSE(fs::exists(dir / "sub"));
}

TEST(FileItemTest, ModificationDateIsTheLocalWallClock) {
    const char* oldZone = std::getenv("TZ");
    const std::optional<std::string> saved = oldZone ? std::optional<std::string>(oldZone) : std::nullopt;
    ::setenv("TZ", "Europe/Bratislava", 1);
    ::tzset();

    vxtest::TempDir dir;
    vxtest::writeFile(dir / "f", "");
    // 2020-05-06 07:08:09 UTC, 09:08:09 summer time in the zone.
    const auto when = std::chrono::sys_seconds(std::chrono::seconds(1588748889));
    fs::last_write_time(dir / "f", std::chrono::file_clock::from_sys(when));
    const auto date = itemFor(dir / "f").ModificationDate();
    ASSERT_TRUE(date);
    EXPECT_EQ(date->parts(), (vx::DateParts{2020, 5, 6, 9, 8, 9}));

    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A birth time of exactly zero is what some file systems answer when they never recorded one.
TEST(FileItemTest, AZeroBirthTimeIsNoCreationDate) {
    std::optional<std::string> zeroBirth;
    for (const char* path : {"/usr/share/doc", "/usr/share", "/usr", "/etc", "/"}) {
        struct statx sx {};
        if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) &&
            sx.stx_btime.tv_sec == 0 && sx.stx_btime.tv_nsec == 0) {
            zeroBirth = path;
            break;
        }
    }
    if (!zeroBirth)
        GTEST_SKIP() << "no folder here whose file system answers a zero birth time";
    const auto item = vx::FileItem::forPath(*zeroBirth);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->CreationDate()) << *zeroBirth;
}

TEST(FileItemTest, MacCodesKeepTheOtherHalfAndPad) {
    vxtest::TempDir dir;
    vxtest::writeFile(dir / "f", "");
    const FileItem f = itemFor(dir / "f");
    if (!f.setMacType("pref"))
        GTEST_SKIP() << "file system refuses user extended attributes";
    ASSERT_TRUE(f.setMacCreator("????"));
    EXPECT_EQ(f.MacType(), "pref");
    EXPECT_EQ(f.MacCreator(), "????");
    ASSERT_TRUE(f.setMacType("\xC6\x92" "ld"));  // "ƒld": Mac Roman 0xC4, padded with a blank
    EXPECT_EQ(f.MacType(), "\xC6\x92" "ld ");
    EXPECT_EQ(f.MacCreator(), "????");
    EXPECT_FALSE(FileItem::forPath("/no/such/file")->setMacType("TEXT"));
}

TEST(FileItemTest, ApplicationFolderFollowsXdgDataHome) {
    vxtest::TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    const auto app = FileItem::forPath("");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->NativePath(), (dir / "data" / "Vaultrix").string());
    EXPECT_TRUE(app->Directory());
    EXPECT_FALSE(app->Locked());
    EXPECT_EQ(app->Child("preferences")->NativePath(), (dir / "data" / "Vaultrix" / "preferences").string());

    if (saved)
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(FileItemTest, TextInputAcceptsEveryLineEnd) {
    vxtest::TempDir dir;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string longLine(65535, 'x');  // its CR ends one buffer, its LF starts the next
    const std::vector<Case> cases = {
        {"one\rtwo\nthree\r\nfour", {"one", "two", "three", "four"}},
        {"a\n", {"a"}},
        {"a\r\n\r\nb\r", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {longLine + "\r\nnext", {longLine, "next"}},
    };
    for (const Case& c : cases) {
        vxtest::writeFile(dir / "t", c.text);
        auto in = itemFor(dir / "t").OpenAsTextFile();
        ASSERT_TRUE(in);
        std::vector<std::string> got;
        while (!in->eof())
            got.push_back(in->ReadLine());
        EXPECT_EQ(got, c.lines) << c.text.substr(0, 20);
        EXPECT_FALSE(in->error());
        in->Close();
    }
    vxtest::writeFile(dir / "empty", "");
    auto empty = itemFor(dir / "empty").OpenAsTextFile();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->eof());
    EXPECT_EQ(empty->ReadLine(), "");

    EXPECT_FALSE(itemFor(dir.path()).OpenAsTextFile());
    EXPECT_FALSE(itemFor(dir / "missing").OpenAsTextFile());
}

TEST(FileItemTest, TextInputKeepsAtMostTheLimitOfALongLine) {
    vxtest::TempDir dir;
    // Longer than one read buffer, so the cut happens across refills.
    vxtest::writeFile(dir / "t", std::string(200000, 'y') + "\r\nab\ncd");
    auto in = itemFor(dir / "t").OpenAsTextFile();
    ASSERT_TRUE(in);
    bool cut = false;
    int skips = 0;  // the dropped rest is read in blocks, each told to the caller
    const auto skipping = [&] { ++skips; };
    EXPECT_EQ(in->ReadLine(10, cut, skipping), std::string(10, 'y'));
    EXPECT_TRUE(cut);
    EXPECT_GE(skips, 2);
    skips = 0;
    EXPECT_EQ(in->ReadLine(2, cut, skipping), "ab");
    EXPECT_FALSE(cut);
    EXPECT_EQ(in->ReadLine(1, cut), "c");
    EXPECT_TRUE(cut);
    EXPECT_TRUE(in->eof());
    EXPECT_EQ(skips, 0);
}

TEST(FileItemTest, TextOutputWritesLinesAndReportsFailure) {
    vxtest::TempDir dir;
    auto out = itemFor(dir / "out.txt").CreateTextFile();
    ASSERT_TRUE(out);
    out->Write("a\tb");
    out->WriteLine("");
    out->WriteLine("c");
    EXPECT_TRUE(out->Close());
    EXPECT_FALSE(out->error());
    EXPECT_EQ(vxtest::readFile(dir / "out.txt"), "a\tb\nc\n");

    // Creating empties an existing file.
    auto again = itemFor(dir / "out.txt").CreateTextFile();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Close());
    EXPECT_EQ(vxtest::readFile(dir / "out.txt"), "");

    EXPECT_FALSE(itemFor(dir / "no" / "such.txt").CreateTextFile());
    EXPECT_FALSE(itemFor(dir.path()).CreateTextFile());

    auto full = itemFor("/dev/full").CreateTextFile();
    ASSERT_TRUE(full);
    full->WriteLine("lost");
    EXPECT_FALSE(full->Close());
    EXPECT_TRUE(full->error());
}

// The destination changes only when CloseReplacing succeeds; a dropped stream, closed or
// destroyed, leaves it and nothing beside it. A new file gets the mode creating it gives.
TEST(FileItemTest, ReplacingOutputTouchesTheDestinationOnlyWhenComplete) {
    vxtest::TempDir dir;
    const fs::path dest = dir / "out.txt";
    auto entries = [&] { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); };

    auto fresh = itemFor(dest).CreateReplacingTextFile();
    ASSERT_TRUE(fresh);
    fresh->WriteLine("one");
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(fresh->CloseReplacing());
    EXPECT_EQ(vxtest::readFile(dest), "one\n");
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dest).permissions()), 0666 & ~mask);
    EXPECT_EQ(entries(), 1);

    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto dropped = itemFor(dest).CreateReplacingTextFile();
        ASSERT_TRUE(dropped);
        dropped->WriteLine(std::string(100 * 1024, 'x'));  // past the buffer: bytes on disk
        EXPECT_EQ(entries(), 2);
        if (!destroy) {
            EXPECT_FALSE(dropped->Close());
        }
        dropped.reset();
        EXPECT_EQ(vxtest::readFile(dest), "one\n");
        EXPECT_EQ(entries(), 1);
    }

    EXPECT_FALSE(itemFor(dir / "no" / "such.txt").CreateReplacingTextFile());
    EXPECT_FALSE(itemFor(dir.path()).CreateReplacingTextFile());
    // A device cannot be replaced: it is written in place.
    auto full = itemFor("/dev/full").CreateReplacingTextFile();
    ASSERT_TRUE(full);
    full->WriteLine("lost");
    EXPECT_FALSE(full->CloseReplacing());
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// New files that killed replacements left beside a destination go at its next
// replacement; those a live replacement writes (locked, in this process or another) and
// files that only look alike stay.
TEST(FileItemTest, AReplacementRemovesTheNewFilesOfKilledOnesOnly) {
    vxtest::TempDir dir;
    const fs::path dest = dir / "out.txt";
    vxtest::writeFile(dest, "old\n");
    const std::vector<std::string> abandoned = {".~out.txt.AbC123", ".~out.txt.zz9ZZ0"};
    const std::vector<std::string> alike = {".~out.txt.AbC12", ".~out.txt.AbC12!", ".~other.txt.AbC123",
                                            "~out.txt.AbC123", ".~out.txt.AbC123.x"};
    for (const auto& name : abandoned)
        vxtest::writeFile(dir / name, "partial");
    for (const auto& name : alike)
        vxtest::writeFile(dir / name, "keep");
    fs::create_directory(dir / ".~out.txt.DIR456");
    // Written by another export: one of this process, one that holds the lock as another
    // process would (its own open file).
    auto live = itemFor(dest).CreateReplacingTextFile();
    ASSERT_TRUE(live);
    live->WriteLine("live");
    vxtest::writeFile(dir / ".~out.txt.HeLd00", "held");
    const int held = ::open((dir / ".~out.txt.HeLd00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    auto next = itemFor(dest).CreateReplacingTextFile();
    ASSERT_TRUE(next);
    for (const auto& name : abandoned)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : alike)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / ".~out.txt.DIR456"));
    EXPECT_TRUE(fs::exists(dir / ".~out.txt.HeLd00"));
    ::close(held);
    // The destination, the look-alikes, the directory, the held one, the live one and the next one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(1 + alike.size() + 4));

    // Both live replacements still complete.
    EXPECT_TRUE(live->CloseReplacing());
    EXPECT_EQ(vxtest::readFile(dest), "live\n");
    next->WriteLine("next");
    EXPECT_TRUE(next->CloseReplacing());
    EXPECT_EQ(vxtest::readFile(dest), "next\n");
    // The held one, let go, is an abandoned one now.
    auto last = itemFor(dest).CreateReplacingTextFile();
    ASSERT_TRUE(last);
    EXPECT_FALSE(fs::exists(dir / ".~out.txt.HeLd00"));
}

TEST(FileItemTest, VolumesAndVirtualMounts) {
    const int n = vx::VolumeCount();
    ASSERT_GE(n, 1);
    EXPECT_EQ(vx::Volume(0)->NativePath(), "/");
    EXPECT_EQ(vx::Volume(0)->Name(), "root");
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(vx::Volume(i)->Directory()) << vx::Volume(i)->NativePath();
    EXPECT_FALSE(vx::Volume(-1));
    EXPECT_FALSE(vx::Volume(n));

    vxtest::TempDir dir;
    EXPECT_FALSE(itemFor(dir.path()).VirtualMountPoint());
    EXPECT_FALSE(FileItem::forPath("/")->VirtualMountPoint());
    if (fs::exists("/proc/self")) {
        EXPECT_TRUE(FileItem::forPath("/proc")->VirtualMountPoint());
    }
}

TEST(FileItemTest, LossyUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xC0\xAFz", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},   // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(vx::lossyUtf8(in), out);
}
