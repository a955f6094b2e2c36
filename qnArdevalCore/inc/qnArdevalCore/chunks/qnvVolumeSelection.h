#pragma once
// The nail points near a position: the entry and exit points of every
// material interval that passes within a distance of it, each with the
// fields of its surface element (among them the local chunk id), so that
// callers learn which chunks lie near a position. Results are appended.
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvRotationalField;
class qnvWorkpiece;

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
void SelectNailPointsInView(const qnvDexelFieldView& view, const float position[3], float distance,
                            std::vector<SelectedNailPoint>& result);
// The grid lines of the scaling within d of p: [floor((p - d - o) / s),
// floor((p + d - o) / s) + 1) clamped to the count.
RangeI SelectionIndexRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float p, float d);
SelectedNailPoint SelectionRecord(float a, float b, float c, const qnvSurfaceElement& e);
// "Warning: Uneven number of nail points!" with "ShowDebugMessages".
void ReportUnevenNail();

template <typename NailOf>
void SelectNailPointsInView(const ArdevalUtil::qnFieldCoordinateScaling& first,
                            const ArdevalUtil::qnFieldCoordinateScaling& second, float baseOffset, NailOf&& nailOf,
                            const float position[3], float distance, std::vector<SelectedNailPoint>& result)
{
    const float p1 = position[0], p2 = position[1], p3 = position[2], d2 = distance * distance;
    const RangeI rf = SelectionIndexRange(first, p1, distance), rs = SelectionIndexRange(second, p2, distance);
    for (std::int32_t f = rf.begin; f < rf.end; ++f)
        for (std::int32_t s = rs.begin; s < rs.end; ++s)
        {
            const float c1 = static_cast<float>(f) * first.spacing + first.origin;
            const float c2 = static_cast<float>(s) * second.spacing + second.origin;
            const float a = (c2 - p2) * (c2 - p2) + (c1 - p1) * (c1 - p1);
            if (d2 < a)
                continue;
            const qnvSurfaceElementList* nail = nailOf(f, s);
            if (nail == nullptr || nail->empty())
                continue;
            if (nail->size() % 2 != 0)
                ReportUnevenNail();
            for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
            {
                const float z0 = baseOffset + (*nail)[k].height, z1 = baseOffset + (*nail)[k + 1].height;
                const float e = p3 > z1 ? p3 - z1 : p3 - z0;
                if ((z0 <= p3 && p3 <= z1) || d2 >= e * e + a)
                {
                    result.push_back(SelectionRecord(c1, c2, z0, (*nail)[k]));
                    result.push_back(SelectionRecord(c1, c2, z1, (*nail)[k + 1]));
                }
            }
        }
}

// The turning field's points near a world position, about the axis; the
// records in world axes, in the profile plane of the field.
void SelectRotationalNailPointsNearPosition(const qnvRotationalField& field, std::int32_t axis,
                                            const float position[3], float distance,
                                            std::vector<SelectedNailPoint>& result);
// World position; the three-direction stock (with the turning spindle on,
// its turning field) and the 3-axis stock; other models select nothing.
void SelectNailPointsNearPosition(qnvWorkpiece& stock, const float position[3], float distance,
                                  std::vector<SelectedNailPoint>& result);
} // namespace qnvVolumeSelection
} // namespace Ardeval
