#pragma once
// An engine with a 3-axis box stock set up through the public interface and
// a 10 mm flat end mill as its current tool, for the cut-road tests.
#include "EngineToolTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "engine/EngineTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace enginecuttest
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;

inline Frame At(float x, float y, float z)
{
    Frame f;
    f.position = Point(x, y, z);
    return f;
}

// A box's six floats as bits, for comparing boxes to the bit.
inline std::vector<std::uint32_t> BoxBits(const cadcam::qn3dBoundingBox<float>& box)
{
    std::vector<std::uint32_t> out;
    for (const float v : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
    {
        std::uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        out.push_back(b);
    }
    return out;
}

class CutEngineTest : public enginetest::EngineTest
{
protected:
    static constexpr float kSize = 20.0f;
    static constexpr float kTop = 10.0f;
    static constexpr float kSpacing = 0.25f;
    static constexpr float kRadius = 5.0f;

    // Settings lines for the [DebugEngine] section, read by the engine made next.
    void MakeEngine(const std::string& settings = std::string(), bool withStock = true, bool withTool = true)
    {
        WriteIni("[DebugEngine]\n" + settings);
        engine.reset();
        engine = std::make_unique<Ardeval::qnvEngine>();
        if (withStock)
            PlaceStock();
        if (withTool)
            engine->SetTool(enginetooltest::EndMill(), 7);
    }
    // [0, size] x [0, size] x [0, top] at the spacing, of the data model.
    void PlaceStock(std::int32_t dataModel = 1, float size = kSize, float top = kTop,
                    float spacing = kSpacing)
    {
        engine->ForceDataModel(dataModel);
        engine->SetPrecision(spacing);
        engine->SetStockCube(Point(0, 0, 0), Point(size, size, top), enginetest::kNone, enginetest::kNoneMax);
        stock = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
    }
    void TearDown() override
    {
        engine.reset();
        enginetest::EngineTest::TearDown();
    }

    Ardeval::qnvEngineCutState& Cut() { return engine->GetCutState(); }
    Ardeval::qnvSimulationList& List() { return *engine->GetSimulationList(); }
    std::int32_t MoveCount() { return List().moveList.GetMoveCount(); }
    std::uint64_t NextToSimulate() { return engine->GetSimulationPlayer()->nextMoveToSimulate; }
    const Ardeval::qnvAdditionalMoveParameters& Record(std::int32_t move)
    {
        return List().moveList.GetMoveUnsafe(move).GetParameters();
    }

    std::unique_ptr<Ardeval::qnvEngine> engine;
    Ardeval::qnvFieldWorkpiece* stock = nullptr;
};
} // namespace enginecuttest
