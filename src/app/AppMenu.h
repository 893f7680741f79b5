#pragma once
// The one menu bar: File, Edit and Window, shared by every document window. Items are
// found by name; the accessors below are the ones the rest of the program refers to.

#include "platform/Menu.h"

namespace vx {

// Builds the shared bar on the first call (later calls change nothing). Document
// windows show it by themselves once it exists.
void Menu();
// Builds the bar afresh with its built texts (the application object does this once,
// when it is created).
void buildMenuBar();

// Replaces the thirteen texts the open event localises (titles, then the File, Edit
// and Window items), each by its constant's current value.
void replaceMenuTexts();

// Item accessors: the item of that name in the bar (empty before the bar is built).
MenuItem UntitledMenu3();  // File title
MenuItem UntitledMenu2();  // Edit title
MenuItem WindowMenu();     // Window title
MenuItem FileNewDatabaseMenu();
MenuItem FileOpenDatabaseMenu();
MenuItem FileListNewDisk();
MenuItem FileNewDBWindow();
MenuItem WindowCloseRBW();
MenuItem dbPorterexporttoTXT();
MenuItem dbPorterexporttoXML();
MenuItem dbPorterimportfromXML();
MenuItem FileQuit();
MenuItem EditPreferences();
MenuItem dbfunctionsmenu();

} // namespace vx
