/*
 * Defines each of mainWindTexts' static text functions through one macro, so every call looks up
 * "mainWind." plus the function's name with localized() and passes the English default.
 */
#include "mainwindow/frame/mainWindTexts.h"

#include "platform/Localized.h"

namespace vx {

// The # operator turns the name into a literal that joins "mainWind.", so key and function name
// cannot drift apart: sot_filesonly looks up "mainWind.sot_filesonly".
#define VX_MAINWIND_TEXT(name, english) \
    std::string mainWindTexts::name() { return localized("mainWind." #name, english); }

// A text added here also needs its declaration in mainWindTexts.h, or this definition will not
// compile.
VX_MAINWIND_TEXT(sot_advsearch, "Advanced search")
VX_MAINWIND_TEXT(sot_basicsearch, "Basic search")
VX_MAINWIND_TEXT(sot_filesonly, "Files only")
VX_MAINWIND_TEXT(sot_foldersonly, "Folders only")
VX_MAINWIND_TEXT(status_caseinsensitive, "Case insensitive")
VX_MAINWIND_TEXT(status_casesensitive, "Case sensitive")
VX_MAINWIND_TEXT(status_opensqlhelp, "Open SQL help window for more complex search ...")
VX_MAINWIND_TEXT(status_prefwin, "Settings window ...")
VX_MAINWIND_TEXT(st_databases, "Databases")
VX_MAINWIND_TEXT(status_dbopen, "Open database and add it to the list ...")
VX_MAINWIND_TEXT(status_dbnew, "Create new database ...")
VX_MAINWIND_TEXT(status_dbremove, "Remove selected database from list ...")
VX_MAINWIND_TEXT(acc_searchfield, "Search phrase")
VX_MAINWIND_TEXT(acc_tabs, "Tabs")
VX_MAINWIND_TEXT(acc_spotlight, "Desktop search")
VX_MAINWIND_TEXT(acc_spotlightpicture, "Switch Desktop search on or off")
VX_MAINWIND_TEXT(acc_statusline, "Status line")

#undef VX_MAINWIND_TEXT

} // namespace vx
