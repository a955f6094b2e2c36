// The cube filters and the filter set of the ordinary drawing: the nail box
// from the display clipping and a given box, the hidden chunks and the
// hidden initial surface, and the maximum-height filter.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <thread>

namespace triangulation_filters_test
{
using namespace Ardeval;
using nailneighbourtest::Point;
using nailneighbourtest::ScopedSetting;

// The range on x is half-open, [2, 6), and a cube is kept only when both x and x + dx lie in it: 2
// + 3 = 5 is kept, 2 + 4 = 6 is not. PreTest accepts all five cases, even those that lie outside,
// so the decision rests on Test alone.
TEST(TriangulationFilters, NailBoxFilterTestsBothEnds)
{
    const qnCubeFilterNailBox box(RangeI(2, 6), RangeI::Full(), RangeI(0, 10));
    struct Case
    {
        std::uint64_t x, dx;
        bool kept;
    };
    const Case cases[] = {{2, 3, true}, {2, 4, false}, {1, 0, false}, {5, 0, true}, {6, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + " + " + std::to_string(c.dx));
        EXPECT_EQ(c.kept, box.Test(c.x, 0, 0, c.dx, 0, 0));
        EXPECT_TRUE(box.PreTest(c.x, 0, 0, c.dx, 0, 0));
    }
}

TEST(TriangulationFilters, NailBoxFromClippingAndBox)
{
    const auto stock = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(10, 10, 10), 0.5f);
    const RangeI full[3] = {RangeI::Full(), RangeI::Full(), RangeI::Full()};
    // With nothing to cut away the factory hands back a null pointer instead of a filter that
    // accepts everything, so a caller has to check before using the result.
    EXPECT_TRUE(CreateNailBoxFilter(*stock, full).IsNull()) << "no clipping, infinite box";
    // One finite end on one axis is enough to get a filter; INT32_MIN stays in the range as its
    // open lower end.
    const RangeI oneSided[3] = {RangeI(INT32_MIN, 7), RangeI::Full(), RangeI::Full()};
    const misc::qnAutoPointer<qnCubeFilterBase> limited = CreateNailBoxFilter(*stock, oneSided);
    ASSERT_FALSE(limited.IsNull());
    EXPECT_EQ(RangeI(INT32_MIN, 7), static_cast<const qnCubeFilterNailBox&>(*limited).GetRange(0));
    {
        const ScopedSetting<float> minX(&qnvEngineDebug::m_DisplayMinX, 2.2f);
        // A display limit alone has no effect; it counts only while m_ClipDisplay is on, which the
        // next lines switch on.
        EXPECT_TRUE(CreateNailBoxFilter(*stock, full).IsNull()) << "limits without ClipDisplay";
        const ScopedSetting<bool> clip(&qnvEngineDebug::m_ClipDisplay, true);
        const ScopedSetting<float> maxZ(&qnvEngineDebug::m_DisplayMaxZ, 4.9f);
        const misc::qnAutoPointer<qnCubeFilterBase> clipped = CreateNailBoxFilter(*stock, oneSided);
        ASSERT_FALSE(clipped.IsNull());
        const qnCubeFilterNailBox& box = static_cast<const qnCubeFilterNailBox&>(*clipped);
        // The nail spacing along x is read from surface 2 and along z from surface 1, in both
        // cases as the U scaling of that surface.
        const ArdevalUtil::qnFieldCoordinateScaling& x = stock->GetSurface(2).GetScalingU();
        const ArdevalUtil::qnFieldCoordinateScaling& z = stock->GetSurface(1).GetScalingU();
        // The lower limit rounds up to the first nail at or beyond 2.2. The upper one rounds down
        // and adds one because the range end is exclusive. With origin 0 and spacing 0.5, for
        // example, ceil(4.4) = 5 and floor(9.8) + 1 = 10, so nails 5 to 9 remain.
        const std::int32_t begin = std::int32_t(std::ceil((2.2 - double(x.origin)) / double(x.spacing)));
        const std::int32_t end = std::int32_t(std::floor((4.9 - double(z.origin)) / double(z.spacing))) + 1;
        // On x the two sources are intersected: the lower end comes from the clipping, the upper
        // end 7 from the given box.
        EXPECT_EQ(RangeI(begin, 7), box.GetRange(0));
        EXPECT_EQ(RangeI::Full(), box.GetRange(1));
        EXPECT_EQ(RangeI(INT32_MIN, end), box.GetRange(2));
    }
    {
        // The limits set in the block above must be back at their defaults here, or a filter would
        // be created.
        const ScopedSetting<bool> clip(&qnvEngineDebug::m_ClipDisplay, true);
        EXPECT_TRUE(CreateNailBoxFilter(*stock, full).IsNull()) << "ClipDisplay without limits";
    }
}

// The point keeps only the address of the data, so the argument must outlive it; a temporary would
// leave the pointer dangling.
qnvNailPoint PointOf(const qnvVertexData& data)
{
    qnvNailPoint p;
    p.vertexData = &data;
    return p;
}

TEST(TriangulationFilters, StandardFilterHidesChunksOrTheInitialSurface)
{
    const auto box = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(4, 4, 4), 0.5f);
    qnvExtFieldWorkpiece& stock = *box;
    // The visualiser has to be attached before a filter is requested, since the factory throws for
    // a workpiece without one, as the end of this test shows.
    stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    qnvVertexDataVisualizer& visualizer = *stock.GetEngineSharedData();
    const RangeI full[3] = {RangeI::Full(), RangeI::Full(), RangeI::Full()};
    qnTriangulationFilter none = CreateStandardTriangulationFilter(stock, full);
    EXPECT_TRUE(none.cubeFilter.IsNull());
    EXPECT_TRUE(none.edgeVertexDataFilter.IsNull()) << "no chunk hidden";
    EXPECT_TRUE(none.cycleFilter.IsNull());

    const std::vector<std::int32_t> marks = {0, 2, 1};
    // The lookup holds the address of the marks, so the vector must live as long as filters
    // consult it.
    visualizer.SetChunkLookup({nullptr, &marks, -1});
    qnvVertexData initial, hiddenChunk, shown;
    initial.stamp = 3;
    initial.chunkId = 0;
    hiddenChunk.stamp = 4;
    hiddenChunk.chunkId = 2;
    shown.stamp = 4;
    shown.chunkId = 1;
    const qnvNailPoint initialPoint = PointOf(initial), hiddenPoint = PointOf(hiddenChunk), shownPoint = PointOf(shown);
    // Which filter is built depends on the state at this call: the same call before the lookup was
    // set gave no vertex filter.
    const qnTriangulationFilter chunks = CreateStandardTriangulationFilter(stock, full);
    ASSERT_FALSE(chunks.edgeVertexDataFilter.IsNull());
    EXPECT_FALSE(chunks.edgeVertexDataFilter->Accept(&hiddenPoint));
    EXPECT_TRUE(chunks.edgeVertexDataFilter->Accept(&shownPoint));
    EXPECT_TRUE(chunks.edgeVertexDataFilter->Accept(&initialPoint));

    // Hiding the initial surface replaces the chunk filter and is not combined with it, so the
    // point of chunk 2 is accepted again.
    const ScopedSetting<bool> hide(&qnvEngineDebug::m_HideInitialSurface, true);
    const qnTriangulationFilter surface = CreateStandardTriangulationFilter(stock, full);
    ASSERT_FALSE(surface.edgeVertexDataFilter.IsNull());
    EXPECT_FALSE(surface.edgeVertexDataFilter->Accept(&initialPoint)) << "stamp 3";
    EXPECT_TRUE(surface.edgeVertexDataFilter->Accept(&hiddenPoint)) << "the chunk no longer hidden";
    EXPECT_FALSE(surface.edgeVertexDataFilter->Accept(nullptr));
    qnvNailPoint bare;
    EXPECT_FALSE(surface.edgeVertexDataFilter->Accept(&bare)) << "no surface data";

    qnvExtFieldWorkpiece lone;
    lone.SetDirectionMode(true);
    EXPECT_THROW(CreateStandardTriangulationFilter(lone, full), misc::qnException) << "no visualiser";
}

TEST(TriangulationFilters, MaximumHeightFilter)
{
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    const Scaling x(10, 0.5f, 4.5f, 1.0f), y(10, 0.25f, 2.25f, -2.0f), z(10, 2.0f, 18.0f, 0.0f);
    const float up[3] = {0, 0, 1};
    qnCubeFilterMaxHeight lowest(-3e38f, up, 0.0f, x, y, z);
    for (const std::uint64_t k : {0u, 3u, 1000000u})
        EXPECT_TRUE(lowest.PreTest(k, k, k, 1, 1, 1)) << k;
    const float diagonal[3] = {1, -1, 0.5f};
    qnCubeFilterMaxHeight f(5.0f, diagonal, 1.5f, x, y, z);
    // Each direction component is multiplied by the spacing of its axis, so PreTest can work on
    // nail indices: 1 * 0.5, -1 * 0.25 and 0.5 * 2.
    EXPECT_FLOAT_EQ(0.5f, f.scaledDirection[0]);
    EXPECT_FLOAT_EQ(-0.25f, f.scaledDirection[1]);
    EXPECT_FLOAT_EQ(1.0f, f.scaledDirection[2]);
    EXPECT_FLOAT_EQ(1.5f - (1.0f + 2.0f + 0.0f), f.scaledOffset);
    // Cell (4, 0, 3) reaching 2 along each axis: 2 + 0 + 3 + 0.5 + 1 + 2 offsets.
    const float h = 4 * 0.5f + 3 * 1.0f - f.scaledOffset + 2 * 0.5f + 2 * 1.0f;
    // Here h is 2 + 3 + 1.5 + 1 + 2 = 9.5, the height of the cube's highest corner. The extent
    // along y adds nothing because the direction falls on that axis.
    EXPECT_EQ(h > 5.0f, f.PreTest(4, 0, 3, 2, 2, 2));
    f.RaiseMaximum(h - 0.01f);
    EXPECT_TRUE(f.PreTest(4, 0, 3, 2, 2, 2));
    // The comparison is strict: a cube that just reaches the maximum cannot raise it and is
    // rejected.
    f.RaiseMaximum(h);
    EXPECT_FALSE(f.PreTest(4, 0, 3, 2, 2, 2));
    f.RaiseMaximum(1.0f);
    EXPECT_EQ(h, f.GetMaximum()) << "never lowered";
    // This cube's height is only 1.5, far below the maximum of 9.5, yet Test accepts it; the
    // height is weighed in PreTest.
    EXPECT_TRUE(f.Test(0, 0, 0, 0, 0, 0));

    // Raised from four threads: the largest wins.
    qnCubeFilterMaxHeight shared(-3e38f, up, 0.0f, x, y, z);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&shared, t]
            {
                // The values of the four threads interleave without repeating, so they compete for
                // the maximum throughout. The thread number is captured by value because the loop
                // variable changes.
                for (int n = 0; n < 2000; ++n)
                    shared.RaiseMaximum(float(n * 4 + t));
            });
    // Joining comes before the read and before the vector goes away; destroying a std::thread that
    // is still joinable ends the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(float(1999 * 4 + 3), shared.GetMaximum());
}
} // namespace triangulation_filters_test
