/*
 * Cuts the stock with an extruded or mesh solid by sweeping the polygons of its planar outline
 * along the tool moves. Each polygon gets a lower and an upper sweeper, and both write through
 * their scanners into one field reserved from the surface's pool. IntersectMove gathers
 * consecutive moves into a run and flushes the earlier run first when the path jumps or the
 * undercut check asks for it. Flush closes the sweeps and then either applies the field to the
 * surface or just reports it.
 */
#include "SolidIntersection/FaceScanning/qnvPolygonIntersector.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorBase.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qnGeometryPolygonizer.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Geometry = qnvTDimensionalContainer2d<Scaling, qnvFieldCoordinateInterleavedScaling<Scaling>>;
using PolyLine = cadcam::qn2dPolyLine<double>;

// Relative to the tool's contour box: the chord tolerance of an extruded profile.
constexpr float kExtrudedChordFactor = 1e-4f;
// Absolute, in the units of the contour, unlike the extruded tolerance, which follows the size of
// each contour.
constexpr double kMeshChordTolerance = 1.0;

// Used in the constructor's initialiser list, so a null surface is refused before the grid or the
// pool is looked up.
qnvListSurface& SurfaceOf(const qnvPolygonIntersectorParameters& parameters)
{
    if (parameters.surface == nullptr)
        misc::ThrowNullPointerAccess();
    return *parameters.surface;
}

// The grid of the surface's interleaved rows, both margins the base's precision of the whole field.
qnvSweepGrid InterleavedScaling(const qnvListSurface& surface, const FieldInterleaving& interleaving)
{
    const Geometry geometry(surface.GetScalingU(), qnvFieldCoordinateInterleavedScaling<Scaling>(
                                                       surface.GetScalingV(), interleaving));
    return qnvSweepGrid(
        geometry, qnvSolidIntersectorBase::FieldPrecision(surface.GetScalingU(), surface.GetScalingV()));
}

SI::qnvIntermediateFieldPool& PoolOf(qnvListSurface& surface, const FieldInterleaving& interleaving)
{
    return surface.GetIntersectionStructures().Get(interleaving).GetFieldPool();
}

// Same position within 1e-12 (squared) and the very same quaternion.
bool SameFrame(const MATH::Frame<float>& a, const MATH::Frame<float>& b)
{
    // The squared distance is compared, so positions may differ by up to 1e-6. The orientation
    // gets no tolerance: the slightest turn counts as a new frame.
    const cadcam::qnTPoint3d<float> d = a.position - b.position;
    return d.Dot(d) <= 1e-12f && a.orientation == b.orientation;
}

PolyLine ClosedPolygon(const cadcam::qn2dGeometry<double>& contour, double tolerance)
{
    PolyLine polygon;
    cadcam::Polygonize(contour, polygon, tolerance);
    // The sweepers count one edge fewer than there are points, because they take the last point as
    // a repeat of the first.
    polygon.Close();
    return polygon;
}
} // namespace

// A null solid fails both casts and is refused like an unsupported kind. The scanners must be set
// up before FindPolygons, since the sweepers built there read the scanner's grid.
qnvPolygonIntersector::qnvPolygonIntersector(const qnvPolygonIntersectorParameters& parameters_)
    : interleavedScaling(InterleavedScaling(SurfaceOf(parameters_), parameters_.options.interleaving)),
      pool(&PoolOf(SurfaceOf(parameters_), parameters_.options.interleaving)), field(nullptr),
      parameters(parameters_), context(parameters_.options)
{
    // The solid kind first: a refused solid leaves no field reserved.
    if (dynamic_cast<const cadcam::qnExtrudedSolidDefinition<double>*>(parameters.solid) == nullptr &&
        dynamic_cast<const cadcam::qnMeshSolidDefinition<double>*>(parameters.solid) == nullptr)
        throw misc::qnException(0, L"qnvPolygonIntersector can only handle extruded and mesh Solids!");
    fieldHandle = pool->ReserveBuffer();
    if (fieldHandle.IsNull())
        misc::ThrowNullPointerAccess();
    field = fieldHandle.Get();
    lowerSetter = Field::NailSetter<1, 0>(field);
    upperSetter = Field::NailSetter<0, 1>(field);
    lowerScanner = LowScanner(&lowerSetter, &interleavedScaling);
    upperScanner = HighScanner(&upperSetter, &interleavedScaling);
    const RangeI columns(0, interleavedScaling.firstAxis.count);
    const RangeI rows(0, interleavedScaling.rowAxis.divisionScaling.count);
    lowerScanner.xRange = upperScanner.xRange = columns;
    lowerScanner.yRange = upperScanner.yRange = rows;
    try
    {
        FindPolygons();
        undercutChecker.Add(new SI::ThreadCutFromSideCriterion());
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the reserved
        // buffer has to be given back here.
        pool->UnreserveBuffer(fieldHandle);
        throw;
    }
}

qnvPolygonIntersector::~qnvPolygonIntersector()
{
    // An exception leaving a destructor would end the program, so a qnException from the pool is
    // logged instead.
    try
    {
        pool->UnreserveBuffer(fieldHandle);
    }
    catch (const misc::qnException& e)
    {
        QNV_LOG_LINE(e.GetMessage().ToStdWString());
    }
    if (qnvEngineDebug::GetInstance()->m_PrintSolidNailCuts.value)
    {
        QNV_DEBUG_LINE(L"Debug-Stats for polygon-intersector " << static_cast<const void*>(this) << L":");
        field->LogStatistics();
    }
}

void qnvPolygonIntersector::FindPolygons()
{
    if (const auto* extruded =
            dynamic_cast<const cadcam::qnExtrudedSolidDefinition<double>*>(parameters.solid))
    {
        for (const cadcam::qn2dContour<double>& contour : extruded->GetPlanarProfile().contours)
        {
            // Taken per contour: a box diagonal of 50 gives a tolerance of 0.005, while a small
            // hole in the same profile gets a finer one.
            const double tolerance = double(kExtrudedChordFactor) * contour.GetBoundingBox().GetDiagonal();
            AddPolygon(ClosedPolygon(contour, tolerance));
        }
        return;
    }
    // The reference cast cannot fail here, as the constructor let through just these two kinds and
    // the extruded one has already returned.
    const auto& mesh = dynamic_cast<const cadcam::qnMeshSolidDefinition<double>&>(*parameters.solid);
    const auto contour = mesh.GetPlanarContour();
    if (contour.IsNull())
    {
        QNV_DEBUG_LINE(L"No planar contour for mesh-solid, ignoring!");
        // The intersector stays usable but has no sweepers, so its moves rasterize nothing.
        return;
    }
    AddPolygon(ClosedPolygon(*contour, kMeshChordTolerance));
}

void qnvPolygonIntersector::AddPolygon(const cadcam::qn2dPolyLine<double>& polygon)
{
    const qnvListSurface& surface = *parameters.surface;
    const float extent =
        std::max({surface.GetScalingU().length, surface.GetScalingV().length, surface.GetRange()});
    // Follows the largest of the two side lengths and the range: 500 gives 0.0005.
    const float edgeTolerance = 1e-6f * extent;
    // The sweepers keep the address of the scanner member, so this object must not be moved or
    // copied once they exist. Both vectors grow together, and index k names the same polygon in
    // each.
    lowerSweepers.emplace_back(new LowSweeper(&lowerScanner, polygon, false, edgeTolerance));
    upperSweepers.emplace_back(new HighSweeper(&upperScanner, polygon, true, edgeTolerance));
}

bool qnvPolygonIntersector::HasSameParameters(const qnvPolygonIntersectorParameters& other) const
{
    return parameters == other;
}

// The run before this move is closed before the new stamp is set and the sweepers advance, so the
// old cut does not mix with the new one. Moves are deferred unless the request uses the shared
// buffer or wants to be applied immediately.
qnvSolidIntersectResult qnvPolygonIntersector::IntersectMove(const qnvToolTrace& trace,
                                                             const MoveStampInfo& stamp,
                                                             const qnvIntersectionRequest& request)
{
    context = request;
    const Frame start = trace.GetStartFrame();
    const Frame end = trace.GetEndFrame();
    const bool discontinuous = !hasLastEndFrame || !SameFrame(start, lastEndFrame);
    if (discontinuous)
        undercutChecker.RequestReset();
    const SI::qnvUndercutMoveParams_Polygon params{&start, &end};
    // After a jump the check is skipped by the short circuit, and the checker starts again from
    // this move.
    const bool runEnds = discontinuous || undercutChecker.Check(params, false);
    if (runEnds)
        undercutChecker.Reset(params);
    const bool changed = hasPendingCut && runEnds && Flush(true);

    field->SetMoveInfo(stamp);
    for (std::size_t k = 0; k < lowerSweepers.size(); ++k)
    {
        // On a continuous path the sweepers already stand at the start frame from the last
        // SweepTo. If the run was flushed, Finish has made them ready to draw a new start cap
        // there.
        if (discontinuous)
        {
            lowerSweepers[k]->SetStartFrame(start);
            upperSweepers[k]->SetStartFrame(start);
        }
        lowerSweepers[k]->SweepTo(end);
        upperSweepers[k]->SweepTo(end);
    }
    hasPendingCut = true;

    qnvSolidIntersectResult result;
    if (!context.options.useSharedBuffer && !context.applyImmediately)
    {
        // A run ended by this move may have changed the stock: reported too.
        result.nailsChanged = changed;
        result.reservedPending = true;
        result.bufferPending = true;
        result.runOpen = true;
    }
    else
    {
        // Flushed into a variable of its own: written directly behind "changed ||", the call would
        // be skipped whenever the earlier run had changed something.
        const bool flushed = Flush(context.cut);
        result.nailsChanged = changed || flushed;
        undercutChecker.Reset(params);
    }
    lastEndFrame = end;
    hasLastEndFrame = true;
    return result;
}

// Returns false without touching the field when no move is pending. Finish has to come first,
// because it rasterizes the end caps that belong to the cut.
bool qnvPolygonIntersector::Flush(bool cutting)
{
    if (!hasPendingCut)
        return false;
    for (std::size_t k = 0; k < lowerSweepers.size(); ++k)
    {
        lowerSweepers[k]->Finish();
        upperSweepers[k]->Finish();
    }
    field->Reset();
    const qnvExtFieldRenderUpdateProxy& proxy = context.renderUpdate ? *context.renderUpdate : noRenderUpdate;
    if (cutting)
        field->ApplyToSurfaceAdditive(proxy, true, false);
    else
        field->ReportToSurface(proxy, true);
    hasPendingCut = false;
    return field->HasChanged();
}

misc::qnAutoPointer<qnvPolygonIntersector>
qnvSolidIntersectorFactory::CreatePolygonIntersector(const qnvPolygonIntersectorParameters& params)
{
    return misc::qnAutoPointer<qnvPolygonIntersector>(new qnvPolygonIntersector(params));
}
} // namespace Ardeval
