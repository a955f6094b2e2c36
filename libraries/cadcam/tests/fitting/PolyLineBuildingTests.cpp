#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnPolyLineBuilding.h>

#include <utility>
#include <vector>

namespace
{
using namespace geometry_test;
using cadcam::qn2dPolyLine;
using cadcam::qnTPoint2d;
using Points = std::vector<std::pair<double, double>>;

template <typename T> void ExpectPoints(const qn2dPolyLine<T>& polyLine, const Points& expected)
{
    ASSERT_EQ(polyLine.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(polyLine.GetPoints()[i].x, static_cast<T>(expected[i].first)) << "point " << i;
        EXPECT_EQ(polyLine.GetPoints()[i].y, static_cast<T>(expected[i].second)) << "point " << i;
    }
}

class RecordingProgress : public cadcam::qnPolyLineProgress
{
public:
    void SetPosition(double position) override { positions.push_back(position); }
    std::vector<double> positions;
};

TEST(PolyLineFromRange, DropsRepeatsWithinTheDuplicateTolerance)
{
    const std::vector<qnTPoint2d<double>> points = {{0, 0}, {0, 0}, {1e-13, 0}, {1, 0}, {1, 0}};
    const qn2dPolyLine<double> polyLine(points.begin(), points.end());
    ExpectPoints(polyLine, {{0, 0}, {1, 0}});
}

TEST(PolyLineThinning, Cases)
{
    struct Case
    {
        Points source;
        double distance;
        Points expected;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {0.1, 0}, {0.2, 0}, {5, 0}}, 1.0, {{0, 0}, {5, 0}}},
        // The end point replaces the kept point too close to it.
        {{{0, 0}, {2, 0}, {2.5, 0}}, 1.0, {{0, 0}, {2.5, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1.0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{{0, 0}, {1.5, 0}, {2, 0}, {2.2, 0}, {4, 0}, {4.5, 0}}, 1.0, {{0, 0}, {1.5, 0}, {4.5, 0}}},
        // With one kept point the end point still ends the result.
        {{{0, 0}, {0.1, 0}, {0.2, 0}}, 1.0, {{0, 0}, {0.2, 0}}},
        // An end point on top of the start collapses to it.
        {{{0, 0}, {0.1, 0}, {0, 0}}, 1.0, {{0, 0}}},
        // Two points are copied whatever the distance.
        {{{0, 0}, {0.1, 0}}, 1.0, {{0, 0}, {0.1, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source.size());
        const qn2dPolyLine<double> source = PolyLineOf<double>(c.source);
        const qn2dPolyLine<double> thinned(source, c.distance);
        ExpectPoints(thinned, c.expected);
        ExpectPoints(source, c.source);
    }
}

TEST(PolyLineThinning, LongDenseRunKeepsEveryPointAtTheDistance)
{
    Points source;
    for (int i = 0; i <= 80; ++i)
        source.push_back({i * 0.125, 0.0});
    const qn2dPolyLine<double> thinned(PolyLineOf<double>(source), 0.5);
    ASSERT_GE(thinned.size(), 2u);
    EXPECT_EQ(thinned.GetPoints().front().x, 0.0);
    EXPECT_EQ(thinned.GetPoints().back().x, 10.0);
    for (std::size_t i = 1; i + 1 < thinned.size(); ++i)
        EXPECT_GE((thinned.GetPoints()[i] - thinned.GetPoints()[i - 1]).GetLength(), 0.5);
    EXPECT_EQ(thinned.size(), 21u);
}

template <typename T> class PolyLineSimplification : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PolyLineSimplification, Precisions);

TYPED_TEST(PolyLineSimplification, ChordToleranceDecides)
{
    using T = TypeParam;
    const T t = static_cast<T>(0.01);
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), t, true), {{0, 0}, {3, 0}});
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 2 * 0.01}, {2, 0}}), t, true),
                 {{0, 0}, {1, 0.02}, {2, 0}});
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0.5 * 0.01}, {2, 0}}), t, true),
                 {{0, 0}, {2, 0}});
    // A corner between two straight runs stays.
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}), t, true),
                 {{0, 0}, {2, 0}, {2, 2}});
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>({{0, 0}, {1, 0}}), t, false), {{0, 0}, {1, 0}});
}

TYPED_TEST(PolyLineSimplification, StraightClosingVertexGoesUnlessKept)
{
    using T = TypeParam;
    const qn2dPolyLine<T> square = PolyLineOf<T>({{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {1, 0}});
    ExpectPoints(qn2dPolyLine<T>(square, static_cast<T>(1e-6), false),
                 {{2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}});
    ExpectPoints(qn2dPolyLine<T>(square, static_cast<T>(1e-6), true),
                 {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {1, 0}});
    // A real corner at the start is not merged.
    const qn2dPolyLine<T> corner = PolyLineOf<T>({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    ExpectPoints(qn2dPolyLine<T>(corner, static_cast<T>(1e-6), false),
                 {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
}

TYPED_TEST(PolyLineSimplification, CollapsedClosedPolyLineKeepsItsPoints)
{
    using T = TypeParam;
    const Points tiny = {{0, 0}, {0.001, 0}, {0.001, 0.001}, {0, 0}};
    ExpectPoints(qn2dPolyLine<T>(PolyLineOf<T>(tiny), static_cast<T>(0.1), false), tiny);
}

TEST(PolyLineSimplification, CollapsedOpenPolyLineKeepsItsDistinctEnds)
{
    // The end lies within the duplicate tolerance of the start without being equal.
    ExpectPoints(qn2dPolyLine<double>(PolyLineOf<double>({{0, 0}, {0.001, 0}, {1e-13, 0}}), 0.1, false),
                 {{0, 0}});
    ExpectPoints(qn2dPolyLine<double>(PolyLineOf<double>({{0, 0}, {0.001, 0.001}, {0, 0.0005}}), 0.1, false),
                 {{0, 0}, {0, 0.0005}});
}

TEST(PolyLineSimplification, LongStraightRunsBecomeTheirCorners)
{
    // An L of two runs of 500 points each, slightly noisy within the tolerance.
    Points source;
    for (int i = 0; i < 500; ++i)
        source.push_back({i * 0.02, (i % 2) * 1e-4});
    for (int i = 0; i <= 500; ++i)
        source.push_back({10.0 + (i % 2) * 1e-4, i * 0.02});
    qn2dPolyLine<double> polyLine = PolyLineOf<double>(source);
    cadcam::RebuildPolyLine(polyLine, 1e-3, true);
    ASSERT_EQ(polyLine.size(), 3u);
    EXPECT_EQ(polyLine.GetPoints()[0], qnTPoint2d<double>(0, 0));
    EXPECT_NEAR(polyLine.GetPoints()[1].x, 10.0, 0.03);
    EXPECT_NEAR(polyLine.GetPoints()[1].y, 0.0, 0.03);
    EXPECT_EQ(polyLine.GetPoints()[2], qnTPoint2d<double>(10.0, 10.0));
}

TEST(PolyLineSimplification, ReportsProgressWithinTheRange)
{
    const qn2dPolyLine<double> source = PolyLineOf<double>({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}});
    auto* receiver = new RecordingProgress();
    const cadcam::qnPolyLineProgressHandle handle(receiver);
    const qn2dPolyLine<double> simplified(source, 1e-6, true, handle, cadcam::qnProgressRange{10.0, 20.0});
    ExpectPoints(simplified, {{0, 0}, {3, 0}, {3, 1}});
    // Candidates 2, 3 and 4 from the start; none after the anchor at 3 (its neighbour ends).
    EXPECT_EQ(receiver->positions, (std::vector<double>{14.0, 16.0, 18.0}));

    qn2dPolyLine<double> rebuilt = source;
    cadcam::RebuildPolyLine(rebuilt, 1e-6, true, handle);
    EXPECT_EQ(handle.GetRefCount(), 1);
    EXPECT_DOUBLE_EQ(receiver->positions.back(), 0.8);
}

TEST(PolyLineSimplification, RunStepsAreExposed)
{
    const qn2dPolyLine<double> source = PolyLineOf<double>({{0, 0}, {1, 0}, {2, 0.5}, {3, 0}});
    EXPECT_TRUE(cadcam::AreWithinChordTolerance(source, 0, 1, 0.0));
    EXPECT_FALSE(cadcam::AreWithinChordTolerance(source, 0, 2, 0.1));
    EXPECT_TRUE(cadcam::AreWithinChordTolerance(source, 0, 2, 0.3));
    EXPECT_EQ(cadcam::FindRunEnd(source, 0, 0.1, cadcam::qnPolyLineProgressHandle(), {}), 1u);
    EXPECT_EQ(cadcam::FindRunEnd(source, 2, 0.1, cadcam::qnPolyLineProgressHandle(), {}), 3u);
}

TEST(PolyLineRemovePoint, FloatEndPositionThrows)
{
    qn2dPolyLine<float> polyLine = PolyLineOf<float>({{0, 0}, {1, 0}, {2, 0}});
    const auto it = polyLine.RemovePoint(polyLine.begin() + 1);
    EXPECT_EQ(it - polyLine.begin(), 1);
    ExpectPoints(polyLine, {{0, 0}, {2, 0}});
    ExpectRootMessage([&] { polyLine.RemovePoint(polyLine.end()); },
                      L"cadcam::qn2dPolyLine<float>::RemovePoint: End point can't be removed");
}
} // namespace
