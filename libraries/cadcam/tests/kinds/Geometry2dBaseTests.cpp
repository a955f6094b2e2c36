#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dGeometryVisitorParam.h>

#include <boost/function.hpp>

#include <memory>
#include <vector>

namespace geometry2d_base_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dClosedContour;
using cadcam::qn2dContour;
using cadcam::qn2dGeometry;
using cadcam::qn2dLine;
using cadcam::qn2dPoint;
using cadcam::qn2dPolyLine;

template <typename T> class Geometry2dKindsTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Geometry2dKindsTest, Precisions);

TYPED_TEST(Geometry2dKindsTest, PointKind)
{
    using T = TypeParam;
    qn2dPoint<T> point(P<T>(1.5, -2));
    EXPECT_EQ(point.GetLength(), T(0));
    EXPECT_TRUE(point.IsContinuous(T(0)));
    EXPECT_EQ(&point.GetStartPoint(), &point.GetEndPoint());
    EXPECT_EQ(&point.GetStartPoint(), &point.GetPosition());
    EXPECT_EQ(point.GetStartPoint(), P<T>(1.5, -2));
    ExpectNotImplemented([&] { point.Reverse(); });

    const cadcam::qn2dBoundingBox<T>& box = point.GetBoundingBox();
    EXPECT_EQ(box.min, P<T>(1.5, -2));
    EXPECT_EQ(box.max, P<T>(1.5, -2));

    // The copy starts empty but fills its box on the first query.
    const qn2dPoint<T> copy(point);
    EXPECT_EQ(copy.GetBoundingBox().min, P<T>(1.5, -2));
    EXPECT_EQ(copy.GetBoundingBox().max, P<T>(1.5, -2));

    // No dirty flag: a moved position shows at once.
    point.SetPosition(P<T>(3, 4));
    EXPECT_EQ(point.GetBoundingBox().max, P<T>(3, 4));
}

TYPED_TEST(Geometry2dKindsTest, EveryKindReachesItsOwnSlot)
{
    using T = TypeParam;
    qn2dPoint<T> point(P<T>(0, 0));
    qn2dLine<T> line(P<T>(0, 0), P<T>(1, 0));
    qn2dArc<T> arc(P<T>(0, 0), T(1), T(0), T(90));
    qn2dPolyLine<T> polyLine;
    qn2dContour<T> contour;

    const struct
    {
        qn2dGeometry<T>* geometry;
        Slot slot;
    } cases[] = {{&point, Slot::Point},
                 {&line, Slot::Line},
                 {&arc, Slot::Arc},
                 {&polyLine, Slot::PolyLine},
                 {&contour, Slot::Contour}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ConstSlotOf<T>(*c.geometry), c.slot);
        EXPECT_EQ(SlotOf<T>(*c.geometry), c.slot);
    }
}

TYPED_TEST(Geometry2dKindsTest, BaseOperationsThrowNotImplemented)
{
    using T = TypeParam;
    const qn2dLine<T> line(P<T>(0, 0), P<T>(1, 0));
    const qn2dArc<T> arc(P<T>(0, 0), T(1), T(0), T(90));
    const qn2dContour<T> contour;
    ExpectNotImplemented([&] { line.DebugDraw(); });
    ExpectNotImplemented([&] { arc.DebugDraw(); });
    ExpectNotImplemented([&] { contour.DebugDraw(); });
}

TYPED_TEST(Geometry2dKindsTest, PointAndPolyLineDrawThroughTheDebugChannel)
{
    using T = TypeParam;
    if (DebugWindowRuns())
        GTEST_SKIP() << "an external debug window is running";
    const qn2dPoint<T> point(P<T>(1, 2));
    qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(0, 0));
    polyLine.AddPoint(P<T>(1, 0));
    const qn2dPolyLine<T> emptyPolyLine;
    ExpectRootMessage([&] { point.DebugDraw(); }, L"Could not open status mapping object");
    ExpectRootMessage([&] { polyLine.DebugDraw(); }, L"Could not open status mapping object");
    // Even an empty polyline sends its (empty) point list.
    ExpectRootMessage([&] { emptyPolyLine.DebugDraw(); }, L"Could not open status mapping object");
}

TEST(ClosedContourDispatchTest, ConstAndNonConstVisitorsSeeDifferentKinds)
{
    qn2dContour<double> open;
    open.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    qn2dClosedContour<double> closed(open);
    EXPECT_EQ(ConstSlotOf<double>(closed), Slot::ClosedContour);
    EXPECT_EQ(SlotOf<double>(closed), Slot::Contour);

    qn2dGeometry<double>& asGeometry = closed;
    EXPECT_EQ(ConstSlotOf<double>(asGeometry), Slot::ClosedContour);
    EXPECT_EQ(SlotOf<double>(asGeometry), Slot::Contour);
    // Called on the closed contour itself, the non-const form stays reachable.
    RecordingVisitor<double> nonConst;
    closed.AcceptVisitor(nonConst);
    EXPECT_EQ(nonConst.slot, Slot::Contour);
}

// Handles lines itself and leaves every other kind to the fallback.
class LineOnlyConstVisitor : public cadcam::qn2dGeometryConstVisitorParam<double>
{
public:
    LineOnlyConstVisitor() = default;
    template <typename F>
    explicit LineOnlyConstVisitor(F&& fallback)
        : cadcam::qn2dGeometryConstVisitorParam<double>(std::forward<F>(fallback))
    {
    }
    using cadcam::qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dLine<double>&) override { ++lines; }
    int lines = 0;
};

class LineOnlyVisitor : public cadcam::qn2dGeometryVisitorParam<double>
{
public:
    using cadcam::qn2dGeometryVisitorParam<double>::Visit;
    void Visit(qn2dLine<double>& line) override { line.Reverse(); }
};

TEST(ParamVisitorTest, EmptyFallbackThrowsBoostBadFunctionCall)
{
    const qn2dPoint<double> point(P<double>(1, 1));
    LineOnlyConstVisitor visitor;
    try
    {
        point.AcceptVisitor(visitor);
        FAIL() << "no exception";
    }
    catch (const boost::bad_function_call& e)
    {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }

    qn2dArc<double> arc(P<double>(0, 0), 1.0, 0.0, 90.0);
    LineOnlyVisitor nonConst;
    EXPECT_THROW(arc.AcceptVisitor(nonConst), boost::bad_function_call);
}

TEST(ParamVisitorTest, FallbackReceivesTheUnhandledKinds)
{
    std::vector<const qn2dGeometry<double>*> seen;
    LineOnlyConstVisitor visitor([&seen](const qn2dGeometry<double>& g) { seen.push_back(&g); });

    const qn2dPoint<double> point(P<double>(1, 1));
    const qn2dLine<double> line(P<double>(0, 0), P<double>(1, 0));
    const qn2dArc<double> arc(P<double>(0, 0), 1.0, 0.0, 90.0);
    const qn2dPolyLine<double> polyLine;
    const qn2dContour<double> contour;
    const qn2dClosedContour<double> closed;
    for (const qn2dGeometry<double>* g :
         std::vector<const qn2dGeometry<double>*>{&point, &line, &arc, &polyLine, &contour, &closed})
        g->AcceptVisitor(visitor);

    EXPECT_EQ(visitor.lines, 1);
    const std::vector<const qn2dGeometry<double>*> expected{&point, &arc, &polyLine, &contour, &closed};
    EXPECT_EQ(seen, expected);

    // A fallback installed later replaces the first one.
    int calls = 0;
    visitor.SetFallback([&calls](const qn2dGeometry<double>&) { ++calls; });
    point.AcceptVisitor(visitor);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.size(), 5u);
}

TEST(ParamVisitorTest, NonConstOverrideMayModify)
{
    qn2dLine<double> line(P<double>(0, 0), P<double>(1, 0));
    LineOnlyVisitor visitor;
    line.AcceptVisitor(visitor);
    EXPECT_EQ(line.GetStartPoint(), P<double>(1, 0));
}
} // namespace
} // namespace geometry2d_base_tests
