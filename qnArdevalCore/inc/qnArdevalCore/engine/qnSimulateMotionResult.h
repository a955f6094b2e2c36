#pragma once
// What the engine's motion simulation reports: whether a tool collided or
// cut, whether a collision mesh collided, one report per tool that did, the
// mesh records and the frame the simulation ended at.
#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnSimulateMotionResult
{
public:
    void Reset()
    {
        m_collided = false;
        m_cut = false;
        m_meshCollided = false;
        m_toolResults.clear();
        m_meshCollisions.clear();
        m_lastSimulatedFrameIdx = 0;
    }
    // Never clears a flag.
    void AddToolResult(const qnvMoveReport& report)
    {
        m_toolResults.push_back(report);
        m_collided |= report.collisionFlags != 0;
        m_cut |= report.materialRemoved;
    }
    void AddMeshCollision(const MeshCollisionRecord& record)
    {
        m_meshCollisions.push_back(record);
        m_meshCollided = true;
    }
    void SetLastSimulatedFrameIdx(std::int32_t index) { m_lastSimulatedFrameIdx = index; }
    std::int32_t GetLastSimulatedFrameIdx() const { return m_lastSimulatedFrameIdx; }
    bool GetCollided() const { return m_collided; }
    bool GetCut() const { return m_cut; }
    bool GetMeshCollided() const { return m_meshCollided; }
    const std::vector<qnvMoveReport>& GetToolResults() const { return m_toolResults; }
    const std::vector<MeshCollisionRecord>& GetMeshCollisions() const { return m_meshCollisions; }

private:
    bool m_collided = false;
    bool m_cut = false;
    bool m_meshCollided = false;
    std::vector<qnvMoveReport> m_toolResults;
    std::vector<MeshCollisionRecord> m_meshCollisions;
    std::int32_t m_lastSimulatedFrameIdx = 0;
};
} // namespace Ardeval
