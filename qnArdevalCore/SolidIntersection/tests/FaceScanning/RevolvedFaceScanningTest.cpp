/*
 * Scans conical, cylindrical and flat faces of revolved profiles into a small dexel field and
 * compares the nails that come out with analytic geometry from the oracles. A scanning test builds
 * its own Grid, runs scans into the grid's field and then reads back the pending nails. Single
 * faces are checked for coverage, height and normal; a closed profile is checked for both ends of
 * the body on each nail. The last tests look at a face's outline and at the filling of a span of
 * rows between two edges. Heights are real z, while the plane handed to the span filler is
 * mirrored.
 */
#include "FaceScanning/CurveTestSupport.h"
#include "Oracles/RevolvedFaceOracle.h"
#include "Oracles/RevolvedProfileOracle.h"

#include "SolidIntersection/FaceScanning/internal/qnvRevolvedFaceSpans.h"
#include "SolidIntersection/FaceScanning/qnvRevolvedFaceScanning.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"
#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace revolved_face_scanning_test
{
namespace
{
using namespace Ardeval;
using Field = SI::qnvIntermediateDexelField;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Point = cadcam::qnTPoint3d<float>;
constexpr double kPi = 3.14159265358979323846;

struct Grid
{
    // field is built from surface and geometry, so both are filled in first. The axis spans (count
    // - 1) * spacing: 90 nodes 0.1 apart from -4.5 end at 4.4. Being declared last, field is also
    // destroyed before them.
    Grid(int count_, float spacing_, float origin_) : count(count_), spacing(spacing_), origin(origin_)
    {
        const Scaling axis(count, spacing, float(count - 1) * spacing, origin);
        surface.Initialize(axis, axis, -20.0f, 20.0f);
        surface.SetAllToDefault(-20.0f, 20.0f);
        geometry.xScaling = axis;
        geometry.yScaling = qnvFieldCoordinateInterleavedScaling<Scaling>(axis, FieldInterleaving(1, 0));
        field = std::make_unique<Field>(surface, nullptr, geometry);
    }
    // Upper end per cell (column, row).
    std::map<std::pair<int, int>, float> Highs() const
    {
        std::map<std::pair<int, int>, float> highs;
        // Pending nails without an upper end are left out, so a missing key means that no upper
        // end was set.
        for (const Field::BufferedNail* n = field->GetPendingHead(); n != nullptr; n = n->next)
            if (n->highSet)
                highs[{n->i, n->j}] = n->high;
        return highs;
    }
    // Both axes use the same scaling, so callers also use this for the y of a row.
    double X(int j) const { return origin + double(j) * spacing; }

    int count;
    float spacing, origin;
    qnvListSurface surface{qnvCoordinateSelector(2u)};
    Field::Geometry geometry;
    std::unique_ptr<Field> field;
};

Point Axis(double tiltDegrees, double azimuthDegrees)
{
    const double t = tiltDegrees * kPi / 180.0, a = azimuthDegrees * kPi / 180.0;
    return Point(float(std::sin(t) * std::cos(a)), float(std::sin(t) * std::sin(a)), float(std::cos(t)));
}

struct FaceCase
{
    const char* name;
    double tilt, azimuth;
    // x is the distance along the axis from the tip and y the radius there.
    qnvProfilePoint p0, p1;
};

// Whether the whole side of a cone or cylinder faces up (the normals of
// the generators sampled around the axis): seen from above, its outline is
// the ring between the end circles.
bool SideFacesUpAllRound(const sioracle::RevolvedFace& face)
{
    // A flat annulus has no side between two end circles, so the question doesn't arise; the
    // caller has its own coverage rule for annuli.
    if (face.x0 == face.x1)
        return false;
    const double* a = face.axis;
    // Two unit vectors across the axis: axis x (0, 1, 0), or x for an axis along y.
    double e1[3] = {-a[2], 0.0, a[0]};
    const double l1 = std::hypot(e1[0], e1[2]);
    if (l1 < 1e-6)
    {
        e1[0] = 1.0;
        e1[2] = 0.0;
    }
    else
    {
        e1[0] /= l1;
        e1[2] /= l1;
    }
    const double e2[3] = {a[1] * e1[2] - a[2] * e1[1], a[2] * e1[0] - a[0] * e1[2],
                          a[0] * e1[1] - a[1] * e1[0]};
    // The normal is constant along a generator, so one ring halfway along the side stands for all
    // of it.
    const double s = 0.5 * (face.x0 + face.x1), r = 0.5 * (face.r0 + face.r1);
    for (int k = 0; k < 64; ++k)
    {
        const double phi = 2.0 * kPi * k / 64.0;
        double q[3];
        for (int i = 0; i < 3; ++i)
            q[i] = face.point[i] + s * a[i] + r * (std::cos(phi) * e1[i] + std::sin(phi) * e2[i]);
        double n[3];
        face.OutwardNormal(q[0], q[1], q[2], n);
        // Nearly vertical walls are refused as well, and the negated comparison also refuses NaN.
        // For "up, narrowing, whole" a unit normal's smallest z is about 0.655 cos 20 - 0.756 sin
        // 20 = 0.36, in degrees, so it passes.
        if (!(n[2] > 1e-3))
            return false;
    }
    return true;
}

// Every nail set lies on the face, at the face's top crossing where that is
// unambiguous; every nail that passes through the side twice (or through an
// annulus) is set. A side seen whole is scanned as the ring between its end
// circles: every nail it crosses is set and none over the end discs. A side
// seen in part is outlined by the seen arc of its small end and the large
// end's arc the other way round the axis (counterclockwise from the second
// end of the seen arc to the first), which takes in the end discs too:
// nails over them carry the unbounded side's height.
void ExpectFaceMatchesTheAnalyticHeights(const FaceCase& c, bool expectScanned = true)
{
    SCOPED_TRACE(c.name);
    Grid grid(90, 0.1f, -4.5f);
    const Point axis = Axis(c.tilt, c.azimuth);
    const Point tip(0.13f, -0.21f, 0.4f);
    ScanRevolvedProfileSegment(qnvSolidPosition(tip, axis), c.p0, c.p1, false, *grid.field, -1);
    const sioracle::RevolvedFace face{
        {tip.x, tip.y, tip.z}, {axis.x, axis.y, axis.z}, c.p0.x, c.p0.y, c.p1.x, c.p1.y};
    const auto highs = grid.Highs();
    // Keeps nails close to the outline out of the verdict, since rounding may put them on either
    // side. Missing nails are judged with 0.06 and stray ones with twice that, 0.12.
    const double margin = 0.06;
    const bool whole = SideFacesUpAllRound(face);
    int covered = 0;
    for (int i = 0; i < grid.count; ++i)
        for (int j = 0; j < grid.count; ++j)
        {
            const double x = grid.X(j), y = grid.X(i);
            const auto it = highs.find({j, i});
            double top = 0.0;
            const bool clean = face.CleanTop(x, y, margin, top);
            if (it == highs.end())
            {
                const bool through = c.p0.x == c.p1.x ? clean
                                     : whole          ? !face.Crossings(x, y, -margin).empty()
                                                      : face.PassesThrough(x, y, margin);
                EXPECT_FALSE(through && expectScanned) << "nail " << j << ", " << i << " not set";
                continue;
            }
            ASSERT_TRUE(expectScanned) << "nail " << j << ", " << i << " set";
            EXPECT_TRUE(!face.Crossings(x, y, 2.0 * margin).empty() ||
                        (!whole && face.CrossesEndDisc(x, y, 2.0 * margin)))
                << "nail " << j << ", " << i << " off the face";
            if (clean)
            {
                ++covered;
                EXPECT_NEAR(it->second, top, 2e-3) << "nail " << j << ", " << i;
                // The upper end's normal points into the tool.
                const float* m = grid.field->GetNode(j, i).highNormal;
                double o[3];
                face.OutwardNormal(x, y, top, o);
                const double len = std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1] + double(m[2]) * m[2]);
                // Dividing by the length allows for a stored normal that isn't of unit length. The
                // bound -0.999 lets the two directions differ from opposite by about 2.6 degrees.
                EXPECT_LT((m[0] * o[0] + m[1] * o[1] + m[2] * o[2]) / len, -0.999)
                    << "normal at " << j << ", " << i;
            }
        }
    // Set nails that are all too near an edge would leave heights and normals untested, so at
    // least one clear nail is required.
    if (!highs.empty())
    {
        EXPECT_GT(covered, 0);
    }
}

TEST(RevolvedFaceScanning, ConeFrustaMatchTheAnalyticSurface)
{
    const FaceCase cases[] = {
        {"widening, tilted", 35, 20, {0.0f, 0.8f}, {1.6f, 2.0f}},
        {"narrowing, tilted", 50, -110, {0.2f, 2.2f}, {1.8f, 0.6f}},
        {"horizontal axis", 90, 30, {0.0f, 0.7f}, {2.0f, 1.9f}},
        {"pointing down", 140, 75, {0.0f, 0.5f}, {1.5f, 1.8f}},
        {"vertical up", 0, 0, {0.0f, 0.5f}, {1.0f, 2.0f}},
        {"vertical down", 180, 0, {0.5f, 2.0f}, {1.5f, 1.0f}},
        {"steep", 15, 200, {0.0f, 0.3f}, {3.0f, 1.2f}},
        // Seen whole from above.
        {"down, whole", 160, 10, {0.0f, 0.5f}, {1.5f, 1.8f}},
        {"up, narrowing, whole", 20, 10, {0.0f, 1.8f}, {1.5f, 0.5f}},
    };
    for (const FaceCase& c : cases)
        ExpectFaceMatchesTheAnalyticHeights(c);
}

TEST(RevolvedFaceScanning, CylindersMatchTheAnalyticSurface)
{
    // The last pair of radii differs by 5e-6, far below the 2e-3 height tolerance, so it passes
    // whether it's scanned as a cone or as a cylinder.
    const FaceCase cases[] = {
        {"tilted", 40, 10, {0.0f, 1.2f}, {2.0f, 1.2f}},
        {"horizontal axis", 90, -60, {0.3f, 1.0f}, {2.5f, 1.0f}},
        {"pointing down", 125, 135, {0.0f, 1.5f}, {1.5f, 1.5f}},
        {"nearly equal radii", 60, 45, {0.0f, 1.0f}, {2.0f, 1.000005f}},
    };
    for (const FaceCase& c : cases)
        ExpectFaceMatchesTheAnalyticHeights(c);
}

TEST(RevolvedFaceScanning, AnnuliAreScannedOnlyWhenTheyFaceTheNails)
{
    // Seen from above the annulus of an upward axis faces up when the radius
    // shrinks along the profile, of a downward axis when it grows.
    const FaceCase facing[] = {
        {"up, shrinking", 30, 40, {1.0f, 2.0f}, {1.0f, 0.5f}},
        {"vertical down, growing", 180, 0, {0.0f, 0.0f}, {0.0f, 1.5f}},
        {"vertical up, shrinking", 0, 0, {1.0f, 2.0f}, {1.0f, 0.5f}},
        {"down, growing", 140, -20, {0.5f, 0.4f}, {0.5f, 2.1f}},
    };
    for (const FaceCase& c : facing)
        ExpectFaceMatchesTheAnalyticHeights(c);
    const FaceCase away[] = {
        {"up, growing", 30, 40, {1.0f, 0.5f}, {1.0f, 2.0f}},
        {"down, shrinking", 140, -20, {0.5f, 2.1f}, {0.5f, 0.4f}},
    };
    // false reverses the expectation: any nail with an upper end is a failure.
    for (const FaceCase& c : away)
        ExpectFaceMatchesTheAnalyticHeights(c, false);
}

TEST(RevolvedFaceScanning, UpperEndNormalsPointIntoTheTool)
{
    // An upward shoulder: the tool lies below it, against the axis.
    Grid grid(40, 0.2f, -4.0f);
    const Point axis = Axis(30, 40);
    ScanRevolvedProfileSegment(qnvSolidPosition(Point(0, 0, 0), axis), {1.0f, 2.0f}, {1.0f, 0.5f}, false,
                               *grid.field, -1);
    int count = 0;
    for (const Field::BufferedNail* n = grid.field->GetPendingHead(); n != nullptr; n = n->next, ++count)
    {
        EXPECT_NEAR(n->highNormal[0], -axis.x, 1e-6f);
        EXPECT_NEAR(n->highNormal[1], -axis.y, 1e-6f);
        EXPECT_NEAR(n->highNormal[2], -axis.z, 1e-6f);
    }
    // Shows that the loop saw some nails; with an empty list every check in it would be skipped.
    EXPECT_GT(count, 0);
}

// A convex profile from the axis out to a cone, a cylinder and a cone, its
// outer boundary running toward larger x, about axes of every slant.
TEST(RevolvedFaceScanning, ClosedProfileBandGivesTheBodysEndsOnEveryNail)
{
    // The first and last segments run between the axis and radius 1.5 or 1.0 at a constant x, so
    // they're the end discs that close the body.
    const std::vector<cadcam::qnTPoint2d<float>> profile = {{-3.0f, 0.0f}, {-3.0f, 1.5f}, {-1.0f, 2.5f},
                                                            {2.0f, 2.5f},  {3.0f, 1.0f},  {3.0f, 0.0f}};
    // Directions with y = 0 put a circle's top and bottom at the centre plus or minus the full
    // radius in y. The pair with y = 0.001 and -0.001 lies just to either side of that case.
    const Point axes[] = {Point(0, 0, 1),        Point(0, 0, -1),
                          Point(1, 0, 0),        Point(0, 1, 0),
                          Point(0.4f, 0.3f, 1),  Point(0.3f, 0.2f, -1),
                          Point(1, 1, 0),        Point(1, 0.4f, 0.3f),
                          Point(0.2f, -1, 0.1f), Point(-0.6f, 0.5f, -0.4f),
                          Point(-1, 0, 1),       Point(-1, 0.001f, 1),
                          Point(-1, -0.001f, 1), Point(1, 0, 1),
                          Point(1, 0, -1),       Point(0, 1, 1),
                          Point(0, -1, -1)};
    for (const Point& direction : axes)
    {
        const Point axis = direction * (1.0f / direction.GetLength());
        SCOPED_TRACE(::testing::Message() << "axis " << axis.x << " " << axis.y << " " << axis.z);
        Grid grid(50, 0.2f, -5.0f);
        const Point centre(0.05f, -0.07f, 0.1f);
        const qnvSolidPosition position(centre, axis);
        // A whole pass over the profile with firstPass true comes before the one with false, and
        // both fill the same field.
        for (const bool firstPass : {true, false})
            for (std::size_t k = 0; k + 1 < profile.size(); ++k)
                ScanRevolvedProfileBand(position, profile[k], profile[k + 1], firstPass, *grid.field);
        std::map<std::pair<int, int>, const Field::BufferedNail*> nodes;
        for (const Field::BufferedNail* n = grid.field->GetPendingHead(); n != nullptr; n = n->next)
            nodes[{n->i, n->j}] = n;

        oracle::RevolvedProfileBody body;
        body.point[0] = centre.x;
        body.point[1] = centre.y;
        body.point[2] = centre.z;
        body.axis[0] = axis.x;
        body.axis[1] = axis.y;
        body.axis[2] = axis.z;
        body.outline = {{-3.0, 1.5}, {-1.0, 2.5}, {2.0, 2.5}, {3.0, 1.0}};
        int bad = 0, both = 0;
        for (int j = 0; j < grid.count; ++j)
            for (int i = 0; i < grid.count; ++i)
            {
                const double through[3] = {grid.X(i), grid.X(j), 0.0};
                // A slightly larger and a slightly smaller body, 0.03 either way, bracket the true
                // answer: a nail's interval has to lie in the first and contain the second. The
                // body reaches at most sqrt(9 + 2.25) = 3.35 from its centre, so z from -4.5 to
                // 4.5 holds all of it.
                const auto outer = body.Crossings(through, 2, -4.5, 4.5, 0.03);
                const auto inner = body.Crossings(through, 2, -4.5, 4.5, -0.03);
                const auto it = nodes.find({i, j});
                const Field::BufferedNail* n = it == nodes.end() ? nullptr : it->second;
                // A nail counts only with both ends; one end alone is accepted where the body may
                // be missed, and fails where the smaller body is hit.
                const bool ends = n != nullptr && n->lowSet && n->highSet;
                both += ends;
                bool ok = true;
                if (outer.empty())
                    ok = !ends;
                else if (ends)
                    ok = n->low >= outer[0].first - 1e-4 && n->high <= outer[0].second + 1e-4 &&
                         (inner.empty() || (n->low <= inner[0].first && n->high >= inner[0].second));
                else
                    ok = inner.empty();
                // The count goes on for every bad nail, but only the first five per axis are
                // printed.
                if (!ok && ++bad <= 5)
                    ADD_FAILURE() << "nail (" << i << ", " << j << ") low " << (n && n->lowSet) << " "
                                  << (n ? n->low : 0.0f) << " high " << (n && n->highSet) << " "
                                  << (n ? n->high : 0.0f) << ", body ["
                                  << (inner.empty() ? 0.0 : inner[0].first) << ", "
                                  << (inner.empty() ? 0.0 : inner[0].second) << "] within ["
                                  << (outer.empty() ? 0.0 : outer[0].first) << ", "
                                  << (outer.empty() ? 0.0 : outer[0].second) << "]";
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(both, 150);
    }
}
TEST(RevolvedFaceScanning, BackwardZeroAndSkippedSegmentsScanNothing)
{
    Grid grid(40, 0.2f, -4.0f);
    const qnvSolidPosition position(Point(0, 0, 0), Axis(30, 0));
    // Backward along the axis (x from 2 to 0), of zero length, then with the skip flag set; all
    // three write to one grid, so one check covers them.
    ScanRevolvedProfileSegment(position, {2.0f, 1.0f}, {0.0f, 2.0f}, false, *grid.field, -1);
    ScanRevolvedProfileSegment(position, {1.0f, 1.0f}, {1.0f, 1.0f}, false, *grid.field, -1);
    ScanRevolvedProfileSegment(position, {0.0f, 1.0f}, {2.0f, 2.0f}, true, *grid.field, -1);
    EXPECT_TRUE(grid.Highs().empty());
    // The same segment with the flag off does fill nails, so the flag alone kept it out before.
    ScanRevolvedProfileSegment(position, {0.0f, 1.0f}, {2.0f, 2.0f}, false, *grid.field, -1);
    EXPECT_FALSE(grid.Highs().empty());
}

TEST(RevolvedFaceScanning, DebugDrawingShowsTheOutlinePiecesOnlyWithAnId)
{
    Grid grid(40, 0.2f, -4.0f);
    const qnvSolidPosition position(Point(0, 0, 0), Axis(30, 0));
    qnvDebugDrawGroup group;
    // Passing a group isn't enough to get a drawing: with the id -1 it stays empty.
    ScanRevolvedProfileSegment(position, {0.0f, 1.0f}, {2.0f, 2.0f}, false, *grid.field, -1, &group);
    EXPECT_TRUE(group.GetLines().empty());
    ScanRevolvedProfileSegment(position, {0.0f, 1.0f}, {2.0f, 2.0f}, false, *grid.field, 7, &group);
    // The two lines and the chords of the arcs.
    EXPECT_GT(group.GetLines().size(), 2u);
}

TEST(RevolvedFaceScanning, FullVisibleArcGivesTwoCirclesJoinedByOneLineBothWays)
{
    qnvFaceOutline outline;
    // Widening upward, the whole side faces a downward move.
    BuildFaceOutline(qnvSolidPosition(Point(0, 0, 0), Point(0, 0, 1)), {0.0f, 0.5f}, {1.0f, 2.0f}, outline);
    EXPECT_TRUE(outline.arc1.full && outline.arc2.full);
    // With both arcs closed, the lines only join the circles; running there and back, they bound
    // no area between them.
    EXPECT_EQ(outline.line1.start, outline.line2.end);
    EXPECT_EQ(outline.line1.end, outline.line2.start);
    qnvYMonotoneSegments pieces;
    // Two circles of two halves plus two lines make 6. A full circle starting elsewhere would have
    // three pieces, as the quadric scanning tests expect.
    outline.AppendYMonotoneSegments(pieces);
    // Each full circle starts at its top or bottom: two halves.
    EXPECT_EQ(pieces.size(), 6u);
}

using sitest::ForeignCurve;
using sitest::MessageOf;

TEST(RevolvedFaceScanning, SpanWorkIncludesTheLeftEdgeAndRejectsForeignCurves)
{
    Grid grid(10, 1.0f, 0.0f);
    const float n[3] = {0.0f, 0.0f, 1.0f}, p[3] = {0.0f, 0.0f, 2.0f};
    // x = 2 and x = 6 on every row; rows beyond the field are ignored.
    const qnvLine3d l(Point(2, 0, 0), Point(0, 1, 0)), r(Point(6, 0, 0), Point(0, 1, 0));
    const qnvYMonotoneSegment left{&l, Point(2, 0, 0), Point(2, 9, 0), true};
    const qnvYMonotoneSegment right{&r, Point(6, 0, 0), Point(6, 9, 0), true};
    // The row range is half open and clipped to the field: -3 to 2 fills rows 0 and 1, and 8 to 40
    // fills rows 8 and 9.
    ScanSpanUnderPlane(-3, 2, left, right, *grid.field, n, p);
    ScanSpanUnderPlane(8, 40, left, right, *grid.field, n, p);
    // Columns 2 to 5 are expected: the left edge is included and the right one isn't, so
    // neighbouring spans sharing an edge don't both claim the nails on it.
    std::map<std::pair<int, int>, float> expected;
    for (int i : {0, 1, 8, 9})
        for (int j = 2; j < 6; ++j)
            expected[{j, i}] = -2.0f; // the mirrored plane z = 2 is the real z = -2
    // Whole maps are compared, so a nail too many fails like a missing one, and heights have to be
    // exact.
    EXPECT_EQ(grid.Highs(), expected);

    // A foreign left edge and a foreign right edge are rejected by different visitors, so both
    // sides are tried.
    const ForeignCurve foreign;
    const qnvYMonotoneSegment odd{&foreign, Point(0, 0, 0), Point(0, 9, 0), true};
    EXPECT_EQ(MessageOf([&] { ScanSpanUnderPlane(0, 2, odd, right, *grid.field, n, p); }),
              L"Ardeval::`anonymous-namespace'::ChoseIntersectionCombination::Dispatcher::Visit: Unknown "
              L"qnvCurve3d type!");
    EXPECT_EQ(
        MessageOf([&] { ScanSpanUnderPlane(0, 2, left, odd, *grid.field, n, p); }),
        L"Ardeval::`anonymous-namespace'::ChoseIntersectionCombinationByRightSegment::Dispatcher::Visit: "
        L"Unknown qnvCurve3d type!");
}
} // namespace
} // namespace revolved_face_scanning_test
