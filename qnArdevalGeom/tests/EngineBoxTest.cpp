#include <testsupport/AssertionRecorder.h>

#include <qnArdevalGeom/qnvBox.h>
#include <qnArdevalMath/qnvQuaternion.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace engine_box_test
{
using namespace Ardeval;

namespace
{
template <typename Real> math::TMatrix3<Real> Rotation(Real angleDeg, math::TVector3<Real> axis)
{
    axis.Normalize(Real(1e-12));
    const Real h = angleDeg * Real(misc::kPi / 360.0);
    const math::TQuaternion<Real> q(std::cos(h), axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h));
    return q.ToMatrix4().GetRotation();
}

template <typename Real>
geom::TBox3<Real> MakeBox(math::TVector3<Real> centre, math::TVector3<Real> extent,
                          const math::TMatrix3<Real>& rotation = math::TMatrix3<Real>::Identity())
{
    geom::TBox3<Real> box;
    box.centre = centre;
    box.extent = extent;
    box.rotation = rotation;
    return box;
}

// Independent reference: two boxes meet when an edge of one meets the other,
// or when one holds the other's centre (nested boxes).
template <typename Real> bool SegmentMeetsBox(const geom::TBox3<Real>& box, math::TVector3<Real> p0, math::TVector3<Real> p1)
{
    const math::TVector3<Real> a = box.rotation.TransposeTimes(p0 - box.centre);
    const math::TVector3<Real> b = box.rotation.TransposeTimes(p1 - box.centre);
    Real lo = 0, hi = 1;
    for (int i = 0; i < 3; ++i)
    {
        const Real e = box.extent[i], s = a[i], d = b[i] - a[i];
        if (std::fabs(d) < Real(1e-12))
        {
            if (std::fabs(s) > e)
                return false;
            continue;
        }
        Real t0 = (-e - s) / d, t1 = (e - s) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi)
            return false;
    }
    return true;
}

template <typename Real> bool ContainsPoint(const geom::TBox3<Real>& box, const math::TVector3<Real>& p)
{
    const math::TVector3<Real> l = box.rotation.TransposeTimes(p - box.centre);
    return std::fabs(l.x) <= box.extent.x && std::fabs(l.y) <= box.extent.y && std::fabs(l.z) <= box.extent.z;
}

template <typename Real> bool ReferenceOverlap(const geom::TBox3<Real>& a, const geom::TBox3<Real>& b)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        const geom::TBox3<Real>& edges = pass == 0 ? a : b;
        const geom::TBox3<Real>& other = pass == 0 ? b : a;
        math::TVector3<Real> corners[8];
        edges.ComputeVertices(1, corners);
        for (const auto& e : geom::kBoxEdges)
            if (SegmentMeetsBox(other, corners[e[0]], corners[e[1]]))
                return true;
    }
    return ContainsPoint(a, b.centre) || ContainsPoint(b, a.centre);
}

template <typename Real> geom::TBox3<Real> Scaled(geom::TBox3<Real> box, Real factor)
{
    box.extent *= factor;
    return box;
}

struct OverlapCase
{
    const char* name;
    double centre[3];
    double extent[3];
    double angleDeg;
    double axis[3];
    bool overlap;
};

// A is the cube of half size 1 at the origin; B is placed per row.
const double kEdgeAxisGap = 2.82842712474619 * 1.01 / std::sqrt(2.0);
const OverlapCase kOverlapCases[] = {
    {"identical", {0, 0, 0}, {1, 1, 1}, 0, {0, 0, 1}, true},
    {"touching face", {2, 0, 0}, {1, 1, 1}, 0, {0, 0, 1}, true},
    {"touching corner", {2, 2, 2}, {1, 1, 1}, 0, {0, 0, 1}, true},
    {"gap along x", {2.001, 0, 0}, {1, 1, 1}, 0, {0, 0, 1}, false},
    {"gap along z", {0, 0, -3}, {1, 1, 1.9}, 0, {0, 0, 1}, false},
    {"nested", {0.1, 0, 0}, {0.2, 0.2, 0.2}, 30, {1, 1, 0}, true},
    {"45 about z, apart 2.5 (face axis of A)", {2.5, 0, 0}, {1, 1, 1}, 45, {0, 0, 1}, false},
    {"45 about z, apart 2.4", {2.4, 0, 0}, {1, 1, 1}, 45, {0, 0, 1}, true},
    {"45 about z, apart along the diagonal (face axis of B)", {2.05, 2.05, 0}, {1, 1, 1}, 45, {0, 0, 1}, false},
    {"thin slab tilted into the cube", {0, 0, 1.5}, {3, 3, 0.01}, 30, {1, 0, 0}, true},
};

template <typename Real> void CheckOverlapTable()
{
    using V = math::TVector3<Real>;
    const geom::TBox3<Real> a = MakeBox<Real>(V(0, 0, 0), V(1, 1, 1));
    for (const OverlapCase& c : kOverlapCases)
    {
        const geom::TBox3<Real> b = MakeBox<Real>(
            V(Real(c.centre[0]), Real(c.centre[1]), Real(c.centre[2])),
            V(Real(c.extent[0]), Real(c.extent[1]), Real(c.extent[2])),
            Rotation<Real>(Real(c.angleDeg), V(Real(c.axis[0]), Real(c.axis[1]), Real(c.axis[2]))));
        EXPECT_EQ(geom::TBox3<Real>::TestOverlap(a, b), c.overlap) << c.name;
        EXPECT_EQ(geom::TBox3<Real>::TestOverlap(b, a), c.overlap) << c.name << " (swapped)";
    }
}
} // namespace

TEST(EngineBoxOverlapTest, TableOfPlacementsFloat)
{
    CheckOverlapTable<float>();
}

TEST(EngineBoxOverlapTest, TableOfPlacementsDouble)
{
    CheckOverlapTable<double>();
}

TEST(EngineBoxOverlapTest, SeparatedOnlyByAnEdgeAxis)
{
    // B turned by 45 degrees about z, then about x; along A0 x B2 the boxes
    // are 1 % apart, while no face axis separates them.
    const qnvMatrix3d r = Rotation<double>(45, {1, 0, 0}) * Rotation<double>(45, {0, 0, 1});
    const qnvBox3d a = MakeBox<double>({0, 0, 0}, {1, 1, 1});
    const qnvBox3d apart = MakeBox<double>({0, -kEdgeAxisGap, -kEdgeAxisGap}, {1, 1, 1}, r);
    EXPECT_FALSE(ReferenceOverlap(a, apart));
    EXPECT_FALSE(qnvBox3d::TestOverlap(a, apart));
    const qnvBox3d close = MakeBox<double>({0, -0.98 * kEdgeAxisGap, -0.98 * kEdgeAxisGap}, {1, 1, 1}, r);
    EXPECT_TRUE(ReferenceOverlap(a, close));
    EXPECT_TRUE(qnvBox3d::TestOverlap(a, close));

    const qnvBox3 af = MakeBox<float>({0, 0, 0}, {1, 1, 1});
    qnvMatrix3 rf;
    for (int i = 0; i < 9; ++i)
        rf.m[i] = float(r.m[i]);
    const float gap = float(kEdgeAxisGap);
    EXPECT_FALSE(qnvBox3::TestOverlap(af, MakeBox<float>({0, -gap, -gap}, {1, 1, 1}, rf)));
}

TEST(EngineBoxOverlapTest, AgreesWithEdgeClippingOnRandomBoxes)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-1, 1), size(0.1, 2), pos(-3, 3), angle(0, 360);
    int compared = 0, overlapping = 0;
    for (int n = 0; n < 3000; ++n)
    {
        const qnvBox3d a = MakeBox<double>({pos(rng), pos(rng), pos(rng)}, {size(rng), size(rng), size(rng)},
                                           Rotation<double>(angle(rng), {u(rng), u(rng), u(rng)}));
        const qnvBox3d b = MakeBox<double>({pos(rng), pos(rng), pos(rng)}, {size(rng), size(rng), size(rng)},
                                           Rotation<double>(angle(rng), {u(rng), u(rng), u(rng)}));
        const bool grown = ReferenceOverlap(Scaled(a, 1.001), Scaled(b, 1.001));
        const bool shrunk = ReferenceOverlap(Scaled(a, 0.999), Scaled(b, 0.999));
        if (grown != shrunk)
            continue; // too close to touching to judge by the reference
        ++compared;
        overlapping += grown;
        EXPECT_EQ(qnvBox3d::TestOverlap(a, b), grown) << "case " << n;
    }
    EXPECT_GT(compared, 2800);
    EXPECT_GT(overlapping, 300);
    EXPECT_LT(overlapping, compared - 300);
}

TEST(EngineBoxOverlapTest, BoundsOfShiftedAlignedBoxes)
{
    const qnvBox3 a = MakeBox<float>({0, 0, 0}, {1, 1, 1});
    const qnvBox3 b = MakeBox<float>({1.5f, 0, 0}, {1, 1, 1});
    qnvAlignedBox3 inA, inB;
    ASSERT_TRUE(qnvBox3::GetOverlapBounds(a, b, inA, inB));
    EXPECT_EQ(inA.min, qnvVector3(0.5f, -1, -1));
    EXPECT_EQ(inA.max, qnvVector3(1, 1, 1));
    EXPECT_EQ(inB.min, qnvVector3(-1, -1, -1));
    EXPECT_EQ(inB.max, qnvVector3(-0.5f, 1, 1));

    const qnvBox3 far = MakeBox<float>({5, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(qnvBox3::GetOverlapBounds(a, far, inA, inB));
    EXPECT_EQ(inA, qnvAlignedBox3::Empty());
    EXPECT_EQ(inB, qnvAlignedBox3::Empty());
}

TEST(EngineBoxOverlapTest, BoundsHoldEveryCommonPoint)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-1, 1), size(0.3, 1.5), pos(-1, 1), angle(0, 360);
    int checked = 0;
    for (int n = 0; n < 60; ++n)
    {
        const qnvBox3d a = MakeBox<double>({0, 0, 0}, {size(rng), size(rng), size(rng)},
                                           Rotation<double>(angle(rng), {u(rng), u(rng), u(rng)}));
        const qnvBox3d b = MakeBox<double>({pos(rng), pos(rng), pos(rng)}, {size(rng), size(rng), size(rng)},
                                           Rotation<double>(angle(rng), {u(rng), u(rng), u(rng)}));
        qnvAlignedBox3d inA, inB;
        if (!qnvBox3d::GetOverlapBounds(a, b, inA, inB))
            continue;
        for (int s = 0; s < 400; ++s)
        {
            const qnvVector3d localB(u(rng) * b.extent.x, u(rng) * b.extent.y, u(rng) * b.extent.z);
            const qnvVector3d world = b.centre + b.rotation * localB;
            if (!ContainsPoint(a, world))
                continue;
            const qnvVector3d localA = a.rotation.TransposeTimes(world - a.centre);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_GE(localA[i], inA.min[i] - 1e-9);
                EXPECT_LE(localA[i], inA.max[i] + 1e-9);
                EXPECT_GE(localB[i], inB.min[i] - 1e-9);
                EXPECT_LE(localB[i], inB.max[i] + 1e-9);
            }
            ++checked;
        }
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(inA.min[i], -a.extent[i]);
            EXPECT_LE(inA.max[i], a.extent[i]);
            EXPECT_GE(inB.min[i], -b.extent[i]);
            EXPECT_LE(inB.max[i], b.extent[i]);
        }
    }
    EXPECT_GT(checked, 1000);
}

class EngineBoxTest : public AssertionRecorder
{
};

TEST_F(EngineBoxTest, StaticBoxes)
{
    const qnvAlignedBox3 empty = qnvAlignedBox3::Empty();
    EXPECT_EQ(empty.min.x, std::numeric_limits<float>::max());
    EXPECT_EQ(empty.max.z, -std::numeric_limits<float>::max());
    EXPECT_EQ(qnvAlignedBox3d::Empty().min.y, 1.7976931348623157e308);
    EXPECT_EQ(qnvAlignedBox3::AllSpace().max, qnvVector3(1e30f, 1e30f, 1e30f));
    EXPECT_EQ(qnvAlignedBox3::Unit().min, qnvVector3(-1, -1, -1));
    const qnvBox3 box;
    EXPECT_EQ(box.centre, qnvVector3());
    EXPECT_EQ(box.extent, qnvVector3());
    EXPECT_EQ(box.rotation, qnvMatrix3::Identity());
}

TEST_F(EngineBoxTest, MergeIntersectInflate)
{
    qnvAlignedBox3 box = qnvAlignedBox3::Empty();
    box.Merge(qnvAlignedBox3({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(box, qnvAlignedBox3({0, 0, 0}, {1, 1, 1}));
    box.Merge(qnvAlignedBox3::Empty());
    EXPECT_EQ(box, qnvAlignedBox3({0, 0, 0}, {1, 1, 1}));
    // Only strictly smaller minima change: -0 does not replace +0.
    box.Merge(qnvAlignedBox3({-0.0f, 0.5f, -2}, {0.5f, 3, 0.5f}));
    EXPECT_FALSE(std::signbit(box.min.x));
    EXPECT_EQ(box, qnvAlignedBox3({0, 0, -2}, {1, 3, 1}));

    const qnvAlignedBox3 disjoint =
        qnvAlignedBox3::Intersect(qnvAlignedBox3({0, 0, 0}, {1, 1, 1}), qnvAlignedBox3({2, 0, 0}, {3, 1, 1}));
    EXPECT_GT(disjoint.min.x, disjoint.max.x);
    EXPECT_EQ(qnvAlignedBox3::Intersect(qnvAlignedBox3({0, 0, 0}, {2, 2, 2}), qnvAlignedBox3({1, -1, 1}, {3, 1, 3})),
              qnvAlignedBox3({1, 0, 1}, {2, 1, 2}));

    qnvAlignedBox3 grown({0, 0, 0}, {1, 1, 1});
    grown.Inflate({1, -0.75f, 0});
    EXPECT_EQ(grown, qnvAlignedBox3({-1, 0.75f, 0}, {2, 0.25f, 1}));
}

TEST_F(EngineBoxTest, CornerOrders)
{
    const qnvAlignedBox3 box({0, 0, 0}, {1, 2, 3});
    qnvVector3 c[8];
    box.ComputeVertices(0, c);
    EXPECT_EQ(c[2], qnvVector3(1, 2, 0));
    EXPECT_EQ(c[3], qnvVector3(0, 2, 0));
    EXPECT_EQ(c[7], qnvVector3(0, 2, 3));
    for (int order = 1; order <= 2; ++order)
    {
        box.ComputeVertices(order, c);
        for (int sx = 0; sx < 2; ++sx)
            for (int sy = 0; sy < 2; ++sy)
                for (int sz = 0; sz < 2; ++sz)
                {
                    const int k = order == 1 ? 4 * sx + 2 * sy + sz : sx + 2 * sy + 4 * sz;
                    EXPECT_EQ(c[k], qnvVector3(float(sx), 2.0f * sy, 3.0f * sz)) << order << " " << k;
                }
    }
    EXPECT_TRUE(Reported().empty());
    qnvVector3 untouched[8];
    box.ComputeVertices(3, untouched);
    for (const qnvVector3& v : untouched)
        EXPECT_EQ(v, qnvVector3());
    EXPECT_EQ(Reported(), std::vector<std::string>{"false"});

    // Oriented corners follow the same orders along the box axes.
    const qnvBox3 oriented(qnvAlignedBox3({0, 0, 0}, {2, 4, 6}), Rotation<float>(90, {0, 0, 1}));
    oriented.ComputeVertices(1, c);
    // Corner 4 = centre + 1·axis0 - 2·axis1 - 3·axis2, axis0 = +y, axis1 = -x.
    EXPECT_NEAR(c[4].x, 3, 1e-6);
    EXPECT_NEAR(c[4].y, 3, 1e-6);
    EXPECT_NEAR(c[4].z, 0, 1e-6);
    for (int k = 0; k < 8; ++k)
    {
        const qnvVector3 l = oriented.rotation.TransposeTimes(c[k] - oriented.centre);
        EXPECT_NEAR(std::fabs(l.x), 1, 1e-5);
        EXPECT_NEAR(std::fabs(l.y), 2, 1e-5);
        EXPECT_NEAR(std::fabs(l.z), 3, 1e-5);
    }

    const qnvAlignedBox2 rect({0, 0}, {2, 1});
    qnvVector2d r[4];
    rect.ComputeVertices(0, r);
    EXPECT_EQ(r[2], qnvVector2d(2, 1));
    EXPECT_EQ(r[3], qnvVector2d(0, 1));
    rect.ComputeVertices(1, r);
    EXPECT_EQ(r[1], qnvVector2d(0, 1));
    rect.ComputeVertices(2, r);
    EXPECT_EQ(r[1], qnvVector2d(2, 0));
}

TEST_F(EngineBoxTest, OrientedBoxConstructionAndTransforms)
{
    const qnvMatrix3 r = Rotation<float>(90, {0, 0, 1});
    // The centre is not rotated by this constructor.
    const qnvBox3 fromAligned(qnvAlignedBox3({1, 1, 1}, {3, 5, 7}), r);
    EXPECT_EQ(fromAligned.centre, qnvVector3(2, 3, 4));
    EXPECT_EQ(fromAligned.extent, qnvVector3(1, 2, 3));
    EXPECT_EQ(fromAligned.rotation, r);
    const qnvBox3 inverted(qnvAlignedBox3({1, 1, 1}, {3, 0, 7}), r);
    EXPECT_EQ(inverted.extent, qnvVector3());
    EXPECT_EQ(inverted.rotation, qnvMatrix3::Identity());

    const qnvMatrix4 m = qnvMatrix4::FromRotationTranslation(r, {10, 0, 0});
    const qnvBox3 placed = qnvBox3::FromAlignedBoxTransform(qnvAlignedBox3({1, 1, 1}, {3, 5, 7}), m);
    EXPECT_NEAR(placed.centre.x, 7, 1e-5);
    EXPECT_NEAR(placed.centre.y, 2, 1e-5);
    EXPECT_NEAR(placed.centre.z, 4, 1e-5);
    EXPECT_EQ(qnvBox3::FromAlignedBoxTransform(qnvAlignedBox3::Empty(), m).extent, qnvVector3());

    // The aligned hull of a turned box equals the transformed aligned box.
    const qnvAlignedBox3 hull = placed.GetAlignedBox();
    const qnvAlignedBox3 moved = qnvAlignedBox3({1, 1, 1}, {3, 5, 7}).Transformed(m);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(hull.min[i], moved.min[i], 1e-5);
        EXPECT_NEAR(hull.max[i], moved.max[i], 1e-5);
    }
    EXPECT_NEAR(hull.min.x, 5, 1e-5);
    EXPECT_NEAR(hull.max.x, 9, 1e-5);
    EXPECT_NEAR(hull.min.y, 1, 1e-5);
    EXPECT_NEAR(hull.max.y, 3, 1e-5);

    qnvBox3 box = fromAligned;
    box.Transform(m);
    EXPECT_NEAR(box.centre.x, 7, 1e-5);
    const qnvMatrix3 halfTurn = r * r;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(box.rotation.m[i], halfTurn.m[i], 1e-6);
    EXPECT_EQ(box.extent, fromAligned.extent);

    EXPECT_TRUE(Reported().empty());
    const qnvBox3 negative({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 1});
    EXPECT_EQ(negative.extent.y, -1);
    EXPECT_EQ(Reported(), std::vector<std::string>{"extent.GetMin() >= 0"});
}

TEST_F(EngineBoxTest, SquaredDistanceToRectangle)
{
    const qnvAlignedBox2 rect({0, 0}, {2, 1});
    struct Case
    {
        qnvVector2d p, closest;
        double distance2;
    } cases[] = {{{1, 0.5}, {1, 0.5}, 0}, {{3, 0.5}, {2, 0.5}, 1}, {{-1, -1}, {0, 0}, 2}, {{5, 5}, {2, 1}, 25}};
    for (const Case& c : cases)
    {
        qnvVector2d closest;
        EXPECT_DOUBLE_EQ(rect.GetSquaredDistance(c.p, &closest), c.distance2);
        EXPECT_EQ(closest, c.closest);
    }
}
} // namespace engine_box_test
