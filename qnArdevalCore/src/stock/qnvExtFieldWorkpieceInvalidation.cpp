// The three-direction stock's region invalidation: what a change of its
// nails marks out of date besides the nails themselves.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

float Component(const Point& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The point in the order of direction d's grid axes, then its nail axis.
Point InDirectionOrder(const Point& p, int d)
{
    return Point(Component(p, (d + 1) % 3), Component(p, (d + 2) % 3), Component(p, d));
}

void MarkStructure(qnvIntersectionStructure& structure, const cadcam::qn3dBoundingBox<float>& box, int d)
{
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    structure.GetNailGroups().MarkRectangleChanged(Component(box.min, u), Component(box.min, v),
                                                   Component(box.max, u), Component(box.max, v));
}
// The render sub-volumes and the three per-direction changed regions of a
// box: what every invalidation marks besides the rotational field and the
// nail groups.
void MarkRenderedAndChanged(qnvExtFieldRenderManager& render, cadcam::qn3dBoundingBox<float> (&changed)[3],
                            const cadcam::qn3dBoundingBox<float>& box)
{
    render.InvalidateSubVolumesInBox(box, false);
    render.InvalidateRegion(box);
    for (int d = 0; d < 3; ++d)
    {
        cadcam::qn3dBoundingBox<float> local;
        local.min = InDirectionOrder(box.min, d);
        local.max = InDirectionOrder(box.max, d);
        changed[d] += local;
    }
}
} // namespace

void qnvExtFieldWorkpiece::InvalidateRegion(const Box& box)
{
    m_rotational->SetNeedsUpdate();
    m_rotational->MarkSubVolumesInBox(box);
    InvalidateTurnedRegion(box);
}

void qnvExtFieldWorkpiece::InvalidateTurnedRegion(const Box& box)
{
    MarkRenderedAndChanged(*m_renderManager, m_changedRegions, box);
    MarkNailGroupsChanged(box);
}

void qnvExtFieldWorkpiece::InvalidateRegionLeavingNailGroups(const Box& box)
{
    m_rotational->SetNeedsUpdate();
    m_rotational->MarkSubVolumesInBox(box);
    MarkRenderedAndChanged(*m_renderManager, m_changedRegions, box);
}

template <typename MarkGroups> void qnvExtFieldWorkpiece::ForEachNailGroupStructure(const MarkGroups& mark)
{
    for (int d = 0; d < 3; ++d)
    {
        if (d != 2 && !m_allDirections)
            continue;
        qnvListSurface::IntersectionStructures& structures = GetSurface(d).GetIntersectionStructures();
        const std::uint64_t divisions = structures.GetDivisionCount();
        if (divisions == 0)
        {
            if (structures.GetSingle() != nullptr)
                mark(structures.Get(FieldInterleaving(1, 0)), d);
            continue;
        }
        // The interleaved ones, then the single one at index `divisions`.
        for (std::uint64_t k = 0; k <= divisions; ++k)
            mark(structures.GetByIndex(k), d);
    }
}

void qnvExtFieldWorkpiece::MarkNailGroupsChanged(const Box& box)
{
    ForEachNailGroupStructure([&box](qnvIntersectionStructure& structure, int d)
                              { MarkStructure(structure, box, d); });
}

void qnvExtFieldWorkpiece::MarkNailGroupsChanged(const std::vector<Box>& boxes)
{
    if (boxes.empty())
        return;
    // Each direction's rectangles once; their nails once for the structures
    // that share the first one's axes.
    std::vector<std::array<float, 4>> rectangles(boxes.size());
    std::vector<qnvNailRectangle> nails(boxes.size());
    const qnvNailGroupLayout* shared = nullptr;
    int direction = -1;
    ForEachNailGroupStructure(
        [&](qnvIntersectionStructure& structure, int d)
        {
            qnvNailGroupField2d<AirGroup>& groups = structure.GetNailGroups();
            if (d != direction)
            {
                const int u = (d + 1) % 3, v = (d + 2) % 3;
                for (std::size_t k = 0; k < boxes.size(); ++k)
                    rectangles[k] = {Component(boxes[k].min, u), Component(boxes[k].min, v),
                                     Component(boxes[k].max, u), Component(boxes[k].max, v)};
                shared = &groups.GetLayout();
                for (std::size_t k = 0; k < boxes.size(); ++k)
                    nails[k] = GetNailRectangle(*shared, rectangles[k][0], rectangles[k][1], rectangles[k][2],
                                                rectangles[k][3]);
                direction = d;
            }
            if (SharesNailRectangles(groups.GetLayout(), *shared))
                groups.MarkRectanglesChanged(nails.data(), nails.size());
            else
                groups.MarkRectanglesChanged(rectangles.data(), rectangles.size());
        });
}

void qnvExtFieldWorkpiece::InvalidateAll()
{
    Box box = GetFieldBox();
    if (!box.IsInitialized())
        return;
    const float grow = 2.0f * GetPrecision();
    box.Inflate(grow, grow, grow);
    InvalidateRegion(box);
}

void qnvExtFieldWorkpiece::ResetChangedRegions()
{
    for (Box& region : m_changedRegions)
        region = Box();
}
} // namespace Ardeval
