#include "SolidIntersection/Intersectors/qnvIntersectorMap.h"
#include "SolidIntersection/Intersectors/qnvTurningIntersectorMap.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <misc/qnNullPointer.h>

namespace Ardeval
{
namespace
{
// The polygon intersector's buffered cuts must reach the field before it goes.
void Retire(qnvPolygonIntersectorInterface& intersector)
{
    intersector.Finish(true);
}
void Retire(qnvTurningIntersectorInterface&) {}

bool SameElementData(const qnvTurningIntersectorParams& a, const qnvTurningIntersectorParams& b)
{
    if (a.toolData == nullptr || b.toolData == nullptr)
        return a.toolData == b.toolData;
    return a.toolData->HasSameElementData(MakeToolElementId(a.id.first, a.id.second), *b.toolData);
}
} // namespace

bool qnvPolygonIntersectorParams::operator==(const qnvPolygonIntersectorParams& other) const
{
    return options.offset == other.options.offset && options.useSharedBuffer == other.options.useSharedBuffer;
}

bool qnvPolygonIntersectorParams::KeyLess(const qnvPolygonIntersectorParams& a,
                                          const qnvPolygonIntersectorParams& b)
{
    if (a.options.offset < b.options.offset)
        return true;
    if (b.options.offset < a.options.offset)
        return false;
    return static_cast<unsigned char>(a.options.useSharedBuffer) <
           static_cast<unsigned char>(b.options.useSharedBuffer);
}

bool qnvTurningIntersectorParams::operator==(const qnvTurningIntersectorParams& other) const
{
    return rotationalField == other.rotationalField && id == other.id && SameElementData(*this, other) &&
           toolMesh.IsNull() == other.toolMesh.IsNull() && rotationalMode == other.rotationalMode &&
           offset == other.offset && collisionTolerance == other.collisionTolerance;
}

bool qnvTurningIntersectorParams::KeyLess(const qnvTurningIntersectorParams& a,
                                          const qnvTurningIntersectorParams& b)
{
    return a.offset < b.offset;
}

template <typename Params, typename Intersector>
typename qnvIntersectorMap<Params, Intersector>::Pointer
qnvIntersectorMap<Params, Intersector>::GetIntersector(const Key& key, const Creator& creator,
                                                       const Params& params)
{
    const auto found = m_entries.lower_bound(key);
    if (found == m_entries.end() || key < found->first)
    {
        // A throwing or empty creator leaves the map unchanged.
        Pointer created = creator(params);
        m_entries.emplace_hint(found, key, created);
        return created;
    }
    Pointer cached = found->second;
    if (cached.IsNull())
        misc::ThrowNullPointerAccess();
    if (cached->GetParams() == params)
        return cached;
    Retire(*cached);
    if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"WARNING: intersector cannot handle new parameters and will be recreated! This is a "
                     L"potential performance problem, if happens too often!");
    m_entries.erase(found);
    return GetIntersector(key, creator, params);
}

template <typename Params, typename Intersector> bool qnvIntersectorMap<Params, Intersector>::FinishAll()
{
    bool changed = false;
    for (auto& entry : m_entries)
    {
        if (entry.second.IsNull())
            misc::ThrowNullPointerAccess();
        changed = entry.second->Finish(true) || changed;
    }
    return changed;
}

template <typename Params, typename Intersector> void qnvIntersectorMap<Params, Intersector>::DebugDrawAll()
{
    for (auto& entry : m_entries)
    {
        if (entry.second.IsNull())
            misc::ThrowNullPointerAccess();
        entry.second->DebugDraw();
    }
}

// Each instance gets only the operations its intersector has.
template qnvPolygonIntersectorMap::Pointer
qnvPolygonIntersectorMap::GetIntersector(const qnvPolygonIntersectorMap::Key&,
                                         const qnvPolygonIntersectorMap::Creator&,
                                         const qnvPolygonIntersectorParams&);
template bool qnvPolygonIntersectorMap::FinishAll();
template qnvTurningIntersectorMap::Pointer
qnvTurningIntersectorMap::GetIntersector(const qnvTurningIntersectorMap::Key&,
                                         const qnvTurningIntersectorMap::Creator&,
                                         const qnvTurningIntersectorParams&);
template void qnvTurningIntersectorMap::DebugDrawAll();
} // namespace Ardeval
