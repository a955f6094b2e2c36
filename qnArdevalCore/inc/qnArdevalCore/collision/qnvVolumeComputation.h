#pragma once
// The material volume of a stock, cheap enough to ask after every move. A
// VolumeGrid cuts the nail grid of one nail direction into tiles of 10 x 10
// nails, caches each tile's volume and keeps a changed box (in the grid's own
// axis order u, v, w) of what must be recomputed; UpdateAndSum recomputes
// only the tiles under the changed box, empties it and sums all tiles in
// index order as floats. Invalidation only unites boxes, so any number of
// changes costs one recomputation per touched tile.
//
// Tile volumes: the 3-axis height field sums the tops of its nails (a nail on
// the field border, corners too, counts half; a top at or below 0 counts 0)
// times spacing x x spacing y; a list surface alone sums the material lengths
// (exit minus entry of every pair) of its nails times its two spacings. With
// the two surfaces whose nails cross its grid axes, each interval is booked
// by its own cells (see IntervalVolume), so that the layer between
// the outer material nails and the stock's faces counts too.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;
class qnvHeightField2d;
class qnvListSurface;
class qnvSurfaceElementList;

namespace detail
{
void CheckDirectionIndex(int direction);
} // namespace detail

// Three values, one per nail direction 0..2; another index throws
// misc::qnException "Index out of range in qnvTDimensionalContainer3d::Get!".
template <typename T> class qnvTDimensionalContainer3d
{
public:
    T& Get(int direction)
    {
        detail::CheckDirectionIndex(direction);
        return m_values[direction];
    }
    const T& Get(int direction) const
    {
        detail::CheckDirectionIndex(direction);
        return m_values[direction];
    }

private:
    T m_values[3] = {};
};

// How one grid axis is cut into tiles.
struct VolumeTiling
{
    std::int32_t nailsPerTile = 1;
    std::int32_t tileCount = 0;
    float tileLength = 1.0f;
    float tiledLength = 0.0f;
};

class VolumeGrid
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    using Box = cadcam::qn3dBoundingBox<float>;
    static constexpr std::int32_t kNailsPerTile = 10;

    VolumeGrid();

    // Tiles of 10 x 10 nails over the two axes, all zero and all changed.
    void Initialize(const Scaling& u, const Scaling& v);
    // Unites the changed box with the whole tiled area (w including 0).
    void MarkAllChanged();
    // Unites the changed box with a box in the grid's axis order (u, v, w).
    void AddChangedBox(const Box& box);
    // AddChangedBox of each box in turn.
    void AddChangedBoxes(const Box* boxes, std::size_t count)
    {
        Box changed = m_changed;
        for (std::size_t k = 0; k < count; ++k)
            changed += boxes[k];
        m_changed = changed;
    }

    // Recomputes the tiles under the changed box with
    // tileVolume(RangeI nailsU, RangeI nailsV) -> double, empties the box and
    // returns the sum of all tiles. Tiles are kept and summed in double: ten
    // thousand float tiles of a large stock drift by tens of cubic millimetres.
    template <typename TileVolume> double UpdateAndSum(TileVolume&& tileVolume);

    // The tiles [first, end) of one axis (0 u, 1 v) under the changed box.
    RangeI GetChangedTiles(int axis) const;
    const Box& GetChangedBox() const { return m_changed; }
    bool HasChanges() const;
    const Scaling& GetScalingU() const { return m_u; }
    const Scaling& GetScalingV() const { return m_v; }
    const VolumeTiling& GetTilingU() const { return m_uTiling; }
    const VolumeTiling& GetTilingV() const { return m_vTiling; }
    const std::vector<double>& GetTileVolumes() const { return m_tiles; }
    // Tiles recomputed since construction.
    std::uint64_t GetRecomputedTileCount() const { return m_recomputed; }

private:
    Box m_changed;
    Scaling m_u;
    VolumeTiling m_uTiling;
    Scaling m_v;
    VolumeTiling m_vTiling;
    std::vector<double> m_tiles;
    std::uint64_t m_recomputed = 0;
};

class qnvVolumeComputation
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;

    // Unites the box (world axes) with the changed boxes of the stock's
    // grids (each of the three-direction stock's in its own axis order).
    static void Invalidate(qnvWorkpiece& stock, const Box& box);

    static double UpdateAndSum(VolumeGrid& grid, const qnvHeightField2d& field);
    // The surfaces whose nails run along a list surface's first and second
    // grid axis.
    using Across = std::array<const qnvListSurface*, 2>;

    static double UpdateAndSum(VolumeGrid& grid, const qnvListSurface& surface);
    // A nail's cell depends on its neighbours, so the tiles within one nail
    // of the changed box are recomputed too.
    static double UpdateAndSum(VolumeGrid& grid, const qnvListSurface& surface, const Across& across);
    static double TileVolume(const qnvHeightField2d& field, RangeI nailsX, RangeI nailsY);
    static double TileVolume(const qnvListSurface& surface, RangeI nailsU, RangeI nailsV);
    static double TileVolume(const qnvListSurface& surface, const Across& across, RangeI nailsU, RangeI nailsV);

    // The plane area of the cell of nail (f, s)'s interval whose middle is at
    // height. Along each grid axis and towards each side the cell reaches half
    // way to a neighbour nail holding material at that height; towards one
    // that does not, it reaches the material's end as the crossing nail of
    // that axis (same row, nearest the height) measures it, clamped to
    // [0, spacing], or half a spacing where no crossing nail covers the nail.
    // Exact for stock faces and through-cuts; the midpoint rule elsewhere.
    static double CellArea(const qnvListSurface& surface, const Across& across, std::int32_t f, std::int32_t s,
                           float height);
    // The volume of nail (f, s)'s interval [entry, exit]: split where a
    // neighbour nail's material begins or ends, each piece its length times
    // its CellArea, so that a nail beside a pocket's floor counts the
    // shared layer below the floor once.
    static double IntervalVolume(const qnvListSurface& surface, const Across& across, std::int32_t f,
                                 std::int32_t s, float entry, float exit);
    // One side of that cell: axis 0 or 1, step -1 or +1.
    static float CellReach(const qnvListSurface& surface, const qnvListSurface& cross, std::int32_t axis,
                           std::int32_t f, std::int32_t s, float height, std::int32_t step);

    // The summed length of the nail's entry-exit pairs.
    static float GetMaterialLength(const qnvSurfaceElementList& nail);
    // The length of the nail's material inside [lo, hi].
    static float GetMaterialLengthInside(const qnvSurfaceElementList& nail, float lo, float hi);
};

template <typename TileVolume> double VolumeGrid::UpdateAndSum(TileVolume&& tileVolume)
{
    if (HasChanges())
    {
        const RangeI tu = GetChangedTiles(0);
        const RangeI tv = GetChangedTiles(1);
        for (std::int32_t j = tv.begin; j < tv.end; ++j)
        {
            const RangeI nailsV(j * kNailsPerTile, std::min(m_v.count, (j + 1) * kNailsPerTile));
            for (std::int32_t i = tu.begin; i < tu.end; ++i)
            {
                const RangeI nailsU(i * kNailsPerTile, std::min(m_u.count, (i + 1) * kNailsPerTile));
                m_tiles[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * m_uTiling.tileCount] =
                    tileVolume(nailsU, nailsV);
                ++m_recomputed;
            }
        }
        m_changed.SetEmpty();
    }
    double sum = 0.0;
    for (double v : m_tiles)
        sum += v;
    return sum;
}
} // namespace Ardeval
