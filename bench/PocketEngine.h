#pragma once
// The pocket of bench/PocketJob.h cut through the engine's public interface
// into a stock of the given data model (3: the three-direction stock), with
// no settings file of its own (the settings path names a folder that does not exist).
#include "EngineToolTestSupport.h"
#include "PocketJob.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace pocketengine
{
inline MATH::Frame<float> At(const cadcam::qnTPoint3d<float>& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

// The stock and the ball end mill, not cut yet; the nails at the job's
// spacing unless another is given.
inline std::unique_ptr<Ardeval::qnvEngine> PocketStock(const std::string& benchName, std::int32_t dataModel = 3,
                                                       float spacing = pocketjob::kSpacing)
{
    using Point = cadcam::qnTPoint3d<float>;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(folder + "/" + benchName + "-no-such-folder/ArdevalEngine.ini"));
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->ForceDataModel(dataModel);
    engine->SetPrecision(spacing);
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none,
                         noneMax);
    engine->SetTool(enginetooltest::ToolPointer(
                        roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                    1);
    return engine;
}

// The stock and the ball end mill's 1,000 moves; the simulation is left open.
inline std::unique_ptr<Ardeval::qnvEngine> CutPocket(const std::string& benchName, std::int32_t dataModel = 3,
                                                     float spacing = pocketjob::kSpacing)
{
    auto engine = PocketStock(benchName, dataModel, spacing);
    for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
        engine->Cut(At(m.start), At(m.end));
    return engine;
}
} // namespace pocketengine
