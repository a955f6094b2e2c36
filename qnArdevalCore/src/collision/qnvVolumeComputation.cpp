/*
 * Computes the material volume of a workpiece as a sum over rectangular tiles of a nail grid, so
 * that a change need not touch tiles outside its box. Invalidate files a changed box into the grid
 * of each surface direction. A later UpdateAndSum passes the grid a function that evaluates one
 * tile, with the nail ranges as its arguments. Height fields weight border nails by half, while
 * list surfaces add entry-to-exit lengths along each nail. The overloads taking Across also
 * measure how far the material reaches sideways, using the two crossing surfaces, and widen the
 * changed box first because neighbours influence each other.
 */
#include <qnArdevalCore/collision/qnvVolumeComputation.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvGridIndex.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
// Accepts 0, 1 and 2 and throws for anything else, so a caller can index by direction straight
// after the call.
void detail::CheckDirectionIndex(int direction)
{
    if (direction < 0 || direction > 2)
        throw misc::qnException(0, L"Index out of range in qnvTDimensionalContainer3d::Get!");
}

namespace
{
VolumeTiling Tile(const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    VolumeTiling t;
    t.nailsPerTile = VolumeGrid::kNailsPerTile;
    // Rounds up, so a partly filled last tile still counts: 23 nails give 32 / 10 = 3 tiles, and 0
    // nails give 9 / 10 = 0. The sum is taken in 64 bits because a count near the 32-bit limit
    // would overflow. The 10 must stay in step with kNailsPerTile, by which GetChangedTiles
    // divides.
    t.tileCount = static_cast<std::int32_t>((std::int64_t(s.count) + 9) / 10);
    t.tileLength = 10.0f * s.spacing;
    t.tiledLength = static_cast<float>(t.tileCount) * t.tileLength;
    return t;
}
} // namespace

VolumeGrid::VolumeGrid() : m_u(0, 1.0f, 0.0f, 0.0f), m_v(0, 1.0f, 0.0f, 0.0f) {}

// The tilings come before the tile array and before MarkAllChanged, since both read them. The
// tiles restart at zero, which is why the whole grid has to be marked.
void VolumeGrid::Initialize(const Scaling& u, const Scaling& v)
{
    m_u = u;
    m_v = v;
    m_uTiling = Tile(u);
    m_vTiling = Tile(v);
    // A strongly negative nail count yields a negative tile count; it is raised to 0 before the
    // cast to an unsigned size, where it would turn into a huge number.
    m_tiles.assign(static_cast<std::size_t>(std::max(0, m_uTiling.tileCount)) *
                       static_cast<std::size_t>(std::max(0, m_vTiling.tileCount)),
                   0.0f);
    MarkAllChanged();
}

void VolumeGrid::MarkAllChanged()
{
    // Covers the full tiled plan area. Along z the known range is kept and stretched to include 0,
    // so a box that was inverted there, with min above 0 and max below 0, becomes flat at 0 and
    // HasChanges reports it.
    const Box all(cadcam::qnTPoint3d<float>(m_u.origin, m_v.origin, std::min(m_changed.min.z, 0.0f)),
                  cadcam::qnTPoint3d<float>(m_u.origin + m_uTiling.tiledLength,
                                            m_v.origin + m_vTiling.tiledLength,
                                            std::max(m_changed.max.z, 0.0f)));
    m_changed += all;
}

void VolumeGrid::AddChangedBox(const Box& box)
{
    m_changed += box;
}

// A box inverted on one axis is empty. A flat one, with min equal to max, still counts as a
// change, and so does one with NaN limits, because comparisons with NaN are false.
bool VolumeGrid::HasChanges() const
{
    return !(m_changed.max.x < m_changed.min.x || m_changed.max.y < m_changed.min.y ||
             m_changed.max.z < m_changed.min.z);
}

// Returns a half-open range of tiles along u (axis 0) or v (any other axis). With ten nails per
// tile, spacing 1 and origin 0, a change from 12.5 to 30 touches nails 12 to 30 and gives tiles 1
// up to but not including 4.
RangeI VolumeGrid::GetChangedTiles(int axis) const
{
    using namespace gridindex;
    const Scaling& s = axis == 0 ? m_u : m_v;
    const VolumeTiling& t = axis == 0 ? m_uTiling : m_vTiling;
    const float a = axis == 0 ? m_changed.min.x : m_changed.min.y;
    const float b = axis == 0 ? m_changed.max.x : m_changed.max.y;
    // The nail at or below a coordinate, judged by the nails' own float
    // coordinates: a box ending exactly on a nail keeps that nail's tile.
    const auto nailAtOrBelow = [&s](float x, std::int64_t nanIndex) -> std::int64_t
    {
        // Without a usable coordinate the lower end falls to the smallest index and the upper end
        // rises to the largest, so after clamping the whole axis is recomputed and no change gets
        // lost.
        if (std::isnan(Quotient(x, s.origin, s.spacing)))
            return nanIndex;
        return ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(x, s.spacing, s.origin);
    };
    const std::int64_t first = FloorDiv(nailAtOrBelow(a, INT32_MIN), kNailsPerTile);
    const std::int64_t end = FloorDiv(nailAtOrBelow(b, INT32_MAX), kNailsPerTile) + 1;
    // A box entirely beside the grid clamps both ends to the same value, which makes the range
    // empty.
    return RangeI(Clamp32(first, 0, t.tileCount), Clamp32(end, 0, t.tileCount));
}

void qnvVolumeComputation::Invalidate(qnvWorkpiece& stock, const Box& box)
{
    struct Dispatcher final : qnvWorkpieceVisitor
    {
        explicit Dispatcher(const Box& b) : box(b) {}
        void Visit(qnvExtFieldWorkpiece& workpiece) override
        {
            // Each grid keeps its box in its own axis order (u, v, w).
            const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
            for (int d = 0; d < 3; ++d)
            {
                // The plan axes follow the nail direction cyclically: direction 1 has u = z and v
                // = x. A box from (1, 2, 3) to (4, 5, 6) is therefore filed there as (3, 1, 2) to
                // (6, 4, 5).
                const int u = (d + 1) % 3, v = (d + 2) % 3;
                workpiece.GetVolumeGrid(d).AddChangedBox(Box(cadcam::qnTPoint3d<float>(lo[u], lo[v], lo[d]),
                                                             cadcam::qnTPoint3d<float>(hi[u], hi[v], hi[d])));
            }
        }
        // A single field has its nails along z, so the box already is in the grid's order.
        void Visit(qnvFieldWorkpiece& workpiece) override { workpiece.GetVolumeGrid().AddChangedBox(box); }
        const Box& box;
    };
    Dispatcher dispatcher(box);
    stock.Accept(dispatcher);
}

double qnvVolumeComputation::UpdateAndSum(VolumeGrid& grid, const qnvHeightField2d& field)
{
    return grid.UpdateAndSum([&](RangeI i, RangeI j) { return TileVolume(field, i, j); });
}

double qnvVolumeComputation::UpdateAndSum(VolumeGrid& grid, const qnvListSurface& surface)
{
    return grid.UpdateAndSum([&](RangeI i, RangeI j) { return TileVolume(surface, i, j); });
}

double qnvVolumeComputation::UpdateAndSum(VolumeGrid& grid, const qnvListSurface& surface, const Across& across)
{
    // A nail's cell depends on its direct neighbours, so a change also alters volumes one nail
    // away. The test comes first because widening could turn an inverted box into a valid one: min
    // 1 and max 0 with du 1.5 become -0.5 and 2.5.
    if (grid.HasChanges())
    {
        // Half a nail more than the reach, so that rounding keeps the nail.
        const float du = 1.5f * grid.GetScalingU().spacing, dv = 1.5f * grid.GetScalingV().spacing;
        const Box& c = grid.GetChangedBox();
        grid.AddChangedBox(Box(cadcam::qnTPoint3d<float>(c.min.x - du, c.min.y - dv, c.min.z),
                               cadcam::qnTPoint3d<float>(c.max.x + du, c.max.y + dv, c.max.z)));
    }
    return grid.UpdateAndSum([&](RangeI i, RangeI j) { return TileVolume(surface, across, i, j); });
}

double qnvVolumeComputation::TileVolume(const qnvHeightField2d& field, RangeI nailsX, RangeI nailsY)
{
    const int lastX = field.GetCountX() - 1;
    const int lastY = field.GetCountY() - 1;
    const qnvSurfaceElement* elements = field.GetElements().data();
    double sum = 0.0;
    for (int j = nailsY.begin; j < nailsY.end; ++j)
    {
        const bool borderRow = j == 0 || j == lastY;
        // Heights are read as row[i], which relies on the elements of one row lying consecutively
        // in x.
        const qnvSurfaceElement* row = elements + field.GetLinearIndex2d(0, j);
        for (int i = nailsX.begin; i < nailsX.end; ++i)
        {
            // A nail without material contributes nothing, whatever its top says.
            const float h = row[i].height > 0.0f ? row[i].height : 0.0f;
            // Half of a border nail's cell would lie outside the field, so its height is halved,
            // once, at corners too.
            sum += (borderRow || i == 0 || i == lastX) ? 0.5 * h : h;
        }
    }
    return sum * double(field.GetScalingX().spacing) * double(field.GetScalingY().spacing);
}

// Elements come in pairs of entry and exit: heights 0, 2, 5, 6 give 2 + 1 = 3. An unpaired last
// element is ignored, and a missing nail adds nothing. The cell area is the same for all nails and
// is multiplied in at the end.
double qnvVolumeComputation::TileVolume(const qnvListSurface& surface, RangeI nailsU, RangeI nailsV)
{
    double sum = 0.0;
    for (int j = nailsV.begin; j < nailsV.end; ++j)
    {
        for (int i = nailsU.begin; i < nailsU.end; ++i)
        {
            if (const qnvSurfaceElementList* nail = surface.GetNail(i, j))
                for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                    sum += double((*nail)[k + 1].height) - double((*nail)[k].height);
        }
    }
    return sum * double(surface.GetScalingU().spacing) * double(surface.GetScalingV().spacing);
}

double qnvVolumeComputation::TileVolume(const qnvListSurface& surface, const Across& across, RangeI nailsU,
                                        RangeI nailsV)
{
    double sum = 0.0;
    for (int j = nailsV.begin; j < nailsV.end; ++j)
    {
        for (int i = nailsU.begin; i < nailsU.end; ++i)
        {
            if (const qnvSurfaceElementList* nail = surface.GetNail(i, j))
                for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                    sum += IntervalVolume(surface, across, i, j, (*nail)[k].height, (*nail)[k + 1].height);
        }
    }
    // No spacing factor here, unlike the other overloads: IntervalVolume has already multiplied by
    // each piece's own cell area.
    return sum;
}

namespace
{
// The number of elements at or below h: odd inside material.
std::size_t ElementsUpTo(const qnvSurfaceElementList& nail, float h)
{
    // Needs ascending heights. Elements equal to h are counted, so an entry height lies inside and
    // an exit height outside: for 0, 2, 5, 6 the count is 1 at h = 0 and 2 at h = 2.
    return static_cast<std::size_t>(
        std::upper_bound(nail.begin(), nail.end(), h,
                         [](float x, const qnvSurfaceElement& e) { return x < e.height; }) -
        nail.begin());
}

bool HasMaterialAt(const qnvSurfaceElementList* nail, float h)
{
    return nail != nullptr && nail->size() % 2 == 0 && ElementsUpTo(*nail, h) % 2 == 1;
}
} // namespace

// Tells how far the cell of nail (f, s) extends towards step along the given axis. With material
// in the neighbour at this height the two share the gap, half a spacing each. Otherwise the
// crossing nail shows where the material ends: at f = 3, spacing 1 and an exit at 3.3, the reach
// is 0.3.
float qnvVolumeComputation::CellReach(const qnvListSurface& surface, const qnvListSurface& cross, std::int32_t axis,
                                      std::int32_t f, std::int32_t s, float height, std::int32_t step)
{
    const float spacing = axis == 0 ? surface.GetScalingU().spacing : surface.GetScalingV().spacing;
    const qnvSurfaceElementList* neighbour = axis == 0 ? surface.GetNail(f + step, s) : surface.GetNail(f, s + step);
    if (HasMaterialAt(neighbour, height))
        return 0.5f * spacing;
    // The crossing surface of axis 0 has the grid (second axis, nail axis),
    // that of axis 1 (nail axis, first axis); both put their base on the
    // nail axis origin, so a height here is k spacings there.
    const ArdevalUtil::qnFieldCoordinateScaling& along = axis == 0 ? cross.GetScalingV() : cross.GetScalingU();
    // Picks the crossing nail nearest to the height, held inside the grid: height 7.4 at spacing
    // 0.5 is 14.8 and gives 15.
    const std::int32_t k =
        std::clamp(static_cast<std::int32_t>(std::lround(height / along.spacing)), 0, std::max(0, along.count - 1));
    const qnvSurfaceElementList* line = axis == 0 ? cross.GetNail(s, k) : cross.GetNail(k, f);
    const float at = static_cast<float>(axis == 0 ? f : s) * spacing;
    if (line == nullptr || line->size() % 2 != 0)
        return 0.5f * spacing;
    const std::size_t n = ElementsUpTo(*line, at);
    if (n % 2 == 0)
        return 0.5f * spacing;
    // n is odd and the list has an even size, so both n and n - 1 are valid indices: the exit
    // above and the entry below.
    const float reach = step > 0 ? (*line)[n].height - at : at - (*line)[n - 1].height;
    return std::clamp(reach, 0.0f, spacing);
}

double qnvVolumeComputation::CellArea(const qnvListSurface& surface, const Across& across, std::int32_t f,
                                      std::int32_t s, float height)
{
    const float wide = CellReach(surface, *across[0], 0, f, s, height, -1) +
                       CellReach(surface, *across[0], 0, f, s, height, 1);
    const float deep = CellReach(surface, *across[1], 1, f, s, height, -1) +
                       CellReach(surface, *across[1], 1, f, s, height, 1);
    return double(wide) * double(deep);
}

// Cuts the interval wherever a neighbour starts or stops having material, since the reach changes
// there. From 0 to 10 beside a neighbour with elements at 4 and 6, the pieces are 0 to 4, 4 to 6
// and 6 to 10, with areas taken at the middles 2, 5 and 8.
double qnvVolumeComputation::IntervalVolume(const qnvListSurface& surface, const Across& across, std::int32_t f,
                                            std::int32_t s, float entry, float exit)
{
    const qnvSurfaceElementList* const sides[4] = {surface.GetNail(f - 1, s), surface.GetNail(f + 1, s),
                                                   surface.GetNail(f, s - 1), surface.GetNail(f, s + 1)};
    double sum = 0.0;
    float lo = entry;
    while (lo < exit)
    {
        float hi = exit;
        for (const qnvSurfaceElementList* side : sides)
        {
            // An odd neighbour counts as empty (see CellReach): no piece ends in it.
            if (side == nullptr || side->size() % 2 != 0)
                continue;
            // Element n lies strictly above lo, so hi stays above lo and the loop always advances.
            const std::size_t n = ElementsUpTo(*side, lo);
            if (n < side->size())
                hi = std::min(hi, (*side)[n].height);
        }
        sum += double(hi - lo) * CellArea(surface, across, f, s, 0.5f * (lo + hi));
        lo = hi;
    }
    return sum;
}

float qnvVolumeComputation::GetMaterialLength(const qnvSurfaceElementList& nail)
{
    float length = 0.0f;
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        length += nail[k + 1].height - nail[k].height;
    return length;
}

// Measures the material between lo and hi. For heights 0, 2, 5, 6 and a window from 1 to 5.5, the
// first element found is the exit at 2, giving 1; the entry at 5 and the exit at 6, cut to 5.5,
// add 0.5, so the result is 1.5.
float qnvVolumeComputation::GetMaterialLengthInside(const qnvSurfaceElementList& nail, float lo, float hi)
{
    const auto first = std::lower_bound(nail.begin(), nail.end(), lo,
                                        [](const qnvSurfaceElement& e, float x) { return e.height < x; });
    if (first == nail.end())
        return 0.0f;
    const auto isExit = [&](qnvSurfaceElementList::const_iterator e) { return (e - nail.begin()) % 2 != 0; };
    // No element lies strictly between the limits, so the window is uniform: full if the next
    // element is an exit, otherwise empty.
    if (first->height >= hi)
        return isExit(first) ? hi - lo : 0.0f;
    float length = 0.0f;
    // Start of the current stretch; it begins at lo for the case that lo already lies inside
    // material.
    float e = lo;
    for (auto it = first; it != nail.end(); ++it)
    {
        if (isExit(it))
            length += std::min(hi, it->height) - e;
        e = it->height;
        if (it->height >= hi)
            break;
    }
    return length;
}
} // namespace Ardeval
