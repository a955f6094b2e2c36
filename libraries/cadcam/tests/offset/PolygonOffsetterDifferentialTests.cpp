// The polygon offsetter and its grid trimmer against the first form of the
// offset, kept here as the reference: every cutter in a bounding-box tree and
// the tree trimming of the cutter utilities. Both must give the same pieces in
// the same order, bit for bit, on random rings, zig-zags and walks whose
// segments are much shorter than the distance, outwards and inwards.
#include <cadcam/qn2dArcStripCutter.h>
#include <cadcam/qn2dCircleCutter.h>
#include <cadcam/qn2dCutterUtils.h>
#include <cadcam/qn2dOffsetTrimmer.h>
#include <cadcam/qn2dPolygonOffseter.h>
#include <cadcam/qn2dRectangleCutter.h>
#include <cadcam/qnPointHelpers.h>
#include <cadcam/qnPolyLineBuilding.h>
#include <cadcam/qnPolyLineHelpers.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace polygon_offsetter_differential_tests
{
namespace
{
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dGeometry;
using cadcam::qn2dLine;
using cadcam::qn2dPolyLine;
using Point = cadcam::qnTPoint2d<double>;
using Generator = cadcam::qnOffsetGenerator<double>;
using Offseter = cadcam::qn2dPolygonOffseter<double, Generator>;
using Utils = intersect::qn2dCutterUtils<double>;
using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;

// --- the reference: the offset as first built ----------------------------------

qn2dContour<double> ReferenceOffsetLines(const qn2dPolyLine<double>& source, double distance)
{
    qn2dContour<double> lines;
    const auto end = source.GetLinesEnd();
    for (auto it = source.GetLinesBegin(); it != end; ++it)
    {
        misc::qnAutoPointer<qn2dLine<double>> line(new qn2dLine<double>(*it));
        Generator::MoveLineToTheRight(*line, distance);
        lines.AddGeometry(line);
    }
    return lines;
}

void ReferenceCornerArcs(qn2dContour<double>& offsetLines, const qn2dPolyLine<double>& source,
                         double distance)
{
    const std::vector<Point>& points = source.GetPoints();
    if (points.size() < 3)
        return;
    const std::size_t segments = points.size() - 1;
    const bool closed = source.IsClosed();
    auto line = offsetLines.begin();
    for (std::size_t k = 0; k < segments; ++k, ++line)
    {
        const bool closing = (k + 1 == segments);
        if (closing && !closed)
            break;
        const Point& corner = points[k + 1];
        const Point incoming = corner - points[k];
        const Point outgoing = closing ? points[1] - points[0] : points[k + 2] - corner;
        const double turn = 360.0 - static_cast<double>(cadcam::ClockwiseAngleDegrees(incoming, outgoing));
        if (!(turn < 179.999999999999 && turn * misc::kPi / 180.0 * distance > 1e-12))
            continue;
        const Generator::ArcPointer arc = Generator::MakeCornerArc(corner, incoming, outgoing, distance);
        if (arc.IsNull())
            continue;
        if (closing)
        {
            offsetLines.AddGeometry(arc);
            break;
        }
        line = offsetLines.InsertGeometry(std::next(line), arc);
    }
}

// For distances above zero and the line-crossover handling on.
qn2dContour<double> ReferenceOffset(const std::vector<qn2dPolyLine<double>>& polyLines, double distance,
                                    bool outward)
{
    std::vector<qn2dPolyLine<double>> sources(polyLines);
    if (!outward)
        for (qn2dPolyLine<double>& source : sources)
            source.Reverse();
    double smallest = std::numeric_limits<double>::max();
    for (const qn2dPolyLine<double>& polyLine : polyLines)
        smallest = std::min(smallest, polyLine.GetBoundingBox().GetDiagonal());
    const double tolerance = 1e-8 * smallest;
    for (qn2dPolyLine<double>& source : sources)
    {
        qn2dPolyLine<double> thinned(source, tolerance);
        cadcam::RebuildPolyLine(thinned, tolerance, false);
        source = thinned;
    }
    qn2dContour<double> raw;
    for (const qn2dPolyLine<double>& source : sources)
    {
        qn2dContour<double> offset = ReferenceOffsetLines(source, distance);
        ReferenceCornerArcs(offset, source, distance);
        for (const auto& piece : offset)
            raw.AddGeometry(piece);
    }
    const std::vector<qn2dContour<double>> contours = cadcam::ConvertPolyLinesToContours(sources);
    Utils::Cutters cutters = Utils::CreateCutters(contours, distance);
    const Utils::Cutters vertexCutters = Utils::CreateVertexCutters(contours, distance);
    cutters.insert(cutters.end(), vertexCutters.begin(), vertexCutters.end());
    const Utils::CutterTree tree(cutters);
    Utils::TrimContourWithCutters(raw, tree);
    qn2dContour<double> result(raw);
    if (!outward && result.GetLength() > 1e-12)
        result.Reverse();
    return result;
}

// --- comparison -------------------------------------------------------------------

void ExpectSameGeometry(const qn2dGeometry<double>& a, const qn2dGeometry<double>& b, std::size_t index)
{
    const auto* lineA = dynamic_cast<const qn2dLine<double>*>(&a);
    const auto* lineB = dynamic_cast<const qn2dLine<double>*>(&b);
    const auto* arcA = dynamic_cast<const qn2dArc<double>*>(&a);
    const auto* arcB = dynamic_cast<const qn2dArc<double>*>(&b);
    ASSERT_EQ(lineA != nullptr, lineB != nullptr) << "piece " << index;
    ASSERT_EQ(arcA != nullptr, arcB != nullptr) << "piece " << index;
    EXPECT_EQ(a.GetStartPoint().x, b.GetStartPoint().x) << "piece " << index;
    EXPECT_EQ(a.GetStartPoint().y, b.GetStartPoint().y) << "piece " << index;
    EXPECT_EQ(a.GetEndPoint().x, b.GetEndPoint().x) << "piece " << index;
    EXPECT_EQ(a.GetEndPoint().y, b.GetEndPoint().y) << "piece " << index;
    if (arcA == nullptr)
        return;
    EXPECT_EQ(arcA->GetCenter().x, arcB->GetCenter().x) << "piece " << index;
    EXPECT_EQ(arcA->GetCenter().y, arcB->GetCenter().y) << "piece " << index;
    EXPECT_EQ(arcA->GetRadius(), arcB->GetRadius()) << "piece " << index;
    EXPECT_EQ(arcA->GetStartAngle(), arcB->GetStartAngle()) << "piece " << index;
    EXPECT_EQ(arcA->GetSweepAngle(), arcB->GetSweepAngle()) << "piece " << index;
}

void ExpectSameContour(const qn2dContour<double>& expected, const qn2dContour<double>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    auto e = expected.begin();
    auto a = actual.begin();
    for (std::size_t i = 0; e != expected.end(); ++e, ++a, ++i)
    {
        ExpectSameGeometry(**e, **a, i);
        if (::testing::Test::HasFailure())
            return;
    }
}

// --- random sources -------------------------------------------------------------

Point Polar(double radius, double degrees)
{
    const double a = degrees * misc::kPi / 180.0;
    return Point(radius * std::cos(a), radius * std::sin(a));
}

// A counter-clockwise ring whose radius jumps about: spikes, notches and runs
// of short segments.
qn2dPolyLine<double> RandomRing(std::mt19937& random)
{
    const int n = std::uniform_int_distribution<int>(6, 160)(random);
    std::uniform_real_distribution<double> radius(std::uniform_real_distribution<double>(3.0, 9.0)(random),
                                                  10.0);
    const bool spiky = std::bernoulli_distribution(0.5)(random);
    qn2dPolyLine<double> ring;
    for (int i = 0; i < n; ++i)
    {
        const double r = spiky ? (i % 2 == 0 ? 10.0 : radius(random)) : radius(random);
        ring.AddPoint(Polar(r, 360.0 * i / n));
    }
    ring.Close();
    return ring;
}

// An open run of short steps turning at random, now and then doubling back.
qn2dPolyLine<double> RandomWalk(std::mt19937& random)
{
    const int n = std::uniform_int_distribution<int>(2, 120)(random);
    std::uniform_real_distribution<double> step(0.02, 0.4);
    std::normal_distribution<double> turn(0.0, 40.0);
    qn2dPolyLine<double> walk;
    Point p(0.0, 0.0);
    double heading = 0.0;
    walk.AddPoint(p);
    for (int i = 0; i < n; ++i)
    {
        heading += turn(random);
        p += Polar(step(random), heading);
        walk.AddPoint(p);
    }
    return walk;
}

// A zig-zag whose teeth are narrower than the offset.
qn2dPolyLine<double> RandomZigZag(std::mt19937& random)
{
    const int n = std::uniform_int_distribution<int>(3, 150)(random);
    const double pitch = std::uniform_real_distribution<double>(0.01, 0.2)(random);
    const double depth = std::uniform_real_distribution<double>(0.01, 0.5)(random);
    qn2dPolyLine<double> line;
    for (int i = 0; i < n; ++i)
        line.AddPoint(Point(pitch * i, i % 2 == 0 ? 0.0 : depth));
    return line;
}

std::vector<qn2dPolyLine<double>> RandomSources(std::mt19937& random)
{
    std::vector<qn2dPolyLine<double>> sources;
    const int count = std::uniform_int_distribution<int>(1, 3)(random);
    for (int k = 0; k < count; ++k)
    {
        switch (std::uniform_int_distribution<int>(0, 2)(random))
        {
        case 0:
            sources.push_back(RandomRing(random));
            break;
        case 1:
            sources.push_back(RandomWalk(random));
            break;
        default:
            sources.push_back(RandomZigZag(random));
            break;
        }
    }
    return sources;
}

// The offsetter outwards and inwards against the reference.
void ExpectReferencePiecesBothWays(const std::vector<qn2dPolyLine<double>>& sources, double distance)
{
    for (const bool outward : {true, false})
    {
        SCOPED_TRACE(::testing::Message() << "outward " << outward);
        Offseter offseter;
        offseter.SetSettings(1, 1, outward ? 1 : 0);
        const auto actual = offseter.OffsetPolyLineList(sources, distance);
        ExpectSameContour(ReferenceOffset(sources, distance, outward), *actual);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(PolygonOffsetterDifferential, RandomSourcesGiveTheReferencePiecesBothWays)
{
    std::mt19937 random(20261217);
    const double distances[] = {0.005, 0.05, 0.2, 0.5, 1.5, 4.0};
    for (int round = 0; round < 60; ++round)
    {
        const std::vector<qn2dPolyLine<double>> sources = RandomSources(random);
        const double distance = distances[round % 6];
        SCOPED_TRACE(::testing::Message() << "round " << round << " distance " << distance);
        ExpectReferencePiecesBothWays(sources, distance);
        if (HasFailure())
            return;
    }
}

// Far from the origin the roundings of the points outgrow the disc test's
// band under the circle: the trimmer's tests on squared distances must
// still decide as the roots do.
TEST(PolygonOffsetterDifferential, FarSourcesGiveTheReferencePieces)
{
    std::mt19937 random(1965);
    const double shifts[] = {1e3, -2.5e5, 7e6};
    const double distances[] = {1e-3, 0.05, 0.5};
    for (int round = 0; round < 18; ++round)
    {
        std::vector<qn2dPolyLine<double>> sources = RandomSources(random);
        const Point shift(shifts[round % 3], -0.5 * shifts[(round + 1) % 3]);
        for (qn2dPolyLine<double>& source : sources)
        {
            qn2dPolyLine<double> moved;
            for (const Point& p : source.GetPoints())
                moved.PushBackPoint(p + shift);
            source = moved;
        }
        const double distance = distances[(round / 3) % 3];
        SCOPED_TRACE(::testing::Message() << "round " << round << " distance " << distance);
        ExpectReferencePiecesBothWays(sources, distance);
        if (HasFailure())
            return;
    }
}

// Spikes between radii 10 and 9 and half-disc bumps as polygons: the inputs the peers are timed on.
TEST(PolygonOffsetterDifferential, StarAndBumpsGiveTheReferencePieces)
{
    qn2dPolyLine<double> star;
    for (int i = 0; i < 1000; ++i)
        star.AddPoint(Polar(i % 2 == 0 ? 10.0 : 9.0, 0.36 * i));
    star.Close();
    qn2dPolyLine<double> bumps;
    for (int k = 0; k < 32; ++k)
    {
        const Point centre = Polar(10.0, 11.25 * k);
        for (int s = 0; s <= 17; ++s)
            bumps.AddPoint(centre + Polar(0.6, 11.25 * k - 90.0 + 180.0 * s / 17));
    }
    bumps.Close();
    for (const qn2dPolyLine<double>* source : {&star, &bumps})
        for (const double d : {0.5, -0.2})
        {
            Offseter offseter;
            offseter.SetSettings(1, 1, d > 0.0 ? 1 : 0);
            const auto actual = offseter.Offset(*source, std::fabs(d));
            ExpectSameContour(ReferenceOffset({*source}, std::fabs(d), d > 0.0), *actual);
        }
}

// --- the trimmer alone, on cutters of every kind --------------------------------

void ExpectTrimmerMatchesTheTree(const qn2dContour<double>& contour, const Utils::Cutters& cutters)
{
    qn2dContour<double> expected(contour);
    Utils::TrimContourWithCutters(expected, Utils::CutterTree(cutters));
    qn2dContour<double> actual;
    cadcam::qn2dOffsetTrimmer(cutters).Trim(contour, actual);
    ExpectSameContour(expected, actual);
}

GeometryPointer RandomPiece(std::mt19937& random)
{
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    const Point start(coordinate(random), coordinate(random));
    if (std::bernoulli_distribution(0.5)(random))
    {
        const Point end = start + Polar(std::uniform_real_distribution<double>(0.05, 3.0)(random),
                                        std::uniform_real_distribution<double>(0.0, 360.0)(random));
        return GeometryPointer(new qn2dLine<double>(start, end));
    }
    const double radius = std::uniform_real_distribution<double>(0.1, 2.0)(random);
    const double startAngle = std::uniform_real_distribution<double>(0.0, 360.0)(random);
    double sweep = std::uniform_real_distribution<double>(5.0, 350.0)(random);
    if (std::bernoulli_distribution(0.5)(random))
        sweep = -sweep;
    return GeometryPointer(new qn2dArc<double>(start, radius, startAngle, sweep));
}

TEST(PolygonOffsetterDifferential, TrimmerMatchesTheTreeTrimmingOnRandomCutters)
{
    std::mt19937 random(65);
    for (int round = 0; round < 40; ++round)
    {
        std::vector<qn2dContour<double>> sources(1);
        for (int k = 0; k < 12; ++k)
            sources[0].AddGeometry(RandomPiece(random));
        const double distance = std::uniform_real_distribution<double>(0.05, 1.0)(random);
        // Rectangles, arc strips and discs; some pieces lie on the cutters' own boundaries.
        Utils::Cutters cutters = Utils::CreateCutters(sources, distance);
        const Utils::Cutters discs = Utils::CreateVertexCutters(sources, distance);
        cutters.insert(cutters.end(), discs.begin(), discs.end());
        qn2dContour<double> contour;
        for (int k = 0; k < 30; ++k)
            contour.AddGeometry(RandomPiece(random));
        for (const GeometryPointer& g : sources[0])
        {
            if (const auto* line = dynamic_cast<const qn2dLine<double>*>(g.Get()))
            {
                qn2dLine<double> side(*line);
                Generator::MoveLineToTheRight(side, distance);
                contour.AddGeometry(GeometryPointer(new qn2dLine<double>(side)));
            }
            if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(g.Get()))
                contour.AddGeometry(
                    GeometryPointer(new qn2dArc<double>(arc->GetStartPoint(), distance, 0.0, 360.0)));
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ExpectTrimmerMatchesTheTree(contour, cutters);
        if (HasFailure())
            return;
    }
}

// The trimmer's own visits of rectangles and discs against the cutters'
// visits where they are hardest to match: pieces that start or end on the
// cutters' corners and circles, run along their sides, or cross them near
// their ends; rectangles so thin that their polygon drops corners (those go
// to the cutters' own visits); discs large against the pieces.
TEST(PolygonOffsetterDifferential, TrimmerVisitsMatchTheCuttersOnCornersAndCircles)
{
    std::mt19937 random(6502);
    const double distances[] = {1e-13, 1e-9, 0.02, 0.3, 2.5};
    for (int round = 0; round < 50; ++round)
    {
        const double distance = distances[round % 5];
        SCOPED_TRACE(::testing::Message() << "round " << round << " distance " << distance);
        std::vector<qn2dContour<double>> sources(1);
        std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
        for (int k = 0; k < 6; ++k)
            sources[0].AddGeometry(GeometryPointer(new qn2dLine<double>(
                Point(coordinate(random), coordinate(random)), Point(coordinate(random), coordinate(random)))));
        Utils::Cutters cutters = Utils::CreateCutters(sources, distance);
        const Utils::Cutters discs = Utils::CreateVertexCutters(sources, distance);
        cutters.insert(cutters.end(), discs.begin(), discs.end());
        std::vector<Point> marks;
        for (const Utils::CutterPointer& cutter : cutters)
        {
            if (const auto* rectangle = dynamic_cast<const intersect::qn2dRectangleCutter<double>*>(cutter.Get()))
            {
                if (rectangle->GetSourceLine().GetLength() == 0.0)
                    continue;
                for (const bool left : {false, true})
                {
                    Point start;
                    Point end;
                    rectangle->GetSideEnds(left, start, end);
                    marks.push_back(start);
                    marks.push_back(end);
                }
            }
            if (const auto* disc = dynamic_cast<const intersect::qn2dCircleCutter<double>*>(cutter.Get()))
            {
                marks.push_back(disc->GetCenter() + Point(distance, 0.0));
                marks.push_back(disc->GetCenter() + Polar(distance, 137.0));
            }
        }
        qn2dContour<double> contour;
        // Arcs that cut into the discs' circles by a hair, from outside and
        // from inside: just deeper than the band the discs leave out of their
        // inside, so that their crossings are all but a tangency.
        const double depth = 1.5 * (distance * distance + 1.0) / (4.0 * distance) * 1e-12;
        for (const Utils::CutterPointer& cutter : discs)
        {
            const auto& disc = static_cast<const intersect::qn2dCircleCutter<double>&>(*cutter);
            const double angle = std::uniform_real_distribution<double>(0.0, 360.0)(random);
            const double back = std::fmod(angle + 150.0, 360.0);
            contour.AddGeometry(GeometryPointer(new qn2dArc<double>(
                disc.GetCenter() + Polar(2.0 * distance - depth, angle), distance, back, 60.0)));
            contour.AddGeometry(GeometryPointer(new qn2dArc<double>(
                disc.GetCenter() + Polar(distance + depth, angle), 2.0 * distance, back, 60.0)));
        }
        std::uniform_int_distribution<std::size_t> pick(0, marks.size() - 1);
        for (int k = 0; k < 40; ++k)
        {
            const Point& a = marks[pick(random)];
            const Point& b = marks[pick(random)];
            if ((a - b).GetLength() < 1e-6)
                continue;
            if (k % 2 == 0)
                contour.AddGeometry(GeometryPointer(new qn2dLine<double>(a, b)));
            else
            {
                // A corner arc from a mark, as the offset makes them.
                const double radius = std::max(distance, 0.05);
                const double sweep = std::uniform_real_distribution<double>(-170.0, 170.0)(random);
                contour.AddGeometry(GeometryPointer(new qn2dArc<double>(
                    a - Polar(radius, 30.0 * k), radius, std::fmod(30.0 * k + 360.0, 360.0), sweep)));
            }
        }
        ExpectTrimmerMatchesTheTree(contour, cutters);
        if (HasFailure())
            return;
    }
}

// Arcs around the vertices of a walk, from the ends of the moved segments as
// the offset makes them, visited by the rectangles beside them: the visits
// must find the corners the arcs start on and the points near the arcs' ends
// as the cutters do, on arcs wider than a half turn, turning clockwise and
// reversed, and on circles small against their coordinates.
TEST(PolygonOffsetterDifferential, TrimmerCornerArcsMatchTheCuttersBesideThem)
{
    struct Case
    {
        double shift;
        double step;
        double distance;
    };
    const Case cases[] = {{0.0, 0.1, 0.5},   {0.0, 1.0, 0.05},  {1e3, 0.1, 0.5},    {1e6, 0.01, 0.2},
                          {1e4, 1e-3, 1e-7}, {10.0, 2.0, 30.0}, {-1e5, 0.05, 1e-9}, {0.0, 1e-6, 1e-10}};
    std::mt19937 random(1217);
    for (const Case& c : cases)
        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE(::testing::Message() << "shift " << c.shift << " step " << c.step << " distance "
                                              << c.distance << " round " << round);
            std::normal_distribution<double> turn(0.0, 50.0);
            qn2dPolyLine<double> walk;
            Point p(c.shift, -c.shift);
            double heading = 360.0 * round / 6.0;
            walk.AddPoint(p);
            for (int k = 0; k < 12; ++k)
            {
                heading += turn(random);
                p += Polar(c.step * std::uniform_real_distribution<double>(0.5, 1.5)(random), heading);
                walk.AddPoint(p);
            }
            const std::vector<qn2dContour<double>> sources = cadcam::ConvertPolyLinesToContours({walk});
            Utils::Cutters cutters = Utils::CreateCutters(sources, c.distance);
            const Utils::Cutters discs = Utils::CreateVertexCutters(sources, c.distance);
            cutters.insert(cutters.end(), discs.begin(), discs.end());
            const std::vector<Point>& points = walk.GetPoints();
            qn2dContour<double> contour;
            for (std::size_t k = 1; k + 1 < points.size(); ++k)
            {
                const Point incoming = points[k] - points[k - 1];
                const Point outgoing = points[k + 1] - points[k];
                double start = Point::GetAngleDeg(incoming) - 90.0;
                start = std::fmod(start + 360.0, 360.0);
                const double bend =
                    std::atan2(incoming.Cross(outgoing), incoming.Dot(outgoing)) * 180.0 / misc::kPi;
                for (const double sweep :
                     {bend, std::fabs(bend), -std::fabs(bend), 200.0, 350.0, -250.0, 1e-7})
                    for (const bool reversed : {false, true})
                    {
                        misc::qnAutoPointer<qn2dArc<double>> arc(
                            new qn2dArc<double>(points[k], c.distance, start, sweep));
                        if (reversed)
                            arc->Reverse();
                        contour.AddGeometry(arc);
                    }
            }
            ExpectTrimmerMatchesTheTree(contour, cutters);
            if (HasFailure())
                return;
        }
}

// Arcs that start or end a hair from a rectangle's corner, off it along the
// circle and across it by about the tolerances of the distance and on-arc
// tests, over wide and all but empty sweeps: the corner's parameter must come
// out as the cutters find it.
TEST(PolygonOffsetterDifferential, TrimmerArcEndsNearRectangleCornersMatchTheCutters)
{
    std::mt19937 random(2026);
    const double hairs[] = {0.0, 3e-13, 8e-13, 1.2e-12, 1.8e-12, 3e-12};
    const double sweeps[] = {40.0, -40.0, 200.0, 1e-13};
    for (const double shift : {0.0, 50.0})
        for (const double radius : {0.5, 3.0})
        {
            SCOPED_TRACE(::testing::Message() << "shift " << shift << " radius " << radius);
            // One rectangle alone, so that nothing else cuts near its corners.
            std::vector<qn2dContour<double>> sources(1);
            const Point a(shift, shift);
            sources[0].AddGeometry(GeometryPointer(new qn2dLine<double>(a, a + Point(1.3, 0.4))));
            const Utils::Cutters cutters = Utils::CreateCutters(sources, 0.4);
            qn2dContour<double> contour;
            std::uniform_real_distribution<double> angle(0.0, 360.0);
            for (const Utils::CutterPointer& cutter : cutters)
            {
                const auto* rectangle =
                    dynamic_cast<const intersect::qn2dRectangleCutter<double>*>(cutter.Get());
                if (rectangle == nullptr)
                    continue;
                for (const bool left : {false, true})
                {
                    Point ends[2];
                    rectangle->GetSideEnds(left, ends[0], ends[1]);
                    for (const Point& corner : ends)
                        for (const double hair : hairs)
                            for (const double sweep : sweeps)
                                for (const bool atEnd : {false, true})
                                {
                                    const Point tip = corner + Polar(hair, angle(random));
                                    const double toward = angle(random);
                                    const Point centre = tip - Polar(radius, toward);
                                    const double start =
                                        atEnd ? std::fmod(toward - sweep + 720.0, 360.0) : toward;
                                    contour.AddGeometry(
                                        GeometryPointer(new qn2dArc<double>(centre, radius, start, sweep)));
                                }
                }
            }
            ExpectTrimmerMatchesTheTree(contour, cutters);
            if (HasFailure())
                return;
        }
}

// The trimmer made straight from the sources against the tree of the cutters
// the utilities make from their contours, on the pieces of `contour`.
void ExpectTrimmerFromSourcesMatchesTheTree(const std::vector<qn2dPolyLine<double>>& sources,
                                            const std::vector<qn2dContour<double>>& contours, double distance,
                                            const qn2dContour<double>& contour)
{
    Utils::Cutters cutters = Utils::CreateCutters(contours, distance);
    const Utils::Cutters discs = Utils::CreateVertexCutters(contours, distance);
    cutters.insert(cutters.end(), discs.begin(), discs.end());
    qn2dContour<double> expected(contour);
    Utils::TrimContourWithCutters(expected, Utils::CutterTree(cutters));
    qn2dContour<double> actual;
    cadcam::qn2dOffsetTrimmer(sources, distance).Trim(contour, actual);
    ExpectSameContour(expected, actual);
}

// The trimmer made straight from the sources against the tree of the
// cutters the utilities make from their contours: walks with steps down to a
// few 1e-12 and distances down to 1e-13, where the rectangles' polygons drop
// corners and the trimmer hands those to cutters of its own.
TEST(PolygonOffsetterDifferential, TrimmerFromSourcesMatchesTheUtilitiesCutters)
{
    std::mt19937 random(1152);
    const double distances[] = {1e-13, 1e-10, 0.05, 0.7};
    for (int round = 0; round < 40; ++round)
    {
        const double distance = distances[round % 4];
        SCOPED_TRACE(::testing::Message() << "round " << round << " distance " << distance);
        std::vector<qn2dPolyLine<double>> sources;
        for (int k = 0; k < 1 + round % 3; ++k)
        {
            qn2dPolyLine<double> walk;
            Point p(std::uniform_real_distribution<double>(-1.0, 1.0)(random), 0.0);
            walk.AddPoint(p);
            const int steps = std::uniform_int_distribution<int>(1, 30)(random);
            for (int i = 0; i < steps; ++i)
            {
                const double step = std::bernoulli_distribution(0.2)(random)
                                        ? std::uniform_real_distribution<double>(2e-12, 1e-9)(random)
                                        : std::uniform_real_distribution<double>(0.02, 0.5)(random);
                p += Polar(step, std::uniform_real_distribution<double>(0.0, 360.0)(random));
                walk.AddPoint(p);
            }
            if (walk.GetPoints().size() < 2)
                continue;
            if (k == 1 && walk.GetPoints().size() > 2)
                walk.Close();
            sources.push_back(walk);
        }
        if (sources.empty())
            continue;
        const std::vector<qn2dContour<double>> contours = cadcam::ConvertPolyLinesToContours(sources);
        qn2dContour<double> contour;
        for (const qn2dContour<double>& source : contours)
            for (const GeometryPointer& g : source)
            {
                qn2dLine<double> side(static_cast<const qn2dLine<double>&>(*g));
                Generator::MoveLineToTheRight(side, distance);
                contour.AddGeometry(GeometryPointer(new qn2dLine<double>(side)));
                contour.AddGeometry(GeometryPointer(
                    new qn2dArc<double>(g->GetEndPoint(), std::max(distance, 0.01), 0.0, 120.0)));
            }
        for (int k = 0; k < 10; ++k)
            contour.AddGeometry(RandomPiece(random));
        ExpectTrimmerFromSourcesMatchesTheTree(sources, contours, distance, contour);
        if (HasFailure())
            return;
    }
}

// Arcs without length across a rectangle's sides and corners: the projections
// onto them fail, and the trimmer must fail, or keep, as the tree trimming does.
TEST(PolygonOffsetterDifferential, TrimmerMeetsArcsWithoutLengthAsTheTreeTrimmingDoes)
{
    std::vector<qn2dContour<double>> sources(1);
    sources[0].AddGeometry(GeometryPointer(new qn2dLine<double>(Point(0, 0), Point(2, 0))));
    sources[0].AddGeometry(GeometryPointer(new qn2dLine<double>(Point(2, 0), Point(2, 1.5))));
    const Utils::Cutters cutters = Utils::CreateCutters(sources, 0.5);
    struct Case
    {
        Point centre;
        double radius;
        double start;
        double sweep;
    };
    const Case cases[] = {{Point(1, 0), 0.5, 90.0, 0.0},  {Point(1, 0), 0.5, 45.0, 0.0},
                          {Point(0, 0), 0.5, 90.0, 0.0},  {Point(1, 0.2), 0.4, 0.0, 0.0},
                          {Point(1, 0.5), 0.0, 30.0, 90.0}, {Point(2.5, 0.5), 0.0, 0.0, 180.0},
                          {Point(1, 0), 0.5, 100.0, 1e-14}, {Point(3, 3), 0.2, 10.0, 0.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "centre " << c.centre.x << " " << c.centre.y << " radius " << c.radius
                                          << " start " << c.start << " sweep " << c.sweep);
        qn2dContour<double> contour;
        contour.AddGeometry(GeometryPointer(new qn2dArc<double>(c.centre, c.radius, c.start, c.sweep)));
        qn2dContour<double> expected(contour);
        bool treeFails = false;
        try
        {
            Utils::TrimContourWithCutters(expected, Utils::CutterTree(cutters));
        }
        catch (...)
        {
            treeFails = true;
        }
        qn2dContour<double> actual;
        bool trimmerFails = false;
        try
        {
            cadcam::qn2dOffsetTrimmer(cutters).Trim(contour, actual);
        }
        catch (...)
        {
            trimmerFails = true;
        }
        EXPECT_EQ(treeFails, trimmerFails);
        if (!treeFails && !trimmerFails)
            ExpectSameContour(expected, actual);
    }
}

// The trimmer takes the circles it makes from angle 0 over 360 degrees, at a
// finite centre and a positive radius, as whole turns without finding their
// start's angle: that angle must be 0 for every such circle.
TEST(PolygonOffsetterDifferential, TrimmerCirclesStartAtAngleZero)
{
    std::mt19937 random(360);
    std::vector<Point> centres = {Point(0.0, 0.0), Point(-0.0, -0.0), Point(-0.0, 3.0), Point(1e300, -1e300),
                                  Point(-1.7e308, 1.7e308), Point(1e-310, -1e-310), Point(5e-324, -5e-324)};
    std::vector<double> radii = {5e-324, 1e-300, 1e-13, 1e-10, 0.5, 7.0, 1e10, 1e300, 1.7e308};
    for (int k = 0; k < 200; ++k)
    {
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-20.0, 20.0)(random));
        centres.emplace_back(std::uniform_real_distribution<double>(-1.0, 1.0)(random) * scale,
                             std::uniform_real_distribution<double>(-1.0, 1.0)(random) * scale);
        radii.push_back(std::pow(10.0, std::uniform_real_distribution<double>(-15.0, 5.0)(random)));
    }
    std::size_t made = 0;
    for (const Point& centre : centres)
        for (const double radius : radii)
        {
            // A radius the arc refuses makes no circle, in the trimmer either.
            qn2dArc<double> circle;
            try
            {
                circle = qn2dArc<double>(centre, radius, 0.0, 360.0);
            }
            catch (...)
            {
                continue;
            }
            SCOPED_TRACE(::testing::Message() << "centre " << centre.x << ", " << centre.y << " radius " << radius);
            EXPECT_EQ(cadcam::qnTPoint2d<double>::GetAngleDeg(circle.GetStartPoint() - circle.GetCenter()), 0.0);
            ++made;
        }
    EXPECT_GT(made, centres.size() * radii.size() / 2);
}

// Pieces visited by several of the trimmer's own cutters, whatever the order
// of the visits, against the tree trimming: lines from -0 and +0 coordinates
// through the rectangles and discs of a zig-zag about the origin, kept from
// parameters of either zero, and arcs about them.
TEST(PolygonOffsetterDifferential, TrimmerPiecesFromSignedZerosMatchTheTree)
{
    qn2dPolyLine<double> zigzag;
    for (const Point& p : {Point(-1.0, -0.3), Point(-0.4, 0.3), Point(0.0, -0.2), Point(0.5, 0.25), Point(1.1, -0.1)})
        zigzag.AddPoint(p);
    const std::vector<qn2dPolyLine<double>> sources = {zigzag};
    const std::vector<qn2dContour<double>> contours = cadcam::ConvertPolyLinesToContours(sources);
    const double zeros[] = {0.0, -0.0};
    for (const double distance : {0.15, 0.4})
    {
        SCOPED_TRACE(::testing::Message() << "distance " << distance);
        qn2dContour<double> contour;
        for (const double zero : zeros)
            for (const double reach : {-1.3, -0.45, 0.3, 0.8, 1.6})
            {
                contour.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(zero, reach), Point(0.7, -0.6))));
                contour.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(reach, zero), Point(-0.5, 0.9))));
                contour.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(zero, zero), Point(reach, -0.35))));
                contour.AddGeometry(
                    GeometryPointer(new qn2dArc<double>(Point(zero, 0.1), std::fabs(reach), 200.0, -150.0)));
            }
        ExpectTrimmerFromSourcesMatchesTheTree(sources, contours, distance, contour);
        if (HasFailure())
            return;
    }
}

TEST(PolygonOffsetterDifferential, TrimmerFromSourcesNeedsTwoPointsASource)
{
    qn2dPolyLine<double> single;
    single.AddPoint(Point(1.0, 2.0));
    EXPECT_THROW(cadcam::qn2dOffsetTrimmer({single}, 0.5), misc::qnException);
}

TEST(PolygonOffsetterDifferential, TrimmerWithoutCuttersKeepsEveryPiece)
{
    qn2dContour<double> contour;
    contour.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(0, 0), Point(1, 0))));
    contour.AddGeometry(GeometryPointer(new qn2dArc<double>(Point(1, 1), 1.0, 270.0, 90.0)));
    qn2dContour<double> actual;
    cadcam::qn2dOffsetTrimmer(Utils::Cutters()).Trim(contour, actual);
    qn2dContour<double> expected(contour);
    Utils::TrimContourWithCutters(expected, Utils::CutterTree(Utils::Cutters()));
    ExpectSameContour(expected, actual);
    EXPECT_EQ(actual.size(), 2u);
}
// A result that holds members already keeps them and gets the pieces after
// them, as an empty one gets them; a failing trim leaves it as it was.
TEST(PolygonOffsetterDifferential, TrimmerAppendsToAResultThatHoldsMembers)
{
    std::vector<qn2dContour<double>> sources(1);
    sources[0].AddGeometry(GeometryPointer(new qn2dLine<double>(Point(0, 0), Point(2, 0))));
    const Utils::Cutters cutters = Utils::CreateCutters(sources, 0.5);
    qn2dContour<double> contour;
    contour.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(-1, 0.2), Point(3, 0.2))));
    contour.AddGeometry(GeometryPointer(new qn2dArc<double>(Point(1, 0), 0.8, 0.0, 180.0)));
    contour.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(-1, 1), Point(3, 1))));
    qn2dContour<double> alone;
    cadcam::qn2dOffsetTrimmer(cutters).Trim(contour, alone);
    ASSERT_GT(alone.size(), 1u);
    const GeometryPointer first(new qn2dLine<double>(Point(5, 5), Point(6, 5)));
    qn2dContour<double> expected;
    expected.AddGeometry(first);
    for (const GeometryPointer& piece : alone)
        expected.AddGeometry(piece);
    qn2dContour<double> actual;
    actual.AddGeometry(first);
    cadcam::qn2dOffsetTrimmer(cutters).Trim(contour, actual);
    ExpectSameContour(expected, actual);
    EXPECT_EQ(actual.begin()->Get(), first.Get());

    misc::qnAutoPointer<qn2dContour<double>> nested(new qn2dContour<double>());
    nested->AddGeometry(GeometryPointer(new qn2dLine<double>(Point(1, -1), Point(1, 1))));
    contour.AddGeometry(nested);
    for (qn2dContour<double>* result : {&alone, &actual})
    {
        const std::size_t before = result->size();
        EXPECT_THROW(cadcam::qn2dOffsetTrimmer(cutters).Trim(contour, *result), misc::qnException);
        EXPECT_EQ(result->size(), before);
    }
}

// The cutters of the segment from (0, 0) to (2, 0) at 0.5, and a nested
// contour across it, which is no line or arc.
struct NestedAcrossASegment
{
    Utils::Cutters cutters;
    misc::qnAutoPointer<qn2dContour<double>> nested;
};

NestedAcrossASegment MakeNestedAcrossASegment()
{
    std::vector<qn2dContour<double>> sources(1);
    sources[0].AddGeometry(GeometryPointer(new qn2dLine<double>(Point(0, 0), Point(2, 0))));
    NestedAcrossASegment made{Utils::CreateCutters(sources, 0.5),
                              misc::qnAutoPointer<qn2dContour<double>>(new qn2dContour<double>())};
    made.nested->AddGeometry(GeometryPointer(new qn2dLine<double>(Point(1, -1), Point(1, 1))));
    return made;
}

// A nested contour is no line or arc: the cutter that meets it fails in both.
TEST(PolygonOffsetterDifferential, TrimmerFailsOnOtherKindsLikeTheTreeTrimming)
{
    const NestedAcrossASegment made = MakeNestedAcrossASegment();
    const Utils::Cutters& cutters = made.cutters;
    const misc::qnAutoPointer<qn2dContour<double>>& nested = made.nested;
    qn2dContour<double> contour;
    contour.AddGeometry(nested);
    qn2dContour<double> tree(contour);
    EXPECT_THROW(Utils::TrimContourWithCutters(tree, Utils::CutterTree(cutters)), misc::qnException);
    qn2dContour<double> actual;
    EXPECT_THROW(cadcam::qn2dOffsetTrimmer(cutters).Trim(contour, actual), misc::qnException);
    EXPECT_EQ(actual.size(), 0u);
    // Made from the sources, the trimmer makes the cutter the visit is left to.
    qn2dPolyLine<double> source;
    source.AddPoint(Point(0, 0));
    source.AddPoint(Point(2, 0));
    EXPECT_THROW(cadcam::qn2dOffsetTrimmer({source}, 0.5).Trim(contour, actual), misc::qnException);
    EXPECT_EQ(actual.size(), 0u);
}

// The pieces are made once every member is trimmed; a member whose trimming
// fails after others kept pieces still fails, and the result keeps what it held.
TEST(PolygonOffsetterDifferential, TrimmerFailingAfterKeptPiecesLeavesTheResult)
{
    const NestedAcrossASegment made = MakeNestedAcrossASegment();
    const Utils::Cutters& cutters = made.cutters;
    // Kept whole, partly kept, and the member no trimming takes.
    qn2dContour<double> contour;
    contour.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(5, 5), Point(6, 5))));
    contour.AddGeometry(GeometryPointer(new qn2dArc<double>(Point(1, 0), 1.0, 0.0, 180.0)));
    contour.AddGeometry(made.nested);
    qn2dPolyLine<double> source;
    source.AddPoint(Point(0, 0));
    source.AddPoint(Point(2, 0));
    for (const bool fromSources : {false, true})
    {
        SCOPED_TRACE(fromSources ? "from the sources" : "from the cutters");
        qn2dContour<double> actual;
        actual.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(-9, -9), Point(-8, -9))));
        if (fromSources)
            EXPECT_THROW(cadcam::qn2dOffsetTrimmer({source}, 0.5).Trim(contour, actual), misc::qnException);
        else
            EXPECT_THROW(cadcam::qn2dOffsetTrimmer(cutters).Trim(contour, actual), misc::qnException);
        ASSERT_EQ(actual.size(), 1u);
        EXPECT_EQ(actual.GetStartPoint(), Point(-9, -9));
    }
}
} // namespace
} // namespace polygon_offsetter_differential_tests
