/*
 * Checks the segment builders for swept rims, great circles and arcs by comparing what they cover
 * with a region computed from first principles. The table tests build a fresh builder per case on
 * one shared grid and describe the expected region as a rim circle, a set of half-space conditions
 * and a sweep vector. One helper then scans the builder's collection by rows, transposes it in
 * place and scans it by columns. Cases that cover enough nails raise a counter shared by the
 * tests, and a guard object in each table test demands a minimum rise. The last test drives a
 * single arc builder through a sequence of outlines and compares its ends, flags and listed
 * segments directly.
 */
#include "FaceScanning/OutlineCases.h"

#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptFaceSegments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace swept_outline_test
{
using namespace sitest;
using Ardeval::qnvSweepGrid;
using Ardeval::SI::FaceScanning::qnvSegmentCollection;
using Ardeval::SI::FaceScanning::qnvSweptArcSegments;
using Ardeval::SI::FaceScanning::qnvSweptDiscSegments;
using Ardeval::SI::FaceScanning::qnvSweptGreatCircleSegments;
using sioracle::P3;

namespace
{
const qnvSweepGrid& Grid()
{
    return OutlineGrid();
}

constexpr double kBand = kOutlineBand;
constexpr float kRadius = 2.0f;
// Builder and expected rim both start from this point, so a case that moves one has to move the
// other.
const P3 kCentre = kOutlineCentre;

P3 Neg(const P3& p)
{
    return {-p.x, -p.y, -p.z};
}

// Labels the joint cases, whose table holds only vectors and no names.
std::string Text(const P3& p)
{
    std::ostringstream t;
    t << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return t.str();
}

// Cases whose region covers many nails, so that a table cannot pass by
// comparing empty regions only.
int g_substantial = 0;

// The collection as filled, and transposed, against the region.
template <class Builder>
void ExpectBothScans(Builder& builder, const sioracle::Region& region, bool expectEmpty)
{
    // Only the row scan's count is kept, so a case raises the counter at most once although it is
    // scanned twice.
    int inside = 0;
    {
        // The braces end this trace before the next one starts; otherwise a failure among the
        // columns would be reported under both labels.
        SCOPED_TRACE("rows");
        inside = ExpectOutline(builder.GetCollection(), Grid(), false, region, kBand, expectEmpty);
    }
    {
        SCOPED_TRACE("columns");
        // The reference reaches the builder's own collection, so transposing changes what the
        // builder holds. The row scan therefore has to run first, and callers pass a builder made
        // for that one case.
        qnvSegmentCollection& collection = builder.GetCollection();
        collection.Transpose();
        ExpectOutline(collection, Grid(), true, region, kBand, expectEmpty);
    }
    // The limit is strict: 100 nails add nothing, 101 add one.
    g_substantial += inside > 100 ? 1 : 0;
}

// Scope guard for the counter. It notes the value at construction and checks the rise when the
// test body ends, so counts left by earlier tests do not matter: with a start of 20 and a minimum
// of 5 the counter must reach 25. It has to be a named local declared before the cases run, since
// a temporary would be destroyed, and checked, at once.
struct SubstantialCases
{
    explicit SubstantialCases(int atLeast) : minimum(atLeast), before(g_substantial) {}
    ~SubstantialCases() { EXPECT_GE(g_substantial - before, minimum) << "cases covering many nails"; }
    int minimum;
    int before;
};

// The rim is captured by value, so the region stays valid after the caller's rim, often a local of
// the loop body, is gone.
sioracle::Region Of(const sioracle::SweptRim& rim)
{
    return [rim](double x, double y) { return rim.Contains(x, y); };
}

// Axes of a cylinder of length about 4 and tool moves of length about 4.
const std::vector<std::pair<const char*, P3>> kAxes = {
    {"tilted up", {1.5, 0.5, 4.0}},
    {"tilted down", {1.5, 0.5, -4.0}},
    {"horizontal, seen edge-on", {3.0, 1.0, 0.0}},
    {"steep up", {-0.4, 0.3, 4.0}},
    {"shallow, against x", {-2.0, 1.0, 1.0}},
    {"along y, down", {0.0, 3.0, -2.0}},
};
// The vertical entries need exact zeros in x and y, because tests single them out by comparing the
// normalized components with 0.0 and not with a tolerance.
const std::vector<std::pair<const char*, P3>> kMoves = {
    {"horizontal", {4.0, 1.0, 0.0}},  {"horizontal, against x", {-4.0, 1.0, 0.0}},
    {"up", {1.0, 2.0, 3.0}},          {"down", {1.0, -2.0, -3.0}},
    {"vertical up", {0.0, 0.0, 3.0}}, {"vertical down", {0.0, 0.0, -3.0}},
};
} // namespace

// The lower half of a cylinder's mantle: the rim circle (normal = axis) below
// its centre, swept along the axis.
TEST(SweptDiscSegments, StaticMantleIsTheLowerHalfSweptAlongTheAxis)
{
    // Eight axes are tried and the two vertical ones are expected empty, so five of the remaining
    // six must cover more than 100 nails.
    const SubstantialCases substantial(5);
    std::vector<std::pair<const char*, P3>> axes = kAxes;
    // A vertical axis lays the rim level, and sweeping a level circle along z gives a wall that
    // covers no area seen from above. The axes go into a copy because kAxes is shared with the
    // next test.
    axes.push_back({"vertical up", {0.0, 0.0, 4.0}});
    axes.push_back({"vertical down", {0.0, 0.0, -4.0}});
    for (const auto& axis : axes)
    {
        SCOPED_TRACE(axis.first);
        qnvSweptDiscSegments builder(&Grid(), kRadius);
        builder.SetStatic(ToPoint(kCentre), VectorRecord(axis.second));
        const bool vertical = axis.second.x == 0.0 && axis.second.y == 0.0;
        EXPECT_EQ(vertical, builder.isEmpty);
        // The rim's normal is normalized, but the sweep vector keeps its length, as that length is
        // the extent of the mantle. The condition (0, 0, 1) keeps rim points p with (p - c) . z <=
        // 0, the lower half.
        const sioracle::SweptRim rim{
            kCentre, sioracle::Normalized(axis.second), kRadius, {{0.0, 0.0, 1.0}}, axis.second};
        ExpectBothScans(builder, Of(rim), vertical);
    }
}

// With a tool move the mantle keeps the part of that half that trails the
// move: rim points p with (p - c) . move <= 0.
TEST(SweptDiscSegments, SweptMantleKeepsTheTrailingPartOfTheLowerHalf)
{
    // Six axes with nine moves each give 54 cases, of which 20 must be substantial.
    const SubstantialCases substantial(20);
    std::vector<std::pair<const char*, P3>> moves = kMoves;
    for (const auto& axis : kAxes)
    {
        const P3 n = sioracle::Normalized(axis.second);
        // Cuts the list back to the six common moves. Without it the three moves derived from the
        // previous axis would stay, and the second axis would run through twelve.
        moves.resize(kMoves.size());
        moves.push_back({"along the axis", n});
        moves.push_back({"against the axis", Neg(n)});
        moves.push_back({"across the axis", sioracle::Cross(n, Unit(0.2, 0.3, 1.0))});
        for (const auto& move : moves)
        {
            SCOPED_TRACE(std::string(axis.first) + ", move " + move.first);
            qnvSweptDiscSegments builder(&Grid(), kRadius);
            builder.SetSweep(ToPoint(kCentre), VectorRecord(axis.second), Directions(move.second, n));
            const P3 u = sioracle::Normalized(move.second);
            sioracle::SweptRim rim{kCentre, n, kRadius, {{0.0, 0.0, 1.0}, u}, axis.second};
            // Along its own axis nothing trails; the limit from either side decides.
            const double along = sioracle::Dot(u, n);
            bool empty = false;
            // The limit corresponds to about a quarter of a degree. Only the two added parallel
            // moves pass it: the closest pair from the tables, (3, 1, 0) with (4, 1, 0), has a
            // cosine of about 0.997.
            if (std::fabs(along) > 0.99999)
            {
                // With the move parallel to the axis, (p - c) . u is zero for the whole rim and
                // rounding would decide the trailing condition. It is dropped, and the direction
                // decides instead: moving with the axis leaves nothing, moving against it leaves
                // the full lower half.
                rim.keepBehind.resize(1);
                empty = along > 0.0;
                EXPECT_EQ(empty, builder.isEmpty);
            }
            const sioracle::Region region =
                empty ? sioracle::Region([](double, double) { return false; }) : Of(rim);
            ExpectBothScans(builder, region, empty || builder.isEmpty);
        }
    }
}

// At a joint the mantle keeps what trails both moves.
TEST(SweptDiscSegments, MantleAtAJointTrailsBothMoves)
{
    const SubstantialCases substantial(2);
    const P3 axis{1.5, 0.5, 4.0};
    const P3 n = sioracle::Normalized(axis);
    // The third pair is an exact reversal. Trailing both moves then asks for (p - c) . u <= 0 and
    // >= 0 at once, which leaves single rim points and hence no area.
    const std::vector<std::pair<P3, P3>> joints = {
        {{4.0, 1.0, 0.0}, {1.0, 4.0, 0.0}},     {{4.0, 1.0, 0.0}, {-1.0, 4.0, 1.0}},
        {{4.0, 1.0, 0.0}, {-4.0, -1.0, 0.0}},   {{0.0, 0.0, 3.0}, {4.0, 0.0, 0.0}},
        {{1.0, -2.0, -3.0}, {-2.0, -1.0, 1.0}}, {{-4.0, -1.0, 0.0}, {-1.0, -4.0, 0.0}},
        {{-4.0, 1.0, 0.0}, {-4.0, -1.0, 0.0}},  {{0.0, 0.0, 3.0}, {-4.0, 0.0, 0.0}}};
    for (const auto& joint : joints)
    {
        SCOPED_TRACE("moves " + Text(joint.first) + " and " + Text(joint.second));
        qnvSweptDiscSegments builder(&Grid(), kRadius);
        builder.SetSweep(ToPoint(kCentre), Directions(axis, n), Directions(joint.first, n),
                         Directions(joint.second, n));
        // A rim point must meet all three conditions. For the moves (0, 0, 3) and (4, 0, 0) the
        // first repeats the lower-half condition, so only the second cuts further.
        const sioracle::SweptRim rim{
            kCentre,
            n,
            kRadius,
            {{0.0, 0.0, 1.0}, sioracle::Normalized(joint.first), sioracle::Normalized(joint.second)},
            axis};
        ExpectBothScans(builder, Of(rim), builder.isEmpty);
    }
}

// A disc swept along the tool move: the part of its rim whose swept face
// looks down, on the side of the rim that faces the move turned along the
// disc's normal.
TEST(SweptDiscSegments, DiscSweptBySupportPoints)
{
    // Six normals, nine moves and both side values give 108 cases, of which 30 must be
    // substantial.
    const SubstantialCases substantial(30);
    const std::vector<std::pair<const char*, P3>> normals = {
        {"up", Unit(0.3, 0.2, 1.0)},         {"down", Unit(0.3, 0.2, -1.0)},
        {"vertical up", {0.0, 0.0, 1.0}},    {"almost horizontal", Unit(1.0, 0.2, 0.1)},
        {"horizontal", Unit(1.0, 0.3, 0.0)}, {"in the x-z plane", Unit(0.5, 0.0, 1.0)},
    };
    for (const auto& normal : normals)
    {
        const P3 n = normal.second;
        std::vector<std::pair<const char*, P3>> moves = kMoves;
        // Here the move itself is the sweep vector, so the unit normal is stretched to length 3 to
        // sweep an area of useful size.
        moves.push_back({"along the normal", P3{n.x * 3, n.y * 3, n.z * 3}});
        moves.push_back({"against the normal", P3{-n.x * 3, -n.y * 3, -n.z * 3}});
        moves.push_back({"in the disc's plane", sioracle::Cross(n, Unit(0.1, 0.2, 1.0))});
        for (const auto& move : moves)
            for (const bool side : {false, true})
            {
                SCOPED_TRACE(std::string("normal ") + normal.first + ", move " + move.first +
                             (side ? ", side" : ""));
                qnvSweptDiscSegments builder(&Grid(), kRadius);
                builder.SetSweepBySupport(ToPoint(kCentre), Directions(move.second, n), side);
                const P3 u = sioracle::Normalized(move.second);
                const double along = sioracle::Dot(n, u);
                // This comes before the parallel case, because a vertical normal with a vertical
                // move meets both conditions and has to be expected empty for either side value.
                if (u.x == 0.0 && u.y == 0.0)
                {
                    EXPECT_TRUE(builder.isEmpty);
                    ExpectBothScans(
                        builder, [](double, double) { return false; }, true);
                    continue;
                }
                if (std::fabs(along) > 0.99999)
                {
                    // Along the axis: the lower half of the swept rim, or nothing on the flagged side.
                    const bool empty = side;
                    EXPECT_EQ(empty, builder.isEmpty);
                    const sioracle::SweptRim rim{kCentre, n, kRadius, {{0.0, 0.0, 1.0}}, move.second};
                    ExpectBothScans(builder,
                                    empty ? sioracle::Region([](double, double) { return false; }) : Of(rim),
                                    empty);
                    continue;
                }
                // For a rim point p seen from the centre, the swept face has the normal (n x p) x
                // u = p (n . u) - n (p . u). Its z component is p . ((n . u) z - n.z u), and the
                // sign makes the factor of p non-negative, so that the normal points outwards.
                // Keeping p . h <= 0 thus keeps faces that look down. For n = (0, 0, 1) and the
                // move (1, 2, 3), h is a multiple of (-1, -2, 0).
                const double sign = along >= 0.0 ? 1.0 : -1.0;
                // The swept face's outer normal has the z component of sign * p . h.
                const P3 h{-sign * n.z * u.x, -sign * n.z * u.y, std::fabs(along) - sign * n.z * u.z};
                // The conditions keep what lies behind a direction, so the move is negated to keep
                // the rim points ahead of it; a move against the normal flips the side.
                const P3 facing{-sign * u.x, -sign * u.y, -sign * u.z};
                const sioracle::SweptRim rim{kCentre, n, kRadius, {h, facing}, move.second};
                ExpectBothScans(builder, Of(rim), builder.isEmpty);
            }
    }
}

// The great circle of a sphere across the move: its lower half, on the tip
// side of the plane through the centre perpendicular to the orientation.
TEST(SweptGreatCircleSegments, LowerHalfOnTheTipSideSweptAlongTheMove)
{
    // Of 40 cases, 18 are expected empty: eight with the orientation straight down and ten others
    // with a vertical move. Fifteen of the remaining 22 must be substantial.
    const SubstantialCases substantial(15);
    const std::vector<std::pair<const char*, P3>> orientations = {{"up", Unit(0.3, 0.2, 1.0)},
                                                                  {"down", Unit(0.3, 0.2, -1.0)},
                                                                  {"horizontal", Unit(1.0, 0.3, 0.0)},
                                                                  {"vertical up", {0.0, 0.0, 1.0}},
                                                                  {"vertical down", {0.0, 0.0, -1.0}}};
    for (const auto& orientation : orientations)
    {
        const P3 o = orientation.second;
        std::vector<std::pair<const char*, P3>> moves = kMoves;
        moves.push_back({"along the orientation", P3{o.x * 3, o.y * 3, o.z * 3}});
        moves.push_back({"against the orientation", P3{-o.x * 3, -o.y * 3, -o.z * 3}});
        for (const auto& move : moves)
        {
            SCOPED_TRACE(std::string("orientation ") + orientation.first + ", move " + move.first);
            qnvSweptGreatCircleSegments circle(&Grid(), kRadius);
            circle.Set(ToPoint(kCentre), Directions(move.second, o));
            const P3 u = sioracle::Normalized(move.second);
            const bool verticalMove = u.x == 0.0 && u.y == 0.0;
            // Straight down, the tip side is (p - c) . z >= 0, which contradicts the lower half
            // and leaves only level points without area. Straight up merely repeats the lower-half
            // condition.
            const bool downward = o.x == 0.0 && o.y == 0.0 && o.z < 0.0;
            if (verticalMove || downward)
            {
                EXPECT_TRUE(circle.isEmpty);
                ExpectBothScans(
                    circle, [](double, double) { return false; }, true);
                continue;
            }
            // The circle lies across the move, so the rim's normal is the move's direction; the
            // orientation enters only as a condition.
            const sioracle::SweptRim rim{kCentre, u, kRadius, {{0.0, 0.0, 1.0}, o}, move.second};
            ExpectBothScans(circle, Of(rim), circle.isEmpty);
        }
    }
}

// One builder is reused throughout, so each outline must overwrite the flags and ends of the one
// before, and the collection checks further down depend on the outline set last.
TEST(SweptArcSegments, EdgeCases)
{
    const qnvSweepGrid& grid = Grid();
    using V = cadcam::qnTPoint2d<float>;
    qnvSweptArcSegments arcs(&grid);
    EXPECT_TRUE(arcs.isEmpty);
    EXPECT_TRUE(arcs.startArc.acceptLevelChord && arcs.endArc.acceptLevelChord);

    // A move exactly perpendicular to a horizontal orientation: no face.
    arcs.SetArcOutline(V(0, 0), Directions({0.0, 3.0, 1.0}, {1.0, 0.0, 0.0}), 2.0f, V(0, 2), V(0, -2));
    EXPECT_TRUE(arcs.isEmpty);
    // Horizontal orientation, move along it: edge lines.
    arcs.SetArcOutline(V(0, 0), Directions({3.0, 0.0, 1.0}, {1.0, 0.0, 0.0}), 2.0f, V(0, 2), V(0, -2));
    EXPECT_FALSE(arcs.isEmpty);
    EXPECT_TRUE(arcs.edgeOn);
    // Ends that coincide: no face.
    arcs.SetArcOutline(V(0, 0), Directions({3.0, 0.0, 1.0}, Unit(0.3, 0, 1)), 2.0f, V(0, 2), V(5e-7f, 2));
    // The ends differ by 5e-7 in x and still count as one point.
    EXPECT_TRUE(arcs.isEmpty);
    // An orientation pointing down swaps the ends of both arcs; moving against
    // it inverts the end arc.
    arcs.SetArcOutline(V(0, 0), Directions({3.0, 0.0, -1.0}, Unit(0.3, 0.0, -1.0)), 2.0f, V(0, 2), V(0, -2));
    EXPECT_FALSE(arcs.edgeOn);
    EXPECT_EQ(V(0, -2), arcs.startArc.arcStart);
    EXPECT_EQ(V(0, 2), arcs.startArc.arcEnd);
    EXPECT_EQ(V(0, -2), arcs.endArc.arcStart);
    EXPECT_FALSE(arcs.startArc.inverted);
    EXPECT_TRUE(arcs.endArc.inverted);
    // The centre moves by the plan part (3, 0) of the move, while the end arc's start above is the
    // same (0, -2) as the start arc's: arc ends are relative to their centre.
    EXPECT_EQ(V(3, 0), arcs.endArc.center);
    // Ordered: reversed when the move points against the orientation.
    arcs.SetArcOutlineOrdered(V(0, 0), Directions({-3.0, 0.0, -1.0}, Unit(0.3, 0.0, 1.0)), 2.0f, V(0, 2),
                              V(0, -2));
    // The move and the orientation have the dot product -0.9 - 1 = -1.9, so the given ends (0, 2),
    // (0, -2) are stored in reverse. The next call has +1.9 and keeps them.
    EXPECT_EQ(V(0, -2), arcs.startArc.arcStart);
    arcs.SetArcOutlineOrdered(V(0, 0), Directions({3.0, 0.0, 1.0}, Unit(0.3, 0.0, 1.0)), 2.0f, V(0, 2),
                              V(0, -2));
    EXPECT_EQ(V(0, 2), arcs.startArc.arcStart);

    // An empty owner lists nothing even with the outline set.
    qnvSegmentCollection collection;
    Ardeval::SI::FaceScanning::FillCollection(true, collection, arcs);
    EXPECT_TRUE(collection.segments.empty());
    EXPECT_TRUE(collection.IsEmpty());
    Ardeval::SI::FaceScanning::FillCollection(false, collection, arcs);
    // The collection points at members of the arc object, which therefore has to outlive it. The
    // two tracks come first, then the start and the end.
    ASSERT_EQ(4u, collection.segments.size());
    EXPECT_EQ(&arcs.firstTrack, collection.segments[0]);
    EXPECT_EQ(&arcs.secondTrack, collection.segments[1]);
    EXPECT_EQ(&arcs.startArc, collection.segments[2]);
    EXPECT_EQ(&arcs.endArc, collection.segments[3]);
    arcs.SetArcOutline(V(0, 0), Directions({3.0, 0.0, 1.0}, {1.0, 0.0, 0.0}), 2.0f, V(0, 2), V(0, -2));
    Ardeval::SI::FaceScanning::FillCollection(false, collection, arcs);
    // Still four after a second fill, so filling replaces the earlier entries and does not append
    // to them.
    ASSERT_EQ(4u, collection.segments.size());
    EXPECT_EQ(&arcs.startEdgeLine, collection.segments[2]);
    EXPECT_EQ(&arcs.endEdgeLine, collection.segments[3]);
}
} // namespace swept_outline_test
