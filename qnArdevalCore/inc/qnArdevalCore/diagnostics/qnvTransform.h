#pragma once
// qnvTransform<T>: a similarity transform (uniform scale, unit rotation,
// translation) that keeps its row-major matrix next to its parameters, and
// the constant transforms between the nail systems of the three-direction
// stock and the world, for float and double.
//
// The nail system of direction d has its z axis along the nails of d. X
// nails (d = 0) reach the world by the cycle x -> y -> z -> x, so a nail
// point (a, b, h) lies at world (h, a, b); Y nails (d = 1) by the reverse
// cycle, world (b, h, a); Z nails (d = 2) are the world. NailsToWorld[d] and
// WorldToNails[d] are indexed by the direction.
//
// The constants are constant-initialised: any static initialiser may read
// them. Every entry is exactly 0, 0.5, -0.5 or 1, so a constant followed by
// its inverse is the identity bit for bit and the float and double sets hold
// the same numbers. The fourth matrix row of Identity is all zero; that of
// the rotation constants is (0, 0, 0, 1).
#include <qnArdevalMath/Quaternion.h>
#include <qnArdevalMath/qnvMatrix.h>
#include <qnArdevalMath/qnvVector.h>

namespace Ardeval
{
template <typename T> struct qnvTransform
{
    math::TVector3<T> Translation;
    MATH::Quaternion<T> Rotation;
    T Scale = 1;
    // Rows 0 to 2: Scale times the rotation matrix of Rotation, Translation
    // in column 3.
    math::TMatrix4<T> Matrix = math::TMatrix4<T>::Identity();

    // No translation, no rotation, scale 1, the full identity matrix.
    constexpr qnvTransform() = default;

    // The matrix follows from the parameters; Rotation is not normalised.
    constexpr qnvTransform(const math::TVector3<T>& translation, const MATH::Quaternion<T>& rotation, T scale)
        : Translation(translation), Rotation(rotation), Scale(scale),
          Matrix(ComposeMatrix(translation, rotation, scale))
    {
    }

    // Every field as given; the matrix is taken as it stands.
    constexpr qnvTransform(const math::TVector3<T>& translation, const MATH::Quaternion<T>& rotation, T scale,
                           const math::TMatrix4<T>& matrix)
        : Translation(translation), Rotation(rotation), Scale(scale), Matrix(matrix)
    {
    }

    static constexpr math::TMatrix4<T> ComposeMatrix(const math::TVector3<T>& translation,
                                                     const MATH::Quaternion<T>& rotation, T scale)
    {
        math::TMatrix4<T> matrix = MATH::QuaternionToMatrix4(rotation);
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                matrix.m[4 * row + column] *= scale;
        }
        matrix.m[3] = translation.x;
        matrix.m[7] = translation.y;
        matrix.m[11] = translation.z;
        return matrix;
    }

    static const qnvTransform Identity;
    static const qnvTransform XNailsToWorld;
    static const qnvTransform YNailsToWorld;
    static const qnvTransform WorldToXNails;
    static const qnvTransform WorldToYNails;
    static const qnvTransform NailsToWorld[3];
    static const qnvTransform WorldToNails[3];

private:
    // The two rotations that cycle the axes; each is the other's inverse.
    static constexpr qnvTransform CycleXYZ()
    {
        return qnvTransform(math::TVector3<T>(), MATH::Quaternion<T>(T(0.5), T(0.5), T(0.5), T(0.5)), T(1));
    }
    static constexpr qnvTransform CycleZYX()
    {
        return qnvTransform(math::TVector3<T>(), MATH::Quaternion<T>(T(0.5), T(-0.5), T(-0.5), T(-0.5)),
                            T(1));
    }
    static constexpr qnvTransform FixedIdentity()
    {
        return qnvTransform(math::TVector3<T>(), MATH::Quaternion<T>(1, 0, 0, 0), T(1),
                            math::TMatrix4<T>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0));
    }
};

template <typename T> constexpr qnvTransform<T> qnvTransform<T>::Identity = qnvTransform<T>::FixedIdentity();
template <typename T> constexpr qnvTransform<T> qnvTransform<T>::XNailsToWorld = qnvTransform<T>::CycleXYZ();
template <typename T> constexpr qnvTransform<T> qnvTransform<T>::YNailsToWorld = qnvTransform<T>::CycleZYX();
template <typename T> constexpr qnvTransform<T> qnvTransform<T>::WorldToXNails = qnvTransform<T>::CycleZYX();
template <typename T> constexpr qnvTransform<T> qnvTransform<T>::WorldToYNails = qnvTransform<T>::CycleXYZ();
template <typename T>
constexpr qnvTransform<T> qnvTransform<T>::NailsToWorld[3] = {
    qnvTransform<T>::CycleXYZ(), qnvTransform<T>::CycleZYX(), qnvTransform<T>::FixedIdentity()};
template <typename T>
constexpr qnvTransform<T> qnvTransform<T>::WorldToNails[3] = {
    qnvTransform<T>::CycleZYX(), qnvTransform<T>::CycleXYZ(), qnvTransform<T>::FixedIdentity()};
} // namespace Ardeval
