#pragma once
// The nail points near a position: the entry and exit points of every
// material interval that passes within a distance of it, each with the
// fields of its surface element (among them the local chunk id), so that
// callers learn which chunks lie near a position. Results are appended.
#include <qnArdevalCore/stock/qnvDexelFieldView.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;
class qnvSurfaceElementList;

struct SelectedNailPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::int32_t deviation = -1;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t stamp = 0;
    std::int32_t chunkId = -1;
    std::uint8_t flags[3] = {0, 0, 0};
    std::int32_t auxId = -1;
};
static_assert(sizeof(SelectedNailPoint) == 44, "the record of a selected point");

namespace qnvVolumeSelection
{
// One view: grid (first, second) and base offset; nailOf(f, s) gives the
// nail (null or empty for none). The position is in the view's axes.
template <typename NailOf>
void SelectNailPointsInView(const ArdevalUtil::qnFieldCoordinateScaling& first,
                            const ArdevalUtil::qnFieldCoordinateScaling& second, float baseOffset, NailOf&& nailOf,
                            const float position[3], float distance, std::vector<SelectedNailPoint>& result);
void SelectNailPointsInView(const qnvDexelFieldView& view, const float position[3], float distance,
                            std::vector<SelectedNailPoint>& result);
// World position; the three-direction stock (turning spindle off) and the
// 3-axis stock; other models select nothing. With the spindle on the
// turning field is missing and that is thrown.
void SelectNailPointsNearPosition(qnvWorkpiece& stock, const float position[3], float distance,
                                  std::vector<SelectedNailPoint>& result);
} // namespace qnvVolumeSelection
} // namespace Ardeval
