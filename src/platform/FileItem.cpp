#include "platform/FileItem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

namespace vx {

namespace {

// ---- where an item is found -----------------------------------------------------------

// A folder kept open while the entries of its snapshot are in use, so that each entry is
// looked up by its name alone rather than by its whole path.
struct FolderHandle {
    int fd = -1;
    explicit FolderHandle(int f) : fd(f) {}
    ~FolderHandle() {
        if (fd >= 0)
            ::close(fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};

struct Where {
    const std::string& path;  // the whole path, always valid
    int folder = -1;          // an open folder holding the entry, or -1
    const char* name = nullptr;  // the entry's name inside `folder`
};

// Opens `path` however long it is. A path too long for one call (PATH_MAX) is opened a
// stretch at a time, each stretch relative to the folder the one before it opened, so a
// deep tree is reached as a short one is; links on the way are followed as in one call.
int openAnyLength(const std::string& path, int flags) {
    if (path.size() < PATH_MAX)
        return ::open(path.c_str(), flags);
    int at = AT_FDCWD;
    std::size_t from = 0;
    for (;;) {
        const bool last = path.size() - from < PATH_MAX;
        const std::size_t cut = last ? path.size() : path.rfind('/', from + PATH_MAX - 1);
        int fd = -1;
        if (cut != std::string::npos && cut > from) {
            const std::string piece = path.substr(from, cut - from);
            fd = ::openat(at, piece.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_CLOEXEC);
        } else {
            errno = ENAMETOOLONG;
        }
        const int saved = errno;
        if (at != AT_FDCWD)
            ::close(at);
        errno = saved;
        if (last || fd < 0)
            return fd;
        at = fd;
        from = cut + 1;
    }
}

// Folders nested deeper than this are not held open for their entries (each entry is
// looked up by its whole path, or inside its folder opened for that one call when the
// path is too long), so a deep walk that holds one folder per level never holds more
// than this many open.
constexpr int kMaxOpenDepth = 64;

// The folder at `path`, open for looking its entries up by name; null when it cannot be
// opened, or when `held` lies deeper than kMaxOpenDepth.
std::shared_ptr<FolderHandle> openFolder(const std::string& path, bool held) {
    if (held && std::count(path.begin(), path.end(), '/') > kMaxOpenDepth)
        return nullptr;
    const int fd = openAnyLength(path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 ? std::make_shared<FolderHandle>(fd) : nullptr;
}

// ---- what one statx tells ------------------------------------------------------------

struct StatInfo {
    bool exists = false;
    int error = 0;  // why statx failed
    // Only the folder entry's name and kind are known: the entry is there, but its folder
    // can be read and not entered, so nothing more of it can be read (no size, no dates).
    bool entryOnly = false;
    unsigned mode = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool hasBirth = false;
    std::int64_t birth = 0;
    bool mountRootKnown = false;
    bool mountRoot = false;
    unsigned devMajor = 0;
    unsigned devMinor = 0;
};

StatInfo readStat(const Where& w) {
    StatInfo s;
    if (const auto& check = detail::attributeReadCheck()) {
        if (const int error = check(w.path); error != 0) {
            s.error = error;
            return s;
        }
    }
    struct statx sx {};
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    const bool relative = w.folder >= 0 && w.name;
    int rc = -1;
    if (relative || w.path.size() < PATH_MAX) {
        rc = ::statx(relative ? w.folder : AT_FDCWD, relative ? w.name : w.path.c_str(), flags, mask, &sx);
        s.error = rc != 0 ? errno : 0;
    } else {
        // Too long for one call: looked up inside its folder, opened a stretch at a time.
        const std::size_t slash = w.path.rfind('/');
        const FolderHandle folder(openAnyLength(w.path.substr(0, slash), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.fd >= 0)
            rc = ::statx(folder.fd, w.path.c_str() + slash + 1, flags, mask, &sx);
        s.error = rc != 0 ? errno : 0;
    }
    if (rc != 0)
        return s;
    s.exists = true;
    s.mode = sx.stx_mode;
    s.size = static_cast<std::int64_t>(sx.stx_size);
    s.mtime = sx.stx_mtime.tv_sec;
    // Some file systems (overlay layers unpacked from images among them) answer a birth time
    // of exactly zero for files whose birth they never recorded: that is no date, not 1970.
    s.hasBirth = (sx.stx_mask & STATX_BTIME) != 0 && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
    s.birth = sx.stx_btime.tv_sec;
#ifdef STATX_ATTR_MOUNT_ROOT
    s.mountRootKnown = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    s.mountRoot = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    s.devMajor = sx.stx_dev_major;
    s.devMinor = sx.stx_dev_minor;
    return s;
}

// ---- the extended attributes that stand for Mac metadata ------------------------------

constexpr const char* kFinderInfoNames[] = {"user.com.apple.FinderInfo", "com.apple.FinderInfo"};
constexpr const char* kResourceForkNames[] = {"user.com.apple.ResourceFork", "com.apple.ResourceFork"};
constexpr const char* kFinderInfoToWrite = "user.com.apple.FinderInfo";
constexpr std::size_t kFinderInfoSize = 32;

struct XattrInfo {
    bool hasFinderInfo = false;
    std::string finderInfo;  // up to 32 bytes
    std::int64_t resourceFork = 0;
};

bool listed(const std::vector<char>& names, std::size_t length, const char* wanted) {
    std::size_t i = 0;
    while (i < length) {
        const char* name = names.data() + i;
        const std::size_t n = ::strnlen(name, length - i);
        if (std::strcmp(name, wanted) == 0)
            return true;
        i += n + 1;
    }
    return false;
}

// listxattrat (Linux 6.13) looks an entry up inside an open folder; older kernels answer
// ENOSYS and the whole path is used instead.
#if defined(SYS_listxattrat)
constexpr long kListXattrAt = SYS_listxattrat;
#elif defined(__x86_64__) || defined(__aarch64__)
constexpr long kListXattrAt = 465;
#else
constexpr long kListXattrAt = -1;
#endif

ssize_t listXattrNames(const Where& w, bool throughHandle, char* list, std::size_t size) {
    if (throughHandle)
        return ::listxattr(w.path.c_str(), list, size);
    if (kListXattrAt >= 0 && w.folder >= 0 && w.name) {
        const long n = ::syscall(kListXattrAt, w.folder, w.name, AT_SYMLINK_NOFOLLOW, list, size);
        if (n >= 0 || (errno != ENOSYS && errno != EINVAL))
            return n;
    }
    return ::llistxattr(w.path.c_str(), list, size);
}

XattrInfo readXattrs(const Where& given) {
    // A path too long for one call is reached through a handle on the item itself, by the
    // name /proc gives that handle: followed, it leads to the item (a link itself too).
    std::optional<FolderHandle> handle;
    std::string handlePath;
    if (given.path.size() >= PATH_MAX) {
        handle.emplace(openAnyLength(given.path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (handle->fd < 0)
            return {};
        handlePath = "/proc/self/fd/" + std::to_string(handle->fd);
    }
    const bool throughHandle = handle.has_value();
    const Where w = throughHandle ? Where{handlePath} : given;
    const auto getValue = [throughHandle](const std::string& p, const char* name, void* value, std::size_t size) {
        return throughHandle ? ::getxattr(p.c_str(), name, value, size) : ::lgetxattr(p.c_str(), name, value, size);
    };
    XattrInfo x;
    const std::string& path = w.path;
    // One call answers "none" for almost every file; only then are values fetched.
    std::vector<char> names(1024);
    ssize_t len = listXattrNames(w, throughHandle, names.data(), names.size());
    if (len < 0 && errno == ERANGE) {
        const ssize_t need = listXattrNames(w, throughHandle, nullptr, 0);
        if (need <= 0)
            return x;
        names.resize(static_cast<std::size_t>(need));
        len = listXattrNames(w, throughHandle, names.data(), names.size());
    }
    if (len <= 0)
        return x;
    const auto length = static_cast<std::size_t>(len);
    for (const char* name : kFinderInfoNames) {
        if (!listed(names, length, name))
            continue;
        std::string value(kFinderInfoSize, '\0');
        ssize_t n = getValue(path, name, value.data(), value.size());
        if (n < 0 && errno == ERANGE) {  // longer than usual: take it whole, use its start
            const ssize_t need = getValue(path, name, nullptr, 0);
            if (need > 0) {
                value.resize(static_cast<std::size_t>(need));
                n = getValue(path, name, value.data(), value.size());
            }
        }
        if (n >= 0) {
            value.resize(std::min(static_cast<std::size_t>(n), kFinderInfoSize));
            x.hasFinderInfo = true;
            x.finderInfo = std::move(value);
            break;
        }
    }
    for (const char* name : kResourceForkNames) {
        if (!listed(names, length, name))
            continue;
        const ssize_t n = getValue(path, name, nullptr, 0);
        if (n >= 0) {
            x.resourceFork = n;
            break;
        }
    }
    return x;
}

constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at s[i] and its code point, or 0 when invalid.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

std::string macRomanToUtf8(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0)
            out += ' ';
        else if (b < 0x80)
            out += static_cast<char>(b);
        else
            appendUtf8(out, kMacRoman[b - 0x80]);
    }
    return out;
}

// Four Mac Roman bytes for a code given in UTF-8: blanks pad a short code, "?" stands
// for a character Mac Roman lacks.
std::string utf8ToMacRoman4(std::string_view code) {
    std::string out;
    std::size_t i = 0;
    while (i < code.size() && out.size() < 4) {
        char32_t cp = 0;
        std::size_t n = decodeUtf8(code, i, cp);
        if (n == 0) {
            n = 1;
            cp = U'?';
        }
        i += n;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto* it = std::find(std::begin(kMacRoman), std::end(kMacRoman), static_cast<char16_t>(cp));
        out += (cp <= 0xFFFF && it != std::end(kMacRoman))
                   ? static_cast<char>(0x80 + (it - std::begin(kMacRoman)))
                   : '?';
    }
    out.resize(4, ' ');
    return out;
}

// ---- folder snapshots -----------------------------------------------------------------

struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

struct Snapshot {
    bool opened = false;  // the path was opened as a folder
    // A folder whose entries could not be read (no permission, an I/O error): none or
    // only those read before the error are in the snapshot. Also a folder that can be
    // read but not entered: its entries give their names and kinds, nothing more.
    bool failed = false;
    std::vector<Entry> entries;
    // Opened by the first TrueItem and let go with the last index handed out; the items
    // given out hold it until they are gone. So a folder stays open only while its
    // entries are walked, and a kept FileItem never pins a mount.
    mutable std::shared_ptr<FolderHandle> handle;
    mutable bool handleTried = false;
};

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string foldKey(const std::string& name) {
    if (isAscii(name)) {
        std::string key = name;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return key;
    }
    const QByteArray folded = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                                  .toCaseFolded()
                                  .toUtf8();
    return std::string(folded.constData(), static_cast<std::size_t>(folded.size()));
}

std::shared_ptr<const Snapshot> readSnapshot(const std::string& path) {
    auto snap = std::make_shared<Snapshot>();
    const int fd = openAnyLength(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing item, a file or a link is no folder to read; anything else is.
        snap->failed = errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
        return snap;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        snap->failed = true;
        return snap;
    }
    snap->opened = true;
    struct Keyed {
        std::string key;
        Entry entry;
    };
    std::vector<Keyed> keyed;
    errno = 0;
    while (const dirent* de = ::readdir(dir)) {
        const char* n = de->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        Entry e{std::string(n), de->d_type};
        std::string key = foldKey(e.name);
        keyed.push_back(Keyed{std::move(key), std::move(e)});
        errno = 0;
    }
    snap->failed = errno != 0;
    // Readable but not to be entered (r-- without x): every entry's attributes are out
    // of reach, which the walk must tell. Looking "." up inside it needs the same right.
    if (!snap->failed && !keyed.empty() && ::faccessat(fd, ".", X_OK, AT_EACCESS) != 0 && errno == EACCES)
        snap->failed = true;
    ::closedir(dir);
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int c = a.key.compare(b.key); c != 0)
            return c < 0;
        return a.entry.name < b.entry.name;
    });
    snap->entries.reserve(keyed.size());
    for (Keyed& k : keyed)
        snap->entries.push_back(std::move(k.entry));
    return snap;
}

// The entry `name` of a snapshot (in its order: by folded name, then bytes); null when
// the snapshot does not hold it.
const Entry* findEntry(const Snapshot& snap, const std::string& name) {
    const std::string key = foldKey(name);
    const auto it = std::lower_bound(snap.entries.begin(), snap.entries.end(), name,
                                     [&key](const Entry& e, const std::string& n) {
                                         if (const int c = foldKey(e.name).compare(key); c != 0)
                                             return c < 0;
                                         return e.name < n;
                                     });
    return it != snap.entries.end() && it->name == name ? &*it : nullptr;
}

unsigned modeOfType(unsigned char type) {
    switch (type) {
    case DT_DIR: return S_IFDIR;
    case DT_LNK: return S_IFLNK;
    case DT_REG: return S_IFREG;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
    default: return 0;
    }
}

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string p;
    p.reserve(folder.size() + 1 + name.size());
    p = folder;
    if (p.empty() || p.back() != '/')
        p += '/';
    p.append(name);
    return p;
}

// ---- the mount table --------------------------------------------------------------------

struct Mount {
    std::string point;
    std::string type;
    std::string source;
};

// Mount table fields escape blanks, tabs, newlines and backslashes as \ooo.
std::string unescapeMountField(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string readWholeFile(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// /proc/self/mountinfo: "id parent major:minor root point options [tags...] - type source super".
std::vector<Mount> readMounts() {
    std::vector<Mount> mounts;
    const std::string text = readWholeFile("/proc/self/mountinfo");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string_view> fields;
        std::string_view line(text.data() + start, end - start);
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            const std::size_t j = std::min(line.find(' ', i), line.size());
            if (j > i)
                fields.push_back(line.substr(i, j - i));
            i = j;
        }
        start = end + 1;
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3)
            continue;
        mounts.push_back(Mount{unescapeMountField(fields[4]), std::string(dash[1]),
                               unescapeMountField(dash[2])});
    }
    return mounts;
}

bool isNetworkFileSystem(const std::string& type) {
    static constexpr const char* kTypes[] = {"nfs",    "nfs4",      "cifs", "smb3", "smbfs",
                                             "ncpfs",  "afs",       "ceph", "9p",   "glusterfs",
                                             "lustre", "fuse.sshfs", "fuse.glusterfs", "fuse.rclone",
                                             "davfs",  "fuse.davfs2"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

std::vector<std::string> volumeMountPoints() {
    std::vector<std::string> points{"/"};
    for (const Mount& m : readMounts()) {
        const bool block = m.source.rfind("/dev/", 0) == 0;
        if (!block && !isNetworkFileSystem(m.type))
            continue;
        if (std::find(points.begin(), points.end(), m.point) != points.end())
            continue;
        // Bind mounts of single files (a container's /etc/hosts) are no volumes.
        struct stat st {};
        if (::stat(m.point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        points.push_back(m.point);
    }
    return points;
}

// File-system magic numbers of the virtual file systems a walk must not enter.
constexpr unsigned long kVirtualMagics[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x73636673,  // securityfs
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x19800202,  // mqueue
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x958458f6,  // hugetlbfs
    0x0187,      // autofs
    0x42494e4d,  // binfmt_misc
};
constexpr unsigned long kTmpfsMagic = 0x01021994;  // tmpfs, and devtmpfs too

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

void makeFolders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0700);
    }
}

} // namespace

// ---- the shared state behind FileItem values --------------------------------------------

struct FileItem::Node {
    std::string path;              // native form: "/" or without trailing "/"
    std::shared_ptr<Node> parent;  // the folder whose snapshot gave this entry
    std::shared_ptr<FolderHandle> folder;  // that folder, open, when it could be kept open
    bool keep = false;             // a snapshot entry: read once, then kept
    unsigned char type = DT_UNKNOWN;  // the entry's type as the folder listing gave it

    Where where() const {
        if (folder)
            return Where{path, folder->fd, path.c_str() + path.rfind('/') + 1};
        return Where{path};
    }

    std::optional<StatInfo> stat;
    std::optional<XattrInfo> xattrs;
    std::shared_ptr<const Snapshot> snapshot;
    // This folder, open for the entries TrueChild gives out; held while this item lives.
    std::shared_ptr<FolderHandle> entryHandle;
    bool entryHandleTried = false;

    const StatInfo& info() {
        if (!keep || !stat) {
            stat = readStat(where());
            // Only an entry that is no longer there is gone. Any other failure (its folder
            // can be read but not entered, an input/output error on damaged media, a lack
            // of memory) leaves an entry that is there, of which its folder tells the name
            // and kind.
            if (!stat->exists && stat->error != ENOENT && stat->error != ENOTDIR && keep && parent)
                fromEntry();
        }
        return *stat;
    }
    // A walk's entry whose attributes cannot be read: what the folder's snapshot tells
    // of it is all there is to know. An entry the snapshot does not hold stays missing.
    void fromEntry() {
        unsigned char t = type;  // known for an entry that TrueItem gave
        if (t == DT_UNKNOWN) {
            const Entry* e = findEntry(parent->entries(), path.substr(path.rfind('/') + 1));
            if (!e)
                return;
            t = e->type;  // still unknown where the file system does not tell: a file then
        }
        stat->exists = true;
        stat->entryOnly = true;
        stat->mode = modeOfType(t);
    }
    const XattrInfo& xattr() {
        if (!keep || !xattrs)
            xattrs = readXattrs(where());
        return *xattrs;
    }
    const Snapshot& entries() {
        if (!snapshot)
            snapshot = readSnapshot(path);
        return *snapshot;
    }
    void forget() {
        stat.reset();
        xattrs.reset();
        snapshot.reset();
        folder.reset();
        entryHandle.reset();
        entryHandleTried = false;
        type = DT_UNKNOWN;
    }
    bool is(unsigned char wanted, unsigned fmt) {
        if (keep && !stat && type != DT_UNKNOWN)
            return type == wanted;
        const StatInfo& s = info();
        return s.exists && (s.mode & S_IFMT) == fmt;
    }
};

namespace {
std::shared_ptr<FileItem::Node> freshNode(std::string path) {
    auto n = std::make_shared<FileItem::Node>();
    n->path = std::move(path);
    return n;
}
} // namespace

std::optional<FileItem> FileItem::forPath(std::string_view absolutePath) {
    if (absolutePath.empty())
        return applicationFolder();
    if (absolutePath.front() != '/' || absolutePath.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string path;
    std::size_t i = 0;
    while (i < absolutePath.size()) {
        while (i < absolutePath.size() && absolutePath[i] == '/')
            ++i;
        const std::size_t j = std::min(absolutePath.find('/', i), absolutePath.size());
        const std::string_view element = absolutePath.substr(i, j - i);
        i = j;
        if (element.empty() || element == ".")
            continue;
        if (element == "..")
            return std::nullopt;
        path += '/';
        path.append(element);
    }
    if (path.empty())
        path = "/";
    return FileItem(freshNode(std::move(path)));
}

FileItem FileItem::applicationFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = joinPath(homeFolder(), ".local/share");
    const std::string folder = joinPath(base, "Vaultrix");
    makeFolders(folder);
    if (auto item = forPath(folder))
        return *item;
    return FileItem(freshNode(folder));
}

std::optional<FileItem> FileItem::Child(std::string_view name) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return FileItem(freshNode(joinPath(node_->path, name)));
}

std::optional<FileItem> FileItem::Parent() const {
    if (node_->parent)
        return FileItem(node_->parent);
    const std::string& p = node_->path;
    if (p == "/")
        return std::nullopt;
    const std::size_t slash = p.rfind('/');
    return FileItem(freshNode(slash == 0 ? std::string("/") : p.substr(0, slash)));
}

int FileItem::Count() const {
    node_->snapshot = readSnapshot(node_->path);
    const std::size_t n = node_->snapshot->entries.size();
    return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

bool FileItem::Unreadable() const { return node_->snapshot && node_->snapshot->failed; }

std::optional<FileItem> FileItem::TrueItem(int index) const {
    const Snapshot& snap = node_->entries();
    if (index < 1 || static_cast<std::size_t>(index) > snap.entries.size())
        return std::nullopt;
    const Entry& e = snap.entries[static_cast<std::size_t>(index) - 1];
    auto child = std::make_shared<Node>();
    child->path = joinPath(node_->path, e.name);
    child->parent = node_;
    child->keep = true;
    child->type = e.type;
    if (!snap.handleTried) {
        snap.handleTried = true;
        snap.handle = openFolder(node_->path, true);
    }
    child->folder = snap.handle;
    if (static_cast<std::size_t>(index) == snap.entries.size()) {
        snap.handle.reset();
        snap.handleTried = false;
    }
    return FileItem(std::move(child));
}

std::optional<FileItem> FileItem::TrueChild(std::string_view name) const {
    auto child = Child(name);
    if (!child)
        return child;
    Node& c = *child->node_;
    c.keep = true;
    c.parent = node_;
    // Like TrueItem's, the entries are looked up inside the open folder by name alone.
    if (!node_->entryHandleTried) {
        node_->entryHandleTried = true;
        node_->entryHandle = openFolder(node_->path, false);
    }
    c.folder = node_->entryHandle;
    return child;
}

std::optional<FileItem> FileItem::Item(int index) const {
    auto entry = TrueItem(index);
    if (!entry)
        return std::nullopt;
    // A fresh item, not the snapshot entry: callers keep these (open catalogues).
    FileItem item(freshNode(entry->node_->path));
    if (entry->Alias())
        return item.Resolved();
    return item;
}

std::optional<FileItem> FileItem::Resolved() const {
    if (!Alias())
        return *this;
    char* real = ::realpath(node_->path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string target(real);
    std::free(real);
    return forPath(target);
}

std::string FileItem::Name() const {
    const std::string& p = node_->path;
    if (p == "/")
        return "root";
    return p.substr(p.rfind('/') + 1);
}

std::string FileItem::DisplayName() const { return lossyUtf8(Name()); }

std::string FileItem::AbsolutePath() const {
    const std::string& p = node_->path;
    if (p == "/")
        return p;
    const bool folder = (node_->snapshot && node_->snapshot->opened) || Directory();
    return folder ? p + '/' : p;
}

std::string FileItem::DisplayPath() const { return lossyUtf8(AbsolutePath()); }

const std::string& FileItem::NativePath() const { return node_->path; }

bool FileItem::Exists() const {
    if (node_->keep && !node_->stat && node_->type != DT_UNKNOWN)
        return true;
    return node_->info().exists;
}

bool FileItem::AttributesUnknown() const {
    const StatInfo& s = node_->info();
    return s.exists && s.entryOnly;
}

bool FileItem::Locked() const {
    const int mode = Directory() ? (W_OK | X_OK) : W_OK;
    return ::faccessat(AT_FDCWD, node_->path.c_str(), mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0;
}

bool FileItem::Directory() const { return node_->is(DT_DIR, S_IFDIR); }
bool FileItem::Alias() const { return node_->is(DT_LNK, S_IFLNK); }

bool FileItem::Visible() const {
    const std::string& p = node_->path;
    return p == "/" || p[p.rfind('/') + 1] != '.';
}

std::int64_t FileItem::Length() const {
    const StatInfo& s = node_->info();
    if (!s.exists || (s.mode & S_IFMT) == S_IFDIR)
        return 0;
    return s.size;
}

std::int64_t FileItem::ResourceForkLength() const { return node_->xattr().resourceFork; }

std::optional<Date> FileItem::CreationDate() const {
    const StatInfo& s = node_->info();
    if (!s.exists || s.entryOnly || !s.hasBirth)
        return std::nullopt;
    return Date::fromUnixTime(s.birth);
}

std::optional<Date> FileItem::ModificationDate() const {
    const StatInfo& s = node_->info();
    if (!s.exists || s.entryOnly)
        return std::nullopt;
    return Date::fromUnixTime(s.mtime);
}

namespace {
std::string finderCode(const XattrInfo& x, std::size_t offset) {
    if (!x.hasFinderInfo || x.finderInfo.size() < offset + 4)
        return {};
    const std::string_view code(x.finderInfo.data() + offset, 4);
    if (code.find_first_not_of('\0') == std::string_view::npos)
        return {};
    return macRomanToUtf8(code);
}

bool writeFinderCode(FileItem::Node& node, std::size_t offset, std::string_view code) {
    const XattrInfo current = readXattrs(Where{node.path});
    std::string info = current.finderInfo;
    info.resize(kFinderInfoSize, '\0');
    info.replace(offset, 4, utf8ToMacRoman4(code));
    const bool ok = ::lsetxattr(node.path.c_str(), kFinderInfoToWrite, info.data(), info.size(), 0) == 0;
    node.xattrs.reset();
    return ok;
}
} // namespace

std::string FileItem::MacType() const { return finderCode(node_->xattr(), 0); }
std::string FileItem::MacCreator() const { return finderCode(node_->xattr(), 4); }
bool FileItem::setMacType(std::string_view code) const { return writeFinderCode(*node_, 0, code); }
bool FileItem::setMacCreator(std::string_view code) const { return writeFinderCode(*node_, 4, code); }

bool FileItem::Delete() const {
    const bool folder = Directory();
    const int rc = folder ? ::rmdir(node_->path.c_str()) : ::unlink(node_->path.c_str());
    node_->forget();
    return rc == 0;
}

bool FileItem::MoveTo(const FileItem& destination) const {
    if (::renameat2(AT_FDCWD, node_->path.c_str(), AT_FDCWD, destination.node_->path.c_str(), RENAME_NOREPLACE) != 0)
        return false;
    node_->forget();
    destination.node_->forget();
    return true;
}

bool FileItem::SameFile(const FileItem& other) const {
    struct stat mine {}, theirs {};
    return ::stat(node_->path.c_str(), &mine) == 0 && ::stat(other.node_->path.c_str(), &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

std::unique_ptr<TextInputStream> FileItem::OpenAsTextFile() const {
    return TextInputStream::open(node_->path);
}

std::unique_ptr<TextOutputStream> FileItem::CreateTextFile() const {
    auto stream = TextOutputStream::create(node_->path);
    node_->forget();
    return stream;
}

std::unique_ptr<TextOutputStream> FileItem::CreateReplacingTextFile() const {
    auto stream = TextOutputStream::createReplacing(node_->path);
    node_->forget();
    return stream;
}

bool FileItem::VirtualMountPoint() const {
    if (!Directory())
        return false;
    const StatInfo& s = node_->info();
    if (!s.exists || s.entryOnly || node_->path == "/")
        return false;
    bool mountRoot = s.mountRoot;
    if (!s.mountRootKnown) {
        const auto parent = Parent();
        if (!parent)
            return false;
        const StatInfo ps = readStat(Where{parent->NativePath()});
        mountRoot = ps.exists && (ps.devMajor != s.devMajor || ps.devMinor != s.devMinor);
    }
    if (!mountRoot)
        return false;
    struct statfs fs {};
    if (node_->path.size() < PATH_MAX) {
        if (::statfs(node_->path.c_str(), &fs) != 0)
            return false;
    } else {
        const FolderHandle self(openAnyLength(node_->path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (self.fd < 0 || ::fstatfs(self.fd, &fs) != 0)
            return false;
    }
    const auto magic = static_cast<unsigned long>(fs.f_type);
    if (std::find(std::begin(kVirtualMagics), std::end(kVirtualMagics), magic) != std::end(kVirtualMagics))
        return true;
    if (magic == kTmpfsMagic) {
        for (const Mount& m : readMounts())
            if (m.point == node_->path && m.type == "devtmpfs")
                return true;
    }
    return false;
}

namespace detail {
std::function<int(const std::string&)>& attributeReadCheck() {
    static std::function<int(const std::string&)> check;
    return check;
}
} // namespace detail

int VolumeCount() { return static_cast<int>(volumeMountPoints().size()); }

std::optional<FileItem> Volume(int index) {
    const std::vector<std::string> points = volumeMountPoints();
    if (index < 0 || static_cast<std::size_t>(index) >= points.size())
        return std::nullopt;
    return FileItem::forPath(points[static_cast<std::size_t>(index)]);
}

std::string lossyUtf8(std::string_view bytes) {
    if (isAscii(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const std::size_t n = decodeUtf8(bytes, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace vx
