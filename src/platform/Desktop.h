#pragma once
// The desktop's own handling of files: opening a file with the application the desktop
// assigns to it, and showing a folder in the desktop's file manager. Requests go through
// the desktop services of the toolkit, never through a shell. Each call reports whether
// the request could be handed over; what the desktop then does with it is its own.
//
// Tests record the requests instead of sending them (startRecording); on the offscreen
// platform requests are always recorded and never sent.

#include "platform/FileItem.h"

#include <string>
#include <vector>

namespace vx::Desktop {

// Opens the item with its default application, which comes to the front.
bool launch(const FileItem& item);
// Opens the folder in the file manager.
bool openFolder(const FileItem& folder);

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

// What the user is told when the desktop took no request of `kind` for `item`: which
// item, and that no application (a launch) or file manager (a folder) took it.
std::string refusedText(Request::Kind kind, const FileItem& item);

} // namespace vx::Desktop
