/*
 * Checks the constant transforms between nail coordinates and world coordinates, and how a
 * transform builds its matrix. A few entries are asserted at compile time, which also proves that
 * the constants are usable in constant expressions. The typed tests run for float and double and
 * compare matrix, quaternion and array forms of the same constants, and one more test compares the
 * two precisions with each other. Comparisons are exact, without a tolerance, because the values
 * used are exactly representable in both types.
 */
#include <qnArdevalCore/diagnostics/qnvTransform.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Constant-initialised: usable where only constants are. clang evaluates a
// class template's static member in a constant expression only once its
// definition is instantiated, which an implicit use defers to the end of the
// file; the explicit instantiations bring it forward. They stand outside the
// file's namespace, which does not enclose the template's.
template struct Ardeval::qnvTransform<float>;
template struct Ardeval::qnvTransform<double>;

namespace transform_test
{
using Ardeval::qnvTransform;

// Matrix entries are stored row by row, index = 4 * row + column. Entry 2 is row 0, column 2, so
// nail z feeds world x; entry 8 below is row 2, column 0.
static_assert(qnvTransform<float>::XNailsToWorld.Matrix.m[2] == 1.0f, "x nails: world x is the nail height");
static_assert(qnvTransform<double>::NailsToWorld[1].Matrix.m[8] == 1.0, "y nails: world z is nail x");
// This constant differs from a default-constructed transform, whose entry 15 is 1. The two can't
// be swapped for each other.
static_assert(qnvTransform<float>::Identity.Matrix.m[15] == 0.0f, "the identity's fourth row is all zero");

namespace
{
template <typename T> using Vec = Ardeval::math::TVector3<T>;

template <typename T> Vec<T> Apply(const qnvTransform<T>& transform, const Vec<T>& v)
{
    return transform.Matrix.TransformPoint(v);
}

template <typename T> struct NamedConstant
{
    std::string name;
    // Points at the static constant itself, not at a copy, so it outlives the list and its address
    // can be compared.
    const qnvTransform<T>* transform;
};

template <typename T> std::vector<NamedConstant<T>> AllConstants()
{
    using X = qnvTransform<T>;
    return {{"Identity", &X::Identity},
            {"XNailsToWorld", &X::XNailsToWorld},
            {"YNailsToWorld", &X::YNailsToWorld},
            {"WorldToXNails", &X::WorldToXNails},
            {"WorldToYNails", &X::WorldToYNails},
            {"NailsToWorld[0]", &X::NailsToWorld[0]},
            {"NailsToWorld[1]", &X::NailsToWorld[1]},
            {"NailsToWorld[2]", &X::NailsToWorld[2]},
            {"WorldToNails[0]", &X::WorldToNails[0]},
            {"WorldToNails[1]", &X::WorldToNails[1]},
            {"WorldToNails[2]", &X::WorldToNails[2]}};
}

template <typename T> void ExpectSame(const qnvTransform<T>& a, const qnvTransform<T>& b)
{
    // Comparing part by part lets a failure tell which of the four differs. The matrix is stored
    // beside the other three and could disagree with them.
    EXPECT_EQ(a.Translation, b.Translation);
    EXPECT_EQ(a.Rotation, b.Rotation);
    EXPECT_EQ(a.Scale, b.Scale);
    EXPECT_EQ(a.Matrix, b.Matrix);
}

template <typename T> class NailTransformTest : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(NailTransformTest, Reals);
} // namespace

TYPED_TEST(NailTransformTest, XAndYNailsCycleTheAxes)
{
    using T = TypeParam;
    using X = qnvTransform<T>;
    struct Case
    {
        const char* name;
        const qnvTransform<T>& transform;
        Vec<T> from;
        Vec<T> to;
    };
    // The unit vectors pin each axis alone. The points use three different numbers so that any
    // mix-up of axes shows: (2, 3, 5) becomes (5, 2, 3) for X nails and (3, 5, 2) for Y nails, and
    // the world-to-nails cases lead back to (2, 3, 5).
    const Case cases[] = {
        {"X: x -> y", X::XNailsToWorld, Vec<T>(1, 0, 0), Vec<T>(0, 1, 0)},
        {"X: y -> z", X::XNailsToWorld, Vec<T>(0, 1, 0), Vec<T>(0, 0, 1)},
        {"X: z -> x", X::XNailsToWorld, Vec<T>(0, 0, 1), Vec<T>(1, 0, 0)},
        {"Y: z -> y", X::YNailsToWorld, Vec<T>(0, 0, 1), Vec<T>(0, 1, 0)},
        {"Y: x -> z", X::YNailsToWorld, Vec<T>(1, 0, 0), Vec<T>(0, 0, 1)},
        {"Y: y -> x", X::YNailsToWorld, Vec<T>(0, 1, 0), Vec<T>(1, 0, 0)},
        {"X nail point (a, b, h) at (h, a, b)", X::NailsToWorld[0], Vec<T>(2, 3, 5), Vec<T>(5, 2, 3)},
        {"Y nail point (a, b, h) at (b, h, a)", X::NailsToWorld[1], Vec<T>(2, 3, 5), Vec<T>(3, 5, 2)},
        {"world to X nails", X::WorldToNails[0], Vec<T>(5, 2, 3), Vec<T>(2, 3, 5)},
        {"world to Y nails", X::WorldToNails[1], Vec<T>(3, 5, 2), Vec<T>(2, 3, 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.to, Apply(c.transform, c.from));
        // Rotating the quaternion's way agrees with the matrix.
        const auto rotated =
            MATH::Quaternion<T>::Rotate(c.transform.Rotation, {c.from.x, c.from.y, c.from.z});
        EXPECT_EQ(c.to, Vec<T>(rotated.x, rotated.y, rotated.z));
    }
}

TYPED_TEST(NailTransformTest, ZNailsAreTheWorld)
{
    using T = TypeParam;
    const Vec<T> vectors[] = {Vec<T>(1, 0, 0), Vec<T>(0, 1, 0), Vec<T>(0, 0, 1),
                              Vec<T>(T(1.5), T(-2.25), T(1e6))};
    for (const Vec<T>& v : vectors)
    {
        // The fourth row of these two matrices is all zero, yet points must come through
        // unchanged. Dividing by a fourth coordinate computed from that row would break this.
        EXPECT_EQ(v, Apply(qnvTransform<T>::NailsToWorld[2], v));
        EXPECT_EQ(v, Apply(qnvTransform<T>::WorldToNails[2], v));
    }
}

TYPED_TEST(NailTransformTest, ArraysHoldTheSingleConstants)
{
    using X = qnvTransform<TypeParam>;
    // Index 0 is X, 1 is Y and 2 is Z in both arrays. Z has no constant of its own and uses
    // Identity in both directions.
    ExpectSame(X::XNailsToWorld, X::NailsToWorld[0]);
    ExpectSame(X::YNailsToWorld, X::NailsToWorld[1]);
    ExpectSame(X::Identity, X::NailsToWorld[2]);
    ExpectSame(X::WorldToXNails, X::WorldToNails[0]);
    ExpectSame(X::WorldToYNails, X::WorldToNails[1]);
    ExpectSame(X::Identity, X::WorldToNails[2]);
}

TYPED_TEST(NailTransformTest, EachRotationFollowedByItsInverseIsTheIdentityBitForBit)
{
    using T = TypeParam;
    using X = qnvTransform<T>;
    const Ardeval::math::TMatrix4<T> identity = Ardeval::math::TMatrix4<T>::Identity();
    // Index 2 is left out because its matrices have 0 in entry 15. Their product would keep that 0
    // and differ from the full identity.
    for (int d = 0; d < 2; ++d)
    {
        SCOPED_TRACE(d == 0 ? "X nails" : "Y nails");
        const qnvTransform<T>& there = X::NailsToWorld[d];
        const qnvTransform<T>& back = X::WorldToNails[d];
        EXPECT_EQ(identity, back.Matrix * there.Matrix);
        EXPECT_EQ(identity, there.Matrix * back.Matrix);
        // The quaternion takes w first, so this is the unit rotation. With components of one half
        // in size, w sums to 4 * 0.25 = 1 without rounding.
        EXPECT_EQ(MATH::Quaternion<T>(1, 0, 0, 0),
                  MATH::Quaternion<T>::MultiplyNormalized(back.Rotation, there.Rotation));
    }
}

TYPED_TEST(NailTransformTest, EntriesAreExactAndFourthRowsAsSpecified)
{
    using T = TypeParam;
    // The only values allowed are 0, 0.5, -0.5 and 1, which binary floating point holds exactly. A
    // constant computed with sines or square roots could miss them by a last digit.
    const auto exact = [](T v) { return v == T(0) || v == T(0.5) || v == T(-0.5) || v == T(1); };
    for (const NamedConstant<T>& c : AllConstants<T>())
    {
        SCOPED_TRACE(c.name);
        const qnvTransform<T>& t = *c.transform;
        EXPECT_EQ(Vec<T>(0, 0, 0), t.Translation);
        EXPECT_EQ(T(1), t.Scale);
        for (T q : {t.Rotation.w, t.Rotation.x, t.Rotation.y, t.Rotation.z})
            EXPECT_TRUE(exact(q)) << q;
        for (T m : t.Matrix.m)
            EXPECT_TRUE(exact(m)) << m;
        // The address finds only the single Identity constant. The array elements are separate
        // objects with their own addresses, so they are recognised by name.
        const bool isIdentity = c.transform == &qnvTransform<T>::Identity || c.name == "NailsToWorld[2]" ||
                                c.name == "WorldToNails[2]";
        const T lastRow[4] = {t.Matrix.m[12], t.Matrix.m[13], t.Matrix.m[14], t.Matrix.m[15]};
        EXPECT_EQ(T(0), lastRow[0]);
        EXPECT_EQ(T(0), lastRow[1]);
        EXPECT_EQ(T(0), lastRow[2]);
        // Entry 15 is 1 for the X and Y constants and 0 for the identity ones.
        EXPECT_EQ(isIdentity ? T(0) : T(1), lastRow[3]);
    }
}

TEST(NailTransform, FloatAndDoubleConstantsAreEqual)
{
    const auto floats = AllConstants<float>();
    const auto doubles = AllConstants<double>();
    // The loop indexes both lists with one counter. They come from the same template, so equal
    // positions hold the same constant.
    ASSERT_EQ(floats.size(), doubles.size());
    for (std::size_t i = 0; i < floats.size(); ++i)
    {
        SCOPED_TRACE(floats[i].name);
        const qnvTransform<float>& f = *floats[i].transform;
        const qnvTransform<double>& d = *doubles[i].transform;
        // Widening a float to double loses nothing, so any difference comes from the constants
        // themselves.
        EXPECT_EQ(double(f.Scale), d.Scale);
        EXPECT_EQ(double(f.Rotation.w), d.Rotation.w);
        EXPECT_EQ(double(f.Rotation.x), d.Rotation.x);
        EXPECT_EQ(double(f.Rotation.y), d.Rotation.y);
        EXPECT_EQ(double(f.Rotation.z), d.Rotation.z);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(double(f.Matrix.m[k]), d.Matrix.m[k]) << "entry " << k;
    }
}

TYPED_TEST(NailTransformTest, MatrixFollowsScaleRotationAndTranslation)
{
    using T = TypeParam;
    const qnvTransform<T> t(Vec<T>(1, 2, 3), MATH::Quaternion<T>(T(0.5), T(0.5), T(0.5), T(0.5)), T(2));
    // A point is scaled, then rotated, then moved, and the translation itself is not scaled. The
    // four halves turn x to y, y to z and z to x, so the first row reads x' = 2 * z + 1. The point
    // (2, 3, 5) lands at (11, 6, 9).
    EXPECT_EQ(Ardeval::math::TMatrix4<T>(0, 0, 2, 1, 2, 0, 0, 2, 0, 2, 0, 3, 0, 0, 0, 1), t.Matrix);
    EXPECT_EQ(Vec<T>(1 + 2 * 5, 2 + 2 * 2, 3 + 2 * 3), Apply(t, Vec<T>(2, 3, 5)));

    const qnvTransform<T> none;
    EXPECT_EQ(Ardeval::math::TMatrix4<T>::Identity(), none.Matrix)
        << "a default transform has the full identity";
    EXPECT_EQ(T(1), none.Scale);
}
} // namespace transform_test
