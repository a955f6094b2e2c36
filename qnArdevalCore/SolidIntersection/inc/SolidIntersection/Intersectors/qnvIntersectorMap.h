#pragma once
// The ordered cache of the polygon and turning intersectors of one
// intersection structure: key = tool element id plus a copy of the creation
// parameters, of which only some fields order the keys. A found intersector
// whose own parameters no longer equal the requested ones is retired (the
// polygon one finished first, so its buffered cuts reach the field) and
// rebuilt. The creator is supplied on each call and never stored. No locking:
// one thread uses a map at a time.
#include "SolidIntersection/Intersectors/ToolElementUniqueId.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorStaticOptions.h"

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <functional>
#include <map>

namespace cadcam
{
template <typename T> class qnSolidDefinition;
}

namespace Ardeval
{
class qnvListSurface;
class qnvPolygonIntersector;

struct qnvPolygonIntersectorParameters
{
    const cadcam::qnSolidDefinition<double>* solid = nullptr; // the element's extruded or mesh solid
    qnvListSurface* surface = nullptr;
    qnvSolidIntersectorStaticOptions options;

    // Whether an intersector built with these parameters serves `other`:
    // equal offsets and the same shared-buffer choice.
    bool operator==(const qnvPolygonIntersectorParameters& other) const;
    // The key order behind the id: offset, then the shared-buffer byte.
    static bool KeyLess(const qnvPolygonIntersectorParameters& a, const qnvPolygonIntersectorParameters& b);
};

template <typename Params> struct qnvIntersectorMapKey
{
    std::int32_t first = 0;
    std::int32_t second = 0;
    Params params;

    bool operator<(const qnvIntersectorMapKey& o) const
    {
        if (first != o.first)
            return first < o.first;
        if (second != o.second)
            return second < o.second;
        return Params::KeyLess(params, o.params);
    }
};

template <typename Params, typename Intersector> class qnvIntersectorMap
{
public:
    using Key = qnvIntersectorMapKey<Params>;
    using Pointer = misc::qnAutoPointer<Intersector>;
    using Creator = std::function<Pointer(const Params&)>;

    // May be empty only when the creator returned an empty pointer.
    Pointer GetIntersector(const Key& key, const Creator& creator, const Params& params);
    // Polygon maps: finishes every intersector; whether any changed the field.
    bool FinishAll();
    // Turning maps.
    void DebugDrawAll();
    // Drops every entry without finishing: buffered cuts are lost.
    void Clear() { m_entries.clear(); }

    std::size_t GetEntryCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }

private:
    std::map<Key, Pointer> m_entries;
};

using qnvPolygonIntersectorMap = qnvIntersectorMap<qnvPolygonIntersectorParameters, qnvPolygonIntersector>;
// Instantiated once in the library.
extern template qnvPolygonIntersectorMap::Pointer
qnvPolygonIntersectorMap::GetIntersector(const qnvPolygonIntersectorMap::Key&,
                                         const qnvPolygonIntersectorMap::Creator&,
                                         const qnvPolygonIntersectorParameters&);
extern template bool qnvPolygonIntersectorMap::FinishAll();
} // namespace Ardeval
