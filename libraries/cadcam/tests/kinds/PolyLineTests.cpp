/*
 * Checks polylines: adding, removing and closing points, closedness, signed area, length, segment
 * iteration, boxes and the errors for unsuitable input. AddPoint ignores a point that nearly
 * equals the last one, and Close first drops near duplicates of the start from the end, then adds
 * the start itself. IsClosed is strict and knows no such tolerance, so a polyline that ends close
 * to its start counts as open until Close has been called.
 */
#include <testsupport/GeometryBuilders.h>

#include <vector>

namespace poly_line_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dLine;
using cadcam::qn2dPolyLine;

template <typename T> class PolyLineTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PolyLineTest, Precisions);

// Declared without a body, so using a number type that has no specialisation fails to compile.
template <typename T> struct Offsets;
template <> struct Offsets<float>
{
    // Distance below the duplicate tolerance for float: a point this close to the last one is
    // ignored.
    static constexpr double kIgnored = 1e-7;
    // Distance above that tolerance: a point this far away is kept.
    static constexpr double kKept = 1e-5;
};
template <> struct Offsets<double>
{
    // The double limits are tighter; the tolerance lies between 1e-13 and 1e-11.
    static constexpr double kIgnored = 1e-13;
    static constexpr double kKept = 1e-11;
};

TYPED_TEST(PolyLineTest, ConsecutiveDuplicatesAreSuppressed)
{
    using T = TypeParam;
    qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(1, 1));
    // In float 1 + 1e-7 still rounds to the next value above 1, so it is the tolerance that
    // refuses this point and not plain equality.
    polyLine.AddPoint(P<T>(1 + Offsets<T>::kIgnored, 1));
    EXPECT_EQ(polyLine.size(), 1u);
    polyLine.AddPoint(P<T>(1, 1 + Offsets<T>::kKept));
    EXPECT_EQ(polyLine.size(), 2u);
    // Only the last point is compared: returning to the first one is kept.
    polyLine.AddPoint(P<T>(1, 1));
    EXPECT_EQ(polyLine.size(), 3u);

    // The line starts at the current last point, so only its end is added: 3 points become 4.
    polyLine.AddLine(qn2dLine<T>(P<T>(1, 1), P<T>(2, 2)));
    EXPECT_EQ(polyLine.size(), 4u);
    EXPECT_EQ(polyLine.GetEndPoint(), P<T>(2, 2));
}

TYPED_TEST(PolyLineTest, CloseDropsNearDuplicateEndPoints)
{
    using T = TypeParam;
    const double near = Offsets<T>::kIgnored;
    // The last point is near the first one but far from its predecessor (1, 1), so AddPoint keeps
    // it.
    qn2dPolyLine<T> polyLine = PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {1, 1}, {near, 0}});
    ASSERT_EQ(polyLine.size(), 4u);
    polyLine.Close();
    // The size is unchanged because one point was dropped and one added: (near, 0) gave way to an
    // exact (0, 0).
    ASSERT_EQ(polyLine.size(), 4u);
    EXPECT_EQ(polyLine.GetPoints()[2], P<T>(1, 1));
    EXPECT_EQ(polyLine.GetEndPoint(), P<T>(0, 0));
    EXPECT_TRUE(polyLine.IsClosed());

    qn2dPolyLine<T> open = PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {1, 1}});
    open.Close();
    // Nothing to drop here, so the start is appended and 3 points become 4.
    EXPECT_EQ(open.size(), 4u);
    EXPECT_EQ(open.GetEndPoint(), P<T>(0, 0));

    qn2dPolyLine<T> closed = PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {0, 0}});
    closed.Close();
    // An end that already equals the start is not doubled.
    EXPECT_EQ(closed.size(), 3u);

    qn2dPolyLine<T> collapsing = PolyLineAddingPoints<T>({{0, 0}, {near, 0}});
    ASSERT_EQ(collapsing.size(), 1u); // AddPoint already refused the near duplicate
    ExpectCadcamCode([&] { collapsing.Close(); }, cadcam::kCantCloseThisPolyline);
}

TEST(PolyLineCloseTest, TwoNearlyCoincidingPointsCannotBeClosed)
{
    // AddPoint refuses a near duplicate of the last point, so build (0,0), (1e-13,0) around a removed middle.
    qn2dPolyLine<double> pair;
    pair.AddPoint(P<double>(0, 0));
    pair.AddPoint(P<double>(5, 0));
    pair.AddPoint(P<double>(1e-13, 0));
    // Removing (5, 0) leaves two near duplicates side by side, since RemovePoint does not check
    // the new neighbours.
    pair.RemovePoint(pair.begin() + 1);
    ASSERT_EQ(pair.size(), 2u);
    ExpectCadcamCode([&] { pair.Close(); }, cadcam::kCantCloseThisPolyline);
    // Close drops the near duplicate before it finds too few points left, so the polyline stays
    // changed after the exception.
    EXPECT_EQ(pair.size(), 1u);

    qn2dPolyLine<double> single = PolyLineAddingPoints<double>({{3, 3}});
    ExpectCadcamCode([&] { single.Close(); }, cadcam::kCantCloseThisPolyline);
    qn2dPolyLine<double> empty;
    ExpectCadcamCode([&] { empty.Close(); }, cadcam::kCantCloseThisPolyline);
}

TYPED_TEST(PolyLineTest, RemovePoint)
{
    using T = TypeParam;
    qn2dPolyLine<T> polyLine = PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {2, 0}});
    // The returned iterator points to the element after the removed one, as with a standard
    // container.
    auto next = polyLine.RemovePoint(polyLine.begin() + 1);
    EXPECT_EQ(*next, P<T>(2, 0));
    next = polyLine.RemovePoint(polyLine.end() - 1);
    EXPECT_EQ(next, polyLine.end());
    EXPECT_EQ(polyLine.size(), 1u);
    const std::wstring name = sizeof(T) == sizeof(float) ? L"cadcam::qn2dPolyLine<float>::RemovePoint"
                                                         : L"cadcam::qn2dPolyLine<double>::RemovePoint";
    // The end iterator refers to no point; it is refused before anything is erased, so the size
    // stays 1.
    ExpectRootMessage([&] { polyLine.RemovePoint(polyLine.end()); }, name + L": End point can't be removed");
    EXPECT_EQ(polyLine.size(), 1u);
}

TYPED_TEST(PolyLineTest, ClosednessIsExact)
{
    using T = TypeParam;
    ExpectCadcamCode([] { qn2dPolyLine<T>().IsClosed(); }, cadcam::kEmptyContourCantBeCheckedForCloseness);
    // A single point is its own start and end, hence closed.
    EXPECT_TRUE(PolyLineAddingPoints<T>({{1, 1}}).IsClosed());
    EXPECT_TRUE(PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {0, 0}}).IsClosed());
    EXPECT_FALSE(PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {Offsets<T>::kKept, 0}}).IsClosed());
}

TYPED_TEST(PolyLineTest, SignedAreaAndLength)
{
    using T = TypeParam;
    const qn2dPolyLine<T> ccw = PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    // Counterclockwise order gives a positive area; the reversed square below gives -1.
    EXPECT_EQ(ccw.GetSignedArea(), T(1));
    EXPECT_EQ(ccw.GetLength(), T(4));
    qn2dPolyLine<T> cw(ccw);
    cw.Reverse();
    EXPECT_EQ(cw.GetSignedArea(), T(-1));
    EXPECT_EQ(cw.GetStartPoint(), P<T>(0, 0));
    // The reversed square still starts at (0, 0), so the second point is what shows the new order:
    // (0, 1) instead of (1, 0).
    EXPECT_EQ(cw.GetPoints()[1], P<T>(0, 1));

    const qn2dPolyLine<T> single = PolyLineAddingPoints<T>({{2, 3}});
    // One point counts as closed and encloses nothing, so the area is 0 and no error is raised.
    EXPECT_EQ(single.GetSignedArea(), T(0));
    EXPECT_EQ(single.GetLength(), T(0));
    EXPECT_EQ(qn2dPolyLine<T>().GetLength(), T(0));
    // The length of an empty polyline is 0, but its area fails in the closedness check.
    ExpectCadcamCode([] { qn2dPolyLine<T>().GetSignedArea(); },
                     cadcam::kEmptyContourCantBeCheckedForCloseness);
    ExpectCadcamCode(
        [] {
            PolyLineAddingPoints<T>({{0, 0}, {1, 0}, {1, 1}}).GetSignedArea();
        },
        cadcam::kCantCalculateAreaOfUnclosedPolyline);
}

TYPED_TEST(PolyLineTest, SegmentIteratorReusesOneLine)
{
    using T = TypeParam;
    const qn2dPolyLine<T> polyLine = PolyLineAddingPoints<T>({{0, 0}, {3, 0}, {3, 4}});
    std::vector<std::pair<cadcam::qnTPoint2d<T>, cadcam::qnTPoint2d<T>>> segments;
    const qn2dLine<T>* embedded = nullptr;
    for (auto it = polyLine.GetLinesBegin(); it != polyLine.GetLinesEnd(); ++it)
    {
        const qn2dLine<T>& line = *it;
        if (embedded == nullptr)
            embedded = &line;
        // The iterator refills one embedded line on each step, so a reference kept across ++ would
        // show the next segment.
        EXPECT_EQ(&line, embedded);
        // Asking for the box on each step fills the line's cache, so a step that moved the ends
        // without marking the box dirty would show up at the second segment.
        EXPECT_EQ(line.GetBoundingBox(),
                  cadcam::qn2dBoundingBox<T>(line.GetStartPoint(), line.GetEndPoint()));
        // The end points are stored by value, because the line itself is overwritten by the next
        // step.
        segments.emplace_back(line.GetStartPoint(), line.GetEndPoint());
    }
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].first, P<T>(0, 0));
    EXPECT_EQ(segments[0].second, P<T>(3, 0));
    EXPECT_EQ(segments[1].first, P<T>(3, 0));
    EXPECT_EQ(segments[1].second, P<T>(3, 4));
    EXPECT_EQ(polyLine.GetLength(), T(7));

    // Fewer than two points make no segment, so begin and end must coincide at once.
    for (const qn2dPolyLine<T>& few : {qn2dPolyLine<T>(), PolyLineAddingPoints<T>({{1, 1}})})
        EXPECT_TRUE(few.GetLinesBegin() == few.GetLinesEnd());
}

TYPED_TEST(PolyLineTest, BoxAndEndPoints)
{
    using T = TypeParam;
    qn2dPolyLine<T> polyLine = PolyLineAddingPoints<T>({{0, 0}, {-1, 2}, {3, 1}});
    EXPECT_EQ(polyLine.GetBoundingBox().min, P<T>(-1, 0));
    EXPECT_EQ(polyLine.GetBoundingBox().max, P<T>(3, 2));
    // No dirty flag: every call walks the points.
    polyLine.AddPoint(P<T>(5, 5));
    EXPECT_EQ(polyLine.GetBoundingBox().max, P<T>(5, 5));
    const qn2dPolyLine<T> copy(polyLine);
    EXPECT_EQ(copy.GetBoundingBox(), polyLine.GetBoundingBox());
    EXPECT_TRUE(polyLine.IsContinuous(T(0)));

    const qn2dPolyLine<T> empty;
    // With no points the box stays uninitialised and no error is raised, unlike the end points
    // below.
    EXPECT_FALSE(empty.GetBoundingBox().IsInitialized());
    ExpectCadcamCode([&] { empty.GetStartPoint(); }, cadcam::kEmptyPolylineDoesntHaveStartEndPoints);
    ExpectCadcamCode([&] { empty.GetEndPoint(); }, cadcam::kEmptyPolylineDoesntHaveStartEndPoints);
    try
    {
        // That this call throws was checked above; here only the message text matters, which is
        // the general one for this code.
        empty.GetStartPoint();
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(std::wstring(e.GetMessage()), L"Unknown error.");
    }
}
} // namespace
} // namespace poly_line_tests
