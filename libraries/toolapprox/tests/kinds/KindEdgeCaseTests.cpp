// The special cases of the kinds' profiles: vanishing corners and tolerances,
// limiting angles and the faces whose shrink the builders give in closed form.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnToolApproximations.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace approxtest;
using namespace cadcam;

TEST(KindEdgeCases, ProfileVertices)
{
    ExpectVertexCases(
        {
            {"bull-nose mill, corner not above t: the end mill's profile",
             []
             { return Own(new qnBullMill(10, Holder(), 30, 15, Arbor(), 0.05, Extender(10, 15, kMm), kMm)); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"bull-nose mill, full radius: no bottom line",
             [] { return Own(new qnBullMill(10, Holder(), 30, 15, Arbor(), 5, Extender(10, 15, kMm), kMm)); },
             0.0,
             {{0, 0}, {5, 5}, {5, 15}},
             {{5, 15}, {5, 30}}},
            {"lollipop mill, ball end above the remaining neck height: no flute side",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, Extender(8, 15, kMm), kMm)); },
             0.0,
             {{0, 0}, {3, 9}, {4, 15}},
             {{4, 15}, {4, 30}}},
            {"lollipop mill, neck towards the shoulder base",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, Extender(8, 25, kMm), kMm)); },
             0.0,
             {{0, 0}, {3, 9}, {3.375, 15}},
             {{3.375, 15}, {4, 25}, {4, 30}}},
        },
        1e-9);
}

} // namespace
