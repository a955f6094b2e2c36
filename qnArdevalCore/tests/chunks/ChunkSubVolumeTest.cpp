// The chunk sub-volume cell and the consistency check of the local ids over
// a grid, one broken invariant per case.
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>

#include <gtest/gtest.h>

#include <functional>

namespace ChunkSubVolumeTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Keeps a grid, its local records, a lookup and an allocator that agree on four ids, and lets
// cases damage one part at a time to see whether CheckLocalIds notices. An id must sit in one
// cell's list, have a record, be in use in the allocator and have a lookup entry above 0. Records
// and lookup are indexed by id - 1, so id 3 is entry 2.
struct State
{
    // 100 x 100 x 40 nails, edge 32: 4 x 4 x 2 sub-volumes.
    ChunkSubVolumeGrid grid{Scaling(100, 0.1f, 9.9f, 0.0f), Scaling(100, 0.1f, 9.9f, 0.0f),
                            Scaling(40, 0.1f, 3.9f, 0.0f), 32, 32, 32};
    LocalChunkRecords local;
    std::vector<std::int32_t> lookup;
    IdAllocator allocator;

    // Ids 1 to 4 handed out: 1 and 2 in cell 0, 3 in cell 5, 4 in the last.
    State()
    {
        for (std::int32_t id = 1; id <= 4; ++id)
        {
            // The loop counter fills the records and the lookup, so the new allocator has to hand
            // out the same numbers from 1.
            EXPECT_EQ(id, allocator.AllocateId());
            LocalChunkInfo info;
            info.id = id;
            local.SetData(id - 1, info);
            lookup.push_back(id <= 2 ? 1 : 2);
        }
        grid[0].localIds = {1, 2};
        grid[5].localIds = {3};
        grid[grid.ElementCount() - 1].localIds = {4};
    }
    bool Check(bool withLookup = true, bool withAllocator = true) const
    {
        // A null pointer leaves that part out of the check.
        return CheckLocalIds(grid, local, withLookup ? &lookup : nullptr, withAllocator ? &allocator : nullptr);
    }
};

TEST(ChunkSubVolume, GridAndDefaults)
{
    const State s;
    EXPECT_EQ(4, s.grid.GetCountX());
    EXPECT_EQ(4, s.grid.GetCountY());
    EXPECT_EQ(2, s.grid.GetCountZ());
    EXPECT_EQ(-1, s.grid[1].fillState);
    EXPECT_TRUE(s.grid[1].localIds.empty());
}

TEST(ChunkSubVolume, CheckLocalIds)
{
    const struct
    {
        const char* name;
        std::function<void(State&)> breakIt;
        bool ok;
    } cases[] = {
        {"consistent", [](State&) {}, true},
        {"listed twice in one cell", [](State& s) { s.grid[0].localIds.push_back(1); }, false},
        {"listed in two cells", [](State& s) { s.grid[7].localIds.push_back(3); }, false},
        {"without record", [](State& s) { s.local.ReleaseDataForIds({3}); }, false},
        {"unused by the allocator", [](State& s) { s.allocator.ReleaseId(4); }, false},
        {"free-list id with a record",
         [](State& s)
         {
             // Taken off the list first, so that the surviving record is what fails, not a listed
             // id the allocator no longer knows.
             s.grid[s.grid.ElementCount() - 1].localIds.clear();
             s.allocator.ReleaseId(4);
         },
         false},
        {"next id with a record", [](State& s) { s.local.SetData(4, LocalChunkInfo()); }, false},
        {"lookup entry missing", [](State& s) { s.lookup.resize(3); }, false},
        {"lookup entry not above 0", [](State& s) { s.lookup[1] = 0; }, false},
        {"released id without record", [](State& s)
         {
             // Id 4 leaves list, allocator and records together; its lookup entry stays behind and
             // is accepted.
             s.grid[s.grid.ElementCount() - 1].localIds.clear();
             s.allocator.ReleaseId(4);
             s.local.ReleaseDataForIds({4});
         },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        State s;
        c.breakIt(s);
        EXPECT_EQ(c.ok, s.Check());
    }
    // Without lookup and allocator only the lists and records are checked.
    State s;
    s.lookup.clear();
    // Id 4 is still listed in the last cell. With the lookup empty too, the last two calls fail
    // for different reasons.
    s.allocator.ReleaseId(4);
    EXPECT_TRUE(s.Check(false, false));
    EXPECT_FALSE(s.Check(true, false));
    EXPECT_FALSE(s.Check(false, true));
}
} // namespace ChunkSubVolumeTest
