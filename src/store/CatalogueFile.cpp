/*
 * Builds the statements that create a catalogue's two tables, asks an open catalogue whether it
 * has given columns, tells catalogue files by Mac type and creator or by name, and makes new
 * catalogues. createNewVtRxDatabase picks the optional columns and gets the file from the save
 * dialog or the caller. It refuses an existing file (dialog path only), a missing folder or a
 * locked one, then hands the file to createCatalogueFile, which deletes a half-made file. A made
 * catalogue is registered with addNewDatabase and found again in App().databases by absolute path.
 * Any exception is caught, the connection closed and the cause shown with a beep.
 */
#include "store/CatalogueFile.h"

#include "app/App.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Screen.h"
#include "platform/SqlDatabase.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <cmath>

namespace vx::gfs {

namespace {

// Piece k belongs to kOptionalColumns[k] and is appended only when chosen[k] is true, so the order
// here fixes the column order of `paths`.
constexpr std::array<std::string_view, 6> kOptionalPieces = {
    ", size double", ", dcr double", ", dmd double", ", vis integer", ", mt varchar", ", mc varchar"};

// Only A to Z are folded; every other byte must match the extension exactly.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string pathsTableStatement(const std::vector<bool>& chosen) {
    std::string sql = "create table paths(ppath varchar, name varchar, itype integer, disk integer";
    // For example, chosen {true, false, true} gives "..., disk integer, size double, dmd double)";
    // entries past the sixth are ignored.
    for (std::size_t k = 0; k < kOptionalPieces.size(); ++k) {
        if (k < chosen.size() && chosen[k])
            sql += kOptionalPieces[k];
    }
    sql += ")";
    return sql;
}

std::string disksTableStatement() {
    return "create table disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, dpath varchar)";
}

std::optional<std::string> lackedColumns(SqlDatabase& db, std::string_view table,
                                         std::span<const std::string_view> columns) {
    // For example, {"ppath", "name"} of "paths" gives "SELECT ppath, name FROM paths"; on failure
    // the database's error message is the answer.
    std::string sql = "SELECT ";
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k)
            sql += ", ";
        sql += columns[k];
    }
    sql += " FROM ";
    sql += table;
    if (db.ColumnNames(sql))
        return std::nullopt;
    return db.ErrorMessage();
}

bool hasCatalogueName(std::string_view name) {
    // A name shorter than the extension cannot end in it; ".vrx" alone counts as a catalogue name.
    if (name.size() < kCatalogueExtension.size())
        return false;
    const auto tail = name.substr(name.size() - kCatalogueExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (lowerAscii(tail[i]) != kCatalogueExtension[i])
            return false;
    }
    return true;
}

bool isCatalogueFile(const FileItem& file) {
    if (file.MacType() == kCatalogueMacType && file.MacCreator() == kCatalogueMacCreator)
        return true;
    return hasCatalogueName(file.Name());
}

std::pair<int, int> dialogTopLeft() {
    const ScreenSize screen = mainScreenSize();
    // For example, a 1440 by 900 screen gives (540, 270).
    return {static_cast<int>(std::lround(screen.width / 2.0 - 180.0)),
            static_cast<int>(std::lround(screen.height / 2.0 - 180.0))};
}

bool folderLocked(const FileItem& file) {
    const auto parent = file.Parent();
    // A file with no parent counts as locked, so nothing is created where no folder is known.
    return !parent || parent->Locked();
}

bool folderMissing(const FileItem& file) {
    const auto parent = file.Parent();
    // No parent is not reported as missing here; folderLocked, checked next, refuses that case.
    if (!parent)
        return false;
    const auto folder = parent->Resolved();
    return !folder || !folder->Exists();
}

namespace {

// Creates the file with its two tables. False (and no file left behind) when the file
// cannot be created or connected or a table cannot be made; `cause` then holds what the
// database said (a full disk, an existing file). An existing file is refused by
// CreateDatabaseFile and left untouched.
bool createCatalogueFile(SqlDatabase& db, const FileItem& file, const std::vector<bool>& chosen,
                         std::string& cause) {
    db.DatabaseFile(file);
    if (!db.CreateDatabaseFile()) {
        cause = db.ErrorMessage();
        return false;
    }
    // From here on the file is ours: a half-made one is removed again.
    file.setMacType(kCatalogueMacType);
    file.setMacCreator(kCatalogueMacCreator);
    // The && chain stops at the first failing step, so ErrorMessage describes that step.
    const bool made = db.Connect() && db.SQLExecute(pathsTableStatement(chosen)) &&
                      db.SQLExecute(disksTableStatement()) && db.Commit();
    if (!made)
        cause = db.ErrorMessage();
    db.Close();
    if (!made)
        file.Delete();
    return made;
}

} // namespace

std::optional<FileItem> createNewVtRxDatabase(std::optional<FileItem> file, bool askUser, bool allColumns,
                                              std::string* whyNot) {
    std::optional<SqlDatabase> db;
    try {
        // Without allColumns, addOptions is used as it stands; a shorter vector leaves the later
        // columns out.
        const std::vector<bool> chosen = allColumns ? std::vector<bool>(kOptionalColumns.size(), true)
                                                    : App().addOptions;
        if (askUser) {
            SaveAsDialog dialog;
            dialog.PromptText = dbsave_prompt();
            dialog.Title = dbsave_title();
            dialog.Filter = kCatalogueFileType;
            dialog.SuggestedFileName = kNewCatalogueName;
            // An existing file is never replaced: a question whose Yes could not be done
            // is not asked, and the choice is refused below.
            dialog.ConfirmReplace = false;
            const auto [left, top] = dialogTopLeft();
            dialog.Left = left;
            dialog.Top = top;
            file = dialog.ShowModal();
        }
        if (!file)
            return std::nullopt;
        // Only the dialog path tests for an existing file here; a given file that exists fails in
        // CreateDatabaseFile, and its cause is reported instead.
        if (askUser && file->Exists()) {
            MsgBox(replaceAll(msg_dbexists(), "XXXXVTXXXX", file->Name()));
            if (whyNot)
                *whyNot = "the file already exists";
            return std::nullopt;
        }
        if (folderMissing(*file)) {
            MsgBox(msg_destmissing());
            return std::nullopt;
        }
        if (folderLocked(*file)) {
            MsgBox(msg_destlocked());
            return std::nullopt;
        }
        db.emplace();
        std::string cause;
        const bool made = createCatalogueFile(*db, *file, chosen, cause);
        // The connection is destroyed before registration, so the catch block closes it only when
        // an exception came while it still existed.
        db.reset();
        if (!made) {
            // An empty cause shows the message alone; otherwise the cause follows after a carriage
            // return.
            MsgBox(cause.empty() ? msg_dbcouldntopened() : msg_dbcouldntopened() + "\r" + cause);
            if (whyNot)
                *whyNot = cause;
            return std::nullopt;
        }
        addNewDatabase(*file, true);
        dbsArrayChange();
        const std::string path = file->AbsolutePath();
        for (const auto& entry : App().databases) {
            if (entry.AbsolutePath() == path)
                return entry;
        }
        // Reached when no registered entry has the new file's path, although the file itself was
        // made.
        return std::nullopt;
    } catch (...) {
        logFailure("createNewVtRxDatabase");
        if (db)
            db->Close();
        const std::string cause = failureCause(std::current_exception());
        MsgBox(msg_newdbfailed() + "\r" + cause);
        if (whyNot)
            *whyNot = cause;
        Beep();
        return std::nullopt;
    }
}

} // namespace vx::gfs
