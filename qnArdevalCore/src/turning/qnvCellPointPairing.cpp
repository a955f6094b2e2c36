/*
 * Gathers the surface elements lying on the four edges of a grid cell, pairs them by cost, and
 * lists the cells that elements touch. For one cell, GetPairedCellPoints passes the cell box, a
 * collecting callback and the cost functor to the pairing template. CollectTouchedCells goes the
 * other way, from elements to cells. Both directions rest on NailCoordinate, so that a cell border
 * has the same float value wherever it is computed. Element heights are relative to the baseOffset
 * of their own field and must be shifted before they are compared with grid coordinates.
 */
#include <qnArdevalCore/turning/qnvCellPointPairing.h>

#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Ardeval
{
namespace
{
struct RealCost
{
    float operator()(const CellEdgePoint& a, const CellEdgePoint& b, const cadcam::qn2dBoundingBox<float>& box) const
    {
        return CellPointPairCost(a, b, box);
    }
};

// Cells at the rim of the grid ask for nails that do not exist, such as index -1 or the count.
// Those give null, as do indices beyond the nails vector and empty entries, so callers skip that
// edge.
const qnvSurfaceElementList* NailOrNull(const qnvTDexelField1d& field, int k)
{
    if (k < 0 || k >= field.GetCount() || static_cast<std::size_t>(k) >= field.nails.size())
        return nullptr;
    return field.nails[static_cast<std::size_t>(k)].get();
}

float NailCoordinate(const qnvTDexelField1d& field, int k)
{
    return static_cast<float>(k) * field.scaling.spacing + field.scaling.origin;
}

// The stretch k of the cross grid holding height h of a nail with base
// offset `base` (NailCoordinate(k) - base <= h < the next one), the same
// float bounds the cell collection searches with; false outside
// [first - 1, last + 1] of the grid and for NaN.
bool StretchOf(const qnvTDexelField1d& cross, float base, float h, int& k)
{
    const ArdevalUtil::qnFieldCoordinateScaling& s = cross.scaling;
    const double estimate = std::floor((double(h) + double(base) - double(s.origin)) / double(s.spacing));
    // NaN fails both comparisons and is rejected here. The test must come before the cast, because
    // converting a double outside the int range is undefined.
    if (!(estimate >= -3.0 && estimate <= double(s.count) + 2.0))
        return false;
    k = static_cast<int>(estimate);
    // The double estimate can land one stretch off near a border, so both loops correct it with
    // the float expression that defines the bounds. A height exactly on a border goes to the upper
    // stretch: with spacing 1 and no offsets, height 3 gives k = 3.
    while (k < s.count + 2 && NailCoordinate(cross, k + 1) - base <= h)
        ++k;
    while (k > -3 && NailCoordinate(cross, k) - base > h)
        --k;
    return true;
}
} // namespace

// Adds one point with its in-plane normal scaled to unit length and the element's attributes
// copied in. Returns false and leaves the queue unchanged when the normal has no usable part in
// the plane.
bool AppendCellEdgePoint(qnvCellPointQueue& queue, const qnvSurfaceElement& element, std::size_t positionIndex,
                         std::int16_t edge, float x, float y, float nx, float ny)
{
    // Such a normal gives no direction for the pairing rays, and dividing by its length could
    // produce infinities or NaN.
    if (std::fabs(nx) <= 1e-6f && std::fabs(ny) <= 1e-6f)
        return false;
    const float length = std::sqrt(nx * nx + ny * ny);
    const qnvVertexData& data = element.vertexData;
    CellEdgePoint& p = queue.emplace_back();
    // Elements at even positions of a nail get 1 and those at odd positions 0, so the parity must
    // come from the whole nail and not from the part inside the cell.
    p.walkEntry = positionIndex % 2 == 0 ? 1 : 0;
    p.edge = edge;
    p.x = x;
    p.y = y;
    p.normal2d[0] = nx / length;
    p.normal2d[1] = ny / length;
    p.deviation = data.deviation;
    std::copy(data.normal, data.normal + 3, p.normal3d);
    p.moveStamp = data.stamp;
    p.chunkId = data.chunkId;
    p.flags[0] = data.flag0;
    p.flags[1] = data.flag1;
    p.flags[2] = data.flag2;
    p.extra = data.auxId;
    // The point refers to the element by address, so the nail must not be changed while the source
    // is still needed.
    p.source = &element;
    return true;
}

// Turns nail-local values into cell coordinates. Component 2 of the normal runs along the nail and
// component 0 across it; alongFirst says whether the nail runs in x, and position and normal are
// ordered to match.
bool AppendNailEdgePoint(qnvCellPointQueue& queue, float baseOffset, const qnvSurfaceElement& element,
                         std::size_t positionIndex, float nailCoordinate, std::int16_t edge, bool alongFirst)
{
    const float along = element.vertexData.normal[2];
    const float across = element.vertexData.normal[0];
    const float position = baseOffset + element.height;
    return alongFirst ? AppendCellEdgePoint(queue, element, positionIndex, edge, position, nailCoordinate, along, across)
                      : AppendCellEdgePoint(queue, element, positionIndex, edge, nailCoordinate, position, across, along);
}

void AppendNailEdgePoints(std::int16_t edge, const qnvSurfaceElementList& nail, float nailCoordinate, float low,
                          float high, bool backward, qnvCellPointQueue& queue, float baseOffset, bool alongFirst)
{
    // The cell bounds are moved into the nail's own height frame here, and AppendNailEdgePoint
    // adds the same offset back to each position.
    ForEachEdgeElement(nail, low - baseOffset, high - baseOffset, backward,
                       [&](const qnvSurfaceElement& element, std::size_t index) {
                           AppendNailEdgePoint(queue, baseOffset, element, index, nailCoordinate, edge, alongFirst);
                       });
}

// Cell i, j spans nails i to i + 1 and j to j + 1. With origin 10 and spacing 0.5, i = 4 gives x
// from 12 to 12.5.
cadcam::qn2dBoundingBox<float> GetCellBox(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails,
                                          int i, int j)
{
    cadcam::qn2dBoundingBox<float> box;
    box.min.Set(NailCoordinate(radialNails, i), NailCoordinate(axialNails, j));
    box.max.Set(NailCoordinate(radialNails, i + 1), NailCoordinate(axialNails, j + 1));
    return box;
}

// Walks the cell boundary as one loop: along y0 with x rising, along x1 with y rising, then back
// along y1 and x0 with the backward flag set. The queue therefore holds the points in boundary
// order, and the edge numbers 0 to 3 follow the same turn.
void qnvTDexelField1d::CollectCellEdgePoints(const qnvTDexelField1d& axialNails, int i, int j,
                                             qnvCellPointQueue& queue) const
{
    const qnvTDexelField1d& radialNails = *this;
    const float x0 = NailCoordinate(radialNails, i), x1 = NailCoordinate(radialNails, i + 1);
    const float y0 = NailCoordinate(axialNails, j), y1 = NailCoordinate(axialNails, j + 1);
    if (const qnvSurfaceElementList* nail = NailOrNull(axialNails, j))
        AppendNailEdgePoints(0, *nail, y0, x0, x1, false, queue, axialNails.baseOffset, true);
    if (const qnvSurfaceElementList* nail = NailOrNull(radialNails, i + 1))
        AppendNailEdgePoints(1, *nail, x1, y0, y1, false, queue, radialNails.baseOffset, false);
    if (const qnvSurfaceElementList* nail = NailOrNull(axialNails, j + 1))
        AppendNailEdgePoints(2, *nail, y1, x0, x1, true, queue, axialNails.baseOffset, true);
    if (const qnvSurfaceElementList* nail = NailOrNull(radialNails, i))
        AppendNailEdgePoints(3, *nail, x0, y0, y1, true, queue, radialNails.baseOffset, false);
}

float PairCellPoints(qnvCellPointQueue::iterator first, qnvCellPointQueue::iterator last,
                     const cadcam::qn2dBoundingBox<float>& box)
{
    RealCost cost;
    return PairCellPointsWith(first, last, box, cost);
}

float GetPairedCellPoints(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails, int i, int j,
                          qnvCellPointQueue& queue)
{
    RealCost cost;
    return CollectAndPairWith(queue, GetCellBox(radialNails, axialNails, i, j),
                              [&](qnvCellPointQueue& q) { radialNails.CollectCellEdgePoints(axialNails, i, j, q); },
                              cost);
}

// Lists without duplicates the cells of the window that have an element on their boundary, sorted
// row by row when byRow is set and otherwise column by column.
void CollectTouchedCells(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails,
                         const qnvCellWindow& window, bool upperEnds, bool byRow,
                         std::vector<std::pair<int, int>>& cells)
{
    cells.clear();
    const int width = window.iEnd - window.iBegin, height = window.jEnd - window.jBegin;
    if (width <= 0 || height <= 0)
        return;
    std::vector<std::int64_t> keys;
    const auto mark = [&](int i, int j)
    {
        if (i < window.iBegin || i >= window.iEnd || j < window.jBegin || j >= window.jEnd)
            return;
        // Each cell is packed into a single number so that sorting and removing duplicates need no
        // pair comparison. The offsets are 64-bit to keep the product from overflowing. With
        // byRow, width 4, di = 2 and dj = 3 the key is 14, which unpacks to row 14 / 4 = 3 and
        // column 14 % 4 = 2.
        const std::int64_t di = i - window.iBegin, dj = j - window.jBegin;
        keys.push_back(byRow ? dj * width + di : di * height + dj);
    };
    // A nail lies between the cells before and after it across the grid.
    const auto scatter = [&](const qnvTDexelField1d& field, const qnvTDexelField1d& cross, bool radial)
    {
        for (int n = 0; n < field.GetCount(); ++n)
        {
            const qnvSurfaceElementList* nail = NailOrNull(field, n);
            if (nail == nullptr)
                continue;
            for (const qnvSurfaceElement& e : *nail)
            {
                int k = 0;
                if (!StretchOf(cross, field.baseOffset, e.height, k))
                    continue;
                // The stretch search gives a border height to the upper cell, although it also
                // ends the cell below. With upperEnds set the lower neighbour k - 1 is marked as
                // well, for every element and not just those on a border.
                for (int across = n - 1; across <= n; ++across)
                    for (int along = upperEnds ? k - 1 : k; along <= k; ++along)
                        radial ? mark(across, along) : mark(along, across);
            }
        }
    };
    scatter(radialNails, axialNails, true);
    scatter(axialNails, radialNails, false);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    cells.reserve(keys.size());
    for (const std::int64_t key : keys)
    {
        const int outer = static_cast<int>(key / (byRow ? width : height));
        const int inner = static_cast<int>(key % (byRow ? width : height));
        cells.emplace_back(byRow ? std::make_pair(window.iBegin + inner, window.jBegin + outer)
                                 : std::make_pair(window.iBegin + outer, window.jBegin + inner));
    }
}
} // namespace Ardeval
