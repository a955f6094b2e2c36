// The engine's index points and int and float ranges: deflation with the
// collapse of an over-deflated axis onto its midpoint, exact comparison of
// int ranges and comparison within 1e-6 of float ranges.
#include <qnArdevalGeom/Range3I.h>
#include <qnArdevalGeom/RangeF.h>
#include <qnArdevalMath/qnvVector.h>

#include <gtest/gtest.h>

namespace Ardeval
{
using Vector2F = math::TVector2<float>;
using Vector3F = math::TVector3<float>;

TEST(Math, Idx2I) {}

TEST(Math, Idx3I) {}

TEST(Math, RangeI) {}

TEST(Math, Range2I)
{
    // clang-format off
    EXPECT_TRUE(Range2I(Idx2I(1,2), Idx2I(7,8)).Deflate(Idx2I(3,2)) == Range2I(Idx2I(4,4), Idx2I(4,6)));
    EXPECT_TRUE(Range2I(Idx2I(1,2), Idx2I(3,4)).Deflate(Idx2I(6,7)) == Range2I(Idx2I(2,3), Idx2I(2,3)));
    // clang-format on
}

TEST(Math, Range3I)
{
    // clang-format off
    EXPECT_TRUE(Range3I(Idx3I(1,2,3), Idx3I(7,8,9)).Deflate(Idx3I(3,2,1)) == Range3I(Idx3I(4,4,4), Idx3I(4,6,8)));
    EXPECT_TRUE(Range3I(Idx3I(1,2,3), Idx3I(3,4,5)).Deflate(Idx3I(6,7,8)) == Range3I(Idx3I(2,3,4), Idx3I(2,3,4)));
    // clang-format on
}

TEST(Math, RangeF)
{
    // clang-format off
    EXPECT_TRUE(RangeF(2,8).Deflate(2).IsEqual(RangeF(4,6)));
    EXPECT_TRUE(RangeF(1,3).Deflate(6).IsEqual(RangeF(2,2)));
    // clang-format on
}

TEST(Math, Range2F)
{
    // clang-format off
    EXPECT_TRUE(Range2F(Vector2F(1,2), Vector2F(7,8)).Deflate(Vector2F(3,2)).IsEqual(Range2F(Vector2F(4,4), Vector2F(4,6))));
    EXPECT_TRUE(Range2F(Vector2F(1,2), Vector2F(3,4)).Deflate(Vector2F(6,7)).IsEqual(Range2F(Vector2F(2,3), Vector2F(2,3))));
    // clang-format on
}

TEST(Math, Range3F)
{
    // clang-format off
    EXPECT_TRUE(Range3F(Vector3F(1,2,3), Vector3F(7,8,9)).Deflate(Vector3F(3,2,1)).IsEqual(Range3F(Vector3F(4,4,4), Vector3F(4,6,8))));
    EXPECT_TRUE(Range3F(Vector3F(1,2,3), Vector3F(3,4,5)).Deflate(Vector3F(6,7,8)).IsEqual(Range3F(Vector3F(2,3,4), Vector3F(2,3,4))));
    // clang-format on
}
} // namespace Ardeval
