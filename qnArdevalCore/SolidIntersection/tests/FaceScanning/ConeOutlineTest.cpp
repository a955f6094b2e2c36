// The cone side projection against the cone's side solved in double: the
// nails whose vertical line meets the side where it faces down (and, at a
// path end or a joint, away from the moves) are the nails of the union of
// the sides' collections. Also the inverted side, the spare sides of split
// arcs and the search for a second bottom-cap arc of the sweep projection.
#include "FaceScanning/OutlineScan.h"
#include "Oracles/OutlineRegionOracle.h"

#include "SolidIntersection/FaceScanning/qnvConeSideSegments.h"
#include "SolidIntersection/FaceScanning/qnvConeSweepProjection.h"
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Sweepers/qnvCone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace cone_outline_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using Ardeval::SI::Solid::qnvCone;
using Point = cadcam::qnTPoint3d<float>;

Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

qnvSweepDirections Directions(const Point& move, const Point& orientation)
{
    return qnvSweepDirections(qnvVectorDirections(move), qnvUnitVectorDirections(orientation));
}

struct D3
{
    double x, y, z;
};

double Dot(const D3& a, const D3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Whether the vertical line (x, y) meets the side of the frustum between
// radius r0 at base b and r1 at height h along unit axis a, at a point whose
// outward normal n has n.z < 0 and n . m <= 0 for every m given.
bool MeetsSideFacing(const D3& b, const D3& a, double r0, double r1, double h, const std::vector<D3>& away,
                     double x, double y)
{
    const D3 w0{x - b.x, y - b.y, -b.z};
    const double s0 = Dot(w0, a), k = (r1 - r0) / h;
    const double rc = r0 + k * s0, rk = k * a.z;
    const double qa = 1.0 - a.z * a.z - rk * rk, qb = 2.0 * (w0.z - s0 * a.z - rc * rk),
                 qc = Dot(w0, w0) - s0 * s0 - rc * rc;
    double roots[2];
    int count = 0;
    if (std::fabs(qa) < 1e-12)
    {
        if (std::fabs(qb) > 1e-12)
            roots[count++] = -qc / qb;
    }
    else
    {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc < 0.0)
            return false;
        roots[count++] = (-qb - std::sqrt(disc)) / (2.0 * qa);
        roots[count++] = (-qb + std::sqrt(disc)) / (2.0 * qa);
    }
    for (int i = 0; i < count; ++i)
    {
        const double z = roots[i];
        const D3 w{w0.x, w0.y, w0.z + z};
        const double s = s0 + z * a.z;
        const double r = r0 + k * s;
        if (s < 0.0 || s > h || r < 0.0)
            continue;
        const D3 n{w.x - (s + r * k) * a.x, w.y - (s + r * k) * a.y, w.z - (s + r * k) * a.z};
        bool facing = n.z < 0.0;
        for (const D3& m : away)
            facing = facing && Dot(n, m) <= 0.0;
        if (facing)
            return true;
    }
    return false;
}

struct SideCase
{
    const char* name;
    float r1, r2;
    Point orientation;
    enum
    {
        stationary,
        pathEnd,
        between
    } kind;
    Point moveA, moveB;
};

const SideCase kSideCases[] = {
    {"stationary tilted", 1.0f, 3.0f, Unit(0.4f, 0.2f, 0.9f), SideCase::stationary, {}, {}},
    {"stationary narrowing", 3.0f, 1.0f, Unit(0.4f, 0.2f, 0.9f), SideCase::stationary, {}, {}},
    {"stationary vertical", 1.0f, 3.0f, Point(0.0f, 0.0f, 1.0f), SideCase::stationary, {}, {}},
    {"stationary edge-on", 1.0f, 3.0f, Unit(0.6f, 0.8f, 0.0f), SideCase::stationary, {}, {}},
    {"stationary down", 1.0f, 3.0f, Unit(0.3f, -0.2f, -0.9f), SideCase::stationary, {}, {}},
    {"path end across", 1.0f, 3.0f, Unit(0.4f, 0.2f, 0.9f), SideCase::pathEnd, Point(3.0f, -2.0f, 0.0f), {}},
    {"path end rising", 3.0f, 1.0f, Unit(0.4f, 0.2f, 0.9f), SideCase::pathEnd, Point(-1.0f, 2.0f, 1.5f), {}},
    {"path end edge-on", 1.0f, 3.0f, Unit(0.6f, 0.8f, 0.0f), SideCase::pathEnd, Point(0.0f, 1.0f, -0.5f), {}},
    {"joint corner", 1.0f, 3.0f, Unit(0.4f, 0.2f, 0.9f), SideCase::between, Point(-4.0f, 0.0f, 0.0f),
     Point(0.0f, 3.0f, 0.0f)},
    {"joint reversal", 3.0f, 1.0f, Unit(0.3f, 0.0f, 0.95f), SideCase::between, Point(-4.0f, 0.5f, 0.0f),
     Point(4.0f, 0.0f, 0.5f)},
    {"joint tilted sharp", 1.0f, 3.0f, Unit(0.0f, 0.5f, 0.85f), SideCase::between, Point(3.0f, 0.0f, -1.0f),
     Point(3.0f, 0.2f, 0.0f)},
};

D3 ToD3(const Point& p)
{
    return {p.x, p.y, p.z};
}

TEST(ConeSideProjection, SidesCoverTheFacingPartOfTheConeSide)
{
    const qnvSweepGrid grid = sitest::MakeGrid(64, 64, 0.25f, -8.0f, 1, 0, 1e-5f, 1e-5f);
    for (const SideCase& c : kSideCases)
    {
        SCOPED_TRACE(c.name);
        qnvCone cone(c.r1, c.r2, 4.0f);
        const Point base(0.3f, -0.2f, 1.0f);
        cone.SetPosition(base, qnvUnitVectorDirections(c.orientation));
        qnvConeSideProjection projection(&grid);
        std::vector<D3> away;
        if (c.kind == SideCase::stationary)
            projection.SetStationary(cone);
        else if (c.kind == SideCase::pathEnd)
        {
            projection.SetAtPathEnd(cone, Directions(c.moveA, c.orientation));
            away.push_back(ToD3(c.moveA));
        }
        else
        {
            // The previous move reversed runs away from the joint, as the next one does.
            projection.SetBetweenMoves(cone, Directions(c.moveA, c.orientation),
                                       Directions(c.moveB, c.orientation));
            away.push_back(ToD3(c.moveA));
            away.push_back(ToD3(c.moveB));
        }
        sitest::NailSet all = sitest::ScanOutline(projection.GetCollection(0), grid, false);
        for (int i = 1; i < qnvConeSideProjection::kSides; ++i)
        {
            const qnvSegmentCollection& coll = projection.GetCollection(i);
            if (coll.IsEmpty())
                continue;
            const sitest::NailSet part = sitest::ScanOutline(coll, grid, false);
            for (std::size_t k = 0; k < all.kept.size(); ++k)
                all.kept[k] = static_cast<char>(all.kept[k] | part.kept[k]);
        }
        const D3 a = ToD3(c.orientation);
        // The frustum from its lower end (radius r1) along the orientation.
        const sioracle::Region region = [&](double x, double y)
        { return MeetsSideFacing(ToD3(base), a, c.r1, c.r2, 4.0, away, x, y); };
        const sitest::Comparison cmp = sitest::CompareWithRegion(all, grid, region, 0.05);
        // A frustum widening against its orientation has no side facing down.
        const bool facesDown = c.r1 < c.r2 ? c.orientation.z >= 0.0f : c.orientation.z < 0.0f;
        EXPECT_EQ(cmp.inside > 10, facesDown) << cmp.inside;
        for (const std::string& m : cmp.mismatches)
            ADD_FAILURE() << m;
    }
}

// An inverted side keeps, on every row, exactly the columns the plain side cuts away.
TEST(ConeSideSegments, InvertedSideKeepsTheComplement)
{
    const qnvSweepGrid grid = sitest::MakeGrid(64, 64, 0.25f, -8.0f, 1, 0, 1e-5f, 1e-5f);
    qnvCone cone(1.0f, 3.0f, 4.0f);
    cone.SetPosition(Point(0.0f, 0.0f, 0.0f), qnvUnitVectorDirections(Unit(0.4f, 0.2f, 0.9f)));
    qnvConeSideSegments side(&grid);
    side.Reset();
    side.SetSideArc(cone,
                    qnvUnitCircleSegment::FromDirections(qnvSegment::Vector2d(0.7071068f, 0.7071068f),
                                                         qnvSegment::Vector2d(0.7071068f, -0.7071068f)));
    ASSERT_FALSE(side.HasEmptyRange());
    int rows = 0, kept = 0;
    for (int j = 0; j < 64; ++j)
    {
        if (!side.CoversRow(j))
            continue;
        ++rows;
        const float y = static_cast<float>(sitest::NailY(grid, j));
        qnvColumnIntervals plain, inverse;
        plain.intervals = {{-1, 63}};
        inverse.intervals = {{-1, 63}};
        side.ClipRow(plain, y, j, false);
        side.ClipRowInverted(inverse, y, j, false);
        EXPECT_FALSE(side.inverted);
        const auto has = [](const qnvColumnIntervals& c, int i)
        {
            for (const qnvColumnInterval& v : c.intervals)
                if (v.first < i && i <= v.last)
                    return true;
            return false;
        };
        for (int i = 0; i < 64; ++i)
        {
            kept += has(plain, i);
            EXPECT_NE(has(plain, i), has(inverse, i)) << "row " << j << " column " << i;
        }
    }
    EXPECT_GT(rows, 5);
    EXPECT_GT(kept, 5);
}

// Three arcs of more than a half turn each split into three pieces: every
// piece gets a side of its own and a collection of its own.
TEST(ConeSideProjection, EveryPieceOfSplitArcsGetsItsOwnSide)
{
    const qnvSweepGrid grid = sitest::MakeGrid(64, 64, 0.25f, -8.0f, 1, 0, 1e-5f, 1e-5f);
    qnvCone cone(1.0f, 3.0f, 4.0f);
    cone.SetPosition(Point(0.0f, 0.0f, 0.0f), qnvUnitVectorDirections(Point(0.0f, 0.0f, 1.0f)));
    qnvConeSideProjection projection(&grid);
    projection.Reset();
    using V = qnvSegment::Vector2d;
    // Clockwise from just left of +y over -y to just right of +y: pieces on
    // both sides of the local y axis and a sliver back across +y.
    qnvUnitCircleSegment arc =
        qnvUnitCircleSegment::FromDirectionsOrFull(V(-0.1f, 0.995f), V(-0.2f, 0.98f), false);
    for (int k = 0; k < 3; ++k)
        projection.Project(cone, arc, projection.sides[k]);
    int busy = 0;
    for (int i = 0; i < qnvConeSideProjection::kSides; ++i)
    {
        qnvSegmentCollection& c = projection.GetCollection(i);
        if (!projection.sides[i].HasEmptyRange())
        {
            ++busy;
            ASSERT_EQ(c.segments.size(), 1u);
            EXPECT_EQ(c.segments[0], &projection.sides[i]);
        }
    }
    EXPECT_EQ(busy, 9);
}

// The sweep projection drops a second arc of the small end's cap with a
// warning. This search over random axes and moves looks for it; none has
// been found, so the warning stays.
TEST(ConeSweepProjection, SearchForASecondBottomCapArc)
{
    const qnvSweepGrid grid = sitest::MakeGrid(64, 64, 0.25f, -8.0f, 1, 0, 1e-5f, 1e-5f);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int general = 0;
    for (bool narrowing : {false, true})
    {
        qnvCone cone(narrowing ? 3.0f : 1.0f, narrowing ? 1.0f : 3.0f, 4.0f);
        qnvConeSweepProjection projection(&grid, 1.0f, 3.0f);
        for (int n = 0; n < 4000; ++n)
        {
            const Point o(u(random), u(random), u(random));
            const Point m(u(random), u(random), u(random));
            if (o.GetLength() < 0.1f || m.GetLength() < 0.1f)
                continue;
            const Point axis = o * (1.0f / o.GetLength());
            cone.SetPosition(Point(0.0f, 0.0f, 0.0f), qnvUnitVectorDirections(axis));
            const qnvSweepDirections d = Directions(m, axis);
            general += !d.isParallel && !d.isPerpendicular;
            projection.Compute(cone, d);
        }
        EXPECT_EQ(projection.secondCapArcs, 0);
    }
    EXPECT_GT(general, 7000);
}

TEST(ConeSweepProjection, GettersAreEmptyBeforeTheFirstComputeAndAlongTheAxis)
{
    const qnvSweepGrid grid = sitest::MakeGrid(64, 64, 0.25f, -8.0f, 1, 0, 1e-5f, 1e-5f);
    qnvConeSweepProjection projection(&grid, 1.0f, 3.0f);
    EXPECT_TRUE(projection.GetLargeEndCollection1().segments.empty());
    EXPECT_TRUE(projection.GetFirstSilhouetteCollection().segments.empty());
    EXPECT_TRUE(projection.GetFirstEndCollection().segments.empty());
    qnvCone cone(1.0f, 3.0f, 4.0f);
    const Point o = Unit(0.4f, 0.2f, 0.9f);
    cone.SetPosition(Point(0.0f, 0.0f, 0.0f), qnvUnitVectorDirections(o));
    projection.Compute(cone, Directions(o * 3.0f, o));
    EXPECT_TRUE(projection.GetFirstSilhouetteCollection().segments.empty());
    EXPECT_TRUE(projection.GetSecondSilhouetteCollection().segments.empty());
    EXPECT_TRUE(projection.GetLargeEndCollection2().segments.empty());
    EXPECT_TRUE(projection.GetFirstEndCollection().segments.empty());
    EXPECT_FALSE(projection.GetLargeEndCollection1().segments.empty());
}
} // namespace
} // namespace cone_outline_test
