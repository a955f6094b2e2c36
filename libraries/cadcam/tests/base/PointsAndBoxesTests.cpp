/*
 * Checks the point, vector and bounding box types that the geometry code rests on. Boxes start
 * from an inverted sentinel, with large positive minima and large negative maxima, so merging
 * needs no special case, while reading such a box throws. Points and vectors look alike but treat
 * short input differently: a point throws on the exact zero vector, whereas a vector quietly
 * becomes zero below a threshold. Many comparisons are exact on purpose, because emptiness and
 * equality are themselves defined without a tolerance.
 */
#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>
#include <geoDef/qnTVector.h>
#include <cadcam/qncadcamException.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace points_and_boxes_tests
{
namespace
{
using cadcam::qn2dBoundingBox;
using cadcam::qn3dBoundingBox;
using cadcam::qnTPoint2d;
using cadcam::qnTPoint3d;

// Runs the call and requires the plain misc::qnException with code 0 and the fixed text. The first
// matching handler wins, so qncadcamException is caught ahead of the general class to be reported
// as the wrong type.
template <typename T> void ExpectUninitializedBox(const T& call)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const qncadcamException&)
    {
        ADD_FAILURE() << "wrong class";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(std::wstring(e.GetMessage()), L"Uninitialized bounding box used");
    }
}

TEST(EmptyBoxSentinelTest, BitPatternsAreExact)
{
    // The bits are pinned because emptiness is decided by exact comparison; a sentinel that was
    // off in its last bit would no longer match one stored elsewhere. Copying with memcpy reads
    // them without breaking the aliasing rules.
    const float f = qn3dBoundingBox<float>::kEmpty;
    const double d = qn3dBoundingBox<double>::kEmpty;
    std::uint32_t fb = 0;
    std::uint64_t db = 0;
    std::memcpy(&fb, &f, sizeof fb);
    std::memcpy(&db, &d, sizeof db);
    EXPECT_EQ(fb, 0x7F61B1E6u);
    EXPECT_EQ(db, 0x7FE1CCF385EBC8A0ull);

    const qn2dBoundingBox<float> empty2d;
    // Minimum above maximum: the first real point is smaller than the one and larger than the
    // other, and so replaces both.
    EXPECT_EQ(empty2d.min.x, 3e38f);
    EXPECT_EQ(empty2d.max.y, -3e38f);
    const qn3dBoundingBox<double> empty3d;
    EXPECT_EQ(empty3d.min.z, 1e308);
    EXPECT_EQ(empty3d.max.x, -1e308);
}

TEST(PointTest, ArithmeticAndProducts)
{
    const qnTPoint3d<double> a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, qnTPoint3d<double>(5, 7, 9));
    EXPECT_EQ(b - a, qnTPoint3d<double>(3, 3, 3));
    EXPECT_EQ(-a, qnTPoint3d<double>(-1, -2, -3));
    EXPECT_EQ(a * 2.0, qnTPoint3d<double>(2, 4, 6));
    EXPECT_EQ(a.Dot(b), 32.0);
    EXPECT_EQ(qnTPoint3d<double>(1, 0, 0).Cross(qnTPoint3d<double>(0, 1, 0)), qnTPoint3d<double>(0, 0, 1));
    // Worked out: (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) = (-3, 6, -3).
    EXPECT_EQ(a.Cross(b), qnTPoint3d<double>(-3, 6, -3));
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[2], 3.0);
    EXPECT_EQ(qnTPoint3d<float>(3, 0, 4).GetLength2(), 25.0f);

    const qnTPoint2d<float> p(1, 2), q(3, 5);
    // In 2d the cross product is a single number, 1 * 5 - 2 * 3 = -1, and its sign tells the
    // turning direction.
    EXPECT_EQ(p.Cross(q), -1.0f);
    EXPECT_EQ(q - p, qnTPoint2d<float>(2, 3));
    qnTPoint2d<float> r = p;
    r[1] = 7;
    EXPECT_EQ(r.y, 7.0f);
}

TEST(PointTest, EqualityIsExactAndNaNNeverEqual)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(qnTPoint2d<double>(1, 2), qnTPoint2d<double>(1, 2));
    EXPECT_NE(qnTPoint2d<double>(1, 2), qnTPoint2d<double>(1, 2.0000000001));
    const qnTPoint3d<double> withNaN(nan, 0, 0);
    // A point with a NaN is not even equal to itself, so searching for it with == will not find
    // it.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
}

TEST(PointTest, NormalizeRefusesOnlyTheExactZeroVector)
{
    qnTPoint3d<double> zero(0, 0, 0);
    try
    {
        zero.Normalize();
        FAIL() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), cadcam::kCantNormalizeNullVector);
        EXPECT_EQ(std::wstring(e.GetMessage()), L"Can't normalize null vector.");
    }
    // The exception must come before anything is written, so the vector is still zero and not NaN.
    EXPECT_EQ(zero, qnTPoint3d<double>(0, 0, 0));

    qnTPoint3d<double> v(3, 0, 4);
    v.Normalize();
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_DOUBLE_EQ(v.z, 0.8);

    // Short is not zero: the squared length 1e-60 is still an ordinary double, so the direction is
    // recovered.
    qnTPoint3d<double> tiny(1e-30, 0, 0);
    tiny.Normalize();
    EXPECT_DOUBLE_EQ(tiny.x, 1.0);

    qnTPoint2d<float> zero2d;
    EXPECT_THROW(zero2d.Normalize(), qncadcamException);
}

TEST(PointTest, HasSameDirectionComparesNormalisedVectorsStrictly)
{
    using P = qnTPoint3d<double>;
    // The tolerance is the cosine of the largest angle allowed. The vector tilted by half a degree
    // passes because cos(0.5) is greater than cos(1).
    const double cos1 = std::cos(1.0 * misc::kPi / 180.0);
    const P tilted(std::sin(0.5 * misc::kPi / 180.0), 0, std::cos(0.5 * misc::kPi / 180.0));
    EXPECT_TRUE(P::HasSameDirection(P(0, 0, 5), tilted, cos1));
    EXPECT_FALSE(P::HasSameDirection(P(0, 0, 5), P(1, 0, 0), cos1));
    // Strictly greater: equal directions at tolerance 1 do not match.
    EXPECT_FALSE(P::HasSameDirection(P(0, 0, 2), P(0, 0, 3), 1.0));
    EXPECT_TRUE(P::HasSameDirection(P(0, 0, 2), P(0, 0, 3), 0.999));

    // b is checked first, so a zero b throws even when a is fine, and a zero a throws too.
    for (const auto& pair : {std::make_pair(P(0, 0, 1), P()), std::make_pair(P(), P(0, 0, 1))})
    {
        try
        {
            P::HasSameDirection(pair.first, pair.second, 0.5);
            ADD_FAILURE() << "no exception";
        }
        catch (const qncadcamException& e)
        {
            EXPECT_EQ(e.GetCode(), cadcam::kCantNormalizeNullVector);
        }
    }
}

TEST(VectorTest, NormalizeGivesZeroAtOrBelowTheThreshold)
{
    // Unlike the points above, a vector this short becomes zero without an exception, so callers
    // have to test for a zero result themselves.
    mathdef::qnTVector3<double> tiny(1e-13, 0, 0);
    tiny.Normalize();
    EXPECT_EQ(tiny, mathdef::qnTVector3<double>(0, 0, 0));

    // A length of 1e-12 still gives zero, so the limit itself counts as too short.
    mathdef::qnTVector3<double> exact(1e-12, 0, 0);
    EXPECT_EQ(exact.GetNormalized(), mathdef::qnTVector3<double>(0, 0, 0));

    const mathdef::qnTVector3<double> v(0, 3, 4);
    EXPECT_DOUBLE_EQ(v.GetNormalized().y, 0.6);
    EXPECT_DOUBLE_EQ(v.GetNormalized().z, 0.8);
    EXPECT_EQ(v.x, 0.0); // GetNormalized leaves the source alone
    EXPECT_EQ(v.y, 3.0);

    mathdef::qnTVector2<double> small(1e-13, 1e-13);
    small.Normalize();
    EXPECT_EQ(small, mathdef::qnTVector2<double>(0, 0));
    EXPECT_EQ(mathdef::qnTVector2<double>(1, 2).Cross(mathdef::qnTVector2<double>(3, 4)), -2.0);
    EXPECT_EQ(mathdef::qnTVector3<float>(1, 0, 0).Cross(mathdef::qnTVector3<float>(0, 1, 0)),
              mathdef::qnTVector3<float>(0, 0, 1));
    EXPECT_EQ(mathdef::QN_MATH_TOL_FLOAT, 1e-6f);
}

TEST(BoundingBoxTest, UnionWithTheEmptyBoxIsNeutral)
{
    const qn3dBoundingBox<float> empty;
    // The corners are given unsorted; the box stored is (-1, 2, 0) to (1, 5, 3).
    const qn3dBoundingBox<float> b(qnTPoint3d<float>(1, 2, 3), qnTPoint3d<float>(-1, 5, 0));

    qn3dBoundingBox<float> u = empty;
    u += b;
    EXPECT_EQ(u, b);
    qn3dBoundingBox<float> v = b;
    v += empty;
    EXPECT_EQ(v, b);
    // Two empty boxes must merge to the sentinel exactly, or the result would count as
    // initialised.
    qn3dBoundingBox<float> w = empty;
    w += empty;
    EXPECT_FALSE(w.IsInitialized());

    const qn3dBoundingBox<float> c(qnTPoint3d<float>(0, 0, 0), qnTPoint3d<float>(4, 1, 1));
    u += c;
    // The smaller minimum and the larger maximum are taken per axis: x comes from -1 in b and from
    // 4 in c.
    EXPECT_EQ(u.min, qnTPoint3d<float>(-1, 0, 0));
    EXPECT_EQ(u.max, qnTPoint3d<float>(4, 5, 3));

    qn2dBoundingBox<double> box2;
    box2.Merge(qn2dBoundingBox<double>(qnTPoint2d<double>(1, 1), qnTPoint2d<double>(2, 3)));
    box2.Merge(qn2dBoundingBox<double>());
    EXPECT_EQ(box2.min, qnTPoint2d<double>(1, 1));
    EXPECT_EQ(box2.max, qnTPoint2d<double>(2, 3));
}

TEST(BoundingBoxTest, AddPointToEmptyGivesDegenerateBox)
{
    qn3dBoundingBox<double> box;
    // The first point becomes both corners, giving a box of size zero that nevertheless counts as
    // initialised.
    box.AddPoint(qnTPoint3d<double>(1, -2, 3));
    EXPECT_TRUE(box.IsInitialized());
    EXPECT_EQ(box.GetMin(), qnTPoint3d<double>(1, -2, 3));
    EXPECT_EQ(box.GetMax(), qnTPoint3d<double>(1, -2, 3));
    box.AddPoint(qnTPoint3d<double>(0, 0, 5));
    EXPECT_EQ(box.min, qnTPoint3d<double>(0, -2, 3));
    EXPECT_EQ(box.max, qnTPoint3d<double>(1, 0, 5));

    qn2dBoundingBox<float> box2;
    box2.AddPoint(qnTPoint2d<float>(4, 5));
    EXPECT_EQ(box2.GetMin(), box2.GetMax());
}

TEST(BoundingBoxTest, CornerOrderDoesNotMatter)
{
    const qnTPoint3d<double> a(1, -1, 5), b(-2, 4, 0);
    EXPECT_EQ(qn3dBoundingBox<double>(a, b), qn3dBoundingBox<double>(b, a));
    // Each coordinate is sorted by itself, so the minimum can mix both inputs: x and z from b, y
    // from a.
    EXPECT_EQ(qn3dBoundingBox<double>(a, b).min, qnTPoint3d<double>(-2, -1, 0));

    qn2dBoundingBox<float> box;
    box.SetFromPoints(qnTPoint2d<float>(3, 0), qnTPoint2d<float>(1, 2));
    EXPECT_EQ(box, qn2dBoundingBox<float>(qnTPoint2d<float>(1, 2), qnTPoint2d<float>(3, 0)));
    EXPECT_EQ(box.min, qnTPoint2d<float>(1, 0));
}

TEST(BoundingBoxTest, EmptinessIsExactOnEveryCoordinate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qn3dBoundingBox<double> partial;
    // A box is empty only while all its coordinates hold the sentinel, so one changed value makes
    // it initialised, even though the others are still inverted.
    partial.max.z = 0.0; // one coordinate off the sentinel
    EXPECT_TRUE(partial.IsInitialized());
    EXPECT_NO_THROW(partial.CheckInitialized());

    qn3dBoundingBox<double> withNaN;
    // NaN differs from the sentinel as from everything else, so it too makes the box count as
    // initialised.
    withNaN.min.y = nan;
    EXPECT_TRUE(withNaN.IsInitialized());

    qn2dBoundingBox<float> partial2;
    partial2.min.x = 0.0f;
    EXPECT_TRUE(partial2.IsInitialized());

    // The largest finite value is not the sentinel.
    qn3dBoundingBox<float> largest;
    // The float maximum is about 3.4e38 and lies above the sentinel of 3e38.
    largest.min.x = std::numeric_limits<float>::max();
    EXPECT_TRUE(largest.IsInitialized());
}

TEST(BoundingBoxTest, ReadingTheEmptyBoxThrows)
{
    const qn3dBoundingBox<float> empty3;
    const qn2dBoundingBox<double> empty2;
    ExpectUninitializedBox([&] { empty3.CheckInitialized(); });
    ExpectUninitializedBox([&] { (void)empty3.GetMin(); });
    ExpectUninitializedBox([&] { (void)empty3.GetMax(); });
    ExpectUninitializedBox([&] { (void)empty3.GetLengthX(); });
    ExpectUninitializedBox([&] { (void)empty3.GetDiagonalLength(); });
    ExpectUninitializedBox([&] { (void)empty2.GetLengths(); });
    ExpectUninitializedBox([&] { (void)empty2.GetDiagonal(); });
}

TEST(BoundingBoxTest, DiagonalAndEdges)
{
    const qn3dBoundingBox<float> box(qnTPoint3d<float>(0, 0, 0), qnTPoint3d<float>(1, 2, 2));
    // sqrt(1 + 4 + 4) = 3, chosen so that the exact comparison holds; the 2d box below is a 3-4-5
    // triangle.
    EXPECT_EQ(box.GetDiagonalLength(), 3.0f);
    EXPECT_EQ(box.GetLengthY(), 2.0f);
    EXPECT_EQ(box.GetLengths(), qnTPoint3d<float>(1, 2, 2));
    const qn2dBoundingBox<double> box2(qnTPoint2d<double>(1, 1), qnTPoint2d<double>(4, 5));
    EXPECT_EQ(box2.GetDiagonal(), 5.0);
}

TEST(BoundingBoxTest, InflateToDegenerateAndToEmpty)
{
    const qn3dBoundingBox<double> unit(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 1, 1));

    qn3dBoundingBox<double> grown = unit;
    grown.Inflate(1, 2, 0);
    EXPECT_EQ(grown.min, qnTPoint3d<double>(-1, -2, 0));
    EXPECT_EQ(grown.max, qnTPoint3d<double>(2, 3, 1));

    qn3dBoundingBox<double> degenerate = unit;
    // Shrinking by half the edge makes both sides meet at 0.5, which is still a valid box. The
    // call returns the box itself, so calls can be chained.
    EXPECT_EQ(&degenerate.Inflate(-0.5, -0.5, -0.5), &degenerate);
    EXPECT_TRUE(degenerate.IsInitialized());
    EXPECT_EQ(degenerate.min, qnTPoint3d<double>(0.5, 0.5, 0.5));
    EXPECT_EQ(degenerate.max, qnTPoint3d<double>(0.5, 0.5, 0.5));

    qn3dBoundingBox<double> gone = unit;
    // The minimum moves to 0.6 and the maximum to 0.4. Once one axis has crossed over, the whole
    // box becomes empty, although y and z are unchanged.
    gone.Inflate(-0.6, 0, 0);
    EXPECT_FALSE(gone.IsInitialized());

    qn2dBoundingBox<float> flat(qnTPoint2d<float>(0, 0), qnTPoint2d<float>(2, 1));
    flat.Inflate(0, -0.5f);
    EXPECT_EQ(flat.min, qnTPoint2d<float>(0, 0.5f));
    // Only x crosses here, from 0 and 2 to 1.5 and 0.5.
    flat.Inflate(-1.5f, 0);
    EXPECT_FALSE(flat.IsInitialized());

    qn3dBoundingBox<double> empty;
    // Inflating the empty box must throw, since moving the sentinels would turn it into one that
    // looks initialised.
    ExpectUninitializedBox([&] { empty.Inflate(1, 1, 1); });
    EXPECT_FALSE(empty.IsInitialized());
}

TEST(BoundingBoxTest, IsContainIsInclusiveAndFalseWithNaN)
{
    using Box = cadcam::qn3dBoundingBox<float>;
    using P = cadcam::qnTPoint3d<float>;
    const Box box(P(0, 1, 2), P(3, 4, 5));
    EXPECT_TRUE(box.IsContain(box));
    EXPECT_TRUE(box.IsContain(Box(P(1, 2, 3), P(2, 3, 4))));
    const float lo[3] = {0, 1, 2}, hi[3] = {3, 4, 5};
    for (int axis = 0; axis < 3; ++axis)
    {
        // One float step out on one side of one axis.
        float outLo[3] = {lo[0], lo[1], lo[2]}, outHi[3] = {hi[0], hi[1], hi[2]};
        // nextafter gives the neighbouring float, so a tolerance in the containment test, however
        // small, would be noticed.
        outLo[axis] = std::nextafter(lo[axis], -1e9f);
        outHi[axis] = std::nextafter(hi[axis], 1e9f);
        Box low(P(0, 1, 2), P(3, 4, 5)), high(P(0, 1, 2), P(3, 4, 5));
        // The corners are set directly on the finished box, so that each test box differs from the
        // original in one coordinate only.
        low.min.Set(outLo[0], outLo[1], outLo[2]);
        high.max.Set(outHi[0], outHi[1], outHi[2]);
        EXPECT_FALSE(box.IsContain(low)) << axis;
        EXPECT_FALSE(box.IsContain(high)) << axis;
        // The enlarged box still contains the original, so containment holds in one direction
        // only.
        EXPECT_TRUE(low.IsContain(box)) << axis;
        Box nan = box;
        // Puts NaN into the maximum of the current axis alone. Comparisons with NaN are false, so
        // containment must fail whichever of the two boxes holds it.
        nan.max.Set(axis == 0 ? std::nanf("") : hi[0], axis == 1 ? std::nanf("") : hi[1],
                    axis == 2 ? std::nanf("") : hi[2]);
        EXPECT_FALSE(box.IsContain(nan)) << axis;
        EXPECT_FALSE(nan.IsContain(box)) << axis;
    }
}
} // namespace
} // namespace points_and_boxes_tests
