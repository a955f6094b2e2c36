// The nail helpers of the turning code on one nail (clipping, range search,
// inside test, range removal, the normal helpers) and the corner of two
// tangent lines.
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nail_interval_helpers_test
{

namespace nailintervalhelperstest
{
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;

// Plain entries and exits at the heights, each stamped with its index + 10
// and chunk id 100 + its index.
qnvSurfaceElementList StampedNail(const std::vector<float>& heights)
{
    // The parity of the index gives the kind: even elements are entries with normal z -1, odd ones
    // exits with +1. Heights therefore have to come in ascending pairs; {2, 4, 6, 8} is material
    // from 2 to 4 and from 6 to 8.
    qnvSurfaceElementList nail;
    for (std::size_t k = 0; k < heights.size(); ++k)
    {
        qnvSurfaceElement e = Ardeval::MakePlainSurfaceElement(heights[k], k % 2 == 0 ? -1.0f : 1.0f);
        // Stamps begin at 10 so that none equals the template's 0, by which the SubtractRange test
        // tells a made element from a kept one.
        e.vertexData.stamp = int(k) + 10;
        e.vertexData.chunkId = 100 + int(k);
        nail.push_back(e);
    }
    return nail;
}

std::vector<float> HeightsOf(const qnvSurfaceElementList& nail)
{
    std::vector<float> h;
    for (const qnvSurfaceElement& e : nail)
        h.push_back(e.height);
    return h;
}

std::vector<float> NormalsZ(const qnvSurfaceElementList& nail)
{
    std::vector<float> n;
    for (const qnvSurfaceElement& e : nail)
        n.push_back(e.vertexData.normal[2]);
    return n;
}

std::vector<int> Stamps(const qnvSurfaceElementList& nail)
{
    std::vector<int> s;
    for (const qnvSurfaceElement& e : nail)
        s.push_back(e.vertexData.stamp);
    return s;
}
} // namespace nailintervalhelperstest

using namespace nailintervalhelperstest;

TEST(NailIntervalHelpers, Clipping)
{
    struct Case
    {
        const char* name;
        std::vector<float> nail;
        enum
        {
            Range,
            Above,
            Below
        } op;
        // ClipAbove and ClipBelow take lo alone; hi stays 0 in their rows.
        float lo, hi;
        std::vector<float> heights;
        std::vector<float> normals;
        std::vector<int> stamps;
    };
    // ClipAbove keeps what lies below the height, ClipBelow what lies above it. Above at 7 cuts 6
    // .. 8: the entry stays and the exit moves from 8 to 7 with its stamp 13. An interval that
    // would be left without length goes as a whole, so 5 .. 5 gives nothing and below at the exit
    // 4 leaves only 6 and 8.
    const Case cases[] = {
        {"range inside a full nail", {0, 10}, Case::Range, 2, 8, {2, 8}, {-1, 1}, {10, 11}},
        {"an empty range", {0, 10}, Case::Range, 5, 5, {}, {}, {}},
        {"above below the first element", {2, 4, 6, 8}, Case::Above, 1, 0, {}, {}, {}},
        {"above above the last element", {2, 4, 6, 8}, Case::Above, 9, 0, {2, 4, 6, 8}, {-1, 1, -1, 1},
         {10, 11, 12, 13}},
        {"above exactly at an exit", {2, 4, 6, 8}, Case::Above, 4, 0, {2, 4}, {-1, 1}, {10, 11}},
        {"above inside an interval", {2, 4, 6, 8}, Case::Above, 7, 0, {2, 4, 6, 7}, {-1, 1, -1, 1},
         {10, 11, 12, 13}},
        {"below exactly at an entry", {2, 4, 6, 8}, Case::Below, 6, 0, {6, 8}, {-1, 1}, {12, 13}},
        {"below inside an interval", {2, 4, 6, 8}, Case::Below, 3, 0, {3, 4, 6, 8}, {-1, 1, -1, 1},
         {10, 11, 12, 13}},
        {"below exactly at an exit", {2, 4, 6, 8}, Case::Below, 4, 0, {6, 8}, {-1, 1}, {12, 13}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail = StampedNail(c.nail);
        // A clipped end takes the axis normal; give the old ones a tilt to see it.
        for (qnvSurfaceElement& e : nail)
            e.vertexData.normal[0] = 0.5f;
        if (c.op == Case::Range)
            nail.ClipToRange(c.lo, c.hi);
        else if (c.op == Case::Above)
            nail.ClipAbove(c.lo);
        else
            nail.ClipBelow(c.lo);
        EXPECT_EQ(c.heights, HeightsOf(nail));
        EXPECT_EQ(c.normals, NormalsZ(nail));
        EXPECT_EQ(c.stamps, Stamps(nail)) << "old stamps are kept";
        // Stamp and chunk id were both made from the old index, so one gives the other: stamp 13
        // belongs to id 103.
        for (std::size_t k = 0; k < nail.size(); ++k)
            EXPECT_EQ(100 + c.stamps[k] - 10, nail[k].vertexData.chunkId) << "old ids are kept";
    }
    // The moved ends have no tilt left: the entry at 2 and the exit at 8.
    qnvSurfaceElementList full = StampedNail({0, 10});
    // The entry is tilted in x and the exit in y, so that both sideways components are seen to be
    // reset.
    full[0].vertexData.normal[0] = 0.5f;
    full[1].vertexData.normal[1] = 0.5f;
    full.ClipToRange(2, 8);
    EXPECT_EQ(0.0f, full[0].vertexData.normal[0]);
    EXPECT_EQ(0.0f, full[1].vertexData.normal[1]);
    // Exactly at the entry it stays and takes (0, 0, -1).
    qnvSurfaceElementList atEntry = StampedNail({2, 4});
    atEntry[0].vertexData.normal[0] = 0.5f;
    // More than the tilt is replaced: z returns from -0.5 to the full -1, although the height does
    // not move.
    atEntry[0].vertexData.normal[2] = -0.5f;
    atEntry.ClipBelow(2);
    ASSERT_EQ(2u, atEntry.size());
    EXPECT_EQ(0.0f, atEntry[0].vertexData.normal[0]);
    EXPECT_EQ(-1.0f, atEntry[0].vertexData.normal[2]);
}

TEST(NailIntervalHelpers, RangeSearchAndInsideTest)
{
    const qnvSurfaceElementList nail = StampedNail({2, 4, 6, 8});
    struct Case
    {
        float lo, hi;
        int first, last;
    };
    // first is the index of the first element found, last is one past the final one. A bound
    // 0.00001 above the element at 4 still finds it, 0.0001 beside it no longer does, so 4.0001 ..
    // 5.9999 is empty at index 2. A range below everything is empty at 0, one above everything at
    // 4.
    const Case ranges[] = {{4, 6, 1, 3}, {4.00001f, 6, 1, 3}, {4.0001f, 5.9999f, 2, 2}, {0, 1, 0, 0}, {9, 9, 4, 4},
                           {2, 8, 0, 4}};
    for (const Case& c : ranges)
    {
        SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
        qnvSurfaceElementList::const_iterator first, last;
        nail.FindRange(c.lo, c.hi, first, last);
        EXPECT_EQ(c.first, first - nail.begin());
        EXPECT_EQ(c.last, last - nail.begin());
    }
    // A list that is not const gets changeable iterators. 3 .. 7 holds the elements at 4 and 6,
    // indices 1 and 2, so last is 3.
    qnvSurfaceElementList changing = nail;
    qnvSurfaceElementList::iterator first, last;
    changing.FindRange(3, 7, first, last);
    EXPECT_EQ(1, first - changing.begin());
    EXPECT_EQ(3, last - changing.begin());

    struct Inside
    {
        float x;
        bool inside;
    };
    // An interval is open at its entry and closed at its exit: 2 itself is outside and the next
    // float above it inside, while 4 is inside and the next float above it outside.
    const Inside points[] = {{2, false}, {std::nextafter(2.0f, 3.0f), true}, {4, true},
                             {std::nextafter(4.0f, 5.0f), false}, {5, false}, {7, true}, {9, false}, {1, false}};
    for (const Inside& p : points)
        EXPECT_EQ(p.inside, nail.IsInsideMaterial(p.x)) << p.x;
    EXPECT_FALSE(qnvSurfaceElementList().IsInsideMaterial(0));
}

TEST(NailIntervalHelpers, SubtractRange)
{
    struct Case
    {
        const char* name;
        std::vector<float> nail;
        float lo, hi;
        // The expected return value: false when the range meets no material, and the nail then
        // keeps its elements as they were.
        bool changed;
        std::vector<float> heights;
        std::vector<float> normals;
        // Stamps: the template's 0 where an element was made or rewritten.
        std::vector<int> stamps;
    };
    // Taking 3 .. 5 out of 0 .. 10 needs two new ends, an exit at 3 and an entry at 5. A bound
    // within 1e-4 of an old end takes that end's height, so no sliver stays: 2.00005 becomes 2,
    // yet the exit there is rewritten and loses its stamp 11. Bounds in gaps make no element, as
    // with 3 .. 7. For 5 .. 4 the low bound serves as both ends.
    const Case cases[] = {
        {"inside one interval splits it", {0, 10}, 3, 5, true, {0, 3, 5, 10}, {-1, 1, -1, 1}, {10, 0, 0, 11}},
        {"in a gap", {0, 2, 4, 6}, 2.5f, 3.5f, false, {0, 2, 4, 6}, {-1, 1, -1, 1}, {10, 11, 12, 13}},
        {"an empty nail", {}, 0, 1, false, {}, {}, {}},
        {"low within 1e-4 above an exit joins it", {0, 2, 4, 6}, 2.00005f, 5, true, {0, 2, 5, 6}, {-1, 1, -1, 1},
         {10, 0, 0, 13}},
        {"high within 1e-4 below an entry joins it", {0, 2, 4, 6}, 1, 3.99995f, true, {0, 1, 4, 6},
         {-1, 1, -1, 1}, {10, 0, 0, 13}},
        {"over a whole interval", {0, 2, 4, 6, 8, 10}, 3, 7, true, {0, 2, 8, 10}, {-1, 1, -1, 1},
         {10, 11, 14, 15}},
        {"over everything", {0, 2, 4, 6}, -1, 7, true, {}, {}, {}},
        {"cutting the top", {0, 10}, 5, 12, true, {0, 5}, {-1, 1}, {10, 0}},
        {"high below low is a point inside", {0, 10}, 5, 4, true, {0, 5, 5, 10}, {-1, 1, -1, 1}, {10, 0, 0, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail = StampedNail(c.nail);
        EXPECT_EQ(c.changed, nail.SubtractRange(c.lo, c.hi));
        EXPECT_EQ(c.heights, HeightsOf(nail));
        EXPECT_EQ(c.normals, NormalsZ(nail));
        EXPECT_EQ(c.stamps, Stamps(nail));
        for (const qnvSurfaceElement& e : nail)
        {
            if (e.vertexData.stamp != 0)
                continue;
            EXPECT_EQ(-1, e.vertexData.chunkId) << "made from the template";
            EXPECT_EQ(1, e.vertexData.flag1);
            EXPECT_EQ(-1, e.vertexData.deviation);
        }
    }
}

TEST(NailIntervalHelpers, ElementNormals)
{
    qnvSurfaceElement e = Ardeval::MakePlainSurfaceElement(1.0f, -1.0f);
    e.vertexData.normal[0] = 0.25f;
    e.vertexData.stamp = 9;
    EXPECT_TRUE(Ardeval::IsEntryByNormal(e));
    // The flip reverses the normal in place, which turns the entry into an exit; stamp and height
    // have to survive it.
    Ardeval::FlipNormal(e);
    EXPECT_FALSE(Ardeval::IsEntryByNormal(e));
    EXPECT_EQ(-0.25f, e.vertexData.normal[0]);
    EXPECT_EQ(1.0f, e.vertexData.normal[2]);
    EXPECT_EQ(9, e.vertexData.stamp);
    EXPECT_EQ(1.0f, e.height);
    e.vertexData.normal[2] = 0.0f;
    EXPECT_FALSE(Ardeval::IsEntryByNormal(e)) << "a flat normal is no entry";
}

TEST(NailIntervalHelpers, TangentLineCorner)
{
    using P = cadcam::qnTPoint2d<float>;
    Ardeval::qnvVertexData moveA, moveB;
    moveA.SetMoveIndex(3);
    moveB.SetMoveIndex(4);
    // The same move index with another stamp bit. Its row still expects no point, so two
    // attributes are of one move even when their stamps differ.
    Ardeval::qnvVertexData moveAOtherKind = moveA;
    moveAOtherKind.stamp |= 2;
    struct Case
    {
        const char* name;
        P p1, n1;
        Ardeval::qnvVertexData a1;
        P p2, n2;
        Ardeval::qnvVertexData a2;
        // c limits the product of the two normals, above which the lines count as too close to
        // parallel; m is how far away the corner may lie.
        float c, m;
        bool hasPoint, isIntersection;
        P point;
    };
    // Gives the slanted normal (s, s) length 1. Its product with (0, 1) is 0.707, above that row's
    // threshold of 0.5.
    const float s = std::sqrt(0.5f);
    // Each line runs through its point at right angles to its normal: y = 0 and x = 1 meet at (1,
    // 0), 1 away from both points, which m = 2 allows and 0.5 does not. Without a usable corner
    // the result is the midpoint, such as (0.5, 0.5), with isIntersection false.
    const Case cases[] = {
        {"the corner within reach", P(0, 0), P(0, 1), moveA, P(1, 1), P(1, 0), moveB, 0.9f, 2.0f, true, true, P(1, 0)},
        {"the corner out of reach", P(0, 0), P(0, 1), moveA, P(1, 1), P(1, 0), moveB, 0.9f, 0.5f, true, false,
         P(0.5f, 0.5f)},
        {"equal normals of one move", P(0, 0), P(0, 1), moveA, P(1, 0), P(0, 1), moveAOtherKind, 0.9f, 2.0f, false,
         false, P(7, 7)},
        {"equal normals of two moves", P(0, 0), P(0, 1), moveA, P(1, 0), P(0, 1), moveB, 0.9f, 2.0f, true, false,
         P(0.5f, 0)},
        {"opposite normals of two moves", P(0, 0), P(0, 1), moveA, P(2, 0), P(0, -1), moveB, 0.9f, 2.0f, true, false,
         P(1, 0)},
        {"closer than the threshold", P(0, 0), P(0, 1), moveA, P(1, 0), P(s, s), moveB, 0.5f, 2.0f, true, false,
         P(0.5f, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The preset shows in the row without a point, where the call must leave (7, 7) alone.
        P point(7, 7);
        // Both flags start with the wrong value, so a call that fails to set one is noticed.
        bool hasPoint = !c.hasPoint, isIntersection = !c.isIntersection;
        Ardeval::ComputeLineIntersection2d(c.p1, c.n1, c.a1, c.p2, c.n2, c.a2, point, hasPoint, isIntersection, c.c,
                                           c.m);
        EXPECT_EQ(c.hasPoint, hasPoint);
        EXPECT_EQ(c.isIntersection, isIntersection);
        EXPECT_NEAR(c.point.x, point.x, 1e-6f);
        EXPECT_NEAR(c.point.y, point.y, 1e-6f);
    }
}
} // namespace nail_interval_helpers_test
