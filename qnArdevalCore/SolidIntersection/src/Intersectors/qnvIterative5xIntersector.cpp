/*
 * Cuts the volume swept by a tool element out of the stock's nails, one cylinder at a time, and
 * builds the cylinders that do it. On the building side, the factory walks the element's profile
 * contour, turns its vertical segments into cylinder intersectors and caches the resulting bridge
 * by element id. On the cutting side, a request passes from the bridge to its cylinders, which
 * walk the nails of the three directions and subtract the contact intervals found. The same bridge
 * serves later moves, so SetTrace has to come before IntersectNails for a new move.
 */
#include "SolidIntersection/Intersectors/qnvIterative5xIntersector.h"

#include "SolidIntersection/Intersectors/qnvNailCallback.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>

namespace Ardeval
{
namespace Iterative5x
{
// Walks the nails of surface D inside the requested index ranges and subtracts the cylinder's
// contact intervals from them. Returns true once at least one subtraction reports a change.
bool IntersectNailsOfDirection(int D, qnvIterative5xCylinderIntersector& cylinder,
                               const NailRangeRequest& request, std::vector<NailInterval>& intervals)
{
    qnvListSurface& surface = request.stock->GetSurface(D);
    const int axis1 = (D + 1) % 3, axis2 = (D + 2) % 3;
    // The box's lower bound along D is the origin of the nail parameter s, so a hit at s lies at
    // world coordinate b + s.
    const float b = request.box[D];
    const NailIndexRange r1 = request.ranges[axis1], r2 = request.ranges[axis2];
    const MoveStampRecord& record = *request.stamp;
    const std::int32_t count = request.interleaving.divisionCount,
                       number = request.interleaving.divisionNumber;

    qnvIntervalContext context(surface.GetPointTolerance(), surface.GetPointTolerance());
    context.nailCallback = qnvNailCallbackCaller(nullptr, 0.0f);
    qnvExtFieldRenderUpdateProxy::CreateEmpty(context.renderProxy);

    std::int32_t stamp;
    if (record.moveIndex >= 0)
    {
        // Checked before the first nail is touched, so a refused move leaves the stock as it was.
        if (record.moveIndex > qnvVertexData::kMaxMoveIndex)
            throw misc::qnException(0, L"Cannot handle more than 1073741822 moves!");
        // The code takes the low two bits and the move number sits above them: move 5 with code 2
        // gives (6 << 2) + 2 - 1 = 25. The + 1 keeps move 0 apart from the negative indices, which
        // store the code alone.
        stamp = ((record.moveIndex + 1) << 2) + record.stampCode - 1;
    }
    else
        stamp = record.stampCode - 1;
    qnvVertexData entry;
    entry.deviation = -1;
    entry.stamp = stamp;
    entry.chunkId = -1;
    entry.flag0 = record.flag;
    entry.flag1 = 0;
    entry.flag2 = 0;
    entry.auxId = -1;
    qnvVertexData exit = entry;

    const auto& su = surface.GetScalingU();
    const auto& sv = surface.GetScalingV();
    // Ranges beyond the grid have no nails to walk.
    const std::int32_t end1 = std::min(r1.end, su.count), end2 = std::min(r2.end, sv.count);
    const std::int32_t first1 = std::max(r1.first, 0), first2 = std::max(r2.first, 0);
    const float base = surface.GetBaseOffset();
    bool changed = false;
    float P[3];
    P[D] = b;
    std::int32_t start2 = first2;
    // Finds the first index at or after first2 whose remainder is this division's number. With
    // count 4, number 1 and first2 6: 1 - 2 = -1, wrapped to 3, so the walk starts at 9 and goes
    // on with 13 and 17. The added count is needed because % keeps the minus sign.
    if (count > 1)
        start2 = first2 + ((number - first2 % count) % count + count) % count;
    const std::int32_t step2 = count > 1 ? count : 1;
    for (std::int32_t i = first1; i < end1; ++i)
    {
        P[axis1] = float(i) * su.spacing + su.origin;
        for (std::int32_t j = start2; j < end2; j += step2)
        {
            P[axis2] = float(j) * sv.spacing + sv.origin;
            // Intersect appends and reports whether the vector is non-empty, so a leftover from
            // the previous nail would count as a hit here.
            intervals.clear();
            if (!cylinder.Intersect(D, P, intervals))
                continue;
            // Asked for after the hit test, so nails the cylinder misses are not opened for
            // writing.
            qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
            if (nail == nullptr)
                continue;
            for (const NailInterval& hit : intervals)
            {
                const float from = (b + hit.sMin) - base, to = (b + hit.sMax) - base;
                // Normals are stored in the surface's own order, grid axes first and nail axis
                // last: for D = 1 that is z, x, y.
                entry.normal[0] = hit.normalMin[axis1];
                entry.normal[1] = hit.normalMin[axis2];
                entry.normal[2] = hit.normalMin[D];
                exit.normal[0] = hit.normalMax[axis1];
                exit.normal[1] = hit.normalMax[axis2];
                exit.normal[2] = hit.normalMax[D];
                // The call stands left of || so that it still runs once changed is true; swapped,
                // later intervals would stay uncut. The same order is used in the loops below.
                changed = nail->SubtractInterval(from, to, entry, exit, context) || changed;
            }
        }
    }
    return changed;
}

bool SingleIntersectorBridge<qnvIterative5xCylinderIntersector>::IntersectNails(
    const NailRangeRequest& request)
{
    // The three directions share m_intervals as scratch, so they have to run one after another.
    bool changed = IntersectNailsOfDirection(2, m_cylinder, request, m_intervals);
    changed = IntersectNailsOfDirection(1, m_cylinder, request, m_intervals) || changed;
    changed = IntersectNailsOfDirection(0, m_cylinder, request, m_intervals) || changed;
    return changed;
}

void MultipleIntersectorsBridge::AddIntersector(const qnvIterative5xCylinderIntersector& cylinder)
{
    m_intersectors.push_back(
        std::make_unique<SingleIntersectorBridge<qnvIterative5xCylinderIntersector>>(cylinder));
}

bool MultipleIntersectorsBridge::IntersectNails(const NailRangeRequest& request)
{
    bool changed = false;
    for (const auto& intersector : m_intersectors)
        if (intersector)
            changed = intersector->IntersectNails(request) || changed;
    return changed;
}

void MultipleIntersectorsBridge::SetTrace(const qnvRevolvedLinearToolTrace& trace)
{
    for (const auto& intersector : m_intersectors)
        if (intersector)
            intersector->SetTrace(trace);
}

// Curves are flattened within m_tolerance and then handled as lines, so a chord that changes both
// radius and height ends in the line visit's exception.
void IntersectorCreator::Visit(const cadcam::qn2dCurve<double>& curve)
{
    cadcam::qn2dPolyLine<double> polyLine;
    cadcam::qn2dGeometryPolygonizer<double> polygonizer(polyLine, m_tolerance);
    polygonizer.Visit(curve);
    Visit(polyLine);
}

void IntersectorCreator::Visit(const cadcam::qn2dArc<double>& arc)
{
    cadcam::qn2dPolyLine<double> polyLine;
    cadcam::qn2dGeometryPolygonizer<double> polygonizer(polyLine, m_tolerance);
    polygonizer.Visit(arc);
    Visit(polyLine);
}

void IntersectorCreator::Visit(const cadcam::qn2dPolyLine<double>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    // Fewer than two points give no segment and add nothing.
    for (std::size_t k = 1; k < points.size(); ++k)
        Visit(cadcam::qn2dLine<double>(points[k - 1], points[k]));
}

void IntersectorCreator::Visit(const cadcam::qn2dClosedContour<double>& contour)
{
    // The cast selects the open contour's overload; without it this method would call itself
    // forever.
    Visit(static_cast<const cadcam::qn2dContour<double>&>(contour));
}

void IntersectorCreator::Visit(const cadcam::qn2dContour<double>& contour)
{
    for (const auto& element : contour)
    {
        if (element.IsNull())
            misc::ThrowNullPointerAccess();
        // Double dispatch: the element calls back the Visit overload for its own type, which ends
        // in the line visit.
        element->AcceptVisitor(*this);
    }
}

// Here x is the radius and y the height along the tool axis, so a segment of constant x sweeps out
// a cylinder.
void IntersectorCreator::Visit(const cadcam::qn2dLine<double>& line)
{
    const auto& s = line.GetStartPoint();
    const auto& e = line.GetEndPoint();
    // A flat segment has no side wall, and the end faces come from the caps of the cylinders. Both
    // comparisons are exact.
    if (s.y == e.y)
        return;
    if (s.x != e.x)
        throw misc::qnException(0, L"Cones are not yet supported in iterative 5ax!");
    if (m_current == nullptr)
        misc::ThrowNullPointerAccess();
    m_current->AddIntersector(qnvIterative5xCylinderIntersector(s.x, s.y, e.y));
}

// Returns the bridge for a tool element, building it on first use. The profile data is read only
// on a cache miss.
MultipleIntersectorsBridge& IntersectorFactory::GetIntersector(const ToolElementUniqueId& key,
                                                               const qnvAdditionalToolData& data)
{
    const auto found = m_cache.find(key);
    if (found != m_cache.end())
        return *found->second;
    // Packs first into the low half and second into the high half: (3, 2) gives 2 * 2^32 + 3 =
    // 8589934595. The step through uint32 stops a negative first from spreading its sign bits over
    // second.
    const std::uint64_t elementKey =
        std::uint64_t(std::uint32_t(key.first)) | (std::uint64_t(std::uint32_t(key.second)) << 32);
    std::unique_ptr<MultipleIntersectorsBridge> bridge =
        CreateBridge(data.GetToolElementProfileData(elementKey));
    // Taken before the move: the pointer changes owner, but the bridge stays at its address, so
    // the reference holds.
    MultipleIntersectorsBridge& result = *bridge;
    m_cache.emplace(key, std::move(bridge));
    return result;
}

std::unique_ptr<MultipleIntersectorsBridge>
IntersectorFactory::CreateBridge(const cadcam::ToolElementProfileData& profile)
{
    // Owned here until cached, so a refused profile frees what it built.
    auto bridge = std::make_unique<MultipleIntersectorsBridge>();
    // A non-owning pointer to the target of the line visits, which throw while it is null, so it
    // is set before the contour is visited.
    m_current = bridge.get();
    cadcam::qn2dContour<double> contour;
    profile.GetContour(contour);
    Visit(contour);
    return bridge;
}
} // namespace Iterative5x
} // namespace Ardeval
