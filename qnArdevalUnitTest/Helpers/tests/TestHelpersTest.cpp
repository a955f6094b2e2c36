#include <ArdevalTesting/ArdevalTestHelpers.h>
#include <ArdevalTesting/IterationCounter.h>
#include <ArdevalTesting/MeshCreationWithNamedVertices.h>
#include <qnvLibraryErrorPrinter.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <iostream>
#include <string>
#include <vector>

namespace test_helpers_test
{
namespace
{
using ArdevalTesting::Vector3;

std::string ErrorText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    return "(no exception)";
}
} // namespace

TEST(TestHelpers, GetAxis3dGivesTheSixMainDirections)
{
    const Vector3 expected[6] = {Vector3(1, 0, 0),  Vector3(0, 1, 0),  Vector3(0, 0, 1),
                                 Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1)};
    for (std::uint32_t axis = 0; axis < 6; ++axis)
        EXPECT_EQ(expected[axis], ArdevalTesting::GetAxis3d(axis)) << "axis " << axis;
    for (std::uint32_t axis : {6u, static_cast<std::uint32_t>(-1)})
        EXPECT_EQ("ArdevalTesting::GetAxis3d: Invalid axis - must be in [0 .. 5]",
                  ErrorText([axis] { ArdevalTesting::GetAxis3d(axis); }))
            << "axis " << axis;
}

TEST(TestHelpers, StockGridFromCountsAndFromSizesAreNotInverse)
{
    const ArdevalTesting::StockGridDefinition fromCounts(10, -1, -1, 0.5f);
    EXPECT_EQ(10, fromCounts.countY);
    EXPECT_EQ(10, fromCounts.countZ);
    EXPECT_EQ(6.0f, fromCounts.sizeX);
    EXPECT_EQ(6.0f, fromCounts.sizeY);
    EXPECT_EQ(6.0f, fromCounts.sizeZ);

    const ArdevalTesting::StockGridDefinition fromSizes(6.0f, -1.0f, -1.0f, 0.5f);
    EXPECT_EQ(11, fromSizes.countX);
    EXPECT_EQ(11, fromSizes.countY);
    EXPECT_EQ(11, fromSizes.countZ);
    EXPECT_EQ(6.0f, fromSizes.sizeZ);

    // Each -1 copies the axis before it, after that one's own substitution.
    const ArdevalTesting::StockGridDefinition mixed(4, 7, -1, 1.0f);
    EXPECT_EQ(7, mixed.countZ);
    EXPECT_EQ(9.0f, mixed.sizeZ);
    EXPECT_EQ(6.0f, mixed.sizeX);
    const ArdevalTesting::StockGridDefinition truncated(3.9f, 2.0f, -1.0f, 1.0f);
    EXPECT_EQ(2, truncated.countX) << "2.9 truncates";
    EXPECT_EQ(1, truncated.countZ);
}

TEST(TestHelpers, IterationCounterWithoutBudgetRunsIntervalPlusOne)
{
    for (std::int64_t interval : {1, 10, 37})
    {
        ArdevalTesting::IterationCounter counter(interval);
        std::int64_t runs = 0;
        while (counter.Next())
        {
            EXPECT_EQ(runs, counter.GetCurrent());
            ++runs;
        }
        EXPECT_EQ(interval + 1, runs) << "interval " << interval;
        EXPECT_FALSE(counter.Next());
    }
}

TEST(TestHelpers, BudgetedCounterOnAFastLoopGetsAFiniteEnd)
{
    // current 10 is re-estimated well within a millisecond of current 0.
    ArdevalTesting::IterationCounter counter(10);
    counter.SetMinutes(1);
    EXPECT_EQ(60000000, counter.GetBudgetMicroseconds());
    for (int i = 0; i <= 10; ++i)
        ASSERT_TRUE(counter.Next());
    EXPECT_GT(counter.GetEnd(), 0);
    EXPECT_LE(counter.GetEnd(), 600000) << "10 iterations in at least 1 ms, for 60 s";

    // 0 ms counts as 1 ms; every later estimate is the measured rate times the budget.
    counter.EstimateEnd(0);
    EXPECT_EQ(600000, counter.GetEnd());
    counter.EstimateEnd(999);
    EXPECT_EQ(600000, counter.GetEnd());
    counter.EstimateEnd(2000);
    EXPECT_EQ(300000, counter.GetEnd());
    counter.EstimateEnd(7000);
    EXPECT_EQ(85714, counter.GetEnd());
}

TEST(TestHelpers, BudgetedCounterStopsWhereTheEstimateSays)
{
    ArdevalTesting::IterationCounter counter(5);
    counter.SetHours(1);
    EXPECT_EQ(3600000000, counter.GetBudgetMicroseconds());
    EXPECT_EQ(6, counter.GetEnd());
    for (int i = 0; i <= 5; ++i)
        ASSERT_TRUE(counter.Next());
    counter.EstimateEnd(3600000000 / 2);
    EXPECT_EQ(10, counter.GetEnd()) << "half the budget for 5 iterations: 10 in all";
    for (int i = 6; i < 10; ++i)
        ASSERT_TRUE(counter.Next()) << i;
    EXPECT_FALSE(counter.Next());
}

TEST(TestHelpers, ProgressPrinterLines)
{
    ArdevalTesting::IterationCounter counter(2);
    ArdevalTesting::IterationProgressPrinter printer(counter, 2, "run: ");
    testing::internal::CaptureStdout();
    while (counter.Next())
        printer.Print();
    printer.Print();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string blanks(17, ' ');
    const std::string head = "run: 0.00 % (0/3)" + blanks + "\rrun: 66.67 % (2/3)" + blanks +
                             "\rrun: 100.00 % (3/3)" + blanks + "\rrun: done with 3 iterations, took 00:00:";
    ASSERT_EQ(head, out.substr(0, head.size()));
    EXPECT_EQ('\n', out.back());
    EXPECT_EQ(head.size() + 10, out.size()) << "ss.ffffff and the line end: " << out;
    EXPECT_EQ(0, std::cout.flags() & std::ios_base::fixed) << "the format flags come back";
    EXPECT_EQ(2, std::cout.precision()) << "the precision does not";
    std::cout.precision(6);
}

namespace
{
class NamedMeshBuilder : public ArdevalMeshTesting::qnvTestingMeshCreationHelper
{
protected:
    void TestBody() override {}
};

struct Sample : ArdevalMeshTesting::MeshCreationWithNamedVerticesFunc
{
    std::function<void(Sample&)> define;
    void DefineMesh(ArdevalMeshTesting::qnvTestingMeshCreationHelper&) override { define(*this); }
};

class MeshBuilder : public NamedMeshBuilder
{
public:
    using qnvTestingMeshCreationHelper::triangles;
    using qnvTestingMeshCreationHelper::vertices;
};
} // namespace

TEST(TestHelpers, AutoVerticesSitAtTheirDigits)
{
    Sample sample;
    sample.AddAutoVertices({1000, 1999, 1230});
    ASSERT_EQ(3u, sample.namedVertices.size());
    EXPECT_EQ(ArdevalMeshTesting::Point(0, 0, 0), sample.namedVertices.at(1000));
    EXPECT_EQ(ArdevalMeshTesting::Point(9, 9, 9), sample.namedVertices.at(1999));
    EXPECT_EQ(ArdevalMeshTesting::Point(2, 3, 0), sample.namedVertices.at(1230));
    for (ArdevalMeshTesting::Name bad : {999u, 10000u, 2000u, 0u})
        EXPECT_EQ("Autovertices must have four characters and start with a leading 1 (for now)",
                  ErrorText([&] { sample.AddAutoVertex(bad); }))
            << bad;
    EXPECT_EQ(3u, sample.namedVertices.size());

    Sample partial;
    EXPECT_NE("(no exception)", ErrorText([&] { partial.AddAutoVertices({1001, 2001, 1002}); }));
    EXPECT_EQ(1u, partial.namedVertices.size()) << "stops at the first bad name";
}

TEST(TestHelpers, GenerateMeshHandsOutHandlesInNameOrder)
{
    MeshBuilder fixture;
    Sample sample;
    EXPECT_EQ("No mesh creator attached - call SetUp(...) before GenerateMesh()",
              ErrorText([&] { sample.GenerateMesh(); }));

    sample.AddAutoVertex(1110);
    sample.AddVertex(7, ArdevalMeshTesting::Point(5, 5, 5));
    sample.AddVertex(7, ArdevalMeshTesting::Point(6, 6, 6));
    sample.AddAutoVertex(1000);
    sample.AddTriangle(1000, 7, 1110); // automatic 1000000000
    sample.AddTriangle(42, 7, 1000, 1110);
    sample.AddTriangle(42, 1110, 1000, 7); // kept: the first one
    sample.AddTriangle(1110, 1000, 7);     // automatic 1000000001
    sample.SetUp(fixture);
    sample.GenerateMesh();

    EXPECT_EQ(0u, fixture.GetVertexHandle(7));
    EXPECT_EQ(1u, fixture.GetVertexHandle(1000));
    EXPECT_EQ(2u, fixture.GetVertexHandle(1110));
    ASSERT_EQ(3u, fixture.vertices.size());
    EXPECT_EQ(ArdevalMeshTesting::Point(5, 5, 5), fixture.vertices[0]);
    EXPECT_EQ(ArdevalMeshTesting::Point(1, 1, 0), fixture.vertices[2]);

    EXPECT_EQ(0u, fixture.GetTriangleHandle(42));
    EXPECT_EQ(1u, fixture.GetTriangleHandle(1000000000));
    EXPECT_EQ(2u, fixture.GetTriangleHandle(1000000001));
    ASSERT_EQ(3u, fixture.triangles.size());
    const std::uint32_t first[3] = {0, 1, 2};
    const std::uint32_t automatic[3] = {1, 0, 2};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(first[k], fixture.triangles[0].indices[k]);
        EXPECT_EQ(automatic[k], fixture.triangles[1].indices[k]);
    }
    EXPECT_EQ("VertexHandle out of bounds", ErrorText([&] { fixture.GetVertexHandle(8); }));
    EXPECT_EQ("TriangleHandle out of bounds", ErrorText([&] { fixture.GetTriangleHandle(43); }));
}

TEST(TestHelpers, UndeclaredCornerFailsAfterEveryVertexIsRegistered)
{
    MeshBuilder fixture;
    Sample sample;
    sample.AddAutoVertices({1000, 1100, 1010});
    sample.AddTriangle(1, 1000, 1100, 1010);
    sample.AddTriangle(2, 1000, 1100, 1234);
    sample.SetUp(fixture);
    EXPECT_EQ("VertexHandle out of bounds", ErrorText([&] { sample.GenerateMesh(); }));
    EXPECT_EQ(3u, fixture.vertices.size());
    EXPECT_EQ(2u, fixture.GetVertexHandle(1100));
    EXPECT_EQ(0u, fixture.GetTriangleHandle(1));
}

namespace
{
// Records the stock set-up calls instead of building a stock.
class StockCallRecorder : public Ardeval::qnvEngine
{
public:
    void SetPrecision(float precision) override
    {
        calls.push_back("SetPrecision " + std::to_string(precision));
    }
    std::int32_t ForceDataModel(std::int32_t model) override
    {
        calls.push_back("ForceDataModel " + std::to_string(model));
        return 0;
    }
    void SetStockCube(const Point3& a, const Point3& b, const Point3& c, const Point3& d) override
    {
        calls.push_back("SetStockCube " + Text(a) + " " + Text(b) + " " + Text(c) + " " + Text(d));
    }

    std::vector<std::string> calls;

private:
    static std::string Text(const Point3& p)
    {
        return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
    }
};
} // namespace

TEST(TestHelpers, StockHelpersSetPrecisionModelAndBox)
{
    struct Case
    {
        std::function<void(qnDravikArdeval&)> setUp;
        std::vector<std::string> expected;
    } const cases[] = {
        {[](qnDravikArdeval& e) { ArdevalTesting::SetCubeStock(e, 10.0f, 100); },
         {"SetPrecision 0.100000", "ForceDataModel 3",
          "SetStockCube (-5.000000,-5.000000,-5.000000) (5.000000,5.000000,5.000000) "
          "(0.000000,0.000000,0.000000) (0.000000,0.000000,0.000000)"}},
        {[](qnDravikArdeval& e) { ArdevalTesting::SetBoxStock(e, 8.0f, 3.0f, 16); },
         {"SetPrecision 0.500000", "ForceDataModel 3",
          "SetStockCube (-4.000000,-4.000000,-1.500000) (4.000000,4.000000,1.500000) "
          "(0.000000,0.000000,0.000000) (0.000000,0.000000,0.000000)"}},
        {[](qnDravikArdeval& e)
         { ArdevalTesting::SetStockFromDefinition(e, ArdevalTesting::StockGridDefinition(10, 4, -1, 0.5f)); },
         {"SetPrecision 0.500000", "ForceDataModel 3",
          "SetStockCube (0.000000,0.000000,0.000000) (6.000000,3.000000,3.000000) "
          "(0.000000,0.000000,0.000000) (0.000000,0.000000,0.000000)"}},
    };
    for (const Case& c : cases)
    {
        StockCallRecorder engine;
        c.setUp(engine);
        EXPECT_EQ(c.expected, engine.calls);
    }
}

namespace
{
// Records buffered moves and answers each simulation with one report per move.
class BufferRecorder : public Ardeval::qnvEngine
{
public:
    void BufferedCut(const Frame& start, const Frame& end) override { moves.emplace_back(start, end); }
    void SimulateBufferedCuts(std::vector<Ardeval::qnvMoveReport>& reports) override
    {
        ++simulations;
        for (std::size_t i = simulated; i < moves.size(); ++i)
            reports.emplace_back();
        simulated = moves.size();
    }

    std::vector<std::pair<Frame, Frame>> moves;
    std::size_t simulated = 0;
    int simulations = 0;
};
} // namespace

TEST(TestHelpers, BufferedCutInStepsEndsExactlyAtTheTarget)
{
    const Vector3 from(1, 2, 3);
    const Vector3 to(4, -1, 3.3f);
    const ArdevalTesting::Orientation tilt(0.5f, 0.5f, 0.5f, 0.5f);
    {
        BufferRecorder engine;
        ArdevalTesting::ResultList results(4);
        ArdevalTesting::BufferedCutInSteps(engine, from, to, tilt, 1, results);
        ASSERT_EQ(1u, engine.moves.size());
        EXPECT_EQ(from, engine.moves[0].first.position);
        EXPECT_EQ(to, engine.moves[0].second.position);
        EXPECT_EQ(tilt, engine.moves[0].second.orientation);
        EXPECT_EQ(1u, results.size()) << "the list is cleared first";
    }
    {
        BufferRecorder engine;
        ArdevalTesting::ResultList results;
        ArdevalTesting::BufferedCutInSteps(engine, from, to, tilt, 3, results);
        ASSERT_EQ(3u, engine.moves.size());
        EXPECT_EQ(1, engine.simulations);
        const Vector3 third = from + (to - from) * (1.0f / 3.0f);
        const Vector3 twoThirds = from + (to - from) * (2.0f / 3.0f);
        EXPECT_EQ(from, engine.moves[0].first.position);
        EXPECT_EQ(third, engine.moves[0].second.position);
        EXPECT_EQ(third, engine.moves[1].first.position);
        EXPECT_EQ(twoThirds, engine.moves[1].second.position);
        EXPECT_EQ(twoThirds, engine.moves[2].first.position);
        EXPECT_EQ(to, engine.moves[2].second.position) << "exactly the end, not from + (to - from) * 1";
        for (const auto& move : engine.moves)
            EXPECT_EQ(tilt, move.first.orientation);
    }
    {
        BufferRecorder engine;
        ArdevalTesting::ResultList results(2);
        ArdevalTesting::BufferedCutInSteps(engine, from, to, tilt, 0, results);
        EXPECT_TRUE(engine.moves.empty());
        EXPECT_EQ(1, engine.simulations) << "the simulation runs all the same";
        EXPECT_TRUE(results.empty());
    }
}

TEST(TestHelpers, BufferedCutAndSimulateAppendsToTheList)
{
    BufferRecorder engine;
    ArdevalTesting::ResultList results(2);
    ArdevalTesting::BufferedCutAndSimulate(engine, Vector3(0, 0, 0), Vector3(1, 0, 0),
                                           ArdevalTesting::Orientation(), results);
    EXPECT_EQ(1u, engine.moves.size());
    EXPECT_EQ(3u, results.size());
}

TEST(TestHelpers, HasCollisionsLooksForAnyCollisionFlag)
{
    ArdevalTesting::ResultList results;
    EXPECT_FALSE(ArdevalTesting::HasCollisions(results));
    results.resize(3);
    EXPECT_FALSE(ArdevalTesting::HasCollisions(results));
    results[2].collisionFlags = 16;
    EXPECT_TRUE(ArdevalTesting::HasCollisions(results));
}
} // namespace test_helpers_test

namespace test_helpers_test
{
// The framework reports an escaped exception while it still handles it; the
// printer adds the library error's text to that report and nothing else.
TEST(LibraryErrorPrinter, PrintsTheLibraryErrorBeingHandled)
{
    const testing::TestPartResult unknown(testing::TestPartResult::kFatalFailure, nullptr, -1,
                                          "Unknown C++ exception thrown in the test body.");
    const testing::TestPartResult other(testing::TestPartResult::kFatalFailure, "a.cpp", 3, "Value of: x");
    ArdevalTesting::qnvLibraryErrorPrinter printer;
    EXPECT_EQ("", ArdevalTesting::DescribeCurrentLibraryError());
    const auto printed = [&](const testing::TestPartResult& result)
    {
        testing::internal::CaptureStdout();
        printer.OnTestPartResult(result);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ("", printed(unknown)) << "no exception is being handled";
    try
    {
        throw misc::qnException(0, misc::qnstring(L"T::TestBody: a programming error"));
    }
    catch (const misc::qnException&)
    {
        EXPECT_EQ("misc::qnException with code 0 and description \"T::TestBody: a programming error\"",
                  ArdevalTesting::DescribeCurrentLibraryError());
        EXPECT_EQ("The exception is a misc::qnException with code 0 and description \"T::TestBody: a programming "
                  "error\"\n",
                  printed(unknown));
        EXPECT_EQ("", printed(other)) << "not an escaped exception";
    }
    try
    {
        throw std::runtime_error("standard");
    }
    catch (const std::exception&)
    {
        EXPECT_EQ("", ArdevalTesting::DescribeCurrentLibraryError());
        EXPECT_EQ("", printed(unknown));
    }
}
} // namespace test_helpers_test
