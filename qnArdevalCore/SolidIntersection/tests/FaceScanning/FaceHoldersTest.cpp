/*
 * Checks the holders that project solid faces onto the nail grid as outline segments: rings,
 * discs, triangles, parallelograms, swept lines and arcs. A test fills a holder with one of its
 * Set methods, gathers its segments into a collection and scans that collection against a region
 * computed separately in double precision. The fill must come first, because the gathered
 * collection lists pointers to segments owned by the holder. Faces that give no area must yield a
 * collection with an empty row range. The last tests cover gather order, copying and the absence
 * of allocations once the buffers have grown.
 */
#include "FaceScanning/OutlineCases.h"

#include <testsupport/AllocationCounting.h>

#include "SolidIntersection/FaceScanning/qnvDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvHalfSphereSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptFaceSegments.h"
#include "SolidIntersection/FaceScanning/qnvTriangleSegments.h"

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace face_holders_test
{
using namespace sitest;
using namespace Ardeval::SI::FaceScanning;
using Ardeval::qnvSolidPosition;
using Ardeval::qnvSweepGrid;
using sioracle::P3;
using V = cadcam::qnTPoint2d<float>;

namespace
{
const qnvSweepGrid& Grid()
{
    // The holders below are given the address of this grid, so it has to be a reference to a
    // lasting object and not a copy.
    return OutlineGrid();
}

constexpr double kBand = kOutlineBand;
const P3 kCentre = kOutlineCentre;

qnvSolidPosition Position(const P3& point, const P3& orientation)
{
    return qnvSolidPosition(ToPoint(point), UnitRecord(orientation));
}

// With a unit b, s is the distance walked from a along b; the default of 1 gives a plain vector
// sum.
P3 Add(const P3& a, const P3& b, double s = 1.0)
{
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}

// Dropping z gives the face as the vertical nails see it. The corners must be passed in order
// around the face, or the polygon crosses itself.
sioracle::ConvexPolygon Quad(const P3& a, const P3& b, const P3& c, const P3& d)
{
    return {{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}}};
}

template <class Region> sioracle::Region Of(const Region& r)
{
    // The region is captured by value, so callers may pass a temporary that is gone before the
    // scan calls the function.
    return [r](double x, double y) { return r.Contains(x, y); };
}

// Scans by rows, then transposes and scans by columns against the same region, so both sweep
// directions must give the same face. The collection is left transposed on return.
void ExpectScans(qnvSegmentCollection& collection, const sioracle::Region& region, bool expectEmpty)
{
    ExpectOutline(collection, Grid(), false, region, kBand, expectEmpty);
    collection.Transpose();
    ExpectOutline(collection, Grid(), true, region, kBand, expectEmpty);
}
} // namespace

TEST(RingSegments, HalfRingBelowTheCentre)
{
    const std::vector<std::pair<const char*, P3>> orientations = {{"tilted up", Unit(0.3, 0.2, 1)},
                                                                  {"tilted down", Unit(0.3, 0.2, -1)},
                                                                  {"steep", Unit(0.9, -0.4, 0.3)},
                                                                  {"steep down", Unit(-0.9, -0.4, -0.3)}};
    // An inner radius of 0 turns the ring into a half disc, where the inner arc shrinks to the
    // centre point.
    for (const double inner : {0.0, 1.2})
        for (const auto& o : orientations)
        {
            SCOPED_TRACE(std::string(o.first) + (inner > 0 ? ", ring" : ", half disc"));
            qnvRingSegments ring(&Grid(), 3.0f, static_cast<float>(inner));
            ring.Set(Position(kCentre, o.second));
            EXPECT_FALSE(ring.isEmpty);
            const sioracle::LowerHalfRing region{kCentre, o.second, inner, 3.0};
            ExpectScans(ring.GetCollection(), Of(region), false);
        }
    // A level ring: the half on +y, by convention.
    qnvRingSegments ring(&Grid(), 3.0f, 1.0f);
    // With a vertical axis the ring's points share one height, so no half is lower and the tilt
    // cannot choose one. The lambda below therefore cuts the oracle's region at the centre's y,
    // pinning the half that Set has to pick.
    ring.Set(Position(kCentre, {0, 0, 1}));
    const sioracle::LowerHalfRing all{kCentre, {0, 0, 1}, 1.0, 3.0};
    ExpectScans(
        ring.GetCollection(), [&all](double x, double y) { return all.Contains(x, y) && y >= kCentre.y; },
        false);
}

// Sweeps a profile line, given as (radius, height) points about the axis, along a move and expects
// the parallelogram between its two positions. The side flag picks left or right of the move as
// seen from above.
TEST(SweptProfileLineSegments, ParallelogramAndPlane)
{
    const V start(1.0f, 0.0f), end(3.0f, 0.5f); // (radius, height)
    const std::vector<std::pair<P3, P3>> cases = {
        {Unit(0.2, 0.1, 1), {4, 1, 0}}, {Unit(0.2, 0.1, 1), {-1, 3, 1}}, {Unit(0.5, -0.3, 1), {2, -2, -1}}};
    for (const auto& c : cases)
        for (const bool side : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "move " << c.second.x << "," << c.second.y << "," << c.second.z
                                            << (side ? " left" : " right"));
            qnvSweptProfileLineSegments line(&Grid(), start, end);
            line.Set(Position(kCentre, c.first), Directions(c.second, c.first), side);
            ASSERT_FALSE(line.isEmpty);
            const double len = std::hypot(c.second.x, c.second.y);
            // The radial direction is the horizontal part of the move turned a quarter turn, and
            // it stays horizontal when the axis is tilted. For the move (4, 1, 0) the length is
            // about 4.12 and the left side gives about (-0.24, 0.97, 0).
            const P3 radial = side ? P3{-c.second.y / len, c.second.x / len, 0}
                                   : P3{c.second.y / len, -c.second.x / len, 0};
            // Height is measured along the axis and radius along the radial direction: the start
            // is 1 out at height 0, the end 3 out at height 0.5.
            const P3 q0 = Add(Add(kCentre, c.first, start.y), radial, start.x);
            const P3 q1 = Add(Add(kCentre, c.first, end.y), radial, end.x);
            ExpectScans(line.GetCollection(), Of(Quad(q0, q1, Add(q1, c.second), Add(q0, c.second))), false);
            // The plane through q0 containing the profile line, its normal turned by the side.
            const P3 n = sioracle::Normalized(sioracle::Cross(c.first, sioracle::Sub(q1, q0)));
            // The cross product changes direction with the side, and the sign undoes that, so the
            // normal points back against the move on both sides. With an upright axis and a move
            // along +x, left gives (-1, 0, 0) directly, and right gives (1, 0, 0) times -1.
            const double sign = side ? 1.0 : -1.0;
            EXPECT_NEAR(sign * n.x, line.plane.orientation.x, 1e-5);
            EXPECT_NEAR(sign * n.y, line.plane.orientation.y, 1e-5);
            EXPECT_NEAR(sign * n.z, line.plane.orientation.z, 1e-5);
            EXPECT_NEAR(q0.x, line.plane.position.x, 1e-5);
        }
    qnvSweptProfileLineSegments line(&Grid(), start, end);
    // This valid fill puts an outline into the holder first; without it the emptiness checks after
    // the vertical move would also pass on a holder that had merely never been filled.
    line.Set(Position(kCentre, Unit(0.2, 0.1, 1)), Directions({4, 1, 0}, Unit(0.2, 0.1, 1)), true);
    // A vertical move leaves it empty, the previous outline not gathered.
    line.Set(Position(kCentre, Unit(0.2, 0.1, 1)), Directions({0, 0, 2}, Unit(0.2, 0.1, 1)), true);
    EXPECT_TRUE(line.isEmpty);
    EXPECT_TRUE(line.GetCollection().segments.empty());
    // A profile line along the axis has no plane across the move.
    qnvSweptProfileLineSegments axial(&Grid(), V(1.0f, 0.0f), V(1.0f, 2.0f));
    // Both profile points have radius 1, so the line between them is parallel to the axis and
    // their cross product, which would be the plane's normal, is zero. Set reports this by
    // throwing, unlike the vertical move, which just leaves the holder empty.
    EXPECT_THROW(axial.Set(Position(kCentre, {0, 0, 1}), Directions({4, 1, 0}, {0, 0, 1}), true),
                 qncadcamException);
}

// A line parallel to the axis, at distance r from it on the underside, is swept along the move.
// The expected corners are the touching point, then that point shifted by the move, by both
// vectors and by the axis vector.
TEST(SweptSideLineSegments, ParallelogramBelowTheAxis)
{
    const float r = 1.5f;
    const std::vector<std::pair<P3, P3>> cases = {{{1, 0.5, 3}, {4, 1, 0}},
                                                  {{1, 0.5, 3}, {-2, 3, 1}},
                                                  {{-2, 1, 2}, {1, 1, -2}},
                                                  {{3, 0, 0}, {0, 4, 1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "axis " << c.first.x << "," << c.first.y << "," << c.first.z);
        const P3 o = sioracle::Normalized(c.first);
        qnvSweptSideLineSegments side(&Grid());
        side.Set(ToPoint(kCentre), VectorRecord(c.first), Directions(c.second, o), r);
        ASSERT_FALSE(side.isEmpty);
        // The swept line lies where the surface normal is perpendicular to both move and axis. Two
        // opposite normals qualify, and the one with negative z is the lower side. For the axis
        // (3, 0, 0) and move (0, 4, 1) it is about (0, 0.24, -0.97), so with r = 1.5 the line
        // starts about 1.46 below the centre.
        P3 n = sioracle::Cross(sioracle::Normalized(c.second), o);
        if (!(n.z < 0))
            n = {-n.x, -n.y, -n.z};
        const P3 offset = Add({0, 0, 0}, sioracle::Normalized(n), r);
        const P3 a = Add(kCentre, offset);
        ExpectScans(side.GetCollection(),
                    Of(Quad(a, Add(a, c.second), Add(Add(a, c.second), c.first), Add(a, c.first))), false);
        EXPECT_LE(side.parallelogram.planeNormal.z, 0.0f);
        EXPECT_NEAR(a.z, side.parallelogram.planePoint.z, 1e-5);
    }
    qnvSweptSideLineSegments side(&Grid());
    // The move equals the axis vector here, so their cross product is zero and there is no side
    // line to sweep.
    side.Set(ToPoint(kCentre), VectorRecord({1, 0.5, 3}), Directions({1, 0.5, 3}, Unit(1, 0.5, 3)), r);
    EXPECT_TRUE(side.parallelogram.isEmpty);
    EXPECT_TRUE(side.GetCollection().segments.empty());
}

TEST(ParallelogramSegments, CornersOrderAndGatherOrder)
{
    qnvParallelogramSegments quad(&Grid());
    EXPECT_TRUE(quad.isEmpty);
    // Either turning sense of the corners gives the same face.
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed ? "counter-clockwise" : "clockwise");
        const V a(-2, -1), b(-2, 3), c(3, 4), d(3, 0);
        if (reversed)
            quad.SetCorners(d, c, b, a);
        else
            quad.SetCorners(a, b, c, d);
        ASSERT_FALSE(quad.isEmpty);
        qnvSegmentCollection collection;
        quad.GetCollection(collection);
        ASSERT_EQ(4u, collection.segments.size());
        // A-B, B-C, D-A, C-D.
        EXPECT_EQ(&quad.edges[0], collection.segments[0]);
        // The gather order differs from the index order in the last two places: D-A, stored as
        // edge 3, comes before C-D, stored as edge 2.
        EXPECT_EQ(&quad.edges[1], collection.segments[1]);
        EXPECT_EQ(&quad.edges[3], collection.segments[2]);
        EXPECT_EQ(&quad.edges[2], collection.segments[3]);
        ExpectScans(collection, Of(sioracle::ConvexPolygon{{{-2, -1}, {-2, 3}, {3, 4}, {3, 0}}}), false);
    }
    // Degenerate: an edge at B far shorter than the corners' size.
    quad.SetCorners(V(100, 100), V(100, 100.00001f), V(103, 104), V(103, 103));
    // Neighbouring floats near 100 are about 7.6e-6 apart, so B lies a single step above A. That
    // edge is less than a ten-millionth of the corner coordinates, too short to give a usable
    // direction.
    EXPECT_TRUE(quad.isEmpty);
    qnvSegmentCollection collection;
    quad.GetCollection(collection);
    EXPECT_TRUE(collection.segments.empty());
    // A plane facing up is not a lower face.
    quad.SetIfFacingDown(V(0, 0), V(0, 1), V(1, 1), V(1, 0), Point(0, 0, 0), Point(0, 0, 1));
    EXPECT_TRUE(quad.isEmpty);
    // The last two arguments are a point of the plane and its normal. The normal need not have
    // unit length; its negative z makes this a lower face, and the point is kept for later use.
    quad.SetIfFacingDown(V(0, 0), V(0, 1), V(1, 1), V(1, 0), Point(1, 2, 3), Point(0, 0.5f, -1));
    EXPECT_FALSE(quad.isEmpty);
    EXPECT_EQ(Point(1, 2, 3), quad.planePoint);
    // A plane face no wider than the grid's larger margin (0.003 here) is a
    // sliver in a plane nearly parallel to the nails: not scanned.
    struct Sliver
    {
        V a, b, c, d;
        bool empty;
    };
    // The width counts across the long edges. In the slanted rows the short edge (0.0006, -0.0024)
    // is about 0.0025 long and is rejected, while (0.001, -0.004) is about 0.0041 long and is
    // kept. A bounding box, about 4 by 1 in both, could not tell them apart.
    const Sliver slivers[] = {{V(0, 0), V(0, 4), V(0.0025f, 4), V(0.0025f, 0), true},
                              {V(0, 0), V(0, 4), V(0.0035f, 4), V(0.0035f, 0), false},
                              {V(1, 1), V(5, 2), V(5.0006f, 1.9976f), V(1.0006f, 0.9976f), true},
                              {V(1, 1), V(5, 2), V(5.001f, 1.996f), V(1.001f, 0.996f), false}};
    for (const Sliver& c : slivers)
    {
        SCOPED_TRACE(testing::Message() << "corner " << c.c.x << "," << c.c.y);
        // The normal points down by a tiny amount, so the face passes the facing rule and the
        // width alone decides the result.
        quad.SetIfFacingDown(c.a, c.b, c.c, c.d, Point(1, 2, 3), Point(0.9f, 0.0f, -0.001f));
        EXPECT_EQ(c.empty, quad.isEmpty);
    }
}

TEST(DiscSegments, ProjectedDiscAndLeadingRules)
{
    const std::vector<P3> orientations = {Unit(0.3, 0.2, 1), Unit(-0.9, 0.4, 0.2), {0, 0, 1}};
    for (const P3& o : orientations)
    {
        qnvDiscSegments disc(&Grid(), 2.5f);
        disc.SetDisc(Position(kCentre, o));
        EXPECT_FALSE(disc.isEmpty);
        ExpectScans(disc.GetCollection(), Of(sioracle::ProjectedDisc{kCentre, o, 2.5}), false);
    }
    qnvDiscSegments disc(&Grid(), 2.5f);
    const P3 up = Unit(0.3, 0.2, 1);
    const Ardeval::qnvSweepDirections across = Directions(sioracle::Cross(up, {0, 1, 0}), up);
    // The cross product is perpendicular to the axis only up to rounding. If it were not
    // classified as such, the cases below would test the sign of the move instead of the accept
    // flag.
    ASSERT_TRUE(across.isPerpendicular);
    const Ardeval::qnvSweepDirections along = Directions({1, 1, 2}, up);
    const Ardeval::qnvSweepDirections against = Directions({-1, -1, -2}, up);
    struct Case
    {
        const char* name;
        std::function<void()> fill;
        bool empty;
    };
    // The flag matters just for a perpendicular move: a move along the axis keeps the disc even
    // with false, and a move against it drops the disc even with true. With two moves both must
    // agree, so "both leading" passes although the flag for the move along the axis is false.
    const Case cases[] = {
        {"move along the axis", [&] { disc.SetDiscIfLeading(Position(kCentre, up), along, false); }, false},
        {"move against the axis", [&] { disc.SetDiscIfLeading(Position(kCentre, up), against, true); }, true},
        {"perpendicular, accepted", [&] { disc.SetDiscIfLeading(Position(kCentre, up), across, true); },
         false},
        {"perpendicular, refused", [&] { disc.SetDiscIfLeading(Position(kCentre, up), across, false); },
         true},
        {"both leading", [&] { disc.SetDiscIfLeading(Position(kCentre, up), along, across, false, true); },
         false},
        {"one refused", [&] { disc.SetDiscIfLeading(Position(kCentre, up), along, across, true, false); },
         true},
        {"one against", [&] { disc.SetDiscIfLeading(Position(kCentre, up), against, along, true, true); },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A full disc is set first, so a refusing call has to clear it actively and cannot pass on
        // leftover emptiness.
        disc.SetDisc(Position(kCentre, up));
        c.fill();
        EXPECT_EQ(c.empty, disc.isEmpty);
        EXPECT_EQ(c.empty, disc.GetCollection().IsEmpty());
        // Emptiness is a matter of the row range and not of the list: the disc's segment stays
        // listed even when the disc is refused.
        EXPECT_EQ(1u, disc.collection.segments.size());
    }
}

TEST(TriangleSegments, TriangleOutlineAndCopies)
{
    qnvTriangleSegments triangle(&Grid());
    // The three edges are listed even before a triangle is set; the empty row range is what keeps
    // them out of a scan.
    ASSERT_EQ(3u, triangle.GetCollection().segments.size());
    EXPECT_TRUE(triangle.collection.IsEmpty());
    const Point a(-3, -2, 1), b(4, -1, 0), c(0, 5, 2);
    triangle.SetTriangle(a, b, c, UnitRecord({0, 0, 1}));
    ASSERT_FALSE(triangle.isEmpty);
    ExpectOutline(triangle.GetCollection(), Grid(), false,
                  Of(sioracle::ConvexPolygon{{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}}), kBand, false);
    // Swapping two corners gives the same directed edges.
    qnvTriangleSegments swapped(&Grid());
    swapped.SetTriangle(b, a, c, UnitRecord({0, 0, 1}));
    for (int i = 0; i < 3; ++i)
    {
        bool found = false;
        // The order of the edges may differ after the swap, so a match is searched among the
        // three. Comparing faceBegins as well checks that the side on which the face lies comes
        // from the geometry and not from the corner order.
        for (int k = 0; k < 3; ++k)
            found = found || (triangle.edges[i].lower == swapped.edges[k].lower &&
                              triangle.edges[i].upper == swapped.edges[k].upper &&
                              triangle.edges[i].faceBegins == swapped.edges[k].faceBegins);
        EXPECT_TRUE(found) << "edge " << i;
    }
    // A copy lists its own edges and waits for its next triangle.
    const qnvTriangleSegments copy(triangle);
    ASSERT_EQ(3u, copy.collection.segments.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(&copy.edges[i], copy.collection.segments[i]);
    EXPECT_TRUE(copy.collection.IsEmpty());
    EXPECT_EQ(triangle.edges[1].lower, copy.edges[1].lower);
}

// Fills that give no face: their collections have the empty range.
TEST(SegmentBuilders, EmptyFacesGiveEmptyCollections)
{
    // The holders live outside the cases because the lambdas capture them by reference and return
    // references to their collections, which are read after the lambda has finished.
    qnvTriangleSegments triangle(&Grid());
    qnvDiscSegments disc(&Grid(), 2.0f);
    qnvSweptDiscSegments swept(&Grid(), 2.0f);
    qnvSweptGreatCircleSegments circle(&Grid(), 2.0f);
    qnvRingSegments ring(&Grid(), 2.0f, 1.0f);
    qnvRingSegments noRing(&Grid(), 0.0f, 0.0f);
    qnvSweptProfileLineSegments profile(&Grid(), V(1, 0), V(2, 1));
    const P3 up = Unit(0.3, 0.2, 1);
    struct Case
    {
        const char* name;
        std::function<qnvSegmentCollection&()> fill;
    };
    const Case cases[] = {
        {"collinear triangle",
         [&]() -> qnvSegmentCollection&
         {
             // The third corner is a quarter of the way to the second: (1, 0.25) is (4, 1) / 4,
             // exact in float, so the area is exactly zero.
             triangle.SetTriangle(Point(0, 0, 0), Point(4, 1, 0), Point(1, 0.25f, 0), UnitRecord({0, 0, 1}));
             return triangle.GetCollection();
         }},
        {"triangle facing sideways",
         [&]() -> qnvSegmentCollection&
         {
             // The corners span a real area in x and y, but the given normal has a z of about
             // 1e-6. That is positive, yet so small that the face counts as parallel to the nails.
             triangle.SetTriangle(Point(0, 0, 0), Point(4, 1, 0), Point(0, 3, 0),
                                  UnitRecord(Unit(1, 0, 1e-6)));
             return triangle.GetCollection();
         }},
        {"disc facing down",
         [&]() -> qnvSegmentCollection&
         {
             disc.SetDisc(Position(kCentre, {0.3, 0.2, -1}));
             return disc.GetCollection();
         }},
        {"disc seen edge-on",
         [&]() -> qnvSegmentCollection&
         {
             disc.SetDisc(Position(kCentre, {1, 0, 0}));
             return disc.GetCollection();
         }},
        {"mantle of a vertical cylinder",
         [&]() -> qnvSegmentCollection&
         {
             swept.SetStatic(ToPoint(kCentre), VectorRecord({0, 0, 4}));
             return swept.GetCollection();
         }},
        {"mantle moving along its axis with equal offsets",
         [&]() -> qnvSegmentCollection&
         {
             swept.SetSweep(ToPoint(kCentre), VectorRecord({1, 0.5, 3}),
                            Directions({1, 0.5, 3}, Unit(1, 0.5, 3)));
             return swept.GetCollection();
         }},
        {"disc swept along a null move",
         [&]() -> qnvSegmentCollection&
         {
             swept.SetSweepBySupport(ToPoint(kCentre), Directions({0, 0, 0}, up), false);
             return swept.GetCollection();
         }},
        {"great circle, vertical move",
         [&]() -> qnvSegmentCollection&
         {
             circle.Set(ToPoint(kCentre), Directions({0, 0, -3}, up));
             return circle.GetCollection();
         }},
        {"ring with outer radius 0",
         [&]() -> qnvSegmentCollection&
         {
             noRing.Set(Position(kCentre, up));
             return noRing.GetCollection();
         }},
        {"horizontal ring",
         [&]() -> qnvSegmentCollection&
         {
             // It is the axis that is horizontal. The ring itself stands upright, so the nails see
             // it edge-on.
             ring.Set(Position(kCentre, {0, 1, 0}));
             return ring.GetCollection();
         }},
        {"profile line, vertical move",
         [&]() -> qnvSegmentCollection&
         {
             profile.Set(Position(kCentre, up), Directions({0, 0, 2}, up), false);
             return profile.GetCollection();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvSegmentCollection& collection = c.fill();
        // The empty range is pinned to these exact limits: the first row lies above the last, so
        // no row number can fall between them.
        EXPECT_EQ(INT_MAX, collection.firstRow);
        EXPECT_EQ(INT_MIN, collection.lastRow);
        EXPECT_TRUE(ScanOutline(collection, Grid(), false).Count() == 0);
    }

    // EllipsePointsAlong: on a circle, the points at the radius along +-v.
    V plus, minus;
    // On a circle of radius 2 the direction (3, -1), of length about 3.16, gives points at about
    // (1.90, -0.63) and its opposite. The absolute values leave open which of the two is returned
    // as plus.
    EllipsePointsAlong(plus, minus, 2.0f, 2.0f, V(0.6f, 0.8f), V(3.0f, -1.0f));
    const float len = std::sqrt(10.0f);
    EXPECT_NEAR(2.0f * 3.0f / len, std::fabs(plus.x), 1e-5f);
    EXPECT_NEAR(2.0f / len, std::fabs(plus.y), 1e-5f);
    EXPECT_NEAR(0.0f, plus.x * -1.0f - plus.y * 3.0f, 1e-5f) << "along v";
    EXPECT_EQ(-plus, minus);
    // On an ellipse the points lie on it and along v.
    EllipsePointsAlong(plus, minus, 3.0f, 1.0f, V(0.0f, 1.0f), V(1.0f, 1.0f));
    // The semi-axis of 3 lies on x although the direction passed is (0, 1), so that vector is the
    // direction of the second semi-axis. Along (1, 1) both coordinates are about 0.95, as 0.9 / 9
    // + 0.9 = 1.
    EXPECT_NEAR(1.0f, plus.x * plus.x / 9.0f + plus.y * plus.y, 1e-5f);
    EXPECT_NEAR(plus.x, plus.y, 1e-5f);
}

// Gathers list their segments in a fixed order; copies start with empty
// collections and gather their own segments.
TEST(SegmentBuilders, GatherOrdersAndCopies)
{
    const P3 up = Unit(0.3, 0.2, 1);
    qnvSweptDiscSegments swept(&Grid(), 2.0f);
    swept.SetStatic(ToPoint(kCentre), VectorRecord({1.5, 0.5, 4}));
    qnvSegmentCollection& c = swept.GetCollection();
    ASSERT_EQ(4u, c.segments.size());
    EXPECT_EQ(&swept.arcs.firstTrack, c.segments[0]);
    EXPECT_EQ(&swept.arcs.secondTrack, c.segments[1]);
    EXPECT_EQ(&swept.arcs.startArc, c.segments[2]);
    EXPECT_EQ(&swept.arcs.endArc, c.segments[3]);

    qnvRingSegments ring(&Grid(), 3.0f, 1.0f);
    ring.Set(Position(kCentre, up));
    qnvSegmentCollection& rc = ring.GetCollection();
    ASSERT_EQ(4u, rc.segments.size());
    EXPECT_EQ(&ring.innerArc, rc.segments[0]);
    EXPECT_EQ(&ring.outerArc, rc.segments[1]);
    EXPECT_EQ(&ring.firstRadialLine, rc.segments[2]);
    EXPECT_EQ(&ring.secondRadialLine, rc.segments[3]);

    qnvSweptProfileLineSegments profile(&Grid(), V(1, 0), V(3, 0.5f));
    profile.Set(Position(kCentre, up), Directions({4, 1, 0}, up), true);
    qnvSegmentCollection& pc = profile.GetCollection();
    ASSERT_EQ(4u, pc.segments.size());
    // The profile line starts its list with edges 3 and 0, unlike the parallelogram's own gather,
    // which starts with 0 and 1.
    EXPECT_EQ(&profile.parallelogram.edges[3], pc.segments[0]);
    EXPECT_EQ(&profile.parallelogram.edges[0], pc.segments[1]);

    qnvDiscSegments disc(&Grid(), 2.0f);
    disc.SetDisc(Position(kCentre, up));
    // The gather fills the collection before the copy is made; otherwise an empty list in the copy
    // would prove nothing.
    disc.GetCollection();
    qnvHalfSphereSegments sphere(&Grid(), 2.0f);
    sphere.SetSwept(ToPoint(kCentre), UnitRecord(up), UnitRecord(Unit(-1, 2, 0)));
    sphere.CollectSegments();
    qnvSweptGreatCircleSegments circle(&Grid(), 2.0f);
    circle.Set(ToPoint(kCentre), Directions({4, 1, 0}, up));
    circle.GetCollection();

    // Copies right after a gather: empty collections, segments copied.
    qnvSweptDiscSegments sweptCopy(swept);
    qnvRingSegments ringCopy(ring);
    qnvSweptProfileLineSegments profileCopy(profile);
    qnvDiscSegments discCopy(disc);
    qnvHalfSphereSegments sphereCopy(sphere);
    qnvSweptGreatCircleSegments circleCopy(circle);
    EXPECT_TRUE(sweptCopy.collection.segments.empty() && sweptCopy.collection.IsEmpty());
    EXPECT_TRUE(ringCopy.collection.segments.empty() && ringCopy.collection.IsEmpty());
    EXPECT_TRUE(profileCopy.collection.segments.empty());
    EXPECT_TRUE(discCopy.collection.segments.empty());
    EXPECT_TRUE(sphereCopy.collection.segments.empty());
    EXPECT_TRUE(circleCopy.collection.segments.empty());
    // Dropping the list must not lose the geometry: the segments' own state has to arrive in the
    // copy, so that it can gather without being filled again.
    EXPECT_EQ(swept.arcs.startArc.inverted, sweptCopy.arcs.startArc.inverted);
    EXPECT_EQ(ring.innerArc.inverted, ringCopy.innerArc.inverted);
    EXPECT_EQ(profile.plane.position, profileCopy.plane.position);
    EXPECT_EQ(sphere.capIsLine[0], sphereCopy.capIsLine[0]);

    // A fresh gather through a copy gives the same nails, through its own segments.
    const auto same = [](qnvSegmentCollection& a, qnvSegmentCollection& b)
    {
        // Equal sizes are asserted first because the loop below indexes both lists by the size of
        // the first.
        ASSERT_EQ(a.segments.size(), b.segments.size());
        EXPECT_EQ(a.firstRow, b.firstRow);
        EXPECT_EQ(a.lastRow, b.lastRow);
        for (std::size_t i = 0; i < a.segments.size(); ++i)
            EXPECT_NE(a.segments[i], b.segments[i]);
        const NailSet na = ScanOutline(a, Grid(), false), nb = ScanOutline(b, Grid(), false);
        EXPECT_EQ(na.kept, nb.kept);
        // Two empty sets would also compare equal, so at least one nail has to be kept for the
        // comparison to mean anything.
        EXPECT_GT(na.Count(), 0);
    };
    same(swept.GetCollection(), sweptCopy.GetCollection());
    same(ring.GetCollection(), ringCopy.GetCollection());
    same(profile.GetCollection(), profileCopy.GetCollection());
    same(disc.GetCollection(), discCopy.GetCollection());
    same(sphere.CollectSegments(), sphereCopy.CollectSegments());
    same(circle.GetCollection(), circleCopy.GetCollection());
}

// Once the collections have grown, refilling allocates nothing.
TEST(SegmentBuilders, FillsAllocateNothingAfterWarmUp)
{
    qnvSweptDiscSegments swept(&Grid(), 2.0f);
    qnvHalfSphereSegments sphere(&Grid(), 2.0f);
    qnvDiscSegments disc(&Grid(), 2.0f);
    qnvRingSegments ring(&Grid(), 3.0f, 1.0f);
    qnvTriangleSegments triangle(&Grid());
    qnvColumnIntervals row;
    const P3 up = Unit(0.3, 0.2, 1);
    // One round of fill, gather and row clipping. The move turns with k from (4, 1, 0) at 0 to (1,
    // 4, 1.5) at 3, and the support flag alternates, so the refills are not mere repeats.
    const auto fill = [&](int k)
    {
        const P3 move{4.0 - k, 1.0 + k, 0.5 * k};
        swept.SetSweepBySupport(ToPoint(kCentre), Directions(move, up), k % 2 == 0);
        swept.GetCollection();
        sphere.SetSwept(ToPoint(kCentre), UnitRecord(up), UnitRecord(Unit(move.x, move.y, move.z)),
                        UnitRecord(Unit(-1, 2, -0.5)));
        sphere.CollectSegments();
        disc.SetDisc(Position(kCentre, up));
        disc.GetCollection();
        ring.Set(Position(kCentre, up));
        qnvSegmentCollection& c = ring.GetCollection();
        triangle.SetTriangle(Point(0, 0, 0), Point(4, 1, 0), Point(0, 3 + k, 0), UnitRecord({0, 0, 1}));
        // The range excludes firstRow and includes lastRow, hence the start one row further.
        for (int r = c.firstRow + 1; r <= c.lastRow; ++r)
        {
            row.Reset();
            for (qnvSegment* s : c.segments)
                if (s->CoversRow(r))
                    s->ClipRow(row, Grid().rowAxis.GetRowCoordinate(r), r, false);
        }
    };
    // The row's buffer is sized up front, so the count below concerns the holders and not the
    // growth of this helper.
    row.intervals.reserve(8);
    // Two warm-up rounds take both values of the alternating flag; the moves for 2 and 3 are then
    // new and must fit the capacity already reached.
    fill(0);
    fill(1);
    testsupport::AllocationCounter counter;
    for (int k = 0; k < 4; ++k)
        fill(k);
    EXPECT_EQ(0u, counter.Count());
    // The counter sees a growing vector.
    std::vector<int> grown(1);
    grown.push_back(2);
    // Creating the vector is one allocation and growing it past its single element is the second.
    // Without this check, a counter that records nothing would let the zero above pass.
    EXPECT_EQ(2u, counter.Count());
}
} // namespace face_holders_test
