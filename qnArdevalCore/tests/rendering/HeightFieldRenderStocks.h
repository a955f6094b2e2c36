#pragma once
// Small 3-axis stocks for the height-field renderer's tests, and checks that
// know nothing of the renderer: the outward winding of a triangle against
// the normal it was given, and the volume under the nails, cell by cell
// along the shorter diagonal, from the heights alone.
#include "../triangulation/ROAMTestSupport.h"

#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace hfrendertest
{
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvHeightFieldRendererOptimized;
using P = cadcam::qnTPoint3d<float>;

// nx x ny nails at the spacing, every nail `top` high, with a visualiser.
using roamtest::BoxStock;

inline Ardeval::qnvVertexDataVisualizer& Visualizer(qnvFieldWorkpiece& stock)
{
    return *stock.GetEngineSharedData();
}

struct Frame
{
    float origin[3];
    float scale[3];
};

inline Frame FrameOf(const qnvFieldWorkpiece& stock)
{
    const auto& s = stock.GetXYScalings();
    return Frame{{s[0].origin, s[1].origin, stock.GetFieldBox().min.z}, {s[0].spacing, s[1].spacing, 1.0f}};
}

inline void RenderSub(qnvHeightFieldRendererOptimized& r, qnvFieldWorkpiece& stock, int x0, int x1, int y0, int y1)
{
    const Frame f = FrameOf(stock);
    r.RenderSub(stock, f.origin, f.scale, x0, x1, y0, y1);
}

inline std::array<double, 3> Cross(const float* a, const float* b, const float* c)
{
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Triangles whose winding turns against the outside: bottom triangles (normal
// down) must face down, vertical walls along their horizontal normal, every
// other triangle (the top) up.
inline int CountWrongWinding(const qnvHeightFieldRendererOptimized& r)
{
    int wrong = 0;
    for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
    {
        const auto& t = r.GetTriangles()[k];
        const auto& a = r.GetVertices()[t.v[0]];
        const std::array<double, 3> n =
            Cross(a.position, r.GetVertices()[t.v[1]].position, r.GetVertices()[t.v[2]].position);
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1e-9)
            continue;
        double along = n[2];
        if (a.normal[2] == -1.0f)
            along = -n[2];
        else if (a.normal[2] == 0.0f && std::fabs(n[2]) <= 1e-6 * length)
            along = n[0] * a.normal[0] + n[1] * a.normal[1];
        if (along <= 0.0)
            ++wrong;
    }
    return wrong;
}

// The divergence-theorem volume of the renderer's triangles.
inline double MeshVolume(const qnvHeightFieldRendererOptimized& r)
{
    double volume = 0.0;
    for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
    {
        const auto& t = r.GetTriangles()[k];
        const float* a = r.GetVertices()[t.v[0]].position;
        const float* b = r.GetVertices()[t.v[1]].position;
        const float* c = r.GetVertices()[t.v[2]].position;
        volume += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                   double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                   double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                  6.0;
    }
    return volume;
}

// The volume under the nails (empty ones at 0), each cell split along its
// shorter 3D diagonal, the q10-q01 one on a tie.
inline double NailVolume(const qnvFieldWorkpiece& stock)
{
    const Frame f = FrameOf(stock);
    const double sx = f.scale[0], sy = f.scale[1];
    const auto h = [&](int i, int j) { return std::max(0.0, double(stock.GetNailHeight(i, j))); };
    double volume = 0.0;
    for (int i = 0; i + 1 < stock.GetNailCountX(); ++i)
    {
        for (int j = 0; j + 1 < stock.GetNailCountY(); ++j)
        {
            const double h00 = h(i, j), h10 = h(i + 1, j), h01 = h(i, j + 1), h11 = h(i + 1, j + 1);
            const double d1 = sx * sx + sy * sy + (h01 - h10) * (h01 - h10);
            const double d2 = sx * sx + sy * sy + (h00 - h11) * (h00 - h11);
            const double area = sx * sy / 2.0;
            volume += d1 <= d2 ? area * (h00 + h10 + h01) / 3.0 + area * (h10 + h11 + h01) / 3.0
                               : area * (h00 + h10 + h11) / 3.0 + area * (h11 + h01 + h00) / 3.0;
        }
    }
    return volume;
}

// Seeded plunges (round holes, some through to the bottom) and slots.
inline void CutRandomly(qnvFieldWorkpiece& stock, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    const float top = stock.GetNailHeight(0, 0);
    for (int cut = 0; cut < 6; ++cut)
    {
        const float cx = unit(random) * float(nx), cy = unit(random) * float(ny);
        const float r = 1.5f + unit(random) * 4.0f;
        const float depth = unit(random) * top * 1.2f;
        const bool slot = cut % 2 == 1;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
            {
                const float dx = float(i) - cx, dy = float(j) - cy;
                const bool inside = slot ? std::fabs(dy) <= r : dx * dx + dy * dy <= r * r;
                if (inside)
                {
                    auto& e = stock.GetNail(i, j);
                    e.height = std::max(0.0f, std::min(e.height, top - depth));
                }
            }
    }
}
} // namespace hfrendertest
