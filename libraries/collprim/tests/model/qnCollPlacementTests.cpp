#include <collprim/model/qnCollPlacement.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qn_coll_placement_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCollMotion;
using cc::qnCollPosition;

void ExpectNullVector(const std::function<void()>& f)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), 2189);
        EXPECT_EQ(e.GetMessage(), L"Can't normalize null vector.");
    }
}

TEST(CollPosition, NormalisesItsDirection)
{
    const qnCollPosition p(qnTPoint3d<double>(1, 2, 3), qnTPoint3d<double>(0, 3, 4));
    EXPECT_EQ(p.point, qnTPoint3d<double>(1, 2, 3));
    EXPECT_DOUBLE_EQ(p.axis.y, 0.6);
    EXPECT_DOUBLE_EQ(p.axis.z, 0.8);
    const qnCollPosition o;
    EXPECT_EQ(o.point, qnTPoint3d<double>(0, 0, 0));
    EXPECT_EQ(o.axis, qnTPoint3d<double>(0, 0, 1));
    ExpectNullVector([] { qnCollPosition(qnTPoint3d<double>(1, 1, 1), qnTPoint3d<double>(0, 0, 0)); });
}

TEST(CollPosition, IsCloseIsStrictAndSquaresTheCosine)
{
    const qnCollPosition p(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 1));
    EXPECT_TRUE(
        p.IsClose(qnCollPosition(qnTPoint3d<double>(0.09, 0, 0), qnTPoint3d<double>(0, 0, 1)), 0.1, 1e-6));
    EXPECT_FALSE(
        p.IsClose(qnCollPosition(qnTPoint3d<double>(0.125, 0, 0), qnTPoint3d<double>(0, 0, 1)), 0.125, 1e-6));
    EXPECT_TRUE(
        p.IsClose(qnCollPosition(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, -1)), 0.1, 1e-6))
        << "antiparallel passes";
    EXPECT_FALSE(
        p.IsClose(qnCollPosition(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 1e-3, 1)), 0.1, 1e-6));
}

TEST(CollMotion, InterpolatesPointAndNormalisedAxis)
{
    const qnCollMotion m(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0),
                         qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(1, 0, 0));
    EXPECT_EQ(m.GetStartAxisPoint(2), qnTPoint3d<double>(0, 0, 2));
    EXPECT_EQ(m.GetEndAxisPoint(2), qnTPoint3d<double>(12, 0, 0));
    const qnTPoint3d<double> a = m.GetAxisAt(0.5);
    EXPECT_DOUBLE_EQ(a.x, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(a.z, std::sqrt(0.5));
    const qnCollPosition p = m.GetPositionAt(0.25);
    EXPECT_EQ(p.point, qnTPoint3d<double>(2.5, 0, 0));
    EXPECT_NEAR(p.axis.GetLength(), 1, 1e-15);

    const qnCollMotion still;
    EXPECT_EQ(still.startPoint, still.endPoint);
    EXPECT_EQ(still.startAxis, qnTPoint3d<double>(0, 0, 1));
    EXPECT_EQ(still.endAxis, qnTPoint3d<double>(0, 0, 1));
    const qnCollMotion fromPositions(
        qnCollPosition(qnTPoint3d<double>(1, 0, 0), qnTPoint3d<double>(0, 0, 2)),
        qnCollPosition(qnTPoint3d<double>(2, 0, 0), qnTPoint3d<double>(0, 2, 0)));
    EXPECT_EQ(fromPositions.startAxis, qnTPoint3d<double>(0, 0, 1));
    EXPECT_EQ(fromPositions.endAxis, qnTPoint3d<double>(0, 1, 0));
    const qnCollMotion oneAxis(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 1, 1),
                               qnTPoint3d<double>(0, 1, 0));
    EXPECT_EQ(oneAxis.startAxis, oneAxis.endAxis);

    ExpectNullVector(
        []
        {
            qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0),
                         qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(0, 0, -1))
                .GetAxisAt(0.5);
        });
}
} // namespace
} // namespace qn_coll_placement_tests
