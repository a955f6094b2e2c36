/*
 * Picks and builds the sweeper for a tool shape. The solid type chooses between solid and surface
 * sweepers, and the kind of intersector decides between one view and a pair of low and high views.
 * The tool shape creators log the record first, then derive what the sweeper needs, hand it the
 * intersector's scanners by address and return it in a smart pointer. A solid type that a shape
 * does not support ends in an exception, except in the profile filler, which returns null.
 */
#include "SolidIntersection/Sweepers/qnvSISweepersFactory.h"

#include "SolidIntersection/Intersectors/qnvOneSideSolidSweepers.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSurfaceSweepers.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using namespace SI::Solid;

// Reads the switch afresh on each call, so turning it on or off takes effect with the next
// sweeper.
bool Logs()
{
    return qnvEngineDebug::GetInstance()->m_DebugIntersectors.value;
}

// The thread number in the log is the division number of the interleaving, not an id from the
// operating system.
int ThreadOf(const qnvSolidIntersectorInterface& intersector)
{
    return intersector.GetOptions().interleaving.divisionNumber;
}

// The noreturn mark lets creators end in this call without a return value, and lets a switch case
// end in it without a break.
[[noreturn]] void Fail(const wchar_t* message)
{
    throw misc::qnException(0, message);
}

void LogCone(const qnvSIConeParams& p, int thread)
{
    if (Logs())
        QNV_DEBUG_LINE(L"thread " << thread << L" Sweeper: cone (botR=" << p.m_r1 << L", topR=" << p.m_r2
                                  << L", distToTip=" << p.m_DistToTip << L", height=" << p.m_Height << L").");
}

void LogRing(const qnvSIRingParams& p, int solidType)
{
    if (!Logs())
        return;
    QNV_DEBUG_LINE(L"Ring-sweeper type " << solidType);
    QNV_DEBUG_LINE(L"params.m_r1" << L"=" << p.m_r1 << L", " << L"params.m_r2" << L"=" << p.m_r2 << L", "
                                  << L"params.m_DistToTip" << L"=" << p.m_DistToTip << L", "
                                  << L"params.m_Height" << L"=" << p.m_Height);
}

void LogCylinder(const qnvSICylinderParams& p, int thread)
{
    if (Logs())
        QNV_DEBUG_LINE(L"thread " << thread << L" Sweeper: cylinder (r=" << p.m_MaxR << L", distToTip="
                                  << p.m_DistToTip << L", height=" << p.m_Height << L").");
}

void LogSphere(const qnvSIHalfSphereParams& p, int thread, const wchar_t* lead, bool full)
{
    if (Logs())
        QNV_DEBUG_LINE(L"thread " << thread << lead << (full ? L"full " : L"") << L"sphere (r=" << p.m_MaxR
                                  << L", distToTip=" << p.m_DistToTip << L", height=" << p.m_Height
                                  << L", centerheight=" << p.m_CenterHeight << L").");
}

// Both views are built from one record; the locals go also when the pair's
// allocation or a copy throws.
template <class Pair, class Params, class... Flags>
qnvSISweepersFactory::SweeperPointer MakePair(qnvSolidIntersectorTwoSides& intersector, const Params& params,
                                              Flags... flags)
{
    using First = typename Pair::FirstView;
    using Second = typename Pair::SecondView;
    // Solid pairs combine the plain low scanner with the mirrored high one. The flags go unchanged
    // to both views, so the two cannot disagree about them.
    const First first(&intersector.GetLowScanner(), params, flags...);
    const Second second(&intersector.GetHighScanner(), params, flags...);
    return std::make_unique<Pair>(first, second);
}

// The surface pairs: type 1 on the plain low and high setters, type 2 on the
// mirrored ones.
template <class Pair, class FirstScanner, class SecondScanner, class Params>
qnvSISweepersFactory::SweeperPointer MakeSurfacePair(const FirstScanner* firstScanner,
                                                     const SecondScanner* secondScanner, const Params& params)
{
    const typename Pair::FirstView first(firstScanner, params);
    const typename Pair::SecondView second(secondScanner, params);
    return std::make_unique<Pair>(first, second);
}

// Chosen over the overload above when the first template argument is a sweeper template and not a
// finished pair type.
template <template <class> class Kind, class Params>
qnvSISweepersFactory::SweeperPointer MakeSurfacePair(qnvSolidIntersectorTwoSides& intersector,
                                                     const Params& params, int solidType)
{
    // Any type but 1 falls through to the mirrored pair, so callers must already have ruled out
    // values other than 1 and 2.
    if (solidType == 1)
        return MakeSurfacePair<
            qnvTwoViewSweeper<Kind<qnvFieldScanner<1, 0>>, Kind<qnvFieldScanner<0, 0>>, qnvAsIs, qnvAsIs>>(
            &intersector.GetLowScanner(), &intersector.GetPlainHighScanner(), params);
    // Both scanners are of the mirrored kind here, and both views carry qnvMirroredZ; scanners and
    // view policies have to change together.
    return MakeSurfacePair<qnvTwoViewSweeper<Kind<qnvFieldScanner<1, 1>>, Kind<qnvFieldScanner<0, 1>>,
                                             qnvMirroredZ, qnvMirroredZ>>(
        &intersector.GetMirroredLowScanner(), &intersector.GetHighScanner(), params);
}
} // namespace

// A cone may be given with a negative height, which is turned around for the ring: distance 10
// with height -4 becomes distance 6 with height 4, the same span counted from its lower end.
qnvSIRingParams qnvSISweepersFactory::DeriveRingParams(const qnvSIConeParams& p, float tolerance)
{
    qnvSIRingParams r;
    r.m_MaxR = std::max(p.m_r1, p.m_r2);
    r.m_DistToTip = std::min(p.m_DistToTip, p.m_DistToTip + p.m_Height);
    r.m_Height = std::fabs(p.m_Height);
    r.m_r1 = p.m_r1;
    r.m_r2 = p.m_r2;
    r.m_Tolerance = tolerance;
    return r;
}

// Full means that the span reaches above the sphere's centre. With centre height 5 and distance 0,
// height 5 gives false and height 8 gives true. The margin keeps small rounding errors from
// turning an exact half into a full sphere.
bool qnvSISweepersFactory::IsFullSphere(const qnvSIHalfSphereParams& p)
{
    return p.m_DistToTip + p.m_Height > p.m_CenterHeight + 1e-6f;
}

// Serves types 0 and 1. Type 2 gets its own message here, whereas the one-sided cylinder and ring
// creators report it as unknown.
qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateConeOrRingSweeper(const qnvSIConeParams& params,
                                              qnvSolidIntersectorOneSide& intersector, int solidType)
{
    LogCone(params, ThreadOf(intersector));
    switch (solidType)
    {
    case 0:
        return std::make_unique<qnvConeSweeper<qnvAdapterScanner>>(&intersector.GetScanner(), params, true,
                                                                   true);
    case 1:
        // The tolerance is taken from the intersector, while CreateRingSweeper passes on the one
        // in its record.
        return std::make_unique<qnvRingSurfaceSweeper<qnvAdapterScanner>>(
            &intersector.GetScanner(), DeriveRingParams(params, intersector.GetCoordinateTolerance()));
    case 2:
        Fail(L"Tools with holes not supported yet for 3axis-model!");
    default:
        Fail(L"Unknown sweeper-solid-type!");
    }
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateCylinderSweeper(const qnvSICylinderParams& params,
                                            qnvSolidIntersectorOneSide& intersector, int solidType)
{
    LogCylinder(params, ThreadOf(intersector));
    if (solidType == 0)
        return std::make_unique<qnvCylinderSweeper<qnvAdapterScanner>>(&intersector.GetScanner(), params,
                                                                       true, true);
    if (solidType == 1)
        return std::make_unique<qnvCylinderSurfaceSweeper<qnvAdapterScanner>>(&intersector.GetScanner(),
                                                                              params);
    Fail(L"Unknown sweeper-solid-type!");
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateRingSweeper(const qnvSIRingParams& params,
                                        qnvSolidIntersectorOneSide& intersector, int solidType)
{
    LogRing(params, solidType);
    // Types 0 and 1 both get the surface sweeper here, whereas the two-sided creator refuses type
    // 0 for a ring.
    if (solidType == 0 || solidType == 1)
        return std::make_unique<qnvRingSurfaceSweeper<qnvAdapterScanner>>(&intersector.GetScanner(), params);
    Fail(L"Unknown sweeper-solid-type!");
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateHalfSphereSweeper(const qnvSIHalfSphereParams& params,
                                              qnvSolidIntersectorOneSide& intersector)
{
    // Worked out once, so the log and the sweeper's last flag agree.
    const bool full = IsFullSphere(params);
    LogSphere(params, ThreadOf(intersector), L" Sweeper: Using ", full);
    return std::make_unique<qnvHalfSphereSweeper<qnvAdapterScanner>>(&intersector.GetScanner(), params, true,
                                                                     full);
}

// Type 0 builds a solid cone pair. Types 1 and 2 both turn the record into a ring and differ just
// in the scanner pair they run on.
qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateTwoViewConeOrRingSweeper(const qnvSIConeParams& params,
                                                     qnvSolidIntersectorTwoSides& intersector, int solidType)
{
    LogCone(params, ThreadOf(intersector));
    if (solidType == 0)
        return MakePair<qnvTwoViewConeSweeper>(intersector, params, true, true);
    if (solidType == 1 || solidType == 2)
        return MakeSurfacePair<qnvRingSurfaceSweeper>(
            intersector, DeriveRingParams(params, intersector.GetCoordinateTolerance()), solidType);
    Fail(L"Unknown sweeper-solid-type!");
}

// The cylinder record serves the solid and the surface sweepers alike, so no conversion like the
// cone's is needed.
qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateTwoViewCylinderSweeper(const qnvSICylinderParams& params,
                                                   qnvSolidIntersectorTwoSides& intersector, int solidType)
{
    LogCylinder(params, ThreadOf(intersector));
    if (solidType == 0)
        return MakePair<qnvTwoViewCylinderSweeper>(intersector, params, true, true);
    if (solidType == 1 || solidType == 2)
        return MakeSurfacePair<qnvCylinderSurfaceSweeper>(intersector, params, solidType);
    Fail(L"Unknown sweeper-solid-type!");
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateTwoViewRingSweeper(const qnvSIRingParams& params,
                                               qnvSolidIntersectorTwoSides& intersector, int solidType)
{
    // Logged before the type is checked, so the record reaches the log even when the call throws.
    LogRing(params, solidType);
    if (solidType == 0)
        Fail(L"Solid ring sweeper not implemented yet!");
    if (solidType == 1 || solidType == 2)
        return MakeSurfacePair<qnvRingSurfaceSweeper>(intersector, params, solidType);
    Fail(L"Unknown sweeper-solid-type!");
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateTwoViewHalfSphereSweeper(const qnvSIHalfSphereParams& params,
                                                     qnvSolidIntersectorTwoSides& intersector)
{
    const bool full = IsFullSphere(params);
    LogSphere(params, ThreadOf(intersector), L" Sweeper: ", full);
    return MakePair<qnvTwoViewHalfSphereSweeper>(intersector, params, true, full);
}

// Works on one scanner alone: the plain high one for type 1, the low one for type 2. Other types
// yield null and no exception, so the caller has to test the result.
qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateProfileFiller(const cadcam::qn2dPolyLine<double>& profile,
                                          qnvSolidIntersectorTwoSides& intersector, int solidType)
{
    if (solidType == 1)
        return std::make_unique<qnvProfileFiller<qnvFieldScanner<0, 0>>>(&intersector.GetPlainHighScanner(),
                                                                         profile);
    if (solidType == 2)
        return std::make_unique<qnvProfileFiller<qnvFieldScanner<1, 0>>>(&intersector.GetLowScanner(),
                                                                         profile);
    return nullptr;
}
} // namespace Ardeval
