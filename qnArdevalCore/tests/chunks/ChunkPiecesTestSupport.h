#pragma once
// Shared by the tests of chunks between stocks: the message of what a call
// throws, and a stock cut into three pieces by two slots through its height.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>

#include <functional>
#include <string>
#include <vector>

namespace chunkpieces
{
inline std::string ThrownMessage(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return misc::qnstring(e.GetMessage()).ToStdString();
    }
    return "no exception";
}

// A 12 x 6 x 4 stock of 0.25 mm with 1 mm slots at x = 4 and x = 8.
struct ThreePieces
{
    nailneighbourtest::CutScene scene{3, nailneighbourtest::Point(0, 0, 0), nailneighbourtest::Point(12, 6, 4),
                                      0.25f};
    ThreePieces()
    {
        using nailneighbourtest::FrameAt;
        scene.Cut(nailneighbourtest::Cutter::Flat, 0.5f,
                  {{FrameAt(4.0f, -2.0f, -1.0f), FrameAt(4.0f, 8.0f, -1.0f)},
                   {FrameAt(8.0f, -2.0f, -1.0f), FrameAt(8.0f, 8.0f, -1.0f)}});
    }
    Ardeval::qnvEngine& Engine() { return *scene.engine; }
    Ardeval::qnvWorkpiece& Stock() { return *scene.engine->GetWorkpiece(); }
    // The chunks at the top face above x in the middle of the stock.
    static std::vector<std::int32_t> IdsAt(Ardeval::qnvEngine& engine, float x)
    {
        std::vector<std::int32_t> ids;
        engine.FindChunksAtPositions({Ardeval::qnvEngine::Point3(x, 3, 4)}, 0.3f, ids);
        return ids;
    }
    std::vector<std::int32_t> IdsAt(float x) { return IdsAt(Engine(), x); }
};
} // namespace chunkpieces
