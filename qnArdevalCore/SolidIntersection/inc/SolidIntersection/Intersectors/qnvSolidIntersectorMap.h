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
    // Finishes every cached intersector (once per entry); whether any changed a nail.
    bool FinishAll();
    // Drops every entry without finishing.
    void Clear()
    {
        m_entries.clear();
        m_last = nullptr;
    }

    std::size_t GetEntryCount() const { return m_entries.size(); }

private:
    using Entries = std::unordered_map<qnvSolidIntersectorMapKey, Pointer, qnvSolidIntersectorMapKeyHash>;
    Entries m_entries;
    // The entry the last look-up found: a run of moves of one element and
    // pass meets it again without hashing (nodes stay put until erased).
    // Found anew after a copy or a move of the map.
    misc::qnUncopiedPointer<Entries::value_type> m_last;
};
} // namespace Ardeval
