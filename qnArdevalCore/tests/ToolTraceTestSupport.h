#pragma once
// Shared pieces of the tool-trace tests: a frame at a point, exact and near
// comparisons of frames and points, turning-axis placements and a trace of
// no known kind.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

namespace tracetest
{
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;

inline Frame At(float x, float y, float z, const Q& q = Q())
{
    return Frame(P(x, y, z), q);
}

inline void ExpectSameFrame(const Frame& expected, const Frame& actual)
{
    EXPECT_EQ(expected.position, actual.position);
    EXPECT_EQ(expected.orientation, actual.orientation);
}

inline void ExpectNear(const P& expected, const P& actual, float tol = 2e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

// A point of the turning-axis-is-X system in the world of the turning axis
// (0 X, 1 Y, 2 Z): the same thread about each axis.
inline P ForAxis(const P& p, int axis)
{
    return axis == 0 ? p : axis == 1 ? P(p.z, p.x, p.y) : P(p.y, p.z, p.x);
}

// Reaches the any-other slot of both visitors.
struct OtherTrace : Ardeval::qnvLinearToolTrace
{
    Frame GetStartFrame() const override { return Frame(); }
    Frame GetEndFrame() const override { return Frame(); }
    void Accept(Ardeval::qnvToolTraceVisitorSetter& v) override
    {
        v.Visit(static_cast<qnvToolTrace&>(*this));
    }
    void Accept(Ardeval::qnvToolTraceVisitor& v) const override
    {
        v.Visit(static_cast<const qnvToolTrace&>(*this));
    }
};
} // namespace tracetest
