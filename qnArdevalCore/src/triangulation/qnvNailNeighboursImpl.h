/*
 * Repairs sections whose nails disagree about material at a grid vertex, and completes links that
 * stop at the border of the linked ranges. The heal compares the three nails through one vertex
 * and pushes the nearest points across it until they agree; each push updates the nail, the point
 * set and the section grid together, and lists the touched sections in grid.moved for relinking.
 * The border walk comes after the sections are linked: it fills only links that are still null, by
 * following the nails along the edge of the ranges to the next point.
 */
#pragma once
// The model-independent bodies of the local section heal and the border
// walk, instantiated per stock model in the sources that link them. Adapter
// is a qnvUniformNailModelAdapter; NailWriter gives the writable nail of a
// reference.
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ardeval
{
namespace qnvNailNeighbours
{
namespace detail
{
// Stands for the distance to a missing point, so that an existing point wins each comparison of
// distances.
constexpr float kFarAway = 3e38f;

// The nail's heights are sorted and alternately enter and leave material, so an odd number of them
// strictly below the height means inside. With heights 1 and 4, height 2 has one below and is
// inside, height 4 still is, and height 1 is not.
inline bool IsInMaterialBelow(const qnvSurfaceElementList* nail, float height)
{
    if (nail == nullptr)
        return false;
    const auto it = std::lower_bound(nail->begin(), nail->end(), height,
                                     [](const qnvSurfaceElement& e, float h) { return e.height < h; });
    return (it - nail->begin()) % 2 != 0;
}

// The entry of the section grid for the four sections around a point of
// the direction in the cell: its slot bit removed (kept while bit 4 is set)
// and its count lowered.
inline void UnmarkSections(SectionGrid& grid, int direction, const std::int32_t cell[3], bool showDebug)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        int normal = 0;
        std::int32_t section[3];
        SectionOfSlot(direction, slot, cell, normal, section);
        if (!grid.Holds(section))
            continue;
        SectionEntry& e = grid.entries[grid.Index(normal, section)];
        e.ForgetPoints();
        const std::uint8_t bit = std::uint8_t(1u << slot);
        // Skipping here also keeps the unsigned count from wrapping below zero.
        if ((e.flags & bit) == 0 || e.count == 0)
        {
            if (showDebug)
                QNV_LOG_LINE(L"Cannot remove point in section!");
            continue;
        }
        // With bit 4 set, two points have shared an edge, so the slot bit must stay for the one
        // that remains: a count of 2 drops to 1 and the flags don't change.
        if ((e.flags & SectionEntry::kSecondPoint) == 0)
            e.flags = std::uint8_t(e.flags & ~bit);
        --e.count;
    }
}

inline void MarkPointSections(SectionGrid& grid, int direction, const std::int32_t cell[3])
{
    for (int slot = 0; slot < 4; ++slot)
    {
        int normal = 0;
        std::int32_t section[3];
        SectionOfSlot(direction, slot, cell, normal, section);
        grid.Mark(normal, section, slot);
    }
}

// The point nearer to the vertex crosses it by a tiny step, the nail kept
// sorted, the set and the grid following it.
template <typename NailWriter>
bool MovePointAcrossVertex(const std::int32_t vertex[3], NailPointReference* below, NailPointReference* above,
                           float dBelow, float dAbove, SectionGrid& grid, NailPointSet& set,
                           const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                           const NailWriter& writer)
{
    // The nearer point moves: distances 0.1 below and 0.3 above send the lower point up. A tie
    // moves the upper one down. Since a missing point counts as far away, the chosen one is null
    // only when both are missing.
    const bool up = dAbove > dBelow;
    NailPointReference* r = up ? below : above;
    if (r == nullptr)
        return false;
    const int d = r->direction;
    const std::int32_t left[3] = {r->cell[0], r->cell[1], r->cell[2]};
    // Links made in sections the point no longer borders are dropped on
    // both sides: kept, they would join points of different sections.
    for (NailPointReference*& partner : r->links)
    {
        if (partner == nullptr)
            continue;
        for (NailPointReference*& back : partner->links)
            if (back == r)
                back = nullptr;
        partner = nullptr;
    }
    // The set finds its bucket from the cell, so the point must leave under its old cell and
    // return under the new one.
    set.Erase(*r);
    r->cell[d] += up ? 1 : -1;
    set.Insert(*r);

    const float cV = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(vertex[d], scalings.Get(d),
                                                                            offsets.Get(d));
    // The step grows with the coordinate so that it survives single-precision rounding: at 100 it
    // is 0.0001. FLT_MIN covers a vertex at zero.
    const float step = std::max(std::fabs(cV) * 1e-6f, FLT_MIN);
    const float height = up ? cV + step : cV - step;
    qnvSurfaceElementList& nail = writer(*r);
    const std::size_t index = r->indexOnNail;
    nail[index].height = height;
    if (up)
    {
        // Later points that the moved one has overtaken are raised to the same height, which keeps
        // the nail sorted for the binary searches on it.
        for (std::size_t k = index + 1; k < nail.size() && nail[k].height < height; ++k)
            nail[k].height = height;
    }
    else
    {
        for (std::size_t k = index; k-- > 0 && nail[k].height > height;)
            nail[k].height = height;
    }

    const bool showDebug = qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
    UnmarkSections(grid, d, left, showDebug);
    MarkPointSections(grid, d, r->cell);
    // Sections around both the old and the new cell are listed, because links may change in
    // either; the caller relinks those its scan has already passed.
    for (const std::int32_t* c : {left, static_cast<const std::int32_t*>(r->cell)})
        for (int slot = 0; slot < 4; ++slot)
        {
            int normal = 0;
            std::int32_t section[3];
            SectionOfSlot(d, slot, c, normal, section);
            if (grid.Holds(section))
                grid.moved.push_back(grid.Index(normal, section));
        }
    return true;
}

template <typename Adapter, typename NailWriter>
bool HealSectionLocally(const std::int32_t cell[3], int normal, SectionGrid& grid, NailPointSet& set,
                        const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets, const Adapter& adapter,
                        const NailWriter& writer)
{
    const int b = normal, d = (b + 2) % 3, e = (b + 1) % 3;
    // The vertex checked is the section's corner one cell further along both in-plane axes. For
    // normal 2 and cell (4,7,3) it is (5,8,3).
    std::int32_t v[3] = {cell[0], cell[1], cell[2]};
    ++v[d];
    ++v[e];
    // The three nails through the vertex, in the order d, b, e.
    const int directions[3] = {d, b, e};
    const qnvSurfaceElementList* nails[3] = {adapter.GetConstNailFastButUnsafe(d, v[b], v[e]),
                                             adapter.GetConstNailFastButUnsafe(b, v[e], v[d]),
                                             adapter.GetConstNailFastButUnsafe(e, v[d], v[b])};
    bool inside[3];
    NailPointReference* below[3];
    NailPointReference* above[3];
    float dBelow[3], dAbove[3], nearest[3];
    for (int n = 0; n < 3; ++n)
    {
        const int k = directions[n];
        const float c = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(v[k], scalings.Get(k), offsets.Get(k));
        inside[n] = IsInMaterialBelow(nails[n], c);
        FindPointsAroundVertex(v, k, set, below[n], above[n]);
        dBelow[n] = below[n] != nullptr ? std::fabs(below[n]->element->height - c) : kFarAway;
        dAbove[n] = above[n] != nullptr ? std::fabs(above[n]->element->height - c) : kFarAway;
        nearest[n] = std::min(dBelow[n], dAbove[n]);
    }
    // The nails agree on the vertex, so there is nothing to move here, and false tells the caller
    // that no heal took place.
    if (inside[0] == inside[1] && inside[1] == inside[2])
        return false;
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int x, int y) { return nearest[x] < nearest[y]; });
    // The nail whose nearest point lies farthest from the vertex sets the state the others must
    // match, as it would need the largest shift. With distances 0.01, 0.2, 0.5 and states in, out,
    // out, only the first nail's point is moved.
    const bool right = inside[order[2]];
    for (int m = 0; m < 2; ++m)
    {
        const int n = order[m];
        if (inside[n] == right)
            continue;
        // A failure here can follow a successful move of the first nail, so callers must handle
        // grid.moved even when the result is false.
        if (!MovePointAcrossVertex(v, below[n], above[n], dBelow[n], dAbove[n], grid, set, scalings, offsets,
                                   writer))
            return false;
    }
    return true;
}

template <typename Adapter>
void WalkAroundNailBorder(const Adapter& adapter, NailPointLinker& linker, int normal, NailPointSet& set,
                          const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets)
{
    const bool showDebug = qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
    const CellRange& ranges = linker.ranges;
    const int m = (normal + 1) % 3, n = (normal + 2) % 3;
    for (NailPointReference& r : linker.references)
    {
        const int dir = r.direction;
        if (dir != m && dir != n)
            continue;
        for (int j = 0; j < 4; ++j)
        {
            if (r.links[j] != nullptr)
                continue;
            // Even slots belong to sections with normal dir+2, odd slots to those with normal
            // dir+1, both modulo 3.
            const int w = j % 2 == 0 ? (dir + 2) % 3 : (dir + 1) % 3;
            if (w != normal)
                continue;
            if (!(ranges[dir].begin <= r.cell[dir] && r.cell[dir] < ranges[dir].end - 1))
                continue;
            const int o = dir == m ? n : m;
            const bool lower = r.cell[o] == ranges[o].begin;
            // Only nails in the first or last row of the ranges along the other in-plane axis are
            // border nails.
            if (!lower && r.cell[o] != ranges[o].end - 1)
                continue;

            int c = dir;
            std::int32_t cell[3] = {r.cell[0], r.cell[1], r.cell[2]};
            std::int64_t v = r.indexOnNail;
            const qnvSurfaceElementList* nail = r.nail;
            const bool entry = v % 2 == 0;
            int velocity[2] = {0, 0};
            // The walk runs through material: an entry (even index) goes up its nail towards the
            // exit, an exit goes down towards the entry.
            velocity[dir == m ? 0 : 1] = entry ? 1 : -1;
            // Picks the sense of the quarter turns so that the first one leads into the ranges. An
            // entry along m on the lower border has velocity (1,0) and turn 1, giving (0,1), which
            // is upwards along n.
            const int turn = (entry == lower) == (dir == m) ? 1 : -1;
            bool lookUp = false;
            for (int step = 0; step < 6; ++step)
            {
                if (step > 0)
                {
                    // The last point lay beyond the linkable cells, so the walk turns at the
                    // border cell: in a range of 0 to 10, a point in cell 12 is pulled back to 9.
                    cell[c] = std::min(std::max(cell[c], ranges[c].begin), ranges[c].end - 1);
                    c = c == m ? n : m;
                    const int a = velocity[0], b = velocity[1];
                    velocity[0] = -b * turn;
                    velocity[1] = a * turn;
                    nail = adapter.GetConstNailFastButUnsafe(c, cell[(c + 1) % 3], cell[(c + 2) % 3]);
                    const float h = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(cell[c], scalings.Get(c),
                                                                                           offsets.Get(c));
                    std::int64_t k = 0;
                    if (nail != nullptr)
                        k = std::lower_bound(nail->begin(), nail->end(), h,
                                             [](const qnvSurfaceElement& x, float y) { return x.height < y; }) -
                            nail->begin();
                    // An even count means the corner is outside material, or has no nail, so there
                    // is no surface to follow from here.
                    if (k % 2 == 0)
                    {
                        if (showDebug)
                            QNV_LOG_LINE(L"WARNING: not in material while walking around nail-border in "
                                         L"qnvNailNeighbours!");
                        break;
                    }
                    // Placed so that the step of one below lands on the next point in the walking
                    // direction. With heights 1 and 4 and the corner at 2, k is 1: going up
                    // reaches index 1, going down index 0.
                    v = velocity[c == m ? 0 : 1] > 0 ? k - 1 : k;
                }
                const bool positive = velocity[c == m ? 0 : 1] > 0;
                v += positive ? 1 : -1;
                const std::int64_t size = nail == nullptr ? 0 : std::int64_t(nail->size());
                if (v < 0 || v >= size)
                {
                    if (step == 0)
                    {
                        lookUp = true;
                        break;
                    }
                    if (showDebug)
                        QNV_LOG_LINE(L"WARNING: Could not find neighbour by walking around nail-border in "
                                     L"qnvNailNeighbours!");
                    break;
                }
                const ArdevalUtil::qnFieldCoordinateScaling& s = scalings.Get(c);
                cell[c] = ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex((*nail)[std::size_t(v)].height,
                                                                              s.spacing, s.origin - offsets.Get(c));
                if (ranges[c].begin <= cell[c] && cell[c] < ranges[c].end - 1)
                {
                    lookUp = true;
                    break;
                }
                if (step == 5 && showDebug)
                    QNV_LOG_LINE(L"WARNING: Could not find neighbour by walking around nail-border in "
                                 L"qnvNailNeighbours!");
            }
            if (!lookUp)
                continue;
            NailPointReference* found = nullptr;
            const NailPointRun run = set.EqualRange(cell, c);
            // Several points can share a cell and direction, so the index on the nail picks the
            // right one.
            for (NailPointReference* x = run.first; x != run.end; x = x->chainLink)
                if (std::int64_t(x->indexOnNail) == v)
                {
                    found = x;
                    break;
                }
            if (found == nullptr && showDebug)
                QNV_LOG_LINE(L"Neighbour point not found after walking in qnvNailNeighbours!");
            // Only this point's side is written; the point found keeps its own links as they are.
            r.links[j] = found;
        }
    }
}
} // namespace detail
} // namespace qnvNailNeighbours
} // namespace Ardeval
