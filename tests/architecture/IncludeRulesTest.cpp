// The layering of src/ as a test: which folder may include which, and that SQLite,
// Boost and Qt are seen by the platform layer only. A file that breaks a rule fails the
// build's tests with the line that breaks it. The rules are the table of ARCHITECTURE.md,
// read from the page, so the two cannot differ.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where the rules live: the table of allowed includes is kept once, on this page of the
// source tree, and read from there.
constexpr const char* kTablePage = "ARCHITECTURE.md";
constexpr const char* kTableHeading = "## Which folder may include which";

// What the code of one folder of src/ (or the file main.cpp) may include besides its own
// folder.
struct IncludeRule {
    bool everything = false;
    std::set<std::string> folders;
};
using IncludeRules = std::map<std::string, IncludeRule>;

// The names written in backticks in one cell of a table row.
std::vector<std::string> quotedNames(const std::string& cell) {
    static const std::regex quoted("`([^`]+)`");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// The table under kTableHeading of the page `page`: each row names folders of src/ on the
// left and, on the right, the folders they may include or the word "everything". What
// the page gets wrong goes to `problems`.
IncludeRules readRules(const fs::path& page, std::vector<std::string>& problems) {
    IncludeRules rules;
    std::ifstream in(page);
    if (!in) {
        problems.push_back(page.string() + ": cannot be read, and it holds the include table");
        return rules;
    }
    std::string line;
    bool inSection = false;
    bool inTable = false;
    int rows = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection)
                break;
            inSection = line == kTableHeading;
            continue;
        }
        if (!inSection)
            continue;
        if (line.rfind("|", 0) != 0) {
            if (inTable)
                break;
            continue;
        }
        inTable = true;
        if (++rows <= 2) // the heading row and the rule under it
            continue;
        const auto bar = line.find('|', 1);
        const std::string left = line.substr(1, bar == std::string::npos ? std::string::npos : bar - 1);
        const std::string right = bar == std::string::npos ? "" : line.substr(bar + 1);
        const std::string where = page.filename().string() + ":" + std::to_string(number) + ": ";
        const auto codes = quotedNames(left);
        if (codes.empty())
            problems.push_back(where + "the row names no folder in backticks");
        IncludeRule rule;
        rule.everything = right.find("everything") != std::string::npos;
        for (const auto& target : quotedNames(right))
            rule.folders.insert(target);
        for (const auto& code : codes)
            rules[code] = rule;
    }
    if (rules.empty())
        problems.push_back(page.string() + ": no table of allowed includes under \"" + kTableHeading + "\"");
    for (const auto& [code, rule] : rules)
        for (const auto& target : rule.folders)
            if (!rules.count(target))
                problems.push_back(page.filename().string() + ": `" + code + "` may include `" + target +
                                   "`, which the table has no row for");
    return rules;
}

// Headers of the libraries that only the platform layer wraps.
bool platformOnlyHeader(const std::string& header) {
    static const std::regex library(R"(sqlite3(ext)?\.h|boost/.*|Q[A-Za-z0-9_]*(/.*)?|q[a-z0-9_]*\.h)");
    return std::regex_match(header, library);
}

// Every include in `src` that breaks a rule of `rules`, as "file:line: what", and every
// name of the table that `src` does not have. Every file is read, whatever its
// extension: a header needs no particular ending to be included. A header is judged by
// the path it resolves to ("lister/../porter/x.h" is porter's), and one named through a
// macro by the text the macro was defined to in that file; an include that cannot be
// read so is a break of its own.
std::vector<std::string> brokenRules(const fs::path& src, const IncludeRules& rules) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    static const std::regex includeOther(R"(^\s*#\s*include\s*(\S.*?)\s*$)");
    static const std::regex define(R"(^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)\s+([<"])([^>"]+)[>"]\s*$)");
    std::vector<std::string> broken;
    for (const auto& [code, rule] : rules)
        if (!fs::exists(src / code))
            broken.push_back(std::string(kTablePage) + " names `" + code + "`, which src/ does not have");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(file, src);
        const std::string folder = relative.begin()->string();
        const auto rule = rules.find(folder);
        if (rule == rules.end()) {
            broken.push_back(relative.string() + ": the folder " + folder + " has no include rule");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        // The header names that this file's macros stand for: (bracket, name).
        std::map<std::string, std::pair<std::string, std::string>> macros;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string where = relative.string() + ":" + std::to_string(number) + ": ";
            std::smatch m;
            if (std::regex_search(line, m, define)) {
                macros[m[1]] = {m[2], m[3]};
                continue;
            }
            std::string bracket;
            std::string written;
            if (std::regex_search(line, m, include)) {
                bracket = m[1];
                written = m[2];
            } else if (std::regex_search(line, m, includeOther)) {
                const auto macro = macros.find(m[1]);
                if (macro == macros.end()) {
                    broken.push_back(where + "#include " + m[1].str() + " names no header this check can read");
                    continue;
                }
                bracket = macro->second.first;
                written = macro->second.second;
            } else {
                continue;
            }
            const std::string header = fs::path(written).lexically_normal().generic_string();
            const std::string shown = bracket + written + (bracket == "<" ? ">" : "\"");
            if (header.rfind("../", 0) == 0 || header == ".." || fs::path(header).is_absolute()) {
                broken.push_back(where + shown + " is not named from src/");
                continue;
            }
            const auto slash = header.find('/');
            const std::string target = header.substr(0, slash);
            // A project header keeps the folder rules whichever brackets name it.
            const bool project = slash != std::string::npos && rules.count(target) && fs::is_directory(src / target);
            if (bracket == "<" && !project) {
                if (folder != "platform" && platformOnlyHeader(header))
                    broken.push_back(where + shown + " is for src/platform only");
                continue;
            }
            if (slash == std::string::npos) {
                broken.push_back(where + shown + " is not named from src/");
                continue;
            }
            if (rule->second.everything || target == folder)
                continue;
            if (!rule->second.folders.count(target))
                broken.push_back(where + folder + " may not include " + shown);
        }
    }
    std::sort(broken.begin(), broken.end());
    return broken;
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(IncludeRules, TheSourceTreeKeepsThem) {
    const fs::path top(VX_SOURCE_DIR);
    std::vector<std::string> problems;
    const IncludeRules rules = readRules(top / kTablePage, problems);
    EXPECT_EQ(problems, std::vector<std::string>{}) << "the include table is in " << kTablePage << ", under \""
                                                    << kTableHeading << "\"";
    EXPECT_EQ(brokenRules(top / "src", rules), std::vector<std::string>{})
        << "the allowed includes are the table in " << kTablePage << ", under \"" << kTableHeading << "\"";
}

// The table as the page writes it: several folders to a row, "everything", and the
// faults a page can have.
TEST(IncludeRules, TheTableIsReadFromThePage) {
    vxtest::TempDir dir;
    write(dir / "A.md", "# A\n\n## Folders\n\n| a | b |\n|---|---|\n| `x` | `y` |\n\n" +
                            std::string(kTableHeading) +
                            "\n\nText.\n\n| code in | may include |\n|---|---|\n"
                            "| `platform` | `platform` only, plus Qt, sqlite3.h |\n"
                            "| `lister`, `porter` | `platform`, `store` |\n| `main.cpp` | everything |\n"
                            "| | `platform` |\n\n| `later` | `table` |\n\n## Threads\n| `t` | `u` |\n");
    std::vector<std::string> problems;
    const IncludeRules rules = readRules(dir / "A.md", problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"A.md:18: the row names no folder in backticks",
                                                  "A.md: `lister` may include `store`, which the table has no row for",
                                                  "A.md: `porter` may include `store`, which the table has no row for"}));
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules.at("porter").folders, (std::set<std::string>{"platform", "store"}));
    EXPECT_TRUE(rules.at("main.cpp").everything);
    EXPECT_FALSE(rules.at("platform").everything);
    EXPECT_EQ(rules.at("platform").folders, std::set<std::string>{"platform"});

    write(dir / "B.md", "# B\n\nNo table here.\n");
    problems.clear();
    EXPECT_TRUE(readRules(dir / "B.md", problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no table of allowed includes"), std::string::npos);
}

// The checker itself, on a small tree that breaks each rule once beside includes that
// keep them.
TEST(IncludeRules, EachKindOfBreakIsFound) {
    const IncludeRules rules = {
        {"platform", {}},
        {"store", {false, {"platform", "app"}}},
        {"app", {false, {"platform", "store"}}},
        {"engines", {false, {"platform", "store", "app"}}},
        {"lister", {false, {"platform", "store", "app"}}},
        {"porter", {false, {"platform", "store", "app"}}},
        {"dialogs", {false, {"platform", "store", "app"}}},
        {"sqltools", {false, {"platform", "store", "app", "engines"}}},
        {"mainwindow", {false, {"platform", "store", "app", "engines"}}},
        {"main.cpp", {true, {}}},
        {"gone", {false, {"platform"}}},
    };
    vxtest::TempDir dir;
    const fs::path src = dir.path() / "src";
    write(src / "platform" / "Db.cpp", "#include \"platform/Db.h\"\n#include <sqlite3.h>\n#include <QWidget>\n"
                                       "#include <boost/context/fiber.hpp>\n#include \"store/gfs.h\"\n");
    write(src / "app" / "App.h", "#include \"store/gfs.h\"\n");
    write(src / "store" / "gfs.cpp", "#include \"app/App.h\"\n#include <vector>\n  #  include <sqlite3.h>\n");
    write(src / "porter" / "Xp.cpp", "#include \"engines/eMsgsW.h\"\n#include \"store/gfs.h\"\n"
                                     "#include <boost/algorithm/string.hpp>\n#include <QtCore/QString>\n");
    write(src / "mainwindow" / "tabs" / "Tabs.h", "#include \"mainwindow/frame/mainWind.h\"\n"
                                                  "#include \"engines/tablistbox.h\"\n#include \"lister/listerW.h\"\n");
    write(src / "sqltools" / "smartwin.cpp", "#include \"smartwin.h\"\n");
    write(src / "extras" / "x.cpp", "#include \"platform/Db.h\"\n");
    write(src / "main.cpp", "#include \"lister/listerW.h\"\n#include \"porter/Xp.h\"\n");
    // A project header in angle brackets, and files with other endings than .h and .cpp.
    write(src / "dialogs" / "prefsW.cpp", "#include <engines/tablistbox.h>\n#include <app/App.h>\n"
                                          "#include <sys/stat.h>\n");
    write(src / "engines" / "Raw.hpp", "#include <sqlite3.h>\n#include \"store/gfs.h\"\n");
    write(src / "lister" / "notes.txt", "#include <sqlite3.h>\n");
    // Paths through "..", and headers named through a macro.
    write(src / "lister" / "Up.cpp", "#include \"lister/../porter/porterProgrW.h\"\n"
                                     "#include \"lister/../store/gfs.h\"\n#include \"../porter/Xp.h\"\n"
                                     "#include <lister/../platform/../QtCore/QString>\n");
    write(src / "engines" / "Macro.cpp", "#define WINDOW \"mainwindow/frame/mainWind.h\"\n#define DB <sqlite3.h>\n"
                                         "#define OWN \"engines/tablistbox.h\"\n"
                                         "#include WINDOW\n#include DB\n#include OWN\n#include UNKNOWN\n"
                                         "#include PICK(x)\n");
    EXPECT_EQ(brokenRules(src, rules), (std::vector<std::string>{
                                           "ARCHITECTURE.md names `gone`, which src/ does not have",
                                           "dialogs/prefsW.cpp:1: dialogs may not include <engines/tablistbox.h>",
                                           "engines/Macro.cpp:4: engines may not include \"mainwindow/frame/mainWind.h\"",
                                           "engines/Macro.cpp:5: <sqlite3.h> is for src/platform only",
                                           "engines/Macro.cpp:7: #include UNKNOWN names no header this check can read",
                                           "engines/Macro.cpp:8: #include PICK(x) names no header this check can read",
                                           "engines/Raw.hpp:1: <sqlite3.h> is for src/platform only",
                                           "extras/x.cpp: the folder extras has no include rule",
                                           "lister/Up.cpp:1: lister may not include \"lister/../porter/porterProgrW.h\"",
                                           "lister/Up.cpp:3: \"../porter/Xp.h\" is not named from src/",
                                           "lister/Up.cpp:4: <lister/../platform/../QtCore/QString> is for src/platform only",
                                           "lister/notes.txt:1: <sqlite3.h> is for src/platform only",
                                           "mainwindow/tabs/Tabs.h:3: mainwindow may not include \"lister/listerW.h\"",
                                           "platform/Db.cpp:5: platform may not include \"store/gfs.h\"",
                                           "porter/Xp.cpp:1: porter may not include \"engines/eMsgsW.h\"",
                                           "porter/Xp.cpp:3: <boost/algorithm/string.hpp> is for src/platform only",
                                           "porter/Xp.cpp:4: <QtCore/QString> is for src/platform only",
                                           "sqltools/smartwin.cpp:1: \"smartwin.h\" is not named from src/",
                                           "store/gfs.cpp:3: <sqlite3.h> is for src/platform only",
                                       }));
}

} // namespace
