// The contour and segment-set cuts of the rotational field against an
// independent model: every nail of both fields must equal its material
// before the cut minus the stretches of its line that the region and its
// mirror image cover (the plane-region oracle), within 1e-5. Also the
// changed-nail bits and group bytes, check-only mode, the stamp limit and
// the walk's failures.
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include "Oracles/NailIntervalOracle.h"
#include "Oracles/PlaneRegionOracle.h"

#include <qnArdevalCore/engine/qnArdevalException.h>

#include <misc/qnException.h>

#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace rotational_field_contour_cuts_test
{

namespace rotationalfieldcontourcutstest
{
using Ardeval::qnvRotationalField;
using Ardeval::qnvSurfaceElementList;
using Ardeval::qnvTDexelField1d;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Contour = cadcam::qn2dContour<double>;
using Piece = oracle::PlaneRegionPiece;

constexpr double kPi = 3.14159265358979323846;

struct Vertex
{
    double x, y;
};

// A closed outline: vertices in order and, per edge, its bulge (0 a line;
// otherwise an arc whose middle lies |bulge| x chord from the chord, to the
// left of the travel for a positive bulge). No two arcs follow each other.
struct Outline
{
    // Edge k runs from vertex k to vertex k + 1, and the last edge closes back to vertex 0, so the
    // first vertex is not repeated at the end.
    std::vector<Vertex> vertices;
    // Either empty, which makes every edge a line, or exactly one entry per vertex.
    std::vector<double> bulges;
};

// The same region as a contour for the code and as pieces for the oracle.
struct Region
{
    Contour contour;
    // Piece k belongs to edge k of the outline, in the same order as the members of the contour.
    std::vector<Piece> pieces;
};

// Works in two passes. The first computes the arcs, the second draws the lines between the end
// points those arcs report, so contour and pieces close on the same doubles. Only a line can adapt
// to its neighbour, which is why two arcs must not follow each other: their common point would be
// computed twice from different centres and could differ by rounding.
Region BuildRegion(const Outline& outline)
{
    const std::size_t n = outline.vertices.size();
    std::vector<Piece> pieces(n);
    // The arcs first: their end points are the ones the arcs compute.
    std::vector<misc::qnAutoPointer<cadcam::qn2dGeometry<double>>> members(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double bulge = outline.bulges.empty() ? 0.0 : outline.bulges[k];
        if (bulge == 0.0)
            continue;
        const Vertex& a = outline.vertices[k];
        const Vertex& b = outline.vertices[(k + 1) % n];
        const double ex = b.x - a.x, ey = b.y - a.y, d = std::hypot(ex, ey);
        // h is the rise of the arc over its chord and r follows from chord and rise. For the half
        // disc used below, the chord from (9, 3.5) to (6, 3.5) has d = 3 and bulge -0.5, so h =
        // 1.5 and r = (2.25 + 2.25) / 3 = 1.5.
        const double h = std::fabs(bulge) * d, r = (d * d / 4.0 + h * h) / (2.0 * h);
        // (lx, ly) is the unit vector to the left of the travel, (mx, my) the middle of the chord.
        const double lx = -ey / d, ly = ex / d, mx = 0.5 * (a.x + b.x), my = 0.5 * (a.y + b.y);
        const double side = bulge > 0.0 ? 1.0 : -1.0;
        // The centre lies h - r from the chord, measured towards the bulge. For a flat arc h is
        // less than r, so it falls on the far side of the chord; for the half disc it is the
        // chord's middle, (7.5, 3.5).
        const double cx = mx + side * lx * (h - r), cy = my + side * ly * (h - r);
        // The min keeps rounding from pushing the argument above 1 for a half circle, where asin
        // would give NaN. The formula yields at most 180 degrees, so |bulge| must not exceed 0.5;
        // a larger one would get the short arc instead of the long one.
        const double span = 2.0 * std::asin(std::min(1.0, d / (2.0 * r)));
        // An arc that bulges to the left of the travel is run clockwise, hence the negative sweep.
        // Going in +x over a hump above the chord shows it.
        const double sweep = bulge > 0.0 ? -span : span;
        // The arc takes start angles in [0, 360) degrees.
        double start = std::atan2(a.y - cy, a.x - cx);
        // atan2 answers in [-pi, pi], so the lower half is shifted up by a full turn.
        if (start < 0.0)
            start += 2.0 * kPi;
        auto* arc = new cadcam::qn2dArc<double>(cadcam::qnTPoint2d<double>(cx, cy), r, start * 180.0 / kPi,
                                                sweep * 180.0 / kPi);
        Piece& p = pieces[k];
        p.isArc = true;
        // The end points are read back from the arc and not taken from the vertices: they went
        // through degrees and the arc's own trigonometry and may differ from a and b in the last
        // digits.
        p.ax = arc->GetStartPoint().x;
        p.ay = arc->GetStartPoint().y;
        p.bx = arc->GetEndPoint().x;
        p.by = arc->GetEndPoint().y;
        p.cx = cx;
        p.cy = cy;
        p.radius = r;
        p.startAngle = start;
        p.sweep = sweep;
        // From here on the smart pointer owns the arc; the raw pointer is only used above to read
        // the end points.
        members[k] = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(arc);
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        if (pieces[k].isArc)
            continue;
        // Adding n before the subtraction keeps the unsigned index from wrapping at k = 0, where
        // the neighbour is the last piece.
        const Piece& before = pieces[(k + n - 1) % n];
        const Piece& after = pieces[(k + 1) % n];
        const Vertex& a = outline.vertices[k];
        const Vertex& b = outline.vertices[(k + 1) % n];
        Piece& p = pieces[k];
        // A line takes the neighbouring arc's computed point at an end it shares with an arc and
        // the plain vertex elsewhere. Between two arcs both of its ends move.
        p.ax = before.isArc ? before.bx : a.x;
        p.ay = before.isArc ? before.by : a.y;
        p.bx = after.isArc ? after.ax : b.x;
        p.by = after.isArc ? after.ay : b.y;
        members[k] = geometry_test::MakeLine<double>(p.ax, p.ay, p.bx, p.by);
    }
    Region region;
    // The members are handed to the contour in edge order; afterwards the vector holds only
    // emptied pointers.
    for (auto& m : members)
        region.contour.AddGeometry(std::move(m));
    region.pieces = pieces;
    return region;
}

// Runs the same outline the other way round, starting at the same vertex. With n = 4 the vertices
// come in the order 0, 3, 2, 1 and the bulges from the edges 3, 2, 1, 0. Each bulge changes sign
// because left and right of the travel swap.
Outline Reversed(const Outline& outline)
{
    Outline r;
    const std::size_t n = outline.vertices.size();
    for (std::size_t k = 0; k < n; ++k)
        r.vertices.push_back(outline.vertices[(n - k) % n]);
    // An empty bulge list stays empty, so a polygon remains a polygon.
    if (!outline.bulges.empty())
        for (std::size_t k = 0; k < n; ++k)
            r.bulges.push_back(-outline.bulges[(2 * n - 1 - k) % n]);
    return r;
}

// The outline polygonised finely, for the simplicity check of the generators.
std::vector<Vertex> Polygonised(const Region& region)
{
    // Each piece adds its start point but not its end, which is the start of the next piece;
    // adding both would create edges of zero length.
    std::vector<Vertex> points;
    for (const Piece& p : region.pieces)
    {
        if (!p.isArc)
        {
            points.push_back({p.ax, p.ay});
            continue;
        }
        // An arc becomes 24 chords; k = 24 would be its end point and is left to the following
        // piece.
        for (int k = 0; k < 24; ++k)
        {
            const double phi = p.startAngle + p.sweep * k / 24.0;
            points.push_back({p.cx + p.radius * std::cos(phi), p.cy + p.radius * std::sin(phi)});
        }
    }
    return points;
}

// Compares each pair of edges that are not neighbours and answers false as soon as two cross or
// touch. The test is strict: two separate edges on one common line also count as touching, because
// all their cross products are zero. For the generators this only means another draw.
bool ProperlySeparate(const std::vector<Vertex>& ring)
{
    const std::size_t n = ring.size();
    const auto cross = [](const Vertex& o, const Vertex& a, const Vertex& b)
    { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j)
        {
            // The first and the last edge share vertex 0 and are neighbours too.
            if (i == 0 && j == n - 1)
                continue;
            const Vertex &p0 = ring[i], &p1 = ring[(i + 1) % n], &q0 = ring[j], &q1 = ring[(j + 1) % n];
            // A product of zero or less means that the ends of one edge lie on different sides of
            // the other's line, or that one lies on it. Both edges must see this of each other
            // before they count as meeting.
            if (cross(p0, p1, q0) * cross(p0, p1, q1) <= 0.0 && cross(q0, q1, p0) * cross(q0, q1, p1) <= 0.0)
                return false;
        }
    return true;
}

// A star-shaped outline about (cx, cy): n vertices at sorted random angles
// and radii in [rMin, rMax]; each odd edge an arc with the given chance.
// Redrawn until the region is simple.
Outline StarOutline(std::mt19937& random, double cx, double cy, double rMin, double rMax, int n,
                    double arcChance, bool convex)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (;;)
    {
        std::vector<double> angles;
        // Each vertex stays within the middle 60 percent of its own sector, so the angles ascend
        // without sorting and keep a distance. With n = 9 a sector is 40 degrees and neighbours
        // are between 16 and 64 degrees apart.
        for (int k = 0; k < n; ++k)
            angles.push_back((k + 0.2 + 0.6 * unit(random)) * 2.0 * kPi / n);
        Outline outline;
        // Drawn even when it is not used, so the flag does not shift the random numbers that
        // follow it here. In the convex case all vertices share this radius and lie on one circle.
        const double rConvex = rMin + (rMax - rMin) * unit(random);
        for (double a : angles)
        {
            const double r = convex ? rConvex : rMin + (rMax - rMin) * unit(random);
            outline.vertices.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        outline.bulges.assign(static_cast<std::size_t>(n), 0.0);
        // Arcs only go on odd edges and never on the last one, so each arc has a line on both
        // sides, as BuildRegion requires. With n = 7 the candidates are the edges 1, 3 and 5.
        for (int k = 1; k + 1 < n; k += 2)
            if (unit(random) < arcChance)
            {
                // The bulge lies between 0.05 and 0.25 and so stays well under the half circle
                // limit of BuildRegion.
                const double size = 0.05 + 0.2 * unit(random);
                // Counter-clockwise: outward is to the right (negative bulge).
                outline.bulges[static_cast<std::size_t>(k)] = convex || unit(random) < 0.6 ? -size : size;
            }
        // The check runs on the built region, since arcs can meet other edges even where the
        // straight outline is simple. Half of the results are reversed so that both orientations
        // reach the cuts.
        if (ProperlySeparate(Polygonised(BuildRegion(outline))))
            return unit(random) < 0.5 ? outline : Reversed(outline);
    }
}

// A star outline with its vertices on the 0.25 grid: edges on nail lines,
// vertices on nail crossings.
Outline LatticeOutline(std::mt19937& random, double cx, double cy, double rMin, double rMax, int n)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (;;)
    {
        Outline outline;
        for (int k = 0; k < n; ++k)
        {
            const double a = (k + 0.5 * unit(random)) * 2.0 * kPi / n;
            const double r = rMin + (rMax - rMin) * unit(random);
            // Rounds to the nearest quarter: 5.13 becomes 20.52, then 21, then 5.25. Quarters are
            // exact in binary, so the vertices hit the nail lines exactly.
            const Vertex v{std::round((cx + r * std::cos(a)) * 4.0) / 4.0,
                           std::round((cy + r * std::sin(a)) * 4.0) / 4.0};
            // Two neighbours that round to the same grid point would give an edge of zero length,
            // so the second is dropped and the outline may have fewer than n vertices.
            if (!outline.vertices.empty() && v.x == outline.vertices.back().x &&
                v.y == outline.vertices.back().y)
                continue;
            outline.vertices.push_back(v);
        }
        // The same for the closing edge, which the test inside the loop does not see.
        if (outline.vertices.size() >= 3 && outline.vertices.front().x == outline.vertices.back().x &&
            outline.vertices.front().y == outline.vertices.back().y)
            outline.vertices.pop_back();
        if (outline.vertices.size() < 3)
            continue;
        // The sum gives twice the signed area, so the threshold of 0.5 below asks for more than
        // 0.25, the area of four grid cells. This also sorts out flat triangles, whose edges are
        // all neighbours and so are never compared by ProperlySeparate.
        double area = 0.0;
        for (std::size_t k = 0; k < outline.vertices.size(); ++k)
        {
            const Vertex& a = outline.vertices[k];
            const Vertex& b = outline.vertices[(k + 1) % outline.vertices.size()];
            area += a.x * b.y - a.y * b.x;
        }
        // Collinear neighbours along one line are fine; a spike doubling back is not simple.
        if (std::fabs(area) > 0.5 && ProperlySeparate(outline.vertices))
            return unit(random) < 0.5 ? outline : Reversed(outline);
    }
}

Outline Polygon(const std::vector<Vertex>& vertices)
{
    // The bulges stay empty, which makes every edge straight.
    Outline outline;
    outline.vertices = vertices;
    return outline;
}

// --------------------------------------------------------------- field and model

std::unique_ptr<qnvRotationalField> MakeField(float radialOrigin)
{
    // radialNails at x = 0, 0.25, ..., 20; axialNails at r = radialOrigin, ... , 10.
    const int radialCount = static_cast<int>(std::lround((10.0 - radialOrigin) / 0.25)) + 1;
    // The count must fit length and spacing: 81 nails at 0.25 span 20, and from -2.5 up to 10
    // there are 12.5 / 0.25 + 1 = 51. The nails at fixed x come first, those at fixed r second.
    return std::make_unique<qnvRotationalField>(
        Scaling(81, 0.25f, 20.0f, 0.0f), 0.0f,
        Scaling(radialCount, 0.25f, 10.0f - radialOrigin, radialOrigin), 0.0f);
}

// What each nail should hold, indexed like the nails of the field. A radial nail runs along r at a
// fixed x, an axial nail along x at a fixed r.
struct FieldModel
{
    std::vector<oracle::NailIntervalOracle> radial;
    std::vector<oracle::NailIntervalOracle> axial;
};

// Reads the starting material from the field. The cutting tests do this once, before the first
// cut; after that the model changes through RemoveFromModel alone, so an error in the field cannot
// leak into what is expected of it.
FieldModel ModelOf(const qnvRotationalField& field)
{
    FieldModel model;
    for (int i = 0; i < field.radialNails->GetCount(); ++i)
        model.radial.emplace_back(field.radialNails->GetNail(i));
    for (int i = 0; i < field.axialNails->GetCount(); ++i)
        model.axial.emplace_back(field.axialNails->GetNail(i));
    return model;
}

// Computed in float, like the grid's own origin and spacing, and widened only at the end. With a
// spacing of 0.25 the positions are exact.
double NailCoordinate(const qnvTDexelField1d& field, int i)
{
    return double(field.scaling.origin + float(i) * field.scaling.spacing);
}

// The model after removing the region and its mirror image.
void RemoveFromModel(const qnvRotationalField& field, const oracle::PlaneRegionOracle& region,
                     FieldModel& model)
{
    // The region is given in the half plane of the contour, but the part turns, so whatever is
    // removed at r is also removed at -r. A stretch covered by both halves is subtracted twice,
    // which changes nothing the second time.
    const oracle::PlaneRegionOracle mirror = region.MirroredY();
    for (const oracle::PlaneRegionOracle* half : {&region, &mirror})
    {
        // Axis 0 asks for the stretches of the line at a fixed x, which run along r.
        for (int i = 0; i < field.radialNails->GetCount(); ++i)
            for (const auto& s : half->CoveredStretches(0, NailCoordinate(*field.radialNails, i)))
                model.radial[static_cast<std::size_t>(i)].Subtract(float(s.first), float(s.second));
        // Axis 1 asks for the stretches of the line at a fixed r, which run along x.
        for (int i = 0; i < field.axialNails->GetCount(); ++i)
            for (const auto& s : half->CoveredStretches(1, NailCoordinate(*field.axialNails, i)))
                model.axial[static_cast<std::size_t>(i)].Subtract(float(s.first), float(s.second));
    }
}

// The overlap of the region's stretches with the model's material, over all nails.
double OverlapWithModel(const qnvRotationalField& field, const oracle::PlaneRegionOracle& region,
                        const FieldModel& model)
{
    // Measures contact by length and leaves the model as it is. A length covered by both the
    // region and its mirror image counts twice, so the result tells contact from air but is not an
    // exact length.
    const oracle::PlaneRegionOracle mirror = region.MirroredY();
    double overlap = 0.0;
    const auto add =
        [&overlap](const oracle::NailIntervalOracle& nail, const oracle::PlaneRegionOracle::Stretch& s)
    {
        // Material 2..5 and stretch 4..7 overlap by min(5, 7) - max(2, 4) = 1. For material 0..3
        // the difference is -1, and the max turns such a gap into 0.
        for (const auto& i : nail.Intervals())
            overlap +=
                std::max(0.0, std::min<double>(i.second, s.second) - std::max<double>(i.first, s.first));
    };
    for (const oracle::PlaneRegionOracle* half : {&region, &mirror})
    {
        for (int i = 0; i < field.radialNails->GetCount(); ++i)
            for (const auto& s : half->CoveredStretches(0, NailCoordinate(*field.radialNails, i)))
                add(model.radial[static_cast<std::size_t>(i)], s);
        for (int i = 0; i < field.axialNails->GetCount(); ++i)
            for (const auto& s : half->CoveredStretches(1, NailCoordinate(*field.axialNails, i)))
                add(model.axial[static_cast<std::size_t>(i)], s);
    }
    return overlap;
}

// Holds the elements by value, so the copy stays as it was while a cut rewrites the nails.
struct NailCopy
{
    std::vector<std::vector<Ardeval::qnvSurfaceElement>> radial, axial;
};

NailCopy CopyNails(const qnvRotationalField& field)
{
    NailCopy copy;
    for (int i = 0; i < field.radialNails->GetCount(); ++i)
        copy.radial.emplace_back(field.radialNails->GetNail(i).begin(), field.radialNails->GetNail(i).end());
    for (int i = 0; i < field.axialNails->GetCount(); ++i)
        copy.axial.emplace_back(field.axialNails->GetNail(i).begin(), field.axialNails->GetNail(i).end());
    return copy;
}

// Compares the raw bytes of the elements. A new stamp therefore counts as a change even where the
// heights are the same, and two empty nails are equal.
bool SameElements(const std::vector<Ardeval::qnvSurfaceElement>& before, const qnvSurfaceElementList& nail)
{
    if (before.size() != nail.size())
        return false;
    for (std::size_t k = 0; k < before.size(); ++k)
        if (std::memcmp(&before[k], &nail[k], sizeof(Ardeval::qnvSurfaceElement)) != 0)
            return false;
    return true;
}

// Brings every group up to date, which clears the changed bytes of earlier cuts. It has to run
// before each cut whose bytes are checked; otherwise a group touched by an earlier cut would still
// read 1 when ExpectFieldMatches expects 0.
void RefreshAllGroups(qnvTDexelField1d& field)
{
    for (int g = 0; g < field.groupTable->groupCount; ++g)
        field.groupTable->GetCurrentGroup(g);
}

// Every nail matches the model; the bits and the group bytes name exactly
// the nails that changed since `before`; new elements carry the stamp and
// the turning mark. True when some nail changed.
bool ExpectFieldMatches(const qnvRotationalField& field, const FieldModel& model, const NailCopy& before,
                        const std::vector<bool>& ortho, const std::vector<bool>& parallel, std::int32_t stamp)
{
    bool anyChanged = false;
    const auto check = [&](const qnvTDexelField1d& nails,
                           const std::vector<oracle::NailIntervalOracle>& expected,
                           const std::vector<std::vector<Ardeval::qnvSurfaceElement>>& old,
                           const std::vector<bool>& bits, const char* family)
    {
        std::vector<bool> groupChanged(static_cast<std::size_t>(nails.groupTable->groupCount), false);
        for (int i = 0; i < nails.GetCount(); ++i)
        {
            const qnvSurfaceElementList& nail = nails.GetNail(i);
            const std::size_t k = static_cast<std::size_t>(i);
            // An empty text means that the material agrees; otherwise it describes the difference
            // for the failure message.
            const std::string difference = expected[k].MaterialDiffersBeyond(nail, 1e-5f);
            EXPECT_TRUE(difference.empty())
                << family << " nail " << i << " at " << NailCoordinate(nails, i) << ": " << difference;
            EXPECT_EQ("", oracle::NailInvariantViolation(nail)) << family << " nail " << i;
            // Taken from the bytes and not from the model: a nail that was rewritten with the same
            // content counts as unchanged, and its bit has to be clear.
            const bool changed = !SameElements(old[k], nail);
            // The bit list may be shorter than the number of nails, or empty when a cut never got
            // that far. A missing entry counts as a clear bit.
            const bool bit = k < bits.size() && bits[k];
            EXPECT_EQ(changed, bit) << family << " nail " << i;
            if (changed)
            {
                // Groups are runs of groupSize neighbouring nails, so integer division gives the
                // group of a nail.
                groupChanged[k / static_cast<std::size_t>(nails.groupTable->groupSize)] = true;
                anyChanged = true;
                for (const Ardeval::qnvSurfaceElement& e : nail)
                {
                    // An element is new if no element of the old nail had exactly its height.
                    // Elements that the cut left in place keep their older stamps and are not
                    // looked at.
                    const bool isNew = std::none_of(old[k].begin(), old[k].end(),
                                                    [&e](const auto& o) { return o.height == e.height; });
                    if (isNew)
                    {
                        EXPECT_EQ(stamp, e.vertexData.stamp) << family << " nail " << i;
                        EXPECT_EQ(1, e.vertexData.flag1) << family << " nail " << i;
                        EXPECT_EQ(-1, e.vertexData.chunkId);
                    }
                }
            }
        }
        // Checks both directions: a group with a changed nail must read 1, a group without one
        // must read 0.
        for (int g = 0; g < nails.groupTable->groupCount; ++g)
            EXPECT_EQ(groupChanged[static_cast<std::size_t>(g)] ? 1 : 0,
                      nails.groupTable->groups[static_cast<std::size_t>(g)].changed)
                << family << " group " << g;
    };
    check(*field.radialNails, model.radial, before.radial, ortho, "radial");
    check(*field.axialNails, model.axial, before.axial, parallel, "axial");
    return anyChanged;
}

Ardeval::MoveStampInfo Stamp(std::int32_t move)
{
    Ardeval::MoveStampInfo stamp;
    stamp.move = move;
    stamp.code = 2;
    return stamp;
}

// The value expected on new elements: move 0 gives 5, move 3 gives 17. The product is a signed 32
// bit one and fits for moves up to 536870910; the tests call it with small moves only.
std::int32_t StampValue(std::int32_t move)
{
    return (move + 1) * 4 + 1;
}

// Cuts the region and checks the whole field against the model.
void CutAndCompare(qnvRotationalField& field, FieldModel& model, const Region& region, std::int32_t move)
{
    // The order matters. The groups are refreshed and the nails copied before the cut, and the
    // model is changed after it, so that bytes, bits and copy all describe this one cut.
    RefreshAllGroups(*field.radialNails);
    RefreshAllGroups(*field.axialNails);
    const NailCopy before = CopyNails(field);
    std::vector<bool> ortho, parallel;
    // Both values are zero, so the cut gets no slack from here; the 1e-5 is allowed only when the
    // result is compared.
    const Ardeval::qnvIntervalContext tolerance(0.0f, 0.0f);
    bool result = false;
    try
    {
        result = Ardeval::CutRotationalFieldWithContour(region.contour, Stamp(move), field, false, tolerance,
                                                        ortho, parallel);
    }
    catch (const misc::qnException& e)
    {
        // An exception becomes an ordinary failure, which keeps the traces of the caller with the
        // outline in the report. The model is then no longer in step with the field, so there is
        // nothing left to compare.
        ADD_FAILURE() << "the cut threw " << e.GetCode();
        return;
    }
    RemoveFromModel(field, oracle::PlaneRegionOracle(region.pieces), model);
    const bool changed = ExpectFieldMatches(field, model, before, ortho, parallel, StampValue(move));
    // The return value must say the same as the nails: true exactly when at least one of them
    // changed.
    EXPECT_EQ(changed, result);
}

std::string Describe(const Outline& outline)
{
    std::ostringstream text;
    // 17 digits restore a double exactly, so the vertices of a failing random outline can be
    // copied from the trace into a test of their own.
    text.precision(17);
    for (std::size_t k = 0; k < outline.vertices.size(); ++k)
        text << "(" << outline.vertices[k].x << ", " << outline.vertices[k].y << ")"
             << (outline.bulges.empty() || outline.bulges[k] == 0.0
                     ? ""
                     : " arc " + std::to_string(outline.bulges[k]))
             << " ";
    return text.str();
}

// Closes the ring: the last segment leads back to vertex 0. Each segment carries its edge index.
Ardeval::qnvSegmentSet2d SegmentSetOf(const std::vector<Vertex>& vertices)
{
    Ardeval::qnvSegmentSet2d set;
    for (std::size_t k = 0; k < vertices.size(); ++k)
    {
        const Vertex& a = vertices[k];
        const Vertex& b = vertices[(k + 1) % vertices.size()];
        set.AddSegment({a.x, a.y}, {b.x, b.y}, static_cast<std::int32_t>(k));
    }
    return set;
}
} // namespace rotationalfieldcontourcutstest

using namespace rotationalfieldcontourcutstest;

TEST(RotationalFieldContourCuts, RandomRegionsAgainstThePerLineModel)
{
    struct RegionKind
    {
        const char* name;
        std::function<Outline(std::mt19937&)> make;
    };
    const RegionKind kinds[] = {
        {"convex with arcs",
         [](std::mt19937& r)
         {
             // The centre lies at x between 4 and 16, so with radii up to 2.5 the vertices stay
             // between 1.5 and 18.5, inside the grid.
             return StarOutline(r, 4 + 12 * std::uniform_real_distribution<double>(0, 1)(r), 6.5, 1.0, 2.5, 7,
                                0.7, true);
         }},
        {"non-convex with arcs",
         [](std::mt19937& r)
         {
             return StarOutline(r, 4 + 12 * std::uniform_real_distribution<double>(0, 1)(r), 5.0, 0.8, 3.0, 9,
                                0.6, false);
         }},
        {"crossing the axis",
         [](std::mt19937& r)
         {
             // With the centre at r = 0.4 and radii of at least 0.7 the outline reaches below the
             // axis, so the region and its mirror image overlap.
             return StarOutline(r, 4 + 12 * std::uniform_real_distribution<double>(0, 1)(r), 0.4, 0.7, 2.0, 8,
                                0.5, false);
         }},
        {"wholly at negative radii",
         [](std::mt19937& r)
         {
             // The vertices lie at r = -3.5 or lower, so this kind works through the mirror image.
             return StarOutline(r, 4 + 12 * std::uniform_real_distribution<double>(0, 1)(r), -6.0, 0.7, 2.5,
                                8, 0.5, false);
         }},
        {"edges on nail lines",
         [](std::mt19937& r) {
             return LatticeOutline(r, 4 + 12 * std::uniform_real_distribution<double>(0, 1)(r), 5.0, 0.8, 3.0,
                                   8);
         }},
        {"edges on nail lines, crossing the axis",
         [](std::mt19937& r) {
             return LatticeOutline(r, 4 + 12 * std::uniform_real_distribution<double>(0, 1)(r), 0.5, 0.8, 2.5,
                                   7);
         }},
    };
    // The second field also has axial nails at negative radii, down to -2.5, where region and
    // mirror image trade places.
    for (const float radialOrigin : {0.0f, -2.5f})
    {
        SCOPED_TRACE(radialOrigin);
        for (const RegionKind& kind : kinds)
        {
            SCOPED_TRACE(kind.name);
            // The seed depends only on the name, so every run repeats the same outlines, both
            // fields get the same cuts, and adding another kind does not disturb the existing
            // ones. Renaming a kind changes its outlines.
            std::mt19937 random(1234u + static_cast<unsigned>(kind.name[0]) * 31u +
                                static_cast<unsigned>(std::strlen(kind.name)));
            auto field = MakeField(radialOrigin);
            FieldModel model = ModelOf(*field);
            // The cuts pile up on one field, so later ones also meet nails that already have gaps
            // or are partly empty.
            for (int cut = 0; cut < 12; ++cut)
            {
                const Outline outline = kind.make(random);
                SCOPED_TRACE(Describe(outline));
                CutAndCompare(*field, model, BuildRegion(outline), cut);
                // Once field and model differ, each further cut would report the same difference
                // again, so the test ends at the first failure.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

TEST(RotationalFieldContourCuts, ShapedRegionsAgainstThePerLineModel)
{
    struct ShapedCase
    {
        const char* name;
        Outline outline;
    };
    Outline halfDisc = Polygon({{9.0, 3.5}, {6.0, 3.5}});
    // The upper half disc of centre (7.5, 3.5) and radius 1.5 from (9, 3.5):
    // its top touches the axialNail at r = 5, its ends the radialNails at x
    // = 6 and 9.
    halfDisc.bulges = {-0.5, 0.0};
    // The clockwise feet repeat the first region, which is already gone by then: the model loses
    // nothing more, and the return value must fit that.
    const ShapedCase cases[] = {
        {"two feet on one nail line",
         Polygon({{1, 7}, {1, 5}, {2, 5}, {2, 6}, {3, 6}, {3, 5}, {4, 5}, {4, 7}})},
        {"two feet, clockwise",
         Reversed(Polygon({{1, 7}, {1, 5}, {2, 5}, {2, 6}, {3, 6}, {3, 5}, {4, 5}, {4, 7}}))},
        {"a step leaving the line to the other side",
         Polygon({{5, 8}, {5, 7}, {7, 7}, {7, 6}, {8, 6}, {8, 8}})},
        {"a rectangle on nail lines", Polygon({{10, 2}, {12, 2}, {12, 4}, {10, 4}})},
        {"a diamond with its vertices on nail lines", Polygon({{14, 1}, {15, 2}, {14, 3}, {13, 2}})},
        {"a half disc touching nail lines", halfDisc},
        {"a rectangle from the axis", Polygon({{16, 0}, {18, 0}, {18, 1.5}, {16, 1.5}})},
        {"a rectangle across the axis", Polygon({{18.5, -1}, {19.5, -1}, {19.5, 1}, {18.5, 1}})},
    };
    // All shapes share one field. Apart from the repeated feet they do not overlap, so each leaves
    // the places checked at the end to the shape they belong to.
    auto field = MakeField(0.0f);
    FieldModel model = ModelOf(*field);
    int move = 0;
    for (const ShapedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CutAndCompare(*field, model, BuildRegion(c.outline), move++);
    }
    // The touch removes nothing: the axialNail at r = 5 keeps its material
    // over the half disc, the radialNails at x = 6 and 9 theirs.
    const qnvSurfaceElementList& touched = field->axialNails->GetNail(20);
    EXPECT_TRUE(oracle::NailIntervalOracle(touched).Contains(7.5f));
    EXPECT_TRUE(oracle::NailIntervalOracle(field->radialNails->GetNail(24)).Contains(3.5f));
    EXPECT_TRUE(oracle::NailIntervalOracle(field->radialNails->GetNail(36)).Contains(3.5f));
    // The notch between the feet keeps its material on the line of the feet.
    EXPECT_TRUE(oracle::NailIntervalOracle(field->axialNails->GetNail(20)).Contains(2.5f));
    // The foot's lower edge runs along this nail from x = 1 to 2 and removes it there, unlike the
    // single point where the half disc touches the same nail.
    EXPECT_FALSE(oracle::NailIntervalOracle(field->axialNails->GetNail(20)).Contains(1.5f));
}

TEST(RotationalFieldContourCuts, SegmentSetsAgainstThePerLineModel)
{
    std::mt19937 random(777u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const float radialOrigin : {0.0f, -2.5f})
    {
        SCOPED_TRACE(radialOrigin);
        auto field = MakeField(radialOrigin);
        FieldModel model = ModelOf(*field);
        for (int cut = 0; cut < 16; ++cut)
        {
            // Vertices on 5 decimals (the set's snapping keeps them) and off
            // the nail lines (the set's line query is half open there).
            std::vector<Vertex> vertices;
            // Of four cuts one crosses the axis, one lies at negative radii and acts through its
            // mirror image, and two lie in the upper half.
            const double cy = cut % 4 == 0 ? 0.3 : (cut % 4 == 1 ? -5.0 : 5.0);
            // The chance for arcs is 0, because a segment set holds straight segments only.
            const Outline star = StarOutline(random, 3 + 14 * unit(random), cy, 0.8, 3.0, 9, 0.0, false);
            for (const Vertex& v : star.vertices)
            {
                Vertex snapped{std::round(v.x * 1e5) / 1e5, std::round(v.y * 1e5) / 1e5};
                // The comparison with zero is exact, which works because multiples of 0.25 are
                // exact doubles. A hit moves by two units of the fifth decimal, 4.25 to 4.25002,
                // and so still survives the snapping.
                if (std::fmod(std::fabs(snapped.x), 0.25) == 0.0)
                    snapped.x += 2e-5;
                if (std::fmod(std::fabs(snapped.y), 0.25) == 0.0)
                    snapped.y += 2e-5;
                vertices.push_back(snapped);
            }
            SCOPED_TRACE(Describe(Polygon(vertices)));
            const Ardeval::qnvSegmentSet2d set = SegmentSetOf(vertices);
            std::vector<Piece> pieces;
            // The pieces come from the segments as the set stores them and not from the vertices
            // passed in, so the oracle judges exactly the geometry that is cut.
            for (const auto& s : set.GetSegments())
            {
                Piece p;
                p.ax = s.a->x;
                p.ay = s.a->y;
                p.bx = s.b->x;
                p.by = s.b->y;
                pieces.push_back(p);
            }
            // Copies the start points by value, to compare them after the cut.
            const std::vector<Vertex> setBefore = [&set]
            {
                std::vector<Vertex> v;
                for (const auto& s : set.GetSegments())
                    v.push_back({s.a->x, s.a->y});
                return v;
            }();
            RefreshAllGroups(*field->radialNails);
            RefreshAllGroups(*field->axialNails);
            const NailCopy before = CopyNails(*field);
            std::vector<bool> ortho, parallel;
            const bool result = Ardeval::CutRotationalFieldWithSegments(
                set, Stamp(cut), *field, false, Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel);
            RemoveFromModel(*field, oracle::PlaneRegionOracle(pieces), model);
            EXPECT_EQ(ExpectFieldMatches(*field, model, before, ortho, parallel, StampValue(cut)), result);
            // The set itself is not mirrored.
            ASSERT_EQ(setBefore.size(), set.GetSegments().size());
            // Mirroring at the axis changes only the sign of y, so comparing y is enough to show
            // that the set kept its own coordinates.
            for (std::size_t k = 0; k < setBefore.size(); ++k)
                EXPECT_EQ(setBefore[k].y, set.GetSegments()[k].a->y);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(RotationalFieldContourCuts, CheckOnlyChangesNothing)
{
    std::mt19937 random(4242u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto field = MakeField(0.0f);
    FieldModel model = ModelOf(*field);
    // A pocket of air first.
    CutAndCompare(*field, model, BuildRegion(Polygon({{5, 3}, {15, 3}, {15, 8}, {5, 8}})), 0);
    struct CheckCase
    {
        const char* name;
        Outline outline;
        bool touches;
    };
    Outline inAirWithArc = Polygon({{7, 4}, {12, 4}, {12, 7}, {7, 7}});
    // The arc sits on the right side, from (12, 4) up to (12, 7). Its rise is 0.2 x 3 = 0.6, so it
    // reaches x = 12.6 and stays inside the pocket, which ends at 15.
    inAirWithArc.bulges = {0.0, -0.2, 0.0, 0.0};
    // The pocket covers x from 5 to 15 and r from 3 to 8. The regions at negative radii have to be
    // answered through their mirror image, for air as well as for material.
    const CheckCase cases[] = {
        {"in the pocket", Polygon({{6, 4}, {14, 4}, {14, 7}, {6, 7}}), false},
        {"in the pocket, with an arc", inAirWithArc, false},
        {"in the mirrored pocket", Polygon({{6, -4}, {14, -4}, {14, -7}, {6, -7}}), false},
        {"above the stock", Polygon({{1, 11}, {3, 11}, {3, 12}, {1, 12}}), false},
        {"reaching out of the pocket", Polygon({{6, 4}, {16, 4}, {16, 7}, {6, 7}}), true},
        {"on material", Polygon({{1, 1}, {2, 1}, {2, 2}}), true},
        {"on material through the mirror", Polygon({{1, -1}, {2, -1}, {2, -2}}), true},
    };
    for (const CheckCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RefreshAllGroups(*field->radialNails);
        RefreshAllGroups(*field->axialNails);
        const NailCopy before = CopyNails(*field);
        std::vector<bool> ortho, parallel;
        EXPECT_EQ(c.touches, Ardeval::CutRotationalFieldWithContour(
                                 BuildRegion(c.outline).contour, Stamp(1), *field, true,
                                 Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel));
        // The model was not changed, so the field must still match it and equal the copy. No new
        // element is expected, which is why the stamp passed here does not matter.
        EXPECT_TRUE(ExpectFieldMatches(*field, model, before, ortho, parallel, 0) == false);
        // Also holds for an empty list, so the call may leave the bits without entries.
        EXPECT_TRUE(std::none_of(ortho.begin(), ortho.end(), [](bool b) { return b; }));
        EXPECT_TRUE(std::none_of(parallel.begin(), parallel.end(), [](bool b) { return b; }));
        const std::vector<Vertex> vertices = c.outline.vertices;
        // A segment set cannot hold the arc, so only the straight outlines are asked a second
        // time. The groups need no refresh in between, because a check leaves their bytes at 0.
        if (c.outline.bulges.empty())
        {
            std::vector<bool> o2, p2;
            EXPECT_EQ(c.touches, Ardeval::CutRotationalFieldWithSegments(
                                     SegmentSetOf(vertices), Stamp(1), *field, true,
                                     Ardeval::qnvIntervalContext(0.0f, 0.0f), o2, p2));
            EXPECT_FALSE(ExpectFieldMatches(*field, model, before, o2, p2, 0));
        }
    }
    // Random regions: check-only answers whether the model would lose material.
    int touching = 0, inAir = 0;
    for (int k = 0; k < 60; ++k)
    {
        // Small regions spread over pocket and stock, so that both answers turn up often enough.
        const Outline outline =
            StarOutline(random, 2 + 16 * unit(random), 1 + 8 * unit(random), 0.3, 0.8, 6, 0.5, false);
        const Region region = BuildRegion(outline);
        const double overlap = OverlapWithModel(*field, oracle::PlaneRegionOracle(region.pieces), model);
        // For a sliver this thin the rounding of the float nails could decide the answer. An
        // overlap of exactly 0 is kept and counts as air.
        if (overlap > 0.0 && overlap < 1e-3)
            continue; // too close to call
        SCOPED_TRACE(Describe(outline));
        std::vector<bool> ortho, parallel;
        const NailCopy before = CopyNails(*field);
        EXPECT_EQ(overlap > 0.0, Ardeval::CutRotationalFieldWithContour(
                                     region.contour, Stamp(1), *field, true,
                                     Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel));
        EXPECT_FALSE(ExpectFieldMatches(*field, model, before, ortho, parallel, 0));
        (overlap > 0.0 ? touching : inAir)++;
    }
    // At least four regions of each sort must have come up; otherwise the loop would have tested
    // only one of the two answers.
    EXPECT_LT(3, touching);
    EXPECT_LT(3, inAir);
}

TEST(RotationalFieldContourCuts, NailRangesAndARegionBeyondTheRadialGrid)
{
    struct RangeCase
    {
        const char* name;
        double lo, hi;
        std::int32_t first, last;
    };
    const Scaling scaling(41, 0.25f, 10.0f, 0.0f);
    // The range holds the nails from lo to hi, widened by a small tolerance. For 1.1 to 2.3 the
    // quotients are 4.4 and 9.2, giving nails 5 to 9. For 1.000009 nail 4 at 1.0 still belongs to
    // it, although it lies 9e-6 below lo. Ranges reaching past the grid are cut to 0 and 40.
    const RangeCase cases[] = {
        {"inside", 1.1, 2.3, 5, 9},
        {"on nail positions", 1.0, 2.0, 4, 8},
        {"within 1e-5 of nails", 1.000009, 1.999991, 4, 8},
        {"below the grid", -3.0, -1.0, 0, -1},
        {"from below into the grid", -3.0, 0.3, 0, 1},
        {"beyond the grid", 11.0, 12.0, 41, 40},
        {"across the whole grid", -1.0, 20.0, 0, 40},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Start values that no case expects. Should the call leave them untouched, both branches
        // below fail, since -7 is not greater than -7 either.
        std::int32_t first = -7, last = -7;
        Ardeval::GetNailLineRange(scaling, c.lo, c.hi, first, last);
        // An empty range is recognised by first > last alone; its exact numbers are left open.
        if (c.first > c.last)
            EXPECT_GT(first, last);
        else
        {
            EXPECT_EQ(c.first, first);
            EXPECT_EQ(c.last, last);
        }
    }

    auto field = MakeField(0.0f);
    RefreshAllGroups(*field->radialNails);
    RefreshAllGroups(*field->axialNails);
    // Read after the refresh above, so that any increase comes from the cut.
    const std::uint64_t refreshed = field->axialNails->groupTable->refreshedNails;
    const NailCopy before = CopyNails(*field);
    std::vector<bool> ortho, parallel;
    EXPECT_FALSE(Ardeval::CutRotationalFieldWithContour(
        BuildRegion(Polygon({{2, 11}, {4, 11}, {4, 12}, {2, 12}})).contour, Stamp(0), *field, false,
        Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel));
    // Read from the field after the cut, so here the copy, the bits and the group bytes carry the
    // check that nothing changed.
    const FieldModel model = ModelOf(*field);
    EXPECT_FALSE(ExpectFieldMatches(*field, model, before, ortho, parallel, 0));
    // The region starts at r = 11, beyond the last axial nail at 10, so the cut must not even
    // bring the axial groups up to date.
    EXPECT_EQ(refreshed, field->axialNails->groupTable->refreshedNails);
    for (const auto& g : field->axialNails->groupTable->groups)
        EXPECT_EQ(0, g.changed);
}

TEST(RotationalFieldContourCuts, TheMoveLimitIsCheckedBeforeAnyNailChanges)
{
    const Region region = BuildRegion(Polygon({{2, 2}, {4, 2}, {4, 4}, {2, 4}}));
    // Shifted by 0.1 so that its edges do not lie on nail lines.
    Ardeval::qnvSegmentSet2d set = SegmentSetOf({{2.1, 2.1}, {4.1, 2.1}, {4.1, 4.1}, {2.1, 4.1}});
    auto field = MakeField(0.0f);
    const NailCopy before = CopyNails(*field);
    std::vector<bool> ortho, parallel;
    geometry_test::ExpectRootMessage(
        [&]
        {
            // One move more than the limit named in the message.
            Ardeval::CutRotationalFieldWithContour(region.contour, Stamp(1073741823), *field, false,
                                                   Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel);
        },
        L"Cannot handle more than 1073741822 moves!");
    geometry_test::ExpectRootMessage(
        [&]
        {
            Ardeval::CutRotationalFieldWithSegments(set, Stamp(1073741823), *field, false,
                                                    Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel);
        },
        L"Cannot handle more than 1073741822 moves!");
    for (int i = 0; i < field->radialNails->GetCount(); ++i)
        EXPECT_TRUE(SameElements(before.radial[static_cast<std::size_t>(i)], field->radialNails->GetNail(i)));
    for (int i = 0; i < field->axialNails->GetCount(); ++i)
        EXPECT_TRUE(SameElements(before.axial[static_cast<std::size_t>(i)], field->axialNails->GetNail(i)));
    // The bit lists are still empty, so the limit is checked before they get their size.
    EXPECT_TRUE(ortho.empty() && parallel.empty());
    // The largest allowed move goes through on the same field, which shows that the refused calls
    // left it usable.
    EXPECT_TRUE(Ardeval::CutRotationalFieldWithContour(region.contour, Stamp(1073741822), *field, false,
                                                       Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho,
                                                       parallel));
    // Radial nail 12 lies at x = 3, in the middle of the region.
    EXPECT_TRUE(ortho[12]);
}

TEST(RotationalFieldContourCuts, FailedWalksKeepTheNailsDoneBefore)
{
    struct FailureCase
    {
        const char* name;
        // Each entry is one line as start x, start y, end x, end y.
        std::vector<std::vector<double>> path;
        std::int32_t code;
    };
    const double flat = 1e-13;
    // Both paths have a bottom and a top over x = 1.1 to 2.9, so each radial nail in between meets
    // two sides and is cut normally. The trouble starts with the axial nails, which come
    // afterwards.
    const FailureCase cases[] = {
        // Open: each axialNail line meets only the right side.
        {"an open path", {{1.1, 5.1, 2.9, 5.1}, {2.9, 5.1, 2.9, 5.9}, {2.9, 5.9, 1.1, 5.9}}, 3319},
        // Its first piece rises by 2e-13: on the axialNail at r = 5 it is met
        // inside as a piece along the line, whose stretch has no end.
        {"a piece along a nail line met inside",
         {{1.1, 5 - flat, 2.9, 5 + flat}, {2.9, 5 + flat, 2.9, 6}, {2.9, 6, 1.1, 6}, {1.1, 6, 1.1, 5.000001}},
         3317},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Contour contour;
        for (const auto& s : c.path)
            contour.AddGeometry(geometry_test::MakeLine<double>(s[0], s[1], s[2], s[3]));
        // A new field for each case, so that the nails found cut below come from this walk.
        auto field = MakeField(0.0f);
        std::vector<bool> ortho, parallel;
        try
        {
            Ardeval::CutRotationalFieldWithContour(contour, Stamp(3), *field, false,
                                                   Ardeval::qnvIntervalContext(0.0f, 0.0f), ortho, parallel);
            ADD_FAILURE() << "no exception";
        }
        catch (const Ardeval::qnArdevalException& e)
        {
            EXPECT_EQ(c.code, e.GetCode());
        }
        // The radialNails x = 1.25 .. 2.75 were done before, whole, their bits set.
        for (int i = 5; i <= 11; ++i)
        {
            // The first index is 1.1 / 0.25 = 4.4 rounded up, the last 2.9 / 0.25 = 11.6 rounded
            // down.
            SCOPED_TRACE(i);
            // Guards the index on the next line: if the bits were never sized, the test ends here
            // instead of reading past the end.
            ASSERT_LT(static_cast<std::size_t>(i), ortho.size());
            EXPECT_TRUE(ortho[static_cast<std::size_t>(i)]);
            const oracle::NailIntervalOracle nail(field->radialNails->GetNail(i));
            // The cut takes a piece out of the middle of the nail and leaves material below and
            // above it.
            ASSERT_EQ(2u, nail.Intervals().size());
            EXPECT_EQ("", oracle::NailInvariantViolation(field->radialNails->GetNail(i)));
        }
        // Nails 4 and 12 lie at x = 1 and x = 3, just outside the path on either side, and must
        // stay unmarked.
        EXPECT_FALSE(ortho[4]);
        EXPECT_FALSE(ortho[12]);
    }
}

// Drives the walk with scripted answers in place of real geometry, so each kind of hit and each
// error code can be reached directly.
TEST(RotationalFieldContourCuts, TheWalkOverClassifiedHits)
{
    using Record = Ardeval::qnvContourIntersection<double>;
    using Iterator = std::vector<Record>::const_iterator;
    struct Scripted
    {
        // As the cases use it: 1 is a crossing, 2 a touch, 3 and 4 are stretches along the line
        // that count as an odd or an even number of crossings.
        int code;
        // Index of the record at which the stretch ends.
        int stretchEnd; // -1: none
        double tangentX, tangentY;
    };
    struct WalkCase
    {
        const char* name;
        std::vector<Scripted> script;
        // The expected hits; record k lies at position k + 1. A touch adds none. An odd stretch
        // acts like one crossing: entered at 1, still inside behind its end at 2, left at 3, so
        // the hits are 1 and 3. An even stretch from outside opens at 1 and closes at 2.
        std::vector<double> positions;
        std::int32_t error; // 0: none
    };
    const WalkCase cases[] = {
        {"two crossings", {{1, -1, 1, 0}, {1, -1, -1, 0}}, {1, 2}, 0},
        {"a touch between crossings", {{1, -1, 1, 0}, {2, -1, 0, 1}, {1, -1, -1, 0}}, {1, 3}, 0},
        {"an even stretch from outside",
         {{4, 1, 0, -1}, {0, -1, 0, 0}, {1, -1, 1, 0}, {1, -1, -1, 0}},
         {1, 2, 3, 4},
         0},
        {"an odd stretch from outside, then a crossing",
         {{3, 1, 0, -1}, {0, -1, 0, 0}, {1, -1, -1, 0}},
         {1, 3},
         0},
        {"an odd stretch without end", {{3, -1, 0, 1}}, {}, 3316},
        {"an even stretch without end", {{4, -1, 0, 1}}, {}, 3317},
        {"an unknown kind", {{5, -1, 0, 1}}, {}, 3318},
        {"an odd count", {{1, -1, 1, 0}}, {}, 3319},
    };
    for (const WalkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Record> records(c.script.size());
        for (std::size_t k = 0; k < records.size(); ++k)
        {
            records[k].point = cadcam::qnTPoint2d<double>(double(k + 1), 5.0);
            // Differs from the position by one, so a hit built from the parameter instead of the
            // point would be noticed.
            records[k].lineParameter = double(k);
        }
        const auto classify = [&](Iterator current, cadcam::qnTPoint2d<double>& tangent, Iterator& stretchEnd,
                                  cadcam::qnTPoint2d<double>&)
        {
            const Scripted& s = c.script[static_cast<std::size_t>(current - records.begin())];
            tangent = cadcam::qnTPoint2d<double>(s.tangentX, s.tangentY);
            // Without an end in the script the iterator keeps the value that the walk passed in,
            // and the walk has to recognise that as a stretch without end.
            if (s.stretchEnd >= 0)
                stretchEnd = records.begin() + s.stretchEnd;
            return s.code;
        };
        const auto tangentAt = [&](const Record& r)
        {
            // Finds the script entry through the address, so the walk must pass a reference to the
            // element in records; a copy would give a meaningless index.
            const Scripted& s = c.script[static_cast<std::size_t>(&r - records.data())];
            return cadcam::qnTPoint2d<double>(s.tangentX, s.tangentY);
        };
        std::vector<Ardeval::qnvNailHit> hits;
        try
        {
            Ardeval::WalkClassifiedHits(records, classify, tangentAt, 0, true, 0.0, hits);
            // Reached only if nothing was thrown, so it fails for each case that expects an error.
            EXPECT_EQ(0, c.error);
            ASSERT_EQ(c.positions.size(), hits.size());
            for (std::size_t k = 0; k < hits.size(); ++k)
                EXPECT_EQ(c.positions[k], hits[k].position);
        }
        catch (const Ardeval::qnArdevalException& e)
        {
            // Fails as well when a case without an error throws, because its expected code is 0.
            EXPECT_EQ(c.error, e.GetCode());
        }
    }
}
} // namespace rotational_field_contour_cuts_test
