/*
 * Finds the bounds of the common part of two oriented boxes, measured in each box's own frame.
 * Once the separating-axis test finds no gap, one helper runs twice with the roles swapped and
 * collects corners inside the other box and edge crossings with its faces, the points that span
 * the common part. Both passes add to the same two bounds, which must start empty and are clamped
 * last.
 */
#include <qnArdevalGeom/qnvBox.h>

namespace Ardeval
{
namespace geom
{
namespace
{
template <typename Real> Real Component(const TVector3<Real>& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// Adds the part of `inner` that lies in `outer` to the bounds: `inner`'s
// corners inside `outer` and the points where its edges cross `outer`'s
// faces, in outer-local coordinates to `boundsOuter` and in inner-local
// coordinates to `boundsInner`.
template <typename Real>
void AddContainedPart(const TBox3<Real>& outer, const TBox3<Real>& inner, Real tolerance,
                      TAlignedBox3<Real>& boundsOuter, TAlignedBox3<Real>& boundsInner)
{
    const Real a[3] = {outer.extent.x, outer.extent.y, outer.extent.z};
    const TVector3<Real> u = inner.rotation.GetColumn(0) * inner.extent.x;
    const TVector3<Real> v = inner.rotation.GetColumn(1) * inner.extent.y;
    const TVector3<Real> w = inner.rotation.GetColumn(2) * inner.extent.z;

    TVector3<Real> outerLocal[8], innerLocal[8];
    unsigned codes[8];
    for (int k = 0; k < 8; ++k)
    {
        // Corner order 1: bit 2 selects the side of axis 0, bit 0 that of axis 2.
        const bool sx = (k & 4) != 0, sy = (k & 2) != 0, sz = (k & 1) != 0;
        TVector3<Real> world = sx ? inner.centre + u : inner.centre - u;
        world = sy ? world + v : world - v;
        world = sz ? world + w : world - w;
        // The transpose undoes the rotation because the axes are orthonormal, which gives the
        // corner in outer's frame.
        outerLocal[k] = outer.rotation.TransposeTimes(world - outer.centre);
        innerLocal[k] = TVector3<Real>(sx ? inner.extent.x : -inner.extent.x, sy ? inner.extent.y : -inner.extent.y,
                                       sz ? inner.extent.z : -inner.extent.z);
        unsigned code = 0;
        for (int j = 0; j < 3; ++j)
        {
            const Real p = Component(outerLocal[k], j);
            // The slightly widened limit keeps a corner lying on a face from being lost to
            // rounding.
            const Real limit = a[j] * (Real(1) + tolerance);
            // Each axis owns four bits: 1 for beyond the min face, 2 for beyond the max face.
            // Above in x and below in y gives 2 + 16 = 18; 0 means inside.
            if (p < -limit)
                code |= 1u << (4 * j);
            else if (p > limit)
                code |= 2u << (4 * j);
        }
        codes[k] = code;
        if (code == 0)
        {
            boundsOuter.AddPoint(outerLocal[k]);
            boundsInner.AddPoint(innerLocal[k]);
        }
    }

    for (const auto& edge : kBoxEdges)
    {
        const int e0 = edge[0], e1 = edge[1];
        // Equal codes mean both ends are inside or both lie beyond the same face, so there is no
        // crossing to add.
        if (codes[e0] == codes[e1])
            continue;
        const TVector3<Real>& p0 = outerLocal[e0];
        const TVector3<Real>& p1 = outerLocal[e1];
        for (int j = 0; j < 3; ++j)
        {
            // An edge running from below to above gives 1 ^ 2 = 3, so both faces are tried.
            const unsigned diff = ((codes[e0] ^ codes[e1]) >> (4 * j)) & 3u;
            if (diff == 0)
                continue;
            const Real c0 = Component(p0, j), c1 = Component(p1, j);
            for (int side = 0; side < 2; ++side)
            {
                if ((diff & (1u << side)) == 0)
                    continue;
                const Real plane = side == 0 ? -a[j] : a[j];
                // The codes differ on this axis, so c0 and c1 differ and the divisor is not zero.
                const Real k = (plane - c0) / (c1 - c0);
                // The codes use the widened limit but the plane does not, so the crossing can fall
                // just off the edge.
                if (!(k >= 0 && k <= 1))
                    continue;
                const TVector3<Real> p = p0 * (Real(1) - k) + p1 * k;
                const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                if (std::fabs(Component(p, j1)) <= a[j1] && std::fabs(Component(p, j2)) <= a[j2])
                {
                    boundsOuter.AddPoint(p);
                    // The same k holds in both frames, as a rigid change of frame keeps ratios
                    // along an edge.
                    boundsInner.AddPoint(innerLocal[e0] * (Real(1) - k) + innerLocal[e1] * k);
                }
            }
        }
    }
}

// Trims the small excess that the corner tolerance lets in.
template <typename Real> void ClampToExtent(TAlignedBox3<Real>& box, const TVector3<Real>& e)
{
    auto clamp = [](Real value, Real limit) { return value < -limit ? -limit : (value > limit ? limit : value); };
    box.min = TVector3<Real>(clamp(box.min.x, e.x), clamp(box.min.y, e.y), clamp(box.min.z, e.z));
    box.max = TVector3<Real>(clamp(box.max.x, e.x), clamp(box.max.y, e.y), clamp(box.max.z, e.z));
}
} // namespace

template <typename Real>
bool TBox3<Real>::GetOverlapBounds(const TBox3& a, const TBox3& b, TAlignedBox3<Real>& boundsInA,
                                   TAlignedBox3<Real>& boundsInB)
{
    boundsInA = TAlignedBox3<Real>::Empty();
    boundsInB = TAlignedBox3<Real>::Empty();
    if (!TestOverlap(a, b))
        return false;
    const Real tolerance = sizeof(Real) == sizeof(float) ? Real(1e-6) : Real(1e-12);
    AddContainedPart(a, b, tolerance, boundsInA, boundsInB);
    AddContainedPart(b, a, tolerance, boundsInB, boundsInA);
    ClampToExtent(boundsInA, a.extent);
    ClampToExtent(boundsInB, b.extent);
    return true;
}

// GetOverlapBounds is defined in this source file, so it has to be instantiated here for each type
// that others link against.
template struct TBox3<float>;
template struct TBox3<double>;
} // namespace geom
} // namespace Ardeval
