#pragma once
// The small objects that decide which chunks move between two stocks and
// under which ids: selectors over local ids, predicates and rewriters of one
// surface element, and the translators of local and global ids of the source
// into free ids of the target. A target keeps a chunk's global id where that
// id is free there; freed target local ids are reused, lowest first, before
// the target's id range grows.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnBasicEdgeVertexDataFilter.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Ardeval
{
namespace qnvChunkSplitOff
{
namespace internal
{
class ChunkIdSelector
{
public:
    virtual ~ChunkIdSelector() = default;
    virtual bool IsSelected(std::int32_t localId) const = 0;
};

class SelectAll final : public ChunkIdSelector
{
public:
    bool IsSelected(std::int32_t) const override { return true; }
};

// Local 0 is judged by the default global id, which selects nothing below 1.
class SelectGlobalChunkIds final : public ChunkIdSelector
{
public:
    SelectGlobalChunkIds(const std::vector<std::int32_t>* localToGlobal, const std::vector<std::int32_t>& ids,
                         std::int32_t defaultGlobalId);
    bool IsSelected(std::int32_t localId) const override;

private:
    // The lookup is read as it stands at each question; the chosen global
    // ids (small numbers) are a table, so a transfer asks in two loads.
    const std::vector<std::int32_t>* m_localToGlobal;
    std::vector<std::uint8_t> m_chosen;
    bool m_chooseUnassigned = false;
    std::int32_t m_defaultGlobalId;
};

class SelectLocalChunkIds final : public ChunkIdSelector
{
public:
    explicit SelectLocalChunkIds(const std::vector<std::int32_t>& ids);
    bool IsSelected(std::int32_t localId) const override;

private:
    std::set<std::int32_t> m_ids;
};

class SurfaceElementConstFunctor
{
public:
    virtual ~SurfaceElementConstFunctor() = default;
    virtual bool operator()(const qnvSurfaceElement& element) const = 0;
};

class SurfaceElementFunctor
{
public:
    virtual ~SurfaceElementFunctor() = default;
    virtual bool operator()(qnvSurfaceElement& element) = 0;
};

class SurfaceElementConstFunctorFromIdSelector final : public SurfaceElementConstFunctor
{
public:
    explicit SurfaceElementConstFunctorFromIdSelector(const ChunkIdSelector& selector) : m_selector(&selector) {}
    bool operator()(const qnvSurfaceElement& element) const override
    {
        return m_selector->IsSelected(element.vertexData.chunkId);
    }
    const ChunkIdSelector& GetSelector() const { return *m_selector; }

private:
    const ChunkIdSelector* m_selector;
};

// Judges an element by its global id; select-all accepts every element,
// also one without an id.
class IdPredicate final : public SurfaceElementConstFunctor
{
public:
    IdPredicate(const std::vector<std::int32_t>& ids, const GlobalChunkIdLookup* lookup, bool selectAll);
    bool operator()(const qnvSurfaceElement& element) const override;

private:
    std::set<std::int32_t> m_ids;
    const GlobalChunkIdLookup* m_lookup;
    bool m_selectAll;
};

class SurfaceElementNoOp final : public SurfaceElementFunctor
{
public:
    bool operator()(qnvSurfaceElement&) override { return true; }
};

class ChunkIdTranslator
{
public:
    virtual ~ChunkIdTranslator() = default;
    virtual std::int32_t Translate(std::int32_t localId) const = 0;
};

// Source local ids to target local ids. Both vectors stay the caller's.
class LocalIdTranslator final : public SurfaceElementFunctor, public ChunkIdTranslator
{
public:
    LocalIdTranslator(const std::vector<std::int32_t>* sourceLocalToGlobal,
                      const std::vector<std::int32_t>* targetLocalToGlobal);
    // -1 for ids below 1 and beyond the source vector.
    std::int32_t AcquireTargetLocalForSourceLocal(std::int32_t localId);
    std::int32_t GetTargetLocalForSourceLocal(std::int32_t localId) const
    {
        return localId >= 1 && static_cast<std::size_t>(localId) <= m_map.size()
                   ? m_map[static_cast<std::size_t>(localId - 1)]
                   : -1;
    }
    std::int32_t Translate(std::int32_t localId) const override { return GetTargetLocalForSourceLocal(localId); }
    std::int32_t GetSourceGlobalForSourceLocal(std::int32_t localId) const;
    std::int32_t GetTargetGlobalForTargetLocal(std::int32_t localId) const;
    // Rewrites ids of 1 and above (to -1 when never acquired).
    bool operator()(qnvSurfaceElement& element) override;

private:
    const std::vector<std::int32_t>* m_source;
    const std::vector<std::int32_t>* m_target;
    std::set<std::int32_t> m_freeSlots;
    std::vector<std::int32_t> m_map;
    std::int32_t m_next;
};

// Source global ids to target global ids, fixed at construction.
class GlobalIdTranslator
{
public:
    GlobalIdTranslator(const std::vector<std::int32_t>* sourceLocalToGlobal,
                       const std::vector<std::int32_t>* targetLocalToGlobal, const ChunkIdSelector& selector,
                       std::int32_t sourceDefaultGlobalId, std::int32_t targetDefaultGlobalId);
    // Throws when nothing was mapped; -1 for an unmapped id.
    std::int32_t GetTargetGlobalForSourceGlobal(std::int32_t globalId) const;
    std::size_t GetMappedCount() const { return m_map.size(); }

private:
    void AssignTranslationGlobals(const std::vector<std::int32_t>& source, const std::vector<std::int32_t>& target,
                                  const ChunkIdSelector& selector, std::int32_t sourceDefault,
                                  std::int32_t targetDefault);
    void Map(std::int32_t from, std::int32_t to);

    std::map<std::int32_t, std::int32_t> m_map;
    std::set<std::int32_t> m_inUse;
    std::int32_t m_next = 1;
};

// Moves the lookup entries of every translated source local id into the target.
void TranslateLookupEntries(std::vector<std::int32_t>& source, std::vector<std::int32_t>& target,
                            const LocalIdTranslator& local, const GlobalIdTranslator& global);

std::size_t CountMatchingElements(const qnvSurfaceElement* first, const qnvSurfaceElement* last,
                                  const IdPredicate& predicate);
} // namespace internal
} // namespace qnvChunkSplitOff

// Hides the vertices of marked chunks; keeps every vertex it cannot judge.
class ChunkVisibilityPointFilter final : public qnBasicEdgeVertexDataFilter
{
public:
    explicit ChunkVisibilityPointFilter(const GlobalChunkIdLookup* lookup) : m_lookup(lookup) {}
    bool Accept(const qnvNailPoint* vertex) const override;

private:
    const GlobalChunkIdLookup* m_lookup;
};
} // namespace Ardeval
