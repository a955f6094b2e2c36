// Each interleave's structure on its own thread, cutting through its solid
// intersector cache, must leave the same stock as the interleaves run one
// after another; finishing leaves nothing pending.
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSolidIntersectorMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace intersector_cache_parallel_test
{
using namespace Ardeval;

namespace
{
// The stock, the threads and both expected creation counts use this number, so every interleave
// from 0 to 3 gets cut exactly once per run.
constexpr int kInterleaves = 4;

// Each move starts where the one before it ended. The fifth starts and ends at the same point, so
// a move without travel also goes through the cached intersector.
const std::vector<sioracle::OracleMove> kMoves = {
    sitest::M(2, 2, 9, 18, 3, 9),     sitest::M(18, 3, 9, 17, 17, 8.5),    sitest::M(17, 17, 8.5, 3, 16, 8),
    sitest::M(3, 16, 8, 10, 10, 7.5), sitest::M(10, 10, 7.5, 10, 10, 7.5), sitest::M(10, 10, 7.5, 2, 9, 9)};

// Cuts all moves into one interleave and looks up only that interleave's structure and map. The
// counter is atomic because all the threads increment the same one.
void CutInterleave(qnvFieldWorkpiece& stock, int k, std::atomic<int>& creations)
{
    const FieldInterleaving interleave(kInterleaves, k);
    qnvSolidIntersectorMap& map = stock.GetFieldStructures().Get(interleave).GetSolidIntersectorMap();
    const qnvSolidIntersectorMap::Creator ball = [&](const qnvSolidIntersectorStaticOptions& o)
    {
        ++creations;
        return qnvSolidIntersectorMap::Pointer(new qnvSolidBallIntersector(stock, o, 3.0f, 0.0f, 0.0f, 0.0f));
    };
    int index = 0;
    for (const sioracle::OracleMove& m : kMoves)
    {
        qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(interleave);
        // Key and options are the same for every move, so only the first lookup should run the
        // creator; the later five get that intersector back.
        const qnvSolidIntersectorMap::Pointer p = map.GetIntersector({1, 0}, ball, options);
        auto& intersector = static_cast<qnvSolidIntersector&>(*p);
        qnvIntersectionRequest request(intersector.GetOptions());
        request.cut = true;
        qnvSolidIntersectResult result;
        // The index restarts at 0 for each interleave, so a move carries the same stamp in both
        // runs and the results can be compared byte for byte.
        intersector.IntersectPositions(result, sitest::Position(m.start), sitest::Position(m.end),
                                       sitest::Stamp(index++), request);
    }
}

// Copies the elements row by row, so index n means the same grid position in every snapshot of
// equally sized stocks.
std::vector<qnvSurfaceElement> Snapshot(qnvFieldWorkpiece& stock)
{
    std::vector<qnvSurfaceElement> out;
    const qnvHeightField2d& f = stock.GetHeightField();
    for (int j = 0; j < f.GetScalingY().count; ++j)
        for (int i = 0; i < f.GetScalingX().count; ++i)
            out.push_back(f.At(i, j));
    return out;
}
} // namespace

TEST(IntersectorCacheParallel, InterleavesOnThreadsMatchTheSequentialRun)
{
    std::unique_ptr<qnvFieldWorkpiece> parallel = sitest::MakeTableStock(kInterleaves);
    std::unique_ptr<qnvFieldWorkpiece> sequential = sitest::MakeTableStock(kInterleaves);
    const std::vector<qnvSurfaceElement> before = Snapshot(*parallel);

    std::atomic<int> parallelCreations{0}, sequentialCreations{0};
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it while threads run; what is captured by
    // reference outlives the joins below.
    for (int k = 0; k < kInterleaves; ++k)
        threads.emplace_back([&, k] { CutInterleave(*parallel, k, parallelCreations); });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kInterleaves; ++k)
        CutInterleave(*sequential, k, sequentialCreations);
    EXPECT_EQ(parallelCreations.load(), kInterleaves)
        << "one intersector per interleave, reused move after move";
    EXPECT_EQ(sequentialCreations.load(), kInterleaves);

    // Must come before the snapshots, since cuts may still be pending until then. True means that
    // something was.
    EXPECT_TRUE(parallel->GetFieldStructures().FinishAll());
    sequential->GetFieldStructures().FinishAll();
    for (int k = 0; k < kInterleaves; ++k)
    {
        qnvFieldIntersectionStructure& s =
            parallel->GetFieldStructures().Get(FieldInterleaving(kInterleaves, k));
        EXPECT_FALSE(s.Finish()) << "nothing pending after finishing, interleave " << k;
    }

    const std::vector<qnvSurfaceElement> a = Snapshot(*parallel);
    const std::vector<qnvSurfaceElement> b = Snapshot(*sequential);
    ASSERT_EQ(a.size(), b.size());
    int changed = 0;
    for (std::size_t n = 0; n < a.size(); ++n)
    {
        // Compares whole elements, not only heights, and without any tolerance.
        ASSERT_EQ(0, std::memcmp(&a[n], &b[n], sizeof(qnvSurfaceElement))) << n;
        changed += a[n].height != before[n].height;
    }
    // Two untouched stocks would match as well, so enough heights must differ from the snapshot
    // taken before cutting.
    EXPECT_GT(changed, 1000);
}
} // namespace intersector_cache_parallel_test
