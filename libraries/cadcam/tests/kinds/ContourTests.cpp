#include <testsupport/GeometryTestSupport.h>

#include <cmath>
#include <utility>
#include <vector>

namespace contour_tests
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

template <typename T> class ContourTest : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ContourTest, Precisions);

template <typename T> const qn2dLine<T>& AsLine(const misc::qnAutoPointer<qn2dGeometry<T>>& g)
{
    return dynamic_cast<const qn2dLine<T>&>(*g);
}

TYPED_TEST(ContourTest, EmptyContour)
{
    using T = TypeParam;
    qn2dContour<T> contour;
    EXPECT_FALSE(contour.IsContinuous(T(1)));
    EXPECT_EQ(contour.GetLength(), T(0));
    EXPECT_FALSE(contour.GetBoundingBox().IsInitialized());
    ExpectCadcamCode([&] { contour.GetStartPoint(); }, cadcam::kEmptyContourDoesntHaveStartEndPoints);
    ExpectCadcamCode([&] { contour.GetEndPoint(); }, cadcam::kEmptyContourDoesntHaveStartEndPoints);
    ExpectCadcamCode([&] { contour.IsClosed(); }, cadcam::kEmptyContourCantBeCheckedForCloseness);
    EXPECT_NO_THROW(contour.Reverse());
    EXPECT_EQ(contour.size(), 0u);
    EXPECT_EQ(contour.GetCount(), 0u);
}

TYPED_TEST(ContourTest, JointsAndClosedness)
{
    using T = TypeParam;
    qn2dContour<T> there;
    there.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    there.AddGeometry(MakeLine<T>(1, 0, 0, 0));
    EXPECT_TRUE(there.IsContinuous(T(0)));
    EXPECT_TRUE(there.IsClosed());
    EXPECT_EQ(there.GetLength(), T(2));
    EXPECT_EQ(there.GetCount(), 2u);

    qn2dContour<T> gap;
    gap.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    gap.AddGeometry(MakeLine<T>(1, 1e-7, 0, 0));
    EXPECT_TRUE(gap.IsContinuous(T(1e-6)));
    EXPECT_FALSE(gap.IsContinuous(T(0)));
    EXPECT_FALSE(gap.IsClosed());

    // The squared tolerance is compared, the bound included.
    qn2dContour<T> wide;
    wide.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    wide.AddGeometry(MakeLine<T>(1, 0.5, 2, 0));
    EXPECT_TRUE(wide.IsContinuous(T(0.5)));
    EXPECT_FALSE(wide.IsContinuous(T(0.25)));
    // Continuous but not ending on its start.
    EXPECT_FALSE(wide.IsClosed());

    // A member that is not continuous itself breaks the chain.
    qn2dContour<T> nested;
    nested.AddGeometry(misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dContour<T>()));
    EXPECT_FALSE(nested.IsContinuous(T(1)));
}

TYPED_TEST(ContourTest, ReverseReversesOrderAndMembers)
{
    using T = TypeParam;
    qn2dContour<T> contour;
    contour.AddGeometry(MakeLine<T>(0, 0, 2, 0));
    contour.AddGeometry(
        misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dArc<T>(P<T>(2, 1), T(1), T(270), T(180))));
    const T length = contour.GetLength();
    const cadcam::qn2dBoundingBox<T> box = contour.GetBoundingBox();
    const cadcam::qnTPoint2d<T> start = contour.GetStartPoint();
    const cadcam::qnTPoint2d<T> end = contour.GetEndPoint();
    const qn2dGeometry<T>* first = contour.begin()->Get();

    contour.Reverse();
    EXPECT_TRUE(contour.IsLengthDirty());
    EXPECT_EQ(std::next(contour.begin())->Get(), first);
    EXPECT_EQ(ConstSlotOf<T>(**contour.begin()), Slot::Arc);
    EXPECT_EQ(contour.GetStartPoint(), end);
    EXPECT_EQ(contour.GetEndPoint(), start);
    EXPECT_EQ(AsLine<T>(*std::next(contour.begin())).GetStartPoint(), P<T>(2, 0));
    EXPECT_NEAR(contour.GetLength(), length, std::fabs(length) * T(1e-6));
    EXPECT_EQ(contour.GetBoundingBox(), box);
    EXPECT_TRUE(contour.IsContinuous(cadcam::qn2dTolerance<T>::kTolerance));
}

TYPED_TEST(ContourTest, CopiesShareTheirMembers)
{
    using T = TypeParam;
    qn2dContour<T> source;
    source.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    source.AddGeometry(MakeLine<T>(1, 0, 1, 1));
    qn2dContour<T> copy(source);
    EXPECT_EQ(copy.begin()->Get(), source.begin()->Get());

    copy.Reverse();
    // The source keeps its order, but its members were reversed in place.
    EXPECT_EQ(AsLine<T>(*source.begin()).GetStartPoint(), P<T>(1, 0));
    EXPECT_EQ(AsLine<T>(*source.begin()).GetEndPoint(), P<T>(0, 0));
    EXPECT_EQ(AsLine<T>(*std::next(source.begin())).GetStartPoint(), P<T>(1, 1));
    EXPECT_FALSE(source.IsContinuous(T(0)));
    EXPECT_TRUE(copy.IsContinuous(T(0)));

    qn2dContour<T> assigned;
    assigned = source;
    EXPECT_EQ(std::next(assigned.begin())->Get(), std::next(source.begin())->Get());
}

TYPED_TEST(ContourTest, CachesFollowTheMemberList)
{
    using T = TypeParam;
    auto line = MakeLine<T>(0, 0, 1, 0);
    qn2dContour<T> contour;
    contour.AddGeometry(line);
    EXPECT_EQ(contour.GetLength(), T(1));
    EXPECT_EQ(contour.GetBoundingBox().max, P<T>(1, 0));
    EXPECT_FALSE(contour.IsLengthDirty());
    EXPECT_FALSE(contour.IsBoxDirty());

    // Changing a member through another holder leaves the caches stale ...
    dynamic_cast<qn2dLine<T>&>(*line).SetEndPoint(P<T>(3, 0));
    EXPECT_EQ(contour.GetLength(), T(1));
    EXPECT_EQ(contour.GetBoundingBox().max, P<T>(1, 0));
    // ... until the list changes.
    auto tail = contour.InsertGeometry(contour.end(), MakeLine<T>(3, 0, 3, 1));
    EXPECT_EQ(contour.GetLength(), T(4));
    EXPECT_EQ(contour.GetBoundingBox().max, P<T>(3, 1));
    contour.RemoveGeometry(tail);
    EXPECT_EQ(contour.GetLength(), T(3));
    contour.Clear();
    EXPECT_EQ(contour.GetLength(), T(0));
    EXPECT_TRUE(contour.empty());
}

// A member handed over by move keeps its one count and empties the holder;
// a copy handed over shares it; both refresh the caches.
TYPED_TEST(ContourTest, MembersTakenOverOrShared)
{
    using T = TypeParam;
    using Pointer = misc::qnAutoPointer<qn2dGeometry<T>>;
    qn2dContour<T> contour;
    Pointer first = MakeLine<T>(0, 0, 1, 0);
    const qn2dGeometry<T>* firstObject = first.Get();
    contour.AddGeometry(std::move(first));
    EXPECT_TRUE(first.IsNull());
    EXPECT_EQ(contour.begin()->Get(), firstObject);
    EXPECT_EQ(contour.begin()->GetRefCount(), 1);
    EXPECT_EQ(contour.GetLength(), T(1));

    Pointer middle = MakeLine<T>(1, 0, 1, 2);
    const auto at = contour.InsertGeometry(contour.end(), std::move(middle));
    EXPECT_TRUE(middle.IsNull());
    EXPECT_EQ(at->GetRefCount(), 1);
    EXPECT_EQ(contour.GetLength(), T(3));

    const Pointer shared = MakeLine<T>(1, 2, 0, 2);
    contour.InsertGeometry(at, shared);
    contour.AddGeometry(shared);
    EXPECT_EQ(shared.GetRefCount(), 3);
    ASSERT_EQ(contour.size(), 4u);
    const std::vector<const qn2dGeometry<T>*> order = {firstObject, shared.Get(), at->Get(), shared.Get()};
    std::size_t k = 0;
    for (const Pointer& member : contour)
        EXPECT_EQ(member.Get(), order[k++]);
    EXPECT_EQ(contour.GetLength(), T(5));
}

TYPED_TEST(ContourTest, FailingMembers)
{
    using T = TypeParam;
    qn2dContour<T> withNull;
    withNull.AddGeometry(misc::qnAutoPointer<qn2dGeometry<T>>());
    ExpectRootMessage([&] { withNull.GetStartPoint(); }, L"Accessing QN_NULL pointer");

    // The order is reversed before a member refuses to reverse.
    qn2dContour<T> withPoint;
    withPoint.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    withPoint.AddGeometry(misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dPoint<T>(P<T>(1, 0))));
    ExpectNotImplemented([&] { withPoint.Reverse(); });
    EXPECT_EQ(ConstSlotOf<T>(**withPoint.begin()), Slot::Point);
}

TEST(ClosedContourTest, BuiltFromAnyContourAsADeepCopy)
{
    qn2dContour<double> open;
    open.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    open.AddGeometry(MakeLine<double>(1, 0, 1, 1));
    const qn2dClosedContour<double> closed(open);
    EXPECT_FALSE(closed.IsClosed());
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_NE(closed.begin()->Get(), open.begin()->Get());
    EXPECT_TRUE(closed.IsLengthDirty());
    EXPECT_EQ(closed.GetLength(), 2.0);

    qn2dContour<double> loop(open);
    loop.AddGeometry(MakeLine<double>(1, 1, 0, 0));
    const qn2dClosedContour<double> closedLoop(loop);
    EXPECT_TRUE(closedLoop.IsClosed());
}

// A move hands the same members over with their counts untouched and its cached
// length; the source is left empty with nothing cached, whether built or assigned.
TEST(ContourMoveTest, TakesTheMembersAndLeavesTheSourceEmpty)
{
    qn2dContour<double> source;
    source.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    source.AddGeometry(MakeLine<double>(1, 0, 1, 2));
    const misc::qnAutoPointer<qn2dGeometry<double>> first = *source.begin();
    EXPECT_EQ(source.GetLength(), 3.0);
    EXPECT_EQ(first.GetRefCount(), 2);

    qn2dContour<double> built(std::move(source));
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built.begin()->Get(), first.Get());
    EXPECT_EQ(first.GetRefCount(), 2);
    EXPECT_FALSE(built.IsLengthDirty());
    EXPECT_EQ(built.GetLength(), 3.0);
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(source.IsLengthDirty());
    EXPECT_EQ(source.GetLength(), 0.0);
    EXPECT_FALSE(source.GetBoundingBox().IsInitialized());

    qn2dContour<double> assigned;
    assigned.AddGeometry(MakeLine<double>(5, 5, 6, 6));
    assigned = std::move(built);
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned.begin()->Get(), first.Get());
    EXPECT_EQ(assigned.GetLength(), 3.0);
    EXPECT_EQ(assigned.GetBoundingBox().max.y, 2.0);
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(built.GetLength(), 0.0);
    EXPECT_EQ(first.GetRefCount(), 2);
}
} // namespace
} // namespace contour_tests
