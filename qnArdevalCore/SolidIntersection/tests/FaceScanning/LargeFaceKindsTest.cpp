// The kinds that evaluate every nail in full (K5, K8, K9, the cone surface)
// through the row driver into a recording setter: the worked examples, the
// edge cases, blocks against tails, and the row kinds K1 and K3 against K5
// and K8 on the same faces.
#include "FaceScanning/FaceScanFrameSupport.h"

#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"

#include <testsupport/AllocationCounting.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

namespace large_face_kinds_test
{
namespace
{
using namespace sitest;
using Point = cadcam::qnTPoint3d<float>;

Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

struct NailEnd
{
    float h;
    bool accepted;
    float n[3];
};

// Scans nails (lo, hi] of row j and returns what each nail got.
template <class Lanes = qnvLanesSSE2, class D>
std::map<int, NailEnd> ScanRow(ScanFrame& f, D d, int j, int lo, int hi)
{
    f.setter.Clear();
    f.segment.rows.clear();
    f.segment.rows[j] = {lo, hi};
    f.SetRows(j - 1, j);
    f.template Scan<D, Lanes>(d);
    std::map<int, NailEnd> ends;
    for (const auto& c : f.setter.calls)
    {
        NailEnd e{c.h, false, {0.0f, 0.0f, 0.0f}};
        auto slot = f.setter.slotOf.find({c.i, c.j});
        if (slot != f.setter.slotOf.end())
        {
            e.accepted = true;
            for (int k = 0; k < 3; ++k)
                e.n[k] = slot->second[k];
        }
        ends[c.i] = e;
    }
    return ends;
}

// The nail in a block of four and alone in a tail, over both lane types.
template <class D>
void ExpectNail(D d, float spacing, float origin, int i, int j, float h, const Point& n, float tolerance)
{
    for (int tail : {0, 1})
    {
        SCOPED_TRACE(tail ? "tail" : "block");
        ScanFrame sse(48, 24, spacing, origin), scalar(48, 24, spacing, origin);
        const int lo = i - 1, hi = tail ? i : i + 3;
        const std::map<int, NailEnd> a = ScanRow(sse, d, j, lo, hi);
        const std::map<int, NailEnd> b = ScanRow<qnvLanesScalar>(scalar, d, j, lo, hi);
        ASSERT_EQ(a.count(i), 1u);
        const NailEnd& e = a.at(i);
        EXPECT_NEAR(e.h, h, tolerance);
        ASSERT_TRUE(e.accepted);
        EXPECT_NEAR(e.n[0], n.x, tolerance);
        EXPECT_NEAR(e.n[1], n.y, tolerance);
        EXPECT_NEAR(e.n[2], n.z, tolerance);
        EXPECT_EQ(Bits(e.h), Bits(b.at(i).h));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Bits(e.n[k]), Bits(b.at(i).n[k]));
    }
}

// The unit axis D = (0.6, 0, 0.8) through the origin, r = 1.
qnvCylinderSurface TiltedCylinder(float r = 1.0f)
{
    const float c[3] = {0.0f, 0.0f, 0.0f}, dir[2] = {1.0f, 0.0f}, riseRun[2] = {0.8f, 0.6f};
    return qnvCylinderSurface(c, r, dir, riseRun);
}

// Orientation +z, move (1, 0, 1) / sqrt 2, P = 0: circles of radius r about (z, 0, z).
qnvObliqueCylinderSurface ShearedCylinder(const Point& axis = Point(0, 0, 1),
                                          const Point& move = Unit(1, 0, 1), float r = 1.0f)
{
    const float c[3] = {0.0f, 0.0f, 0.0f};
    const float a[3] = {axis.x, axis.y, axis.z}, m[3] = {move.x, move.y, move.z};
    float aDir[2], mDir[2];
    GetDirectionXY(axis.x, axis.y, aDir);
    GetDirectionXY(move.x, move.y, mDir);
    return qnvObliqueCylinderSurface(c, r, a, aDir, m, mDir);
}

Ardeval::SI::Solid::qnvCone PlacedCone(float r1, float r2, float height, const Point& at, const Point& axis)
{
    Ardeval::SI::Solid::qnvCone cone(r1, r2, height);
    cone.SetPosition(at, Ardeval::qnvUnitVectorDirections(axis));
    return cone;
}

TEST(LargeFaceKinds, WorkedExamples)
{
    {
        SCOPED_TRACE("K5: the nail (1, 0.5) under the tilted axis");
        ExpectNail(TiltedCylinder(), 0.5f, 0.0f, 2, 1, -0.1100423f, Point(-0.6928203f, -0.5f, 0.5196152f),
                   2e-6f);
    }
    {
        SCOPED_TRACE("K5: a nail on the axis's line: A = r");
        ExpectNail(TiltedCylinder(), 0.5f, 0.0f, 4, 0, (0.8f * 2.0f - 1.0f) / 0.6f, Point(-0.8f, 0.0f, 0.6f),
                   2e-6f);
    }
    {
        SCOPED_TRACE("K9: centre (1, 1, 5), r = 2, nail (2, 1)");
        const float c[3] = {1.0f, 1.0f, 5.0f};
        ExpectNail(qnvSphereSurface(c, 2.0f), 1.0f, 0.0f, 2, 1, 3.2679492f,
                   Point(-1.0f, 0.0f, std::sqrt(3.0f)), 1e-6f);
        SCOPED_TRACE("K9: right under the centre");
        ExpectNail(qnvSphereSurface(c, 2.0f), 1.0f, 0.0f, 1, 1, 3.0f, Point(0.0f, 0.0f, 2.0f), 0.0f);
    }
    {
        SCOPED_TRACE("K8: sheared circles, nail (2, 0.5)");
        const float s = std::sqrt(0.75f);
        ExpectNail(ShearedCylinder(), 0.5f, 0.0f, 4, 1, 2.0f - s, Point(-s, -0.5f, s), 2e-6f);
    }
    {
        SCOPED_TRACE("cone (1, 2), height 1, at the origin: nails (1.5, 0), (3, 0), (0, 0)");
        const qnvConeSurface cone(PlacedCone(1.0f, 2.0f, 1.0f, Point(0, 0, 0), Point(0, 0, 1)));
        EXPECT_EQ(cone.quadraticCoefficient, -1.0f);
        EXPECT_TRUE(cone.useMinusRoot);
        EXPECT_EQ(cone.normalSign, 1.0f);
        ExpectNail(cone, 0.5f, -4.0f, 11, 8, 0.5f, Point(-1.5f, 0.0f, 1.5f), 1e-6f);
        ExpectNail(cone, 0.5f, -4.0f, 14, 8, 2.0f, Point(-3.0f, 0.0f, 3.0f), 1e-6f);
        ExpectNail(cone, 0.5f, -4.0f, 8, 8, -1.0f, Point(0.0f, 0.0f, 1.0f), 0.0f);
    }
}

TEST(LargeFaceKinds, EdgeCases)
{
    {
        SCOPED_TRACE("K9 beyond the footprint: the equator height, a horizontal normal");
        const float c[3] = {1.0f, 1.0f, 5.0f};
        ExpectNail(qnvSphereSurface(c, 2.0f), 1.0f, 0.0f, 4, 1, 5.0f, Point(-3.0f, 0.0f, 0.0f), 0.0f);
    }
    {
        SCOPED_TRACE("K5 beyond the shadow: R = 0, the axis height");
        ExpectNail(TiltedCylinder(), 0.5f, 0.0f, 2, 3, 0.8f / 0.6f, Point(0.0f, -1.5f, 0.0f), 2e-6f);
    }
    {
        SCOPED_TRACE("K5 where m_z t meets R: the centre's height, the normal as usual");
        ExpectNail(TiltedCylinder(), 0.25f, 0.0f, 5, 0, 0.0f, Point(-0.8f, 0.0f, 0.6f), 1e-6f);
    }
    {
        SCOPED_TRACE("K8 beyond the shadow: the closest approach");
        ExpectNail(ShearedCylinder(), 0.5f, 0.0f, 4, 3, 2.0f, Point(0.0f, -1.5f, 0.0f), 2e-6f);
    }
    {
        SCOPED_TRACE("K8 with nails along the move: FLT_MAX, the normal of G = 0");
        qnvObliqueCylinderSurface d = ShearedCylinder(Point(0, 0, 1), Point(0, 0, 1), 1.5f);
        ASSERT_TRUE(d.degenerate);
        for (int tail : {0, 1})
        {
            ScanFrame f(48, 24, 0.5f, 0.0f);
            const std::map<int, NailEnd> ends = ScanRow(f, d, 3, 2, tail ? 3 : 6);
            ASSERT_FALSE(ends.empty());
            for (const auto& e : ends)
            {
                EXPECT_EQ(e.second.h, FLT_MAX);
                const float* n = e.second.n;
                EXPECT_FLOAT_EQ(std::hypot(n[0], n[1]), 1.5f);
                EXPECT_EQ(n[2], 0.0f);
            }
            EXPECT_EQ(d.contactLocal[0], 0.0f);
        }
    }
    {
        SCOPED_TRACE("radius 0: NaN heights set nothing");
        for (int tail : {0, 1})
        {
            ScanFrame f(48, 24, 0.5f, 0.0f);
            EXPECT_TRUE(ScanRow(f, TiltedCylinder(0.0f), 2, 0, tail ? 3 : 12).empty());
        }
    }
}

// Normals of the oblique cylinder never point down, whatever side the σ rule takes.
TEST(LargeFaceKinds, ObliqueNormalsAreClampedAtZero)
{
    const qnvObliqueCylinderSurface d = ShearedCylinder(Unit(0.9f, 0.0f, 0.3f), Unit(0.1f, 1.0f, 0.4f), 2.0f);
    int clamped = 0, accepted = 0;
    for (int j = 0; j < 24; ++j)
    {
        ScanFrame f(48, 24, 0.25f, -3.0f);
        for (const auto& e : ScanRow(f, d, j, -1, 23))
        {
            if (!e.second.accepted)
                continue;
            ++accepted;
            EXPECT_GE(e.second.n[2], 0.0f);
            clamped += e.second.n[2] == 0.0f;
        }
    }
    EXPECT_GT(accepted, 100);
    EXPECT_GT(clamped, 0);
}

// The same nails in blocks (running coordinates) and one at a time (exact
// coordinates) agree within a few ULP, away from the rims where the root
// magnifies the coordinates' rounding; a refused nail gets no normal and
// leaves no gap in the gathered fours.
template <class D> void ExpectBlocksMatchTails(const D& d, float tolerance)
{
    for (int j = 2; j < 20; j += 3)
    {
        ScanFrame blocks(64, 24, 0.37f, -3.1f);
        blocks.setter.refuse = [](int i, int) { return i % 5 == 2; };
        const std::map<int, NailEnd> wide = ScanRow(blocks, d, j, 3, 43);
        ASSERT_EQ(wide.size(), 40u);
        for (const auto& e : wide)
        {
            ScanFrame single(64, 24, 0.37f, -3.1f);
            const std::map<int, NailEnd> one = ScanRow(single, d, j, e.first - 1, e.first);
            ASSERT_EQ(one.size(), 1u);
            const NailEnd& t = one.begin()->second;
            const float scale = 1.0f + std::fabs(t.h);
            EXPECT_NEAR(e.second.h, t.h, tolerance * scale) << "row " << j << " nail " << e.first;
            EXPECT_EQ(e.second.accepted, e.first % 5 != 2);
            if (!e.second.accepted)
                continue;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(e.second.n[k], t.n[k], tolerance * (1.0f + std::fabs(t.n[k])))
                    << "row " << j << " nail " << e.first << " component " << k;
        }
    }
}

TEST(LargeFaceKinds, BlocksMatchTails)
{
    {
        SCOPED_TRACE("K5");
        const float c[3] = {0.5f, 2.0f, 1.0f}, dir[2] = {0.6f, 0.8f}, riseRun[2] = {0.5f, std::sqrt(0.75f)};
        ExpectBlocksMatchTails(qnvCylinderSurface(c, 30.0f, dir, riseRun), 1e-5f);
    }
    {
        SCOPED_TRACE("K8");
        ExpectBlocksMatchTails(ShearedCylinder(Unit(0.2f, 0.3f, 0.9f), Unit(0.6f, 0.5f, 0.3f), 30.0f), 1e-5f);
    }
    {
        SCOPED_TRACE("K9");
        const float c[3] = {4.0f, 2.0f, 1.0f};
        ExpectBlocksMatchTails(qnvSphereSurface(c, 30.0f), 1e-5f);
    }
    {
        SCOPED_TRACE("cone");
        ExpectBlocksMatchTails(
            qnvConeSurface(PlacedCone(0.5f, 3.0f, 4.0f, Point(4, 3, -1), Unit(0.2f, -0.1f, 1))), 1e-5f);
    }
}

// K1 and K5 on one right cylinder along X-Z, K3 and K8 on one oblique
// cylinder moving in X-Z: the row model and the general kind agree.
TEST(LargeFaceKinds, RowKindsAgreeWithTheGeneralKinds)
{
    {
        SCOPED_TRACE("K1 against K5");
        const float c[3] = {-2.0f, 4.0f, 2.0f}, dir[2] = {1.0f, 0.0f}, riseRun[2] = {0.6f, 0.8f};
        for (int j = 0; j < 24; ++j)
        {
            ScanFrame f(64, 24, 0.37f, -3.1f);
            const float y = f.grid.rowAxis.GetRowCoordinate(j);
            if (std::fabs(y - c[1]) >= 2.9f)
                continue;
            const std::map<int, NailEnd> row =
                ScanRow(f, qnvRightCylinderSurfaceX(c, 3.0f, dir, riseRun, f.grid.rowAxis), j, -1, 63);
            const std::map<int, NailEnd> general =
                ScanRow(f, qnvCylinderSurface(c, 3.0f, dir, riseRun), j, -1, 63);
            ASSERT_EQ(row.size(), general.size());
            for (const auto& e : row)
            {
                // The row model's face lies ahead of the disc.
                if (float(e.first) * 0.37f - 3.1f < c[0] + 3.0f)
                    continue;
                const NailEnd& g = general.at(e.first);
                EXPECT_NEAR(e.second.h, g.h, 8e-6f * (1.0f + std::fabs(g.h)))
                    << "row " << j << " nail " << e.first;
                // K1 stores the unit normal, K5 one of length r.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(e.second.n[k], g.n[k] / 3.0f, 1e-5f) << "row " << j << " nail " << e.first;
            }
        }
    }
    {
        SCOPED_TRACE("K3 against K8");
        const float c[3] = {-1.0f, 3.0f, 1.0f};
        const Point axis = Unit(0.3f, 0.2f, 0.9f), move = Unit(0.8f, 0.0f, 0.6f);
        const float a[3] = {axis.x, axis.y, axis.z}, m[3] = {move.x, move.y, move.z};
        float aDir[2], mDir[2];
        GetDirectionXY(axis.x, axis.y, aDir);
        GetDirectionXY(move.x, move.y, mDir);
        for (int j = 0; j < 24; ++j)
        {
            ScanFrame f(64, 24, 0.37f, -3.1f);
            const float y = f.grid.rowAxis.GetRowCoordinate(j);
            if (std::fabs(y - c[1]) >= 2.4f)
                continue;
            const std::map<int, NailEnd> row =
                ScanRow(f, qnvObliqueCylinderSurfaceX(c, 2.5f, a, aDir, m, mDir, f.grid.rowAxis), j, -1, 63);
            const std::map<int, NailEnd> general =
                ScanRow(f, qnvObliqueCylinderSurface(c, 2.5f, a, aDir, m, mDir), j, -1, 63);
            ASSERT_EQ(row.size(), general.size());
            for (const auto& e : row)
            {
                if (float(e.first) * 0.37f - 3.1f < c[0] + 2.5f)
                    continue;
                const NailEnd& g = general.at(e.first);
                EXPECT_NEAR(e.second.h, g.h, 8e-6f * (1.0f + std::fabs(g.h)))
                    << "row " << j << " nail " << e.first;
                // Near the rim the root in the normal magnifies the rounding.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(e.second.n[k], g.n[k], 1e-4f * (1.0f + std::fabs(g.n[k])))
                        << "row " << j << " nail " << e.first;
            }
        }
    }
}

// A nail line parallel to a surface line through the apex: B vanishes, no
// root; FLT_MAX and the apex normal.
TEST(LargeFaceKinds, LinearConeWithoutRoot)
{
    const Point axis = Unit(1, 0, 1);
    // Placed so that the apex lies at the origin, up to rounding.
    const qnvConeSurface cone(PlacedCone(1.0f, 2.0f, 1.0f, axis, axis));
    ASSERT_TRUE(cone.isLinear);
    ScanFrame f(48, 24, 0.5f, -4.0f);
    const std::map<int, NailEnd> ends = ScanRow(f, cone, 8, 7, 8);
    ASSERT_EQ(ends.size(), 1u);
    const NailEnd& e = ends.begin()->second;
    EXPECT_EQ(e.h, FLT_MAX);
    EXPECT_FLOAT_EQ(e.n[0], axis.x);
    EXPECT_EQ(e.n[1], 0.0f);
    EXPECT_FLOAT_EQ(e.n[2], axis.z);
    // Elsewhere the line meets the cone once.
    const std::map<int, NailEnd> row = ScanRow(f, cone, 8, 8, 16);
    for (const auto& n : row)
        EXPECT_LT(n.second.h, 1e6f) << n.first;
}

// Where X lies against a cone with its tip at T, unit axis u and radius r at
// height h above the tip, in double: its height along the axis and its
// distance from the cone's unbounded side.
struct ConePlace
{
    double along;
    double offSide;
};

ConePlace PlaceOnCone(const double (&x)[3], const Point& tip, const Point& axis, double r, double h)
{
    const double n = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    const double u[3] = {axis.x / n, axis.y / n, axis.z / n};
    const double v[3] = {x[0] - tip.x, x[1] - tip.y, x[2] - tip.z};
    const double along = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
    const double q[3] = {v[0] - along * u[0], v[1] - along * u[1], v[2] - along * u[2]};
    const double rho = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    return {along, std::fabs(rho * h - along * r) / std::hypot(r, h)};
}

// A nail grazing a cone just past its rim took its crossing with the
// unbounded cone there, 0.004 off the tool: at a silhouette the side line
// and the end circle's ellipse touch, and the outline cannot tell that nail
// from one crossing just inside. Bounded to its frustum, the surface keeps
// the crossings on the frustum's side bit for bit and drops those past its
// ends, on both lane types, in blocks and tails alike.
TEST(LargeFaceKinds, ABoundedConeSurfaceKeepsOnlyCrossingsOnItsFrustum)
{
    // The nails meet the axis at 73 degrees, the side lies at 71.7 degrees to
    // it: the part facing the nails is narrow, its silhouettes graze them.
    const float r = 4.39667f, h = 1.44970f;
    const float tilt = 73.0f / 57.29578f;
    const Point tip(0.3f, -0.2f, 1.0f), axis(std::sin(tilt), 0.0f, std::cos(tilt));
    const qnvConeSurface unbounded(PlacedCone(0.0f, r, h, tip, axis));
    qnvConeSurface bounded = unbounded;
    bounded.BoundToFrustum();
    // Three times the kernel's slack past an end is surely dropped.
    const double past = 3.0 * 1e-4 * r;
    const float spacing = 0.125f, origin = -6.0f;
    int kept = 0, dropped = 0, justPastTheRim = 0;
    for (int j = 0; j < 96; j += 3)
    {
        SCOPED_TRACE(j);
        for (int tail : {0, 1})
        {
            // Whole rows in blocks, or every nail alone in a tail.
            for (int i = tail ? 0 : 95; i < 96; ++i)
            {
                const int lo = tail ? i - 1 : -1, hi = i;
                ScanFrame a(96, 96, spacing, origin), b(96, 96, spacing, origin), c(96, 96, spacing, origin);
                const std::map<int, NailEnd> sse = ScanRow(a, bounded, j, lo, hi);
                const std::map<int, NailEnd> scalar = ScanRow<qnvLanesScalar>(b, bounded, j, lo, hi);
                const std::map<int, NailEnd> all = ScanRow(c, unbounded, j, lo, hi);
                for (const auto& [nail, end] : all)
                {
                    const double x[3] = {origin + nail * double(spacing), origin + j * double(spacing), end.h};
                    const ConePlace place = PlaceOnCone(x, tip, axis, r, h);
                    // A nail missing the cone gets the nearest point: the outline keeps it out.
                    if (place.offSide > 1e-4)
                        continue;
                    const auto found = sse.find(nail);
                    const bool inScalar = scalar.count(nail) == 1;
                    if (place.along >= 0.0 && place.along <= h)
                    {
                        ++kept;
                        ASSERT_TRUE(found != sse.end() && inScalar) << nail;
                        EXPECT_EQ(Bits(end.h), Bits(found->second.h)) << nail;
                        EXPECT_EQ(Bits(end.h), Bits(scalar.at(nail).h)) << nail;
                    }
                    else if (place.along < -past || place.along > h + past)
                    {
                        ++dropped;
                        justPastTheRim += place.along < h + 0.01 ? 1 : 0;
                        EXPECT_TRUE(found == sse.end() && !inScalar) << nail << " at " << place.along;
                    }
                }
            }
        }
    }
    EXPECT_GT(kept, 100);
    EXPECT_GT(dropped, 100);
    EXPECT_GT(justPastTheRim, 0);
}

// Ends and normals into flat arrays, so that only the scanner could allocate.
struct ArraySetter
{
    float* SetHeight(std::int32_t i, std::int32_t j, float h) const
    {
        const std::size_t k = std::size_t(j) * 64 + std::size_t(i);
        heights[k] = h;
        return normals + 3 * k;
    }
    static void WriteNormal(float* slot, float x, float y, float z)
    {
        slot[0] = x;
        slot[1] = y;
        slot[2] = z;
    }
    float* heights;
    float* normals;
};

TEST(LargeFaceKinds, WarmScansAllocateNothing)
{
    using Scanner = Ardeval::qnvTFieldCoordinateScanner_RangeAndBounding<ArraySetter>;
    const Ardeval::qnvSweepGrid grid = MakeGrid(64, 64, 0.25f, -8.0f, 1, 0, 1e-5f, 1e-5f);
    std::vector<float> heights(64 * 64, 0.0f), normals(3 * heights.size(), 0.0f);
    ArraySetter setter{heights.data(), normals.data()};
    Scanner scanner(&setter, &grid);
    scanner.xRange = Ardeval::RangeI(0, 64);
    scanner.yRange = Ardeval::RangeI(0, 64);
    qnvFaceScanner<Scanner> faces(&scanner);
    qnvParallelogramSegments quad(&grid);
    qnvSegmentCollection collection;
    const Ardeval::SI::Solid::qnvCone cone =
        PlacedCone(0.5f, 3.0f, 2.0f, Point(0, 0, 0), Unit(0.2f, 0.1f, 1));
    const Ardeval::qnvSweepDirections along(Ardeval::qnvVectorDirections(Point(3, 3, 2)),
                                            Ardeval::qnvUnitVectorDirections(Unit(3, 3, 2)));
    const Ardeval::qnvSweepDirections oblique(Ardeval::qnvVectorDirections(Point(3, 3, 2)),
                                              Ardeval::qnvUnitVectorDirections(Unit(0.2f, 0.1f, 1)));
    auto scanAll = [&]
    {
        const qnvFaceKind expected[] = {qnvFaceKind::cylinder, qnvFaceKind::obliqueCylinder,
                                        qnvFaceKind::sphere, qnvFaceKind::coneSurface};
        for (int kind = 0; kind < 4; ++kind)
        {
            quad.SetCorners({-5.1f, -5.1f}, {5.1f, -5.1f}, {5.1f, 5.1f}, {-5.1f, 5.1f});
            quad.GetCollection(collection);
            if (kind == 0)
                faces.ScanDisc(collection, Point(0, 0, 1), along, 4.0f);
            else if (kind == 1)
                faces.ScanDisc(collection, Point(0, 0, 1), oblique, 4.0f);
            else if (kind == 2)
                faces.ScanSphere(collection, Point(0, 0, 1), 6.0f);
            else
                faces.ScanConeSurface(collection, cone);
            EXPECT_EQ(faces.lastKind, expected[kind]);
        }
    };
    scanAll();
    testsupport::AllocationCounter counter;
    scanAll();
    EXPECT_EQ(counter.Count(), 0u);
    // The accepted ends got their normals.
    EXPECT_NE(normals[3 * (32 * 64 + 32) + 2], 0.0f);
}
} // namespace
} // namespace large_face_kinds_test
