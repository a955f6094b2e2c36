#pragma once
// What the targets that load into an engine share: one engine for the whole
// run (its set-up costs more than most loads) on a small stock, and its
// snapshot bytes, which a refused load must leave as they were.
#include "FuzzSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnMemoryIOStream.h>

#include <cstdint>
#include <vector>

namespace qnfuzz
{
inline std::vector<std::uint8_t> SnapshotOf(Ardeval::qnvEngine& engine)
{
    misc::qnMemoryIOStream stream;
    engine.SaveSimulation(stream);
    return BytesOf(stream);
}

inline void PlaceSmallStock(Ardeval::qnvEngine& engine)
{
    engine.SetStockCube(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(6, 6, 3),
                        cadcam::qnTPoint3d<float>(3e38f, 3e38f, 3e38f),
                        cadcam::qnTPoint3d<float>(-3e38f, -3e38f, -3e38f));
}

inline Ardeval::qnvEngine& SharedEngine()
{
    static Ardeval::qnvEngine* engine = []
    {
        auto* e = new Ardeval::qnvEngine();
        e->SetPrecision(1.0f);
        PlaceSmallStock(*e);
        return e;
    }();
    return *engine;
}
} // namespace qnfuzz
