// Cutting contours and holder outlines of the typed turning inserts, and
// their conversion into generic extruded tools.
#include "ToolTestSupport.h"

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnInsertCuttingContour.h>
#include <tools/qnInsertHolderContour.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnTypedToGenericExtrudedConverter.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qncadcamException.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace insert_contour_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using Contour = qn2dContour<double>;
// Default limit for ExpectNear, in the length unit of the contours. It absorbs rounding from sines
// and cosines; callers pass 0 where the result must be exact.
constexpr double kTol = 1e-9;

// Unscoped, so that the names convert to the int that HolderWith stores in the record. The values
// go into insertType as they are, so they must not be renumbered.
enum : int
{
    Triangle = 0,
    Diamond = 1,
    Parallelogram = 2,
    Square = 3,
    Octagonal = 4,
    Pentagonal = 5,
    Round = 6,
    Hexagonal = 7,
    Groove = 8
};

// Builds a holder from a record in a fixed order: the two type numbers, then the defaults, then
// the caller's changes. Tests that pass no change work with the default dimensions.
qnHolderDefinition<double> HolderWith(int insertType, int type,
                                      std::function<void(qnTurningSolidRecord&)> change = nullptr)
{
    qnTurningSolidRecord record;
    record.insertType = insertType;
    record.type = type;
    // Must come after the types are set and before the change runs, or the defaults could
    // overwrite the dimensions a test has chosen.
    record.ApplyDefaults();
    // An empty std::function throws when called, so the default argument has to be skipped.
    if (change)
        change(record);
    return qnHolderDefinition<double>(qnTurningSolidDefinition<double>(record));
}

const qnTurningSolidDefinition<double>& TurningSolid(const qnTool& tool)
{
    // A cast to a reference throws std::bad_cast when the holder has another kind of solid, so no
    // null check is needed.
    return dynamic_cast<const qnTurningSolidDefinition<double>&>(tool.GetHolder().GetSolidDefinition());
}

// Turns a point about the origin, counter-clockwise for positive angles: (1, 0) by 90 degrees
// gives (0, 1) up to rounding.
P2 Rotate(const P2& p, double degrees)
{
    const double c = std::cos(degrees * misc::kDegToRad), s = std::sin(degrees * misc::kDegToRad);
    return P2(p.x * c - p.y * s, p.y * c + p.x * s);
}

void ExpectNear(const P2& actual, const P2& expected, double tol = kTol)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

// Collects the arcs in contour order. The pointers refer to the contour's own members, so the
// contour must outlive the result; do not pass a temporary and keep the list.
std::vector<const qn2dArc<double>*> Arcs(const Contour& contour)
{
    std::vector<const qn2dArc<double>*> arcs;
    for (const auto& g : contour)
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(g.Get()))
            arcs.push_back(arc);
    return arcs;
}

bool HasArcAt(const Contour& contour, const P2& centre, double radius)
{
    // Only centre and radius are compared. A match says nothing about where the arc starts or how
    // far it sweeps, so a full circle would match too.
    for (const qn2dArc<double>* arc : Arcs(contour))
        if ((arc->GetCenter() - centre).GetLength() < 1e-9 && std::fabs(arc->GetRadius() - radius) < 1e-9)
            return true;
    return false;
}

// Every member of `turned` is the matching member of `base` turned about the origin.
void ExpectTurned(const Contour& turned, const Contour& base, double degrees)
{
    // Stops this helper before the index loop could run past the shorter list. The calling test
    // itself goes on after such a failure.
    ASSERT_EQ(turned.size(), base.size());
    const auto pieces = Pieces(turned);
    const auto basePieces = Pieces(base);
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        // Pieces are paired by index, so the two contours must also begin at the same member and
        // run the same way. Only end points are compared, not arc centres.
        ExpectNear(pieces[i].first, Rotate(basePieces[i].first, degrees), 1e-9);
        ExpectNear(pieces[i].second, Rotate(basePieces[i].second, degrees), 1e-9);
    }
}

// Lists the start of each piece and then the end of the contour, so a closed outline has its first
// point again at the end.
std::vector<P2> Corners(const Contour& outline)
{
    std::vector<P2> points;
    for (const auto& piece : Pieces(outline))
        points.push_back(piece.first);
    // An empty outline has no end point to ask for and yields an empty list.
    if (!outline.empty())
        points.push_back(outline.GetEndPoint());
    return points;
}

void ExpectCorners(const Contour& outline, const std::vector<P2>& expected)
{
    const std::vector<P2> points = Corners(outline);
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear(points[i], expected[i]);
    }
}

// An 80 degree diamond with corner radius 0.8 and an inscribed circle of diameter 12.7. The seat
// test below repeats these numbers in its own formula, so change both together.
qnDiamondTurningTool Diamond80(const qnHolderDefinition<double>& holder, double thickness = 3)
{
    return qnDiamondTurningTool(holder, thickness, 5, 0.8, 12.7, 80);
}

qnGrooveTurningTool Groove0(int holderType)
{
    // After the thickness 3 come groove type 0, R = 0.5, A = 8, B = 4, C = 5, D = 6 and the angle
    // 0.
    return qnGrooveTurningTool(HolderWith(Groove, holderType), 3, 0, 0.5, 8, 4, 5, 6, 0);
}
} // namespace

// ---- cutting contours ----

TEST(InsertCuttingContour, HexagonCornersLieOnTheCircumcircle)
{
    // A hexagon with an inscribed circle of radius 5 has its corners at 5 / cos(30) = 5.7735 from
    // the centre.
    const double circumradius = 5.0 / std::cos(30.0 * misc::kDegToRad);
    // The corner radius is practically zero, so the ends of the rounding arcs coincide with the
    // sharp corners within the tolerance used below.
    const qnHexagonalTurningTool sharp(HolderWith(Hexagonal, 0), 3, 5, 1e-10, 10);
    const Contour contour = BuildInsertCuttingContour(sharp, false);
    bool foundTop = false;
    for (const auto& piece : Pieces(contour))
    {
        EXPECT_LE(piece.first.GetLength(), circumradius + 1e-9);
        // One corner has to point straight up. This fixes the orientation, which the distance
        // check alone would leave open.
        if ((piece.first - P2(0, 5.773502691896258)).GetLength() < 1e-8)
            foundTop = true;
    }
    EXPECT_TRUE(foundTop);
    EXPECT_NEAR(circumradius, 5.773502691896258, 1e-12);
}

TEST(InsertCuttingContour, PolygonInsertsAreClosedCounterClockwiseAndRounded)
{
    // The second member is the number of corners, which must equal the number of arcs, one per
    // rounded corner.
    const std::vector<std::pair<std::shared_ptr<qnTypedExtrudedTool>, std::size_t>> cases = {
        {std::make_shared<qnHexagonalTurningTool>(HolderWith(Hexagonal, 0), 3, 5, 1, 10), 6},
        {std::make_shared<qnPentagonalTurningTool>(HolderWith(Pentagonal, 0), 3, 5, 1, 10), 5},
        {std::make_shared<qnOctagonalTurningTool>(HolderWith(Octagonal, 0), 3, 5, 1, 10), 8},
        {std::make_shared<qnSquareTurningTool>(HolderWith(Square, 0), 3, 5, 1, 10), 4},
        {std::make_shared<qnTriangleTurningTool>(HolderWith(Triangle, 0), 3, 5, 1, 10), 3},
        {std::make_shared<qnDiamondTurningTool>(HolderWith(Diamond, 0), 3, 5, 1, 10, 55), 4},
        {std::make_shared<qnParallelogramTurningTool>(HolderWith(Parallelogram, 0), 3, 5, 1, 85, 10, 12), 4},
    };
    for (const auto& c : cases)
    {
        // The trace shows the corner count only, so 4 may stand for the square, the diamond or the
        // parallelogram.
        SCOPED_TRACE(c.second);
        const Contour contour = BuildInsertCuttingContour(*c.first, false);
        EXPECT_TRUE(contour.IsClosed());
        EXPECT_TRUE(contour.IsCounterClockwise());
        const auto arcs = Arcs(contour);
        EXPECT_EQ(arcs.size(), c.second);
        for (const qn2dArc<double>* arc : arcs)
            EXPECT_NEAR(arc->GetRadius(), 1.0, 1e-12);
    }
}

TEST(InsertCuttingContour, DiamondTipArcAtOriginAndHolderRotation)
{
    const Contour upright = BuildInsertCuttingContour(Diamond80(HolderWith(Diamond, 4)), false);
    // The centre of the tip arc is the origin, not the centre of the insert. That makes the top y
    // = 0.8, one corner radius above it, and all turns below go about this point.
    EXPECT_TRUE(HasArcAt(upright, P2(0, 0), 0.8));
    const auto& box = upright.GetBoundingBox();
    EXPECT_NEAR(box.GetMax().y, 0.8, 1e-9);
    // Equal extents to the left and right show that the insert stands symmetrically about the y
    // axis.
    EXPECT_NEAR(box.GetMin().x, -box.GetMax().x, 1e-9);

    // With holder type 0 the turn is F plus half the tip angle: 5 + 80 / 2 = 45 degrees.
    const Contour turned45 = BuildInsertCuttingContour(
        Diamond80(HolderWith(Diamond, 0, [](qnTurningSolidRecord& r) { r.f = 5; })), false);
    ExpectTurned(turned45, upright, 45);
    // Type 10 gives a fixed quarter turn. F = 17 is set to show that it has no influence; added to
    // the half angle it would give 57.
    const Contour turned90 = BuildInsertCuttingContour(
        Diamond80(HolderWith(Diamond, 10, [](qnTurningSolidRecord& r) { r.f = 17; })), false);
    ExpectTurned(turned90, upright, 90);
}

TEST(InsertCuttingContour, SquareAndParallelogramRotationByHolderType)
{
    const auto square = [](int type)
    { return BuildInsertCuttingContour(qnSquareTurningTool(HolderWith(Square, type), 3, 5, 1, 10), false); };
    const Contour upright = square(4);
    EXPECT_TRUE(HasArcAt(upright, P2(0, 0), 1.0));
    // The square at type 10 is the type 4 contour turned by 90 degrees, the same relation as for
    // the diamond.
    ExpectTurned(square(10), upright, 90);

    const auto parallelogram = [](int type)
    {
        const auto holder = HolderWith(Parallelogram, type,
                                       [type](qnTurningSolidRecord& r)
                                       {
                                           if (type == 0)
                                               r.f = 5;
                                       });
        return BuildInsertCuttingContour(qnParallelogramTurningTool(holder, 3, 5, 1, 85, 10, 12), false);
    };
    // Type 0 with F = 90 - a leaves the cutting edge on the y axis.
    const Contour base = parallelogram(0);
    EXPECT_TRUE(HasArcAt(base, P2(0, 0), 1.0));
    // The tip arc of radius 1 about the origin reaches x = -1, and no other part of the contour
    // may lie further left.
    EXPECT_NEAR(base.GetBoundingBox().GetMin().x, -1.0, 1e-9);
    // Type 4 puts the bisector of the 85 degree corner upright, which is 85 / 2 = 42.5 degrees
    // clockwise from the base. Type 10 adds a quarter turn to that: 90 - 42.5 = 47.5.
    ExpectTurned(parallelogram(4), base, -42.5);
    ExpectTurned(parallelogram(10), base, 47.5);
}

TEST(InsertCuttingContour, TriangleStartAngleFollowsTheHolder)
{
    const auto contour = [](int type)
    {
        const auto holder = HolderWith(Triangle, type,
                                       [type](qnTurningSolidRecord& r)
                                       {
                                           // Only type 3 gets its own F; with F = 60 it should
                                           // give the same position as type 1.
                                           if (type == 3)
                                               r.f = 60;
                                       });
        return BuildInsertCuttingContour(qnTriangleTurningTool(holder, 3, 5, 1, 10), false);
    };
    const Contour type1 = contour(1);
    // A turn by 0 degrees asks for the same end points in the same order, so types 1, 2 and 3 must
    // agree piece by piece.
    ExpectTurned(contour(3), type1, 0);
    ExpectTurned(contour(2), type1, 0);
    ExpectTurned(contour(0), type1, 60);
    EXPECT_TRUE(HasArcAt(type1, P2(0, 0), 1.0));
}

TEST(InsertCuttingContour, RoundInsertIsOneFullArc)
{
    const Contour contour =
        BuildInsertCuttingContour(qnRoundTurningTool(HolderWith(Round, 0), 3, 5, 10), false);
    ASSERT_EQ(contour.size(), 1u);
    const auto arcs = Arcs(contour);
    ASSERT_EQ(arcs.size(), 1u);
    // Radius, sweep and centre are compared exactly, since a round insert needs no trigonometry
    // and stays centred on the origin.
    EXPECT_EQ(arcs[0]->GetRadius(), 5.0);
    EXPECT_EQ(arcs[0]->GetSweepAngle(), 360.0);
    ExpectNear(arcs[0]->GetCenter(), P2(0, 0), 0);
}

TEST(InsertCuttingContour, OtherToolsAreRefused)
{
    // The whole message is compared, including the quoted namespace prefix, so renaming the
    // visitor or its namespace would change the expected text. An extruded tool without a type and
    // a revolved tool are refused in the same way.
    EXPECT_EQ(ErrorMessage([] { BuildInsertCuttingContour(qnGenericExtrudedTool(), false); }),
              L"`anonymous-namespace'::TypeExtrudedToolCuttingPartDefinitionGetter::Default: "
              L"Unsupported qnTypedExtrudedTool tool");
    EXPECT_EQ(ErrorMessage([] { BuildInsertCuttingContour(qnEndMill(), false); }),
              L"`anonymous-namespace'::TypeExtrudedToolCuttingPartDefinitionGetter::Default: "
              L"Unsupported qnTypedExtrudedTool tool");
}

// ---- groove inserts ----

TEST(GrooveInsertContour, Type0EdgeBetweenTwoArcsAndBody)
{
    const Contour contour = BuildInsertCuttingContour(Groove0(0), false);
    EXPECT_TRUE(contour.IsClosed());
    EXPECT_TRUE(contour.IsCounterClockwise());
    // The arc centres lie at half of B less the radius, 4 / 2 - 0.5 = 1.5, and one radius below
    // the top edge at y = 0.
    EXPECT_TRUE(HasArcAt(contour, P2(-1.5, -0.5), 0.5));
    EXPECT_TRUE(HasArcAt(contour, P2(1.5, -0.5), 0.5));
    bool edge = false;
    // The top edge must run from right to left. With the body below it, that is the
    // counter-clockwise direction.
    for (const auto& piece : Pieces(contour))
        if ((piece.first - P2(1.5, 0)).GetLength() < kTol && (piece.second - P2(-1.5, 0)).GetLength() < kTol)
            edge = true;
    EXPECT_TRUE(edge);
    const auto& box = contour.GetBoundingBox();
    // The head reaches from -2 to 2, but the body is D = 6 wide starting at the same left side, so
    // the box ends at x = 4. Its height is A = 8.
    ExpectNear(box.GetMin(), P2(-2, -8));
    ExpectNear(box.GetMax(), P2(4, 0));

    ExpectTurned(BuildInsertCuttingContour(Groove0(2), false), contour, 90);
}

TEST(GrooveInsertContour, Type0WithEqualWidthsStillRoundsTheTop)
{
    // B and D are both 6, so head and body are equally wide and no step is left between them. The
    // arc centres move out to 6 / 2 - 0.5 = 2.5.
    const qnGrooveTurningTool tool(HolderWith(Groove, 0), 3, 0, 0.5, 8, 6, 5, 6, 0);
    const Contour contour = BuildInsertCuttingContour(tool, false);
    EXPECT_TRUE(contour.IsClosed());
    EXPECT_EQ(Arcs(contour).size(), 2u);
    EXPECT_TRUE(HasArcAt(contour, P2(-2.5, -0.5), 0.5));
    EXPECT_TRUE(HasArcAt(contour, P2(2.5, -0.5), 0.5));
}

TEST(GrooveInsertContour, Type2ArcAtOriginWithTangentTop)
{
    const qnGrooveTurningTool tool(HolderWith(Groove, 0), 3, 2, 0.5, 7, 2, 5, 6, 50);
    // The shift is (-(B - R), -(A - R)) = (-(2 - 0.5), -(7 - 0.5)), which brings the centre of the
    // corner arc to the origin.
    ExpectNear(qnTypedExtrudedToolConverterHelper::GetTranslatePoint(tool), P2(-1.5, -6.5), 0);
    const Contour contour = BuildInsertCuttingContour(tool, false);
    EXPECT_TRUE(contour.IsContinuous(1e-9));
    const auto arcs = Arcs(contour);
    ASSERT_EQ(arcs.size(), 1u);
    ExpectNear(arcs[0]->GetCenter(), P2(0, 0));
    // The member after the arc leaves its end point at right angles to the radius.
    auto it = contour.begin();
    // Compares addresses to find the arc inside the contour. The loop needs no end check, because
    // the arc was taken from this contour and its presence was asserted above.
    while (it->Get() != arcs[0])
        ++it;
    // With the arc centred on the origin, its end point is at the same time the radius vector
    // there. A tangent member then has a zero dot product with it.
    const P2 t = arcs[0]->GetEndPoint();
    ++it;
    const P2 direction = (*it)->GetEndPoint() - (*it)->GetStartPoint();
    ExpectNear((*it)->GetStartPoint(), t);
    EXPECT_NEAR(direction.x * t.x + direction.y * t.y, 0.0, 1e-9);
}

TEST(GrooveInsertContour, Type3HeadOnlyStartsOnTheShoulder)
{
    const qnGrooveTurningTool tool(HolderWith(Groove, 0), 3, 3, 0.5, 8, 6, 5, 4, 0);
    const P2 p = qnTypedExtrudedToolConverterHelper::GetTranslatePoint(tool);
    // Here the shift is (-D / 2, -A) = (-2, -8), so the narrow body is centred on the y axis and
    // the top lies at y = 0.
    ExpectNear(p, P2(-2, -8), 0);
    const Contour head = BuildInsertCuttingContour(tool, true);
    // The shoulder is at height C = 5 before the shift. It runs from (-2, -3) to (2, -3), the
    // width D of the body.
    ExpectNear(head.GetStartPoint(), P2(0, 5) + p);
    ExpectNear(head.begin()->Get()->GetEndPoint(), P2(4, 5) + p);
    EXPECT_TRUE(head.IsClosed());
    // No end point may lie below the shoulder at y = 5 - 8 = -3, so nothing of the body is left in
    // the head contour.
    for (const auto& piece : Pieces(head))
        EXPECT_FALSE(piece.first.y < 5 + p.y - kTol || piece.second.y < 5 + p.y - kTol);
    const Contour full = BuildInsertCuttingContour(tool, false);
    EXPECT_TRUE(full.IsClosed());
    EXPECT_TRUE(full.IsCounterClockwise());
    // The body brings two more members in total than the head closed at the shoulder.
    EXPECT_EQ(full.size(), head.size() + 2);
    EXPECT_EQ(Arcs(full).size(), 2u);
}

TEST(GrooveInsertContour, TranslatePointByGrooveType)
{
    // The fields b and d are the two widths varied per groove type; the other dimensions are the
    // same for all cases.
    struct Case
    {
        int type;
        double b, d;
        P2 expected;
    };
    // R 0.5, A 8, C 5.
    for (const Case& c : {Case{0, 4, 6, {-2, -8}}, Case{1, 4, 6, {-3, -8}}, Case{2, 2, 6, {-1.5, -7.5}},
                          Case{3, 6, 4, {-2, -8}}, Case{4, 6, 4, {-4.5, -7.5}}})
    {
        SCOPED_TRACE(c.type);
        // Types 2 and 4 are shifted by A - R = 7.5 in y, to the arc centre level, while types 0, 1
        // and 3 are shifted by the full A = 8.
        const qnGrooveTurningTool tool(HolderWith(Groove, 0), 3, c.type, 0.5, 8, c.b, 5, c.d, 10);
        ExpectNear(qnTypedExtrudedToolConverterHelper::GetTranslatePoint(tool), c.expected, 1e-12);
        const Contour contour = BuildInsertCuttingContour(tool, false);
        EXPECT_TRUE(contour.IsClosed());
        EXPECT_TRUE(contour.IsCounterClockwise());
    }
}

// ---- holder outlines ----

TEST(InsertHolderContour, DiamondHolderType0)
{
    const auto holder = HolderWith(Diamond, 0,
                                   [](qnTurningSolidRecord& r)
                                   {
                                       r.a = 150;
                                       r.b = 25;
                                       r.c = 20;
                                       r.d = 32;
                                       r.e = 85;
                                   });
    const Contour outline = BuildInsertHolderContour(Diamond80(holder));
    // The corners follow from the record: the step lies at x = d - c = 32 - 20 = 12 and y = -b,
    // the shank ends at y = -a, and the right side is x = d. The last edge falls from the origin
    // at e = 85 degrees to the vertical, reaching y = -32 / tan(85), about -2.8, at x = 32.
    ExpectCorners(outline, {{0, 0},
                            {0, -25},
                            {12, -25},
                            {12, -150},
                            {32, -150},
                            {32, -32 / std::tan(85 * misc::kDegToRad)},
                            {0, 0}});
    EXPECT_TRUE(outline.IsClosed());
}

TEST(InsertHolderContour, DiamondSeatFollowsTheInsertSide)
{
    // Builds the same holder with only F varied, so a difference between the outlines comes from
    // the angle alone.
    const auto outline = [](double f)
    {
        return BuildInsertHolderContour(Diamond80(HolderWith(Diamond, 2,
                                                             [f](qnTurningSolidRecord& r)
                                                             {
                                                                 r.a = 150;
                                                                 r.b = 25;
                                                                 r.c = 20;
                                                                 r.d = 32;
                                                                 r.e = 85;
                                                                 r.f = f;
                                                             })));
    };
    // At F = 5 the seat is one straight edge down to y = -25, leaning to x = 25 * tan(5), about
    // 2.19.
    ExpectNear(Corners(outline(5))[1], P2(std::tan(5 * misc::kDegToRad) * 25, -25));
    // Distance between two neighbouring corner centres of the insert: the inscribed radius less
    // the corner radius, 6.35 - 0.8 = 5.55, divided by cos(40) * sin(40), gives about 11.27.
    const double s = (12.7 / 2 - 0.8) / (std::cos(40 * misc::kDegToRad) * std::sin(40 * misc::kDegToRad));
    const std::vector<P2> far = Corners(outline(15));
    // At F = 15 the side leans the other way, by 90 - 80 - 15 = -5 degrees. The seat follows it
    // for the length s, to about (-0.98, -11.23).
    ExpectNear(far[1], P2(s * std::sin(-5 * misc::kDegToRad), -s * std::cos(-5 * misc::kDegToRad)));
    // From there the edge drops vertically to y = -25, so this outline has a corner that the F = 5
    // outline does not need.
    ExpectNear(far[2], P2(s * std::sin(-5 * misc::kDegToRad), -25));
}

TEST(InsertHolderContour, RoundInsertHolderType8IsMoved)
{
    const auto holder = HolderWith(Round, 8);
    const qnRoundTurningTool tool(holder, 3, 5, 10);
    // The holder keeps its default dimensions, so G and H are read back from the solid instead of
    // being repeated as numbers here.
    const auto& solid = TurningSolid(tool);
    const Contour outline = BuildInsertHolderContour(tool);
    // The outline is offset by the insert radius 5 as well as by H and G, so it does not start at
    // the origin as the diamond holder does.
    ExpectNear(outline.GetStartPoint(), P2(solid.GetParameterH() - 5, 5 - solid.GetParameterG()));
    EXPECT_TRUE(outline.IsClosed());
}

TEST(InsertHolderContour, GrooveHolderTranslation)
{
    const qnGrooveTurningTool upright = Groove0(0);
    // The holder uses the same shift (-2, -8) as the insert and starts 3 above it, at (-2, -5). If
    // the two shifts differed, insert and holder would come apart.
    ExpectNear(BuildInsertHolderContour(upright).GetStartPoint(), P2(-2, -8 + 3));
    const qnGrooveTurningTool sideways = Groove0(2);
    // Holder type 2 turns the outline like the insert, by 90 degrees about the origin: (-2, -5)
    // becomes (5, -2).
    ExpectNear(BuildInsertHolderContour(sideways).GetStartPoint(), Rotate(P2(-2, -8 + 3), 90));
}

TEST(InsertHolderContour, EveryInsertGivesAClosedOutline)
{
    // The list repeats some inserts with several holder types, because the outline depends on the
    // holder type as well as on the insert shape.
    const std::vector<std::shared_ptr<qnTypedExtrudedTool>> tools = {
        std::make_shared<qnHexagonalTurningTool>(HolderWith(Hexagonal, 0), 3, 5, 1, 10),
        std::make_shared<qnPentagonalTurningTool>(HolderWith(Pentagonal, 0), 3, 5, 1, 10),
        std::make_shared<qnOctagonalTurningTool>(HolderWith(Octagonal, 0), 3, 5, 1, 10),
        std::make_shared<qnSquareTurningTool>(HolderWith(Square, 0), 3, 5, 1, 10),
        std::make_shared<qnTriangleTurningTool>(HolderWith(Triangle, 1), 3, 5, 1, 10),
        std::make_shared<qnParallelogramTurningTool>(HolderWith(Parallelogram, 0), 3, 5, 1, 85, 10, 12),
        std::make_shared<qnRoundTurningTool>(HolderWith(Round, 1), 3, 5, 10),
        std::make_shared<qnRoundTurningTool>(HolderWith(Round, 0), 3, 5, 10),
        std::make_shared<qnTriangleTurningTool>(HolderWith(Triangle, 0), 3, 5, 1, 10),
        std::make_shared<qnTriangleTurningTool>(HolderWith(Triangle, 2), 3, 5, 1, 10),
        std::make_shared<qnTriangleTurningTool>(HolderWith(Triangle, 3), 3, 5, 1, 10),
        std::make_shared<qnTriangleTurningTool>(HolderWith(Triangle, 8), 3, 5, 1, 10),
        std::make_shared<qnGrooveTurningTool>(HolderWith(Groove, 1), 3, 1, 0.5, 8, 4, 5, 6, 10),
        std::make_shared<qnDiamondTurningTool>(Diamond80(HolderWith(Diamond, 10))),
        std::make_shared<qnDiamondTurningTool>(Diamond80(HolderWith(Diamond, 8))),
        std::make_shared<qnSquareTurningTool>(HolderWith(Square, 5), 3, 5, 1, 10),
        std::make_shared<qnSquareTurningTool>(HolderWith(Square, 6), 3, 5, 1, 10),
    };
    for (const auto& tool : tools)
    {
        const Contour outline = BuildInsertHolderContour(*tool);
        EXPECT_TRUE(outline.IsClosed());
        // Fewer than three straight members cannot enclose an area.
        EXPECT_GE(outline.size(), 3u);
    }
}

TEST(InsertHolderContour, OtherToolsAreRefused)
{
    // The outline builder refuses with an error code, unlike the cutting contour builder, whose
    // message is checked above.
    EXPECT_EQ(ErrorCodes([] { BuildInsertHolderContour(qnGenericExtrudedTool()); }),
              std::vector<int>{kVisitorsMethodVisitIsNotImplemented2020});
}

// ---- conversion into generic extruded tools ----

TEST(TypedToGenericExtruded, HandMirrorsOrTurnsTheContours)
{
    for (int hand : {0, 1})
    {
        SCOPED_TRACE(hand);
        const qnDiamondTurningTool tool =
            Diamond80(HolderWith(Diamond, 0, [hand](qnTurningSolidRecord& r) { r.hand = hand; }), 4);
        const Contour insert = BuildInsertCuttingContour(tool, false);
        const Contour holder = BuildInsertHolderContour(tool);
        const auto generic = ConvertToGenericExtrudedTool(tool);
        ASSERT_FALSE(generic.IsNull());
        const auto& cutting = dynamic_cast<const qnExtrudedSolidDefinition<double>&>(
            generic->GetCuttingPart().GetSolidDefinition());
        const auto& holderSolid =
            dynamic_cast<const qnExtrudedSolidDefinition<double>&>(generic->GetHolder().GetSolidDefinition());
        ASSERT_EQ(cutting.GetPlanarProfile().contours.size(), 1u);
        ASSERT_EQ(holderSolid.GetPlanarProfile().contours.size(), 1u);
        // For hand 0 both coordinates change sign, which is a half turn. For hand 1 only y does,
        // which is a mirror image: (2, 3) becomes (-2, -3) or (2, -3).
        const double sx = hand == 0 ? -1.0 : 1.0;
        const auto mapped = Pieces(cutting.GetPlanarProfile().contours[0]);
        const auto original = Pieces(insert);
        ASSERT_EQ(mapped.size(), original.size());
        // Start points are compared index by index, so the member order must survive the mapping.
        // A mirrored contour in the same order runs round the opposite way.
        for (std::size_t i = 0; i < mapped.size(); ++i)
            ExpectNear(mapped[i].first, P2(sx * original[i].first.x, -original[i].first.y), 1e-12);
        // The holder must get the same mapping as the insert, or the two would no longer fit
        // together.
        const auto mappedHolder = Pieces(holderSolid.GetPlanarProfile().contours[0]);
        const auto originalHolder = Pieces(holder);
        ASSERT_EQ(mappedHolder.size(), originalHolder.size());
        for (std::size_t i = 0; i < mappedHolder.size(); ++i)
            ExpectNear(mappedHolder[i].first, P2(sx * originalHolder[i].first.x, -originalHolder[i].first.y),
                       1e-12);
    }
}

TEST(TypedToGenericExtruded, ExtrusionsOffsetsAndUnits)
{
    const auto holder = HolderWith(Diamond, 0);
    const qnDiamondTurningTool tool = Diamond80(holder, 4);
    const auto generic = ConvertTypedExtrudedTool(tool);
    const auto& cutting = dynamic_cast<const qnExtrudedSolidDefinition<double>&>(
        generic->GetCuttingPart().GetSolidDefinition());
    const auto& holderSolid =
        dynamic_cast<const qnExtrudedSolidDefinition<double>&>(generic->GetHolder().GetSolidDefinition());
    const auto e = cutting.GetExtrusionData().GetPosition();
    EXPECT_EQ(e.x, 0.0);
    EXPECT_EQ(e.y, 0.0);
    // The extrusion goes towards negative z by the insert thickness, here 4.
    EXPECT_EQ(e.z, -4.0);
    EXPECT_EQ(cutting.GetPlanarProfile().offset, 0.0);
    // The holder profile is shifted by a small negative amount while the insert profile stays at
    // 0, so their starting faces do not coincide.
    EXPECT_EQ(holderSolid.GetPlanarProfile().offset, -0.005);
    EXPECT_EQ(holderSolid.GetExtrusionData().GetPosition().z, -TurningSolid(tool).GetHeight());
    EXPECT_EQ(holderSolid.GetUnits(), kMm);
    EXPECT_EQ(generic->GetUnits(), kMm);
    EXPECT_EQ(generic->GetCuttingPart().GetUnits(), kMm);
}

TEST(TypedToGenericExtruded, EveryInsertKindConverts)
{
    // The tools are held by their common base, so the conversion has to find the concrete kind at
    // run time.
    const std::vector<std::shared_ptr<qnTool>> tools = {
        std::make_shared<qnHexagonalTurningTool>(HolderWith(Hexagonal, 0), 3, 5, 1, 10),
        std::make_shared<qnPentagonalTurningTool>(HolderWith(Pentagonal, 0), 3, 5, 1, 10),
        std::make_shared<qnOctagonalTurningTool>(HolderWith(Octagonal, 0), 3, 5, 1, 10),
        std::make_shared<qnSquareTurningTool>(HolderWith(Square, 0), 3, 5, 1, 10),
        std::make_shared<qnTriangleTurningTool>(HolderWith(Triangle, 0), 3, 5, 1, 10),
        std::make_shared<qnParallelogramTurningTool>(HolderWith(Parallelogram, 0), 3, 5, 1, 85, 10, 12),
        std::make_shared<qnRoundTurningTool>(HolderWith(Round, 0), 3, 5, 10),
        std::make_shared<qnGrooveTurningTool>(Groove0(0)),
        std::make_shared<qnDiamondTurningTool>(Diamond80(HolderWith(Diamond, 0))),
    };
    for (const auto& tool : tools)
    {
        const auto generic = ConvertToGenericExtrudedTool(*tool);
        ASSERT_FALSE(generic.IsNull());
        // The height carries the sign of the extrusion direction, hence minus the thickness. The
        // cast is needed because the list holds plain qnTool pointers.
        EXPECT_EQ(generic->GetCuttingPart().GetHeight(),
                  -dynamic_cast<const qnTypedExtrudedTool&>(*tool).GetThickness());
    }
}

TEST(TypedToGenericExtruded, RoundInsertKeepsItsFullCircle)
{
    const qnRoundTurningTool tool(HolderWith(Round, 0), 3, 5, 10);
    const auto generic = ConvertTypedExtrudedTool(tool);
    const auto& cutting = dynamic_cast<const qnExtrudedSolidDefinition<double>&>(
        generic->GetCuttingPart().GetSolidDefinition());
    // The first contour is fetched with at, which throws if the profile is empty. The arcs remain
    // valid because generic still owns the profile.
    const auto arcs = Arcs(cutting.GetPlanarProfile().contours.at(0));
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0]->GetRadius(), 5.0, 1e-12);
    // The mapping may reverse the sense of the arc, so only the size of the sweep counts. A full
    // circle starts and ends at one point, so its sweep cannot be recovered from the end points.
    EXPECT_NEAR(std::fabs(arcs[0]->GetSweepAngle()), 360.0, 1e-12);
}

TEST(TypedToGenericExtruded, GenericExtrudedToolIsCopied)
{
    const qnGenericExtrudedTool source;
    const auto copy = ConvertToGenericExtrudedTool(source);
    ASSERT_FALSE(copy.IsNull());
    // Comparing addresses shows that the result is a separate tool and that its holder solid is
    // not shared with the source either.
    EXPECT_NE(copy.Get(), &source);
    EXPECT_NE(&copy->GetHolder().GetSolidDefinition(), &source.GetHolder().GetSolidDefinition());
}

TEST(TypedToGenericExtruded, OtherToolsAreRefused)
{
    EXPECT_EQ(ErrorMessage([] { ConvertToGenericExtrudedTool(qnEndMill()); }),
              L"cadcam::TypedToGenericExtrudedConverter::Default: Unsupported tool type.");
    // The visitor is also used directly, without the free function: a refused tool raises code 0
    // and leaves the result null, so no half-built tool can be picked up afterwards.
    TypedToGenericExtrudedConverter converter;
    EXPECT_EQ(ErrorCodes([&] { qnEndMill().AcceptVisitor(converter); }), std::vector<int>{0});
    EXPECT_TRUE(converter.GetResult().IsNull());
}
} // namespace insert_contour_tests
