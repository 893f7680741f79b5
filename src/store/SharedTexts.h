#pragma once
// Texts shared by several windows and threads. Each is looked up at every use under
// "gfs." + its name, falling back to its English default; placeholders such as
// "XXXXVTXXXX" are left for the caller to replace.

#include <exception>
#include <string>
#include <string_view>

namespace vx::gfs {

std::string xt_founditems();               // "Found XXXXVTXXXX items"
std::string xt_founditem();                // "Found XXXXVTXXXX item" (a count of one)
std::string xt_searching();                // "Searching ..."
std::string dbsel_title();                 // "Open database"
std::string dbsel_prompt();                // "Select database with the .vrx extension"
std::string buttcap_cancel();              // "Cancel"
std::string dbsave_prompt();               // "Select destination for new Vaultrix database"
std::string dbsave_title();                // "Create New Database"
std::string status_writephrasetosearch();  // "List disk/folder or write phrase to search"
std::string status_adddatabasetosearch();  // "Add some database to search"
std::string msg_dbcouldntopened();         // "Database couldn't be opened"
std::string msg_dbexists();                // "\"XXXXVTXXXX\" already exists and is kept as it is. ..."
std::string msg_newdbfailed();             // "The new database could not be made"
std::string ef_searchstring();             // "Enter search string"
std::string msg_destlocked();              // "Destination you've set is Locked and cannot be written"
std::string msg_destmissing();             // "Destination you've set doesn't exist and cannot be written"
std::string butt_stop();                   // "Stop"
std::string butt_close();                  // "Close"
std::string butt_next();                   // "Next"
std::string txt_finished();                // "Finished"
std::string txt_records();                 // "records"
std::string txt_record();                  // "record" (a count of one)
std::string txt_noproblem();               // "no problem"
std::string txt_usercanceled();            // "User canceled"
std::string txt_z_xofy();                  // "of"
// Why no new disk can be made in a catalogue: "no disk number is left above the highest
// in the catalogue" (its highest number is the largest a disk number can be).
std::string txt_nodisknumber();

// Why an operation failed, for its message or end text: "not enough memory", what the
// system said ("Resource temporarily unavailable" at a process's thread limit), else
// the exception's own text.
std::string failureCause(std::exception_ptr error);
// What a message box or status line tells of an operation that failed outside its own
// handling: `what` in plain words ("Browse step", "Opening the database"), " failed: "
// and failureCause. Never the code's own name for the place.
std::string failedRunText(std::string_view what, std::exception_ptr error);

} // namespace vx::gfs
