#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn3dLine.h>
#include <cadcam/qn3dPoint.h>
#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnPointHelpers.h>

#include <misc/qnConstants.h>

#include <cmath>

namespace geometry3d_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn3dGeometry;
using cadcam::qn3dLine;
using cadcam::qn3dPoint;
using cadcam::qn3dPolyLine;
using cadcam::qnTPoint2d;
using cadcam::qnTPoint3d;

template <typename T> qnTPoint3d<T> P3(double x, double y, double z)
{
    return qnTPoint3d<T>(static_cast<T>(x), static_cast<T>(y), static_cast<T>(z));
}

enum class Slot3d
{
    None,
    PolyLine,
    Line,
    Point,
    Other
};

template <typename T> class Recording3dVisitor : public cadcam::qn3dGeometryConstVisitor<T>
{
public:
    void Visit(const qn3dPolyLine<T>&) override { slot = Slot3d::PolyLine; }
    void Visit(const cadcam::qn3dClosedContour<T>&) override { slot = Slot3d::Other; }
    void Visit(const cadcam::qn3dContour<T>&) override { slot = Slot3d::Other; }
    void Visit(const cadcam::qn3dArc<T>&) override { slot = Slot3d::Other; }
    void Visit(const cadcam::qn3dCurve<T>&) override { slot = Slot3d::Other; }
    void Visit(const qn3dLine<T>&) override { slot = Slot3d::Line; }
    void Visit(const qn3dPoint<T>&) override { slot = Slot3d::Point; }
    Slot3d slot = Slot3d::None;
};

template <typename T> class RecordingObjectVisitor : public cadcam::qn3dObjectVisitor<T>
{
public:
    void Visit(cadcam::qn3dShape<T>&) override { ++other; }
    void Visit(const cadcam::qn3dShape<T>&) override { ++other; }
    void Visit(cadcam::qnTMesh<T>&) override { ++other; }
    void Visit(const cadcam::qnTMesh<T>&) override { ++other; }
    void Visit(cadcam::qnTOrderedPntCloud<T>&) override { ++other; }
    void Visit(const cadcam::qnTOrderedPntCloud<T>&) override { ++other; }
    void Visit(qn3dGeometry<T>& g) override { nonConst = &g; }
    void Visit(const qn3dGeometry<T>& g) override { constant = &g; }
    const qn3dGeometry<T>* nonConst = nullptr;
    const qn3dGeometry<T>* constant = nullptr;
    int other = 0;
};

template <typename T> class Geometry3dTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Geometry3dTest, Precisions);

TYPED_TEST(Geometry3dTest, DispatchOfEveryKind)
{
    using T = TypeParam;
    qn3dPoint<T> point(P3<T>(1, 2, 3));
    qn3dLine<T> line(P3<T>(0, 0, 0), P3<T>(1, 1, 1));
    qn3dPolyLine<T> polyLine;
    const struct
    {
        qn3dGeometry<T>* g;
        Slot3d slot;
    } cases[] = {{&point, Slot3d::Point}, {&line, Slot3d::Line}, {&polyLine, Slot3d::PolyLine}};
    for (const auto& c : cases)
    {
        Recording3dVisitor<T> fromNonConst, fromConst;
        c.g->AcceptVisitor(fromNonConst);
        static_cast<const qn3dGeometry<T>&>(*c.g).AcceptVisitor(fromConst);
        EXPECT_EQ(fromNonConst.slot, c.slot);
        EXPECT_EQ(fromConst.slot, c.slot);

        RecordingObjectVisitor<T> objects;
        cadcam::qn3dObject<T>& object = *c.g;
        object.AcceptVisitor(objects);
        static_cast<const cadcam::qn3dObject<T>&>(object).AcceptVisitor(objects);
        EXPECT_EQ(objects.nonConst, c.g);
        EXPECT_EQ(objects.constant, c.g);
        EXPECT_EQ(objects.other, 0);
    }
}

TYPED_TEST(Geometry3dTest, PolyLine)
{
    using T = TypeParam;
    qn3dPolyLine<T> empty;
    ExpectCadcamCode([&] { empty.GetStartPoint(); }, cadcam::kEmptyPolylineDoesntHaveStartEndPoints);
    ExpectCadcamCode([&] { empty.GetEndPoint(); }, cadcam::kEmptyPolylineDoesntHaveStartEndPoints);
    ExpectCadcamCode([&] { empty.IsClosed(); }, cadcam::kEmptyContourCantBeCheckedForCloseness);
    EXPECT_EQ(empty.GetLength(), T(0));
    EXPECT_FALSE(empty.GetBoundingBox().IsInitialized());

    qn3dPolyLine<T> loop;
    for (const auto& p : {P3<T>(0, 0, 0), P3<T>(1, 0, 0), P3<T>(0, 0, 0)})
        loop.AddPoint(p);
    EXPECT_TRUE(loop.IsClosed());
    qn3dPolyLine<T> notLoop;
    for (const auto& p : {P3<T>(0, 0, 0), P3<T>(1, 0, 0), P3<T>(0, 0, 0.5)})
        notLoop.AddPoint(p);
    EXPECT_FALSE(notLoop.IsClosed());

    qn3dPolyLine<T> single;
    single.AddPoint(P3<T>(1, 1, 1));
    EXPECT_TRUE(single.IsClosed());
    EXPECT_EQ(single.GetLength(), T(0));
    EXPECT_TRUE(single.GetLinesBegin() == single.GetLinesEnd());

    qn3dPolyLine<T> path;
    for (const auto& p : {P3<T>(0, 0, 0), P3<T>(1, 2, 2), P3<T>(1, 2, 5)})
        path.AddPoint(p);
    EXPECT_EQ(path.GetLength(), T(6));
    EXPECT_EQ(path.GetBoundingBox().max, P3<T>(1, 2, 5));
    const qn3dPolyLine<T> copy(path);
    EXPECT_EQ(copy.GetBoundingBox(), path.GetBoundingBox());
    path.Reverse();
    EXPECT_EQ(path.GetStartPoint(), P3<T>(1, 2, 5));
    EXPECT_EQ(path.GetEndPoint(), P3<T>(0, 0, 0));
    EXPECT_TRUE(path.IsContinuous(T(0)));
}

TYPED_TEST(Geometry3dTest, LineAndPoint)
{
    using T = TypeParam;
    qn3dLine<T> line(P3<T>(1, 5, 0), P3<T>(0, 1, 3));
    EXPECT_EQ(line.GetBoundingBox().min, P3<T>(0, 1, 0));
    EXPECT_EQ(line.GetBoundingBox().max, P3<T>(1, 5, 3));
    EXPECT_NEAR(line.GetLength(), std::sqrt(T(26)), T(1e-6));
    line.Reverse();
    EXPECT_EQ(line.GetStartPoint(), P3<T>(0, 1, 3));
    EXPECT_EQ(line.GetBoundingBox().max, P3<T>(1, 5, 3));
    line.SetStartPoint(P3<T>(9, 9, 9));
    EXPECT_EQ(line.GetBoundingBox().max, P3<T>(9, 9, 9));

    qn3dPoint<T> point(P3<T>(1, 2, 3));
    EXPECT_EQ(point.GetLength(), T(0));
    EXPECT_EQ(&point.GetStartPoint(), &point.GetEndPoint());
    EXPECT_EQ(point.GetBoundingBox().min, P3<T>(1, 2, 3));
    const qn3dPoint<T> copy(point);
    EXPECT_EQ(copy.GetBoundingBox().max, P3<T>(1, 2, 3));
    ExpectNotImplemented([&] { point.Reverse(); });
}

TYPED_TEST(Geometry3dTest, DrawingGoesToTheDebugChannel)
{
    using T = TypeParam;
    if (DebugWindowRuns())
        GTEST_SKIP() << "an external debug window is running";
    const qn3dPoint<T> point(P3<T>(1, 2, 3));
    const qn3dLine<T> line(P3<T>(0, 0, 0), P3<T>(1, 1, 1));
    qn3dPolyLine<T> polyLine;
    polyLine.AddPoint(P3<T>(0, 0, 0));
    for (const qn3dGeometry<T>* g :
         {static_cast<const qn3dGeometry<T>*>(&point), static_cast<const qn3dGeometry<T>*>(&line),
          static_cast<const qn3dGeometry<T>*>(&polyLine)})
        ExpectRootMessage([&] { g->DebugDraw(); }, L"Could not open status mapping object");
}

TEST(PointHelpersTest, AnglesOfVectors)
{
    EXPECT_EQ(qnTPoint2d<double>::GetAngleDeg(P<double>(0, -1)), 270.0);
    EXPECT_EQ(qnTPoint2d<double>::GetAngleDeg(P<double>(1, 0)), 0.0);
    EXPECT_EQ(qnTPoint2d<double>::GetAngleDeg(P<double>(-1, 0)), 180.0);
    EXPECT_NEAR(qnTPoint2d<float>::GetAngleDeg(P<float>(0, -1)), 270.0f, 1e-4f);
    EXPECT_EQ(qnTPoint2d<float>::GetAngleDeg(P<float>(1, 0)), 0.0f);
    // Just below the +x axis: a tiny negative angle becomes 0, never 360.
    const double below = qnTPoint2d<double>::GetAngleDeg(P<double>(1, -1e-20));
    EXPECT_GE(below, 0.0);
    EXPECT_LT(below, 360.0);

    EXPECT_DOUBLE_EQ(cadcam::SignedAngle(P<double>(1, 0), P<double>(0, 1)), misc::kPi / 2);
    EXPECT_DOUBLE_EQ(cadcam::SignedAngle(P<double>(0, 1), P<double>(1, 0)), -misc::kPi / 2);
    EXPECT_DOUBLE_EQ(cadcam::ClockwiseAngleDegrees(P<double>(1, 0), P<double>(0, 1)), 270.0);
    EXPECT_DOUBLE_EQ(cadcam::ClockwiseAngleDegrees(P<double>(0, 1), P<double>(1, 0)), 90.0);
    EXPECT_EQ(cadcam::ClockwiseAngleDegrees(P<double>(1, 0), P<double>(2, 0)), 0.0);
    EXPECT_DOUBLE_EQ(cadcam::ClockwiseAngleDegrees(P<double>(1, 0), P<double>(-1, 0)), 180.0);
    EXPECT_EQ(cadcam::Atan2(1.0, 1.0), std::atan2(1.0, 1.0));
    EXPECT_EQ(cadcam::Atan2(1.0f, -1.0f), std::atan2(1.0f, -1.0f));
}

TEST(PointHelpersTest, RoundToMultiple)
{
    const struct
    {
        double value, step, expected;
    } cases[] = {{7, 5, 5}, {7.5, 5, 10}, {-7.5, 5, -10},   {-7, 5, -5},
                 {0, 5, 0}, {2, 5, 0},    {12.5, 2.5, 12.5}, {270, 0.1, 270}, {90, 0.1, 90}};
    for (const auto& c : cases)
        EXPECT_EQ(cadcam::RoundToMultiple(c.value, c.step), c.expected) << c.value << " by " << c.step;
    // Rounding a rounded value changes nothing (angle keys rely on it).
    for (double v : {180.0, 359.9, 0.3, 123.45})
    {
        const double once = cadcam::RoundToMultiple(v, 0.1);
        EXPECT_EQ(cadcam::RoundToMultiple(once, 0.1), once) << v;
    }
}

TEST(PointHelpersTest, AngleCosineAndProjection)
{
    EXPECT_TRUE(cadcam::IsAngleCosineAbove(P3<double>(1, 0, 0), P3<double>(2, 0.1, 0), 0.99));
    EXPECT_FALSE(cadcam::IsAngleCosineAbove(P3<double>(1, 0, 0), P3<double>(0, 3, 0), 0.0));
    EXPECT_FALSE(cadcam::IsAngleCosineAbove(P3<double>(1, 0, 0), P3<double>(5, 0, 0), 1.0));
    ExpectCadcamCode([] { cadcam::IsAngleCosineAbove(P3<double>(0, 0, 0), P3<double>(1, 0, 0), 0.5); },
                     cadcam::kCantNormalizeNullVector);
    ExpectCadcamCode([] { cadcam::IsAngleCosineAbove(P3<double>(1, 0, 0), P3<double>(0, 0, 0), 0.5); },
                     cadcam::kCantNormalizeNullVector);

    EXPECT_EQ(qnTPoint3d<double>::ProjectOnPlane(P3<double>(1, 2, 7), P3<double>(0, 0, 1), 3.0),
              P3<double>(1, 2, 3));
}

TEST(PointHelpersTest, SnapNearZero)
{
    const qnTPoint3d<float> snapped =
        cadcam::SnapNearZero(qnTPoint3d<float>(3.0000004e-7f, 2e-6f, 0.0f), 1e-6f);
    EXPECT_EQ(snapped.x, 3e-7f);
    EXPECT_EQ(snapped.y, 2e-6f);
    EXPECT_EQ(snapped.z, 0.0f);
    const qnTPoint3d<float> negative =
        cadcam::SnapNearZero(qnTPoint3d<float>(-3.0000004e-7f, -5.5e-10f, 1.0f), 1e-6f);
    EXPECT_EQ(negative.x, -3e-7f);
    EXPECT_EQ(negative.y, -1e-9f); // the nearest multiple of 1e-9, sign kept
    EXPECT_EQ(negative.z, 1.0f);
}
} // namespace
} // namespace geometry3d_tests
