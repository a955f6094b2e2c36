#pragma once
// The pocket of EngineCutBench on a three-direction stock (data model 3, or
// 2 with the z nails only), cut once per process through the facade
// (buffered moves), shared by the surface-extraction bench, the stock mesh
// bench and their peers.
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace extfieldsurfacebench
{
constexpr float kSpacing = 0.1f;
constexpr float kSide = 100.0f;
constexpr float kTop = 20.0f;
constexpr float kDepth = 2.0f;
constexpr float kRadius = 5.0f;

inline MATH::Frame<float> PocketAt(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = cadcam::qnTPoint3d<float>(x, y, z);
    return f;
}

// A new engine of the data model with the cut stock.
inline std::unique_ptr<Ardeval::qnvEngine> MakePocketEngine(std::int32_t model, float spacing = kSpacing)
{
    using Point = cadcam::qnTPoint3d<float>;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(folder + "/ExtFieldSurfaceBench-no-such-folder/ArdevalEngine.ini"));
    auto e = std::make_unique<Ardeval::qnvEngine>();
    e->ForceDataModel(model);
    e->SetPrecision(spacing);
    e->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(kRadius, 30.0))), 1);
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    e->SetStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop), none, noneMax);
    // EngineCutBench's zig-zag: 100 passes 1 mm apart, nine moves of
    // 10 mm along x and a 1 mm step-over each, every pass reversing.
    const float z = kTop - kDepth;
    for (int pass = 0; pass < 100; ++pass)
    {
        const float y = 0.5f + float(pass);
        const bool forward = pass % 2 == 0;
        float x = 0.0f;
        for (int k = 0; k < 9; ++k)
        {
            const float x0 = 5.0f + 10.0f * float(k), x1 = x0 + 10.0f;
            const float a = forward ? x0 : kSide - x0, b = forward ? x1 : kSide - x1;
            e->BufferedCut(PocketAt(a, y, z), PocketAt(b, y, z));
            x = b;
        }
        e->BufferedCut(PocketAt(x, y, z), PocketAt(x, y + 1.0f, z));
    }
    std::vector<Ardeval::qnvMoveReport> reports;
    e->SimulateBufferedCuts(reports);
    e->OnSimulationEnded();
    if (e->GetExtFieldWorkpiece() == nullptr)
        throw std::runtime_error("no three-direction stock");
    return e;
}

// The engine of data model 3 with the cut stock, built on the first call.
inline Ardeval::qnvEngine& PocketEngine()
{
    static std::unique_ptr<Ardeval::qnvEngine> engine = MakePocketEngine(3);
    return *engine;
}

inline Ardeval::qnvExtFieldWorkpiece& PocketStock()
{
    return *PocketEngine().GetExtFieldWorkpiece();
}

// The cells of the field: the product of the three nail-count spans (the x
// nails run along y and z).
inline std::uint64_t FieldCells(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    const Ardeval::qnvListSurface& z = stock.GetSurface(2);
    const Ardeval::qnvListSurface& x = stock.GetSurface(0);
    return std::uint64_t(z.GetCountU() - 1) * std::uint64_t(z.GetCountV() - 1) * std::uint64_t(x.GetCountV() - 1);
}

// The top height of every z nail (the stock's bottom for an empty nail),
// row by row in y.
inline std::vector<float> TopHeights(const Ardeval::qnvExtFieldWorkpiece& stock, int& countX, int& countY)
{
    const Ardeval::qnvListSurface& z = stock.GetSurface(2);
    countX = z.GetCountU();
    countY = z.GetCountV();
    std::vector<float> heights(std::size_t(countX) * std::size_t(countY), 0.0f);
    for (int j = 0; j < countY; ++j)
        for (int i = 0; i < countX; ++i)
        {
            const Ardeval::qnvSurfaceElementList* nail = z.GetNail(i, j);
            if (nail != nullptr && !nail->empty())
                heights[std::size_t(j) * std::size_t(countX) + std::size_t(i)] = nail->back().height + z.GetBaseOffset();
        }
    return heights;
}
} // namespace extfieldsurfacebench
