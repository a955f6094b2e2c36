#pragma once
// Stocks and oracles of the nail-neighbour tests: box stocks of the
// three-direction and the 3-axis model, stocks cut through the engine's
// public interface, the material lattice of a stock read from its Z nails
// with its 6-connected components, the connected components of a
// linker's link graph, and a snapshot of every nail for no-change checks.
#include "EngineToolTestSupport.h"
#include "ScopedSettingSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace nailneighbourtest
{
using Point = cadcam::qnTPoint3d<float>;
using Box = Ardeval::qnvExtFieldWorkpiece::Box;
using Ardeval::qnvNailNeighbours::CellRange;
using Ardeval::qnvNailNeighbours::NailPointLinker;
using Ardeval::qnvNailNeighbours::NailPointReference;

using settingstest::ScopedSetting;

inline std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> BoxStock(const Point& lo, const Point& hi, float spacing)
{
    auto stock = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(lo, hi), 0.0f, Box(), spacing, Box());
    return stock;
}

inline CellRange WholeField(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    return {Ardeval::RangeI(0, s[0].count), Ardeval::RangeI(0, s[1].count), Ardeval::RangeI(0, s[2].count)};
}

// One move of a cut: the tool's frames at both ends.
struct CutMove
{
    MATH::Frame<float> start;
    MATH::Frame<float> end;
};

inline MATH::Frame<float> FrameAt(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = Point(x, y, z);
    return f;
}

// The axis turned about x by the angle (radians).
inline MATH::Frame<float> TiltedAt(float x, float y, float z, float angle)
{
    MATH::Frame<float> f = FrameAt(x, y, z);
    f.orientation.w = std::cos(angle / 2.0f);
    f.orientation.x = std::sin(angle / 2.0f);
    f.orientation.y = 0.0f;
    f.orientation.z = 0.0f;
    return f;
}

enum class Cutter
{
    Ball,
    Flat
};

// An engine of its own over a box stock of the data model (3 the
// three-direction stock, 1 the 3-axis one), cut by the moves of each tool
// in turn. The engine keeps the stock.
class CutScene
{
public:
    CutScene(std::int32_t dataModel, const Point& lo, const Point& hi, float spacing)
    {
        engine = std::make_unique<Ardeval::qnvEngine>();
        engine->ForceDataModel(dataModel);
        engine->SetPrecision(spacing);
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine->SetStockCube(lo, hi, none, noneMax);
    }
    void Cut(Cutter cutter, double radius, const std::vector<CutMove>& moves)
    {
        if (cutter == Cutter::Ball)
            engine->SetTool(
                enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(radius, 20.0))),
                ++m_tool);
        else
            engine->SetTool(enginetooltest::ToolPointer(
                                roadtest::OneFluteTool(enginetooltest::Cylinder(radius, 0.0, 20.0))),
                            ++m_tool);
        for (const CutMove& m : moves)
            engine->Cut(m.start, m.end);
        engine->OnSimulationEnded();
    }
    Ardeval::qnvExtFieldWorkpiece& Ext() { return dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()); }
    Ardeval::qnvFieldWorkpiece& ThreeAxis() { return dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*engine->GetWorkpiece()); }

    std::unique_ptr<Ardeval::qnvEngine> engine;

private:
    std::int32_t m_tool = 0;
};

// Passes along x over [x0, x1] at z, one every `step` in y from y0, `moves` moves in all.
inline std::vector<CutMove> ZigZag(int moves, float x0, float x1, float y0, float step, float z)
{
    std::vector<CutMove> out;
    float y = y0;
    bool forward = true;
    while (int(out.size()) < moves)
    {
        const float a = forward ? x0 : x1, b = forward ? x1 : x0;
        out.push_back({FrameAt(a, y, z), FrameAt(b, y, z)});
        if (int(out.size()) == moves)
            break;
        out.push_back({FrameAt(b, y, z), FrameAt(b, y + step, z)});
        y += step;
        forward = !forward;
    }
    return out;
}

// Union-find over n items.
class Components
{
public:
    explicit Components(std::size_t n) : m_parent(n) { std::iota(m_parent.begin(), m_parent.end(), std::size_t(0)); }
    std::size_t Find(std::size_t a)
    {
        while (m_parent[a] != a)
            a = m_parent[a] = m_parent[m_parent[a]];
        return a;
    }
    void Join(std::size_t a, std::size_t b) { m_parent[Find(a)] = Find(b); }
    std::size_t Count(const std::vector<bool>& used)
    {
        std::size_t count = 0;
        for (std::size_t k = 0; k < m_parent.size(); ++k)
            if (used[k] && Find(k) == k)
                ++count;
        return count;
    }

private:
    std::vector<std::size_t> m_parent;
};

// The 6-connected components of the nodes set in the mask, x fastest, then y, z.
inline std::size_t LatticeComponents(const std::vector<bool>& inside, std::size_t nx, std::size_t ny, std::size_t nz)
{
    const auto at = [&](std::size_t i, std::size_t j, std::size_t k) { return (k * ny + j) * nx + i; };
    Components c(inside.size());
    for (std::size_t k = 0; k < nz; ++k)
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t i = 0; i < nx; ++i)
            {
                if (!inside[at(i, j, k)])
                    continue;
                if (i + 1 < nx && inside[at(i + 1, j, k)])
                    c.Join(at(i, j, k), at(i + 1, j, k));
                if (j + 1 < ny && inside[at(i, j + 1, k)])
                    c.Join(at(i, j, k), at(i, j + 1, k));
                if (k + 1 < nz && inside[at(i, j, k + 1)])
                    c.Join(at(i, j, k), at(i, j, k + 1));
            }
    return c.Count(inside);
}

// The lattice nodes in material by the Z nails (a node on a nail end counts
// as outside), and the number of their 6-connected components.
inline std::size_t MaterialLatticeComponents(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const Ardeval::qnvListSurface& z = stock.GetSurface(2);
    const std::size_t nx = std::size_t(s[0].count), ny = std::size_t(s[1].count), nz = std::size_t(s[2].count);
    std::vector<bool> inside(nx * ny * nz, false);
    const auto at = [&](std::size_t i, std::size_t j, std::size_t k) { return (k * ny + j) * nx + i; };
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i)
        {
            const Ardeval::qnvSurfaceElementList* nail = z.GetNail(int(i), int(j));
            if (nail == nullptr)
                continue;
            for (std::size_t k = 0; k < nz; ++k)
            {
                const float h = s[2].GetCoordinate(int(k)) - z.GetBaseOffset();
                std::size_t below = 0;
                while (below < nail->size() && (*nail)[below].height < h)
                    ++below;
                const bool onEnd = below < nail->size() && (*nail)[below].height == h;
                inside[at(i, j, k)] = below % 2 == 1 && !onEnd;
            }
        }
    return LatticeComponents(inside, nx, ny, nz);
}

// The connected components of the references under their links.
inline std::size_t LinkComponents(const NailPointLinker& linker)
{
    const std::vector<NailPointReference>& refs = linker.references;
    Components c(refs.size());
    for (std::size_t k = 0; k < refs.size(); ++k)
        for (const NailPointReference* l : refs[k].links)
            if (l != nullptr)
                c.Join(k, std::size_t(l - refs.data()));
    return c.Count(std::vector<bool>(refs.size(), true));
}

// Every element height of every nail of the three surfaces, in order.
inline std::vector<float> NailSnapshot(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::vector<float> heights;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        const Ardeval::qnvDexelFieldView view =
            d == 0 ? Ardeval::qnvDexelFieldView::CreateForNailDir0(const_cast<Ardeval::qnvExtFieldWorkpiece&>(stock))
            : d == 1
                ? Ardeval::qnvDexelFieldView::CreateForNailDir1(const_cast<Ardeval::qnvExtFieldWorkpiece&>(stock))
                : Ardeval::qnvDexelFieldView::CreateForNailDir2(const_cast<Ardeval::qnvExtFieldWorkpiece&>(stock));
        for (int i = 0; i < view.first.count; ++i)
            for (int j = 0; j < view.second.count; ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
                heights.push_back(nail == nullptr ? -1.0f : float(nail->size()));
                if (nail != nullptr)
                    for (const Ardeval::qnvSurfaceElement& e : *nail)
                        heights.push_back(e.height);
            }
    }
    return heights;
}

} // namespace nailneighbourtest
