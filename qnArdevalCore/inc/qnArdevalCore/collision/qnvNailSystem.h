#pragma once
// The frame of one nail direction d: nail coordinate k is world coordinate
// permutation[k] = ((d + 1) mod 3, (d + 2) mod 3, d)[k], measured from the
// origin, which is zero but for component d. Z_NAILS gives the identity,
// X_NAILS maps world (x, y, z) to nail (y, z, x), Y_NAILS to (z, x, y).
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
enum qnvNailDirection
{
    X_NAILS = 0,
    Y_NAILS = 1,
    Z_NAILS = 2,
    NUM_NAIL_DIRS = 3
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
