#pragma once
// The localised texts of the main window frame. Each is looked up at every call under
// "mainWind." + its name and falls back to its English default. The texts of the tab
// pages (headings, path menu, deletion dialogs) are declared with the tab code.

#include <string>

namespace vx {

struct mainWindTexts {
    static std::string sot_advsearch();            // "Advanced search"
    static std::string sot_basicsearch();          // "Basic search"
    static std::string sot_filesonly();            // "Files only"
    static std::string sot_foldersonly();          // "Folders only"
    static std::string status_caseinsensitive();   // "Case insensitive"
    static std::string status_casesensitive();     // "Case sensitive"
    static std::string status_opensqlhelp();       // "Open SQL help window for more complex search ..."
    static std::string status_prefwin();           // "Settings window ..."
    static std::string st_databases();             // "Databases"
    static std::string status_dbopen();            // "Open database and add it to the list ..."
    static std::string status_dbnew();             // "Create new database ..."
    static std::string status_dbremove();          // "Remove selected database from list ..."
    // What screen readers call the controls that show no text of their own.
    static std::string acc_searchfield();          // "Search phrase"
    static std::string acc_tabs();                 // "Tabs"
    static std::string acc_spotlight();            // "Desktop search"
    static std::string acc_spotlightpicture();     // "Switch Desktop search on or off"
    static std::string acc_statusline();           // "Status line"
};

} // namespace vx
