// A failure that ends a cooperative thread is logged under the thread's name, so that a
// report from the field tells which thread it ended. The base class's name ("thread")
// tells nothing: every thread class of src/ names itself, by its own class name, in the
// file that declares it.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every thread class of the tree that does not give its own name, as "file: class".
std::vector<std::string> unnamedThreads(const fs::path& src) {
    static const std::regex threadClass(R"(class\s+([A-Za-z_][A-Za-z0-9_:]*)\s*(?:final\s*)?:\s*public\s+(?:vx::)?Thread\b)");
    static const std::regex named(R"(threadName\(\)\s*const\s*override\s*\{\s*return\s*"([^"]+)\";)");
    std::vector<std::string> unnamed;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cpp"))
            continue;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = text.str();
        std::set<std::string> names;
        for (std::sregex_iterator m(code.begin(), code.end(), named), end; m != end; ++m)
            names.insert((*m)[1]);
        for (std::sregex_iterator m(code.begin(), code.end(), threadClass), end; m != end; ++m)
            if (!names.count((*m)[1]))
                unnamed.push_back(fs::relative(file, src).string() + ": " + (*m)[1].str());
    }
    std::sort(unnamed.begin(), unnamed.end());
    return unnamed;
}

TEST(ThreadNames, EveryThreadClassLogsUnderItsOwnName) {
    EXPECT_EQ(unnamedThreads(fs::path(VX_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

// The checker itself: a named class, one named with another's name, and a nested class.
TEST(ThreadNames, AClassWithoutItsOwnNameIsFound) {
    vxtest::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src / "lister");
    std::ofstream(src / "lister" / "a.h") << "class xcounter : public Thread {\n"
                                             "    const char* threadName() const override { return \"xcounter\"; }\n};\n"
                                             "class xlister : public vx::Thread {\n"
                                             "    const char* threadName() const override { return \"xcounter\"; }\n};\n";
    std::ofstream(src / "lister" / "b.cpp") << "class listerW::Counter : public Thread {\n};\n";
    EXPECT_EQ(unnamedThreads(src), (std::vector<std::string>{"lister/a.h: xlister", "lister/b.cpp: listerW::Counter"}));
}

} // namespace
