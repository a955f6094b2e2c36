#pragma once
// The render manager of the three-direction stock, as far as the stock core
// reaches it: the two invalidations the render-update proxies and the stock's
// region invalidation call, each taking a world box. This form only
// accumulates the union of the boxes it is given (readable through
// GetInvalidatedBox) until the render management arrives; it draws nothing
// and keeps no sub-volumes. The proxies call it from the cutting threads, so
// both invalidations take its lock; a box log can be switched on to see
// every box one by one.
#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;

class qnvExtFieldRenderManager
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;

    explicit qnvExtFieldRenderManager(qnvWorkpiece* workpiece = nullptr) : m_workpiece(workpiece) {}
    qnvExtFieldRenderManager(const qnvExtFieldRenderManager&) = delete;
    qnvExtFieldRenderManager& operator=(const qnvExtFieldRenderManager&) = delete;

    void InvalidateSubVolumesInBox(const Box& box, bool flag);
    void InvalidateRegion(const Box& box);

    // Read between passes, never while cutting threads call.
    const Box& GetInvalidatedBox() const { return m_invalidated; }
    std::uint64_t GetInvalidationCount() const { return m_count; }
    std::uint64_t GetRegionCount() const { return m_regionCount; }
    qnvWorkpiece* GetWorkpiece() const { return m_workpiece; }
    // Keeps every box InvalidateSubVolumesInBox receives (for checks).
    void SetBoxLog(bool on) { m_logBoxes = on; }
    const std::vector<Box>& GetBoxLog() const { return m_boxes; }
    // Forgets the boxes, the log and the counts.
    void Reset();

private:
    qnvWorkpiece* m_workpiece;
    std::mutex m_lock;
    Box m_invalidated;
    std::uint64_t m_count = 0;
    std::uint64_t m_regionCount = 0;
    bool m_logBoxes = false;
    std::vector<Box> m_boxes;
};
} // namespace Ardeval
