#include <collprim/model/qnCollPlacement.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using cadcam::qnTPoint3d;
using cc::qnCollMotion;
using cc::qnCollPosition;
using P = qnTPoint3d<double>;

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
    const qnCollPosition p(P(1, 2, 3), P(0, 3, 4));
    EXPECT_EQ(p.point, P(1, 2, 3));
    EXPECT_DOUBLE_EQ(p.axis.y, 0.6);
    EXPECT_DOUBLE_EQ(p.axis.z, 0.8);
    const qnCollPosition o;
    EXPECT_EQ(o.point, P(0, 0, 0));
    EXPECT_EQ(o.axis, P(0, 0, 1));
    ExpectNullVector([] { qnCollPosition(P(1, 1, 1), P(0, 0, 0)); });
}

TEST(CollPosition, IsCloseIsStrictAndSquaresTheCosine)
{
    const qnCollPosition p(P(0, 0, 0), P(0, 0, 1));
    EXPECT_TRUE(p.IsClose(qnCollPosition(P(0.09, 0, 0), P(0, 0, 1)), 0.1, 1e-6));
    EXPECT_FALSE(p.IsClose(qnCollPosition(P(0.125, 0, 0), P(0, 0, 1)), 0.125, 1e-6));
    EXPECT_TRUE(p.IsClose(qnCollPosition(P(0, 0, 0), P(0, 0, -1)), 0.1, 1e-6)) << "antiparallel passes";
    EXPECT_FALSE(p.IsClose(qnCollPosition(P(0, 0, 0), P(0, 1e-3, 1)), 0.1, 1e-6));
}

TEST(CollMotion, InterpolatesPointAndNormalisedAxis)
{
    const qnCollMotion m(P(0, 0, 0), P(10, 0, 0), P(0, 0, 1), P(1, 0, 0));
    EXPECT_EQ(m.GetStartAxisPoint(2), P(0, 0, 2));
    EXPECT_EQ(m.GetEndAxisPoint(2), P(12, 0, 0));
    const P a = m.GetAxisAt(0.5);
    EXPECT_DOUBLE_EQ(a.x, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(a.z, std::sqrt(0.5));
    const qnCollPosition p = m.GetPositionAt(0.25);
    EXPECT_EQ(p.point, P(2.5, 0, 0));
    EXPECT_NEAR(p.axis.GetLength(), 1, 1e-15);

    const qnCollMotion still;
    EXPECT_EQ(still.startPoint, still.endPoint);
    EXPECT_EQ(still.startAxis, P(0, 0, 1));
    EXPECT_EQ(still.endAxis, P(0, 0, 1));
    const qnCollMotion fromPositions(qnCollPosition(P(1, 0, 0), P(0, 0, 2)), qnCollPosition(P(2, 0, 0), P(0, 2, 0)));
    EXPECT_EQ(fromPositions.startAxis, P(0, 0, 1));
    EXPECT_EQ(fromPositions.endAxis, P(0, 1, 0));
    const qnCollMotion oneAxis(P(0, 0, 0), P(1, 1, 1), P(0, 1, 0));
    EXPECT_EQ(oneAxis.startAxis, oneAxis.endAxis);

    ExpectNullVector([] { qnCollMotion(P(0, 0, 0), P(0, 0, 0), P(0, 0, 1), P(0, 0, -1)).GetAxisAt(0.5); });
}
} // namespace
