#pragma once
// Closed solids given in closed form, and the cells of a cubic lattice that
// their surfaces cross, for the tests and the benchmark of the cube-triangle
// builder. Each solid answers where an axis-parallel line crosses its
// surface (sorted; the line starts outside, so even crossings enter
// material), its outward unit normal (the gradient of its signed distance)
// at a point, and its volume.
//
// The edge-vertex field computes, once per lattice line, every crossing as
// an edge vertex: position exact (the crossing rounded to float, the other
// two coordinates the line's node coordinates), normal the analytic one,
// in/out flag from the crossing's parity, local id its running number, no
// source. A cell's twelve edge lists refer to these records, so that
// neighbouring cells share them. Two crossings that round to one position
// (next to a lattice node the surface passes within rounding of) count as a
// coincidence: a test fixture must have none.
//
// Header-only: the benchmark compiles it alone.
#include <Brenvik/CubeTopology.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace analyticsurface
{
constexpr double kPi = 3.14159265358979323846;

class Solid
{
public:
    virtual ~Solid() = default;
    // The crossings of the line along `axis` through the point whose other
    // two coordinates are p[(axis + 1) % 3], p[(axis + 2) % 3], ascending.
    virtual void Crossings(int axis, const double (&p)[3], std::vector<double>& t) const = 0;
    virtual void Normal(const double (&p)[3], double (&n)[3]) const = 0;
    virtual double Volume() const = 0;
};

inline void NormaliseVector(double (&v)[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0)
        for (double& x : v)
            x /= l;
}

class Sphere final : public Solid
{
public:
    Sphere(const std::array<double, 3>& centre, double radius) : m_c(centre), m_r(radius) {}

    void Crossings(int axis, const double (&p)[3], std::vector<double>& t) const override
    {
        t.clear();
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const double du = p[u] - m_c[u], dv = p[v] - m_c[v];
        const double s2 = m_r * m_r - du * du - dv * dv;
        if (s2 <= 0.0)
            return;
        const double s = std::sqrt(s2);
        t.push_back(m_c[axis] - s);
        t.push_back(m_c[axis] + s);
    }
    void Normal(const double (&p)[3], double (&n)[3]) const override
    {
        for (int i = 0; i < 3; ++i)
            n[i] = p[i] - m_c[i];
        NormaliseVector(n);
    }
    double Volume() const override { return 4.0 / 3.0 * kPi * m_r * m_r * m_r; }

private:
    std::array<double, 3> m_c;
    double m_r;
};

// A ring about the z axis through the centre: distance R of the tube's
// centre circle, tube radius r < R.
class Torus final : public Solid
{
public:
    Torus(const std::array<double, 3>& centre, double ringRadius, double tubeRadius)
        : m_c(centre), m_big(ringRadius), m_small(tubeRadius)
    {
    }

    void Crossings(int axis, const double (&p)[3], std::vector<double>& t) const override
    {
        t.clear();
        const double q[3] = {p[0] - m_c[0], p[1] - m_c[1], p[2] - m_c[2]};
        if (axis == 2)
        {
            const double rho = std::hypot(q[0], q[1]);
            const double s2 = m_small * m_small - (rho - m_big) * (rho - m_big);
            if (s2 <= 0.0)
                return;
            const double s = std::sqrt(s2);
            t.push_back(m_c[2] - s);
            t.push_back(m_c[2] + s);
            return;
        }
        // Along x or y the tube's height fixes the band R - s <= rho <= R + s.
        const double s2 = m_small * m_small - q[2] * q[2];
        if (s2 <= 0.0)
            return;
        const double s = std::sqrt(s2);
        const double other = axis == 0 ? q[1] : q[0];
        const double outer2 = (m_big + s) * (m_big + s) - other * other;
        if (outer2 <= 0.0)
            return;
        const double outer = std::sqrt(outer2);
        const double inner2 = (m_big - s) * (m_big - s) - other * other;
        t.push_back(m_c[axis] - outer);
        if (inner2 > 0.0)
        {
            const double inner = std::sqrt(inner2);
            t.push_back(m_c[axis] - inner);
            t.push_back(m_c[axis] + inner);
        }
        t.push_back(m_c[axis] + outer);
    }
    void Normal(const double (&p)[3], double (&n)[3]) const override
    {
        const double q[3] = {p[0] - m_c[0], p[1] - m_c[1], p[2] - m_c[2]};
        const double rho = std::hypot(q[0], q[1]);
        const double radial = rho - m_big;
        n[0] = rho > 0.0 ? radial * q[0] / rho : 0.0;
        n[1] = rho > 0.0 ? radial * q[1] / rho : 0.0;
        n[2] = q[2];
        NormaliseVector(n);
    }
    double Volume() const override { return 2.0 * kPi * kPi * m_big * m_small * m_small; }

private:
    std::array<double, 3> m_c;
    double m_big;
    double m_small;
};

// An oriented box: centre, half extents along its axes, turned about z.
struct Box
{
    std::array<double, 3> centre;
    std::array<double, 3> half;
    double angle = 0.0;

    // Axis j of the box in world coordinates.
    std::array<double, 3> Axis(int j) const
    {
        const double c = std::cos(angle), s = std::sin(angle);
        if (j == 0)
            return {c, s, 0.0};
        if (j == 1)
            return {-s, c, 0.0};
        return {0.0, 0.0, 1.0};
    }
    std::array<double, 3> Local(const double (&p)[3]) const
    {
        std::array<double, 3> l{};
        for (int j = 0; j < 3; ++j)
        {
            const std::array<double, 3> a = Axis(j);
            l[j] = (p[0] - centre[0]) * a[0] + (p[1] - centre[1]) * a[1] + (p[2] - centre[2]) * a[2];
        }
        return l;
    }
    // The parameter interval of the line base + t e_axis inside the box.
    bool Clip(int axis, const double (&base)[3], double& t0, double& t1) const
    {
        t0 = -1e300;
        t1 = 1e300;
        const std::array<double, 3> l = Local(base);
        for (int j = 0; j < 3; ++j)
        {
            const double q = Axis(j)[axis];
            if (std::fabs(q) < 1e-15)
            {
                if (std::fabs(l[j]) > half[j])
                    return false;
                continue;
            }
            double a = (-half[j] - l[j]) / q, b = (half[j] - l[j]) / q;
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        return t0 < t1;
    }
    // Signed distance and its gradient.
    double Distance(const double (&p)[3], double (&n)[3]) const
    {
        const std::array<double, 3> l = Local(p);
        double q[3], outside[3], len2 = 0.0;
        int maxAxis = 0;
        for (int j = 0; j < 3; ++j)
        {
            q[j] = std::fabs(l[j]) - half[j];
            outside[j] = std::max(q[j], 0.0) * (l[j] < 0.0 ? -1.0 : 1.0);
            len2 += std::max(q[j], 0.0) * std::max(q[j], 0.0);
            if (q[j] > q[maxAxis])
                maxAxis = j;
        }
        double local[3] = {0.0, 0.0, 0.0};
        double d;
        if (len2 > 0.0)
        {
            d = std::sqrt(len2);
            for (int j = 0; j < 3; ++j)
                local[j] = outside[j] / d;
        }
        else
        {
            d = q[maxAxis];
            local[maxAxis] = l[maxAxis] < 0.0 ? -1.0 : 1.0;
        }
        for (int i = 0; i < 3; ++i)
            n[i] = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            const std::array<double, 3> a = Axis(j);
            for (int i = 0; i < 3; ++i)
                n[i] += local[j] * a[i];
        }
        return d;
    }
    double Volume() const { return 8.0 * half[0] * half[1] * half[2]; }
};

// The union of two boxes turned about z (their z faces stay horizontal).
class BoxUnion final : public Solid
{
public:
    BoxUnion(const Box& a, const Box& b) : m_a(a), m_b(b) {}

    void Crossings(int axis, const double (&p)[3], std::vector<double>& t) const override
    {
        t.clear();
        double a0, a1, b0, b1;
        const bool ha = m_a.Clip(axis, p, a0, a1), hb = m_b.Clip(axis, p, b0, b1);
        const double base = p[axis];
        if (ha && hb && a0 <= b1 && b0 <= a1)
        {
            t.push_back(base + std::min(a0, b0));
            t.push_back(base + std::max(a1, b1));
            return;
        }
        if (ha && hb && b0 < a0)
        {
            std::swap(a0, b0);
            std::swap(a1, b1);
        }
        if (ha || hb)
        {
            const double s0 = ha ? a0 : b0, s1 = ha ? a1 : b1;
            t.push_back(base + s0);
            t.push_back(base + s1);
        }
        if (ha && hb)
        {
            t.push_back(base + b0);
            t.push_back(base + b1);
        }
    }
    void Normal(const double (&p)[3], double (&n)[3]) const override
    {
        double na[3], nb[3];
        const double da = m_a.Distance(p, na), db = m_b.Distance(p, nb);
        for (int i = 0; i < 3; ++i)
            n[i] = da <= db ? na[i] : nb[i];
    }
    double Volume() const override
    {
        return m_a.Volume() + m_b.Volume() - IntersectionVolume();
    }

    const Box& First() const { return m_a; }
    const Box& Second() const { return m_b; }

private:
    // The footprints' common polygon (one rectangle clipped by the other's
    // four sides) times the common height.
    double IntersectionVolume() const
    {
        const double z0 = std::max(m_a.centre[2] - m_a.half[2], m_b.centre[2] - m_b.half[2]);
        const double z1 = std::min(m_a.centre[2] + m_a.half[2], m_b.centre[2] + m_b.half[2]);
        if (z1 <= z0)
            return 0.0;
        std::vector<std::array<double, 2>> polygon = Footprint(m_a);
        for (int side = 0; side < 4; ++side)
        {
            const int j = side % 2;
            const double sign = side < 2 ? 1.0 : -1.0;
            const std::array<double, 3> a = m_b.Axis(j);
            // Keep sign * ((x - c) . a) <= half.
            const auto value = [&](const std::array<double, 2>& x)
            { return sign * ((x[0] - m_b.centre[0]) * a[0] + (x[1] - m_b.centre[1]) * a[1]) - m_b.half[j]; };
            std::vector<std::array<double, 2>> clipped;
            for (std::size_t k = 0; k < polygon.size(); ++k)
            {
                const std::array<double, 2>& p = polygon[k];
                const std::array<double, 2>& q = polygon[(k + 1) % polygon.size()];
                const double vp = value(p), vq = value(q);
                if (vp <= 0.0)
                    clipped.push_back(p);
                if ((vp < 0.0 && vq > 0.0) || (vp > 0.0 && vq < 0.0))
                {
                    const double f = vp / (vp - vq);
                    clipped.push_back({p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1])});
                }
            }
            polygon.swap(clipped);
        }
        double area = 0.0;
        for (std::size_t k = 0; k < polygon.size(); ++k)
        {
            const std::array<double, 2>& p = polygon[k];
            const std::array<double, 2>& q = polygon[(k + 1) % polygon.size()];
            area += p[0] * q[1] - q[0] * p[1];
        }
        return std::fabs(area) / 2.0 * (z1 - z0);
    }
    static std::vector<std::array<double, 2>> Footprint(const Box& b)
    {
        const std::array<double, 3> x = b.Axis(0), y = b.Axis(1);
        std::vector<std::array<double, 2>> corners;
        const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& s : signs)
            corners.push_back({b.centre[0] + s[0] * b.half[0] * x[0] + s[1] * b.half[1] * y[0],
                               b.centre[1] + s[0] * b.half[0] * x[1] + s[1] * b.half[1] * y[1]});
        return corners;
    }

    Box m_a;
    Box m_b;
};

// A cubic lattice: node i of axis d at origin[d] + i spacing.
struct Lattice
{
    std::array<double, 3> origin;
    double spacing;
    std::array<int, 3> nodes;

    double NodeD(int axis, int i) const { return origin[axis] + double(i) * spacing; }
    float Node(int axis, int i) const { return static_cast<float>(NodeD(axis, i)); }
};

// The edge vertices of a solid on a lattice, line by line.
class EdgeVertexField
{
public:
    EdgeVertexField(const Solid& solid, const Lattice& lattice) : m_lattice(lattice)
    {
        std::vector<double> t;
        for (int d = 0; d < 3; ++d)
        {
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            const int nu = lattice.nodes[u], nv = lattice.nodes[v];
            m_lineStart[d].assign(static_cast<std::size_t>(nu) * nv + 1, 0u);
            for (int b = 0; b < nv; ++b)
                for (int a = 0; a < nu; ++a)
                {
                    m_lineStart[d][static_cast<std::size_t>(a) + static_cast<std::size_t>(b) * nu] =
                        static_cast<std::uint32_t>(m_points.size());
                    double p[3];
                    p[u] = lattice.NodeD(u, a);
                    p[v] = lattice.NodeD(v, b);
                    p[d] = 0.0;
                    solid.Crossings(d, p, t);
                    for (std::size_t c = 0; c < t.size(); ++c)
                    {
                        const double k = std::floor((t[c] - lattice.origin[d]) / lattice.spacing);
                        if (k < 0.0 || k >= double(lattice.nodes[d] - 1))
                            continue;
                        Ardeval::qnvNailPoint point;
                        const float along = static_cast<float>(t[c]);
                        const int cell = static_cast<int>(k);
                        point.position[u] = lattice.Node(u, a);
                        point.position[v] = lattice.Node(v, b);
                        point.position[d] = along;
                        double at[3];
                        at[u] = p[u];
                        at[v] = p[v];
                        at[d] = t[c];
                        double n[3];
                        solid.Normal(at, n);
                        for (int i = 0; i < 3; ++i)
                            point.normal[i] = static_cast<float>(n[i]);
                        point.entry = c % 2 == 0 ? 1u : 0u;
                        point.cell = cell;
                        point.index = m_points.size();
                        point.key = 4u * m_points.size() + std::uint64_t(d);
                        m_points.push_back(point);
                    }
                }
            m_lineStart[d].back() = static_cast<std::uint32_t>(m_points.size());
        }
        // Vertices of one position would make the triangles between them vanish.
        std::vector<std::array<float, 3>> positions;
        positions.reserve(m_points.size());
        for (const Ardeval::qnvNailPoint& q : m_points)
            positions.push_back({q.position[0], q.position[1], q.position[2]});
        std::sort(positions.begin(), positions.end());
        for (std::size_t k = 1; k < positions.size(); ++k)
            m_coincidences += positions[k] == positions[k - 1] ? 1u : 0u;
    }
    EdgeVertexField(const EdgeVertexField&) = delete;
    EdgeVertexField& operator=(const EdgeVertexField&) = delete;

    std::size_t Coincidences() const { return m_coincidences; }
    std::size_t VertexCount() const { return m_points.size(); }
    const Lattice& GetLattice() const { return m_lattice; }

    // The cells next to any edge vertex, as x + (y + z ny) nx, ascending.
    std::vector<std::uint64_t> CrossedCells() const
    {
        std::vector<std::uint64_t> cells;
        const std::array<int, 3>& n = m_lattice.nodes;
        for (int d = 0; d < 3; ++d)
        {
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            for (int b = 0; b < n[v]; ++b)
                for (int a = 0; a < n[u]; ++a)
                {
                    const std::size_t line = static_cast<std::size_t>(a) + static_cast<std::size_t>(b) * n[u];
                    for (std::uint32_t q = m_lineStart[d][line]; q < m_lineStart[d][line + 1]; ++q)
                        for (int da = -1; da <= 0; ++da)
                            for (int db = -1; db <= 0; ++db)
                            {
                                int c[3];
                                c[d] = m_points[q].cell;
                                c[u] = a + da;
                                c[v] = b + db;
                                if (c[u] < 0 || c[v] < 0 || c[u] >= n[u] - 1 || c[v] >= n[v] - 1)
                                    continue;
                                cells.push_back(CellIndex(c[0], c[1], c[2]));
                            }
                }
        }
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        return cells;
    }
    std::uint64_t CellIndex(int i, int j, int k) const
    {
        const std::array<int, 3>& n = m_lattice.nodes;
        return static_cast<std::uint64_t>(i) +
               (static_cast<std::uint64_t>(j) + static_cast<std::uint64_t>(k) * (n[1] - 1)) * (n[0] - 1);
    }
    std::array<int, 3> CellOf(std::uint64_t index) const
    {
        const std::array<int, 3>& n = m_lattice.nodes;
        const std::uint64_t nx = static_cast<std::uint64_t>(n[0] - 1), ny = static_cast<std::uint64_t>(n[1] - 1);
        return {static_cast<int>(index % nx), static_cast<int>(index / nx % ny), static_cast<int>(index / nx / ny)};
    }

    Brenvik::CellBox Box(int i, int j, int k) const
    {
        Brenvik::CellBox box;
        const int c[3] = {i, j, k};
        for (int a = 0; a < 3; ++a)
        {
            box.min[a] = m_lattice.Node(a, c[a]);
            box.max[a] = m_lattice.Node(a, c[a] + 1);
        }
        return box;
    }

    // The twelve edge lists of cell (i, j, k), by the cube's edge numbering.
    void Lists(int i, int j, int k, Brenvik::EdgeVertexLists& lists) const
    {
        // Per cube edge: the line's axis, its node offsets from the cell's
        // first node on the two other axes, in the line's (u, v) order.
        static const int kEdgeLines[12][3] = {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}, {0, 0, 0}, {0, 1, 0},
                                              {0, 1, 1}, {0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
        const int c[3] = {i, j, k};
        for (int e = 0; e < 12; ++e)
        {
            const int d = kEdgeLines[e][0];
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            const int a = c[u] + kEdgeLines[e][1], b = c[v] + kEdgeLines[e][2];
            std::vector<Ardeval::qnEdgeVertexConstRef>& list = lists[e];
            list.clear();
            const std::size_t line =
                static_cast<std::size_t>(a) + static_cast<std::size_t>(b) * m_lattice.nodes[u];
            for (std::uint32_t q = m_lineStart[d][line]; q < m_lineStart[d][line + 1]; ++q)
                if (m_points[q].cell == c[d])
                    list.emplace_back(&m_points[q], e);
        }
    }

private:
    Lattice m_lattice;
    std::vector<Ardeval::qnvNailPoint> m_points;
    std::vector<std::uint32_t> m_lineStart[3];
    std::size_t m_coincidences = 0;
};
} // namespace analyticsurface
