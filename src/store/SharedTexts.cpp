/*
 * Defines each shared text as a function that asks localized() for its key on every call and falls
 * back to its English default, so a changed translation shows at the next use. It also turns a
 * captured exception into the cause text of a failure message. failedRunText builds on
 * failureCause, and the headers of the windows and threads call both.
 */
#include "store/SharedTexts.h"

#include "platform/Failure.h"
#include "platform/Localized.h"

#include <new>
#include <system_error>

namespace vx::gfs {

// The name is stringized into the key, so the key always matches the function name: butt_stop
// looks up "gfs.butt_stop" with "Stop" as its fallback.
#define VX_GFS_TEXT(name, english) \
    std::string name() { return localized("gfs." #name, english); }

VX_GFS_TEXT(xt_founditems, "Found XXXXVTXXXX items")
VX_GFS_TEXT(xt_founditem, "Found XXXXVTXXXX item")
VX_GFS_TEXT(xt_searching, "Searching ...")
VX_GFS_TEXT(dbsel_title, "Open database")
VX_GFS_TEXT(dbsel_prompt, "Select database with the .vrx extension")
VX_GFS_TEXT(buttcap_cancel, "Cancel")
VX_GFS_TEXT(dbsave_prompt, "Select destination for new Vaultrix database")
VX_GFS_TEXT(dbsave_title, "Create New Database")
VX_GFS_TEXT(status_writephrasetosearch, "List disk/folder or write phrase to search")
VX_GFS_TEXT(status_adddatabasetosearch, "Add some database to search")
VX_GFS_TEXT(msg_dbcouldntopened, "Database couldn't be opened")
VX_GFS_TEXT(msg_dbexists,
            "\"XXXXVTXXXX\" already exists and is kept as it is. A new database needs a name that no file has.")
VX_GFS_TEXT(msg_newdbfailed, "The new database could not be made")
VX_GFS_TEXT(ef_searchstring, "Enter search string")
VX_GFS_TEXT(msg_destlocked, "Destination you've set is Locked and cannot be written")
VX_GFS_TEXT(msg_destmissing, "Destination you've set doesn't exist and cannot be written")
VX_GFS_TEXT(butt_stop, "Stop")
VX_GFS_TEXT(butt_close, "Close")
VX_GFS_TEXT(butt_next, "Next")
VX_GFS_TEXT(txt_finished, "Finished")
VX_GFS_TEXT(txt_records, "records")
VX_GFS_TEXT(txt_record, "record")
VX_GFS_TEXT(txt_noproblem, "no problem")
VX_GFS_TEXT(txt_usercanceled, "User canceled")
VX_GFS_TEXT(txt_z_xofy, "of")
VX_GFS_TEXT(txt_nodisknumber, "no disk number is left above the highest in the catalogue")

#undef VX_GFS_TEXT

std::string failureCause(std::exception_ptr error) {
    // The exception is rethrown only so that its type picks the branch. A null error is not
    // rethrown and goes straight to exceptionText.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return localized("gfs.txt_nomemory", "not enough memory");
    } catch (const std::system_error& e) {
        // The message the system gives for the error's code, not the exception's own what() text.
        return e.code().message();
    } catch (...) {
    }
    // Reached by a null error and by every type not caught above, since catch (...) only swallows
    // the rethrow.
    return exceptionText(error);
}

std::string failedRunText(std::string_view what, std::exception_ptr error) {
    // With the English default, failedRunText("Browse step", e) for a bad_alloc gives "Browse step
    // failed: not enough memory".
    return std::string(what) + " failed: " + failureCause(error);
}

} // namespace vx::gfs
