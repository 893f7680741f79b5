// New disks' numbers when several programs list into one catalogue at the same moment:
// every listing takes a number no other one has, in the write-ahead log (as listings
// run) and in the rollback journal.
#include "StoreFixture.h"

#include "support/ListingPrograms.h"

#include <algorithm>
#include <numeric>

using namespace vx;
using namespace storetest;

namespace {

class DiskNumberTest : public StoreTest {};

TEST_F(DiskNumberTest, ProgramsListingAtOnceNeverShareADiskNumber) {
    constexpr int kPrograms = 8;
    constexpr int kRounds = 4;
    for (const bool log : {true, false}) {
        SCOPED_TRACE(log ? "write-ahead log" : "rollback journal");
        const fs::path file = dir / (log ? "log.vrx" : "rollback.vrx");
        makeCatalogue(file);
        std::vector<std::int64_t> taken;
        for (int round = 0; round < kRounds; ++round) {
            vxtest::ListingPrograms programs(file, kPrograms, log, "round " + std::to_string(round));
            ASSERT_TRUE(programs.started(kPrograms));
            ASSERT_TRUE(programs.go());
            const std::vector<std::int64_t> numbers = programs.numbers();
            ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kPrograms));
            taken.insert(taken.end(), numbers.begin(), numbers.end());
        }
        // Every number once, from 1 on, and each disk's rows its own.
        std::sort(taken.begin(), taken.end());
        std::vector<std::int64_t> expected(kPrograms * kRounds);
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(taken, expected);
        const vxtest::DiskMixing mixing = vxtest::diskMixing(file);
        EXPECT_EQ(mixing.sharedNumbers, 0);
        EXPECT_EQ(mixing.strayRows, 0);
    }
}

} // namespace
