#pragma once
// The bodies of the intersector cache, for the library's instances and for
// tests that cache stand-ins. Per intersector kind, found through the
// intersector's namespace: Retire(intersector) (before it is replaced),
// Serves(intersector, params) and, for FinishAll, FinishBuffered(intersector)
// -> whether the field changed. The library's kinds have theirs beside their
// instances, a stand-in's sit beside the stand-in.
#include "SolidIntersection/Intersectors/qnvIntersectorMap.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnNullPointer.h>

namespace Ardeval
{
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
    if (Serves(*cached, params))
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
        changed = FinishBuffered(*entry.second) || changed;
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

} // namespace Ardeval
