// The SQL maker's name and path conditions run by a real Advanced search: what each case
// toggle finds among names and paths that differ only in letter case, ASCII and not.

#include "engines/EngineFixture.h"
#include "sqltools/smartwin.h"

#include <algorithm>

namespace enginetest {
namespace {

using vx::smartwin;

class SqlMakerSearchTest : public EngineTest {
protected:
    // The names an Advanced search with `condition` finds in the small catalogue, sorted.
    std::vector<std::string> found(const std::string& condition) {
        owner->list->DeleteAllRows();
        runToEnd(searchRobotFor(condition));
        std::vector<std::string> names = column0();
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SqlMakerSearchTest, CaseTogglesMeanWhatTheySayForNameAndPath) {
    // "Ä" and "ä" in UTF-8.
    const std::string A = "\xC3\x84", a = "\xC3\xA4";
    // Stored decomposed, as another system writes them: "Café" and "naïve.txt".
    const std::string cafeNfd = "Cafe\xCC\x81", naiveNfd = "nai\xCC\x88ve.txt";
    application->databases = {makeCatalogue("S.vrx", true, {{1, "d", "d", 1, "/", "/"}},
                                            {{"/data/" + A + "pfel/", "report.txt", 0, 1},
                                             {"/data/" + a + "pfel/", "Report-big.bin", 0, 1},
                                             {"/data/misc/", A + "rger.txt", 0, 1},
                                             {"/odd/", "odd*[1].txt", 0, 1},
                                             {"/odd/", "oddX[1].txt", 0, 1},
                                             {"/nfd/" + cafeNfd + "/", naiveNfd, 0, 1}})};
    owner->mode = vx::searchsqlcopy();
    // The search bar's case button plays no part in an Advanced search.
    owner->caser = vx::casesenscopy();

    using Names = std::vector<std::string>;
    const Names both{"Report-big.bin", "report.txt"};
    struct Case {
        bool path;  // else name
        std::string typed;
        bool caseSensitive;
        Names expected;
    };
    const std::vector<Case> cases{
        {false, "REPORT", true, {}},
        {false, "Report", true, {"Report-big.bin"}},
        {false, "report", true, {"report.txt"}},
        {false, A + "rger", true, {A + "rger.txt"}},
        {false, a + "rger", true, {}},
        {false, "R_port%big", true, {"Report-big.bin"}},
        {false, "r_port%big", true, {}},
        {false, "odd*[1]_txt", true, {"odd*[1].txt"}},
        {false, "REPORT", false, both},
        {false, "report", false, both},
        {false, A + "RGER", false, {A + "rger.txt"}},
        {false, a + "rger", false, {A + "rger.txt"}},
        {false, "R_PORT%BIG", false, {"Report-big.bin"}},
        {true, A + "pfel", true, {"report.txt"}},
        {true, a + "pfel", true, {"Report-big.bin"}},
        {true, A + "PFEL", true, {}},
        {true, "/DATA/", true, {}},
        {true, A + "PFEL", false, both},
        {true, "/DATA/" + a, false, both},
        {true, "MISC", false, {A + "rger.txt"}},
        // Found whatever normalisation the name is stored in, as the Basic search finds it.
        {false, "NA\xC3\x8FVE", false, {naiveNfd}},
        {false, "na\xC3\xAFve", false, {naiveNfd}},
        {false, "nai", false, {}},
        {true, "caf\xC3\xA9", false, {naiveNfd}},
        {true, "CAF\xC3\x89/", false, {naiveNfd}},
    };
    for (const Case& c : cases) {
        smartwin::Criteria criteria;
        if (c.path) {
            criteria.path = true;
            criteria.pathText = c.typed;
            criteria.pathCaseSensitive = c.caseSensitive;
        } else {
            criteria.name = true;
            criteria.nameText = c.typed;
            criteria.nameCaseSensitive = c.caseSensitive;
        }
        const std::string condition = smartwin::condition(criteria, vx::DateParts{2024, 1, 1, 0, 0, 0});
        EXPECT_EQ(found(condition), c.expected) << condition;
    }
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace enginetest
