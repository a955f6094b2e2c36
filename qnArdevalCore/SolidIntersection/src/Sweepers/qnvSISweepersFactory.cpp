#include "SolidIntersection/Sweepers/qnvSISweepersFactory.h"

#include "SolidIntersection/Intersectors/qnvOneSideSolidSweepers.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using namespace SI::Solid;

bool Logs()
{
    return qnvEngineDebug::GetInstance()->m_DebugIntersectors.value;
}

int ThreadOf(const qnvSolidIntersectorOneSide& intersector)
{
    return intersector.GetOptions().interleaving.divisionNumber;
}

[[noreturn]] void Fail(const wchar_t* message)
{
    throw misc::qnException(0, message);
}

void LogCone(const qnvSIConeParams& p, int thread)
{
    if (Logs())
        QNV_DEBUG_LINE(L"thread " << thread << L" Sweeper: cone (botR=" << p.m_BotR << L", topR=" << p.m_TopR
                                  << L", distToTip=" << p.m_DistToTip << L", height=" << p.m_Height << L").");
}

void LogRing(const qnvSIRingParams& p, int solidType)
{
    if (!Logs())
        return;
    QNV_DEBUG_LINE(L"Ring-sweeper type " << solidType);
    QNV_DEBUG_LINE(L"params.m_r1" << L"=" << p.m_BotR << L", " << L"params.m_r2" << L"=" << p.m_TopR << L", "
                                  << L"params.m_DistToTip" << L"=" << p.m_DistToTip << L", "
                                  << L"params.m_Height" << L"=" << p.m_Height);
}

// The surface kinds come with the surface sweepers.
[[noreturn]] void SurfaceKindMissing(const wchar_t* kind)
{
    throw misc::qnException(0, misc::qnstring(kind) + L" sweeper not built yet!");
}
} // namespace

qnvSIRingParams qnvSISweepersFactory::DeriveRingParams(const qnvSIConeParams& p, float tolerance)
{
    qnvSIRingParams r;
    r.m_MaxR = std::max(p.m_BotR, p.m_TopR);
    r.m_DistToTip = std::min(p.m_DistToTip, p.m_DistToTip + p.m_Height);
    r.m_Height = std::fabs(p.m_Height);
    r.m_BotR = p.m_BotR;
    r.m_TopR = p.m_TopR;
    r.m_Tolerance = tolerance;
    return r;
}

bool qnvSISweepersFactory::IsFullSphere(const qnvSIHalfSphereParams& p)
{
    return p.m_DistToTip + p.m_Height > p.m_CenterHeight + 1e-6f;
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateConeOrRingSweeper(const qnvSIConeParams& params,
                                              qnvSolidIntersectorOneSide& intersector, int solidType)
{
    LogCone(params, ThreadOf(intersector));
    switch (solidType)
    {
    case 0:
        // The cone sweeper comes with the cone's side projections.
        Fail(L"Cone sweeper not built yet!");
    case 1:
        SurfaceKindMissing(L"Ring-surface");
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
    if (Logs())
        QNV_DEBUG_LINE(L"thread " << ThreadOf(intersector) << L" Sweeper: cylinder (r=" << params.m_MaxR
                                  << L", distToTip=" << params.m_DistToTip << L", height=" << params.m_Height
                                  << L").");
    if (solidType == 0)
        return std::make_unique<qnvCylinderSweeper<qnvAdapterScanner>>(&intersector.GetScanner(), params,
                                                                       true, true);
    if (solidType == 1)
        SurfaceKindMissing(L"Cylinder-surface");
    Fail(L"Unknown sweeper-solid-type!");
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateRingSweeper(const qnvSIRingParams& params,
                                        qnvSolidIntersectorOneSide& /*intersector*/, int solidType)
{
    LogRing(params, solidType);
    if (solidType == 0 || solidType == 1)
        SurfaceKindMissing(L"Ring-surface");
    Fail(L"Unknown sweeper-solid-type!");
}

qnvSISweepersFactory::SweeperPointer
qnvSISweepersFactory::CreateHalfSphereSweeper(const qnvSIHalfSphereParams& params,
                                              qnvSolidIntersectorOneSide& intersector)
{
    const bool full = IsFullSphere(params);
    if (Logs())
        QNV_DEBUG_LINE(L"thread " << ThreadOf(intersector) << L" Sweeper: Using " << (full ? L"full " : L"")
                                  << L"sphere (r=" << params.m_MaxR << L", distToTip=" << params.m_DistToTip
                                  << L", height=" << params.m_Height << L", centerheight="
                                  << params.m_CenterHeight << L").");
    return std::make_unique<qnvHalfSphereSweeper<qnvAdapterScanner>>(&intersector.GetScanner(), params, true,
                                                                     full);
}
} // namespace Ardeval
