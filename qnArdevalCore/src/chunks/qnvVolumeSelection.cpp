/*
 * Collects the nail points near a position, from whichever kind of stock is given, as records in
 * world axes appended to the caller's vector. Each nail direction is searched in its own cyclic
 * axis order (first grid axis, second grid axis, nail axis), and the coordinates are turned back
 * afterwards. An extended field stock is searched along three nail directions, or through its
 * rotational field while the turning spindle is on; a height field stock is searched as nails with
 * one interval. Since results are appended, every later step works from a remembered start index
 * and leaves earlier records alone.
 */
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>

#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include "qnvChunkDebugLine.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace qnvVolumeSelection
{
// Gives the half-open range of grid lines around p. With origin 0, spacing 0.5, p = 1.2 and d =
// 0.5 it is [1, 4), the lines at 0.5, 1.0 and 1.5; the low end is rounded outwards, so a line just
// beyond the distance can be included.
RangeI SelectionIndexRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float p, float d)
{
    const double lo = std::floor(static_cast<double>(p - d - s.origin) / static_cast<double>(s.spacing));
    const double hi = std::floor(static_cast<double>(p + d - s.origin) / static_cast<double>(s.spacing)) + 1.0;
    // Clamping is done in double, before the casts, so a very large distance cannot overflow the
    // 32-bit index.
    const double begin = std::max(0.0, lo), end = std::min(static_cast<double>(s.count), hi);
    if (!(begin < end))
        return RangeI(0, 0);
    return RangeI(static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end));
}

// The coordinates arrive in the order of the searched view and are reordered later by Rotate. The
// normal is copied in the order in which the nail stores it, and Rotate does not touch it.
SelectedNailPoint SelectionRecord(float a, float b, float c, const qnvSurfaceElement& e)
{
    SelectedNailPoint p;
    p.x = a;
    p.y = b;
    p.z = c;
    p.deviation = e.vertexData.deviation;
    std::copy(e.vertexData.normal, e.vertexData.normal + 3, p.normal);
    p.stamp = e.vertexData.stamp;
    p.chunkId = e.vertexData.chunkId;
    p.flags[0] = e.vertexData.flag0;
    p.flags[1] = e.vertexData.flag1;
    p.flags[2] = e.vertexData.flag2;
    p.auxId = e.vertexData.auxId;
    return p;
}

void ReportUnevenNail()
{
    QNV_CHUNK_DEBUG_LINE("qnvVolumeSelection", 163, L"Warning: Uneven number of nail points!");
}

namespace
{
// (a, b, c) of the records from `from` on becomes (b, c, a) (order 1) or (c, a, b) (order 2).
void Rotate(std::vector<SelectedNailPoint>& result, std::size_t from, int order)
{
    // Runs to the end of the vector, so records that need another order must not stand behind
    // these when it is called.
    for (std::size_t k = from; k < result.size(); ++k)
    {
        SelectedNailPoint& p = result[k];
        const float a = p.x, b = p.y, c = p.z;
        if (order == 1)
        {
            p.x = b;
            p.y = c;
            p.z = a;
        }
        else
        {
            p.x = c;
            p.y = a;
            p.z = b;
        }
    }
}
} // namespace

// The position has to be given in the order of the view: first grid axis, second grid axis, nail
// axis.
void SelectNailPointsInView(const qnvDexelFieldView& view, const float position[3], float distance,
                            std::vector<SelectedNailPoint>& result)
{
    const qnvListSurface& surface = *view.surface;
    SelectNailPointsInView(
        view.first, view.second, view.baseOffset, [&](std::int32_t f, std::int32_t s) { return surface.GetNail(f, s); },
        position, distance, result);
}

// The two 1-D fields of the turning field in the profile half-plane: the
// radial nails along the axis, the axial nails across it; the records end
// in world axes, at the angle of the plane, not of the position.
void SelectRotationalNailPointsNearPosition(const qnvRotationalField& field, std::int32_t axis,
                                            const float position[3], float distance,
                                            std::vector<SelectedNailPoint>& result)
{
    using P = cadcam::qnTPoint3d<float>;
    const P t = qnvTurningTransformations::Transform_To_TurningAxisIsX_System(P(position[0], position[1], position[2]),
                                                                             axis);
    // The angle round the turning axis is dropped here: y = 3 and z = 4 give radius 5.
    const float axial = t.x, radius = std::sqrt(t.y * t.y + t.z * t.z);
    const qnvTDexelField1d& radial = *field.radialNails;
    const qnvTDexelField1d& across = *field.axialNails;
    // A grid axis with a single line at 0. It lets a 1-D field pass through the two-axis search,
    // with the matching position coordinate set to 0.
    const ArdevalUtil::qnFieldCoordinateScaling row(1, radial.scaling.spacing, 0.0f, 0.0f);
    const std::size_t from = result.size();
    const float onRadial[3] = {axial, 0.0f, radius};
    SelectNailPointsInView(
        radial.scaling, row, radial.baseOffset, [&](std::int32_t f, std::int32_t) { return &radial.GetNail(f); },
        onRadial, distance, result);
    const std::size_t acrossFrom = result.size();
    // These records come out as (0, radius, axial). Order 2 makes them (axial, 0, radius), the
    // order the radial records already have, so one transformation serves both.
    const float onAxial[3] = {0.0f, radius, axial};
    SelectNailPointsInView(
        row, across.scaling, across.baseOffset, [&](std::int32_t, std::int32_t s) { return &across.GetNail(s); },
        onAxial, distance, result);
    Rotate(result, acrossFrom, 2);
    for (std::size_t k = from; k < result.size(); ++k)
    {
        SelectedNailPoint& p = result[k];
        const P w = qnvTurningTransformations::Transform_From_TurningAxisIsX_System(P(p.x, p.y, p.z), axis);
        p.x = w.x;
        p.y = w.y;
        p.z = w.z;
    }
}

namespace
{
void SelectTurningNailPointsNearPosition(qnvExtFieldWorkpiece& stock, const float position[3], float distance,
                                         std::vector<SelectedNailPoint>& result)
{
    qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
    qnvRotationalField& field = instance.GetUpdatedField(true);
    SelectRotationalNailPointsNearPosition(field, instance.GetTurningAxis(), position, distance, result);
}
} // namespace

void SelectNailPointsNearPosition(qnvWorkpiece& stock, const float position[3], float distance,
                                  std::vector<SelectedNailPoint>& result)
{
    // Comes before any nail is read, so that the selection reflects the pending cuts too.
    stock.FlushPendingCuts();
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        if (ext->GetTurningSpindleState().IsOn())
        {
            SelectTurningNailPointsNearPosition(*ext, position, distance, result);
            return;
        }
        const float x = position[0], y = position[1], z = position[2];
        // Each array is a cyclic shift of (x, y, z) that ends in the nail's own axis, matching the
        // grid order of its view.
        const float onZ[3] = {x, y, z}, onY[3] = {z, x, y}, onX[3] = {y, z, x};
        SelectNailPointsInView(qnvDexelFieldView::CreateForNailDir2(*ext), onZ, distance, result);
        const std::size_t yFrom = result.size();
        SelectNailPointsInView(qnvDexelFieldView::CreateForNailDir1(*ext), onY, distance, result);
        const std::size_t xFrom = result.size();
        SelectNailPointsInView(qnvDexelFieldView::CreateForNailDir0(*ext), onX, distance, result);
        const std::size_t end = result.size();
        // The x records are taken out while the y records are turned, because Rotate runs to the
        // end of the vector. A y record (z, x, y) needs order 1 and an x record (y, z, x) needs
        // order 2 to become (x, y, z).
        std::vector<SelectedNailPoint> xRecords(result.begin() + static_cast<std::ptrdiff_t>(xFrom), result.end());
        result.resize(xFrom);
        Rotate(result, yFrom, 1);
        result.insert(result.end(), xRecords.begin(), xRecords.end());
        Rotate(result, xFrom, 2);
        (void)end;
        return;
    }
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
    {
        const qnvNailGridView view = CreateNailGridView(*field);
        // One interval from the field base up to the stored top; both ends
        // carry the top's element fields.
        qnvSurfaceElementList column;
        // The nails run along z, so position and records are already in world order. The same
        // column is refilled for each nail, so a returned pointer holds its content only until the
        // next nail is requested.
        SelectNailPointsInView(
            view.first, view.second, view.baseOffset,
            [&](std::int32_t f, std::int32_t s) -> const qnvSurfaceElementList*
            {
                column.clear();
                const qnvSurfaceElement& top = field->GetHeightField().At(f, s);
                // A top at or below the base yields an empty list, so such a nail contributes no
                // points.
                if (top.height > 0.0f)
                {
                    qnvSurfaceElement bottom = top;
                    bottom.height = 0.0f;
                    column.push_back(bottom);
                    column.push_back(top);
                }
                return &column;
            },
            position, distance, result);
    }
}
} // namespace qnvVolumeSelection
} // namespace Ardeval
