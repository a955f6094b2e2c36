// The cube filters and the cycle filter: the plane filter's boxes against
// planes in world coordinates, its tolerance, the nail box's half-open
// ranges, release through the owning pointer, and a cycle filter installed
// in a cube-triangle builder by the filter scope.
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/triangulation/qnCubeFilterBase.h>

#include <Brenvik/CubeTrianglesBuilder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace cube_filters_test
{

namespace CubeFiltersTest
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// A box on the grid: the index of its first corner and its length along each axis, so the far
// corner is (i + ni, j + nj, k + nk). {0, 0, 2, 1, 1, 1} spans z indices 2 to 3.
struct IndexBox
{
    std::uint64_t i, j, k, ni, nj, nk;
};

// Whether some corner of the box lies within `tolerance` of the world plane
// n . p = d on each side, the corners placed in world space here.
bool WorldPlaneTouches(const float (&n)[3], float d, const Scaling (&s)[3], const IndexBox& b, float tolerance)
{
    bool below = false, above = false;
    for (int corner = 0; corner < 8; ++corner)
    {
        // Each bit of the corner number picks the near or far end of one axis; corner 5 is (i +
        // ni, j, k + nk).
        const std::uint64_t index[3] = {b.i + ((corner & 1) ? b.ni : 0), b.j + ((corner & 2) ? b.nj : 0),
                                        b.k + ((corner & 4) ? b.nk : 0)};
        // The value becomes n . p - d, which is not divided by the normal's length, so the
        // tolerance is measured in the same unscaled units.
        double value = -double(d);
        for (int a = 0; a < 3; ++a)
            value += double(n[a]) * (double(s[a].origin) + double(index[a]) * double(s[a].spacing));
        // Both tests include the tolerance, so a single corner near the plane sets both flags. For
        // a box starting at z = 3 and the plane z = 2.96, the lower corners give 0.04, which
        // passes both with a tolerance of 0.05.
        below = below || value <= tolerance;
        above = above || value >= -tolerance;
    }
    return below && above;
}

TEST(CubeFiltersPlane, KeepsTheBoxesAPlaneCutsOrTouches)
{
    const Scaling unit[3] = {Scaling(10, 1.0f, 10.0f, 0.0f), Scaling(10, 1.0f, 10.0f, 0.0f),
                             Scaling(10, 1.0f, 10.0f, 0.0f)};
    // The last argument is the origin and the second the spacing. On x, world 0 is index 3 because
    // the axis starts at -3; on z, world 11 is index 2 because 10 + 2 * 0.5 = 11.
    const Scaling shifted[3] = {Scaling(10, 1.0f, 10.0f, -3.0f), Scaling(10, 1.0f, 10.0f, 0.0f),
                                Scaling(20, 0.5f, 10.0f, 10.0f)};
    // With a largest spacing of 1 the tolerance is 0.05. The offsets 2.94 and 2.96 leave gaps of
    // 0.06 and 0.04 below a box starting at 3, one on each side of that limit.
    const struct
    {
        const char* name;
        const Scaling (&scalings)[3];
        float normal[3];
        std::vector<float> offsets;
        IndexBox box;
        bool kept;
    } cases[] = {
        {"no planes", unit, {0, 0, 1}, {}, {0, 0, 0, 4, 4, 4}, false},
        {"a plane through the box", unit, {0, 0, 1}, {2.5f}, {0, 0, 2, 1, 1, 1}, true},
        {"the box below the plane", unit, {0, 0, 1}, {2.5f}, {0, 0, 0, 1, 1, 1}, false},
        {"the box on the positive side beyond the tolerance", unit, {0, 0, 1}, {2.94f}, {0, 0, 3, 1, 1, 1}, false},
        {"the box on the positive side within the tolerance", unit, {0, 0, 1}, {2.96f}, {0, 0, 3, 1, 1, 1}, true},
        {"a corner exactly on the plane", unit, {0, 0, 1}, {3.0f}, {0, 0, 3, 1, 1, 1}, true},
        {"a slanted plane through one corner", unit, {1, 1, 1}, {3.0f}, {1, 1, 1, 2, 2, 2}, true},
        {"a slanted plane short of the box", unit, {1, 1, 1}, {2.5f}, {1, 1, 1, 2, 2, 2}, false},
        {"the second plane cuts", unit, {0, 1, 0}, {0.5f, 7.5f}, {0, 7, 0, 1, 1, 1}, true},
        {"neither plane cuts", unit, {0, 1, 0}, {0.5f, 7.5f}, {0, 3, 0, 1, 1, 1}, false},
        {"origin and spacing: plane z = 11 at index 2", shifted, {0, 0, 1}, {11.0f}, {0, 0, 2, 1, 1, 1}, true},
        {"origin and spacing: above z = 11", shifted, {0, 0, 1}, {11.0f}, {0, 0, 3, 1, 1, 1}, false},
        {"origin of x: plane x = 0 at index 3", shifted, {1, 0, 0}, {0.0f}, {2, 0, 0, 1, 1, 1}, true},
        {"origin of x: plane x = 0 left of the box", shifted, {1, 0, 0}, {0.0f}, {4, 0, 0, 1, 1, 1}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const mesh::qnCubeFilterPlane filter(c.normal, c.offsets, c.scalings);
        const IndexBox& b = c.box;
        // This filter decides in PreTest and lets everything through in Test; the nail box filter
        // does the reverse. A caller has to ask both to get either one's verdict.
        EXPECT_EQ(c.kept, filter.PreTest(b.i, b.j, b.k, b.ni, b.nj, b.nk));
        EXPECT_TRUE(filter.Test(b.i, b.j, b.k, b.ni, b.nj, b.nk)) << "no opinion in Test";
        // The second opinion takes the filter's own tolerance but places the corners itself. One
        // touching plane is enough, and with no offsets it stays false, as the first case expects.
        bool world = false;
        for (const float d : c.offsets)
            world = world || WorldPlaneTouches(c.normal, d, c.scalings, b, filter.GetTolerance());
        EXPECT_EQ(c.kept, world) << "the world-space placement agrees";
    }
}

TEST(CubeFiltersPlane, ToleranceIsAFractionOfTheLargestSpacing)
{
    // The largest spacing is 2, and 0.05 * 2 gives the expected 0.1.
    const Scaling scalings[3] = {Scaling(10, 0.5f, 5.0f, 0.0f), Scaling(10, 1.0f, 10.0f, 0.0f),
                                 Scaling(10, 2.0f, 20.0f, 0.0f)};
    // The lengths differ widely and the last normal has no component along the widest axis, yet
    // the tolerance must stay the same: it depends on neither the normal's length nor its
    // direction.
    const float normals[][3] = {{0, 0, 1}, {0, 0, 10}, {1, 2, 3}, {0.001f, 0, 0}};
    for (const auto& n : normals)
    {
        SCOPED_TRACE(testing::Message() << n[0] << " " << n[1] << " " << n[2]);
        const mesh::qnCubeFilterPlane filter(n, {1.0f}, scalings);
        EXPECT_FLOAT_EQ(0.1f, filter.GetTolerance());
        // The scaled normal lets indices be used in place of world lengths: (1, 2, 3) becomes
        // (0.5, 2, 6). Both sides are the same float product, so they are compared exactly.
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(n[a] * scalings[a].spacing, filter.GetScaledNormal()[a]);
    }
}

TEST(CubeFiltersNailBox, KeepsBoxesInsideTheHalfOpenRanges)
{
    // The last range starts below zero while box indices are unsigned. Comparing after turning -4
    // into an unsigned value would reject the kept boxes that start at k = 0.
    const Ardeval::qnCubeFilterNailBox filter(Ardeval::RangeI(2, 6), Ardeval::RangeI(0, 10),
                                              Ardeval::RangeI(-4, 4));
    // Added to a start of 3, this length wraps round to 2, which lies inside [2, 6). Checking only
    // the wrapped sum would wrongly keep the box.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // The far corner must itself be a member of the range: 2 + 3 = 5 is kept, but 2 + 4 = 6 is
    // not. Rows with zero lengths test a single index.
    const struct
    {
        const char* name;
        IndexBox box;
        bool kept;
    } cases[] = {
        {"inside", {2, 0, 0, 3, 1, 1}, true},
        {"far corner at the last member", {5, 9, 3, 0, 0, 0}, true},
        {"far corner equal to the upper bound", {2, 0, 0, 4, 1, 1}, false},
        {"far corner equal to the upper bound in z", {2, 0, 0, 1, 1, 4}, false},
        {"first cell below the range", {1, 0, 0, 0, 0, 0}, false},
        {"first cell at the upper bound", {6, 0, 0, 0, 0, 0}, false},
        {"a length wrapping round 64 bits", {3, 0, 0, huge, 0, 0}, false},
        {"an index beyond 32 bits", {std::uint64_t(1) << 33, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const IndexBox& b = c.box;
        EXPECT_EQ(c.kept, filter.Test(b.i, b.j, b.k, b.ni, b.nj, b.nk));
        EXPECT_TRUE(filter.PreTest(b.i, b.j, b.k, b.ni, b.nj, b.nk)) << "no opinion in PreTest";
    }
}

// A filter that counts its releases.
class CountedFilter final : public Ardeval::qnCubeFilterBase
{
public:
    // The counter is held by reference so that it can be read after the filter is gone; it must
    // therefore outlive the filter.
    explicit CountedFilter(int& released) : m_released(released) {}
    ~CountedFilter() override { ++m_released; }
    bool PreTest(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                 std::uint64_t) const override
    {
        return true;
    }
    bool Test(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
              std::uint64_t) const override
    {
        return true;
    }

private:
    int& m_released;
};

TEST(CubeFiltersSet, ReleasesEachFilterAsItsConcreteType)
{
    int released = 0;
    {
        Ardeval::qnTriangulationFilter set;
        set.cubeFilter = misc::qnAutoPointer<Ardeval::qnCubeFilterBase>(new CountedFilter(released));
        // The copy shares the filter with the original instead of cloning it, so two sets now
        // refer to one object and nothing is released yet.
        const Ardeval::qnTriangulationFilter copy = set;
        EXPECT_EQ(0, released);
    }
    // Both sets are gone, and the filter was deleted once, not once per set. The count also shows
    // that deletion through the base type reached the derived destructor.
    EXPECT_EQ(1, released);
    const Ardeval::qnTriangulationFilter empty;
    EXPECT_TRUE(empty.cubeFilter.IsNull());
    EXPECT_TRUE(empty.edgeVertexDataFilter.IsNull());
    EXPECT_TRUE(empty.cycleFilter.IsNull());
}

// Accept is const but can still count, because the constness of the filter doesn't extend to the
// int it refers to.
class RejectingCycleFilter final : public Ardeval::qnBasicCycleFilter
{
public:
    explicit RejectingCycleFilter(int& asked) : m_asked(asked) {}
    bool Accept(const Brenvik::Cycle&) const override
    {
        ++m_asked;
        return false;
    }

private:
    int& m_asked;
};

TEST(CubeFiltersSet, ACycleFilterRejectingEveryCycleLeavesNoTriangles)
{
    // A corner cut of the unit cell: one cycle of three edge vertices.
    std::deque<Ardeval::qnvNailPoint> records;
    Brenvik::EdgeVertexLists lists;
    const float corner[3][3] = {{0, 0, 0.3f}, {0.3f, 0, 0}, {0, 0.3f, 0}};
    // Edge edges[k] carries the point corner[k], so the two arrays must stay in step: edge 0 gets
    // the point on the z axis, edge 4 the one on x and edge 8 the one on y.
    const int edges[3] = {0, 4, 8};
    for (int k = 0; k < 3; ++k)
    {
        // The address of each record goes into the lists, so earlier records must not move.
        // Appending to a deque leaves references to its elements valid, which a vector would not
        // guarantee.
        records.emplace_back();
        Ardeval::qnvNailPoint& r = records.back();
        std::copy(corner[k], corner[k] + 3, r.position);
        // 0.57735 is 1 / sqrt(3), which makes the normal a unit vector along the cell's diagonal.
        for (float& x : r.normal)
            x = 0.57735f;
        r.index = std::uint64_t(10 + k);
        lists[edges[k]].emplace_back(&r, edges[k]);
    }
    Brenvik::CellBox box;
    for (int i = 0; i < 3; ++i)
        box.max[i] = 1.0f;

    int asked = 0;
    Ardeval::qnTriangulationFilter set;
    set.cycleFilter = misc::qnAutoPointer<Ardeval::qnBasicCycleFilter>(new RejectingCycleFilter(asked));
    Brenvik::CubeTrianglesBuilder builder(0, 0, 0);
    {
        // The set is installed only for this block, while the builder lives on, so the same
        // builder can be run again without the filter.
        Ardeval::CubeFilterScope scope(builder, set);
        EXPECT_EQ(&set, builder.GetFilterSet());
        // Rejecting every cycle is not a failure: the call still returns true and only the
        // triangle list stays empty.
        EXPECT_TRUE(builder.BuildCubeTriangles(box, lists, nullptr));
        EXPECT_EQ(1, asked);
        EXPECT_EQ(0u, builder.GetTriangleList().GetTriangleCount());
        // The edge vertices were still read into the cell's cycles.
        EXPECT_EQ(1u, builder.GetTopology().GetBuildCount());
        EXPECT_EQ(1u, builder.GetCycleCacheSize());
        // The lists still hold their vertices, which the second build below relies on.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(1u, lists[edges[k]].size());
    }
    EXPECT_EQ(nullptr, builder.GetFilterSet()) << "the scope removes the set";
    EXPECT_TRUE(builder.BuildCubeTriangles(box, lists, nullptr));
    // The count stays at 1, so the removed filter was not asked again. The same input now yields
    // its one triangle, which shows that the filter, and not the geometry, had kept the list
    // empty.
    EXPECT_EQ(1, asked);
    EXPECT_EQ(1u, builder.GetTriangleList().GetTriangleCount());
}
} // namespace CubeFiltersTest
} // namespace cube_filters_test
