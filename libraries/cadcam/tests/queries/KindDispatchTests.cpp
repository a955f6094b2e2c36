// The queries that take a line or an arc of exactly that type without their
// visitor give what the visitor gives. A kind derived from qn2dLine or qn2dArc
// is told apart by its type and still goes through the visitor, so it serves
// as the reference route for the same shape.
#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dLineArcOffsetter.h>
#include <cadcam/qnGeometryEvaluator.h>
#include <cadcam/qnMinSquaredDistance.h>
#include <cadcam/qnScaleCalculator.h>
#include <cadcam/qnThreePointArc.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kind_dispatch_tests
{
using namespace cadcam;

namespace
{
using Point = qnTPoint2d<double>;

// The class adds no data and overrides nothing, so a difference between the two answers comes from
// the route taken and not from the shape. The inherited constructors let it be built from the same
// two points as the plain line.
class VisitedLine : public qn2dLine<double>
{
public:
    using qn2dLine<double>::qn2dLine;
};

class VisitedArc : public qn2dArc<double>
{
public:
    // Copies the finished arc instead of building one again from centre, radius and angles, so no
    // second rounding can make the two shapes differ.
    explicit VisitedArc(const qn2dArc<double>& arc) : qn2dArc<double>(arc) {}
};

// Either the bits of the values or the message of the failure.
std::string Outcome(const std::function<std::vector<double>()>& query)
{
    // A failure counts as an answer too: both routes have to fail on the same input with the same
    // text. The prefixes keep a failure from ever matching a list of values.
    try
    {
        const std::vector<double> values = query();
        // Comparing bytes is stricter than comparing doubles: 0.0 and -0.0 count as different,
        // while two NaNs with the same bits count as equal. Two values of 8 bytes each give a
        // string of 16 characters.
        std::string bits(values.size() * sizeof(double), '\0');
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!values.empty())
            std::memcpy(&bits[0], values.data(), bits.size());
        return "values:" + bits;
    }
    catch (const misc::qnException& e)
    {
        const misc::qnstring message = e.GetMessage();
        return "failed:" + std::string(message.begin(), message.end());
    }
    catch (...)
    {
        // No text is available here, so any two exceptions of other types compare as equal.
        return "failed";
    }
}

// Every query of both routes over the parameters and probe points.
void ExpectSameAnswers(const qn2dGeometry<double>& direct, const qn2dGeometry<double>& visited,
                       const std::vector<double>& parameters, const std::vector<Point>& probes)
{
    // Runs one query on both shapes and compares the outcomes. EXPECT_EQ does not stop the test,
    // so the remaining queries still run after a mismatch.
    auto same = [](const std::function<std::vector<double>(const qn2dGeometry<double>&)>& query,
                   const qn2dGeometry<double>& a, const qn2dGeometry<double>& b)
    {
        EXPECT_EQ(Outcome([&] { return query(a); }), Outcome([&] { return query(b); }));
    };
    // The scale depends on the shape alone, so it is compared once and outside both loops.
    same([](const qn2dGeometry<double>& g) { return std::vector<double>{GetGeometryScale(g)}; }, direct,
         visited);
    for (const double t : parameters)
    {
        SCOPED_TRACE(t);
        same(
            [t](const qn2dGeometry<double>& g)
            {
                // The parameter may lie outside 0 to 1, such as -0.5 or 1.5. Whether the evaluator
                // answers or throws is not fixed here, only that both routes do the same.
                const Point p = qnGeometryEvaluator::GetPointFromParameter(g, t);
                return std::vector<double>{p.x, p.y};
            },
            direct, visited);
        same(
            [t](const qn2dGeometry<double>& g)
            {
                const Point d = qn2dGeometryTangentCalc<double>::GetDirection(g, t);
                return std::vector<double>{d.x, d.y};
            },
            direct, visited);
    }
    for (const Point& p : probes)
    {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y);
        same([p](const qn2dGeometry<double>& g)
             { return std::vector<double>{qnMinSquaredDistance::CalculateToGeometry(p, g)}; },
             direct, visited);
        same(
            [p](const qn2dGeometry<double>& g)
            {
                // Both routes start from the same odd values. If one of them leaves an output
                // unwritten, 7.0, 3.0 or 5.0 shows up against the other route's result.
                double t = 7.0;
                Point closest(3.0, 5.0);
                const double d2 = qnMinSquaredDistance::CalculateToGeometryWithPoint(p, g, t, closest);
                return std::vector<double>{d2, t, closest.x, closest.y};
            },
            direct, visited);
        same([p](const qn2dGeometry<double>& g)
             { return std::vector<double>{qnGeometryEvaluator::GetParameterFromPoint(g, p)}; },
             direct, visited);
    }
}

// The generator is passed by reference, so each call moves it on and the next shape gets other
// parameters. A copy would give every shape the same six random ones.
std::vector<double> ParametersToTry(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Covers both ends, the inside, values just past the ends by 1e-13 and 1e-9, and values
    // clearly outside, so that clamping and range checks near the limits are compared as well.
    std::vector<double> parameters{0.0, 1.0, 0.5, 0.25, 0.75, -1e-13, 1.0 + 1e-13, -0.5, 1.5, -1e-9, 0.5 - 1e-17};
    for (int k = 0; k < 6; ++k)
        parameters.push_back(unit(random));
    return parameters;
}

// On the geometry, beside it, at its ends and centre, and far away.
std::vector<Point> ProbesOf(const qn2dGeometry<double>& g, const Point& centre, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> offset(-2.0, 2.0);
    // The far point lies well beyond the shapes, whose coordinates are drawn from -20 to 20.
    std::vector<Point> probes{g.GetStartPoint(), g.GetEndPoint(), centre, Point(1e3, -1e3)};
    for (int k = 0; k < 6; ++k)
    {
        try
        {
            // Evaluating a point can throw for some shapes. A round that succeeds adds three
            // probes: the point itself, one at most 2e-13 away in each coordinate, and one at most
            // 2 away.
            const Point on = qnGeometryEvaluator::GetPointFromParameter(g, unit(random));
            probes.push_back(on);
            probes.push_back(on + Point(offset(random), offset(random)) * 1e-13);
            probes.push_back(on + Point(offset(random), offset(random)));
        }
        catch (const misc::qnException&)
        {
            // Keeps one probe for the round when the shape gives no point, placed around the
            // centre instead.
            probes.push_back(centre + Point(offset(random), offset(random)));
        }
    }
    return probes;
}
} // namespace

TEST(KindDispatch, LinesAnswerAsTheirVisitorDoes)
{
    // A fixed seed repeats the same shapes on each run, so a failure can be reproduced.
    std::mt19937 random(65);
    std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
    // The fixed lines are the special ones: no length at all, a length of only 1e-14, exactly
    // horizontal and exactly vertical. Random end points would hardly ever produce them.
    std::vector<qn2dLine<double>> lines{qn2dLine<double>(Point(1.0, 2.0), Point(1.0, 2.0)),
                                        qn2dLine<double>(Point(0.0, 0.0), Point(1e-14, 0.0)),
                                        qn2dLine<double>(Point(-3.0, 0.0), Point(3.0, 0.0)),
                                        qn2dLine<double>(Point(0.0, -3.0), Point(0.0, 3.0))};
    for (int k = 0; k < 40; ++k)
        lines.emplace_back(Point(coordinate(random), coordinate(random)),
                           Point(coordinate(random), coordinate(random)));
    for (const qn2dLine<double>& line : lines)
    {
        SCOPED_TRACE(testing::Message() << line.GetStartPoint().x << " " << line.GetStartPoint().y << " "
                                        << line.GetEndPoint().x << " " << line.GetEndPoint().y);
        const VisitedLine visited(line.GetStartPoint(), line.GetEndPoint());
        const Point middle = (line.GetStartPoint() + line.GetEndPoint()) * 0.5;
        // The language leaves open which of the two argument calls draws from the generator first.
        // The comparison does not depend on it, because both routes are given the same finished
        // vectors.
        ExpectSameAnswers(line, visited, ParametersToTry(random), ProbesOf(line, middle, random));
    }
}

TEST(KindDispatch, ArcsAnswerAsTheirVisitorDoes)
{
    std::mt19937 random(66);
    std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
    std::uniform_real_distribution<double> radius(0.01, 5.0);
    std::uniform_real_distribution<double> start(0.0, 360.0);
    std::uniform_real_distribution<double> sweep(-359.0, 359.0);
    std::vector<qn2dArc<double>> arcs;
    // Arcs the constructor refuses are left out.
    auto add = [&arcs](const Point& centre, double r, double start, double sweep)
    {
        // If the constructor throws, emplace_back leaves the vector as it was, so skipping the arc
        // needs no cleanup.
        try
        {
            arcs.emplace_back(centre, r, start, sweep);
        }
        catch (...)
        {
        }
    };
    add(Point(1.0, 1.0), 2.0, 0.0, 0.0);
    // A sweep that is almost but not exactly zero, next to the exact zero above and the full turn
    // below.
    add(Point(1.0, 1.0), 2.0, 30.0, 1e-14);
    add(Point(0.0, 0.0), 1.0, 0.0, 360.0);
    add(Point(0.0, 0.0), 1.0, 90.0, -180.0);
    // Runs from 350 through 360 to 370 degrees, so the arc crosses the place where angles wrap
    // round.
    add(Point(5.0, -2.0), 0.2, 350.0, 20.0);
    for (int k = 0; k < 40; ++k)
        add(Point(coordinate(random), coordinate(random)), radius(random), start(random), sweep(random));
    // Up to 45 arcs are offered. This keeps the test from passing on a nearly empty list if the
    // constructor starts to refuse more of them.
    EXPECT_GE(arcs.size(), 40u);
    for (const qn2dArc<double>& arc : arcs)
    {
        SCOPED_TRACE(testing::Message() << arc.GetCenter().x << " " << arc.GetCenter().y << " "
                                        << arc.GetRadius() << " " << arc.GetStartAngle() << " "
                                        << arc.GetSweepAngle());
        const VisitedArc visited(arc);
        ExpectSameAnswers(arc, visited, ParametersToTry(random), ProbesOf(arc, arc.GetCenter(), random));
    }
}

TEST(KindDispatch, TwinChecksAnswerAsTheirVisitorDoes)
{
    std::mt19937 random(67);
    std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
    std::uniform_real_distribution<double> nudge(-2e-11, 2e-11);
    // The scales multiply offsets of at most 2e-11. Scale 0 gives exact copies, 1.0 moves values
    // by up to 2e-11 and 5.0 by up to 1e-10, so the pairs range from identical to slightly apart.
    const std::vector<double> scales{0.0, 1e-13, 1.0, 5.0};
    for (int k = 0; k < 30; ++k)
    {
        const Point s(coordinate(random), coordinate(random));
        const Point e(coordinate(random), coordinate(random));
        const Point c(coordinate(random), coordinate(random));
        // The nudge is at most 2e-11 in size, so the radius falls between 0.5 and 2.5 and stays
        // clear of zero when a further nudge is added below.
        const double r = 0.5 + std::fabs(nudge(random)) * 1e11;
        const double start = std::fmod(37.0 * k, 360.0);
        const double sweep = k % 2 == 0 ? 75.0 : -75.0;
        // Both vectors must be filled in the same order, since equal indices stand for the same
        // shape. Each scale adds a line, the same line backwards and an arc, which makes 12
        // entries.
        std::vector<std::unique_ptr<qn2dGeometry<double>>> direct;
        std::vector<std::unique_ptr<qn2dGeometry<double>>> visited;
        for (const double scale : scales)
        {
            const Point ds(nudge(random) * scale, nudge(random) * scale);
            const Point de(nudge(random) * scale, nudge(random) * scale);
            direct.emplace_back(new qn2dLine<double>(s + ds, e + de));
            visited.emplace_back(new VisitedLine(s + ds, e + de));
            direct.emplace_back(new qn2dLine<double>(e + de, s + ds));
            visited.emplace_back(new VisitedLine(e + de, s + ds));
            const qn2dArc<double> arc(c + ds, r + nudge(random) * scale, start, sweep);
            direct.emplace_back(new qn2dArc<double>(arc));
            visited.emplace_back(new VisitedArc(arc));
        }
        // Runs over ordered pairs, 144 for each k, so both argument orders, a shape against itself
        // and a line against an arc are all included.
        for (std::size_t i = 0; i < direct.size(); ++i)
            for (std::size_t j = 0; j < direct.size(); ++j)
            {
                SCOPED_TRACE(testing::Message() << k << " " << i << " " << j);
                EXPECT_EQ(IsTwin(*direct[i], *direct[j]), IsTwin(*visited[i], *visited[j]));
            }
    }
}
} // namespace kind_dispatch_tests
