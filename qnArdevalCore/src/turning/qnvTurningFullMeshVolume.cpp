// The whole-mesh pass for tools that reach the turning axis: the profile
// and mesh roads sweep the tool's faces in the turning plane, which misses
// the material a tool removes by turning across the centre. The placed tool
// is rasterised as a solid into a scratch stock on the stock's own grid
// lines, the scratch stock's rotational field (the tool revolved about the
// axis) is built on the stock field's radial lines, and it is subtracted
// from the stock's field nail by nail.
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include "TurningIntersectorLog.h"

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>
#include <qnArdevalCore/turning/qnvTurningRefineFactor.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qncadcamException.h>
#include <mesh/qnTMesh.h>
#include <mesh/qnTriangleCollector.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = qnvTurningIntersector::Point;
using Quaternion = MATH::Quaternion<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

float AxisValue(const Point& p, int k)
{
    return k == 0 ? p.x : k == 1 ? p.y : p.z;
}

// The stock's new surface faces away from the tool's material.
qnvVertexData Facing(const qnvVertexData& base, const qnvSurfaceElement& toolEnd)
{
    // The stamp data comes from the base and only the normal is replaced: a tool end facing (0, 0,
    // 1) leaves a stock surface facing (0, 0, -1).
    qnvVertexData data = base;
    for (int k = 0; k < 3; ++k)
        data.normal[k] = -toolEnd.vertexData.normal[k];
    return data;
}

// The scratch field's nails out of the stock field's, matched by grid line;
// true when a stock nail changed (check-only: when one is touched).
bool SubtractRevolvedTool(qnvTDexelField1d& stockField, const qnvTDexelField1d& toolField, bool cut,
                          const qnvVertexData& base, const qnvIntervalContext& cutState,
                          std::vector<bool>& changed)
{
    const Scaling& gS = stockField.scaling;
    const Scaling& gT = toolField.scaling;
    const std::int64_t k0 = static_cast<std::int64_t>(
        std::floor((double(gS.spacing) * 0.5 + double(gT.origin) - double(gS.origin)) / double(gS.spacing)));
    // Only lines that both fields have are visited. With k0 = -2, 10 tool lines and 6 stock lines,
    // i runs from 0 to 5 and the tool nail index i - k0 from 2 to 7.
    const std::int64_t first = std::max<std::int64_t>(k0, 0);
    const std::int64_t last = std::min<std::int64_t>(k0 + gT.count, gS.count) - 1;
    // Heights count from each field's own base offset. A tool base of 5 and a stock base of 2 add
    // 3 to each tool height.
    const float shift = toolField.baseOffset - stockField.baseOffset;
    // The flags are only ever extended here, so marks from earlier cuts survive.
    if (changed.size() < static_cast<std::size_t>(gS.count))
        changed.resize(static_cast<std::size_t>(gS.count), false);
    // A copy, because the nail index in it changes from line to line while the caller's state must
    // stay as it is.
    qnvIntervalContext context = cutState;
    bool result = false;
    for (std::int64_t i = first; i <= last; ++i)
    {
        const qnvSurfaceElementList& toolNail = *toolField.nails[static_cast<std::size_t>(i - k0)];
        qnvSurfaceElementList& nail = *stockField.nails[static_cast<std::size_t>(i)];
        context.nailCallback.nailA = static_cast<std::int32_t>(i);
        // Two consecutive elements bound one stretch of tool material; a nail with fewer than two
        // contributes nothing.
        for (std::size_t j = 0; j + 1 < toolNail.size(); j += 2)
        {
            const float from = shift + toolNail[j].height, to = shift + toolNail[j + 1].height;
            const qnvVertexData lower = Facing(base, toolNail[j]), upper = Facing(base, toolNail[j + 1]);
            // Check-only mode stops at the first touched interval and marks nothing.
            if (!cut)
            {
                if (nail.ProbeInterval(from, to, lower.normal, upper.normal, context))
                    return true;
            }
            else if (nail.SubtractInterval(from, to, lower, upper, context))
            {
                // A changed nail has to be noted in both places, the field's group table and the
                // flags of the stock instance.
                stockField.groupTable->MarkNailChanged(i);
                changed[static_cast<std::size_t>(i)] = true;
                result = true;
            }
        }
    }
    return result;
}
} // namespace

void qnvTurningIntersector::RemoveThinNails(qnvListSurface& surface, float minLength)
{
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            // Only a nail with a single interval can be dropped. Nails with several intervals are
            // kept, even when one of those is thin.
            if (nail != nullptr && nail->size() == 2 &&
                std::fabs(nail->back().height - nail->front().height) < minLength)
                surface.ResetNail(i, j);
        }
}

bool qnvTurningIntersector::RasterizeFullMeshVolume(const Frame& S, bool cut,
                                                    const MoveStampInfo& cuttingContext,
                                                    qnvExtFieldWorkpiece& stock)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (settings.m_DebugMoveIntersection.value)
        QNV_TURNING_DEBUG_LINE(L"RasterizeFullMeshVolume in turning");
    // The mode is used as an index into the three box axes below, so other values are refused
    // before that.
    const std::int32_t a = m_key.rotationalMode;
    if (a < 0 || a > 2)
        throw qncadcamException(2250);
    // The stamp is checked before anything is built.
    const qnvVertexData base = MakeTurningStampTemplate(cuttingContext);

    const cadcam::qnTMesh<double>& toolMesh = m_toolMesh->GetMesh();
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    for (std::size_t t = 0; t < toolMesh.GetNumberOfTriangles(); ++t)
    {
        Point v[3];
        for (std::size_t k = 0; k < 3; ++k)
        {
            const cadcam::qnTPoint3d<double>& p = toolMesh.GetTriangleVertex(t, k);
            // Rotates first and then translates, which takes a mesh vertex from the tool's own
            // frame to its placed position.
            v[k] = S.position +
                   Quaternion::Rotate(S.orientation, Point(static_cast<float>(p.x), static_cast<float>(p.y),
                                                           static_cast<float>(p.z)));
        }
        // The normal follows the vertex order by the right-hand rule: (0, 0, 0), (1, 0, 0), (0, 1,
        // 0) give (0, 0, 1). It is not normalised.
        collector.AddTriangle(v[0], v[1], v[2], (v[2] - v[1]).Cross(v[0] - v[1]));
    }
    // No closed solid has fewer than four triangles, so there is nothing to rasterise.
    if (collector.triangles->size() < 4)
        return false;
    cadcam::qnTMesh<float> placed{cadcam::qnTMesh<float>::Units(1)};
    placed.SetFromCollector(collector);
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(new cadcam::qnTMesh<float>(placed));

    const cadcam::qn3dBoundingBox<float>& meshBox = mesh->GetBoundingBox();
    float bMin[3] = {meshBox.min.x, meshBox.min.y, meshBox.min.z};
    float bMax[3] = {meshBox.max.x, meshBox.max.y, meshBox.max.z};
    const Point& stockMin = stock.GetWorldBoxMin();
    const Point& stockMax = stock.GetWorldBoxMax();
    // Only the extent along the turning axis is clipped to the stock. Across the axis the tool
    // keeps its full size, because revolving carries material from any angle round to the stock.
    bMin[a] = std::max(bMin[a], AxisValue(stockMin, a));
    bMax[a] = std::min(bMax[a], AxisValue(stockMax, a));
    // Tool and stock that lie apart along the axis are an error here and not an empty result; a
    // box that just touches passes.
    if (bMin[a] > bMax[a])
        throw misc::qnException(0, L"Mesh-stock overlap problem!");
    for (int k = 0; k < 3; ++k)
        if (bMin[k] > bMax[k])
            std::swap(bMin[k], bMax[k]);

    qnvExtFieldWorkpiece& T = stock.GetExtFieldStructures().Get(FieldInterleaving()).GetScratchWorkpiece();
    T.SetDirectionMode(true);
    T.SetEngineSharedData(stock.GetEngineSharedData());
    qnvUpdatedRenderable_RotationalFieldInstance& stockInstance = stock.GetRotationalFieldInstance();
    qnvRotationalField& FS = stockInstance.GetUpdatedField(true);
    // The scratch field's radial lines are the stock field's.
    T.GetRotationalFieldInstance().SetFixedRefineFactor(stockInstance.GetRefineFactor());

    Scaling grid[3];
    stock.GetFieldScaling(grid[0], grid[1], grid[2]);
    Scaling scratch[3];
    // Each scaling is derived from the stock's grid, which is what makes the line matching in
    // SubtractRevolvedTool possible.
    for (int k = 0; k < 3; ++k)
        scratch[k] = MakeRefinedScaling(bMin[k], bMax[k] - bMin[k], grid[k], 1);
    qnvExtFieldWorkpiece::Box world;
    // The world box is taken from the scalings and not from the mesh box, so it agrees with the
    // scratch grid lines.
    world.min.Set(scratch[0].origin, scratch[1].origin, scratch[2].origin);
    world.max.Set(scratch[0].origin + scratch[0].length, scratch[1].origin + scratch[1].length,
                  scratch[2].origin + scratch[2].length);
    // The order counts from here on: the world first, then the solid, the rotary axis, the removal
    // of thin nails and the change marks, and last the field built from all of it.
    T.InitializeWorldFromScaling(scratch[0], scratch[1], scratch[2], world, stock.GetRequestedPrecision());
    T.AddVolume(qnvInitStockMesh(mesh), 0.0f);
    T.GetTurningSpindleState().UpdateRotaryAxis(a, T);

    const float m = stock.GetNailPointMergeTolerance();
    // Slivers left by the rasterisation are removed before the revolve; otherwise each would be
    // swept into a ring and cut from the stock.
    for (int d = 0; d < 3; ++d)
        RemoveThinNails(T.GetSurface(d), m);
    // Has to precede the field update below, so that the update covers the whole scratch stock.
    T.MarkAllNailsChanged();

    qnvRotationalField& FT = T.GetRotationalFieldInstance().GetUpdatedField(true);
    const bool radial = SubtractRevolvedTool(*FS.radialNails, *FT.radialNails, cut, base, m_cutState,
                                             stockInstance.GetChangedOrthoNails());
    // For a check one touched nail is the answer. A cut must go on, since the axial nails describe
    // the same material in the other direction and would otherwise disagree with the radial ones.
    if (radial && !cut)
        return true;
    const bool axial = SubtractRevolvedTool(*FS.axialNails, *FT.axialNails, cut, base, m_cutState,
                                            stockInstance.GetChangedParallelNails());
    return radial || axial;
}
} // namespace Ardeval
