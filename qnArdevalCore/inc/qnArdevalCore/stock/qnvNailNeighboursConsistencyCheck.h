#pragma once
// A diagnostic of the neighbour links between the nail points of a
// three-direction stock. The stock is split into sub-volumes of `edge`
// nails per axis that overlap by one layer; each sub-volume's linker links
// every point to up to four neighbours (slots shown as the planes "xz+ ",
// "yz+ ", "xz- ", "yz- "). Interior points are checked for empty slots,
// links to themselves, repeated links and links not returned; points on a
// shared layer are merged with their twins in the seven sub-volumes above
// and checked again. Every defect writes one line to the engine log and
// adds one to its counter.
//
// The linkers are filled by a function the caller gives (the stock's own
// linking is not built yet; LinkNailsInSubVolume throws until it is).
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace Ardeval
{
class qnvExtFieldWorkpiece;

struct NailNeighbourCheckResults
{
    std::int32_t m_numLinksToNowhere = 0;
    std::int32_t m_numLinksToSelf = 0;
    std::int32_t m_numMultipleLinks = 0;
    std::int32_t m_numLinksWithoutReturn = 0;
    std::int32_t m_numInconsistentLinksAtSubvolumeBoundaries = 0;
    std::int32_t m_numLinksToNowhereAtSubvolumeBoundaries = 0;
    std::int32_t m_numLinksToSelfAtSubvolumeBoundaries = 0;
    std::int32_t m_numMultipleLinksAtSubvolumeBoundaries = 0;
    std::int32_t m_numLinksWithoutReturnAtSubvolumeBoundaries = 0;
};

// One point of a linker: the same point in two linkers has equal cube,
// direction and index.
struct qnvLinkedNailPoint
{
    std::int32_t cube[3] = {0, 0, 0};
    std::int32_t direction = 0;
    std::int32_t index = 0;
    // Along the nail, from the axis origin.
    float height = 0.0f;
    qnvLinkedNailPoint* links[4] = {nullptr, nullptr, nullptr, nullptr};

    bool SameAs(const qnvLinkedNailPoint& o) const
    {
        return cube[0] == o.cube[0] && cube[1] == o.cube[1] && cube[2] == o.cube[2] &&
               direction == o.direction && index == o.index;
    }
};

// Points keep their addresses while more are added.
struct qnvNailPointLinker
{
    std::deque<qnvLinkedNailPoint> points;
};

struct NailNeighbourGrid
{
    ArdevalUtil::qnFieldCoordinateScaling axes[3];
    std::int32_t edge = 16;
};

// Fills the linker of the node range {x0, x1, y0, y1, z0, z1} (half-open).
using NailLinkerFill =
    std::function<void(const std::array<std::int32_t, 6>& range, qnvNailPointLinker& linker)>;
using NailNeighbourLog = std::function<void(const std::wstring& line)>;

NailNeighbourCheckResults CheckNailNeighbourLinks(const NailNeighbourGrid& grid, const NailLinkerFill& fill,
                                                  const NailNeighbourLog& log);

// Throws "Ardeval::LinkNailsInSubVolume: Not implemented" until the stock's linking exists.
void LinkNailsInSubVolume(const qnvExtFieldWorkpiece& workpiece, const std::array<std::int32_t, 6>& range,
                          qnvNailPointLinker& linker);

// Over the stock's field scalings and the default sub-volume edge, writing to the engine log.
NailNeighbourCheckResults CheckNailNeighbourConsistency(const qnvExtFieldWorkpiece& workpiece);
} // namespace Ardeval
