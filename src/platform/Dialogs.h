#pragma once
// Message boxes, the caution dialog and the open, save and choose-folder dialogs.
// They all go through one service: under a real display they show Qt's dialogs;
// while a test scripts them (DialogScript), or on the offscreen platform, nothing is
// shown: each dialog takes the next scripted reply (Cancel when none is left) and is
// recorded with the texts it would have shown.
//
// Every dialog is application-modal and returns when the user has answered. Called
// from a cooperative thread, the thread waits for the answer while the event loop and
// the other threads go on (a scripted answer also gives up one turn there); called
// from the main context, the event loop runs until the answer comes.
//
// Texts are shown as plain text; a carriage return in a message shows as a line break.

#include "platform/FileItem.h"

#include <optional>
#include <string>
#include <vector>

namespace vx {

// A message box with the text and an OK button.
void MsgBox(const std::string& text);

// The caution dialog: caution icon, message and explanation, an action button (the
// default button) and a Cancel button.
class CautionDialog {
public:
    enum class Button { Action, Cancel };

    std::string Message;
    std::string Explanation;
    std::string Title;
    std::string ActionButtonCaption = "OK";
    std::string CancelButtonCaption = "Cancel";
    bool CancelButtonVisible = true;

    Button ShowModal();
};

// The caution dialog with OK and Cancel; true when OK closed it.
bool Caution(const std::string& message, const std::string& explanation = {});

// What the three file dialogs share. Filter is a file-type name: "Vaultrix database"
// offers files ending in ".vrx"; "special/any" (and an empty filter) offers every
// file; other names come from registerFileType. Left and Top place the dialog's
// top-left corner on the screen (-1: where the platform puts it).
class FileDialogBase {
public:
    std::string PromptText;
    std::string Title;
    std::string Filter;
    std::string SuggestedFileName;
    int Left = -1;
    int Top = -1;
};

class OpenDialog : public FileDialogBase {
public:
    std::optional<FileItem> ShowModal();  // nothing on Cancel
};

// A file type with extensions as its Filter gives a typed name that ends in none of
// them (ignoring case) the type's first one: "Photos" is saved as "Photos.vrx", which
// is also the file the dialog asks about replacing. A scripted reply is taken as the
// typed name.
class SaveAsDialog : public FileDialogBase {
public:
    // Choosing an existing file asks whether to replace it. Off for a caller that never
    // replaces a file: the file is then chosen without a question, for the caller to refuse.
    bool ConfirmReplace = true;

    std::optional<FileItem> ShowModal();  // nothing on Cancel
};

class SelectFolderDialog : public FileDialogBase {
public:
    std::optional<FileItem> ShowModal();  // nothing on Cancel
};

// The program is ending (SIGTERM, the end of the session): every open dialog is
// answered as its Cancel would answer it (a message box as its OK), and every dialog
// asked for from now on is answered so at once, without being shown, so that nothing
// waits for a user who is no longer there. False returns to normal (tests).
void setDialogsDismissed(bool on);
bool dialogsDismissed();

// Makes a file-type name usable as a dialog filter: the files whose names end in one
// of `extensions` (".vrx"; compared ignoring case). No extensions: every file.
void registerFileType(const std::string& name, const std::vector<std::string>& extensions);

// Scripted dialogs for tests.
namespace DialogScript {

enum class Kind { Message, Caution, Open, Save, SelectFolder };

// One dialog as it was asked for.
struct Shown {
    Kind kind = Kind::Message;
    std::string text;         // message; caution message; file dialog's prompt
    std::string explanation;  // caution explanation
    std::string title;
    std::string filter;
    std::string suggestedFileName;
    int left = -1;
    int top = -1;
    bool confirmReplace = false;  // a save dialog that asks before replacing a file
};

// One answer: OK (the action button, or the file in `path`) or Cancel.
struct Reply {
    bool accept = true;
    std::string path;  // absolute native path chosen in a file dialog

    static Reply ok() { return {true, {}}; }
    static Reply cancel() { return {false, {}}; }
    static Reply choose(std::string path) { return {true, std::move(path)}; }
};

// Scripting on, with these replies queued; forgets what was shown before.
void start(std::vector<Reply> replies = {});
void push(Reply reply);
// Scripting off (the offscreen platform still answers Cancel); the record stays.
void stop();
bool active();

// The dialogs asked for since start, in order.
const std::vector<Shown>& shown();
// Replies not used yet.
std::size_t pending();
// Dialogs that found no reply queued (they were answered Cancel).
int unanswered();

// Shows real dialogs even on the offscreen platform (tests that drive them); while
// scripting is active the script still answers.
void useRealDialogs(bool on);

} // namespace DialogScript

} // namespace vx
