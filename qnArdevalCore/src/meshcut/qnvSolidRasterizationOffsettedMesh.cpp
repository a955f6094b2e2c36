/*
 * Answers which stretches of a nail lie inside a mesh whose triangles are each thickened by an
 * offset. The constructor turns the mesh so that nails run along the third coordinate, builds one
 * solid per triangle and sorts the solids into a grid of bins. A query looks up a single bin,
 * intersects the nail with each triangle listed there and merges the resulting intervals into a
 * union. A triangle's solid consists of two shifted faces, three cylinders along the edges and
 * three balls at the corners, and each shape found can only widen the interval. Colours and
 * weights travel with the interval ends unless the colour tolerance is zero.
 */
#include <qnArdevalCore/meshcut/qnvSolidRasterizationOffsettedMesh.h>

#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
// Rotates the coordinates: plane 0 keeps (x, y, z), plane 1 gives (y, z, x) and plane 2 gives (z,
// x, y). A cyclic order keeps the handedness, so normals from cross products still point to the
// same side.
template <typename T> cadcam::qnTPoint3d<T> InPlane(const cadcam::qnTPoint3d<T>& p, int plane)
{
    const T c[3] = {p.x, p.y, p.z};
    return cadcam::qnTPoint3d<T>(c[plane], c[(plane + 1) % 3], c[(plane + 2) % 3]);
}

// A zero vector comes back as zero instead of being divided by its length; callers use that to
// recognise triangles and edges without extent.
template <typename T> cadcam::qnTPoint3d<T> Unit(const cadcam::qnTPoint3d<T>& v)
{
    const T l = std::sqrt(v.Dot(v));
    return l > T(0) ? v * (T(1) / l) : cadcam::qnTPoint3d<T>(0, 0, 0);
}

// Where the axis' small components stand exactly: multiples of 1e-9.
template <typename T> T Snap(T c)
{
    // For example 2.4e-9 becomes 2e-9 and 4e-10 becomes 0, while components above 1e-6 pass
    // unchanged.
    return std::fabs(c) <= T(1e-6) ? T(std::round(double(c) / 1e-9) * 1e-9) : c;
}
} // namespace

// ---------------------------------------------------------------- intervals

template <typename T> void qnvSolidRasterizationOffsettedMesh<T>::NailIntervalClass::AddNail(const NailClass& in,
                                                                                            T tolerance)
{
    // A working copy, because the new nail grows as it takes in stored ones. Nails that it covers
    // are dropped, overlapping or touching ones lend it their outer ends, and the rest stay; the
    // result is then appended, so the list is not sorted by height.
    NailClass nail = in;
    if (tolerance != T(0))
    {
        // Both ends get the colour and weight of the heavier one. At equal weight the second
        // argument, the new nail's end, wins.
        const auto share = [](typename NailClass::NailVertexClass& a, typename NailClass::NailVertexClass& b)
        {
            if (a.weight > b.weight)
            {
                b.colorId = a.colorId;
                b.weight = a.weight;
            }
            else
            {
                a.colorId = b.colorId;
                a.weight = b.weight;
            }
        };
        // Has to run before the merge below: ends that nearly coincide then agree on a colour,
        // whichever of them survives.
        for (NailClass& stored : nails)
        {
            if (std::fabs(stored.upper.height - nail.upper.height) < tolerance)
                share(stored.upper, nail.upper);
            if (std::fabs(stored.lower.height - nail.lower.height) < tolerance)
                share(stored.lower, nail.lower);
        }
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < nails.size(); ++k)
    {
        const NailClass& stored = nails[k];
        // A stored nail that lies wholly within the new one adds nothing.
        if (stored.upper.height <= nail.upper.height && stored.lower.height >= nail.lower.height)
            continue;
        bool joined = false;
        // The stored nail starts lower and reaches the new one, so its lower end is taken over: 0
        // to 5 and 3 to 8 become 0 to 8. Gaps of up to 1e-6 are bridged.
        if (stored.lower.height < nail.lower.height && nail.lower.height <= stored.upper.height + T(1e-6))
        {
            nail.lower = stored.lower;
            joined = true;
        }
        // The same for the upper end. Both tests hold when the stored nail contains the new one,
        // which then takes on its full length.
        if (stored.upper.height > nail.upper.height && nail.upper.height + T(1e-6) >= stored.lower.height)
        {
            nail.upper = stored.upper;
            joined = true;
        }
        // Kept nails are moved forward in place; kept never passes k, so no unread entry is
        // overwritten. One pass is enough because stored nails lie apart from each other, so
        // growing into one doesn't reach another.
        if (!joined)
            nails[kept++] = stored;
    }
    nails.resize(kept);
    nails.push_back(nail);
}

// ---------------------------------------------------------------- face

template <typename T>
qnvSolidRasterizationOffsettedMesh<T>::TriangleFaceClass::TriangleFaceClass(const Vec3& a, const Vec3& b, const Vec3& c)
    : m_first(a)
{
    const Vec3 p[3] = {a, b, c};
    m_box = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int k = 0; k < 3; ++k)
    {
        m_corners[k] = {p[k].x, p[k].y};
        m_box.minU = std::min(m_box.minU, p[k].x);
        m_box.minV = std::min(m_box.minV, p[k].y);
        m_box.maxU = std::max(m_box.maxU, p[k].x);
        m_box.maxV = std::max(m_box.maxV, p[k].y);
    }
    // With n.z zero the face runs parallel to the nails and has no single height over a point.
    // Triangles of almost no area are ruled out too, as their normal is unreliable.
    const Vec3 n = (b - a).Cross(c - a);
    m_degenerate = n.z == T(0) || n.Dot(n) < T(1e-12);
    if (!m_degenerate)
    {
        // The plane equation solved for the height: a normal of (1, 0, 1) gives a slope of -1 in
        // u, so the face drops by 1 for each unit.
        m_slopeU = -n.x / n.z;
        m_slopeV = -n.y / n.z;
    }
}

// Reports the height of the face's plane at q if q lies inside the projected triangle. On a miss,
// height is left as it was.
template <typename T>
bool qnvSolidRasterizationOffsettedMesh<T>::TriangleFaceClass::IntersectNail(const Vec2& q, T& height) const
{
    if (m_degenerate || !m_box.StrictlyContains(q.u, q.v))
        return false;
    // Each edge tells by its sign on which side q lies. Inside, the signs agree, whether the
    // corners run clockwise or not, so the winding needn't be known. A zero, with q on an edge
    // line, counts for neither side.
    int positive = 0, negative = 0;
    for (int k = 0; k < 3; ++k)
    {
        const Vec2& s = m_corners[k];
        const Vec2& e = m_corners[(k + 1) % 3];
        const T cross = (e.u - s.u) * (q.v - s.v) - (e.v - s.v) * (q.u - s.u);
        positive += cross > T(0);
        negative += cross < T(0);
    }
    if (positive > 0 && negative > 0)
        return false;
    height = m_first.z + m_slopeU * (q.u - m_first.x) + m_slopeV * (q.v - m_first.y);
    return true;
}

// ---------------------------------------------------------------- ball

template <typename T>
qnvSolidRasterizationOffsettedMesh<T>::SphereClass::SphereClass(const Vec3& centre, T radius)
    : m_centre(centre), m_radius(radius), m_radius2(radius * radius),
      m_box{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius}
{
}

// Widens the nail to the ball where it reaches further than what was found before; colour and
// weight are not touched. For radius 5 and a distance of 3 from the centre, h is 4 and the ball
// spans centre - 4 to centre + 4.
template <typename T>
bool qnvSolidRasterizationOffsettedMesh<T>::SphereClass::IntersectNail(const Vec2& q, NailClass& nail) const
{
    if (!m_box.StrictlyContains(q.u, q.v))
        return false;
    const T du = q.u - m_centre.x, dv = q.v - m_centre.y;
    const T d2 = du * du + dv * dv;
    // A nail that merely touches the ball is a miss.
    if (m_radius2 <= d2)
        return false;
    const T h = std::sqrt(m_radius2 - d2);
    if (!nail.upper.found || m_centre.z + h > nail.upper.height)
    {
        nail.upper.height = m_centre.z + h;
        // Not of unit length: the vector from the centre to the hit is as long as the radius. The
        // caller normalises it when it needs the weight.
        nail.upper.normal = Vec3(du, dv, h);
        nail.upper.found = true;
    }
    if (!nail.lower.found || m_centre.z - h < nail.lower.height)
    {
        nail.lower.height = m_centre.z - h;
        nail.lower.normal = Vec3(du, dv, -h);
        nail.lower.found = true;
    }
    return true;
}

// ---------------------------------------------------------------- cylinder

template <typename T>
qnvSolidRasterizationOffsettedMesh<T>::CylinderClass::CylinderClass(const Vec3& a, const Vec3& b, T radius)
    : m_radius(radius), m_radius2(radius * radius)
{
    // The axis is made to start at its lower end, so its z is not negative and the two caps can be
    // told apart as upper and lower.
    m_lower = a.z <= b.z ? a : b;
    const Vec3& upper = a.z <= b.z ? b : a;
    m_axis = upper - m_lower;
    m_axis.Set(Snap(m_axis.x), Snap(m_axis.y), Snap(m_axis.z));
    m_axisLength = std::sqrt(m_axis.Dot(m_axis));
    m_projectedLength = std::sqrt(m_axis.x * m_axis.x + m_axis.y * m_axis.y);
    m_degenerate = m_axisLength == T(0);
    m_unit = Unit(m_axis);
    // An almost upright axis is treated as exactly upright, since the terms below would otherwise
    // divide by a value close to zero.
    if (std::fabs(m_unit.x) < T(1e-6))
        m_unit.x = 0;
    if (std::fabs(m_unit.y) < T(1e-6))
        m_unit.y = 0;
    m_vertical = m_unit.x == T(0) && m_unit.y == T(0);
    if (!m_vertical)
    {
        // For a unit axis q + w2 is 1, so the divisor reduces to q and m_k to 1 / q. An axis at 45
        // degrees has q and w2 of 0.5, which gives 0.25 + 0.25 and a factor of 2.
        const T q = m_unit.x * m_unit.x + m_unit.y * m_unit.y;
        const T w2 = m_unit.z * m_unit.z;
        m_k = T(1) / (q * w2 + (T(1) - w2) * (T(1) - w2));
    }
    m_box = {std::min(m_lower.x, upper.x) - radius, std::min(m_lower.y, upper.y) - radius,
             std::max(m_lower.x, upper.x) + radius, std::max(m_lower.y, upper.y) + radius};
}

// Looks for the upper and the lower end separately, first on the end caps and then on the side
// wall, in coordinates relative to the lower axis end. The nail is changed after both ends are
// known, so a miss leaves it untouched.
template <typename T>
bool qnvSolidRasterizationOffsettedMesh<T>::CylinderClass::IntersectNail(const Vec2& q, NailClass& nail) const
{
    if (m_degenerate || !m_box.StrictlyContains(q.u, q.v))
        return false;
    const T x = q.u - m_lower.x, y = q.v - m_lower.y;
    const Vec3& a = m_unit;
    bool upperHit = false, lowerHit = false;
    T h1 = 0, h0 = 0;
    if (a.z != T(0))
    {
        // The nail is cut with the two planes square to the axis at its ends; a hit counts if it
        // lies within the radius of the axis end. With a horizontal axis the caps run parallel to
        // the nails and this step is skipped.
        h1 = m_axis.z - (a.x * (x - m_axis.x) + a.y * (y - m_axis.y)) / a.z;
        const Vec3 top = Vec3(x, y, h1) - m_axis;
        upperHit = top.Dot(top) <= m_radius2;
        h0 = -(a.x * x + a.y * y) / a.z;
        lowerHit = x * x + y * y + h0 * h0 < m_radius2;
    }
    const auto axial = [&](T h) { return x * a.x + y * a.y + h * a.z; };
    if (!m_vertical)
    {
        // Within the radius of the projected axis segment.
        const T pu = m_axis.x, pv = m_axis.y;
        // The nearest point of the projected axis, with t held to 0..1 so that it stays between
        // the ends. A vertical axis projects to a point and would divide by zero here.
        const T t = std::max(T(0), std::min(T(1), (x * pu + y * pv) / (pu * pu + pv * pv)));
        const T du = x - t * pu, dv = y - t * pv;
        if (du * du + dv * dv > m_radius2)
            return false;
        if (!(upperHit && lowerHit))
        {
            // The side wall gives a quadratic in the height. Here e is the offset of the nail from
            // the axis in projection, scaled by the projected axis length, and G is a quarter of
            // the discriminant; zero or less means that the nail misses or grazes the wall.
            const T e = x * a.y - y * a.x;
            const T G = (a.x * a.x + a.y * a.y) * m_radius2 - e * e;
            if (G <= T(0))
                return false;
            const T H = std::sqrt(G), I = (y * a.y + x * a.x) * a.z;
            if (!upperHit)
            {
                const T side = (I + H) * m_k;
                // The wall formula holds for an endless cylinder, so a hit counts just where its
                // position along the axis lies between the two ends.
                const T s = axial(side);
                if (s >= T(0) && s <= m_axisLength)
                {
                    h1 = side;
                    upperHit = true;
                }
            }
            if (!lowerHit)
            {
                const T side = (I - H) * m_k;
                const T s = axial(side);
                if (s < T(0) || s > m_axisLength)
                    return false;
                h0 = side;
                lowerHit = true;
            }
        }
    }
    else if (!lowerHit)
        return false;
    if (!upperHit)
        return false;
    // The part of the hit's position square to the axis, used as an unnormalised normal.
    const auto radial = [&](T h)
    {
        const Vec3 p(x, y, h);
        return p - a * p.Dot(a);
    };
    if (!nail.upper.found || h1 + m_lower.z > nail.upper.height)
    {
        nail.upper.height = h1 + m_lower.z;
        nail.upper.normal = radial(h1);
        nail.upper.found = true;
    }
    if (!nail.lower.found || h0 + m_lower.z < nail.lower.height)
    {
        nail.lower.height = h0 + m_lower.z;
        nail.lower.normal = radial(h0);
        nail.lower.found = true;
    }
    return true;
}

// ---------------------------------------------------------------- one triangle

template <typename T>
qnvSolidRasterizationOffsettedMesh<T>::TriagnleOffsetedClass::TriagnleOffsetedClass(const Vec3& a, const Vec3& b,
                                                                                    const Vec3& c, T offset,
                                                                                    std::int32_t color)
    : m_a(a), m_offset(offset), m_color(color)
{
    // Ids are later formed as 2 * color and 2 * color + 1, so the range has to start at 0.
    if (color < 0)
        throw misc::qnException(0, L"Don`t use mesh color outside range 0..0x7FFF FFFF");
    const Vec3 cross = (b - a).Cross(c - a);
    // Two directions are kept: m_unitNormal follows the winding and tells the front from the back,
    // while m_offsetVector is turned upwards, so m_upper lies above m_lower for either winding.
    m_unitNormal = Unit(cross);
    m_offsetVector = Unit(cross.z < T(0) ? -cross : cross) * offset;
    // True for triangles parallel to the nails and for those without area, whose normal is zero.
    // Their faces are skipped, and the cylinders and balls alone form the solid.
    m_vertical = m_offsetVector.z == T(0);
    m_upper = TriangleFaceClass(a + m_offsetVector, b + m_offsetVector, c + m_offsetVector);
    m_lower = TriangleFaceClass(a - m_offsetVector, b - m_offsetVector, c - m_offsetVector);
    const Vec3 p[3] = {a, b, c};
    m_box = {std::min({a.x, b.x, c.x}) - offset, std::min({a.y, b.y, c.y}) - offset,
             std::max({a.x, b.x, c.x}) + offset, std::max({a.y, b.y, c.y}) + offset};
    for (int k = 0; k < 3; ++k)
    {
        m_balls[k] = SphereClass(p[k], offset);
        m_cylinders[k] = CylinderClass(p[k], p[(k + 1) % 3], offset);
    }
}

// Picks the id by the side of the triangle on which the end lies: colour 3 gives 6 in front or on
// the plane and 7 behind it. Needs the end's height to be set.
template <typename T>
void qnvSolidRasterizationOffsettedMesh<T>::TriagnleOffsetedClass::SetColor(typename NailClass::NailVertexClass& end,
                                                                           const Vec2& q) const
{
    end.colorId = (Vec3(q.u, q.v, end.height) - m_a).Dot(m_unitNormal) >= T(0) ? 2 * m_color : 2 * m_color + 1;
}

// Finds the interval of the nail inside one thickened triangle. Returns true if both ends were
// found; on false the contents of nail are not to be used.
template <typename T>
bool qnvSolidRasterizationOffsettedMesh<T>::TriagnleOffsetedClass::IntersectNail(const Vec2& q, NailClass& nail,
                                                                                 bool colorsOff) const
{
    if (!m_box.StrictlyContains(q.u, q.v))
        return false;
    // The caller passes the same nail for one triangle after another, so old hits must be wiped
    // before the shapes widen it.
    nail.upper = typename NailClass::NailVertexClass();
    nail.lower = typename NailClass::NailVertexClass();
    nail.upper.height = T(-3e38);
    nail.lower.height = T(3e38);
    nail.upper.colorId = nail.lower.colorId = m_color;
    if (!m_vertical)
    {
        // A face found stays; the edges and vertices reach further where the other is missed.
        T top = 0, bottom = 0;
        if (m_upper.IntersectNail(q, top))
            nail.upper = {top, m_offsetVector, true, m_color, T(1)};
        if (m_lower.IntersectNail(q, bottom))
            nail.lower = {bottom, -m_offsetVector, true, m_color, T(1)};
        // Both faces belong to the surface of the solid, which is convex, so no edge or corner can
        // reach further and the remaining shapes needn't be tried.
        if (nail.upper.found && nail.lower.found)
        {
            if (!colorsOff)
            {
                SetColor(nail.upper, q);
                SetColor(nail.lower, q);
            }
            return true;
        }
    }
    for (const CylinderClass& c : m_cylinders)
        c.IntersectNail(q, nail);
    // The end caps of the cylinders lie within the balls of the same radius, so running the balls
    // as well carries such ends out to the rounded corner.
    for (const SphereClass& s : m_balls)
        s.IntersectNail(q, nail);
    if (!nail.upper.found || !nail.lower.found)
        return false;
    // With colours off, both ends keep the plain colour number, neither doubled nor given a side.
    if (colorsOff)
        return true;
    for (auto* end : {&nail.upper, &nail.lower})
    {
        SetColor(*end, q);
        // An end still on a face keeps its weight of 1. The normal is compared too, because a
        // cylinder or ball that replaces the end leaves the weight as it was.
        if (end->weight == T(1) && end->normal == (end == &nail.upper ? m_offsetVector : -m_offsetVector))
            continue;
        const T l = std::sqrt(end->normal.Dot(end->normal));
        if (l == T(0))
            throw qncadcamException(cadcam::kCantNormalizeNullVector);
        // The weight is the cosine between the end's normal and the triangle's: 1 where the
        // surface faces like the triangle, close to 0 at the side of an edge. AddNail lets the
        // larger weight decide the colour.
        end->weight = std::fabs((end->normal * (T(1) / l)).Dot(m_unitNormal));
    }
    return true;
}

// ---------------------------------------------------------------- the set

template <typename T>
qnvSolidRasterizationOffsettedMesh<T>::qnvSolidRasterizationOffsettedMesh(const cadcam::qnTFractedMesh<T>& spec,
                                                                          int plane, T colorTolerance)
    : m_specification(&spec), m_plane(plane), m_colorTolerance(colorTolerance)
{
    const cadcam::qn3dBoundingBox<T>& box = spec.GetBoundingBox();
    if (!box.IsInitialized())
        throw misc::qnException(0, L"There are empty input mesh and so bbox is uninitialized");
    if (plane < 0 || plane > 2)
        throw misc::qnException(0, L"Uncorrect plane number. Out of range 0..2");
    // Box and corners go through the same rotation, so u, v and heights of later queries are in
    // the turned frame: for plane 1, u is y, v is z and heights are x.
    const Vec3 lo = InPlane(box.min, plane), hi = InPlane(box.max, plane);
    m_box = {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
    const auto& triangles = spec.GetTriangles();
    m_triangles.reserve(triangles.size());
    for (const auto& t : triangles)
        m_triangles.emplace_back(new TriagnleOffsetedClass(InPlane(t.corners[0], plane), InPlane(t.corners[1], plane),
                                                           InPlane(t.corners[2], plane), t.offset, t.tag));
    // Bins about 4.5 nail spacings wide, at least 2 per axis.
    const T width = T(4.5) * spec.GetPrecision();
    // A precision of 0.1 gives a width of 0.45, so an extent of 10 gets 22 bins. The count is held
    // between 2 and 65536, and a precision of zero leads to 2.
    const auto bins = [&](T extent)
    {
        const double n = width > T(0) ? std::floor(double(extent) / double(width)) : 0.0;
        return static_cast<std::int32_t>(std::max(2.0, std::min(n, 65536.0)));
    };
    m_binsU = bins(m_box.maxU - m_box.minU);
    m_binsV = bins(m_box.maxV - m_box.minV);
    const T sizeU = (m_box.maxU - m_box.minU) / T(m_binsU), sizeV = (m_box.maxV - m_box.minV) / T(m_binsV);
    // An axis without extent gets an inverse of 0, which puts each position into bin 0 instead of
    // dividing by zero.
    m_binInverseU = sizeU > T(0) ? T(1) / sizeU : T(0);
    m_binInverseV = sizeV > T(0) ? T(1) / sizeV : T(0);
    m_bins.resize(static_cast<std::size_t>(m_binsU) * static_cast<std::size_t>(m_binsV));
    // A triangle goes to every bin its grown projection's box overlaps.
    for (std::size_t k = 0; k < m_triangles.size(); ++k)
    {
        const Box2& b = m_triangles[k]->GetBox();
        // Gives a first and last bin, clamped to the grid. Rounding up can name bins too many:
        // with size 2 and a box from 3 to 5 it yields 1 to 3, and the overlap test below then
        // drops bin 3, which spans 6 to 8.
        const auto range = [](T lo, T hi, T origin, T inverse, std::int32_t count, std::int32_t& first,
                              std::int32_t& last)
        {
            first = static_cast<std::int32_t>(std::max(0.0, std::floor(double(lo - origin) * inverse)));
            last = static_cast<std::int32_t>(std::min(double(count - 1), std::ceil(double(hi - origin) * inverse)));
        };
        std::int32_t i0, i1, j0, j1;
        range(b.minU, b.maxU, m_box.minU, m_binInverseU, m_binsU, i0, i1);
        range(b.minV, b.maxV, m_box.minV, m_binInverseV, m_binsV, j0, j1);
        for (std::int32_t j = j0; j <= j1; ++j)
            for (std::int32_t i = i0; i <= i1; ++i)
            {
                const T bu0 = m_box.minU + T(i) * sizeU, bv0 = m_box.minV + T(j) * sizeV;
                if (b.maxU > bu0 && b.minU < bu0 + sizeU && b.maxV > bv0 && b.minV < bv0 + sizeV)
                    m_bins[static_cast<std::size_t>(j) * m_binsU + i].push_back(static_cast<std::uint32_t>(k));
            }
    }
}

// Takes u and v in the turned frame and returns a list that may be empty but not null. One bin is
// enough, because a triangle is entered in each bin that its box overlaps.
template <typename T>
misc::qnAutoPointer<typename qnvSolidRasterizationOffsettedMesh<T>::NailIntervalClass>
qnvSolidRasterizationOffsettedMesh<T>::GetNailIntervals(T u, T v) const
{
    misc::qnAutoPointer<NailIntervalClass> result(new NailIntervalClass());
    const double bu = std::floor(double(u - m_box.minU) * m_binInverseU);
    const double bv = std::floor(double(v - m_box.minV) * m_binInverseV);
    // Written as a negated "inside" test so that a NaN position, for which each comparison is
    // false, also returns the empty list. A position on the upper border falls past the last bin
    // and is treated as outside.
    if (!(bu >= 0.0 && bv >= 0.0 && bu < double(m_binsU) && bv < double(m_binsV)))
        return result;
    const Vec2 q{u, v};
    NailClass nail;
    // A tolerance of zero switches off both the side colours and weights here and the sharing of
    // colours in AddNail.
    const bool colorsOff = m_colorTolerance == T(0);
    for (const std::uint32_t k : m_bins[static_cast<std::size_t>(bv) * m_binsU + static_cast<std::size_t>(bu)])
    {
        if (m_triangles[k]->IntersectNail(q, nail, colorsOff))
            result->AddNail(nail, m_colorTolerance);
    }
    return result;
}

// The member bodies stand in this source file, so another number type needs its own line here to
// be linkable.
template class qnvSolidRasterizationOffsettedMesh<float>;
} // namespace Ardeval
