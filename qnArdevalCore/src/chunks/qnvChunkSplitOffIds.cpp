/*
 * Decides which chunks leave one stock for another and which ids they carry there. An element
 * holds a local id: from 1 up it reads entry id - 1 of a local-to-global table, and 0 stands for
 * the default global id. The selectors test local ids, LocalIdTranslator hands out target slots
 * and GlobalIdTranslator settles global ids that do not clash with the target's.
 * TranslateLookupEntries then uses both translators to carry the table entries over, so slots must
 * be acquired and the global map built before it clears the source entries. SelectGlobalChunkIds
 * and LocalIdTranslator keep pointers to the tables, which must outlive them.
 */
#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace qnvChunkSplitOff
{
namespace internal
{
namespace
{
// Entry id - 1 of the vector; -1 below 1 and beyond it.
std::int32_t EntryOf(const std::vector<std::int32_t>* ids, std::int32_t localId)
{
    if (ids == nullptr || localId < 1 || static_cast<std::size_t>(localId - 1) >= ids->size())
        return -1;
    return (*ids)[static_cast<std::size_t>(localId - 1)];
}
} // namespace

SelectGlobalChunkIds::SelectGlobalChunkIds(const std::vector<std::int32_t>* localToGlobal,
                                           const std::vector<std::int32_t>& ids, std::int32_t defaultGlobalId)
    : m_localToGlobal(localToGlobal), m_defaultGlobalId(defaultGlobalId)
{
    // Starting at -1 gives an empty flag array when the list is empty or all negative. Ids {2, 5}
    // give six flags, with 2 and 5 set.
    std::int32_t largest = -1;
    for (const std::int32_t id : ids)
        largest = std::max(largest, id);
    m_chosen.assign(static_cast<std::size_t>(largest + 1), 0);
    for (const std::int32_t id : ids)
        if (id >= 0)
            m_chosen[static_cast<std::size_t>(id)] = 1;
        else if (id == -1)
            m_chooseUnassigned = true;
}

// Goes from local to global id, then reads the flag. With -1 among the chosen ids, local ids whose
// table entry is -1 are selected too; a local id beyond the table is not.
bool SelectGlobalChunkIds::IsSelected(std::int32_t localId) const
{
    const auto chosen = [this](std::int32_t g) {
        if (g < 0)
            return g == -1 && m_chooseUnassigned;
        return static_cast<std::size_t>(g) < m_chosen.size() && m_chosen[static_cast<std::size_t>(g)] != 0;
    };
    if (localId >= 1)
    {
        if (m_localToGlobal == nullptr || static_cast<std::size_t>(localId - 1) >= m_localToGlobal->size())
            return false;
        return chosen((*m_localToGlobal)[static_cast<std::size_t>(localId - 1)]);
    }
    // The default counts only from 1 up, so choosing -1 does not select local id 0 when there is
    // no default.
    if (localId == 0)
        return m_defaultGlobalId >= 1 && chosen(m_defaultGlobalId);
    return false;
}

SelectLocalChunkIds::SelectLocalChunkIds(const std::vector<std::int32_t>& ids) : m_ids(ids.begin(), ids.end()) {}

bool SelectLocalChunkIds::IsSelected(std::int32_t localId) const
{
    // -1 is refused even when the id list contains it.
    return localId != -1 && m_ids.count(localId) != 0;
}

IdPredicate::IdPredicate(const std::vector<std::int32_t>& ids, const GlobalChunkIdLookup* lookup, bool selectAll)
    : m_ids(ids.begin(), ids.end()), m_lookup(lookup), m_selectAll(selectAll)
{
}

bool IdPredicate::operator()(const qnvSurfaceElement& element) const
{
    // Tested before the lookup, so select-all also matches without one; otherwise a null lookup
    // matches nothing.
    if (m_selectAll)
        return true;
    if (m_lookup == nullptr)
        return false;
    return m_ids.count(TranslateLocalChunkIdToGlobal(m_lookup->localToGlobal, m_lookup->defaultGlobalId,
                                                     element.vertexData.chunkId)) != 0;
}

LocalIdTranslator::LocalIdTranslator(const std::vector<std::int32_t>* sourceLocalToGlobal,
                                     const std::vector<std::int32_t>* targetLocalToGlobal)
    : m_source(sourceLocalToGlobal), m_target(targetLocalToGlobal),
      m_next(targetLocalToGlobal == nullptr ? 0 : static_cast<std::int32_t>(targetLocalToGlobal->size()))
{
    // Entries of -1 are reusable slots, stored by zero-based index; m_next starts at the table
    // size, so new ids follow its end.
    if (m_target != nullptr)
        for (std::size_t k = 0; k < m_target->size(); ++k)
            if ((*m_target)[k] == -1)
                m_freeSlots.insert(static_cast<std::int32_t>(k));
}

// Repeated calls for one source id return the same target id. With a target table {7, -1, 9} the
// first new id gets 2, the freed slot, and the next gets 4. The table itself is not grown here.
std::int32_t LocalIdTranslator::AcquireTargetLocalForSourceLocal(std::int32_t localId)
{
    if (localId < 1 || m_source == nullptr || static_cast<std::size_t>(localId - 1) >= m_source->size())
        return -1;
    const std::size_t k = static_cast<std::size_t>(localId - 1);
    if (m_map.size() <= k)
        m_map.resize(k + 1, -1);
    if (m_map[k] != -1)
        return m_map[k];
    std::int32_t target;
    if (!m_freeSlots.empty())
    {
        target = *m_freeSlots.begin() + 1;
        m_freeSlots.erase(m_freeSlots.begin());
    }
    else
        target = ++m_next;
    m_map[k] = target;
    return target;
}


std::int32_t LocalIdTranslator::GetSourceGlobalForSourceLocal(std::int32_t localId) const
{
    return EntryOf(m_source, localId);
}

std::int32_t LocalIdTranslator::GetTargetGlobalForTargetLocal(std::int32_t localId) const
{
    return EntryOf(m_target, localId);
}

bool LocalIdTranslator::operator()(qnvSurfaceElement& element)
{
    // Ids below 1 have no table entry and stay as they are.
    if (element.vertexData.chunkId >= 1)
        element.vertexData.chunkId = Translate(element.vertexData.chunkId);
    return true;
}

GlobalIdTranslator::GlobalIdTranslator(const std::vector<std::int32_t>* sourceLocalToGlobal,
                                       const std::vector<std::int32_t>* targetLocalToGlobal,
                                       const ChunkIdSelector& selector, std::int32_t sourceDefaultGlobalId,
                                       std::int32_t targetDefaultGlobalId)
{
    static const std::vector<std::int32_t> none;
    AssignTranslationGlobals(sourceLocalToGlobal != nullptr ? *sourceLocalToGlobal : none,
                             targetLocalToGlobal != nullptr ? *targetLocalToGlobal : none, selector,
                             sourceDefaultGlobalId, targetDefaultGlobalId);
}

void GlobalIdTranslator::Map(std::int32_t from, std::int32_t to)
{
    m_map[from] = to;
    m_inUse.insert(to);
}

// Works in two passes so that ids able to stay are reserved before new numbers are given out. With
// target {1, 3} and source {3, 4} all selected, m_next starts at 4; the first pass keeps 4 and
// raises m_next to 5, then 3 becomes 5. In a single pass 3 would take 4 and force the source's own
// 4 to change.
void GlobalIdTranslator::AssignTranslationGlobals(const std::vector<std::int32_t>& source,
                                                  const std::vector<std::int32_t>& target,
                                                  const ChunkIdSelector& selector, std::int32_t sourceDefault,
                                                  std::int32_t targetDefault)
{
    m_next = 1;
    for (const std::int32_t g : target)
        if (g != -1)
            m_inUse.insert(g);
    if (targetDefault != -1)
        m_inUse.insert(targetDefault);
    if (!m_inUse.empty() && *m_inUse.rbegin() + 1 > 1)
        m_next = *m_inUse.rbegin() + 1;
    // Ids free in the target stay as they are.
    const auto keep = [&](std::int32_t g) {
        // Map also marks the id as in use, so a duplicate source entry stops here.
        if (g == -1 || m_inUse.count(g) != 0)
            return;
        Map(g, g);
        m_next = std::max(m_next, g + 1);
    };
    for (std::size_t k = 0; k < source.size(); ++k)
        if (selector.IsSelected(static_cast<std::int32_t>(k + 1)))
            keep(source[k]);
    if (selector.IsSelected(0) && sourceDefault != -1)
        keep(sourceDefault);
    // The rest goes above every id the target uses.
    const auto renumber = [&](std::int32_t g) {
        // Ids kept by the first pass, and duplicates already renumbered, are in the map and retain
        // their first result.
        if (g == -1 || m_map.count(g) != 0)
            return;
        Map(g, m_next++);
    };
    for (std::size_t k = 0; k < source.size(); ++k)
        if (selector.IsSelected(static_cast<std::int32_t>(k + 1)))
            renumber(source[k]);
    if (selector.IsSelected(0) && sourceDefault != -1)
        renumber(sourceDefault);
}

std::int32_t GlobalIdTranslator::GetTargetGlobalForSourceGlobal(std::int32_t globalId) const
{
    // An empty map counts as not having run, which includes a run whose selection matched nothing.
    // An id missing from a filled map gives -1.
    if (m_map.empty())
        throw misc::qnException(0, L"Ardeval::qnvChunkSplitOff::internal::GlobalIdTranslator::"
                                   L"GetTargetGlobalForSourceGlobal: GetTargetGlobalForSourceGlobal requires "
                                   L"AssignTranslationGlobals to have run");
    const auto it = m_map.find(globalId);
    return it == m_map.end() ? -1 : it->second;
}

// Moves the entry of each source local id that has a target slot. Run it once per pair of
// translators: a second run would read the cleared source entries and write -1 over the moved
// ones.
void TranslateLookupEntries(std::vector<std::int32_t>& source, std::vector<std::int32_t>& target,
                            const LocalIdTranslator& local, const GlobalIdTranslator& global)
{
    for (std::size_t k = 0; k < source.size(); ++k)
    {
        const std::int32_t t = local.GetTargetLocalForSourceLocal(static_cast<std::int32_t>(k + 1));
        if (t <= 0)
            continue;
        // Slots may be reached out of order, so gaps are filled with -1: slot 4 in a table of two
        // leaves entry 3 unassigned.
        if (target.size() < static_cast<std::size_t>(t))
            target.resize(static_cast<std::size_t>(t), -1);
        target[static_cast<std::size_t>(t - 1)] = global.GetTargetGlobalForSourceGlobal(source[k]);
        // Cleared only after the global id was read; -1 marks the slot as free for a later
        // LocalIdTranslator that has this table as its target.
        source[k] = -1;
    }
}

std::size_t CountMatchingElements(const qnvSurfaceElement* first, const qnvSurfaceElement* last,
                                  const IdPredicate& predicate)
{
    const IdPredicate copy = predicate;
    std::size_t count = 0;
    // The range is half-open, so equal pointers give 0.
    for (; first != last; ++first)
        if (copy(*first))
            ++count;
    return count;
}
} // namespace internal
} // namespace qnvChunkSplitOff

bool ChunkVisibilityPointFilter::Accept(const qnvNailPoint* vertex) const
{
    // A point without chunk data, or a filter without a lookup, hides nothing.
    if (vertex == nullptr || m_lookup == nullptr || vertex->vertexData == nullptr)
        return true;
    // The id translation is reused with the marks table in place of the global ids, so the result
    // is a mark; a mark of 1 rejects the point.
    return TranslateLocalChunkIdToGlobal(m_lookup->marks, m_lookup->defaultMark, vertex->vertexData->chunkId) != 1;
}
} // namespace Ardeval
