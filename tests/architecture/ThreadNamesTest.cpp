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

// Every thread class of the tree that does not give its own name, as "file: class". Every
// file is read, whatever its extension (as the include rules read them), and a class is
// a thread class whichever key word declares it and wherever Thread stands among its
// bases.
std::vector<std::string> unnamedThreads(const fs::path& src) {
    static const std::regex declared(R"(\b(?:class|struct)\s+([A-Za-z_][A-Za-z0-9_:]*)\s*(?:final\s*)?:([^{;]*)\{)");
    static const std::regex threadBase(
        R"((?:^|,)\s*(?:(?:public|protected|private|virtual)\s+)*(?:::)?(?:vx::)?Thread\s*(?:,|$))");
    static const std::regex named(R"(threadName\(\)\s*const\s*override\s*\{\s*return\s*"([^"]+)\";)");
    std::vector<std::string> unnamed;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = text.str();
        std::set<std::string> names;
        for (std::sregex_iterator m(code.begin(), code.end(), named), end; m != end; ++m)
            names.insert((*m)[1]);
        for (std::sregex_iterator m(code.begin(), code.end(), declared), end; m != end; ++m) {
            const std::string bases = (*m)[2];
            if (std::regex_search(bases, threadBase) && !names.count((*m)[1]))
                unnamed.push_back(fs::relative(file, src).string() + ": " + (*m)[1].str());
        }
    }
    std::sort(unnamed.begin(), unnamed.end());
    return unnamed;
}

TEST(ThreadNames, EveryThreadClassLogsUnderItsOwnName) {
    EXPECT_EQ(unnamedThreads(fs::path(VX_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

// The checker itself: a named class, one named with another's name, a nested class, a
// struct, and a file that is neither .h nor .cpp.
TEST(ThreadNames, AClassWithoutItsOwnNameIsFound) {
    vxtest::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src / "lister");
    std::ofstream(src / "lister" / "a.h") << "class xcounter : public Thread {\n"
                                             "    const char* threadName() const override { return \"xcounter\"; }\n};\n"
                                             "class xlister : public vx::Thread {\n"
                                             "    const char* threadName() const override { return \"xcounter\"; }\n};\n";
    std::ofstream(src / "lister" / "b.cpp") << "class listerW::Counter : public Thread {\n};\n";
    std::ofstream(src / "lister" / "c.hpp") << "struct Quiet final : vx::Thread {\n};\n"
                                               "class Two : public Timer, protected virtual Thread {\n};\n"
                                               "class Other : public ThreadPool, public gfx::Thread {\n};\n"
                                               "struct Fine : Thread {\n"
                                               "    const char* threadName() const override { return \"Fine\"; }\n};\n";
    std::ofstream(src / "lister" / "notes") << "struct Kept : public Thread {};\n";
    EXPECT_EQ(unnamedThreads(src), (std::vector<std::string>{"lister/a.h: xlister", "lister/b.cpp: listerW::Counter",
                                                             "lister/c.hpp: Quiet", "lister/c.hpp: Two",
                                                             "lister/notes: Kept"}));
}

} // namespace
