#pragma once
// Independent checks of stock surface meshes for the tests: the enclosed
// volume (divergence theorem) and area in double, the directed-edge
// closedness after welding and splitting at T-vertices, the Z nails' material
// by the trapezoid rule with its bound, and the binary STL file read back.
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace stocksurfacetest
{
using P = cadcam::qnTPoint3d<float>;
using FloatMesh = cadcam::qnTMesh<float>;

inline double Volume(const cadcam::qnContainerMeshF& mesh)
{
    double v = 0.0;
    for (const auto& t : mesh.GetTriangles())
    {
        const P a = mesh.GetPoint(t.indices[0]), b = mesh.GetPoint(t.indices[1]), c = mesh.GetPoint(t.indices[2]);
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
              double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}

inline double Area(const cadcam::qnContainerMeshF& mesh)
{
    double area = 0.0;
    for (const auto& t : mesh.GetTriangles())
    {
        const P a = mesh.GetPoint(t.indices[0]), b = mesh.GetPoint(t.indices[1]), c = mesh.GetPoint(t.indices[2]);
        const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double w[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return area;
}

// Directed edges without exactly one opposite, after welding the vertices
// within `weld` and splitting every edge at the vertices that lie closer
// than `split` to it (the T-vertices of the zero-area slivers the cube
// triangulation leaves, and of neighbouring cubes of different sizes).
// The first unmatched edges are listed in `listed`.
struct EdgeCheck
{
    int unmatched = 0;
    int slivers = 0;
    std::vector<std::string> listed;
    // Unmatched edges used as often as their opposite, more than once each
    // way: two closed sheets meeting along that edge. Their midpoints, once
    // per pair; the other unmatched edges are cracks.
    std::vector<std::array<double, 3>> pinches;
    int cracks = 0;
};

// Where p falls along the edge a - b (0 at a, 1 at b).
inline double Along(const double* a, const double* b, const double* p)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) /
           (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// p lies closer than `split` to the edge a - b and farther than `split`
// along it from both ends.
inline bool Splits(const double* a, const double* b, const double* p, double split)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double s = Along(a, b, p);
    if (!(s > 0.0 && s < 1.0 && s * s * l2 > split * split && (1.0 - s) * (1.0 - s) * l2 > split * split))
        return false;
    const double e[3] = {a[0] + s * d[0] - p[0], a[1] + s * d[1] - p[1], a[2] + s * d[2] - p[2]};
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2] < split * split;
}

inline EdgeCheck CheckEdges(const cadcam::qnContainerMeshF& mesh, double weld, double split)
{
    struct V
    {
        double p[3];
    };
    std::vector<V> vertices;
    std::vector<std::uint32_t> id(mesh.GetPoints().size());
    const double cell = 0.5;
    using Cell = std::tuple<long, long, long>;
    std::map<Cell, std::vector<std::uint32_t>> grid;
    const auto cellOf = [cell](const double* p)
    { return Cell(long(std::floor(p[0] / cell)), long(std::floor(p[1] / cell)), long(std::floor(p[2] / cell))); };
    for (std::size_t i = 0; i < id.size(); ++i)
    {
        const P q = mesh.GetPoint(i);
        const V v{{q.x, q.y, q.z}};
        std::uint32_t found = std::uint32_t(vertices.size());
        const Cell c = cellOf(v.p);
        for (long dx = -1; dx <= 1 && found == vertices.size(); ++dx)
            for (long dy = -1; dy <= 1 && found == vertices.size(); ++dy)
                for (long dz = -1; dz <= 1 && found == vertices.size(); ++dz)
                {
                    const auto it = grid.find(Cell(std::get<0>(c) + dx, std::get<1>(c) + dy, std::get<2>(c) + dz));
                    if (it == grid.end())
                        continue;
                    for (const std::uint32_t w : it->second)
                        if (std::fabs(vertices[w].p[0] - v.p[0]) <= weld &&
                            std::fabs(vertices[w].p[1] - v.p[1]) <= weld && std::fabs(vertices[w].p[2] - v.p[2]) <= weld)
                        {
                            found = w;
                            break;
                        }
                }
        if (found == vertices.size())
        {
            vertices.push_back(v);
            grid[c].push_back(found);
        }
        id[i] = found;
    }
    EdgeCheck check;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    std::vector<std::pair<double, std::uint32_t>> on;
    for (const auto& t : mesh.GetTriangles())
    {
        // A triangle of zero area adds nothing to the surface; nor does one
        // whose own corner would split its opposite edge: at the splitting
        // scale it is flat, and its two other edges stand for that one. A
        // thin triangle between distinct corners is kept: its short edge is
        // matched like any other.
        const double* c[3] = {vertices[id[t.indices[0]]].p, vertices[id[t.indices[1]]].p, vertices[id[t.indices[2]]].p};
        const double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const double w[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        bool flat = n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0;
        for (int k = 0; k < 3 && !flat; ++k)
            flat = Splits(c[k], c[(k + 1) % 3], c[(k + 2) % 3], split);
        if (flat)
        {
            ++check.slivers;
            continue;
        }
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t a = id[t.indices[k]], b = id[t.indices[(k + 1) % 3]];
            if (a == b)
                continue;
            const double* pa = vertices[a].p;
            const double* pb = vertices[b].p;
            on.assign(1, {0.0, a});
            double lo[3], hi[3];
            for (int q = 0; q < 3; ++q)
            {
                lo[q] = std::min(pa[q], pb[q]) - split;
                hi[q] = std::max(pa[q], pb[q]) + split;
            }
            const Cell c0 = cellOf(lo), c1 = cellOf(hi);
            for (long x = std::get<0>(c0); x <= std::get<0>(c1); ++x)
                for (long y = std::get<1>(c0); y <= std::get<1>(c1); ++y)
                    for (long z = std::get<2>(c0); z <= std::get<2>(c1); ++z)
                    {
                        const auto it = grid.find(Cell(x, y, z));
                        if (it == grid.end())
                            continue;
                        for (const std::uint32_t w : it->second)
                        {
                            if (w == a || w == b)
                                continue;
                            if (Splits(pa, pb, vertices[w].p, split))
                                on.emplace_back(Along(pa, pb, vertices[w].p), w);
                        }
                    }
            on.emplace_back(1.0, b);
            std::sort(on.begin(), on.end());
            for (std::size_t q = 0; q + 1 < on.size(); ++q)
                ++directed[{on[q].second, on[q + 1].second}];
        }
    }
    for (const auto& e : directed)
    {
        const auto opposite = directed.find({e.first.second, e.first.first});
        if (e.second == 1 && opposite != directed.end() && opposite->second == 1)
            continue;
        if (opposite != directed.end() && opposite->second == e.second)
        {
            if (e.first.first < e.first.second)
            {
                const double* p = vertices[e.first.first].p;
                const double* q = vertices[e.first.second].p;
                check.pinches.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
            }
        }
        else
            ++check.cracks;
        if (++check.unmatched <= 5)
        {
            const double* p = vertices[e.first.first].p;
            const double* q = vertices[e.first.second].p;
            std::ostringstream text;
            text << "(" << p[0] << ", " << p[1] << ", " << p[2] << ") - (" << q[0] << ", " << q[1] << ", " << q[2]
                 << ") used " << e.second << ", opposite "
                 << (opposite == directed.end() ? 0 : opposite->second);
            check.listed.push_back(text.str());
        }
    }
    return check;
}

// Closed and consistently oriented: every directed edge has exactly one
// opposite once the vertices are welded within 1e-6 and the edges split at
// vertices as close to them (float rounding: the T-vertices the repair cuts
// in, the corners of the collinear triangles the handlers drop). A coarser
// split breaks the check itself where the x, y and z nails end a few
// micrometres apart near one grid corner: it cuts the edges of the thin but
// real triangles between those ends. Its count is recorded beside.
constexpr double kWeld = 1e-6;
constexpr double kRoundingSplit = 1e-6;

inline void ExpectClosed(const cadcam::qnContainerMeshF& mesh, const std::string& name, double coarseSplit)
{
    const EdgeCheck check = CheckEdges(mesh, kWeld, kRoundingSplit);
    ::testing::Test::RecordProperty(name + " unmatched edges", check.unmatched);
    ::testing::Test::RecordProperty(name + " slivers", check.slivers);
    ::testing::Test::RecordProperty(name + " unmatched edges at the coarse split",
                                    CheckEdges(mesh, kWeld, coarseSplit).unmatched);
    EXPECT_EQ(check.unmatched, 0) << name;
    for (const std::string& edge : check.listed)
        ADD_FAILURE() << name << ": unmatched edge " << edge;
}

// The decimator's output may keep a few holes where it refused a
// non-manifold collapse: counted, listed, and below one in a hundred of
// the triangles.
inline void ExpectNearlyClosed(const cadcam::qnContainerMeshF& mesh, const std::string& name)
{
    const EdgeCheck check = CheckEdges(mesh, kWeld, kRoundingSplit);
    ::testing::Test::RecordProperty(name + " unmatched edges", check.unmatched);
    ::testing::Test::RecordProperty(name + " triangles", int(mesh.GetTriangles().size()));
    for (std::size_t e = 0; e < check.listed.size(); ++e)
        ::testing::Test::RecordProperty(name + " unmatched " + std::to_string(e), check.listed[e]);
    EXPECT_LT(double(check.unmatched), 0.01 * double(mesh.GetTriangles().size())) << name;
}

// The Z nails' material by the trapezoid rule over the nail grid, and the
// bound of that rule: the sum over cells of the area times the spread of the
// four corner lengths.
struct NailVolume
{
    double volume = 0.0;
    double bound = 0.0;
};

inline NailVolume ZNailVolume(const Ardeval::qnvListSurface& z)
{
    const auto length = [&z](int i, int j)
    {
        double l = 0.0;
        if (const Ardeval::qnvSurfaceElementList* nail = z.GetNail(i, j))
            for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                l += double((*nail)[k + 1].height) - double((*nail)[k].height);
        return l;
    };
    const double area = double(z.GetScalingU().spacing) * double(z.GetScalingV().spacing);
    NailVolume result;
    for (int j = 0; j + 1 < z.GetCountV(); ++j)
        for (int i = 0; i + 1 < z.GetCountU(); ++i)
        {
            const double l[4] = {length(i, j), length(i + 1, j), length(i + 1, j + 1), length(i, j + 1)};
            result.volume += area * (l[0] + l[1] + l[2] + l[3]) / 4.0;
            result.bound += area * (std::max(std::max(l[0], l[1]), std::max(l[2], l[3])) -
                                    std::min(std::min(l[0], l[1]), std::min(l[2], l[3])));
        }
    return result;
}

inline std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

inline FloatMesh ReadSTL(const std::string& path)
{
    FloatMesh read(measures::qnUnitsFactory::Units(1));
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(std::wstring(path.begin(), path.end()))), read, color,
                                true, true);
    return read;
}

// The file's count at byte 80 against its size, and its header text.
inline void ExpectWellFormedSTL(const std::string& path)
{
    const std::vector<char> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 84u);
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(std::size_t(count), (bytes.size() - 84) / 50);
    EXPECT_EQ((bytes.size() - 84) % 50, 0u);
    EXPECT_EQ(std::string(bytes.data(), std::strlen("QNVelmor_actual_stock")), "QNVelmor_actual_stock");
}

inline std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

} // namespace stocksurfacetest

namespace stocksurfacetest
{
// Point-in-mesh by the parity of the triangles above a point along +z,
// triangles bucketed by their xy boxes.
class VerticalParity
{
public:
    VerticalParity(const cadcam::qnContainerMeshF& mesh, double cell) : m_mesh(mesh), m_cell(cell)
    {
        for (std::uint32_t t = 0; t < mesh.GetTriangles().size(); ++t)
        {
            const auto& tri = mesh.GetTriangles()[t];
            double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
            for (const std::uint32_t i : tri.indices)
            {
                const P p = mesh.GetPoint(i);
                lo[0] = std::min(lo[0], double(p.x));
                lo[1] = std::min(lo[1], double(p.y));
                hi[0] = std::max(hi[0], double(p.x));
                hi[1] = std::max(hi[1], double(p.y));
            }
            for (long x = Index(lo[0]); x <= Index(hi[0]); ++x)
                for (long y = Index(lo[1]); y <= Index(hi[1]); ++y)
                    m_buckets[{x, y}].push_back(t);
        }
    }

    bool Inside(double x, double y, double z) const
    {
        const auto it = m_buckets.find({Index(x), Index(y)});
        if (it == m_buckets.end())
            return false;
        int crossings = 0;
        for (const std::uint32_t t : it->second)
        {
            const auto& tri = m_mesh.GetTriangles()[t];
            const P a = m_mesh.GetPoint(tri.indices[0]), b = m_mesh.GetPoint(tri.indices[1]),
                    c = m_mesh.GetPoint(tri.indices[2]);
            // Barycentric coordinates of (x, y) in the projected triangle.
            const double d = (double(b.y) - c.y) * (double(a.x) - c.x) + (double(c.x) - b.x) * (double(a.y) - c.y);
            if (d == 0.0)
                continue;
            const double u = ((double(b.y) - c.y) * (x - c.x) + (double(c.x) - b.x) * (y - c.y)) / d;
            const double v = ((double(c.y) - a.y) * (x - c.x) + (double(a.x) - c.x) * (y - c.y)) / d;
            const double w = 1.0 - u - v;
            if (u < 0.0 || v < 0.0 || w < 0.0)
                continue;
            if (u * a.z + v * b.z + w * c.z > z)
                ++crossings;
        }
        return crossings % 2 == 1;
    }

private:
    long Index(double v) const { return long(std::floor(v / m_cell)); }

    const cadcam::qnContainerMeshF& m_mesh;
    double m_cell;
    std::map<std::pair<long, long>, std::vector<std::uint32_t>> m_buckets;
};

// Material at a point by the nearest Z nail, when every nail within `reach`
// in x and y agrees and no element lies within `reach` of z; else unknown.
enum class NailSide
{
    Outside,
    Inside,
    Unknown
};

inline NailSide SideByNails(const Ardeval::qnvListSurface& z, double x, double y, double h, double reach)
{
    const auto& su = z.GetScalingU();
    const auto& sv = z.GetScalingV();
    const int i0 = int(std::floor((x - reach - su.origin) / su.spacing)), i1 = int(std::ceil((x + reach - su.origin) / su.spacing));
    const int j0 = int(std::floor((y - reach - sv.origin) / sv.spacing)), j1 = int(std::ceil((y + reach - sv.origin) / sv.spacing));
    int side = -1;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
        {
            bool inside = false;
            if (i >= 0 && j >= 0 && i < z.GetCountU() && j < z.GetCountV())
                if (const Ardeval::qnvSurfaceElementList* nail = z.GetNail(i, j))
                    for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                    {
                        const double lo = (*nail)[k].height + z.GetBaseOffset(),
                                     hi = (*nail)[k + 1].height + z.GetBaseOffset();
                        if (std::fabs(lo - h) < reach || std::fabs(hi - h) < reach)
                            return NailSide::Unknown;
                        inside = inside || (lo < h && h < hi);
                    }
            if (side != -1 && side != int(inside))
                return NailSide::Unknown;
            side = int(inside);
        }
    return side == 1 ? NailSide::Inside : NailSide::Outside;
}
} // namespace stocksurfacetest
