// Once built, the three-axis intersectors cut without allocating: every
// buffer is sized at construction and borders live on the stack.
#include "ThreeAxisCutSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace

// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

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
            g_allocations = 0;
            g_counting = true;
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
            g_counting = false;
            EXPECT_EQ(0, g_allocations.load()) << (shape == sioracle::ToolShape::Ball ? "ball" : "flat end")
                                               << (groups ? ", block maxima" : "");
        }
    }
}
