// The revolved stock: the profile checks with their codes and texts, the
// closing along the axis, the nails of both 1-D fields against the
// profile's crossings computed analytically per nail line, and the
// three-direction stock after the write-back against the revolved solid.
#include "../turning/TurnedWriteBackSupport.h"

#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/meshcut/qnvRevolvedStockRasterizer.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace revolved_stock_rasterizer_test
{
using Ardeval::qnvRotationalField;
using Contour = cadcam::qn2dContour<float>;
using P2 = cadcam::qnTPoint2d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Intervals = std::vector<std::pair<double, double>>;

// Turns the radians of atan2 into degrees, the unit in which Piece keeps its start angle and
// sweep.
constexpr double kPi = 3.14159265358979323846;

// One member of a profile, kept in double for the oracle: a line from
// (x0, y0) to (x1, y1) or an arc about (cx, cy) of radius r from angle a0
// over the signed sweep (degrees).
struct Piece
{
    // The arc flag decides which fields count: x0 to y1 are read for a line only, cx to sweep for
    // an arc only. A positive sweep runs counter-clockwise.
    bool arc = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double cx = 0, cy = 0, r = 0, a0 = 0, sweep = 0;
};
using Pieces = std::vector<Piece>;

// Leaves the arc flag false. The direction from the first point to the second matters, because
// CrossingsOf derives the outward normal from it.
Piece L(double x0, double y0, double x1, double y1)
{
    Piece p;
    p.x0 = x0;
    p.y0 = y0;
    p.x1 = x1;
    p.y1 = y1;
    return p;
}

// The end points are not stored, so the neighbours in a profile have to be written to match them.
// A(14, 8, 4, 90, 90) starts at (14, 12) and ends at (10, 8).
Piece A(double cx, double cy, double r, double a0, double sweep)
{
    Piece p;
    p.arc = true;
    p.cx = cx;
    p.cy = cy;
    p.r = r;
    p.a0 = a0;
    p.sweep = sweep;
    return p;
}

// Builds the contour under test from the same pieces that the oracle reads, in the same order.
// Coordinates are narrowed to float here while the oracle keeps the doubles, so a comparison of
// the two needs a tolerance of float size.
Contour MakeContour(const Pieces& pieces)
{
    Contour c;
    for (const Piece& p : pieces)
    {
        if (p.arc)
            c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dArc<float>(
                P2(float(p.cx), float(p.cy)), float(p.r), float(p.a0), float(p.sweep))));
        else
            c.AddGeometry(Contour::GeometryPointer(
                new cadcam::qn2dLine<float>(P2(float(p.x0), float(p.y0)), P2(float(p.x1), float(p.y1)))));
    }
    return c;
}

// Runs counter-clockwise from the bottom edge when x0 < x1 and y0 < y1. With y0 = 0 the bottom
// edge lies on the turning axis; with y0 above 0 the revolved solid is a ring with a bore.
Contour Rectangle(float x0, float y0, float x1, float y1)
{
    return MakeContour({L(x0, y0, x1, y0), L(x1, y0, x1, y1), L(x1, y1, x0, y1), L(x0, y1, x0, y0)});
}

// A counter-clockwise stepped shaft over [0, 40] with a cove, a round-over
// and a groove.
Pieces ShaftWithArcs()
{
    // Consecutive pieces share their end points exactly. The cove goes clockwise about (30, 12)
    // from (30, 8) to (26, 12), the round-over counter-clockwise about (14, 8) from (14, 12) to
    // (10, 8), and the groove clockwise about (4, 8) from (6, 8) through its lowest point (4, 6)
    // to (2, 8). Both signs of sweep are therefore present.
    return {L(0, 0, 40, 0),     L(40, 0, 40, 8),      L(40, 8, 30, 8),  A(30, 12, 4, 270, -90),
            L(26, 12, 14, 12),  A(14, 8, 4, 90, 90), L(10, 8, 6, 8),   A(4, 8, 2, 0, -180),
            L(2, 8, 0, 8),      L(0, 8, 0, 0)};
}

// ------------------------------------------------------------------ the oracle

// The angle of (dx, dy) lies on the arc's sweep.
bool OnArc(const Piece& p, double dx, double dy)
{
    const double angle = std::atan2(dy, dx) * 180.0 / kPi;
    const double lo = std::min(p.a0, p.a0 + p.sweep), hi = std::max(p.a0, p.a0 + p.sweep);
    // atan2 answers within -180 to 180, while a sweep may lie outside that range, so the angle is
    // tried with whole turns added. The cove covers 180 to 270: a direction of -120 matches only
    // as -120 + 360 = 240.
    for (double turn = -720.0; turn <= 720.0; turn += 360.0)
        if (angle + turn >= lo && angle + turn <= hi)
            return true;
    return false;
}

// One point where a nail line meets the profile; the position is measured along the line, in y for
// axis 0 and in x for axis 1.
struct Crossing
{
    double at;
    double normal[2]; // outward unit normal (x, y) of a counter-clockwise profile
};

// Where the line {axis coordinate = c} (axis 0: x = c, running in y; axis
// 1: y = c, running in x) crosses the pieces, in generic position.
std::vector<Crossing> CrossingsOf(const Pieces& pieces, int axis, double c)
{
    // Each piece is intersected on its own, without looking at its neighbours. That keeps the
    // oracle simple, but it holds only while the line misses the vertices, tangents and parallel
    // edges, which is why the tests using it choose odd grid origins.
    std::vector<Crossing> out;
    for (const Piece& p : pieces)
    {
        if (!p.arc)
        {
            // The a values are the coordinates across the nail line, which decide whether the
            // piece is crossed; the b values run along it and give the position.
            const double a0 = axis == 0 ? p.x0 : p.y0, a1 = axis == 0 ? p.x1 : p.y1;
            const double b0 = axis == 0 ? p.y0 : p.x0, b1 = axis == 0 ? p.y1 : p.x1;
            // The product is negative only if the ends lie strictly on opposite sides. A piece
            // that merely touches the line or lies in it is skipped, which also keeps a1 - a0 away
            // from zero in the division below.
            if ((a0 - c) * (a1 - c) >= 0.0)
                continue;
            const double tx = p.x1 - p.x0, ty = p.y1 - p.y0, length = std::hypot(tx, ty);
            // The normal is the tangent turned to the right, which points outward on a
            // counter-clockwise profile. The bottom edge from (0, 0) to (40, 0) has tangent (40,
            // 0) and so the normal (0, -1).
            out.push_back({b0 + (b1 - b0) * (c - a0) / (a1 - a0), {ty / length, -tx / length}});
            continue;
        }
        const double d = c - (axis == 0 ? p.cx : p.cy);
        // At a distance of r or more the line misses the circle or only touches it, and neither
        // counts as a crossing.
        if (std::fabs(d) >= p.r)
            continue;
        const double h = std::sqrt(p.r * p.r - d * d);
        // The line meets the full circle twice, and OnArc keeps the points on the sweep. For the
        // cove at x = 28, d is -2 and h is about 3.46; the lower point at y = 8.54 lies at 240
        // degrees and stays, the upper one at 120 degrees is dropped.
        for (const double s : {-h, h})
        {
            const double dx = axis == 0 ? d : s, dy = axis == 0 ? s : d;
            if (!OnArc(p, dx, dy))
                continue;
            // The radial direction, outward where the arc runs counter-clockwise.
            const double sign = p.sweep > 0 ? 1.0 : -1.0;
            // For the clockwise groove the sign turns the normal towards the centre: at its lowest
            // point, dx = 0 and dy = -2 with r = 2 give (0, 1), up and out of the material.
            out.push_back({(axis == 0 ? p.cy : p.cx) + s, {sign * dx / p.r, sign * dy / p.r}});
        }
    }
    // Pieces come in profile order, nail elements in order of height. Sorting makes the two lists
    // comparable index by index.
    std::sort(out.begin(), out.end(), [](const Crossing& a, const Crossing& b) { return a.at < b.at; });
    return out;
}

// ------------------------------------------------------------------ fields

// The axial grid from `origin` and the radial grid from `radialOrigin` (below 0).
std::unique_ptr<qnvRotationalField> MakeField(int axialCount, float spacing, float origin, int radialCount,
                                              float radialOrigin)
{
    // The length of each grid is count - 1 spacings, because the count is of nail lines and not of
    // cells: 175 lines at 0.25 span 43.5.
    return std::make_unique<qnvRotationalField>(Scaling(axialCount, spacing, float(axialCount - 1) * spacing, origin),
                                                0.0f,
                                                Scaling(radialCount, spacing, float(radialCount - 1) * spacing,
                                                        radialOrigin),
                                                0.0f);
}

struct Filled
{
    // Owning the field through a unique_ptr makes Filled movable but not copyable. The two bit
    // vectors belong to the field's radial and axial nails, one entry per nail.
    std::unique_ptr<qnvRotationalField> field;
    std::vector<bool> radialBits, axialBits;
};

// Every call starts from a new field and empty bit vectors, so sizing the vectors is left to
// RasterizeRevolvedStock. Tests about an earlier fill call the rasterizer a second time on the
// result.
Filled Fill(const Contour& profile, int axialCount, float spacing, float origin, int radialCount, float radialOrigin,
            float pointTolerance = 1e-4f)
{
    Filled f;
    f.field = MakeField(axialCount, spacing, origin, radialCount, radialOrigin);
    Ardeval::RasterizeRevolvedStock(profile, *f.field, f.radialBits, f.axialBits,
                                    Ardeval::qnvIntervalContext(pointTolerance, 0.0f));
    return f;
}

// Reads the nail as pairs of entry and exit. Stored heights are relative to the baseOffset of the
// nail field, so it is added back to get profile coordinates. An empty nail gives an empty list,
// and a last element without a partner is left out.
Intervals NailIntervals(const Ardeval::qnvTDexelField1d& nails, int i)
{
    Intervals out;
    const Ardeval::qnvSurfaceElementList& nail = nails.GetNail(i);
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        out.emplace_back(double(nail[k].height) + nails.baseOffset, double(nail[k + 1].height) + nails.baseOffset);
    return out;
}

double NailCoordinate(const Ardeval::qnvTDexelField1d& nails, int i)
{
    // The sum is formed in float and widened afterwards, so the oracle cuts the profile at the
    // float position of the nail line, not at the exact decimal one.
    return double(nails.scaling.origin + float(i) * nails.scaling.spacing);
}

// Every nail of both fields against the oracle: ends within the tolerance,
// end normals the outward unit normals.
void ExpectFieldMatchesProfile(const qnvRotationalField& field, const Pieces& pieces, double tolerance)
{
    // The family number doubles as the axis argument of CrossingsOf: radial nails stand at a fixed
    // x and run in y, axial nails stand at a fixed y and run in x.
    for (int family = 0; family < 2; ++family)
    {
        const Ardeval::qnvTDexelField1d& nails = family == 0 ? *field.radialNails : *field.axialNails;
        for (int i = 0; i < nails.GetCount(); ++i)
        {
            const double c = NailCoordinate(nails, i);
            SCOPED_TRACE(testing::Message() << (family == 0 ? "radial" : "axial") << " nail " << i << " at " << c);
            const std::vector<Crossing> want = CrossingsOf(pieces, family, c);
            const Ardeval::qnvSurfaceElementList& nail = nails.GetNail(i);
            // Must be an ASSERT, since the loop below indexes the nail by the oracle's count. On a
            // mismatch it leaves this function, so later nails are not compared.
            ASSERT_EQ(want.size(), nail.size());
            for (std::size_t k = 0; k < want.size(); ++k)
            {
                EXPECT_NEAR(want[k].at, double(nail[k].height) + nails.baseOffset, tolerance);
                // (across the nail, 0, along it)
                const float* n = nail[k].vertexData.normal;
                // The oracle's normal is in (x, y), the stored one in nail coordinates, so the
                // components swap between the families. The end face at x = 40 has normal (1, 0);
                // on an axial nail that is 0 across and 1 along.
                const double across = family == 0 ? want[k].normal[0] : want[k].normal[1];
                const double along = family == 0 ? want[k].normal[1] : want[k].normal[0];
                EXPECT_NEAR(across, n[0], 1e-3);
                // Compared exactly, because the profile lies in a plane through the axis and its
                // normals have no part out of that plane.
                EXPECT_EQ(0.0f, n[1]);
                EXPECT_NEAR(along, n[2], 1e-3);
                EXPECT_EQ(0, nail[k].vertexData.stamp);
            }
        }
    }
}

TEST(RevolvedStockRasterizer, EveryNailOfBothFieldsEqualsTheProfilesCrossings)
{
    // The grids reach past the shaft on all sides: radial nails stand from x = -1.0371 to 42.4629,
    // axial nails from y = -0.2377 to 14.5123. Nails that miss the profile are thus compared too
    // and have to be empty.
    const Pieces shaft = ShaftWithArcs();
    // Off every vertex, tangent and axis-parallel edge of the profile.
    const Filled f = Fill(MakeContour(shaft), 175, 0.25f, -1.0371f, 60, -0.2377f);
    // The bound is 1e-5 of the profile's length of 40 plus a fixed 2e-5, 4.2e-4 in all.
    ExpectFieldMatchesProfile(*f.field, shaft, 1e-5 * 40.0 + 2e-5);
    // Every nail with material is marked; the others are not.
    ASSERT_EQ(f.radialBits.size(), std::size_t(f.field->radialNails->GetCount()));
    ASSERT_EQ(f.axialBits.size(), std::size_t(f.field->axialNails->GetCount()));
    // The sizes were asserted above, so the indexing stays in range. The cast to bool is there
    // because vector<bool> hands out a proxy object, not a bool.
    for (int i = 0; i < f.field->radialNails->GetCount(); ++i)
        EXPECT_EQ(!f.field->radialNails->GetNail(i).empty(), bool(f.radialBits[std::size_t(i)])) << i;
    for (int j = 0; j < f.field->axialNails->GetCount(); ++j)
        EXPECT_EQ(!f.field->axialNails->GetNail(j).empty(), bool(f.axialBits[std::size_t(j)])) << j;
}

TEST(RevolvedStockRasterizer, AClockwiseProfileGivesTheSameSolid)
{
    Pieces reversed;
    const Pieces shaft = ShaftWithArcs();
    // Reversing a closed chain takes two steps: walking the pieces backwards and turning each
    // piece round. With only one of them the ends would no longer meet.
    for (auto it = shaft.rbegin(); it != shaft.rend(); ++it)
    {
        Piece p = *it;
        if (p.arc)
        {
            // The old end angle becomes the new start. The groove, 0 with sweep -180, turns into
            // 180 with sweep 180; adding 360 before fmod keeps the result from being negative.
            p.a0 = std::fmod(p.a0 + p.sweep + 360.0, 360.0);
            p.sweep = -p.sweep;
        }
        else
        {
            std::swap(p.x0, p.x1);
            std::swap(p.y0, p.y1);
        }
        reversed.push_back(p);
    }
    const Filled f = Fill(MakeContour(reversed), 175, 0.25f, -1.0371f, 60, -0.2377f);
    // The oracle's normals are those of the counter-clockwise twin.
    ExpectFieldMatchesProfile(*f.field, shaft, 1e-5 * 40.0 + 2e-5);
}

TEST(RevolvedStockRasterizer, AProfileOpenOnTheAxisIsClosedAlongIt)
{
    const Contour closed = Rectangle(1.1f, 0.0f, 7.3f, 2.6f);
    // The same outline as the closed rectangle without its bottom edge. The chain starts at (7.3,
    // 0) and ends at (1.1, 0), both on the axis, so only the stretch along the axis is left to
    // close.
    Contour open;
    open.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<float>(P2(7.3f, 0.0f), P2(7.3f, 2.6f))));
    open.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<float>(P2(7.3f, 2.6f), P2(1.1f, 2.6f))));
    open.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<float>(P2(1.1f, 2.6f), P2(1.1f, 0.0f))));
    const Filled a = Fill(closed, 40, 0.25f, -0.03f, 16, -0.21f);
    const Filled b = Fill(open, 40, 0.25f, -0.03f, 16, -0.21f);
    int withMaterial = 0;
    for (int family = 0; family < 2; ++family)
    {
        const auto& na = family == 0 ? *a.field->radialNails : *a.field->axialNails;
        const auto& nb = family == 0 ? *b.field->radialNails : *b.field->axialNails;
        for (int i = 0; i < na.GetCount(); ++i)
        {
            // The intervals are compared for exact equality: the closing edge must give the very
            // same floats as an edge written out in the profile.
            EXPECT_EQ(NailIntervals(na, i), NailIntervals(nb, i)) << family << " " << i;
            withMaterial += na.GetNail(i).empty() ? 0 : 1;
        }
    }
    // Two empty fields would agree as well, so the count proves that there was something to
    // compare. By the grids, 25 radial nails (5 to 29) and 11 axial nails (1 to 11) meet the
    // rectangle, 36 in all.
    EXPECT_GT(withMaterial, 30);
}

TEST(RevolvedStockRasterizer, EdgesOnNailLinesGiveThoseNailsTheEdge)
{
    // Left and right edges on radial nails 4 and 12, top and bottom on axial nails 2 and 6.
    const Filled f = Fill(Rectangle(2.0f, 1.0f, 6.0f, 3.0f), 20, 0.5f, 0.0f, 10, 0.0f);
    // Nail i stands at x = 0.5 i, so nails 4 and 12 lie exactly on the edges x = 2 and x = 6,
    // while 3 and 13 miss by one spacing. All these values are exact in float, which allows
    // comparison without a tolerance.
    for (const int i : {4, 5, 11, 12})
        EXPECT_EQ(Intervals({{1.0, 3.0}}), NailIntervals(*f.field->radialNails, i)) << i;
    for (const int i : {3, 13})
        EXPECT_TRUE(f.field->radialNails->GetNail(i).empty()) << i;
    // Axial nails 2 and 6 stand at y = 1 and y = 3, on the bottom and top edges; 1 and 7 at 0.5
    // and 3.5 are just outside.
    for (const int j : {2, 3, 6})
        EXPECT_EQ(Intervals({{2.0, 6.0}}), NailIntervals(*f.field->axialNails, j)) << j;
    for (const int j : {1, 7})
        EXPECT_TRUE(f.field->axialNails->GetNail(j).empty()) << j;
    // The edge's ends face away from the material along the nail.
    const Ardeval::qnvSurfaceElementList& left = f.field->radialNails->GetNail(4);
    // The edge lies in the nail line, so its own normal points across the nail and the component
    // along it may be zero. The margin of 1e-6 admits zero but not a clearly wrong sign.
    EXPECT_LT(left[0].vertexData.normal[2], 0.0f + 1e-6f);
    EXPECT_GT(left[1].vertexData.normal[2], 0.0f - 1e-6f);
}

TEST(RevolvedStockRasterizer, SubContoursAreUnited)
{
    // Wraps each part as a contour member of an outer contour, which then holds sub-contours only.
    // Mixing them with lines is refused, see ErrorCases.
    const auto Of = [](std::vector<Contour> parts)
    {
        Contour c;
        for (Contour& part : parts)
            c.AddGeometry(Contour::GeometryPointer(new Contour(part)));
        return c;
    };
    const float s = 0.25f, o = -0.0317f;
    const Filled disjoint = Fill(Of({Rectangle(0.0f, 0.0f, 2.0f, 1.0f), Rectangle(3.0f, 0.0f, 5.0f, 2.0f)}), 30, s, o,
                                 12, -0.2131f);
    const Filled overlapping = Fill(Of({Rectangle(0.0f, 0.0f, 3.0f, 1.0f), Rectangle(2.0f, 0.0f, 5.0f, 2.0f)}), 30, s,
                                    o, 12, -0.2131f);
    // Axial nail 2 lies at y = 0.2869, nail 6 at 1.2869.
    const Intervals a2 = NailIntervals(*disjoint.field->axialNails, 2);
    ASSERT_EQ(2u, a2.size());
    EXPECT_NEAR(0.0, a2[0].first, 1e-5);
    EXPECT_NEAR(2.0, a2[0].second, 1e-5);
    EXPECT_NEAR(3.0, a2[1].first, 1e-5);
    EXPECT_NEAR(5.0, a2[1].second, 1e-5);
    const Intervals b2 = NailIntervals(*overlapping.field->axialNails, 2);
    // The rectangles share [2, 3] in x, so at this height the ends at 3 and 2 have to vanish,
    // leaving [0, 5] as one interval.
    ASSERT_EQ(1u, b2.size());
    EXPECT_NEAR(0.0, b2[0].first, 1e-5);
    EXPECT_NEAR(5.0, b2[0].second, 1e-5);
    // Nail 6 runs above the first rectangle, which is only 1 high, so the second one alone gives
    // material there.
    const Intervals b6 = NailIntervals(*overlapping.field->axialNails, 6);
    ASSERT_EQ(1u, b6.size());
    EXPECT_NEAR(2.0, b6[0].first, 1e-5);
    EXPECT_NEAR(5.0, b6[0].second, 1e-5);
}

TEST(RevolvedStockRasterizer, APreviousFillIsReplaced)
{
    Filled f = Fill(Rectangle(0.0f, 0.0f, 5.0f, 2.0f), 30, 0.25f, -0.0317f, 12, -0.2131f);
    // Runs on the field and bit vectors of the first fill. A union of old and new would leave [0,
    // 5] on axial nail 2 instead of [1, 2].
    Ardeval::RasterizeRevolvedStock(Rectangle(1.0f, 0.0f, 2.0f, 1.0f), *f.field, f.radialBits, f.axialBits,
                                    Ardeval::qnvIntervalContext(1e-4f, 0.0f));
    const Intervals a2 = NailIntervals(*f.field->axialNails, 2);
    ASSERT_EQ(1u, a2.size());
    EXPECT_NEAR(1.0, a2[0].first, 1e-5);
    EXPECT_NEAR(2.0, a2[0].second, 1e-5);
    // Axial nail 8 stands at y = 1.7869, inside the first rectangle and above the second, so it
    // has to be emptied and not just left alone.
    EXPECT_TRUE(f.field->axialNails->GetNail(8).empty());
}

// ------------------------------------------------------------------ refusals

struct ErrorCase
{
    // The profile is kept as a function, so each use builds its own contour. The direct test and
    // the facade test run over the same table and expect the same codes.
    const char* name;
    std::function<Contour()> profile;
    std::int32_t code;
};

std::vector<ErrorCase> ErrorCases()
{
    // The arc case has both ends at y = 10 and dips to y = -10 halfway, so a check of end points
    // alone would miss it. The two cases open off the axis differ in which end of the chain is at
    // fault: the last point (10, 2) or the first point (0, 3).
    return {
        {"a polyline member",
         []
         {
             // The polyline also ends off the axis at (10, 10), so the check of the member type
             // has to come before the one that gives 3315.
             cadcam::qn2dPolyLine<float> polyLine;
             polyLine.AddLine(cadcam::qn2dLine<float>(P2(0, 0), P2(0, 10)));
             polyLine.AddLine(cadcam::qn2dLine<float>(P2(0, 10), P2(10, 10)));
             Contour c;
             c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dPolyLine<float>(polyLine)));
             return c;
         },
         3310},
        {"lines beside a sub-contour",
         []
         {
             // The three lines start and end on the axis and would do as a profile by themselves.
             // The added sub-contour is empty, so its mere presence is what gets refused.
             Contour c = MakeContour({L(0, 0, 0, 10), L(0, 10, 10, 10), L(10, 10, 10, 0)});
             c.AddGeometry(Contour::GeometryPointer(new Contour()));
             return c;
         },
         3311},
        {"a gap", [] { return MakeContour({L(0, 0, 0, 10), L(0, 11, 10, 10), L(10, 10, 10, 0)}); }, 3312},
        {"a crossing",
         []
         {
             // The chain is closed and stays on or above the axis; its only flaw is that (10, 10)
             // to (20, 0) and (20, 10) to (10, 0) cross at (15, 5).
             return MakeContour({L(0, 0, 0, 10), L(0, 10, 10, 10), L(10, 10, 20, 0), L(20, 0, 20, 10),
                                 L(20, 10, 10, 0), L(10, 0, 0, 0)});
         },
         3313},
        {"a point below the axis",
         [] { return MakeContour({L(0, 0, 0, 10), L(0, 10, 10, 10), L(10, 10, 10, -1), L(10, -1, 11, 0)}); }, 3314},
        {"an arc below the axis",
         [] { return MakeContour({L(0, 0, 0, 10), A(20, 10, 20, 180, 180), L(40, 10, 40, 0)}); }, 3314},
        {"open off the axis", [] { return MakeContour({L(0, 0, 0, 10), L(0, 10, 10, 10), L(10, 10, 10, 2)}); }, 3315},
        {"open off the axis at its start",
         [] { return MakeContour({L(0, 3, 0, 10), L(0, 10, 10, 10), L(10, 10, 10, 0)}); }, 3315},
        {"a refused sub-contour",
         []
         {
             // The first part is a valid rectangle, the second ends at (5, 1) off the axis. The
             // refusal of a single part has to reach the caller with that part's code.
             Contour c;
             c.AddGeometry(Contour::GeometryPointer(new Contour(Rectangle(0, 0, 2, 1))));
             c.AddGeometry(
                 Contour::GeometryPointer(new Contour(MakeContour({L(3, 0, 3, 2), L(3, 2, 5, 2), L(5, 2, 5, 1)}))));
             return c;
         },
         3315},
    };
}

TEST(RevolvedStockRasterizer, RefusedProfilesThrowTheirCodeAndLeaveTheFieldAsItWas)
{
    for (const ErrorCase& c : ErrorCases())
    {
        SCOPED_TRACE(c.name);
        // Each case gets a freshly filled field, so a change made by one refusal cannot hide in
        // the next. Axial nail 2 at y = 0.2869 is the sample compared before and after.
        Filled f = Fill(Rectangle(0.0f, 0.0f, 5.0f, 2.0f), 30, 0.25f, -0.0317f, 12, -0.2131f);
        const Intervals before = NailIntervals(*f.field->axialNails, 2);
        try
        {
            Ardeval::RasterizeRevolvedStock(c.profile(), *f.field, f.radialBits, f.axialBits,
                                            Ardeval::qnvIntervalContext(1e-4f, 0.0f));
            ADD_FAILURE() << "accepted";
        }
        catch (const Ardeval::qnArdevalException& e)
        {
            EXPECT_EQ(c.code, e.GetCode());
            // The expected text comes from an exception built from the code alone, so the test
            // does not repeat the catalogue's wording.
            EXPECT_EQ(Ardeval::qnArdevalException(c.code).GetMessage(), e.GetMessage());
        }
        EXPECT_EQ(before, NailIntervals(*f.field->axialNails, 2));
    }
}

// Chains that do not return (the classifier's own codes), and codes a
// scripted classification gives: each walk error with its catalogue text.
TEST(RevolvedStockRasterizer, WalksThatCannotBePairedAreRefused)
{
    struct ChainCase
    {
        const char* name;
        Pieces chain;
        float nailAt;
        std::int32_t code;
    };
    // The first two chains meet the nail line once, which leaves an entry without an exit. In the
    // last two a stretch lying in the nail line begins or ends the chain, so no neighbouring line
    // shows from which side it was reached or left.
    const ChainCase chains[] = {
        {"a chain crossing once", {L(0, 0, 4, 4), L(4, 4, 8, 4.5)}, 2.0f, 3319},
        {"a chain crossing once after a stretch", {L(-1, -1, 0, 0), L(0, 0, 0, 5), L(0, 5, 1, 6)}, 0.0f, 3319},
        {"a stretch from the chain's start", {L(0, 0, 0, 5), L(0, 5, 1, 6)}, 0.0f, 3317},
        {"a stretch to the chain's end", {L(-1, 6, 0, 5), L(0, 5, 0, 0)}, 0.0f, 3317},
    };
    for (const ChainCase& c : chains)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvContourElements<float> open;
        // These chains are open off the axis, which the profile checks refuse, so they go directly
        // to CollectNailSurfacePoints to reach the errors of the walk.
        open.Assign(MakeContour(c.chain));
        std::vector<Ardeval::qnvNailHit> points;
        try
        {
            Ardeval::CollectNailSurfacePoints(open, 1, c.nailAt, -3.0f, 8.0f, true, 1e-4f, points);
            ADD_FAILURE() << "accepted";
        }
        catch (const Ardeval::qnArdevalException& e)
        {
            EXPECT_EQ(c.code, e.GetCode());
            EXPECT_EQ(Ardeval::qnArdevalException(c.code).GetMessage(), e.GetMessage());
        }
    }
    using Record = Ardeval::qnvContourIntersection<float>;
    using Iterator = std::vector<Record>::const_iterator;
    std::vector<Record> records(2);
    records[0].point = P2(1.0f, 1.0f);
    records[1].point = P2(1.0f, 2.0f);
    const auto tangentAt = [](const Record&) { return P2(1.0f, 0.0f); };
    for (const int code : {3, 4, 7})
    {
        // The scripted classifier gives this code for every record and leaves its iterator and
        // second point untouched, so each error can be provoked without a contour that produces
        // it.
        SCOPED_TRACE(code);
        // A stretch whose end is the end of the records.
        const auto classify = [code](Iterator, P2& tangent, Iterator&, P2&)
        {
            tangent = P2(1.0f, 0.0f);
            return code;
        };
        std::vector<Ardeval::qnvNailHit> hits;
        const std::int32_t expected = code == 3 ? 3316 : code == 4 ? 3317 : 3318;
        try
        {
            Ardeval::WalkClassifiedHits(records, classify, tangentAt, 1, true, 1e-4, hits);
            ADD_FAILURE() << "accepted";
        }
        catch (const Ardeval::qnArdevalException& e)
        {
            EXPECT_EQ(expected, e.GetCode());
            EXPECT_EQ(Ardeval::qnArdevalException(expected).GetMessage(), e.GetMessage());
        }
    }
}

// An exit and an entry at one height within the point tolerance come out entry first.
TEST(RevolvedStockRasterizer, AnExitBeforeAnEntryAtOneHeightIsSwapped)
{
    using Record = Ardeval::qnvContourIntersection<float>;
    using Iterator = std::vector<Record>::const_iterator;
    // The two records are 1e-5 apart, well inside the tolerance of 1e-4 given to the walk, so they
    // count as one height.
    std::vector<Record> records(2);
    records[0].point = P2(1.0f, 3.0f);
    records[1].point = P2(1.0f, 3.00001f);
    // Outward normals up, then down: an exit before an entry.
    const float tangents[2][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}};
    const auto classify = [&](Iterator current, P2& tangent, Iterator&, P2&)
    {
        const auto k = std::size_t(current - records.begin());
        tangent = P2(tangents[k][0], tangents[k][1]);
        return 1;
    };
    const auto tangentAt = [](const Record&) { return P2(0.0f, 0.0f); };
    std::vector<Ardeval::qnvNailHit> hits;
    Ardeval::WalkClassifiedHits(records, classify, tangentAt, 1, true, 1e-4, hits);
    ASSERT_EQ(2u, hits.size());
    // An entry's normal points down the nail and an exit's up, so the signs show the order. Left
    // unswapped, the pair would break the entry and exit order that NailIntervals reads.
    EXPECT_LT(hits[0].normal[1], 0.0);
    EXPECT_GT(hits[1].normal[1], 0.0);
}

// ------------------------------------------------------------------ the facade

std::unique_ptr<Ardeval::qnvEngine> MakeEngine(float precision)
{
    // Model and precision are set before a stock is handed over. The flush test relies on the
    // forced model when it casts the workpiece to qnvExtFieldWorkpiece.
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->Reset();
    engine->ForceDataModel(ArdevalUtil::QNV_FM_DEXELBLOCK);
    engine->SetPrecision(precision);
    return engine;
}

TEST(RevolvedStockFacade, EachRefusedProfileReportsItsCodeAndText)
{
    // One engine serves all cases, so each refusal must also leave it able to take the next
    // profile.
    auto engine = MakeEngine(1.0f);
    for (const ErrorCase& c : ErrorCases())
    {
        SCOPED_TRACE(c.name);
        try
        {
            engine->SetStockRevolved(c.profile(), 0);
            ADD_FAILURE() << "accepted";
        }
        catch (const Ardeval::qnArdevalException& e)
        {
            EXPECT_EQ(c.code, e.GetCode());
            EXPECT_EQ(Ardeval::qnArdevalException(c.code).GetMessage(), e.GetMessage());
        }
    }
    // A profile without area: the stock's own refusal, ahead of the engine's.
    try
    {
        // The chain runs out along the axis and back again. It is closed and nowhere below the
        // axis, but encloses nothing.
        engine->SetStockRevolved(MakeContour({L(0, 0, 10, 0), L(10, 0, 0, 0)}), 0);
        ADD_FAILURE() << "accepted";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Ardeval::qnvExtFieldWorkpiece::InitializeSaveWorld: Too thin stock!", e.GetMessage());
    }
}

TEST(RevolvedStockFacade, TheFlushLeavesTheRevolvedSolidInTheThreeDirections)
{
    const float precision = 0.5f;
    // Radii 12, 16 and 10 over [0, 15], [15, 40] and [40, 60].
    const Pieces shaft = {L(0, 0, 60, 0),   L(60, 0, 60, 10),   L(60, 10, 40, 10), L(40, 10, 40, 16),
                          L(40, 16, 15, 16), L(15, 16, 15, 12), L(15, 12, 0, 12),  L(0, 12, 0, 0)};
    // The same three steps as in the shaft, in the form the write-back helpers take.
    const turnedwriteback::RevolvedBody body = {{0, 15, 0, 12}, {15, 40, 0, 16}, {40, 60, 0, 10}};
    for (const std::int32_t axis : {0, 2})
    {
        SCOPED_TRACE(testing::Message() << "turning axis " << axis);
        auto engine = MakeEngine(precision);
        engine->SetStockRevolved(MakeContour(shaft), axis);
        auto* stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(engine->GetWorkpiece());
        ASSERT_NE(nullptr, stock);
        // The surfaces are read only after this call, which writes the rotational field back into
        // them; the next line checks that nothing is left pending.
        stock->FlushPendingCuts();
        EXPECT_FALSE(stock->GetRotationalFieldInstance().AreRotationalChangesPending());
        double spacing = 0.0;
        for (int d = 0; d < 3; ++d)
            spacing = std::max({spacing, double(stock->GetSurface(d).GetScalingU().spacing),
                                double(stock->GetSurface(d).GetScalingV().spacing)});
        // Allows the stock's tolerance plus the diagonal of the coarsest cell among the three
        // surfaces. With a spacing of 0.5 the diagonal adds about 0.71, small against the steps of
        // 4 and 6 in radius.
        const double slack = stock->GetTolerance() + std::sqrt(2.0) * spacing;
        // The count against the body runs for turning axis 0 only; for axis 2 the single nail
        // below checks the solid.
        if (axis == 0)
        {
            EXPECT_EQ(0, turnedwriteback::CountNailsOffTheBody(*stock, body, slack));
        }
        // The step from radius 16 to 10 is far beyond the slack: the
        // enclosing cylinder would fail here. A nail along the axis at
        // radius 13 holds [15, 40] only.
        const int along = axis;
        const Ardeval::qnvListSurface& s = stock->GetSurface(along);
        // Picks the nail line nearest to a coordinate, at most half a spacing away, so the nail
        // found stands at a radius of about 13, between the steps at 12 and 16.
        const auto cellOf = [](const Scaling& sc, double at)
        { return int(std::lround((at - double(sc.origin)) / double(sc.spacing))); };
        // Grid axes of the nail direction `along` are (along + 1) % 3 and (along + 2) % 3.
        const int i = cellOf(s.GetScalingU(), 13.0), j = cellOf(s.GetScalingV(), 0.0);
        const Intervals have = turnedwriteback::NailIntervals(s, i, j);
        ASSERT_EQ(1u, have.size());
        EXPECT_NEAR(15.0, have[0].first, slack);
        EXPECT_NEAR(40.0, have[0].second, slack);
    }
}
} // namespace revolved_stock_rasterizer_test
