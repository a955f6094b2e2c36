#pragma once
// A diagnostic of the neighbour links between the nail points of a
// three-direction stock. The stock is split into sub-volumes of `edge`
// nails per axis that overlap by one layer; each sub-volume's linker links
// every point to up to four neighbours (slots shown as the planes "xz+ ",
// "yz+ ", "xz- ", "yz- "). Interior points are checked for empty slots,
// links to themselves, repeated links and links not returned; points on a
// shared layer are merged with their twins in the seven sub-volumes above
// (slots still empty then take the links of their twins below or beside,
// which alone see across a lower layer) and checked again. Every defect writes one line to the engine log and
// adds one to its counter.
//
// CheckNailNeighbourConsistency fills the linkers by linking the stock's
// nails (LinkNailsInSubVolume, which heals, so the stock is writable);
// CheckNailNeighbourLinks takes the filling from its caller. Points are the
// linkers' references: the same point in two linkers has equal cell,
// direction and index on its nail.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <cstdint>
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

struct NailNeighbourGrid
{
    ArdevalUtil::qnFieldCoordinateScaling axes[3];
    std::int32_t edge = 16;
};

// Fills the linker of the node ranges X, Y, Z (half-open).
using NailLinkerFill =
    std::function<void(const qnvNailNeighbours::CellRange& ranges, qnvNailNeighbours::NailPointLinker& linker)>;
using NailNeighbourLog = std::function<void(const std::wstring& line)>;

NailNeighbourCheckResults CheckNailNeighbourLinks(const NailNeighbourGrid& grid, const NailLinkerFill& fill,
                                                  const NailNeighbourLog& log);

// Over the stock's field scalings and the default sub-volume edge, writing to the engine log.
NailNeighbourCheckResults CheckNailNeighbourConsistency(qnvExtFieldWorkpiece& workpiece);
} // namespace Ardeval
