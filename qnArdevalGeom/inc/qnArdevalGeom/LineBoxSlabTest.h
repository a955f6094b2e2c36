#pragma once
// A line (origin, direction) clipped against an aligned box by slabs. The
// record keeps the inverse direction and a sign flag per axis; Test answers
// whether the line meets the box and, when it does, the entry and exit
// parameters along the line and the faces crossed as signed axis codes:
// axis i + 1 for the max face of axis i, -(i + 1) for the min face. The
// outward normal of a face is FaceNormal(code): entering with a negative
// direction component on axis i gives +e_i, with a positive one -e_i;
// leaving, the opposite. The whole line counts (negative parameters too). A
// zero direction component misses unless the origin lies inside that slab
// (boundaries included); no division by zero is made.
#include <qnArdevalGeom/qnvIntersect.h>

namespace MATH
{
class LineBoxSlabTest
{
public:
    using Vector = Ardeval::qnvVector3;

    LineBoxSlabTest(const Vector& origin, const Vector& direction, const Vector& boxMin, const Vector& boxMax)
        : m_slabs(Ardeval::qnvRay3{origin, direction}, Ardeval::qnvAlignedBox3(boxMin, boxMax))
    {
    }

    bool Test(float& entry, float& exit, int& entryFace, int& exitFace) const
    {
        return m_slabs.Test(entry, exit, entryFace, exitFace);
    }

    // The outward unit normal of the face with this code (0 gives zero).
    static Vector FaceNormal(int code)
    {
        Vector n(0.0f, 0.0f, 0.0f);
        if (code == 0)
            return n;
        const int axis = (code > 0 ? code : -code) - 1;
        const float sign = code > 0 ? 1.0f : -1.0f;
        if (axis == 0)
            n.x = sign;
        else if (axis == 1)
            n.y = sign;
        else
            n.z = sign;
        return n;
    }

private:
    Ardeval::qnvRayAlignedBox3Intersect m_slabs;
};
} // namespace MATH
