/*
 * Builds the nails of a test stock by exact line and solid geometry. A Solid sends one grid line
 * through Intersect for each primitive, merges the resulting spans with Unite, and cuts the holes
 * out of the material with Subtract. FillStock does this for each grid position of the three
 * surfaces and has MakeElement turn both ends of a span into surface elements, while MakeStock
 * first sets up the grid. Span ends are absolute coordinates along the line until MakeElement
 * subtracts the surface's base offset. SameNails and MessageOf serve the comparisons made
 * afterwards.
 */
#pragma once
// Three-direction stocks of exact solids for the milling-to-turning tests:
// every nail holds the exact intersection of its line with the solid (a
// union of cylinders and boxes minus a union of cylinders and boxes), with
// the exact outward normal of the face each end lies on, in the surface's
// frame. Computed in double, independently of the code under test.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include "ScopedSettingSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace millturn
{
using V3 = std::array<double, 3>;

// The kind decides which fields Intersect reads: a box uses only min and max, a sphere only centre
// and radius, a cylinder everything except min and max. The factory functions leave the unused
// fields at their defaults.
struct Primitive
{
    enum Kind
    {
        Cylinder,
        Box,
        Sphere
    };
    Kind kind = Cylinder;
    // Cylinder: axis, a point of the axis, radius, extent along the axis.
    // Sphere: centre and radius.
    int axis = 0;
    V3 centre{0.0, 0.0, 0.0};
    double radius = 0.0;
    double lo = 0.0, hi = 0.0;
    // Box corners.
    V3 min{0.0, 0.0, 0.0}, max{0.0, 0.0, 0.0};
    // Move stamp of the element ends on its faces.
    std::int32_t stamp = 0;

    static Primitive MakeCylinder(int axis, const V3& centre, double radius, double lo, double hi,
                                  std::int32_t stamp = 0)
    {
        Primitive p;
        p.kind = Cylinder;
        p.axis = axis;
        p.centre = centre;
        p.radius = radius;
        p.lo = lo;
        p.hi = hi;
        p.stamp = stamp;
        return p;
    }
    static Primitive MakeSphere(const V3& centre, double radius, std::int32_t stamp = 0)
    {
        Primitive p;
        p.kind = Sphere;
        p.centre = centre;
        p.radius = radius;
        p.stamp = stamp;
        return p;
    }
    static Primitive MakeBox(const V3& min, const V3& max, std::int32_t stamp = 0)
    {
        Primitive p;
        p.kind = Box;
        p.min = min;
        p.max = max;
        p.stamp = stamp;
        return p;
    }
};

// One end of a span: t is the absolute coordinate along the line, the normal is in world axis
// order and points out of the solid, and the stamp comes from the primitive whose face lies there.
struct End
{
    double t = 0.0;
    V3 normal{0.0, 0.0, 0.0};
    std::int32_t stamp = 0;
};
using Span = std::pair<End, End>;
using Spans = std::vector<Span>;

// The primitive along the line q + t e_d.
inline Spans Intersect(const Primitive& p, const V3& q, int d)
{
    // At most one span comes back, since each primitive is convex. The component q[d] is never
    // read, so callers may leave it at any value.
    Spans out;
    V3 lower{0.0, 0.0, 0.0}, upper{0.0, 0.0, 0.0};
    lower[d] = -1.0;
    upper[d] = 1.0;
    if (p.kind == Primitive::Box)
    {
        for (int a = 0; a < 3; ++a)
        {
            // The comparison is strict, so a line lying exactly in a side face misses the box.
            if (a != d && !(q[a] > p.min[a] && q[a] < p.max[a]))
                return out;
        }
        out.push_back({{p.min[d], lower, p.stamp}, {p.max[d], upper, p.stamp}});
        return out;
    }
    if (p.kind == Primitive::Sphere)
    {
        double r2 = 0.0;
        for (int a = 0; a < 3; ++a)
        {
            if (a != d)
                r2 += (q[a] - p.centre[a]) * (q[a] - p.centre[a]);
        }
        // A tangent line counts as a miss, which rules out spans of zero length.
        if (!(r2 < p.radius * p.radius))
            return out;
        const double half = std::sqrt(p.radius * p.radius - r2);
        V3 n0{0.0, 0.0, 0.0}, n1{0.0, 0.0, 0.0};
        for (int a = 0; a < 3; ++a)
        {
            if (a != d)
                n0[a] = n1[a] = (q[a] - p.centre[a]) / p.radius;
        }
        n0[d] = -half / p.radius;
        n1[d] = half / p.radius;
        out.push_back({{p.centre[d] - half, n0, p.stamp}, {p.centre[d] + half, n1, p.stamp}});
        return out;
    }
    // A line parallel to the cylinder's axis meets the flat end faces, so the normals are the
    // plain unit vectors along d.
    if (d == p.axis)
    {
        double r2 = 0.0;
        for (int a = 0; a < 3; ++a)
        {
            if (a != d)
                r2 += (q[a] - p.centre[a]) * (q[a] - p.centre[a]);
        }
        if (r2 < p.radius * p.radius)
            out.push_back({{p.lo, lower, p.stamp}, {p.hi, upper, p.stamp}});
        return out;
    }
    if (!(q[p.axis] > p.lo && q[p.axis] < p.hi))
        return out;
    // The axis indices sum to 3, so this is the remaining one: axis 2 and d 0 give b 1.
    const int b = 3 - p.axis - d;
    const double db = q[b] - p.centre[b];
    if (!(std::fabs(db) < p.radius))
        return out;
    const double half = std::sqrt(p.radius * p.radius - db * db);
    V3 n0{0.0, 0.0, 0.0}, n1{0.0, 0.0, 0.0};
    n0[d] = -half / p.radius;
    n0[b] = db / p.radius;
    n1[d] = half / p.radius;
    n1[b] = db / p.radius;
    out.push_back({{p.centre[d] - half, n0, p.stamp}, {p.centre[d] + half, n1, p.stamp}});
    return out;
}

// Merges overlapping or touching spans into a sorted, disjoint list, the form Subtract relies on.
inline Spans Unite(Spans spans)
{
    // Sorting by start lets the loop compare each span with the last merged one only.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first.t < b.first.t; });
    Spans out;
    for (const Span& s : spans)
    {
        // Touching spans join as well: [0, 4] and [4, 6] become [0, 6] with no inner faces. The
        // end that reaches further brings its own normal and stamp; at equal ends the earlier one
        // stays.
        if (!out.empty() && s.first.t <= out.back().second.t)
        {
            if (s.second.t > out.back().second.t)
                out.back().second = s.second;
        }
        else
            out.push_back(s);
    }
    return out;
}

// Both lists must be sorted and disjoint, because m is trimmed from its start upwards as the holes
// pass. Material [0, 10] with holes [2, 4] and [6, 12] yields [0, 2] and [4, 6].
inline Spans Subtract(const Spans& material, const Spans& holes)
{
    Spans out;
    for (Span m : material)
    {
        bool alive = true;
        for (const Span& h : holes)
        {
            // A hole that merely touches an end of the material cuts nothing and leaves that end's
            // normal and stamp alone.
            if (!alive || h.second.t <= m.first.t || h.first.t >= m.second.t)
                continue;
            if (h.first.t > m.first.t)
            {
                // The hole's outward normal points into the remaining material, so it is negated
                // to point out of it. The new end keeps the hole's stamp.
                End exit = h.first;
                for (double& c : exit.normal)
                    c = -c;
                out.push_back({m.first, exit});
            }
            if (h.second.t < m.second.t)
            {
                End entry = h.second;
                for (double& c : entry.normal)
                    c = -c;
                // What lies behind the hole carries on as m, so that later holes can cut it again.
                m.first = entry;
            }
            else
                alive = false;
        }
        if (alive)
            out.push_back(m);
    }
    return out;
}

// Holes are taken from the union of all material, so the order in which primitives are added does
// not decide what is solid.
struct Solid
{
    std::vector<Primitive> material;
    std::vector<Primitive> holes;

    Spans Along(const V3& q, int d) const
    {
        Spans m, h;
        for (const Primitive& p : material)
        {
            const Spans s = Intersect(p, q, d);
            m.insert(m.end(), s.begin(), s.end());
        }
        for (const Primitive& p : holes)
        {
            const Spans s = Intersect(p, q, d);
            h.insert(h.end(), s.begin(), s.end());
        }
        return Subtract(Unite(m), Unite(h));
    }
};

inline Ardeval::qnvSurfaceElement MakeElement(const End& end, double base, int d)
{
    // The height is relative to the surface's base offset, and the normal is permuted cyclically:
    // for d = 1 the stored order is z, x, y.
    Ardeval::qnvSurfaceElement e;
    e.height = static_cast<float>(end.t - base);
    // The surface's frame: grid axes (d + 1, d + 2), then the nail.
    e.vertexData.normal[0] = static_cast<float>(end.normal[(d + 1) % 3]);
    e.vertexData.normal[1] = static_cast<float>(end.normal[(d + 2) % 3]);
    e.vertexData.normal[2] = static_cast<float>(end.normal[d]);
    e.vertexData.stamp = end.stamp;
    // These values are the same for every element; of the attributes set here only the stamp
    // varies with the primitive. The three flags differ from one another, so a mix-up between them
    // shows in SameNails.
    e.vertexData.deviation = 7;
    e.vertexData.chunkId = 3;
    e.vertexData.flag0 = 1;
    e.vertexData.flag1 = 2;
    e.vertexData.flag2 = 3;
    e.vertexData.auxId = 5;
    return e;
}

// Writes the solid into every nail of the three surfaces.
inline void FillStock(Ardeval::qnvExtFieldWorkpiece& stock, const Solid& solid)
{
    for (int d = 0; d < 3; ++d)
    {
        Ardeval::qnvListSurface& s = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < s.GetCountV(); ++j)
        {
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                V3 q{0.0, 0.0, 0.0};
                // The position is computed in double from the surface's own scaling, and q[d]
                // stays 0 because Intersect ignores it.
                q[u] = static_cast<double>(s.GetScalingU().origin) + i * static_cast<double>(s.GetScalingU().spacing);
                q[v] = static_cast<double>(s.GetScalingV().origin) + j * static_cast<double>(s.GetScalingV().spacing);
                const Spans spans = solid.Along(q, d);
                if (spans.empty())
                {
                    s.ResetNail(i, j);
                    continue;
                }
                Ardeval::qnvSurfaceElementList& nail = *s.GetNailForWrite(i, j);
                // Earlier contents are dropped first, so a stock can be filled again with another
                // solid.
                nail.clear();
                for (const Span& span : spans)
                {
                    // Elements go in as entry and exit pairs in ascending order, so the nail's
                    // size is always even.
                    nail.push_back(MakeElement(span.first, s.GetBaseOffset(), d));
                    nail.push_back(MakeElement(span.second, s.GetBaseOffset(), d));
                }
            }
        }
    }
    stock.MarkAllNailsChanged();
}

// A stock of all three directions over [lo, hi] per axis at the spacing,
// nails at lo + k spacing, holding the solid.
inline std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> MakeStock(const V3& lo, const V3& hi, float spacing,
                                                               const Solid& solid)
{
    auto stock = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    for (int a = 0; a < 3; ++a)
    {
        // The extent is rounded to whole steps: 10 at spacing 0.5 gives 21 nails. If it is no
        // multiple of the spacing, the last nail does not fall on hi; 10.2 also gives 21, ending
        // at 10.
        const int count = static_cast<int>(std::lround((hi[a] - lo[a]) / spacing)) + 1;
        s[a] = ArdevalUtil::qnFieldCoordinateScaling(count, spacing, static_cast<float>(count - 1) * spacing,
                                                     static_cast<float>(lo[a]));
    }
    Ardeval::qnvExtFieldWorkpiece::Box world;
    stock->InitializeWorldFromScaling(s[0], s[1], s[2], world, spacing);
    FillStock(*stock, solid);
    return stock;
}

// A cylinder of the radius about the coordinate axis through the origin.
inline Solid AxisCylinder(int axis, double radius, double lo, double hi)
{
    Solid s;
    s.material.push_back(Primitive::MakeCylinder(axis, {0.0, 0.0, 0.0}, radius, lo, hi));
    return s;
}

inline Solid AxisTube(int axis, double inner, double outer, double lo, double hi)
{
    Solid s = AxisCylinder(axis, outer, lo, hi);
    // The bore overshoots both ends by 1, so it is open throughout and its own end faces never
    // bound the material. With inner 2 and outer 5, a line across through the axis holds [-5, -2]
    // and [2, 5].
    s.holes.push_back(Primitive::MakeCylinder(axis, {0.0, 0.0, 0.0}, inner, lo - 1.0, hi + 1.0));
    return s;
}

// Everything the nails hold, element by element.
inline bool SameNails(const Ardeval::qnvSurfaceElementList& a, const Ardeval::qnvSurfaceElementList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        const Ardeval::qnvVertexData& x = a[k].vertexData;
        const Ardeval::qnvVertexData& y = b[k].vertexData;
        // Heights and normals are compared bit by bit, without tolerance: 0.0 and -0.0 count as
        // different, while identical NaN patterns count as equal.
        if (std::memcmp(&a[k].height, &b[k].height, sizeof(float)) != 0 ||
            std::memcmp(x.normal, y.normal, sizeof x.normal) != 0 || x.deviation != y.deviation ||
            x.stamp != y.stamp || x.chunkId != y.chunkId || x.flag0 != y.flag0 || x.flag1 != y.flag1 ||
            x.flag2 != y.flag2 || x.auxId != y.auxId || a[k].GetUserValue() != b[k].GetUserValue())
            return false;
    }
    return true;
}

// The message of the foundation exception the call throws.
inline std::wstring MessageOf(const std::function<void()>& f)
{
    // Only misc::qnException is turned into text; an exception of another type passes through to
    // the caller. A call that returns normally yields the fixed text at the end.
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return std::wstring(e.GetMessage());
    }
    return L"no exception";
}

using settingstest::ScopedSetting;
} // namespace millturn
