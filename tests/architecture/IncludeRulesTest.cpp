// The layering of src/ as a test: which folder may include which, and that SQLite,
// Boost and Qt are seen by the platform layer only. Review used to keep these rules;
// a file that breaks one now fails the build's tests with the line that breaks it.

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

// What the code of each folder of src/ may include besides its own folder; main.cpp,
// which installs every window, may include everything.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {}},
    {"store", {"platform", "app"}},
    {"app", {"platform", "store"}},
    {"engines", {"platform", "store", "app"}},
    {"lister", {"platform", "store", "app"}},
    {"porter", {"platform", "store", "app"}},
    {"dialogs", {"platform", "store", "app"}},
    {"sqltools", {"platform", "store", "app", "engines"}},
    {"mainwindow", {"platform", "store", "app", "engines"}},
};

// Headers of the libraries that only the platform layer wraps.
bool platformOnlyHeader(const std::string& header) {
    static const std::regex library(R"(sqlite3(ext)?\.h|boost/.*|Q[A-Za-z0-9_]*(/.*)?|q[a-z0-9_]*\.h)");
    return std::regex_match(header, library);
}

// Every include in `src` that breaks a rule, as "file:line: what".
std::vector<std::string> brokenRules(const fs::path& src) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> broken;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cpp"))
            continue;
        const fs::path relative = fs::relative(file, src);
        const std::string folder = relative.begin()->string();
        const bool everything = relative == "main.cpp";
        const auto rule = kMayInclude.find(folder);
        if (!everything && rule == kMayInclude.end()) {
            broken.push_back(relative.string() + ": the folder " + folder + " has no include rule");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string header = m[2];
            const std::string where = relative.string() + ":" + std::to_string(number) + ": ";
            if (m[1] == "<") {
                if (folder != "platform" && platformOnlyHeader(header))
                    broken.push_back(where + "<" + header + "> is for src/platform only");
                continue;
            }
            const auto slash = header.find('/');
            if (slash == std::string::npos) {
                broken.push_back(where + "\"" + header + "\" is not named from src/");
                continue;
            }
            const std::string target = header.substr(0, slash);
            if (everything || target == folder)
                continue;
            if (!rule->second.count(target))
                broken.push_back(where + folder + " may not include \"" + header + "\"");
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
    EXPECT_EQ(brokenRules(fs::path(VX_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

// The checker itself, on a small tree that breaks each rule once beside includes that
// keep them.
TEST(IncludeRules, EachKindOfBreakIsFound) {
    vxtest::TempDir dir;
    const fs::path src = dir.path() / "src";
    write(src / "platform" / "Db.cpp", "#include \"platform/Db.h\"\n#include <sqlite3.h>\n#include <QWidget>\n"
                                       "#include <boost/context/fiber.hpp>\n#include \"store/gfs.h\"\n");
    write(src / "store" / "gfs.cpp", "#include \"app/App.h\"\n#include <vector>\n  #  include <sqlite3.h>\n");
    write(src / "porter" / "Xp.cpp", "#include \"engines/eMsgsW.h\"\n#include \"store/gfs.h\"\n"
                                     "#include <boost/algorithm/string.hpp>\n#include <QtCore/QString>\n");
    write(src / "mainwindow" / "tabs" / "Tabs.h", "#include \"mainwindow/frame/mainWind.h\"\n"
                                                  "#include \"engines/tablistbox.h\"\n#include \"lister/listerW.h\"\n");
    write(src / "sqltools" / "smartwin.cpp", "#include \"smartwin.h\"\n");
    write(src / "extras" / "x.cpp", "#include \"platform/Db.h\"\n");
    write(src / "main.cpp", "#include \"lister/listerW.h\"\n#include \"porter/Xp.h\"\n");
    write(src / "notes.txt", "#include <sqlite3.h>\n");
    EXPECT_EQ(brokenRules(src), (std::vector<std::string>{
                                    "extras/x.cpp: the folder extras has no include rule",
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
