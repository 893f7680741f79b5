#pragma once
// A reference to a file, folder, symbolic link or volume by its path; the item need not
// exist. FileItem is a small value: copies share what was learnt about the item.
//
// Paths are byte strings: a name may hold any byte but "/" and NUL, valid UTF-8 or not.
// What a walk reads (Count, the entries of TrueItem and TrueChild and their attributes)
// is reached at any length of path: a path too long for one system call is opened a
// stretch at a time, each relative to the folder the one before it opened.
// The item keeps those bytes for every file-system call (Name, NativePath, AbsolutePath)
// and offers the lossy UTF-8 form for showing (DisplayName, DisplayPath).
//
// What is read when: an item handed out by TrueItem or Item of a folder describes the
// entry as it was when first asked (its type, size, dates and extended attributes are
// read once, with one statx, and kept), so a walk pays one system call per item. Every
// other item (forPath, Child, Parent of such an item, Volume) asks the file system
// afresh on each call, so long-lived items such as the preferences file never report a
// stale state. A folder's entries are read by Count into a snapshot that Item and
// TrueItem index; the snapshot is shared by copies and replaced by the next Count.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Date.h"
#include "platform/TextStreams.h"

namespace vx {

class FileItem {
public:
    // The item for an absolute path ("/" divided; a trailing "/" is allowed, repeated "/"
    // and "." elements are dropped). Nothing for a relative path, a path holding NUL or a
    // ".." element. The empty path gives the application's folder (applicationFolder).
    static std::optional<FileItem> forPath(std::string_view absolutePath);

    // The per-user folder $XDG_DATA_HOME/Vaultrix (default ~/.local/share/Vaultrix),
    // created (with its parents) when it is missing. Given even when it cannot be made:
    // Exists and Locked then tell.
    static FileItem applicationFolder();

    // The entry `name` of this folder, existing or not. Nothing for an empty name, a name
    // holding "/" or NUL, and for "." and "..".
    std::optional<FileItem> Child(std::string_view name) const;
    // The folder holding the item; nothing for the root.
    std::optional<FileItem> Parent() const;

    // Reads the folder's entries afresh (a snapshot: sorted by name ignoring case, equal
    // names in byte order, "." and ".." left out) and gives their number. 0 for a file,
    // a symbolic link, a missing item and a folder that cannot be read.
    int Count() const;
    // After Count (or the first Item or TrueItem that read the snapshot): the item is a
    // folder whose entries could not all be read (no permission, an I/O error), or that
    // can be read but not entered. The entries of such a folder that a walk gets from
    // TrueItem or TrueChild exist with the kind their folder entry tells (a file when it
    // tells none), and without size, dates or extended attributes.
    bool Unreadable() const;
    // The entry at `index` (1 to Count) of the folder's snapshot, which is read first
    // when Count has not been called. Nothing for an index outside 1..Count.
    // TrueItem gives the entry itself, a symbolic link included, as a snapshot item (see
    // above): what a walk wants. While items from TrueItem live, the folder is held open
    // (up to 64 levels deep) so that each entry is looked up by name; it is let go once
    // the last index has been handed out and those items are gone.
    // Item gives a live item (as forPath would), for a symbolic link its target, and
    // nothing for a link that leads nowhere: what a scan for files to keep wants.
    std::optional<FileItem> Item(int index) const;
    std::optional<FileItem> TrueItem(int index) const;
    // The entry `name` of this folder as a snapshot item, read once on first need as
    // TrueItem's are, for a walk that knows the folder's names from an earlier reading.
    // Exists tells whether the entry is still there. Nothing for a name Child refuses.
    std::optional<FileItem> TrueChild(std::string_view name) const;
    // The target of a symbolic link (all links followed, the path made canonical), the
    // item itself when it is not a link, nothing when the link leads nowhere.
    std::optional<FileItem> Resolved() const;

    // The file-system name (raw bytes); "root" for "/".
    std::string Name() const;
    // The name as shown: Name in lossy UTF-8 (each invalid byte becomes U+FFFD).
    std::string DisplayName() const;
    // "/" divided from the root; a folder's path ends with "/", any other item's with its
    // name; the root is "/". Raw bytes, like Name.
    std::string AbsolutePath() const;
    std::string DisplayPath() const;
    // The POSIX path: no trailing "/" except for the root itself.
    const std::string& NativePath() const;

    // The entry is there (a symbolic link is there even when it leads nowhere).
    bool Exists() const;
    // An entry of a walk (from TrueItem or TrueChild) that is there but whose attributes
    // could not be read: its folder can be read but not entered, the read failed (an
    // input/output error on damaged media, a lack of memory). Such an entry has the kind
    // its folder entry tells (a file when it tells none), and no size, dates or
    // extended attributes. Reads the attributes when they were not read yet.
    bool AttributesUnknown() const;
    // We cannot write into this folder (or this file); also true when the item is missing.
    bool Locked() const;
    // A folder, never through a symbolic link.
    bool Directory() const;
    // A symbolic link.
    bool Alias() const;
    // The name does not start with ".".
    bool Visible() const;

    // Bytes of a file's data (of a symbolic link: of the link itself); 0 for a folder or
    // a missing item.
    std::int64_t Length() const;
    // Size of the extended attribute com.apple.ResourceFork (or user.com.apple.ResourceFork);
    // 0 without one.
    std::int64_t ResourceForkLength() const;

    // The birth time where the file system records it; nothing otherwise.
    std::optional<Date> CreationDate() const;
    std::optional<Date> ModificationDate() const;

    // Bytes 0-3 and 4-7 of the extended attribute com.apple.FinderInfo (or
    // user.com.apple.FinderInfo), read as Mac Roman; "" without the attribute or when the
    // four bytes are all zero.
    std::string MacType() const;
    std::string MacCreator() const;
    // Writes the code (its first four characters, padded with blanks) into
    // user.com.apple.FinderInfo, keeping the rest of that attribute. False when the file
    // system refuses; nothing else happens then.
    bool setMacType(std::string_view code) const;
    bool setMacCreator(std::string_view code) const;

    // Removes the file, symbolic link or empty folder; true when it is gone.
    bool Delete() const;
    // Moves the item to `destination` (a new path on the same file system), never over an
    // existing entry; true when it moved.
    bool MoveTo(const FileItem& destination) const;

    // The file for reading as text; null when it cannot be opened or is a folder.
    std::unique_ptr<TextInputStream> OpenAsTextFile() const;
    // Creates the file, or empties it when it exists, for writing text; null on failure.
    std::unique_ptr<TextOutputStream> CreateTextFile() const;
    // For writing text that takes this file's place only once it is complete: the text
    // goes into a new file beside it (same folder, a unique hidden name) that the stream's
    // CloseReplacing syncs and renames over this file, keeping this file's permissions
    // (through a symbolic link, the file it leads to is replaced). Dropping the stream
    // otherwise removes the new file and leaves this one as it was, so an interrupted
    // write never costs the old file. A device or a pipe, which cannot be replaced, is
    // written in place as CreateTextFile would. Null on failure.
    std::unique_ptr<TextOutputStream> CreateReplacingTextFile() const;

    // True for a folder on which a virtual file system is mounted (proc, sysfs, devtmpfs,
    // devpts, cgroup, cgroup2, securityfs, debugfs, tracefs, pstore, bpf, mqueue,
    // configfs, fusectl, hugetlbfs, autofs, binfmt_misc): a listing writes its row but
    // does not walk into it.
    bool VirtualMountPoint() const;

    // Same path, byte for byte.
    bool operator==(const FileItem& other) const { return NativePath() == other.NativePath(); }
    // Both name one existing file, however the paths differ: through symbolic links (all
    // followed) or another hard link to it. False when either is missing.
    bool SameFile(const FileItem& other) const;

    struct Node;  // platform-internal

private:
    explicit FileItem(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    std::shared_ptr<Node> node_;
};

// The mounted volumes: the root "/" first, then the mount points of block devices and of
// network file systems in the order of the mount table, each once. Index from 0; nothing
// outside 0..VolumeCount()-1. A volume's Name is its mount point's last element.
int VolumeCount();
std::optional<FileItem> Volume(int index);

// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string lossyUtf8(std::string_view bytes);

namespace detail {
// Tests make reading an item's attributes fail, as a damaged disc or a lack of memory
// does: when set, it is asked before each such read with the item's native path and
// gives the error number that read fails with (0: read it). Set it only while no walk
// runs: the walk's reader threads call it.
std::function<int(const std::string&)>& attributeReadCheck();
} // namespace detail

} // namespace vx
