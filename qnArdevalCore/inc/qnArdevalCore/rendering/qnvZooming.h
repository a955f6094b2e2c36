#pragma once
// The dynamic zoom of an engine: the stock rebuilt inside a box at a finer
// precision with every move simulated again into it, and the way back to
// the full stock kept aside meanwhile. Entry 0 of the box list holds the
// unzoomed box and precision, entry 1 the current zoom box while zoomed,
// and the entry at the level count is the box being picked. At most two
// levels: a zoom-in while zoomed replaces the zoom box.
#include <qnArdevalCore/rendering/qnv3DElement.h>

#include <cstddef>
#include <vector>

namespace Ardeval
{
class qnvEngineInterface;
class qnvWorkpiece;

class qnvZooming
{
public:
    explicit qnvZooming(qnvEngineInterface& engine);
    qnvZooming(const qnvZooming&) = delete;
    qnvZooming& operator=(const qnvZooming&) = delete;

    // Unzoomed without re-simulation: the zoomed stock stays the engine's.
    void Reset();
    // One pick: the first unset corner, then (clamped to the stock) the
    // nearer corner per axis.
    void SetZoomPoint(const cadcam::qnTPoint3d<float>& point);
    // Both corners as given, unchecked.
    void SetZoomBox(const cadcam::qnTPoint3d<float>& leftBottom, const cadcam::qnTPoint3d<float>& rightTop);
    // The pending box from the stock visible in the last view; false when
    // none was visible.
    bool SetZoomBoxToVisibleStock();
    void IncreaseZoom();
    void DecreaseZoom();
    // The pending box while the selection mode is 3.
    void DrawZoomBox();

    std::size_t GetLevelCount() const { return m_levelCount; }
    const std::vector<qnvMeasurementZoomBox>& GetZoomBoxes() const { return m_zoomBoxes; }
    bool GetResetComparisonOnReturn() const { return m_resetComparisonOnReturn; }

private:
    bool ApplyZoom(const qnvMeasurementZoomBox& from, const qnvMeasurementZoomBox& to);
    void RefreshAfterZoomChange();
    void UpdateRenderGroupsVisibility(qnvWorkpiece& stock, bool visible);
    // Precision, constrain box and backup of entry 0, groups shown again.
    void ReturnToUnzoomed();
    void SetConstrainBox(const qnvMeasurementZoomBox& box);
    void CountChange();
    qnvWorkpiece& PickStock();

    std::vector<qnvMeasurementZoomBox> m_zoomBoxes;
    std::size_t m_levelCount = 1;
    bool m_resetComparisonOnReturn = true;
    qnvEngineInterface& m_engine;
};
} // namespace Ardeval
