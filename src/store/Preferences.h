#pragma once
// The preferences database "preferences" in the application's folder. The methods
// that create, read and write it are app::checkPrefs, writePrefs, readPrefs and
// nacitavamDefFolder (app/App.h); this header holds what they share with tests.

#include <array>
#include <string_view>

namespace vx::gfs {

inline constexpr std::string_view kPreferencesFileName = "preferences";
inline constexpr std::string_view kPreferencesMacType = "pref";
inline constexpr std::string_view kPreferencesMacCreator = "????";

// The eight tables, in the order create mode makes them.
inline constexpr std::array<std::string_view, 8> kPreferencesTables = {
    "CREATE TABLE DefDBs(paths varchar)",
    "CREATE TABLE newdbsSets(ios integer)",
    "CREATE TABLE useDefDBs(io integer)",
    "CREATE TABLE defFont(name varchar)",
    "CREATE TABLE otherBooleans(cislo integer, hodnota integer)",
    "CREATE TABLE dbTarget(path varchar)",
    "CREATE TABLE dbFrequency(dlzka varchar)",
    "CREATE TABLE guiValues(hodnota integer)",
};

// Shown once when a stored default catalogue can no longer be found.
inline constexpr std::string_view kDefaultsMissingMessage =
    "You renamed,moved or deleted some of your database files and Vaultrix cannot find them. "
    "The list of default databases will be deleted.";

// Shown once when another program held the file for the whole of the start's wait.
inline constexpr std::string_view kPreferencesBusyMessage =
    "The preferences file is in use by another program and could not be read. Vaultrix starts "
    "with its default settings and will not save settings in this session, so the stored ones "
    "are kept.";

// The periods the writer accepts (the empty text: no period).
bool acceptedFrequency(std::string_view period);

} // namespace vx::gfs
