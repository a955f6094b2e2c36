/*
 * Builds intersectors from a tool element's profile. Both roads widen and offset the contour,
 * reduce it to its outer profile cut at the axis, and turn it into sweepers. The one-sided road
 * gives a single intersector for a height field; the two-sided road splits the contour into parts
 * for a list surface and returns them as a collection. Tolerances come from the precision of the
 * stock, and errors are thrown rather than answered with a null pointer. Turning intersectors are
 * made directly from their parameters.
 */
#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvIntersectorMap.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"
#include "SolidIntersection/Intersectors/qnvTurningIntersectorMap.h"
#include "SolidIntersection/Sweepers/qnvToolContourToSISweepers.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvRevolvedMeshHelpers.h>
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include <cadcam/qn2dMonotoneContourConvexSplitter.h>
#include <cadcam/qnOuterProfile.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Contour = cadcam::qn2dContour<double>;
using Pointer = qnvSolidIntersectorFactory::IntersectorPointer;

bool IntersectorDebugOn()
{
    return qnvEngineDebug::GetInstance()->m_DebugIntersectors.value;
}

// Scales with the grid: precision 0.1 and a multiplier of 0.5 give 0.05.
double ContourTolerance(float precision)
{
    return double(precision) * qnvEngineDebug::GetInstance()->m_ToolContourToleranceMultiplier.value;
}

// The list surface's precision is its finer grid spacing.
float SurfacePrecision(const qnvListSurface& surface)
{
    return std::min(surface.GetScalingU().spacing, surface.GetScalingV().spacing);
}

// 1e-8 of the largest coordinate magnitude of the surface's box.
float SurfaceEpsilon(const qnvListSurface& surface)
{
    const auto& u = surface.GetScalingU();
    const auto& v = surface.GetScalingV();
    const float w0 = surface.GetBaseOffset(), w1 = w0 + surface.GetRange();
    // Both ends of each axis count, as an origin can be negative. With u from -50 to 150 and the
    // other axes smaller, m is 150 and the result 1.5e-6.
    const float m = std::max({std::fabs(u.origin), std::fabs(u.origin + u.length), std::fabs(v.origin),
                              std::fabs(v.origin + v.length), std::fabs(w0), std::fabs(w1)});
    return 1e-8f * m;
}

// Being noreturn, it lets callers dereference right after their null check.
[[noreturn]] void NullPointer()
{
    throw misc::qnException(0, L"Accessing QN_NULL pointer");
}

// Radial widening and the offset, the steps both roads share.
void WidenAndOffset(Contour& contour, const qnvSolidIntersectorStaticOptions& options, double tolerance,
                    float epsilon)
{
    // The radial step runs for any value, while the offset below is skipped up to 1e-6 in size.
    // Both change the contour in place.
    cadcam::OffsetProfileAlongX(contour, options.radialOffset, float(tolerance));
    if (!(std::fabs(options.offset) > 1e-6f))
        return;
    // A tool left at its nominal size would cut the wrong stock.
    const cadcam::ToolContourOffsetStatus status =
        cadcam::OffsetToolContour(contour, double(options.offset), tolerance, double(epsilon));
    // fellBack reports that the offset was not carried out, so building stops here with the reason
    // given in failure.
    if (status.fellBack)
        throw misc::qnException(0, misc::qnstring(status.failure.c_str()));
}

// Replaces the contour by a copy of the extracted profile; the extracted object itself is released
// on return.
void ToOutwardProfile(Contour& contour)
{
    misc::qnAutoPointer<Contour> outward = cadcam::ExtractOuterProfile(contour);
    if (outward.IsNull())
        NullPointer();
    contour = *outward;
}

template <class Intersector>
void AddSweepers(const Contour& contour, Intersector& intersector, double tolerance, bool surfaceSweepers)
{
    qnvToolPartContourToSISweepers<Intersector>::Create(contour, intersector,
                                                        {tolerance, surfaceSweepers ? 1 : 0});
}
} // namespace

Pointer qnvSolidIntersectorFactory::CreateOneSidedFromContour(const Contour& contour,
                                                              const qnvSolidIntersectorStaticOptions& options,
                                                              bool surfaceSweepers, qnvFieldWorkpiece& stock)
{
    auto* intersector = new qnvSolidIntersectorOneSide(stock, options);
    // Takes ownership before the sweepers are added, so an exception there does not leak the
    // intersector. The raw pointer is kept because AddSweepers needs the concrete type.
    Pointer owner(intersector);
    AddSweepers(contour, *intersector, ContourTolerance(stock.GetPrecision()), surfaceSweepers);
    return owner;
}

Pointer
qnvSolidIntersectorFactory::CreateOneSidedIntersectors(const qnvSolidIntersectorStaticOptions& options,
                                                       const cadcam::ToolElementProfileData& profile,
                                                       int elementNumber, qnvFieldWorkpiece& stock)
{
    const double t = ContourTolerance(stock.GetPrecision());
    Contour contour;
    profile.GetContour(contour);
    // Has to come before the cut, because moving the contour along x can carry points across the
    // axis.
    WidenAndOffset(contour, options, t, stock.ScaleByFieldMagnitude(1e-8f));
    cadcam::CutContourAtYAxis(contour);
    ToOutwardProfile(contour);
    Pointer intersector = CreateOneSidedFromContour(contour, options, false, stock);
    if (IntersectorDebugOn())
        QNV_DEBUG_LINE(L"thread " << options.interleaving.divisionNumber
                                  << L"Created one-sided intersectors at "
                                  << static_cast<const void*>(intersector.Get()) << L" for tool-element "
                                  << elementNumber << L" offset " << options.offset);
    return intersector;
}

// Builds one part. The field pool belongs to the surface's structure for this interleaving and is
// handed over by reference, so parts of the same interleaving draw on the same pool.
Pointer qnvSolidIntersectorFactory::CreateTwoSidedFromContour(const Contour& contour,
                                                              const qnvSolidIntersectorStaticOptions& options,
                                                              bool surfaceSweepers, qnvListSurface& surface)
{
    SI::qnvIntermediateFieldPool& pool =
        surface.GetIntersectionStructures().Get(options.interleaving).GetFieldPool();
    auto* intersector = new qnvSolidIntersectorTwoSides(surface, pool, options, contour);
    Pointer owner(intersector);
    AddSweepers(contour, *intersector, ContourTolerance(SurfacePrecision(surface)), surfaceSweepers);
    return owner;
}

// Returns a collection even if the contour stays in one piece, so callers get the same type for
// one part or many.
Pointer
qnvSolidIntersectorFactory::CreateTwoSidedIntersectors(const qnvSolidIntersectorStaticOptions& options,
                                                       const cadcam::ToolElementProfileData& profile,
                                                       int elementNumber, qnvListSurface& surface)
{
    const int thread = options.interleaving.divisionNumber;
    if (IntersectorDebugOn())
        QNV_DEBUG_LINE(L"thread " << thread << L" Creating two-sided intersectors for tool-element "
                                  << elementNumber << L" offset " << options.offset);
    // Serves the offset and the split; the sweepers of each part work out the same value again
    // from the surface.
    const double t = ContourTolerance(SurfacePrecision(surface));
    Contour contour;
    profile.GetContour(contour);
    WidenAndOffset(contour, options, t, SurfaceEpsilon(surface));
    // Outward profile first, then the cut: the reverse of the one-sided order.
    ToOutwardProfile(contour);
    cadcam::CutContourAtYAxis(contour);

    using Splitter = cadcam::qn2dMonotoneContourConvexSplitter<double>;
    Splitter splitter;
    Splitter::PartsPointer parts;
    // Three cases: without a vertical axis the contour is split into convex parts; with one, a
    // surface of direction index 2 gets the y-convex split, and the other directions keep the
    // contour whole as a single part.
    if (!options.verticalAxis)
        parts = splitter.SplitConvex(contour, t, 0.0);
    else if (surface.GetDirection().GetIndex() != 2u)
    {
        parts = Splitter::PartsPointer(new Splitter::Parts);
        parts->push_back(Splitter::ContourPointer(new Contour(contour)));
    }
    else
        parts = splitter.SplitYConvex(contour, t, 0.0);
    // Checked before parts->size() is read, as a split may come back null.
    if (parts.IsNull())
        NullPointer();

    // A copy, since the buffer choice below may differ from what the caller asked for.
    qnvSolidIntersectorStaticOptions partOptions = options;
    SI::qnvIntermediateFieldPool& pool =
        surface.GetIntersectionStructures().Get(options.interleaving).GetFieldPool();
    // Decided once for the whole set, before anything is built. If the pool cannot provide buffers
    // for, say, three parts, the collection and all three parts use the shared buffer, not just
    // the one that no longer fits.
    if (!pool.CanProvideFieldBuffers(parts->size()))
        partOptions.useSharedBuffer = true;

    // The collection owns the parts built so far; an error releases it.
    auto* collection = new qnvSolidIntersectorCollection(partOptions);
    Pointer owner(collection);
    for (const Splitter::ContourPointer& part : *parts)
    {
        if (part.IsNull())
            NullPointer();
        // The contour is already offset and split here, so each part goes straight to sweepers,
        // with surface sweepers off. The options offset is not applied to it a second time in this
        // step.
        collection->AppendIntersector(CreateTwoSidedFromContour(*part, partOptions, false, surface));
        if (IntersectorDebugOn())
            QNV_DEBUG_LINE(L"thread " << thread << L" Created convex part");
    }
    return owner;
}

// Without a rotational field there is nothing to cut into: the stock's own
// field does not exist yet, so no intersector is built over none.
misc::qnAutoPointer<qnvTurningIntersectorInterface>
qnvSolidIntersectorFactory::CreateTurningIntersector(const qnvTurningIntersectorParams& params)
{
    if (params.rotationalField == nullptr)
        ThrowNotBuilt("qnvUpdatedRenderable_RotationalFieldInstance::GetOrCreateField");
    // The new object goes straight into the returned pointer, so the caller owns it.
    return misc::qnAutoPointer<qnvTurningIntersectorInterface>(new qnvTurningIntersector(params));
}
} // namespace Ardeval
