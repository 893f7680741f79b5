#pragma once
// The catalogue file: one SQLite database with the tables `paths` (one row per listed
// file, folder and alias) and `disks` (one row per listing), and the one operation that
// makes a new catalogue.

#include "platform/FileItem.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {
class SqlDatabase;
}

namespace vx::gfs {

inline constexpr std::string_view kCatalogueFileType = "Vaultrix database";
inline constexpr std::string_view kCatalogueExtension = ".vrx";
inline constexpr std::string_view kCatalogueMacType = "BINA";
inline constexpr std::string_view kCatalogueMacCreator = "VtRx";
inline constexpr std::string_view kNewCatalogueName = "filename.vrx";

// The optional `paths` columns in their fixed order (index = OptionalColumn).
inline constexpr std::array<std::string_view, 6> kOptionalColumns = {"size", "dcr", "dmd", "vis", "mt", "mc"};

// The columns every catalogue has: the fixed ones of `paths`, and all of `disks`.
inline constexpr std::array<std::string_view, 4> kFixedPathsColumns = {"ppath", "name", "itype", "disk"};
inline constexpr std::array<std::string_view, 6> kDisksColumns = {"disk", "dname", "dlabel", "dtype", "dd", "dpath"};

// Asks the connected catalogue `db` for `columns` of `table` by preparing a statement
// that names them all, never running it: none when it has them, else the database's
// words for what it lacks ("no such column: name", "no such table: disks"). A job that
// cannot do without them asks before it writes anything.
std::optional<std::string> lackedColumns(SqlDatabase& db, std::string_view table,
                                         std::span<const std::string_view> columns);

// "create table paths(ppath varchar, name varchar, itype integer, disk integer" + the
// pieces of the chosen optional columns + ")". `chosen[k]` picks OptionalColumn k;
// missing entries count as not chosen.
std::string pathsTableStatement(const std::vector<bool>& chosen);
std::string disksTableStatement();

// A name ending in ".vrx" (letter case ignored).
bool hasCatalogueName(std::string_view name);
// A file taken for a catalogue when opened or dropped: Mac type "BINA" with creator
// "VtRx", or a name ending in ".vrx".
bool isCatalogueFile(const FileItem& file);

// Where the open and save dialogs of catalogues put their top-left corner: half the
// main screen's width and height, each minus 180.
std::pair<int, int> dialogTopLeft();
// The folder holding `file` cannot be written into (also when it has none).
bool folderLocked(const FileItem& file);
// The folder that should hold `file` is not there (or is a link that leads nowhere).
bool folderMissing(const FileItem& file);

// Makes a new catalogue and opens it for searching. With `askUser` the save dialog
// chooses the file (`file` is then not used); otherwise `file` is the catalogue to
// make. `allColumns` gives `paths` every optional column, else those switched on in
// App().addOptions.
//
// Returns the new catalogue, which is then the last entry of App().databases and shown
// by every main window; nothing when the dialog was cancelled (silently), the folder
// is missing (message msg_destmissing) or locked (message msg_destlocked), or the file could not be created, connected or
// given its tables (message msg_dbcouldntopened, what the database said on the next
// line: "database or disk is full"). An existing file is never replaced: the save
// dialog asks nothing about it, and the program says that the file exists and is kept
// (msg_dbexists); a given file that exists is a failure to create. An exception ends it
// with the message msg_newdbfailed, its cause on the next line (failureCause: "Resource
// temporarily unavailable" at a process's thread limit), and a beep. `whyNot`, when
// given, receives the cause of either.
std::optional<FileItem> createNewVtRxDatabase(std::optional<FileItem> file, bool askUser, bool allColumns,
                                              std::string* whyNot = nullptr);

} // namespace vx::gfs
