// The engine's float boxes: deflation with collapse onto the midpoint,
// comparison within 1e-6, and the overlap of an aligned box with a nearly
// identical oriented box, which must give the aligned box back bit for bit.
#include <qnArdevalGeom/qnvBox.h>
#include <qnArdevalMath/qnvMatrix.h>

#include <gtest/gtest.h>

#include <ostream>

namespace Ardeval
{
namespace geom
{
// A box in a failure message reads as its truth value.
static void PrintTo(const TAlignedBox3<float>& box, std::ostream* os)
{
    *os << static_cast<bool>(box);
}
} // namespace geom

using AlignedBox2F = qnvAlignedBox2f;
using AlignedBox3F = qnvAlignedBox3;
using Box3F = qnvBox3;
using Vector2F = math::TVector2<float>;
using Vector3F = math::TVector3<float>;
using Matrix3F = math::TMatrix3<float>;

TEST(Geom, AlignedBox2F)
{
    // clang-format off
    EXPECT_TRUE(AlignedBox2F(Vector2F(1,2), Vector2F(7,8)).Deflate(Vector2F(3,2)).IsEqual(AlignedBox2F(Vector2F(4,4), Vector2F(4,6))));
    EXPECT_TRUE(AlignedBox2F(Vector2F(1,2), Vector2F(3,4)).Deflate(Vector2F(6,7)).IsEqual(AlignedBox2F::FromCenteredForm(Vector2F(2,3), Vector2F(0,0))));
    // clang-format on
}

TEST(Geom, AlignedBox3F)
{
    // clang-format off
    EXPECT_TRUE(AlignedBox3F(Vector3F(1,2,3), Vector3F(7,8,9)).Deflate(Vector3F(3,2,1)).IsEqual(AlignedBox3F(Vector3F(4,4,4), Vector3F(4,6,8))));
    EXPECT_TRUE(AlignedBox3F(Vector3F(1,2,3), Vector3F(3,4,5)).Deflate(Vector3F(6,7,8)).IsEqual(AlignedBox3F::FromCenteredForm(Vector3F(2,3,4), Vector3F(0,0,0))));
    // clang-format on
}

TEST(Geom, Box3F)
{
    const AlignedBox3F aabb(Vector3F(24.9999828f, -27.9989967f, 199.004028f),
                            Vector3F(49.9842491f, 27.9989967f, 200.0f));
    const float one = 1.00000012f;
    const Matrix3F axes(one, 0, 0, 0, one, 0, 0, 0, one);
    Box3F oriented;
    oriented.centre = Vector3F(37.6757355f, 0.0f, 199.677765f);
    oriented.extent = Vector3F(12.6757526f, 27.9989929f, 0.673740387f);
    oriented.rotation = axes;
    const Box3F derived(aabb, Matrix3F::Identity());

    AlignedBox3F intersect;
    AlignedBox3F inSecond;
    Box3F::GetOverlapBounds(derived, oriented, intersect, inSecond);
    if (!intersect.IsEmpty())
    {
        intersect.min += derived.centre;
        intersect.max += derived.centre;
        intersect = AlignedBox3F::Intersect(intersect, aabb);
    }
    EXPECT_EQ(intersect, aabb);
}
} // namespace Ardeval
