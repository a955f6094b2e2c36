/*
 * Keeps solid intersectors by tool element and by the options that select them, so that a repeated
 * ask gets the intersector made before. Find is the entry point: it tries a memo of the last ask,
 * then the last entry, then the hash table, and drops an entry whose options no longer fit. Enter
 * and RememberFailure fill the table after a miss, the latter with a null pointer. FindPlain and
 * PeekPlain hand out the ball, cylinder and torus members directly. FinishAll closes the pending
 * work of the stored intersectors, and PrefetchFinishes warms the cache for it.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorMap.h"

#include "SolidIntersection/Intersectors/qnvSolidBallIntersector.h"
#include "SolidIntersection/Intersectors/qnvSolidCylinderIntersector.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h"
#include "SolidIntersection/Intersectors/qnvSolidTorusIntersector.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/HashIntPair.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace Ardeval
{
namespace
{
// NaN matches NaN, so that a key always finds itself.
bool SameFloat(float a, float b)
{
    return a == b || (a != a && b != b);
}

// Has to agree with SameFloat: values that compare equal there must give equal bits here, or equal
// keys would hash apart and a stored entry would not be found.
std::uint64_t FloatBits(float v)
{
    if (v == 0.0f)
        v = 0.0f; // -0 hashes like +0
    else if (v != v)
        v = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The shifts of the seed make the order count, so an offset of 1 with radialOffset 0 normally
// hashes differently from 0 with 1.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t value)
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}
} // namespace

// Interleaving, cut value, vertical axis, stamp interpolation and additive are not part of the
// key. Asks that differ only in these reach the same entry, and Find then lets IsCompatible
// decide.
bool qnvSolidIntersectorMapKey::operator==(const qnvSolidIntersectorMapKey& other) const
{
    return id == other.id && options.useSharedBuffer == other.options.useSharedBuffer &&
           options.use3AxisIntersectors == other.options.use3AxisIntersectors &&
           SameFloat(options.offset, other.options.offset) &&
           SameFloat(options.radialOffset, other.options.radialOffset);
}

std::size_t qnvSolidIntersectorMapKeyHash::operator()(const qnvSolidIntersectorMapKey& key) const
{
    std::uint64_t h = HashIntPair(key.id.first, key.id.second);
    h = Mix(h, FloatBits(key.options.offset));
    h = Mix(h, FloatBits(key.options.radialOffset));
    // Both flags share one value: shared buffer alone gives 1, 3-axis alone 2, both 3.
    h = Mix(h, (key.options.useSharedBuffer ? 1u : 0u) | (key.options.use3AxisIntersectors ? 2u : 0u));
    return static_cast<std::size_t>(h);
}

qnvSolidIntersectorMap::qnvSolidIntersectorMap() : m_entries(16)
{
    m_entries.max_load_factor(1.0f);
}

qnvSolidIntersectorMap::Pointer
qnvSolidIntersectorMap::GetIntersector(const ToolElementUniqueId& id, const Creator& creator,
                                       qnvSolidIntersectorStaticOptions& options)
{
    // The explicit template argument selects the template overload; a plain call with these
    // arguments could resolve to this function again and recurse.
    return GetIntersector<Creator>(id, creator, options);
}

namespace
{
// Stricter than SameFloat, since 0 and -0 differ here. A false mismatch just costs the normal
// lookup.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Asked alike bit for bit.
bool SameAsk(const qnvSolidIntersectorStaticOptions& a, const qnvSolidIntersectorStaticOptions& b)
{
    return a.interleaving.divisionCount == b.interleaving.divisionCount &&
           a.interleaving.divisionNumber == b.interleaving.divisionNumber && SameBits(a.offset, b.offset) &&
           SameBits(a.radialOffset, b.radialOffset) && SameBits(a.cutValue, b.cutValue) &&
           a.useSharedBuffer == b.useSharedBuffer && a.use3AxisIntersectors == b.use3AxisIntersectors &&
           a.verticalAxis == b.verticalAxis && a.stampInterpolationFlag == b.stampInterpolationFlag &&
           a.additive == b.additive;
}
} // namespace

// On true, found may be null, which stands for a remembered failure, and options holds what the
// intersector was really built with. On false, options is untouched but found may still hold the
// dropped intersector, so callers must go by the return value.
bool qnvSolidIntersectorMap::Find(const ToolElementUniqueId& id, qnvSolidIntersectorStaticOptions& options,
                                  Pointer& found)
{
    // The memo counts only while m_last still points to the entry it was taken from. A hit skips
    // the hash, the key comparison and IsCompatible.
    if (m_last != nullptr && m_memoEntry == m_last.get() && m_memoId == id && SameAsk(options, m_memoAsked))
    {
        found = m_last->second;
        options = m_memoGiven;
        return true;
    }
    const qnvSolidIntersectorMapKey key{id, options};
    // A change in an option outside the key still lands here without hashing, as the key is the
    // same.
    Entries::value_type* entry = m_last != nullptr && m_last->first == key ? m_last.get() : nullptr;
    if (entry == nullptr)
    {
        const auto hit = m_entries.find(key);
        if (hit == m_entries.end())
            return false;
        entry = &*hit;
    }
    m_last = entry;
    found = entry->second;
    if (found.IsNull() || found->GetOptions().IsCompatible(options))
    {
        m_memoEntry = entry;
        // Makes FindPlain read the members anew for this entry.
        m_plainFor = nullptr;
        m_memoId = id;
        // Must be copied before options is overwritten below, or the memo would compare later asks
        // with the answer instead of the question.
        m_memoAsked = options;
        if (!found.IsNull())
            options = found->GetOptions();
        m_memoGiven = options;
        return true;
    }
    if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"Warning: Static intersector-options were different in map for key "
                     << id.first << L"-" << id.second << L"!");
    bool changed = false;
    // Finished before the entry goes, because FinishAll walks m_entries and would not reach it
    // through this entry any more.
    found->Finish(changed);
    // These three point to the entry, so they are cleared before erase destroys it.
    m_last = nullptr;
    m_memoEntry = nullptr;
    m_plainFor = nullptr;
    m_entries.erase(key);
    // Nothing else is entered under the key: the new one is made.
    return false;
}

// Answers just for the ask that the last successful Find memoized, and returns null otherwise. The
// result points into this map and is overwritten when another entry is read, so it must not be
// kept across lookups.
const qnvSolidIntersectorMap::PlainMembers*
qnvSolidIntersectorMap::FindPlain(const ToolElementUniqueId& id, qnvSolidIntersectorStaticOptions& options)
{
    if (m_last == nullptr || m_memoEntry != m_last.get() || !(m_memoId == id) ||
        !SameAsk(options, m_memoAsked))
        return nullptr;
    if (m_plainFor != m_memoEntry)
    {
        // Read once per entry found: only the exact kinds, whose Intersect
        // is the base's on the trace's two points.
        m_plainFor = m_memoEntry;
        m_plainKnown = false;
        m_plain = PlainMembers();
        qnvSolidIntersectorInterface* found = m_last->second.Get();
        // typeid matches the exact class, so a derived class with its own behaviour is not taken
        // for a plain one.
        if (found != nullptr && typeid(*found) == typeid(qnvSolidIntersectorCollection))
        {
            auto& collection = static_cast<qnvSolidIntersectorCollection&>(*found);
            // More than kMost members do not fit the array, so such a collection is not plain. An
            // empty one is, with count 0.
            bool plain = collection.GetCount() <= PlainMembers::kMost;
            for (std::size_t k = 0; plain && k < collection.GetCount(); ++k)
            {
                qnvSolidIntersectorInterface* member = collection.GetMember(k);
                // typeid(void) matches none of the three kinds, so a null member makes the
                // collection not plain.
                const std::type_info& kind = member != nullptr ? typeid(*member) : typeid(void);
                plain = kind == typeid(qnvSolidBallIntersector) ||
                        kind == typeid(qnvSolidCylinderIntersector) ||
                        kind == typeid(qnvSolidTorusIntersector);
                if (plain)
                    m_plain.members[m_plain.count++] = static_cast<qnvSolidIntersector*>(member);
            }
            // After a mismatch m_plain may be partly filled; this flag stays false and keeps it
            // from being handed out.
            m_plainKnown = plain;
        }
    }
    if (!m_plainKnown)
        return nullptr;
    options = m_memoGiven;
    return &m_plain;
}

// Leaves memo and options alone and returns a copy. Unlike FindPlain it skips unsuitable members
// instead of giving up, and it accepts a single intersector too. A collection of a ball, some
// other kind and a torus gives count 2 here but null there, so the result can be incomplete.
qnvSolidIntersectorMap::PlainMembers
qnvSolidIntersectorMap::PeekPlain(const ToolElementUniqueId& id,
                                  const qnvSolidIntersectorStaticOptions& options) const
{
    PlainMembers plain;
    if (m_entries.empty())
        return plain;
    const qnvSolidIntersectorMapKey key{id, options};
    const Entries::value_type* entry = m_last != nullptr && m_last->first == key ? m_last.get() : nullptr;
    if (entry == nullptr)
    {
        const auto hit = m_entries.find(key);
        if (hit == m_entries.end())
            return plain;
        entry = &*hit;
    }
    qnvSolidIntersectorInterface* found = entry->second.Get();
    if (found == nullptr || !found->GetOptions().IsCompatible(options))
        return plain;
    const auto add = [&plain](qnvSolidIntersectorInterface* member)
    {
        const std::type_info& kind = member != nullptr ? typeid(*member) : typeid(void);
        const bool analytic = kind == typeid(qnvSolidBallIntersector) ||
                              kind == typeid(qnvSolidCylinderIntersector) ||
                              kind == typeid(qnvSolidTorusIntersector);
        if (analytic && plain.count < PlainMembers::kMost)
            plain.members[plain.count++] = static_cast<qnvSolidIntersector*>(member);
    };
    if (typeid(*found) == typeid(qnvSolidIntersectorCollection))
    {
        const auto& collection = static_cast<const qnvSolidIntersectorCollection&>(*found);
        for (std::size_t k = 0; k < collection.GetCount(); ++k)
            add(collection.GetMember(k));
    }
    else
        add(found);
    return plain;
}

// A later Find with this key returns true with a null pointer, so creation need not be tried
// again. An entry already present under the key stays as it is.
void qnvSolidIntersectorMap::RememberFailure(const ToolElementUniqueId& id,
                                             const qnvSolidIntersectorStaticOptions& options)
{
    m_entries.emplace(qnvSolidIntersectorMapKey{id, options}, Pointer());
}

qnvSolidIntersectorMap::Pointer qnvSolidIntersectorMap::Enter(const ToolElementUniqueId& id,
                                                              const Pointer& created,
                                                              qnvSolidIntersectorStaticOptions& options)
{
    // Entered before the null check, so a null result stays behind as a remembered failure even
    // though the call then throws.
    m_entries.emplace(qnvSolidIntersectorMapKey{id, options}, created);
    if (created.IsNull())
        misc::ThrowNullPointerAccess();
    // The intersector can end up with other options than asked, for example with useSharedBuffer
    // switched on. Entering it under both keys lets either ask find it; if the keys are equal, the
    // second emplace does nothing.
    m_entries.emplace(qnvSolidIntersectorMapKey{id, created->GetOptions()}, created);
    options = created->GetOptions();
    return created;
}

namespace
{
// Requests the lines for writing in steps of 64 bytes, so 2048 bytes take 32 requests. A prefetch
// is a hint and does not fault, so size may exceed the real object.
void PrefetchLines(const void* object, std::size_t size)
{
    const char* p = static_cast<const char*>(object);
    for (std::size_t b = 0; b < size; b += 64)
        __builtin_prefetch(p + b, 1, 3);
}

const qnvSolidIntersector* PlainIntersector(const qnvSolidIntersectorInterface* member)
{
    if (member == nullptr)
        return nullptr;
    const std::type_info& kind = typeid(*member);
    return kind == typeid(qnvSolidBallIntersector) || kind == typeid(qnvSolidCylinderIntersector) ||
                   kind == typeid(qnvSolidTorusIntersector)
               ? static_cast<const qnvSolidIntersector*>(member)
               : nullptr;
}
} // namespace

// Works in passes over all maps, so that one map's memory loads overlap with the others' and each
// pass reads what the one before requested. It looks at the first entry of each map and ignores
// maps beyond 64; results do not depend on it.
void qnvSolidIntersectorMap::PrefetchFinishes(const qnvSolidIntersectorMap* const* maps, std::size_t count)
{
    constexpr std::size_t kMost = 64;
    constexpr std::size_t kObject = 2048;
    count = std::min(count, kMost);
    const qnvSolidIntersectorInterface* found[kMost] = {};
    for (std::size_t k = 0; k < count; ++k)
        if (maps[k] != nullptr && !maps[k]->m_entries.empty())
            __builtin_prefetch(&*maps[k]->m_entries.begin(), 0, 3);
    for (std::size_t k = 0; k < count; ++k)
        if (maps[k] != nullptr && !maps[k]->m_entries.empty())
        {
            found[k] = maps[k]->m_entries.begin()->second.Get();
            if (found[k] != nullptr)
                PrefetchLines(found[k], sizeof(qnvSolidIntersectorCollection));
        }
    const qnvSolidIntersectorCollection* collections[kMost] = {};
    for (std::size_t k = 0; k < count; ++k)
        if (found[k] != nullptr && typeid(*found[k]) == typeid(qnvSolidIntersectorCollection))
        {
            collections[k] = static_cast<const qnvSolidIntersectorCollection*>(found[k]);
            __builtin_prefetch(collections[k]->GetMemberStore(), 0, 3);
        }
        else if (found[k] != nullptr)
            PrefetchLines(found[k], kObject);
    for (std::size_t k = 0; k < count; ++k)
        if (collections[k] != nullptr)
            for (std::size_t m = 0; m < collections[k]->GetCount(); ++m)
                if (const qnvSolidIntersectorInterface* member = collections[k]->GetMember(m))
                    PrefetchLines(member, kObject);
    // Comes last because PrefetchFinish runs on the member objects requested in the passes above.
    for (std::size_t k = 0; k < count; ++k)
    {
        if (collections[k] != nullptr)
        {
            for (std::size_t m = 0; m < collections[k]->GetCount(); ++m)
                if (const qnvSolidIntersector* member = PlainIntersector(collections[k]->GetMember(m)))
                    member->PrefetchFinish();
        }
        else if (const qnvSolidIntersector* one = PlainIntersector(found[k]))
            one->PrefetchFinish();
    }
}

// An intersector entered under two keys is finished twice in one call, so Finish has to bear being
// repeated.
bool qnvSolidIntersectorMap::FinishAll()
{
    bool result = false;
    for (auto& entry : m_entries)
    {
        if (entry.second.IsNull())
            continue;
        bool changed = false;
        entry.second->Finish(changed);
        // Finish has already run by now, so a true result does not make the loop skip later
        // entries.
        result = result || changed;
    }
    return result;
}
} // namespace Ardeval
