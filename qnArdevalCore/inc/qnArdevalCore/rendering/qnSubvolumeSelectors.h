#pragma once
// Which render sub-volumes a preparation triangulates. Begin builds the
// selection (linear indices), NextBatch hands it out in batches of at most
// 20, End runs after the preparation. The renderer selector picks the changed
// sub-volumes within the instance's changed ranges and an index box and lets
// those that became uniform lose their groups; the all selector picks every
// sub-volume; the planes selector those with surface that one of a set of
// parallel planes cuts. Selectors live on the stack for one preparation and
// are never deleted through the base.
#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ArdevalUtil
{
class qnvAbstractRendererBase;
struct qnPolyLine2dTreeNode;
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvExtFieldWorkpiece;
struct qnBaseRenderSubVolume;
template <typename Element, typename SX, typename SY, typename SZ> class qnvFieldRenderSubVolumes3d;

class qnSubvolumeSelectorBase
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;
    static constexpr std::size_t kBatchSize = 20;

    virtual void Begin(bool& wholeGridSelected) = 0;
    virtual void End() = 0;
    virtual std::size_t NextBatch(const std::int32_t*& first, const std::int32_t*& behindLast, bool& lastBatch);
    virtual std::size_t Count() const { return m_selection.size(); }
    virtual std::size_t Position() const { return m_cursor; }

    // The world box of sub-volume (i, j, k) of the grid.
    template <typename Grid> static Box SubVolumeBox(std::int32_t i, std::int32_t j, std::int32_t k, const Grid& grid);

    const std::vector<std::int32_t>& GetSelection() const { return m_selection; }

protected:
    qnSubvolumeSelectorBase() = default;
    ~qnSubvolumeSelectorBase() = default;
    qnSubvolumeSelectorBase(const qnSubvolumeSelectorBase&) = default;
    qnSubvolumeSelectorBase& operator=(const qnSubvolumeSelectorBase&) = default;

    std::vector<std::int32_t> m_selection;
    std::size_t m_cursor = 0;
};

class qnAllSubvolumeSelector : public qnSubvolumeSelectorBase
{
public:
    explicit qnAllSubvolumeSelector(qnvExtFieldWorkpiece& stock) : m_stock(&stock) {}
    // Every record, its uniform flag cleared.
    void Begin(bool& wholeGridSelected) override;
    void End() override {}

protected:
    qnvExtFieldWorkpiece* m_stock;
};

class qnPlanesSubvolumeSelector : public qnAllSubvolumeSelector
{
public:
    // The planes normal . p = offset; the caller keeps both alive.
    qnPlanesSubvolumeSelector(qnvExtFieldWorkpiece& stock, const float (&normal)[3],
                              const std::vector<float>& offsets)
        : qnAllSubvolumeSelector(stock), m_normal(&normal), m_offsets(&offsets)
    {
    }
    void Begin(bool& wholeGridSelected) override;
    void End() override {}
    // Whether one plane has corner values on both sides of 0 (within 1e-6).
    bool CutByPlanes(const Box& box) const;

private:
    const float (*m_normal)[3];
    const std::vector<float>* m_offsets;
};

// The sub-volumes whose plane projection meets a region, highest first:
// batches start at the highest one left and take those whose maxima lie
// above its minimum; a sub-volume that cannot rise above the threshold (the
// best height found so far, raised by the search between batches) is
// skipped. Heights are normal . p - offset; the region is in the (u, v)
// coordinates of the plane, u and v the in-plane axes of the normal.
class qnHeightSortedSubvolumeSelector final : public qnSubvolumeSelectorBase
{
public:
    using Region = std::vector<ArdevalUtil::qnPolyLine2dTreeNode>;
    struct Entry
    {
        std::int32_t index;
        float minimum;
        float maximum;
    };

    // The caller keeps the region alive.
    qnHeightSortedSubvolumeSelector(qnvExtFieldWorkpiece& stock, const float (&normal)[3], float offset,
                                    const Region& region);
    void Begin(bool& wholeGridSelected) override;
    void End() override {}
    std::size_t NextBatch(const std::int32_t*& first, const std::int32_t*& behindLast, bool& lastBatch) override;
    std::size_t Count() const override { return m_entries.size(); }
    std::size_t Position() const override { return m_cursor; }

    float GetThreshold() const { return m_threshold; }
    void SetThreshold(float threshold) { m_threshold = threshold; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // Whether the plane box (min u, min v, max u, max v) meets the region.
    bool MeetsRegion(const float (&planeBox)[4]) const;
    // The next batch of entries sorted highest first, from the cursor on:
    // those the threshold beats are skipped (and count as handed out), then
    // at most 20 whose maxima lie above the first one's minimum are taken.
    static void TakeBatch(const std::vector<Entry>& entries, std::size_t& cursor, float threshold,
                          std::vector<std::int32_t>& batch);

private:
    qnvExtFieldWorkpiece* m_stock;
    float m_normal[3];
    float m_offset;
    float m_u[3];
    float m_v[3];
    const Region* m_region;
    std::vector<Entry> m_entries;
    std::vector<std::int32_t> m_batch;
    float m_threshold = -3e38f;
};

class qnRendererSubvolumeSelector : public qnSubvolumeSelectorBase
{
public:
    using IndexBox = RangeI[3];

    // The target holds the groups (may be null); the box limits the
    // sub-volume indices.
    qnRendererSubvolumeSelector(qnvExtFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase* target,
                                bool forceAll, bool resetSentinelHint, const IndexBox& box);
    void Begin(bool& wholeGridSelected) override;
    // Empties the changed ranges and resets the pool, unless the target is
    // the instance's own renderer and force all is off.
    void End() override;

    qnvExtFieldWorkpiece& GetStock() const { return *m_stock; }
    bool IsForceAll() const { return m_forceAll; }

    // The whole grid: every index range infinite.
    static const IndexBox& Everything();

private:
    void BeginPlain(const RangeI (&r)[3]);
    void BeginDeferring(const RangeI (&r)[3]);

    qnvExtFieldWorkpiece* m_stock;
    ArdevalUtil::qnvAbstractRendererBase* m_target;
    RangeI m_box[3];
    bool m_forceAll;
    bool m_resetSentinelHint;
};

template <typename Grid>
qnSubvolumeSelectorBase::Box qnSubvolumeSelectorBase::SubVolumeBox(std::int32_t i, std::int32_t j, std::int32_t k,
                                                                  const Grid& grid)
{
    const std::int32_t index[3] = {i, j, k};
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        const auto& axis = grid.axes.Get(a);
        const float first = static_cast<float>(index[a]) * static_cast<float>(axis.edge) * axis.scaling.spacing +
                            axis.scaling.origin;
        const float second = first + axis.size;
        lo[a] = first < second ? first : second;
        hi[a] = first < second ? second : first;
    }
    return Box(cadcam::qnTPoint3d<float>(lo[0], lo[1], lo[2]), cadcam::qnTPoint3d<float>(hi[0], hi[1], hi[2]));
}
} // namespace Ardeval
