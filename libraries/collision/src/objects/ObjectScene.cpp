#include "collision/objects/ObjectScene.h"

#include "collision/broadphase/SweepScene.h"
#include "collision/complex/ComplexQueries.h"
#include "collision/objects/PlacedObject.h"
#include "collision/shapes/Shape.h"

#include <algorithm>
#include <functional>

namespace
{
const void* Address(const DT_PlacedObject* object)
{
    return object;
}

struct RayData
{
    const void* ignored;
    DT_Vec3 normal;
};

bool RayHit(void* clientData, void* object, const DT_Scalar source[3], const DT_Scalar target[3],
            DT_Scalar* lambda)
{
    RayData& data = *static_cast<RayData*>(clientData);
    const DT_PlacedObject& candidate = *static_cast<const DT_PlacedObject*>(object);
    if (candidate.GetClientObject() == data.ignored)
        return false;
    return candidate.RayCast(DT_Vec3(source), DT_Vec3(target), *lambda, *lambda, data.normal);
}

struct CastData
{
    int total;
    const DT_Convex& castShape;
    DT_CastCallback callback;
    void* clientData;
};

int CastHit(void* clientData, void* object, const DT_Scalar source[3], const DT_Scalar target[3])
{
    CastData& data = *static_cast<CastData*>(clientData);
    const DT_PlacedObject& candidate = *static_cast<const DT_PlacedObject*>(object);
    DT_ShapeCastReporter reporter{0, data.callback, data.clientData, candidate.GetClientObject()};
    const int result = candidate.ShapeCast(data.castShape, DT_Vec3(source), DT_Vec3(target), reporter);
    data.total += reporter.count;
    return result;
}
} // namespace

DT_PairEncounter DT_OrderedPair(DT_PlacedObject* a, DT_PlacedObject* b)
{
    const int typeA = a->GetShape().GetType();
    const int typeB = b->GetShape().GetType();
    const bool aFirst = typeA != typeB ? typeA < typeB : std::less<const void*>()(Address(a), Address(b));
    return aFirst ? DT_PairEncounter{a, b, DT_Vec3()} : DT_PairEncounter{b, a, DT_Vec3()};
}

bool DT_EncounterOrder::operator()(const DT_PairEncounter& a, const DT_PairEncounter& b) const
{
    const std::less<const void*> less;
    if (a.first != b.first)
        return less(Address(a.first), Address(b.first));
    return less(Address(a.second), Address(b.second));
}

DT_ObjectScene::DT_ObjectScene() : m_broadPhase(BP_CreateScene(this, &BeginOverlap, &EndOverlap)) {}

DT_ObjectScene::~DT_ObjectScene()
{
    // Without reports: the members only forget their proxies here.
    for (const auto& member : m_members)
    {
        member.first->RemoveProxy(member.second);
        delete member.second;
    }
    BP_DestroyScene(m_broadPhase);
}

void DT_ObjectScene::BeginOverlap(void* scene, void* a, void* b)
{
    static_cast<DT_ObjectScene*>(scene)->m_encounters.insert(
        DT_OrderedPair(static_cast<DT_PlacedObject*>(a), static_cast<DT_PlacedObject*>(b)));
}

void DT_ObjectScene::EndOverlap(void* scene, void* a, void* b)
{
    // The pair is in one order or the other; the shapes need not be read.
    DT_EncounterSet& encounters = static_cast<DT_ObjectScene*>(scene)->m_encounters;
    DT_PlacedObject* pa = static_cast<DT_PlacedObject*>(a);
    DT_PlacedObject* pb = static_cast<DT_PlacedObject*>(b);
    if (encounters.erase(DT_PairEncounter{pa, pb, DT_Vec3()}) == 0)
        encounters.erase(DT_PairEncounter{pb, pa, DT_Vec3()});
}

void DT_ObjectScene::AddObject(DT_PlacedObject& object)
{
    const std::vector<BP_ProxyHandle>& proxies = object.GetProxies();
    if (std::any_of(proxies.begin(), proxies.end(),
                    [&](BP_ProxyHandle p) { return p->scene == m_broadPhase; }))
        return;
    const DT_Vec3 lower = object.GetBBox().Lower();
    const DT_Vec3 upper = object.GetBBox().Upper();
    const double lo[3] = {lower.x, lower.y, lower.z};
    const double hi[3] = {upper.x, upper.y, upper.z};
    const BP_ProxyHandle proxy = BP_CreateProxy(m_broadPhase, &object, lo, hi);
    if (proxy == nullptr)
        return;
    object.AddProxy(proxy);
    m_members.emplace_back(&object, proxy);
}

void DT_ObjectScene::RemoveObject(DT_PlacedObject& object)
{
    const auto it = std::find_if(m_members.begin(), m_members.end(),
                                 [&](const std::pair<DT_PlacedObject*, BP_ProxyHandle>& m)
                                 { return m.first == &object; });
    if (it == m_members.end())
        return;
    object.RemoveProxy(it->second);
    BP_DestroyProxy(m_broadPhase, it->second);
    m_members.erase(it);
}

void* DT_ObjectScene::RayCast(const void* ignored, const DT_Vec3& source, const DT_Vec3& target,
                              double maxParam, double& param, DT_Vec3& normal) const
{
    RayData data{ignored, DT_Vec3()};
    const double s[3] = {source.x, source.y, source.z};
    const double t[3] = {target.x, target.y, target.z};
    double lambda = maxParam;
    void* hit = BP_RayCast(m_broadPhase, &RayHit, &data, s, t, &lambda);
    if (hit == nullptr)
        return nullptr;
    param = lambda;
    normal = data.normal;
    return static_cast<DT_PlacedObject*>(hit)->GetClientObject();
}

int DT_ObjectScene::ShapeCast(const DT_Convex& castShape, const DT_Vec3& source, const DT_Vec3& target,
                              DT_CastCallback callback, void* clientData) const
{
    const DT_BBox box = castShape.GetLocalBBox();
    const DT_Vec3 lower = box.Lower();
    const DT_Vec3 upper = box.Upper();
    const double lo[3] = {lower.x, lower.y, lower.z};
    const double hi[3] = {upper.x, upper.y, upper.z};
    const double s[3] = {source.x, source.y, source.z};
    const double t[3] = {target.x, target.y, target.z};
    CastData data{0, castShape, callback, clientData};
    BP_BoxCast(m_broadPhase, &CastHit, &data, lo, hi, s, t);
    return data.total;
}
