#pragma once
// The desktop's own handling of files: opening a file with the application the desktop
// assigns to it, and showing a folder in the desktop's file manager. Requests go through
// the desktop services of the toolkit, never through a shell. Each call reports whether
// the request could be handed over; what the desktop then does with it is its own.
//
// Tests record the requests instead of sending them (startRecording); on the offscreen
// platform requests are always recorded and never sent.

#include "platform/FileItem.h"

#include <functional>
#include <string>
#include <vector>

namespace vx::Desktop {

// Opens the item with its default application, which comes to the front. False when
// no launcher took the request; a launcher that takes it and then fails (it found no
// application) calls `failed` later, from the event loop.
bool launch(const FileItem& item, std::function<void()> failed = {});
// Opens the folder in the file manager, answering as launch does.
bool openFolder(const FileItem& folder, std::function<void()> failed = {});

// --- test double -------------------------------------------------------------------
struct Request {
    enum class Kind { Launch, OpenFolder };
    Kind kind = Kind::Launch;
    std::string path;  // native path of the item
};
// From now on requests are recorded, not sent, and answered with `succeed`; forgets the
// requests recorded before.
void startRecording(bool succeed = true);
// Requests are sent again (except on the offscreen platform); the record stays.
void stopRecording();
const std::vector<Request>& requests();
// Requests go to `program`, with the item's address as its one argument, in place of
// the desktop's launcher, also on the offscreen platform; "" goes back to the desktop's.
void useLauncher(const std::string& program);

// What the user is told when the desktop took no request of `kind` for `item`: which
// item, and that no application (a launch) or file manager (a folder) took it.
std::string refusedText(Request::Kind kind, const FileItem& item);

} // namespace vx::Desktop
