#pragma once
// The database-functions file "dbfuncs.xml": named SQL commands, one per line, read
// once at start by app::readSQLactions. The file looks like XML but is scanned line by
// line: a line holding a double quote and "<function " defines a function through its
// attributes name="..." and code="..." (either order; values as written, nothing
// decoded, no double quote inside).

#include "platform/FileItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::gfs {

inline constexpr std::string_view kDatabaseFunctionsFileName = "dbfuncs.xml";

struct DatabaseFunction {
    std::string name;
    std::string code;
};

// The function a line defines, or nothing: not a function line, an attribute missing,
// a value without its closing quote, or a name or code that is blank.
std::optional<DatabaseFunction> parseFunctionLine(std::string_view line);

// The file the program reads: the one in the application's folder when it is there,
// else the copy installed beside the executable; nothing when neither can be named.
std::optional<FileItem> databaseFunctionsFile();

// Appends the functions of `file` in file order. False when the file cannot be opened
// (nothing is appended then). Yields once per line.
bool readDatabaseFunctions(const FileItem& file, std::vector<std::string>& names, std::vector<std::string>& codes);

} // namespace vx::gfs
