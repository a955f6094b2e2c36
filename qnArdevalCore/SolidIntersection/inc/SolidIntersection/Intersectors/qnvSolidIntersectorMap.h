#pragma once
// Keeps the solid intersectors of one intersection structure from move to
// move, keyed by the tool element and the options that decide how an
// intersector is built. A cached intersector serves a request when its own
// options are compatible with the requested ones; an incompatible one is
// finished, dropped and rebuilt. A failed creation is remembered as an empty
// entry so it is not retried every move. A created intersector is also
// entered under its own options, which may differ from the requested ones.
// No locking: one thread uses a map at a time.
#include "SolidIntersection/Intersectors/ToolElementUniqueId.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"

#include <misc/qnAutoPointer.h>
#include <misc/qnUncopiedPointer.h>

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

namespace Ardeval
{
class qnvSolidIntersector;

struct qnvSolidIntersectorMapKey
{
    ToolElementUniqueId id;
    qnvSolidIntersectorStaticOptions options;

    // first, second, useSharedBuffer, use3AxisIntersectors, offset and
    // radialOffset; floats without tolerance (+0 equals -0).
    bool operator==(const qnvSolidIntersectorMapKey& other) const;
};

struct qnvSolidIntersectorMapKeyHash
{
    std::size_t operator()(const qnvSolidIntersectorMapKey& key) const;
};

class qnvSolidIntersectorMap
{
public:
    using Pointer = misc::qnAutoPointer<qnvSolidIntersectorInterface>;
    using Creator = std::function<Pointer(const qnvSolidIntersectorStaticOptions&)>;

    qnvSolidIntersectorMap();

    // The cached or new intersector; `options` then holds the returned
    // intersector's own. A remembered failure returns the empty pointer. A
    // creator that throws is remembered and its exception passes on as it is.
    Pointer GetIntersector(const ToolElementUniqueId& id, const Creator& creator,
                           qnvSolidIntersectorStaticOptions& options);
    // The same with any callable of the creator's form: a caller that knows
    // its creator wraps none per look-up.
    template <typename F>
    Pointer GetIntersector(const ToolElementUniqueId& id, const F& creator,
                           qnvSolidIntersectorStaticOptions& options)
    {
        Pointer found;
        if (Find(id, options, found))
            return found;
        // `found` holds a dropped incompatible intersector until the new one exists.
        Pointer created;
        try
        {
            created = creator(static_cast<const qnvSolidIntersectorStaticOptions&>(options));
        }
        catch (...)
        {
            RememberFailure(id, options);
            // Rethrown as it is: no slicing of derived exceptions, no lost text.
            throw;
        }
        return Enter(id, created, options);
    }
    // The 3-axis intersectors that make up the intersector the last look-up
    // found, when this ask is that look-up's again bit for bit (then
    // `options` holds the found one's own, as GetIntersector leaves them)
    // and the intersector is exactly a collection of the three kinds, which
    // cut as the collection does when each is called in turn on the move's
    // points. Null otherwise: then GetIntersector answers.
    struct PlainMembers
    {
        static constexpr std::size_t kMost = 4;
        qnvSolidIntersector* members[kMost] = {};
        std::size_t count = 0;
    };
    const PlainMembers* FindPlain(const ToolElementUniqueId& id, qnvSolidIntersectorStaticOptions& options);
    // The same members of the intersector cached for the element and these
    // options, found by key alone; nothing is made, dropped or remembered.
    // None (count 0) where there is no such entry or it is not of the three kinds.
    PlainMembers PeekPlain(const ToolElementUniqueId& id,
                           const qnvSolidIntersectorStaticOptions& options) const;
    // Finishes every cached intersector (once per entry); whether any changed a nail.
    bool FinishAll();
    // For the maps of several divisions that one thread finishes in turn:
    // asks for what their FinishAll reads and writes, one level of pointers
    // at a time for all of them, so that their lines come together.
    static void PrefetchFinishes(const qnvSolidIntersectorMap* const* maps, std::size_t count);
    // Drops every entry without finishing.
    void Clear()
    {
        m_entries.clear();
        m_last = nullptr;
        m_memoEntry = nullptr;
        m_plainFor = nullptr;
    }

    std::size_t GetEntryCount() const { return m_entries.size(); }

private:
    // True with the cached intersector (empty: a remembered failure), its
    // options in `options`. False when one must be made: then an
    // incompatible one found was finished and dropped, and is in `found`.
    bool Find(const ToolElementUniqueId& id, qnvSolidIntersectorStaticOptions& options, Pointer& found);
    void RememberFailure(const ToolElementUniqueId& id, const qnvSolidIntersectorStaticOptions& options);
    // Enters a made intersector under the asked options and its own.
    Pointer Enter(const ToolElementUniqueId& id, const Pointer& created,
                  qnvSolidIntersectorStaticOptions& options);

    using Entries = std::unordered_map<qnvSolidIntersectorMapKey, Pointer, qnvSolidIntersectorMapKeyHash>;
    Entries m_entries;
    // The entry the last look-up found: a run of moves of one element and
    // pass meets it again without hashing (nodes stay put until erased).
    // Found anew after a copy or a move of the map.
    misc::qnUncopiedPointer<Entries::value_type> m_last;
    // The last look-up that found m_last: the id and options asked and the
    // options given. The same ask of the same entry gets the same answer (an
    // intersector's options never change): no key, no compatibility test.
    // Valid while m_memoEntry is m_last (neither survives a copy).
    const Entries::value_type* m_memoEntry = nullptr;
    ToolElementUniqueId m_memoId;
    qnvSolidIntersectorStaticOptions m_memoAsked, m_memoGiven;
    // The members of m_memoEntry's intersector (m_plainFor: the entry they
    // were read from; null: not read). Dropped with the memo.
    const Entries::value_type* m_plainFor = nullptr;
    bool m_plainKnown = false;
    PlainMembers m_plain;
};
} // namespace Ardeval
