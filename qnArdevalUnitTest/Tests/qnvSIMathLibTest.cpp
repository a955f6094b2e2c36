// The angular-sector predicates of the solid intersection on 2D directions:
// a fixed table of quarter, half and three-quarter sectors, and random
// directions with degenerate and half-turn sectors.
#include <qnArdevalCore/tooltrace/qnvSectorHelpers.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace SI = Ardeval::SI;
using Vector2F = SI::Vector2d;

// The sectors run clockwise from begin to end: from (1, 0) to (0, -1) is a quarter, to (-1, 0) a
// half and to (0, 1) three quarters. Swapping begin and end would ask about the complementary
// sector.
TEST(IsVectorBetweenTest, SimpleCases)
{
    const float tol = 1e-6f;
    const Vector2F begin[3] = {Vector2F(1, 0), Vector2F(1, 0), Vector2F(1, 0)};
    const Vector2F end[3] = {Vector2F(0, -1), Vector2F(-1, 0), Vector2F(0, 1)};
    // Directions halfway through each sector, 45, 90 and 135 degrees clockwise from begin, not all
    // of unit length. Their negatives lie outside: for the last sector -vecMid is (1, 1), 315
    // degrees clockwise and so past the end at 270.
    const Vector2F vecMid[3] = {Vector2F(1, -1), Vector2F(0, -1), Vector2F(-1, -1)};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(SI::IsBetweenVectors_OpenEnd(begin[i], begin[i], end[i], tol))
            << "Number in array: " << i;
        ASSERT_FALSE(SI::IsBetweenVectors_OpenEnd(end[i], begin[i], end[i], tol)) << "Number in array: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors(begin[i], begin[i], end[i])) << "Number in array: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors(end[i], begin[i], end[i])) << "Number in array: " << i;
        // When begin equals end, the closed test still accepts that one direction, while the
        // open-end test accepts nothing, since the excluded end is also the begin.
        ASSERT_TRUE(SI::IsBetweenVectors(begin[i], begin[i], begin[i])) << "Number in array: " << i;
        ASSERT_FALSE(SI::IsBetweenVectors_OpenEnd(begin[i], begin[i], begin[i], tol))
            << "Number in array: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors_OpenEnd(vecMid[i], begin[i], end[i], tol))
            << "Number in array: " << i;
        ASSERT_FALSE(SI::IsBetweenVectors_OpenEnd(-vecMid[i], begin[i], end[i], tol))
            << "Number in array: " << i;
    }
}

// GoogleTest skips a test with the DISABLED_ prefix unless disabled tests are requested, so this
// one is compiled but does not run by default.
TEST(IsVectorBetweenTest, DISABLED_RandomDegeneratedCases)
{
    const float tol = 1e-6f;
    for (int i = 0; i < 1000; ++i)
    {
        const int r1 = std::rand();
        const int r2 = std::rand();
        Vector2F rVec(float(r2) / float(RAND_MAX), float(r1) / float(RAND_MAX));
        // A zero vector has no direction to normalise, so such a draw is passed over and not
        // replaced.
        if (rVec.x == 0.0f && rVec.y == 0.0f)
            continue;
        rVec.Normalize();
        // A quarter turn clockwise: (1, 0) gives (0, -1), the end of the first sector in the fixed
        // table.
        const Vector2F rVec90(rVec.y, -rVec.x);

        ASSERT_FALSE(SI::IsBetweenVectors_OpenEnd(rVec, rVec, rVec, tol)) << "Number: " << i;
        ASSERT_FALSE(SI::IsBetweenVectors_OpenEnd(-rVec, rVec, rVec, tol)) << "Number: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors(rVec, rVec, rVec)) << "Number: " << i;
        ASSERT_FALSE(SI::IsBetweenVectors(-rVec, rVec, rVec)) << "Number: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors_OpenEnd(rVec, rVec, -rVec, tol)) << "Number: " << i;
        ASSERT_FALSE(SI::IsBetweenVectors_OpenEnd(-rVec, rVec, -rVec, tol)) << "Number: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors_OpenEnd(rVec, rVec, rVec90, tol)) << "Number: " << i;
        ASSERT_FALSE(SI::IsBetweenVectors_OpenEnd(rVec90, rVec, rVec90, tol)) << "Number: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors(rVec90, rVec, rVec90)) << "Number: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors_OpenEnd(rVec, rVec, -rVec90, tol)) << "Number: " << i;
        // rVec90 lies 90 degrees into a sector of 270, well away from both borders.
        ASSERT_TRUE(SI::IsBetweenVectors_OpenEnd(rVec90, rVec, -rVec90, tol)) << "Number: " << i;
        ASSERT_TRUE(SI::IsBetweenVectors(rVec90, rVec, -rVec90)) << "Number: " << i;
    }
}
