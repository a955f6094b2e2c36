#pragma once
// The render manager of the three-direction stock, as far as the stock core
// reaches it: the two invalidations the render-update proxies and the stock's
// region invalidation call, each taking a world box. This form only
// accumulates the union of the boxes it is given (readable through
// GetInvalidatedBox) until the render management arrives; it draws nothing
// and keeps no sub-volumes. The proxies call it from the cutting threads, so
// both invalidations take its lock; a box log can be switched on to see
// every box one by one.
//
// For chunk detection it also lays the render sub-volume grid over the
// field (edge: the setting SubVolumeSize when set, else 32) and answers
// whether a cube is untouched (in each nail direction every nail through it
// is still the empty or the default nail), computed from the nails on
// request; an index-box invalidation is recorded as a box one.
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

#include <array>
#include <cstdint>
#include <memory>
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

    using IndexBox = std::array<RangeI, 3>;
    // The grid over the stock's current field (rebuilt when the field changed).
    const qnvFieldRenderSubVolumes3d& GetRenderSubVolumes();
    bool IsRenderSubVolumeUntouched(std::int32_t x, std::int32_t y, std::int32_t z);
    // Nail index ranges X, Y, Z; united into the invalidated box as the
    // world box of those nails.
    void InvalidateSubVolumesInIndexBox(const IndexBox& box);
    std::uint64_t GetIndexBoxCount() const { return m_indexBoxCount; }
    const std::vector<IndexBox>& GetIndexBoxLog() const { return m_indexBoxes; }

private:
    qnvWorkpiece* m_workpiece;
    std::mutex m_lock;
    Box m_invalidated;
    std::uint64_t m_count = 0;
    std::uint64_t m_regionCount = 0;
    bool m_logBoxes = false;
    std::vector<Box> m_boxes;
    std::unique_ptr<qnvFieldRenderSubVolumes3d> m_renderGrid;
    std::uint64_t m_indexBoxCount = 0;
    std::vector<IndexBox> m_indexBoxes;
};
} // namespace Ardeval
