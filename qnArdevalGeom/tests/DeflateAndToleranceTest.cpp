/*
 * Checks deflation, tolerant comparison, truth value, centred construction and index containment
 * for the box and range types. One table of axis cases drives the float types, with the tested
 * axis in varying positions beside one that shrinks plainly, so mixed-up axes show as wrong
 * values. Integer ranges have their own table because their midpoint drops the fraction. The
 * tolerance tests work with offsets on both sides of 1e-6.
 */
#include <qnArdevalGeom/Range3I.h>
#include <qnArdevalGeom/RangeF.h>
#include <qnArdevalGeom/qnvBox.h>

#include <gtest/gtest.h>

namespace deflate_and_tolerance_test
{
using namespace Ardeval;

namespace
{
using V2 = math::TVector2<float>;
using V3 = math::TVector3<float>;

// One axis [lo, hi], the margin d, and the ends expected after deflating.
struct AxisCase
{
    float lo, hi, d;
    float expectLo, expectHi;
};

// Deflating by half the extent or less keeps the shrunk ends; more collapses
// onto the centre the axis had before.
const AxisCase kAxisCases[] = {
    {1, 7, 3, 4, 4},      // exactly half: empty but valid, no collapse
    {1, 7, 1, 2, 6},      // plain shrink
    {1, 3, 6, 2, 2},      // over-deflated
    {-5, -1, 10, -3, -3}, // over-deflated, negative centre
    {2, 8, -1, 1, 9},     // a negative margin inflates
    {0.5f, 0.5f, 0, 0.5f, 0.5f},
};
} // namespace

TEST(BoxDeflate, EveryFloatTypeCollapsesOntoTheFormerCentre)
{
    // The inputs and results in the table are exact in float, so EXPECT_EQ needs no tolerance.
    for (const AxisCase& c : kAxisCases)
    {
        SCOPED_TRACE(::testing::Message() << "[" << c.lo << ", " << c.hi << "] by " << c.d);
        RangeF r(c.lo, c.hi);
        r.Deflate(c.d);
        EXPECT_EQ(c.expectLo, r.begin);
        EXPECT_EQ(c.expectHi, r.end);

        // Each axis on its own: the second axis keeps a plain shrink.
        const Range3F r3 = Range3F(V3(c.lo, 0, c.lo), V3(c.hi, 10, c.hi)).Deflate(V3(c.d, 1, c.d));
        EXPECT_EQ(c.expectLo, r3.z.begin);
        EXPECT_EQ(c.expectHi, r3.z.end);
        // [0, 10] by 1 stays a plain shrink even when x and z collapse.
        EXPECT_EQ(1.0f, r3.y.begin);
        EXPECT_EQ(9.0f, r3.y.end);

        const Range2F r2 = Range2F(V2(0, c.lo), V2(10, c.hi)).Deflate(V2(1, c.d));
        EXPECT_EQ(c.expectLo, r2.y.begin);
        EXPECT_EQ(c.expectHi, r2.y.end);

        const qnvAlignedBox3 b3 = qnvAlignedBox3(V3(0, c.lo, 0), V3(10, c.hi, 10)).Deflate(V3(1, c.d, 1));
        EXPECT_EQ(c.expectLo, b3.min.y);
        EXPECT_EQ(c.expectHi, b3.max.y);
        EXPECT_EQ(9.0f, b3.max.x);

        // The case now sits on x and the plain axis on y, the reverse of the 2D range above.
        const qnvAlignedBox2f b2 = qnvAlignedBox2f(V2(c.lo, 0), V2(c.hi, 10)).Deflate(V2(c.d, 1));
        EXPECT_EQ(c.expectLo, b2.min.x);
        EXPECT_EQ(c.expectHi, b2.max.x);
    }
}

TEST(BoxDeflate, IntegerMidpointTruncatesTowardsZero)
{
    struct Case
    {
        int lo, hi, d, expectLo, expectHi;
    } const cases[] = {
        {1, 7, 3, 4, 4},     // exactly half
        {1, 3, 6, 2, 2},     // (7 + -3) / 2
        {1, 4, 6, 2, 2},     // (7 + -2) / 2 = 2.5 -> 2
        {-4, -1, 3, -2, -2}, // (-1 + -4) / 2 = -2.5 -> -2, not -3
        {0, 10, 2, 2, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "[" << c.lo << ", " << c.hi << ") by " << c.d);
        EXPECT_EQ(RangeI(c.expectLo, c.expectHi), RangeI(c.lo, c.hi).Deflate(c.d));
        // The other axis runs from -1 to 9 and shrinks by 1 to [0, 8], independent of the case.
        EXPECT_EQ(Range2I(Idx2I(0, c.expectLo), Idx2I(8, c.expectHi)),
                  Range2I(Idx2I(-1, c.lo), Idx2I(9, c.hi)).Deflate(Idx2I(1, c.d)));
        EXPECT_EQ(Range3I(Idx3I(c.expectLo, 0, c.expectLo), Idx3I(c.expectHi, 8, c.expectHi)),
                  Range3I(Idx3I(c.lo, -1, c.lo), Idx3I(c.hi, 9, c.hi)).Deflate(Idx3I(c.d, 1, c.d)));
    }
}

TEST(BoxTolerance, EqualWithinOneMillionthOnEveryCoordinate)
{
    // About four float steps above 1, so the value differs from 1 but stays within the tolerance.
    const float near = 1.0f + 5e-7f;
    // Three times the tolerance, so float rounding cannot bring it back within the limit.
    const float far = 1.0f + 3e-6f;
    EXPECT_TRUE(RangeF(1, 2).IsEqual(RangeF(near, 2)));
    EXPECT_FALSE(RangeF(1, 2).IsEqual(RangeF(far, 2)));
    // A single deviating end is enough to fail, at the end bound as well as at the begin.
    EXPECT_FALSE(RangeF(1, 2).IsEqual(RangeF(1, 2 + 3e-6f)));
    EXPECT_FALSE(Range2F(V2(1, 1), V2(2, 2)).IsEqual(Range2F(V2(1, far), V2(2, 2))));
    // far + 1 is about 2.000003, the end 2 moved by three tolerances.
    EXPECT_FALSE(Range3F(V3(1, 1, 1), V3(2, 2, 2)).IsEqual(Range3F(V3(1, 1, 1), V3(2, 2, far + 1))));
    EXPECT_TRUE(Range3F(V3(1, 1, 1), V3(2, 2, 2)).IsEqual(Range3F(V3(near, 1, 1), V3(2, 2, 2))));

    const qnvAlignedBox3 box(V3(1, 1, 1), V3(2, 2, 2));
    // Each axis is moved alone, at min and then at max, so a comparison that skips a coordinate
    // fails here.
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        qnvAlignedBox3 moved = box;
        moved.min[axis] = near;
        EXPECT_TRUE(box.IsEqual(moved));
        EXPECT_FALSE(box == moved) << "== stays exact";
        moved.min[axis] = far;
        EXPECT_FALSE(box.IsEqual(moved));
        // Without this reset the far min would already make the boxes unequal, and the max check
        // would prove nothing.
        moved = box;
        moved.max[axis] = 2 + 3e-6f;
        EXPECT_FALSE(box.IsEqual(moved));
    }
    EXPECT_FALSE(qnvAlignedBox2f(V2(1, 1), V2(2, 2)).IsEqual(qnvAlignedBox2f(V2(1, 1), V2(2, far + 1))));
}

TEST(BoxTolerance, TruthValueNeedsExtentOnEveryAxis)
{
    EXPECT_TRUE(static_cast<bool>(qnvAlignedBox3(V3(0, 0, 0), V3(1, 1, 1))));
    EXPECT_FALSE(static_cast<bool>(qnvAlignedBox3(V3(0, 0, 0), V3(1, 0, 1)))) << "flat in y";
    EXPECT_FALSE(static_cast<bool>(qnvAlignedBox3(V3(0, 0, 0), V3(1, 1, 5e-7f))))
        << "thinner than the tolerance";
    // Here max - min overflows to minus infinity, which still fails the greater-than test.
    EXPECT_FALSE(static_cast<bool>(qnvAlignedBox3::Empty()));
    EXPECT_FALSE(static_cast<bool>(qnvAlignedBox3(V3(0, 0, 0), V3(-1, 1, 1)))) << "inverted";
}

TEST(BoxTolerance, CenteredFormSpansCentreMinusToPlusHalf)
{
    // On x, 1 - 2 = -1 and 1 + 2 = 3. The centre differs on every axis, so swapped coordinates
    // would show.
    EXPECT_EQ(qnvAlignedBox3(V3(-1, 1, 2), V3(3, 3, 6)),
              qnvAlignedBox3::FromCenteredForm(V3(1, 2, 4), V3(2, 1, 2)));
    // A half of zero on x gives a flat box with both ends at 2.
    const qnvAlignedBox2f b = qnvAlignedBox2f::FromCenteredForm(V2(2, 3), V2(0, 1));
    EXPECT_EQ(V2(2, 2), b.min);
    EXPECT_EQ(V2(2, 4), b.max);
}

TEST(IndexRanges, ContainsExcludesTheEndBound)
{
    const Range3I r(Idx3I(0, 0, 0), Idx3I(2, 3, 4));
    // The last index inside on all three axes; the begin corner after it counts as inside too.
    EXPECT_TRUE(r.Contains(Idx3I(1, 2, 3)));
    EXPECT_TRUE(r.Contains(Idx3I(0, 0, 0)));
    // Each end bound is tried in turn with the other axes inside, followed by an index below the
    // begin.
    EXPECT_FALSE(r.Contains(Idx3I(2, 0, 0)));
    EXPECT_FALSE(r.Contains(Idx3I(0, 3, 0)));
    EXPECT_FALSE(r.Contains(Idx3I(0, 0, 4)));
    EXPECT_FALSE(r.Contains(Idx3I(0, -1, 0)));
}
} // namespace deflate_and_tolerance_test
