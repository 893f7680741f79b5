/*
 * Finds the database-functions file, scans it one line at a time, and appends each function line's
 * name and code to the application's two parallel lists. readSQLactions links the steps: it
 * locates the file, reads it into dbfuncname and dbfunccode, and turns any exception into a log
 * entry, a beep and a message.
 */
#include "store/DatabaseFunctionsFile.h"

#include "app/App.h"
#include "platform/Beep.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Thread.h"

namespace vx::gfs {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    // For "  ab \n", first is 2 and last is 3, so substr(2, 2) gives "ab".
    return text.substr(first, last - first + 1);
}

// The value of the first `attribute="` in the line; nothing when the attribute is
// missing or its value has no closing quote.
std::optional<std::string_view> attributeValue(std::string_view line, std::string_view attribute) {
    const std::string opening = std::string(attribute) + "=\"";
    const auto at = line.find(opening);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto start = at + opening.size();
    const auto end = line.find('"', start);
    if (end == std::string_view::npos)
        return std::nullopt;
    return line.substr(start, end - start);
}

} // namespace

std::optional<DatabaseFunction> parseFunctionLine(std::string_view line) {
    // Cheap tests run before any attribute search, so a blank line or one without a quote or
    // "<function " yields nothing.
    if (trimmed(line).empty() || line.find('"') == std::string_view::npos ||
        line.find("<function ") == std::string_view::npos)
        return std::nullopt;
    const auto name = attributeValue(line, "name");
    const auto code = attributeValue(line, "code");
    if (!name || !code || trimmed(*name).empty() || trimmed(*code).empty())
        return std::nullopt;
    // Only the blank test trims; the stored name and code keep their surrounding spaces as
    // written.
    return DatabaseFunction{std::string(*name), std::string(*code)};
}

std::optional<FileItem> databaseFunctionsFile() {
    if (auto own = FileItem::applicationFolder().Child(kDatabaseFunctionsFileName); own && own->Exists())
        return own;
    // On Linux this link names the running executable; resolving it gives the real folder even
    // when the program was started through a link.
    const auto executable = FileItem::forPath("/proc/self/exe");
    const auto resolved = executable ? executable->Resolved() : std::nullopt;
    const auto folder = resolved ? resolved->Parent() : std::nullopt;
    if (!folder)
        return std::nullopt;
    // This file may not exist; opening it then fails and nothing is appended.
    return folder->Child(kDatabaseFunctionsFileName);
}

bool readDatabaseFunctions(const FileItem& file, std::vector<std::string>& names, std::vector<std::string>& codes) {
    auto stream = file.OpenAsTextFile();
    if (!stream)
        return false;
    while (!stream->eof()) {
        const std::string line = stream->ReadLine();
        if (auto function = parseFunctionLine(line)) {
            names.push_back(std::move(function->name));
            codes.push_back(std::move(function->code));
        }
        CooperativeYield();
    }
    stream->Close();
    return true;
}

} // namespace vx::gfs

namespace vx {

void app::readSQLactions() {
    try {
        const auto file = gfs::databaseFunctionsFile();
        if (!file)
            return;
        // The false from an unopenable file is ignored, so both lists stay as they were.
        gfs::readDatabaseFunctions(*file, dbfuncname, dbfunccode);
    } catch (...) {
        // Functions read before the exception stay in the lists.
        logFailure("app::readSQLactions");
        Beep();
        MsgBox("SQL dbfuncs reading");
    }
}

} // namespace vx
