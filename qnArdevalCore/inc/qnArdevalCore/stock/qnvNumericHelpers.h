#pragma once
// Small helpers on plain arrays: 3 x 3 double matrices given as three rows,
// clamped element access, a componentwise tolerance test and a record that
// pairs an owner with a 24-byte value. No locks, no allocation; only
// InvertMatrix3d throws, for a matrix without a pivot in some column
// (misc::qnException "Cannot invert singular matrix in InvertMatrix3d!"),
// and then it writes nothing. Callers that test the determinant first never
// see it.
#include <array>
#include <cstdint>
#include <cstring>

namespace Ardeval
{
// (row0 . v, row1 . v, row2 . v).
void MultiplyMatrix3dVector(const double (&m)[3][3], const double (&v)[3], double (&result)[3]);
// Gauss-Jordan elimination with partial pivoting on a working copy.
void InvertMatrix3d(const double (&m)[3][3], double (&inverse)[3][3]);
// Among rows c to 2 the row of the largest |m[r][c]| above 0 (the first on
// ties), swapped into row c; its index, or 3 when there is none or c >= 3.
int FindPivotRow3d(double (&m)[3][3], int column);
double Determinant3d(const double (&m)[3][3]);

// The element at min(index, 2) (min(index, 1) for two values).
inline float* ClampedElement3f(float (&v)[3], std::uint32_t index)
{
    return &v[index < 2u ? index : 2u];
}
inline double* ClampedElement2d(double (&v)[2], std::uint32_t index)
{
    return &v[index < 1u ? index : 1u];
}

// -tolerance <= a[i] - b[i] <= tolerance for every component.
bool AreEqualWithin3f(const float (&a)[3], const float (&b)[3], double tolerance);

struct qnvOwnedValueRecord
{
    const void* owner;
    std::array<std::uint8_t, 24> value;
};

// The owner and the 24 bytes of the value.
template <typename T> qnvOwnedValueRecord MakeOwnedValueRecord(const void* owner, const T& value)
{
    static_assert(sizeof(T) == 24, "a record holds exactly 24 bytes");
    qnvOwnedValueRecord record{owner, {}};
    std::memcpy(record.value.data(), &value, sizeof value);
    return record;
}
} // namespace Ardeval
