// Once built, the three-axis intersectors cut without allocating: every
// buffer is sized at construction and borders live on the stack.
#include "ThreeAxisCutSupport.h"

#include <gtest/gtest.h>

#include <testsupport/AllocationCounting.h>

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
