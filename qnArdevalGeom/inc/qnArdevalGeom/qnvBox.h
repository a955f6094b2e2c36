/*
 * Stores boxes in two descriptions and converts between them: aligned boxes keep min and max
 * corners, the oriented box keeps a centre, half-extents and a rotation. An aligned box can grow
 * from Empty() through AddPoint and Merge, then be placed by a matrix as an aligned hull or as an
 * oriented box, which GetAlignedBox encloses in an aligned one again. Both 3D types list their
 * corners through the same side table, so an order number means the same for both. Inverted bounds
 * mark an empty aligned box, so building an oriented box from one tests for that first.
 */
#pragma once
// The engine's axis-aligned and oriented boxes (float and double).
#include <qnArdevalGeom/qnvBoxTolerance.h>
#include <qnArdevalMath/qnvMatrix.h>

#include <cmath>
#include <limits>

namespace Ardeval
{
namespace geom
{
using math::TMatrix3;
using math::TMatrix4;
using math::TVector2;
using math::TVector3;

namespace detail
{
// Corner sides (0 = min / -extent, 1 = max / +extent) per corner order:
// 0 bottom face counter-clockwise then top, 1 x slowest, 2 x fastest.
constexpr unsigned char kCornerSides3[3][8][3] = {
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}},
    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
// The same three orders in the plane: 0 runs around the rectangle, 1 has x slowest, 2 has x
// fastest.
constexpr unsigned char kCornerSides2[3][4][2] = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                                  {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                                                  {{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

template <typename Real> inline bool NearlyEqual(const TVector2<Real>& a, const TVector2<Real>& b)
{
    // Compared per coordinate, not by distance: an offset of 9e-7 on both axes passes although the
    // points are about 1.27e-6 apart.
    return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y);
}
template <typename Real> inline bool NearlyEqual(const TVector3<Real>& a, const TVector3<Real>& b)
{
    return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y) && NearlyEqual(a.z, b.z);
}
} // namespace detail

// The twelve box edges as corner pairs in corner order 1.
constexpr int kBoxEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};

template <typename Real> struct TAlignedBox3
{
    TVector3<Real> min;
    TVector3<Real> max;

    constexpr TAlignedBox3() = default;
    constexpr TAlignedBox3(const TVector3<Real>& min_, const TVector3<Real>& max_) : min(min_), max(max_) {}

    // Min at the largest finite value, max at its negative.
    static constexpr TAlignedBox3 Empty()
    {
        // With these ends the first finite point sets both bounds: adding x = 5 gives min 5 and
        // max 5. Merging an empty box into a finite one changes nothing.
        constexpr Real big = std::numeric_limits<Real>::max();
        return TAlignedBox3(TVector3<Real>(big, big, big), TVector3<Real>(-big, -big, -big));
    }
    static constexpr TAlignedBox3 AllSpace()
    {
        // At 1e30 the edge max - min is 2e30, still finite in float, so centre and extent can be
        // computed; with the largest float that subtraction would overflow.
        constexpr Real big = Real(1e30);
        return TAlignedBox3(TVector3<Real>(-big, -big, -big), TVector3<Real>(big, big, big));
    }
    static constexpr TAlignedBox3 Unit() { return TAlignedBox3(TVector3<Real>(-1, -1, -1), TVector3<Real>(1, 1, 1)); }

    // True when some edge is negative (the empty box included).
    bool IsEmpty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }
    TVector3<Real> GetCenter() const { return (min + max) * Real(0.5); }
    // Half the edge, not the whole: [1, 7] has centre 4 and extent 3. An inverted axis gives a
    // negative value.
    TVector3<Real> GetExtent() const { return (max - min) * Real(0.5); }
    // Exact comparison; IsEqual is the tolerant one.
    bool operator==(const TAlignedBox3& o) const { return min == o.min && max == o.max; }
    bool operator!=(const TAlignedBox3& o) const { return !(*this == o); }

    // Both ends are tested independently, because after Empty() a single point has to set min and
    // max alike. A NaN coordinate in o fails its comparison and leaves that bound as it was.
    void Merge(const TAlignedBox3& o)
    {
        if (o.min.x < min.x)
            min.x = o.min.x;
        if (o.min.y < min.y)
            min.y = o.min.y;
        if (o.min.z < min.z)
            min.z = o.min.z;
        if (o.max.x > max.x)
            max.x = o.max.x;
        if (o.max.y > max.y)
            max.y = o.max.y;
        if (o.max.z > max.z)
            max.z = o.max.z;
    }
    void AddPoint(const TVector3<Real>& p) { Merge(TAlignedBox3(p, p)); }

    // No emptiness check: disjoint boxes give an inverted box.
    static TAlignedBox3 Intersect(const TAlignedBox3& a, const TAlignedBox3& b)
    {
        // The larger min and the smaller max bound the common part: [0, 1] and [2, 3] give [2, 1],
        // which IsEmpty reports. Boxes that only touch give a flat box, which IsEmpty does not
        // count as empty.
        return TAlignedBox3(TVector3<Real>(std::fmax(a.min.x, b.min.x), std::fmax(a.min.y, b.min.y),
                                           std::fmax(a.min.z, b.min.z)),
                            TVector3<Real>(std::fmin(a.max.x, b.max.x), std::fmin(a.max.y, b.max.y),
                                           std::fmin(a.max.z, b.max.z)));
    }

    // Negative components shrink the box with no guard against crossing ends: [0, 2] by -2 becomes
    // [2, 0]. Deflate keeps the ends in order.
    void Inflate(const TVector3<Real>& v)
    {
        min -= v;
        max += v;
    }

    // Shrinks by d on every side; an axis left inverted collapses onto its
    // former centre, so the result is never inverted where the box was not.
    TAlignedBox3& Deflate(const TVector3<Real>& d)
    {
        for (int i = 0; i < 3; ++i)
            detail::DeflateAxis(min[i], max[i], d[i]);
        return *this;
    }
    // Every coordinate within the engine's box tolerance of the other's.
    bool IsEqual(const TAlignedBox3& o) const
    {
        // The tolerance is absolute and does not grow with the coordinates. Near 100, neighbouring
        // floats are about 7.6e-6 apart, so there only identical values pass.
        return detail::NearlyEqual(min, o.min) && detail::NearlyEqual(max, o.max);
    }
    // The second argument is half the edge per axis, as GetExtent returns it; a negative component
    // produces an inverted axis.
    static TAlignedBox3 FromCenteredForm(const TVector3<Real>& centre, const TVector3<Real>& half)
    {
        return TAlignedBox3(centre - half, centre + half);
    }
    // A box with some volume: every extent above the box tolerance.
    explicit operator bool() const
    {
        // Stricter than !IsEmpty(): a flat or point-sized box is not empty there, yet converts to
        // false here.
        return max.x - min.x > detail::kBoxTolerance && max.y - min.y > detail::kBoxTolerance &&
               max.z - min.z > detail::kBoxTolerance;
    }

    void ComputeVertices(int order, TVector3<Real> corners[8]) const
    {
        // The side table has three rows, so any other order is refused and the corners stay
        // unwritten.
        if (order < 0 || order > 2)
        {
            QNV_ASSERT(false);
            return;
        }
        for (int k = 0; k < 8; ++k)
        {
            const unsigned char* s = detail::kCornerSides3[order][k];
            // Order 1 with k = 5 reads the sides 1, 0, 1 and gives (max.x, min.y, max.z).
            corners[k] = TVector3<Real>(s[0] ? max.x : min.x, s[1] ? max.y : min.y, s[2] ? max.z : min.z);
        }
    }

    // The aligned hull after the affine transform (R | t) of the first three rows of m.
    TAlignedBox3 Transformed(const TMatrix4<Real>& m) const
    {
        const TVector3<Real> c = GetCenter();
        const TVector3<Real> h = GetExtent();
        const TVector3<Real> centre = m.TransformPoint(c);
        // Absolute matrix entries give the furthest reach along each world axis whatever the signs
        // in the rotation. Entries 3, 7 and 11 are left out because the translation already went
        // into the centre. A quarter turn about z takes h = (1, 2, 3) to r = (2, 1, 3).
        const TVector3<Real> r(
            std::fabs(m.m[0]) * h.x + std::fabs(m.m[1]) * h.y + std::fabs(m.m[2]) * h.z,
            std::fabs(m.m[4]) * h.x + std::fabs(m.m[5]) * h.y + std::fabs(m.m[6]) * h.z,
            std::fabs(m.m[8]) * h.x + std::fabs(m.m[9]) * h.y + std::fabs(m.m[10]) * h.z);
        return TAlignedBox3(centre - r, centre + r);
    }
    // Each call takes the hull of the previous hull, so the box can grow: half-extents of 1 in x
    // and y turned by 45 degrees about z become 1.41, and turning back gives 2, not 1.
    TAlignedBox3& Transform(const TMatrix4<Real>& m)
    {
        *this = Transformed(m);
        return *this;
    }
};

template <typename Real> struct TAlignedBox2
{
    TVector2<Real> min;
    TVector2<Real> max;

    constexpr TAlignedBox2() = default;
    constexpr TAlignedBox2(const TVector2<Real>& min_, const TVector2<Real>& max_) : min(min_), max(max_) {}

    static constexpr TAlignedBox2 Empty()
    {
        constexpr Real big = std::numeric_limits<Real>::max();
        return TAlignedBox2(TVector2<Real>(big, big), TVector2<Real>(-big, -big));
    }

    TAlignedBox2& Deflate(const TVector2<Real>& d)
    {
        for (int i = 0; i < 2; ++i)
            detail::DeflateAxis(min[i], max[i], d[i]);
        return *this;
    }
    bool IsEqual(const TAlignedBox2& o) const
    {
        return detail::NearlyEqual(min, o.min) && detail::NearlyEqual(max, o.max);
    }
    static TAlignedBox2 FromCenteredForm(const TVector2<Real>& centre, const TVector2<Real>& half)
    {
        return TAlignedBox2(centre - half, centre + half);
    }

    void ComputeVertices(int order, TVector2<Real> corners[4]) const
    {
        if (order < 0 || order > 2)
        {
            QNV_ASSERT(false);
            return;
        }
        for (int k = 0; k < 4; ++k)
        {
            const unsigned char* s = detail::kCornerSides2[order][k];
            corners[k] = TVector2<Real>(s[0] ? max.x : min.x, s[1] ? max.y : min.y);
        }
    }

    // Squared distance to the box, 0 inside; the nearest box point goes to `closest`.
    Real GetSquaredDistance(const TVector2<Real>& p, TVector2<Real>* closest = nullptr) const
    {
        // Clamping works on a copy and p is not read again, so `closest` may point at the same
        // vector as p.
        TVector2<Real> q = p;
        Real sum = 0;
        for (int i = 0; i < 2; ++i)
        {
            Real& c = i == 0 ? q.x : q.y;
            const Real lo = i == 0 ? min.x : min.y;
            const Real hi = i == 0 ? max.x : max.y;
            // Only an axis on which the point lies outside adds to the sum. For the box [0, 2] x
            // [0, 2] and p = (5, -1) this gives 9 + 1 = 10 with the nearest point (2, 0).
            if (c < lo)
            {
                sum += (lo - c) * (lo - c);
                c = lo;
            }
            else if (c > hi)
            {
                sum += (c - hi) * (c - hi);
                c = hi;
            }
        }
        if (closest)
            *closest = q;
        return sum;
    }
};

// Oriented box: a local point (u, v, w) with |u| <= extent.x ... lies at
// centre + rotation * (u, v, w); the rotation's columns are the box axes.
template <typename Real> struct TBox3
{
    TVector3<Real> centre;
    // Half the edge length along each box axis; must not be negative.
    TVector3<Real> extent;
    // The columns need to be perpendicular unit vectors, since the overlap code uses the transpose
    // as the inverse.
    TMatrix3<Real> rotation = TMatrix3<Real>::Identity();

    // The empty oriented box: centre 0, extent 0, identity rotation.
    constexpr TBox3() = default;
    static constexpr TBox3 Empty() { return TBox3(); }

    TBox3(const TAlignedBox3<Real>& box, const TMatrix3<Real>& rot)
    {
        // An empty aligned box would give negative extents, so the members keep their defaults and
        // rot is ignored.
        if (box.IsEmpty())
            return;
        // The box turns about its own centre, which stays put; FromAlignedBoxTransform moves the
        // centre by the matrix as well.
        centre = box.GetCenter();
        extent = box.GetExtent();
        rotation = rot;
    }

    TBox3(const TVector3<Real>& centre_, const TVector3<Real>& axis0, const TVector3<Real>& axis1,
          const TVector3<Real>& axis2, const TVector3<Real>& extent_)
        : centre(centre_), extent(extent_), rotation(TMatrix3<Real>::FromColumns(axis0, axis1, axis2))
    {
        // Only the sign of the extents is checked; the axes have to arrive orthonormal.
        QNV_ASSERT(extent.GetMin() >= 0);
    }

    // The aligned box placed by (R | t): centre R·c + t, rotation R.
    static TBox3 FromAlignedBoxTransform(const TAlignedBox3<Real>& box, const TMatrix4<Real>& m)
    {
        TBox3 r;
        if (box.IsEmpty())
            return r;
        r.centre = m.TransformPoint(box.GetCenter());
        r.extent = box.GetExtent();
        r.rotation = m.GetRotation();
        QNV_ASSERT(r.extent.GetMin() >= 0);
        return r;
    }

    TVector3<Real> GetAxis(int i) const { return rotation.GetColumn(i); }

    void ComputeVertices(int order, TVector3<Real> corners[8]) const
    {
        if (order < 0 || order > 2)
        {
            QNV_ASSERT(false);
            return;
        }
        // Each axis scaled by its half-extent leads from the centre to a face; adding or
        // subtracting the three steps reaches a corner.
        const TVector3<Real> u = rotation.GetColumn(0) * extent.x;
        const TVector3<Real> v = rotation.GetColumn(1) * extent.y;
        const TVector3<Real> w = rotation.GetColumn(2) * extent.z;
        for (int k = 0; k < 8; ++k)
        {
            const unsigned char* s = detail::kCornerSides3[order][k];
            TVector3<Real> c = s[0] ? centre + u : centre - u;
            c = s[1] ? c + v : c - v;
            corners[k] = s[2] ? c + w : c - w;
        }
    }

    // Applies m after the placement the box already has, hence the rotation of m on the left. The
    // extent is not touched, so scale in m does not reach it.
    TBox3& Transform(const TMatrix4<Real>& m)
    {
        centre = m.TransformPoint(centre);
        rotation = m.GetRotation() * rotation;
        return *this;
    }

    TAlignedBox3<Real> GetAlignedBox() const
    {
        // The rotation is read row by row, one row per world axis. Extent (1, 1, 0) turned by 45
        // degrees about z reaches 0.707 + 0.707 = 1.41 in x and in y.
        const Real* r = rotation.m;
        const TVector3<Real> h(std::fabs(r[0]) * extent.x + std::fabs(r[1]) * extent.y + std::fabs(r[2]) * extent.z,
                               std::fabs(r[3]) * extent.x + std::fabs(r[4]) * extent.y + std::fabs(r[5]) * extent.z,
                               std::fabs(r[6]) * extent.x + std::fabs(r[7]) * extent.y + std::fabs(r[8]) * extent.z);
        return TAlignedBox3<Real>(centre - h, centre + h);
    }

    // Separating-axis test; touching boxes overlap.
    static bool TestOverlap(const TBox3& a, const TBox3& b);

    // Bounds of the common part in A's and in B's local coordinates, each
    // clamped to that box; both empty (and false) when the boxes are apart.
    static bool GetOverlapBounds(const TBox3& a, const TBox3& b, TAlignedBox3<Real>& boundsInA,
                                 TAlignedBox3<Real>& boundsInB);
};

template <typename Real> inline bool TBox3<Real>::TestOverlap(const TBox3& a, const TBox3& b)
{
    // Two axes whose absolute cosine exceeds this count as parallel; double allows a limit closer
    // to 1.
    const Real cutoff = sizeof(Real) == sizeof(float) ? Real(0.999999) : Real(0.999999999999);
    const TVector3<Real> A[3] = {a.rotation.GetColumn(0), a.rotation.GetColumn(1), a.rotation.GetColumn(2)};
    const TVector3<Real> B[3] = {b.rotation.GetColumn(0), b.rotation.GetColumn(1), b.rotation.GetColumn(2)};
    const Real ea[3] = {a.extent.x, a.extent.y, a.extent.z};
    const Real eb[3] = {b.extent.x, b.extent.y, b.extent.z};
    const TVector3<Real> d = b.centre - a.centre;

    // c holds the cosines between A's and B's axes, ac their absolute values and ad the centre
    // offset in A's frame. The later tests reuse them, so the first loop has to finish before
    // those run.
    Real c[3][3], ac[3][3], ad[3];
    bool parallel = false;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            c[i][j] = A[i].Dot(B[j]);
            ac[i][j] = std::fabs(c[i][j]);
            if (ac[i][j] > cutoff)
                parallel = true;
        }
        ad[i] = d.Dot(A[i]);
        // The centre distance along the axis is held against the sum of both projected
        // half-extents. Aligned cubes of extent 1 with centres 2 apart give 2 > 1 + 1, which is
        // false, so this axis does not separate them.
        if (std::fabs(ad[i]) > ea[i] + eb[0] * ac[i][0] + eb[1] * ac[i][1] + eb[2] * ac[i][2])
            return false;
    }
    for (int j = 0; j < 3; ++j)
    {
        const Real bd = d.Dot(B[j]);
        if (std::fabs(bd) > ea[0] * ac[0][j] + ea[1] * ac[1][j] + ea[2] * ac[2][j] + eb[j])
            return false;
    }
    // With a parallel pair the cross-product axes either nearly vanish, where rounding could fake
    // a gap, or repeat face normals already tested, so the six tests above decide.
    if (parallel)
        return true;
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis here is A[i] x B[j]. Expanded in A's frame, its projection needs only
            // numbers already in c and ad. It is not normalised, because both sides scale by the
            // same length.
            const Real lhs = std::fabs(c[i2][j] * ad[i1] - c[i1][j] * ad[i2]);
            const Real rhs = ea[i1] * ac[i2][j] + ea[i2] * ac[i1][j] + eb[j1] * ac[i][j2] + eb[j2] * ac[i][j1];
            if (lhs > rhs)
                return false;
        }
    }
    return true;
}
} // namespace geom

using qnvAlignedBox3 = geom::TAlignedBox3<float>;
using qnvAlignedBox3d = geom::TAlignedBox3<double>;
using qnvAlignedBox2 = geom::TAlignedBox2<double>;
using qnvAlignedBox2f = geom::TAlignedBox2<float>;
using qnvBox3 = geom::TBox3<float>;
using qnvBox3d = geom::TBox3<double>;
} // namespace Ardeval
