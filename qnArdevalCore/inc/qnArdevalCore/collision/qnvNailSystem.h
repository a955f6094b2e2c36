#pragma once
// The frame of one nail direction d: nail coordinate k is world coordinate
// permutation[k] = ((d + 1) mod 3, (d + 2) mod 3, d)[k], measured from the
// origin, which is zero but for component d. Z_NAILS gives the identity,
// X_NAILS maps world (x, y, z) to nail (y, z, x), Y_NAILS to (z, x, y).
#include <cadcam/qnTPoint.h>

#include <cstddef>
#include <cstdint>

namespace Ardeval
{
enum qnvNailDirection
{
    X_NAILS = 0,
    Y_NAILS = 1,
    Z_NAILS = 2,
    NUM_NAIL_DIRS = 3
};

// The direction n steps on in the cycle X, Y, Z; n may be any value.
inline qnvNailDirection Add(qnvNailDirection direction, int n)
{
    const int sum = (static_cast<int>(direction) + n % NUM_NAIL_DIRS + NUM_NAIL_DIRS) % NUM_NAIL_DIRS;
    return static_cast<qnvNailDirection>(sum);
}

// The third direction of two different ones, in either order.
inline qnvNailDirection GetPerpendicularDirection(qnvNailDirection a, qnvNailDirection b)
{
    return static_cast<qnvNailDirection>(X_NAILS + Y_NAILS + Z_NAILS - a - b);
}

// Coordinate k of a transformed point is coordinate index[k] of the original.
struct CoordinatePermutation
{
    std::int32_t index[3] = {0, 1, 2};

    CoordinatePermutation() = default;
    CoordinatePermutation(std::int32_t a, std::int32_t b, std::int32_t c) : index{a, b, c} {}

    cadcam::qnTPoint3d<float> Transform(const cadcam::qnTPoint3d<float>& p) const
    {
        return cadcam::qnTPoint3d<float>(p[static_cast<std::size_t>(index[0])], p[static_cast<std::size_t>(index[1])],
                                         p[static_cast<std::size_t>(index[2])]);
    }
    CoordinatePermutation Inverse() const
    {
        CoordinatePermutation q;
        for (std::int32_t k = 0; k < 3; ++k)
            q.index[static_cast<std::size_t>(index[k])] = k;
        return q;
    }
    bool operator==(const CoordinatePermutation& o) const
    {
        return index[0] == o.index[0] && index[1] == o.index[1] && index[2] == o.index[2];
    }
    bool operator!=(const CoordinatePermutation& o) const { return !(*this == o); }
};

class qnvNailSystem
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // The identity.
    qnvNailSystem() = default;
    // A direction outside 0..2 throws the geometry library's
    // "Coordinate index is out of bounds".
    explicit qnvNailSystem(int direction, float originValue = 0.0f);
    // Nail coordinate k is world coordinate permutation[k]; the caller
    // passes a permutation of 0, 1, 2.
    qnvNailSystem(const int (&permutation)[3], const Point& origin);

    Point TransformToNailSystem(const Point& world) const
    {
        const Point w = world - m_origin;
        return Point(w[m_permutation[0]], w[m_permutation[1]], w[m_permutation[2]]);
    }
    Point TransformToWorld(const Point& nail) const
    {
        return Point(nail[m_inverse[0]] + m_origin.x, nail[m_inverse[1]] + m_origin.y,
                     nail[m_inverse[2]] + m_origin.z);
    }

    const int (&GetPermutation() const)[3] { return m_permutation; }
    const int (&GetInversePermutation() const)[3] { return m_inverse; }
    const Point& GetOrigin() const { return m_origin; }

    bool operator==(const qnvNailSystem& o) const;
    bool operator!=(const qnvNailSystem& o) const { return !(*this == o); }

private:
    int m_permutation[3] = {0, 1, 2};
    int m_inverse[3] = {0, 1, 2};
    Point m_origin{0.0f, 0.0f, 0.0f};
};
} // namespace Ardeval
