// Once built, the three-axis intersectors cut without allocating: every
// buffer is sized at construction and borders live on the stack.
#include "ThreeAxisCutSupport.h"

#include <gtest/gtest.h>

#include <testsupport/AllocationCounting.h>

namespace allocation_free_cut_test
{
TEST(ThreeAxisIntersectors, CutsWithoutAllocating)
{
    const std::vector<sioracle::MoveSequence> table = sioracle::ThreeAxisMoveTable();
    for (sioracle::ToolShape shape : {sioracle::ToolShape::Ball, sioracle::ToolShape::FlatEnd})
    {
        for (bool groups : {true, false})
        {
            auto stock = sitest::MakeTableStock(1, groups);
            auto intersector = sitest::MakeIntersector(shape, *stock, Ardeval::FieldInterleaving(), 4.0f);
            Ardeval::qnvIntersectionRequest request(intersector->GetOptions());
            testsupport::AllocationCounter counter;
            for (const sioracle::MoveSequence& sequence : table)
            {
                for (const sioracle::OracleMove& m : sequence.moves)
                {
                    request.cut = m.cut;
                    Ardeval::qnvSolidIntersectResult result;
                    intersector->IntersectPositions(result, sitest::Position(m.start),
                                                    sitest::Position(m.end), sitest::Stamp(0), request);
                }
                bool changed = false;
                intersector->Finish(changed);
            }
            EXPECT_EQ(0u, counter.Count()) << (shape == sioracle::ToolShape::Ball ? "ball" : "flat end")
                                           << (groups ? ", block maxima" : "");
        }
    }
}

// The torus's silhouette, profile and connection curve grow to the longest
// sloped move once; after that only rows of three or more pieces allocate
// their lists (of the tables' sequences only the zigzag's caps have such rows).
TEST(ThreeAxisIntersectors, TorusCutsWithoutAllocatingOnceWarm)
{
    std::vector<sioracle::MoveSequence> table = sioracle::ThreeAxisMoveTable();
    const std::vector<sioracle::MoveSequence> more = sioracle::TorusMoveTable();
    table.insert(table.end(), more.begin(), more.end());
    auto stock = sitest::MakeTableStock(1, true);
    auto torus =
        sitest::MakeIntersector(sioracle::ToolShape::Torus, *stock, Ardeval::FieldInterleaving(), 4.0f);
    Ardeval::qnvIntersectionRequest request(torus->GetOptions());
    std::size_t cold = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const sioracle::MoveSequence& sequence : table)
        {
            testsupport::AllocationCounter counter;
            for (const sioracle::OracleMove& m : sequence.moves)
            {
                Ardeval::qnvSolidIntersectResult result;
                torus->IntersectPositions(result, sitest::Position(m.start), sitest::Position(m.end),
                                          sitest::Stamp(0), request);
            }
            bool changed = false;
            torus->Finish(changed);
            if (pass == 0)
                cold += counter.Count();
            else if (sequence.name != "zigzag")
            {
                EXPECT_EQ(0u, counter.Count()) << sequence.name;
            }
        }
    }
    EXPECT_GT(cold, 0u);
}
} // namespace allocation_free_cut_test
