#pragma once
// The engine's motion simulation: several tools and several collision
// meshes moved together through one list of frames. Tools are first probed
// check-only to find how far everything is free, the free part is cut in
// straight stretches with collision checks off, and only around a collision
// does the simulation step frame by frame with the tools' own behaviours.
// Every probe is a buffered move of the engine, simulated through its own
// simulation list; meshes are checked through the engine's collision-mesh
// checker. Nothing is kept between calls.
#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ArdevalUtil
{
class qnMotion;
struct qnMotions;
struct qnSimulateMotionOptions;
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvEngine;
class qnvWorkpiece;
class qnSimulateMotionResult;

class qnvMotionSimulation
{
public:
    explicit qnvMotionSimulation(qnvEngine& engine) : m_engine(engine) {}
    qnvMotionSimulation(const qnvMotionSimulation&) = delete;
    qnvMotionSimulation& operator=(const qnvMotionSimulation&) = delete;

    // The whole call. stopped: the last step found a collision; cut: some
    // simulated move removed material. Every motion must have the same
    // number of frames ("invalid vector<T> subscript" before anything runs).
    // Whatever ends the call, the tools get their behaviours, the current
    // tool and the rapid mode back, and the material cut so far is reported.
    void Simulate(const ArdevalUtil::qnMotions& motions, const ArdevalUtil::qnSimulateMotionOptions& options,
                  qnSimulateMotionResult& result, qnvWorkpiece* stock, bool& stopped, bool& cut);

private:
    struct ToolMotionState
    {
        const ArdevalUtil::qnMotion* motion = nullptr;
        std::int32_t toolIndex = 0;
        std::int32_t lastFree = -1;
        ArdevalUtil::qnvToolBehavior own;
        ArdevalUtil::qnvToolBehavior checkOnly;
        ArdevalUtil::qnvToolBehavior cutOnly;
        qnvMoveReport report;
    };
    struct MeshMotionState
    {
        const ArdevalUtil::qnMotion* motion = nullptr;
        std::int32_t meshId = 0;
        std::int32_t lastFree = -1;
        std::vector<MeshCollisionRecord> records;
    };

    void Prepare(const ArdevalUtil::qnMotions& motions);
    std::int32_t CheckToolMotions(std::int32_t from, std::int32_t to);
    void CutToolMotions(std::int32_t from, std::int32_t to);
    std::int32_t CheckAndCutToolMotions(std::int32_t from, std::int32_t to);
    std::int32_t CheckMeshes(std::int32_t from);
    void RestoreTools();
    // One buffered move of the tool between two frames, simulated at once.
    qnvMoveReport Probe(const ToolMotionState& state, const ArdevalUtil::qnvToolBehavior& behavior,
                        std::int32_t a, std::int32_t b);
    static void TakeReport(qnvMoveReport& into, const qnvMoveReport& last);

    qnvEngine& m_engine;
    qnvWorkpiece* m_stock = nullptr;
    bool m_stopOnCollision = false;
    std::int32_t m_lastFrame = -1;
    std::vector<ToolMotionState> m_tools;
    std::vector<MeshMotionState> m_meshes;
    std::vector<std::int32_t> m_toolIds;
    std::vector<std::int32_t> m_meshIds;
    std::uint64_t m_savedTool = 0;
    bool m_savedRapid = false;
    bool m_cut = false;
    cadcam::qn3dBoundingBox<float> m_changedBox;
    cadcam::qn2dBoundingBox<float> m_rotationalBox;
    bool m_flush = false;
};
} // namespace Ardeval
