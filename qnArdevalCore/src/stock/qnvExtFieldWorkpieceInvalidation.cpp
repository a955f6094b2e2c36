// The three-direction stock's region invalidation: what a change of its
// nails marks out of date besides the nails themselves.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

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
    // that share the first one's axes. The structures are handed out here in
    // their order, then marked side by side: each writes its own groups only.
    struct Marked
    {
        qnvNailGroupField2d<AirGroup>* groups;
        int direction;
        bool byNails;
    };
    std::vector<Marked> marked;
    std::vector<std::array<float, 4>> rectangles[3];
    std::vector<qnvNailRectangle> nails[3];
    // Each direction's first layout, the one its nail rectangles are made on.
    const qnvNailGroupLayout* shared[3] = {nullptr, nullptr, nullptr};
    ForEachNailGroupStructure(
        [&](qnvIntersectionStructure& structure, int d)
        {
            qnvNailGroupField2d<AirGroup>& groups = structure.GetNailGroups();
            if (rectangles[d].empty())
            {
                const int u = (d + 1) % 3, v = (d + 2) % 3;
                rectangles[d].resize(boxes.size());
                nails[d].resize(boxes.size());
                for (std::size_t k = 0; k < boxes.size(); ++k)
                    rectangles[d][k] = {Component(boxes[k].min, u), Component(boxes[k].min, v),
                                        Component(boxes[k].max, u), Component(boxes[k].max, v)};
                shared[d] = &groups.GetLayout();
                for (std::size_t k = 0; k < boxes.size(); ++k)
                    nails[d][k] = GetNailRectangle(*shared[d], rectangles[d][k][0], rectangles[d][k][1],
                                                   rectangles[d][k][2], rectangles[d][k][3]);
            }
            marked.push_back({&groups, d, SharesNailRectangles(groups.GetLayout(), *shared[d])});
        });
    const auto mark = [&](const Marked& m)
    {
        if (m.byNails)
            m.groups->MarkRectanglesChanged(nails[m.direction].data(), boxes.size());
        else
            m.groups->MarkRectanglesChanged(rectangles[m.direction].data(), boxes.size());
    };
    // A run's boxes on the divisions' structures: after the region, on its threads.
    const int threads = static_cast<int>(
        std::min<std::size_t>(GetSurface(2).GetIntersectionStructures().GetDivisionCount(), marked.size()));
    const int count = static_cast<int>(marked.size());
    if (threads < 2 || boxes.size() < kParallelMarkBoxes || omp_in_parallel())
    {
        for (const Marked& m : marked)
            mark(m);
        return;
    }
    std::vector<std::exception_ptr> errors(marked.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int k = 0; k < count; ++k)
    {
        try
        {
            mark(marked[static_cast<std::size_t>(k)]);
        }
        catch (...)
        {
            errors[static_cast<std::size_t>(k)] = std::current_exception();
        }
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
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
