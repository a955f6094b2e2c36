#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnUniquePointsSet.h>

#include <vector>

namespace
{
using namespace geometry_test;
using cadcam::qn2dBoundingBox;
using cadcam::qnTPoint2d;
using cadcam::qnUniquePointsSet;
using Point = qnTPoint2d<double>;

const wchar_t* const kUnifyFailure =
    L"cadcam::qnUniquePointsSet<double>::UnifyValue: not existing value in unique array";
const wchar_t* const kFindFailure =
    L"cadcam::qnUniquePointsSet<double>::Find: a point near the provided point doesn't appear in the set.";

qnUniquePointsSet<double> Finalized(double tolerance, const std::vector<Point>& points)
{
    qnUniquePointsSet<double> set(tolerance);
    for (const Point& p : points)
        set.Insert(p);
    set.Finalize();
    return set;
}

TEST(UniquePointsSet, RunsChainFromTheirSmallestValue)
{
    // 0.8 joins the run of 0; 1.6 is more than 1 from 0 and starts its own.
    const qnUniquePointsSet<double> set = Finalized(1.0, {{0, 0}, {0.8, 0}, {1.6, 0}});
    EXPECT_EQ(set.Find(Point(0.8, 0)), Point(0, 0));
    EXPECT_EQ(set.Find(Point(0.5, 0.9)), Point(0, 0));
    EXPECT_EQ(set.Find(Point(1.6, 0)), Point(1.6, 0));
    EXPECT_EQ(set.Find(Point(2.6, 1.0)), Point(1.6, 0));
    EXPECT_EQ(set.GetAllPoints(), (std::vector<Point>{{0, 0}, {1.6, 0}}));
    // Below a representative nothing is found, however close.
    ExpectRootMessage([&] { set.Find(Point(-0.1, 0)); }, kUnifyFailure);
    ExpectRootMessage([&] { set.Find(Point(2.7, 0)); }, kUnifyFailure);
    EXPECT_EQ(set.GetInsertedPoints().size(), 3u);
}

TEST(UniquePointsSet, EachCoordinateTakesItsSmallestCloseValue)
{
    const qnUniquePointsSet<double> set = Finalized(1e-8, {{0, 0}, {5e-9, -3e-9}});
    EXPECT_EQ(set.GetAllPoints(), (std::vector<Point>{{0, -3e-9}}));
    EXPECT_EQ(set.Find(Point(5e-9, 0)), Point(0, -3e-9));
    ExpectRootMessage([&] { Finalized(1e-8, {{0, 0}}).Find(Point(-1e-9, 0)); }, kUnifyFailure);
}

TEST(UniquePointsSet, CombinationOfKnownCoordinatesMustExist)
{
    const qnUniquePointsSet<double> set = Finalized(1e-6, {{0, 0}, {1, 1}});
    ExpectRootMessage([&] { set.Find(Point(0, 1)); }, kFindFailure);
    // Both coordinates unknown: the y failure is the one reported.
    ExpectRootMessage([&] { set.Find(Point(-5, -5)); }, kUnifyFailure);
}

TEST(UniquePointsSet, LifecycleIsGuarded)
{
    qnUniquePointsSet<double> set(0.1);
    set.Insert(Point(1, 1));
    const wchar_t* notFinalized = L"cadcam::qnUniquePointsSet<double>::ValidateFinalization: The set isn't "
                                  L"finalized. You can't use find before finalizing";
    ExpectRootMessage([&] { set.Find(Point(1, 1)); }, notFinalized);
    ExpectRootMessage([&] { set.GetAllPoints(); }, notFinalized);
    ExpectRootMessage([&] { set.GetPointsInBox(qn2dBoundingBox<double>(Point(0, 0), Point(2, 2))); },
                      notFinalized);
    set.Finalize();
    ExpectRootMessage(
        [&] { set.Insert(Point(3, 3)); },
        L"cadcam::qnUniquePointsSet<double>::Insert: The set is already finalized and you can't add "
        L"any more points.");
    EXPECT_EQ(set.GetInsertedPoints().size(), 1u);
    EXPECT_EQ(set.GetAllPoints(), (std::vector<Point>{{1, 1}}));

    qnUniquePointsSet<double> empty(0.1);
    empty.Finalize();
    EXPECT_TRUE(empty.GetAllPoints().empty());
    ExpectRootMessage([&] { empty.Find(Point(0, 0)); }, kUnifyFailure);
}

TEST(UniquePointsSet, BoxQueryIsStrictAndOrdered)
{
    const qnUniquePointsSet<double> set =
        Finalized(1e-9, {{3, 1}, {1, 1}, {2, 0}, {2, 2}, {0, 1}, {1, 3}, {5, 1.5}});
    EXPECT_EQ(set.GetPointsInBox(qn2dBoundingBox<double>(Point(0, 0), Point(3, 3))),
              (std::vector<Point>{{1, 1}, {2, 2}}));
    EXPECT_EQ(set.GetPointsInBox(qn2dBoundingBox<double>(Point(-1, -1), Point(6, 4))),
              (std::vector<Point>{{2, 0}, {0, 1}, {1, 1}, {3, 1}, {5, 1.5}, {2, 2}, {1, 3}}));
    // Zero width, inverted and empty boxes hold nothing.
    EXPECT_TRUE(set.GetPointsInBox(qn2dBoundingBox<double>(Point(1, 0), Point(1, 3))).empty());
    qn2dBoundingBox<double> inverted;
    inverted.min = Point(3, 3);
    inverted.max = Point(0, 0);
    EXPECT_TRUE(set.GetPointsInBox(inverted).empty());
    EXPECT_TRUE(set.GetPointsInBox(qn2dBoundingBox<double>()).empty());
}
} // namespace
