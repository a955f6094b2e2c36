#pragma once
// Stocks and independent checks for the tests of the 3-axis stock's
// adaptive surfaces: box stocks of a given nail grid with the engine's
// visualiser, nail heights cut by the lower envelope of ball and flat tools
// swept along straight moves (sampled, written straight into the nails),
// and a mesh checker that knows nothing of the triangulator: it welds by
// position, splits edges at the vertices lying on them, and reports open
// edges, the signed volume, the prism volume down to 0, the largest and mean
// vertical distance of the top from the nails, and stray vertices.
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace roamtest
{
using Ardeval::qnvFieldWorkpiece;
using P = cadcam::qnTPoint3d<float>;

// A box of nx x ny nails at the spacing, `top` high, with a visualiser.
inline std::unique_ptr<qnvFieldWorkpiece> BoxStock(int nx, int ny, float spacing, float top)
{
    auto stock = std::make_unique<qnvFieldWorkpiece>();
    const P hi(float(nx - 1) * spacing, float(ny - 1) * spacing, top);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), hi), 0.0f, qnvFieldWorkpiece::Box(), spacing,
                                  qnvFieldWorkpiece::Box());
    EXPECT_EQ(nx, stock->GetNailCountX());
    EXPECT_EQ(ny, stock->GetNailCountY());
    stock->SetEngineSharedData(
        misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
    stock->ResetTriangulator();
    for (Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
        e.height = top;
    return stock;
}

inline float Spacing(const qnvFieldWorkpiece& stock, int axis)
{
    const int n = axis == 0 ? stock.GetNailCountX() : stock.GetNailCountY();
    return (axis == 0 ? stock.GetSize().x : stock.GetSize().y) / float(n - 1);
}

enum class Tool
{
    Ball,
    Flat
};

// Lowers the nails to the envelope of the tool (radius r, tip at the given
// points) swept from a to b, world units relative to the field's origin;
// heights never go below 0, the stock's bottom. Every cut nail gets the move
// stamp of `move`.
inline void Cut(qnvFieldWorkpiece& stock, Tool tool, float r, const P& a, const P& b, int move)
{
    const float sx = Spacing(stock, 0), sy = Spacing(stock, 1);
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, int(std::ceil(length / (0.25f * std::min(sx, sy)))));
    const int i0 = std::max(0, int(std::floor((std::min(a.x, b.x) - r) / sx)));
    const int i1 = std::min(nx - 1, int(std::ceil((std::max(a.x, b.x) + r) / sx)));
    const int j0 = std::max(0, int(std::floor((std::min(a.y, b.y) - r) / sy)));
    const int j1 = std::min(ny - 1, int(std::ceil((std::max(a.y, b.y) + r) / sy)));
    for (int j = j0; j <= j1; ++j)
    {
        for (int i = i0; i <= i1; ++i)
        {
            const float px = float(i) * sx, py = float(j) * sy;
            float low = 3e38f;
            for (int k = 0; k <= steps; ++k)
            {
                const float t = float(k) / float(steps);
                const float cx = a.x + t * (b.x - a.x), cy = a.y + t * (b.y - a.y), cz = a.z + t * (b.z - a.z);
                const float d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
                if (d2 >= r * r)
                    continue;
                low = std::min(low, tool == Tool::Ball ? cz + r - std::sqrt(r * r - d2) : cz);
            }
            Ardeval::qnvSurfaceElement& e = stock.GetNail(i, j);
            if (low < e.height)
            {
                e.height = std::max(low, 0.0f);
                e.vertexData.SetMoveIndex(move);
            }
        }
    }
}

// Seeded cuts: plunges and slots of ball and flat tools, ramps, some to
// below the base when `throughHoles`.
inline void RandomCuts(qnvFieldWorkpiece& stock, unsigned seed, int count, bool throughHoles)
{
    std::mt19937 random(seed);
    const float w = stock.GetSize().x, h = stock.GetSize().y, top = stock.GetSize().z;
    std::uniform_real_distribution<float> ux(0.0f, w), uy(0.0f, h), unit(0.0f, 1.0f);
    for (int k = 0; k < count; ++k)
    {
        const Tool tool = unit(random) < 0.5f ? Tool::Ball : Tool::Flat;
        const float r = (0.05f + 0.15f * unit(random)) * std::min(w, h);
        const float lowest = throughHoles ? -0.3f * top : 0.2f * top;
        const float z0 = lowest + (top - lowest) * unit(random), z1 = lowest + (top - lowest) * unit(random);
        const P a(ux(random), uy(random), z0);
        const int kind = int(unit(random) * 3.0f);
        // 0 plunge, 1 level slot, 2 ramp.
        const P b = kind == 0 ? a : P(ux(random), uy(random), kind == 1 ? z0 : z1);
        Cut(stock, tool, r, a, b, k);
    }
}

// A landscape of its own over a terrain's stock, with parameters the test
// changes (budgets, switches, sizes).
struct CustomLandscape
{
    Ardeval::qnvROAMParameters parameters;
    Ardeval::qnvROAMGeometry geometry;
    Ardeval::qnvROAMNodeTemplates templates;
    Ardeval::qnvROAMHeightLookup lookup;
    std::unique_ptr<Ardeval::qnvROAMLandscape> landscape;

    CustomLandscape(Ardeval::qnvROAMTerrain& terrain, const Ardeval::qnvROAMParameters& p, bool isTop)
        : parameters(p),
          geometry(Ardeval::DeriveGeometry(p.nailCountX, p.nailCountY, p.patchVertices, p.fieldSizeX, p.fieldSizeY,
                                           p.minLegCells, p.varianceDepthReduction)),
          templates(Ardeval::BuildNodeTemplates(geometry)),
          lookup(&terrain, p.fieldSizeX, p.fieldSizeY, &terrain.GetStock().GetHeightField(), p.nailCountX,
                 p.nailCountY)
    {
        templates.geometry = &geometry;
        landscape.reset(new Ardeval::qnvROAMLandscape(terrain, geometry, templates, parameters, lookup, isTop, nullptr));
    }
};

// The triangles a landscape collected, in grid units, skipping none.
inline std::vector<std::array<int, 6>> Collected(const Ardeval::qnvROAMLandscape& landscape)
{
    std::vector<std::array<int, 6>> out;
    for (int k = 0; k < landscape.GetPatchCount(); ++k)
    {
        const Ardeval::Roam::qnvROAMPatchSmooth& patch = landscape.GetPatch(k);
        const auto& v = patch.GetVertices();
        const auto& idx = patch.GetIndices();
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3)
        {
            std::array<int, 6> tri;
            for (int c = 0; c < 3; ++c)
            {
                tri[std::size_t(2 * c)] = v[idx[t + std::size_t(c)]].x + patch.GetXOffset();
                tri[std::size_t(2 * c + 1)] = v[idx[t + std::size_t(c)]].y + patch.GetYOffset();
            }
            out.push_back(tri);
        }
    }
    return out;
}

inline float NailTop(const qnvFieldWorkpiece& stock, int i, int j) { return std::max(stock.GetNailHeight(i, j), 0.0f); }

struct MeshReport
{
    std::size_t triangles = 0;
    std::size_t vertices = 0;
    // Directed edges (after splitting) without exactly one opposite twin, or used twice.
    std::size_t openEdges = 0;
    // Open edges that do not lie at height 0 next to a nail without material.
    std::size_t strayOpenEdges = 0;
    double signedVolume = 0.0;
    double prismVolume = 0.0;
    double fieldVolume = 0.0;
    double footprintArea = 0.0;
    float maxDeviation = 0.0f;
    int maxDeviationX = -1;
    int maxDeviationY = -1;
    double meanDeviation = 0.0;
    // Vertices off the footprint, or above 0 off their nail's height.
    std::size_t strayVertices = 0;
    // Nails with material that no top triangle covers.
    std::size_t uncoveredNails = 0;
};

// Triangles as corner triples in grid units (x, y nail indices, z height).
using Triangle = std::array<P, 3>;

template <typename MeshT> std::vector<Triangle> TrianglesOf(const MeshT& mesh, float sx = 1.0f, float sy = 1.0f)
{
    std::vector<Triangle> out;
    out.reserve(mesh.GetTriangles().size());
    const auto& points = mesh.GetPoints();
    for (const auto& t : mesh.GetTriangles())
    {
        Triangle tri;
        for (int k = 0; k < 3; ++k)
        {
            const P& p = points[t.indices[k]].point;
            // Back to grid units; x and y are whole nail indices there.
            tri[static_cast<std::size_t>(k)] = P(std::round(p.x / sx), std::round(p.y / sy), p.z);
        }
        out.push_back(tri);
    }
    return out;
}

// The volume under the nails, two triangles per cell, heights clamped at 0.
inline double FieldVolume(const qnvFieldWorkpiece& stock)
{
    double v = 0.0;
    for (int j = 0; j + 1 < stock.GetNailCountY(); ++j)
    {
        for (int i = 0; i + 1 < stock.GetNailCountX(); ++i)
        {
            const double a = NailTop(stock, i, j), b = NailTop(stock, i + 1, j), c = NailTop(stock, i + 1, j + 1),
                         d = NailTop(stock, i, j + 1);
            v += 0.5 * (a + b + c) / 3.0 + 0.5 * (a + c + d) / 3.0;
        }
    }
    return v;
}

inline MeshReport Check(const qnvFieldWorkpiece& stock, const std::vector<Triangle>& triangles)
{
    MeshReport report;
    report.triangles = triangles.size();
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    report.footprintArea = double(nx - 1) * double(ny - 1);
    report.fieldVolume = FieldVolume(stock);

    // Weld by exact position (x, y are whole numbers, z read from the nails).
    std::map<std::tuple<float, float, float>, std::uint32_t> ids;
    std::unordered_map<std::int64_t, std::vector<std::pair<float, std::uint32_t>>> byNail;
    const auto id = [&](const P& p)
    {
        const auto key = std::make_tuple(p.x, p.y, p.z);
        auto it = ids.find(key);
        if (it != ids.end())
            return it->second;
        const std::uint32_t k = static_cast<std::uint32_t>(ids.size());
        ids.emplace(key, k);
        byNail[std::int64_t(p.x) + std::int64_t(p.y) * (std::int64_t(nx) + 1)].push_back({p.z, k});
        const int i = int(p.x), j = int(p.y);
        const bool inside = p.x == float(i) && p.y == float(j) && i >= 0 && j >= 0 && i < nx && j < ny;
        if (!inside || (p.z != 0.0f && p.z != NailTop(stock, i, j)))
            ++report.strayVertices;
        return k;
    };
    std::vector<std::array<std::uint32_t, 3>> tri(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            tri[t][static_cast<std::size_t>(k)] = id(triangles[t][static_cast<std::size_t>(k)]);
    report.vertices = ids.size();
    std::vector<P> position(ids.size());
    for (const auto& entry : ids)
        position[entry.second] = P(std::get<0>(entry.first), std::get<1>(entry.first), std::get<2>(entry.first));

    // Directed sub-edges: every welded vertex on the open segment splits it.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (const auto& t : tri)
    {
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
            const P pa = position[a], pb = position[b];
            const int dx = int(pb.x - pa.x), dy = int(pb.y - pa.y);
            const int g = std::gcd(std::abs(dx), std::abs(dy));
            std::uint32_t from = a;
            for (int s = 1; s < g; ++s)
            {
                const float f = float(s) / float(g);
                const int x = int(pa.x) + dx / g * s, y = int(pa.y) + dy / g * s;
                const float z = pa.z + f * (pb.z - pa.z);
                const auto it = byNail.find(std::int64_t(x) + std::int64_t(y) * (std::int64_t(nx) + 1));
                if (it == byNail.end())
                    continue;
                for (const auto& candidate : it->second)
                {
                    if (std::fabs(candidate.first - z) <= 1e-5f * std::max(1.0f, std::fabs(z)))
                    {
                        ++edges[{from, candidate.second}];
                        from = candidate.second;
                        break;
                    }
                }
            }
            ++edges[{from, b}];
        }
    }
    for (const auto& e : edges)
    {
        const auto twin = edges.find({e.first.second, e.first.first});
        if (e.second == 1 && twin != edges.end() && twin->second == 1)
            continue;
        ++report.openEdges;
        const P pa = position[e.first.first], pb = position[e.first.second];
        const auto empty = [&](const P& p)
        {
            const int i = int(p.x), j = int(p.y);
            return i >= 0 && j >= 0 && i < nx && j < ny && stock.GetNailHeight(i, j) <= 0.0f;
        };
        if (!(pa.z == 0.0f && pb.z == 0.0f && (empty(pa) || empty(pb))))
            ++report.strayOpenEdges;
    }

    // Volumes, and the top's distance from the nails it covers.
    std::vector<float> covered(std::size_t(nx) * std::size_t(ny), -1.0f);
    for (const Triangle& t : triangles)
    {
        const P& a = t[0];
        const P& b = t[1];
        const P& c = t[2];
        const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z, cx = c.x, cy = c.y, cz = c.z;
        report.signedVolume += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6.0;
        const double area = 0.5 * (double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x));
        report.prismVolume += area * (double(a.z) + double(b.z) + double(c.z)) / 3.0;
        if (area <= 0.0)
            continue;
        const int x0 = int(std::min({a.x, b.x, c.x})), x1 = int(std::max({a.x, b.x, c.x}));
        const int y0 = int(std::min({a.y, b.y, c.y})), y1 = int(std::max({a.y, b.y, c.y}));
        for (int y = std::max(y0, 0); y <= std::min(y1, ny - 1); ++y)
        {
            for (int x = std::max(x0, 0); x <= std::min(x1, nx - 1); ++x)
            {
                const double l1 = 0.5 * (double(c.x - b.x) * double(y - b.y) - double(c.y - b.y) * double(x - b.x)) / area;
                const double l2 = 0.5 * (double(a.x - c.x) * double(y - c.y) - double(a.y - c.y) * double(x - c.x)) / area;
                const double l3 = 1.0 - l1 - l2;
                if (l1 < -1e-9 || l2 < -1e-9 || l3 < -1e-9)
                    continue;
                const float z = float(l1 * a.z + l2 * b.z + l3 * c.z);
                float& slot = covered[std::size_t(x) + std::size_t(y) * std::size_t(nx)];
                slot = std::max(slot, std::fabs(z - NailTop(stock, x, y)));
            }
        }
    }
    double sum = 0.0;
    std::size_t coveredCount = 0;
    for (std::size_t k = 0; k < covered.size(); ++k)
    {
        const float d = covered[k];
        if (d < 0.0f)
        {
            if (stock.GetHeightField().GetElements()[k].height > 0.0f)
                ++report.uncoveredNails;
            continue;
        }
        if (d > report.maxDeviation)
        {
            report.maxDeviation = d;
            report.maxDeviationX = int(k % std::size_t(nx));
            report.maxDeviationY = int(k / std::size_t(nx));
        }
        sum += d;
        ++coveredCount;
    }
    report.meanDeviation = sum / double(std::max<std::size_t>(1, coveredCount));
    return report;
}
} // namespace roamtest
