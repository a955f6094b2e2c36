#pragma once
// What the primitive tests share: a triangle that owns the vertices its
// CollTriangle refers to, and the comparison of a result with an expected
// answer.
#include <collprim/core/qnCheckRes.h>
#include <collprim/model/CollTriangle.h>

#include "Oracles/PosedSolidOracle.h"

#include <gtest/gtest.h>

namespace testprim
{
using cadcam::qnTPoint3d;
// A triangle without area takes the given normal.
struct TestTriangle
{
    double v[3][3];
    oracle::Triangle points;
    cc::CollTriangle coll;

    explicit TestTriangle(const oracle::Triangle& t,
                          const qnTPoint3d<double>& normal = qnTPoint3d<double>(0, 0, 0))
        : v{{t.a.x, t.a.y, t.a.z}, {t.b.x, t.b.y, t.b.z}, {t.c.x, t.c.y, t.c.z}}, points(t),
          coll(v[0], v[1], v[2])
    {
        if (coll.Normal().GetLength2() == 0)
        {
            coll.normal[0] = normal.x;
            coll.normal[1] = normal.y;
            coll.normal[2] = normal.z;
        }
    }
    TestTriangle(const TestTriangle&) = delete;
    TestTriangle& operator=(const TestTriangle&) = delete;
};

inline void ExpectResult(const cc::qnCheckRes& r, bool collides, double start, double end, double eps = 1e-12)
{
    EXPECT_FALSE(r.HasException());
    EXPECT_EQ(r.collides, collides);
    EXPECT_NEAR(r.start, start, eps);
    EXPECT_NEAR(r.end, end, eps);
}
} // namespace testprim
