#pragma once
// Table-driven finite-state machines over bytes: the specification read from
// a compact or full byte stream, and its block-compressed transition table.
// A stream whose counts cannot be backed by the bytes left in it is refused
// before anything is allocated for them; memory stays within a few bytes per
// (state, symbol) pair whatever the stream declares.
#include "misc/qnstring.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

namespace misc
{
template <typename Symbol, typename State> class qnFSMSpecification
{
public:
    static constexpr std::uint32_t kSymbolCount = 1u << (8 * sizeof(Symbol));
    using SymbolGroups = std::vector<std::vector<Symbol>>;

    // The machine part of the compact form; fills the symbol groups (group
    // 256 + i is groups[i]) for the entries that follow it.
    void ReadCompact(std::istream& in, SymbolGroups& groups);
    // The machine part of the full form.
    void Read(std::istream& in);
    // Symbol names, the state count (replacing this one) and state names.
    // A file that ends early changes nothing.
    void ReadNames(std::FILE* file);
    // Reads the names file when it opens; nothing happens otherwise.
    void LoadNames(const qnstring& fileName);

    std::uint32_t GetStateCount() const { return m_stateCount; }
    State GetInitialState() const { return m_initialState; }
    State GetReservedState() const { return m_reservedState; }
    State GetErrorState() const { return m_errorState; }
    std::uint32_t GetTransitionCount() const { return m_transitionCount; }
    // Dense table, empty once a compressed table was built from it.
    const std::vector<State>& GetNextStates() const { return m_nextStates; }
    const std::vector<std::string>& GetStateNames() const { return m_stateNames; }
    const std::vector<std::string>& GetSymbolNames() const { return m_symbolNames; }

protected:
    void ReadHeader(std::istream& in);
    void ResetNextStates();

    std::uint32_t m_stateCount = 0;
    State m_initialState = 0;
    State m_reservedState = 0;
    State m_errorState = 0;
    std::uint32_t m_transitionCount = 0;
    std::vector<State> m_nextStates;
    std::vector<std::string> m_stateNames;
    std::vector<std::string> m_symbolNames;
};

template <typename Symbol, typename Action, typename State>
class qnOutputFSMSpecification : public qnFSMSpecification<Symbol, State>
{
public:
    using ActionList = std::vector<Action>;
    // The action list of a (state, symbol) pair is named by one byte.
    using ListId = std::uint8_t;
    static constexpr std::uint32_t kMaxLists = 256;

    // A whole specification in the compact or the full form. A truncated or
    // inconsistent stream, or one that keeps more than kMaxLists distinct
    // action lists in use at once, throws misc::qnException and is never
    // written outside the tables.
    void ReadCompact(std::istream& in);
    void Read(std::istream& in);

    std::uint32_t GetActionCount() const { return m_actionCount; }
    std::uint32_t GetOutputCount() const { return m_outputCount; }
    // Dense: the list id of (state s, symbol b) at s * kSymbolCount + b; empty
    // once a compressed table was built from it.
    const std::vector<ListId>& GetListIds() const { return m_listIds; }
    // The lists the ids name; id 0 is the empty list, slots no pair uses are empty.
    const std::vector<ActionList>& GetLists() const { return m_lists; }
    const ActionList& GetActionList(std::uint32_t state, Symbol symbol) const
    {
        return m_lists[m_listIds[static_cast<std::size_t>(state) * this->kSymbolCount + symbol]];
    }
    const std::vector<std::string>& GetActionNames() const { return m_actionNames; }

protected:
    void ReadActionNames(std::istream& in, bool lengthPrefixed);

    std::uint32_t m_actionCount = 0;
    std::uint32_t m_outputCount = 0;
    std::vector<ListId> m_listIds;
    std::vector<ActionList> m_lists;
    std::vector<std::string> m_actionNames;
};

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
class qnOptimizedOutputFSMSpecification : public qnOutputFSMSpecification<Symbol, Action, State>
{
public:
    using Base = qnOutputFSMSpecification<Symbol, Action, State>;
    using ActionList = typename Base::ActionList;
    static constexpr std::uint32_t kBlocksPerState = Base::kSymbolCount / BlockWidth;

    struct BlockEntry
    {
        std::int32_t detailIndex; // -1 when all transitions of the block are alike
        State nextState;
        ListId listId;
    };
    struct DetailEntry
    {
        State nextState;
        ListId listId;
    };
    struct DetailRecord
    {
        DetailEntry entries[BlockWidth];
    };

    qnOptimizedOutputFSMSpecification() = default;
    qnOptimizedOutputFSMSpecification(const qnOptimizedOutputFSMSpecification& other);
    qnOptimizedOutputFSMSpecification& operator=(const qnOptimizedOutputFSMSpecification& other);

    // Takes the specification's members and builds the block table; more
    // distinct action lists than list ids throws misc::qnException.
    void Build(const Base& specification);
    void LoadCompact(std::istream& in);
    void Load(std::istream& in);

    const std::vector<BlockEntry>& GetBlocks() const { return m_blocks; }
    const std::vector<DetailRecord>& GetDetails() const { return m_details; }
    const std::vector<ActionList>& GetDistinctLists() const { return m_distinctLists; }

protected:
    void BuildTables(const Base& specification);
    void DropDenseTables();
    void BindData();

    std::vector<BlockEntry> m_blocks;
    std::vector<DetailRecord> m_details;
    std::vector<ActionList> m_distinctLists;
    const BlockEntry* m_blockData = nullptr;
    const DetailRecord* m_detailData = nullptr;
    const ActionList* m_listData = nullptr;
};

extern template class qnFSMSpecification<std::uint8_t, std::uint16_t>;
extern template class qnOutputFSMSpecification<std::uint8_t, std::uint8_t, std::uint16_t>;
extern template class qnOptimizedOutputFSMSpecification<std::uint8_t, std::uint8_t, std::uint16_t, std::uint8_t, 16>;
} // namespace misc
