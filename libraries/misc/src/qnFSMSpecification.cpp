#include "misc/qnFSMSpecification.h"

#include "misc/qnException.h"

#include <istream>
#include <limits>
#include <map>
#include <utility>

namespace misc
{
namespace
{
[[noreturn]] void Malformed(const wchar_t* what)
{
    throw qnException(0, qnstring(L"Invalid state machine specification: ") + what);
}

void ReadExact(std::istream& in, void* target, std::size_t size)
{
    in.read(static_cast<char*>(target), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size)
        Malformed(L"unexpected end of the stream");
}

template <typename T> T ReadLE(std::istream& in)
{
    unsigned char bytes[sizeof(T)];
    ReadExact(in, bytes, sizeof(T));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(v);
}

// Bytes left in a seekable stream; as many as can be asked for otherwise.
std::uint64_t Remaining(std::istream& in)
{
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return std::numeric_limits<std::uint64_t>::max();
    in.seekg(0, std::ios_base::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || end < here)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(end - here);
}

// A count of entries of at least `entryBytes` bytes each must fit in what is left.
void RequireBytes(std::istream& in, std::uint64_t count, std::uint64_t entryBytes)
{
    const std::uint64_t left = Remaining(in);
    if (entryBytes != 0 && count > left / entryBytes)
        Malformed(L"count exceeds the remaining input");
}

// Length-prefixed text, read in pieces so that a false length cannot make
// one huge allocation before the stream runs out.
std::string ReadCountedText(std::istream& in)
{
    const std::uint32_t length = ReadLE<std::uint32_t>(in);
    RequireBytes(in, length, 1);
    std::string text;
    std::uint32_t left = length;
    char piece[4096];
    while (left > 0)
    {
        const std::uint32_t n = left < sizeof(piece) ? left : static_cast<std::uint32_t>(sizeof(piece));
        ReadExact(in, piece, n);
        text.append(piece, n);
        left -= n;
    }
    return text;
}

// Zero-terminated text; well-formed input always has the zero byte, so the
// end of the stream inside a text means a truncated specification.
std::string ReadZeroText(std::istream& in)
{
    std::string text;
    for (;;)
    {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            Malformed(L"unexpected end of the stream");
        if (c == 0)
            return text;
        text.push_back(static_cast<char>(c));
    }
}

bool ReadZeroText(std::FILE* file, std::string& text)
{
    text.clear();
    for (;;)
    {
        const int c = std::fgetc(file);
        if (c == EOF)
            return !text.empty();
        if (c == 0)
            return true;
        text.push_back(static_cast<char>(c));
    }
}

// A group is a set of symbols: each is assigned once however often the
// stream lists it, so an entry costs at most one step per symbol value.
template <typename Symbol>
std::vector<std::vector<Symbol>> DistinctSymbols(const std::vector<std::vector<Symbol>>& groups,
                                                 std::uint32_t symbolCount)
{
    std::vector<std::vector<Symbol>> distinct(groups.size());
    std::vector<bool> seen(symbolCount);
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        seen.assign(symbolCount, false);
        for (const Symbol s : groups[g])
            if (!seen[s])
            {
                seen[s] = true;
                distinct[g].push_back(s);
            }
    }
    return distinct;
}

// The distinct bytes of a compact-form group number, and how many the stream listed.
template <typename Symbol>
void GroupSymbols(std::uint32_t group, const std::vector<std::vector<Symbol>>& groups,
                  const std::vector<std::vector<Symbol>>& distinct, std::uint32_t symbolCount,
                  const Symbol*& begin, const Symbol*& end, Symbol& single, std::uint64_t& listed)
{
    if (group < symbolCount)
    {
        single = static_cast<Symbol>(group);
        begin = &single;
        end = begin + 1;
        listed = 1;
        return;
    }
    const std::uint32_t index = group - symbolCount;
    if (index >= groups.size())
        Malformed(L"symbol group out of range");
    begin = distinct[index].data();
    end = begin + distinct[index].size();
    listed = groups[index].size();
}

// The list id of every (state, symbol) pair and the lists in use. A list
// that no pair names any more gives its id back, so a stream is refused only
// when more than the id range is in use at once.
template <typename Action, typename ListId> class ListInterner
{
public:
    using ActionList = std::vector<Action>;

    ListInterner(std::size_t cells, std::uint32_t maxLists)
        : m_ids(cells, ListId(0)), m_lists(1), m_uses(1, 0), m_maxLists(maxLists)
    {
        m_index.emplace(ActionList(), ListId(0));
    }

    void Assign(const std::size_t* cells, std::size_t count, const ActionList& list)
    {
        if (count == 0)
            return;
        auto found = m_index.find(list);
        if (found == m_index.end())
        {
            // The entry may release the very slot it needs.
            for (std::size_t i = 0; i < count; ++i)
                Release(cells[i]);
            found = m_index.emplace(list, Allocate(list)).first;
        }
        const ListId id = found->second;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (id != 0)
                ++m_uses[id];
            Release(cells[i]);
            m_ids[cells[i]] = id;
        }
    }

    std::vector<ListId>& Ids() { return m_ids; }
    std::vector<ActionList>& Lists() { return m_lists; }

private:
    void Release(std::size_t cell)
    {
        const ListId id = m_ids[cell];
        m_ids[cell] = ListId(0);
        if (id == 0 || --m_uses[id] != 0)
            return;
        m_index.erase(m_lists[id]);
        ActionList().swap(m_lists[id]);
        m_free.push_back(id);
    }

    ListId Allocate(const ActionList& list)
    {
        ListId id;
        if (!m_free.empty())
        {
            id = m_free.back();
            m_free.pop_back();
        }
        else
        {
            if (m_lists.size() >= m_maxLists)
                Malformed(L"too many distinct action lists");
            id = static_cast<ListId>(m_lists.size());
            m_lists.emplace_back();
            m_uses.push_back(0);
        }
        m_lists[id] = list;
        return id;
    }

    std::vector<ListId> m_ids;
    std::vector<ActionList> m_lists;
    std::vector<std::uint64_t> m_uses; // id 0, the empty list, is never given back
    std::vector<ListId> m_free;
    std::map<ActionList, ListId> m_index;
    std::uint32_t m_maxLists;
};
} // namespace

// ---------------------------------------------------------------- qnFSMSpecification

template <typename Symbol, typename State> void qnFSMSpecification<Symbol, State>::ReadHeader(std::istream& in)
{
    const std::uint32_t count = ReadLE<std::uint32_t>(in);
    const State initial = ReadLE<State>(in);
    const State reserved = ReadLE<State>(in);
    const State error = ReadLE<State>(in);
    const std::uint64_t maxStates = static_cast<std::uint64_t>(std::numeric_limits<State>::max()) + 1;
    if (count == 0 || count > maxStates)
        Malformed(L"state count out of range");
    if (initial >= count || error >= count)
        Malformed(L"state out of range");
    m_stateCount = count;
    m_initialState = initial;
    m_reservedState = reserved;
    m_errorState = error;
    m_transitionCount = 0;
}

template <typename Symbol, typename State> void qnFSMSpecification<Symbol, State>::ResetNextStates()
{
    m_nextStates.assign(static_cast<std::size_t>(m_stateCount) * kSymbolCount, m_errorState);
    m_stateNames.clear();
    m_symbolNames.clear();
}

template <typename Symbol, typename State>
void qnFSMSpecification<Symbol, State>::ReadCompact(std::istream& in, SymbolGroups& groups)
{
    ReadHeader(in);
    // The group, transition, output and action counts follow.
    RequireBytes(in, 4, 4);
    ResetNextStates();
    groups.clear();
    const std::uint32_t groupCount = ReadLE<std::uint32_t>(in);
    RequireBytes(in, groupCount, 4);
    for (std::uint32_t g = 0; g < groupCount; ++g)
    {
        const std::uint32_t length = ReadLE<std::uint32_t>(in);
        RequireBytes(in, length, sizeof(Symbol));
        std::vector<Symbol> group(length);
        for (std::uint32_t i = 0; i < length; ++i)
            group[i] = ReadLE<Symbol>(in);
        groups.push_back(std::move(group));
    }
    const std::vector<std::vector<Symbol>> distinct = DistinctSymbols(groups, kSymbolCount);
    const std::uint32_t transitions = ReadLE<std::uint32_t>(in);
    RequireBytes(in, transitions, 6);
    std::uint32_t assigned = 0;
    for (std::uint32_t t = 0; t < transitions; ++t)
    {
        const std::uint32_t from = ReadLE<std::uint16_t>(in);
        const std::uint32_t group = ReadLE<std::uint16_t>(in);
        const std::uint32_t to = ReadLE<std::uint16_t>(in);
        if (from >= m_stateCount || to >= m_stateCount)
            Malformed(L"state out of range");
        const Symbol* begin = nullptr;
        const Symbol* end = nullptr;
        Symbol single = 0;
        std::uint64_t listed = 0;
        GroupSymbols(group, groups, distinct, kSymbolCount, begin, end, single, listed);
        for (const Symbol* s = begin; s != end; ++s)
            m_nextStates[static_cast<std::size_t>(from) * kSymbolCount + *s] = static_cast<State>(to);
        if (to != m_errorState)
            assigned += static_cast<std::uint32_t>(listed); // as often as the stream lists them
    }
    m_transitionCount = assigned;
}

template <typename Symbol, typename State> void qnFSMSpecification<Symbol, State>::Read(std::istream& in)
{
    ReadHeader(in);
    // The transition count, a length per state and symbol name, the output
    // and action counts: a state count the stream cannot name is refused here.
    RequireBytes(in, 3 + static_cast<std::uint64_t>(m_stateCount) + kSymbolCount, 4);
    ResetNextStates();
    const std::uint32_t transitions = ReadLE<std::uint32_t>(in);
    RequireBytes(in, transitions, 6);
    const std::uint64_t cells = static_cast<std::uint64_t>(m_stateCount) * kSymbolCount;
    for (std::uint32_t t = 0; t < transitions; ++t)
    {
        const std::uint32_t index = ReadLE<std::uint32_t>(in);
        const std::uint32_t next = ReadLE<std::uint16_t>(in);
        if (index >= cells)
            Malformed(L"transition index out of range");
        if (next >= m_stateCount)
            Malformed(L"state out of range");
        m_nextStates[index] = static_cast<State>(next);
    }
    m_transitionCount = transitions;
    std::vector<std::string> stateNames;
    for (std::uint32_t s = 0; s < m_stateCount; ++s)
        stateNames.push_back(ReadCountedText(in));
    std::vector<std::string> symbolNames;
    for (std::uint32_t b = 0; b < kSymbolCount; ++b)
        symbolNames.push_back(ReadCountedText(in));
    m_stateNames.swap(stateNames);
    m_symbolNames.swap(symbolNames);
}

template <typename Symbol, typename State> void qnFSMSpecification<Symbol, State>::ReadNames(std::FILE* file)
{
    if (file == nullptr)
        return;
    std::vector<std::string> symbolNames(kSymbolCount);
    for (std::uint32_t b = 0; b < kSymbolCount; ++b)
        if (!ReadZeroText(file, symbolNames[b]))
            return;
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return;
    const std::uint32_t count = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                (static_cast<std::uint32_t>(bytes[3]) << 24);
    if (count > static_cast<std::uint64_t>(std::numeric_limits<State>::max()) + 1)
        return;
    std::vector<std::string> stateNames;
    std::string name;
    for (std::uint32_t s = 0; s < count; ++s)
    {
        if (!ReadZeroText(file, name))
            return;
        stateNames.push_back(name);
    }
    m_symbolNames.swap(symbolNames);
    m_stateNames.swap(stateNames);
    m_stateCount = count;
}

template <typename Symbol, typename State>
void qnFSMSpecification<Symbol, State>::LoadNames(const qnstring& fileName)
{
    std::FILE* file = OpenFileForName(fileName, "rb");
    if (file == nullptr)
        return;
    ReadNames(file);
    std::fclose(file);
}

// ---------------------------------------------------------------- qnOutputFSMSpecification

template <typename Symbol, typename Action, typename State>
void qnOutputFSMSpecification<Symbol, Action, State>::ReadActionNames(std::istream& in, bool lengthPrefixed)
{
    const std::uint32_t count = ReadLE<std::uint32_t>(in);
    RequireBytes(in, count, lengthPrefixed ? 4 : 1);
    std::vector<std::string> names;
    for (std::uint32_t a = 0; a < count; ++a)
        names.push_back(lengthPrefixed ? ReadCountedText(in) : ReadZeroText(in));
    m_actionCount = count;
    m_actionNames.swap(names);
}

template <typename Symbol, typename Action, typename State>
void qnOutputFSMSpecification<Symbol, Action, State>::ReadCompact(std::istream& in)
{
    using Spec = qnFSMSpecification<Symbol, State>;
    typename Spec::SymbolGroups groups;
    Spec::ReadCompact(in, groups);
    const std::vector<std::vector<Symbol>> distinct = DistinctSymbols(groups, Spec::kSymbolCount);
    const std::uint32_t states = this->m_stateCount;
    ListInterner<Action, ListId> lists(static_cast<std::size_t>(states) * Spec::kSymbolCount, kMaxLists);
    const std::uint32_t outputs = ReadLE<std::uint32_t>(in);
    RequireBytes(in, outputs, 5);
    std::uint32_t assigned = 0;
    ActionList actions;
    std::vector<std::size_t> cells;
    for (std::uint32_t o = 0; o < outputs; ++o)
    {
        const std::uint32_t state = ReadLE<std::uint16_t>(in);
        const std::uint32_t group = ReadLE<std::uint16_t>(in);
        const std::uint32_t length = ReadLE<std::uint8_t>(in);
        actions.clear();
        for (std::uint32_t i = 0; i < length; ++i)
            actions.push_back(ReadLE<Action>(in));
        if (state >= states)
            Malformed(L"state out of range");
        const Symbol* begin = nullptr;
        const Symbol* end = nullptr;
        Symbol single = 0;
        std::uint64_t listed = 0;
        GroupSymbols(group, groups, distinct, Spec::kSymbolCount, begin, end, single, listed);
        cells.clear();
        for (const Symbol* s = begin; s != end; ++s)
            cells.push_back(static_cast<std::size_t>(state) * Spec::kSymbolCount + *s);
        lists.Assign(cells.data(), cells.size(), actions);
        assigned += static_cast<std::uint32_t>(listed);
    }
    m_outputCount = assigned;
    ReadActionNames(in, false);
    m_listIds.swap(lists.Ids());
    m_lists.swap(lists.Lists());
}

template <typename Symbol, typename Action, typename State>
void qnOutputFSMSpecification<Symbol, Action, State>::Read(std::istream& in)
{
    using Spec = qnFSMSpecification<Symbol, State>;
    Spec::Read(in);
    const std::uint64_t cells = static_cast<std::uint64_t>(this->m_stateCount) * Spec::kSymbolCount;
    ListInterner<Action, ListId> lists(static_cast<std::size_t>(cells), kMaxLists);
    const std::uint32_t outputs = ReadLE<std::uint32_t>(in);
    RequireBytes(in, outputs, 5);
    ActionList actions;
    for (std::uint32_t o = 0; o < outputs; ++o)
    {
        const std::uint32_t index = ReadLE<std::uint32_t>(in);
        const std::uint32_t length = ReadLE<std::uint8_t>(in);
        actions.clear();
        for (std::uint32_t i = 0; i < length; ++i)
            actions.push_back(ReadLE<Action>(in));
        if (index >= cells)
            Malformed(L"transition index out of range");
        const std::size_t cell = index;
        lists.Assign(&cell, 1, actions);
    }
    m_outputCount = outputs;
    ReadActionNames(in, true);
    m_listIds.swap(lists.Ids());
    m_lists.swap(lists.Lists());
}

// ---------------------------------------------------------------- qnOptimizedOutputFSMSpecification

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::qnOptimizedOutputFSMSpecification(
    const qnOptimizedOutputFSMSpecification& other)
    : Base(other), m_blocks(other.m_blocks), m_details(other.m_details), m_distinctLists(other.m_distinctLists)
{
    BindData();
}

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>&
qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::operator=(
    const qnOptimizedOutputFSMSpecification& other)
{
    if (this != &other)
    {
        Base::operator=(other);
        m_blocks = other.m_blocks;
        m_details = other.m_details;
        m_distinctLists = other.m_distinctLists;
        BindData();
    }
    return *this;
}

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
void qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::BindData()
{
    m_blockData = m_blocks.empty() ? nullptr : m_blocks.data();
    m_detailData = m_details.empty() ? nullptr : m_details.data();
    m_listData = m_distinctLists.empty() ? nullptr : m_distinctLists.data();
}

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
void qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::BuildTables(
    const Base& specification)
{
    static_assert(Base::kSymbolCount % BlockWidth == 0, "blocks must tile the symbol range");
    std::vector<BlockEntry> blocks;
    std::vector<DetailRecord> details;
    std::vector<ActionList> lists;
    const std::uint64_t maxLists = static_cast<std::uint64_t>(std::numeric_limits<ListId>::max()) + 1;

    const std::uint32_t states = specification.GetStateCount();
    const std::vector<State>& next = specification.GetNextStates();
    const std::vector<typename Base::ListId>& listIds = specification.GetListIds();
    const std::vector<ActionList>& listTable = specification.GetLists();
    const std::size_t cells = static_cast<std::size_t>(states) * Base::kSymbolCount;
    if (next.size() != cells || listIds.size() != cells || listTable.empty())
        Malformed(L"tables do not match the state count");

    // Ids are renumbered in the order of first use over (state, symbol); the
    // empty list keeps id 0.
    std::vector<std::int32_t> renumbered(listTable.size(), -1);
    blocks.reserve(static_cast<std::size_t>(states) * kBlocksPerState);
    lists.push_back(ActionList());
    renumbered[0] = 0;
    DetailEntry entries[BlockWidth];
    for (std::uint32_t s = 0; s < states; ++s)
    {
        for (std::uint32_t k = 0; k < kBlocksPerState; ++k)
        {
            bool uniform = true;
            for (std::uint32_t i = 0; i < BlockWidth; ++i)
            {
                const std::size_t cell = static_cast<std::size_t>(s) * Base::kSymbolCount + k * BlockWidth + i;
                const std::size_t old = listIds[cell];
                if (old >= renumbered.size())
                    Malformed(L"action list out of range");
                if (renumbered[old] < 0)
                {
                    if (lists.size() >= maxLists)
                        Malformed(L"too many distinct action lists");
                    renumbered[old] = static_cast<std::int32_t>(lists.size());
                    lists.push_back(listTable[old]);
                }
                entries[i].nextState = next[cell];
                entries[i].listId = static_cast<ListId>(renumbered[old]);
                if (entries[i].nextState != entries[0].nextState || entries[i].listId != entries[0].listId)
                    uniform = false;
            }
            BlockEntry entry{-1, entries[0].nextState, entries[0].listId};
            if (!uniform)
            {
                DetailRecord record;
                for (std::uint32_t i = 0; i < BlockWidth; ++i)
                    record.entries[i] = entries[i];
                entry.detailIndex = static_cast<std::int32_t>(details.size());
                details.push_back(record);
            }
            blocks.push_back(entry);
        }
    }

    m_blocks.swap(blocks);
    m_details.swap(details);
    m_distinctLists.swap(lists);
    BindData();
}

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
void qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::DropDenseTables()
{
    // Only the compressed table is consulted from here on.
    std::vector<State>().swap(this->m_nextStates);
    std::vector<typename Base::ListId>().swap(this->m_listIds);
    std::vector<ActionList>().swap(this->m_lists);
}

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
void qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::Build(const Base& specification)
{
    BuildTables(specification);
    if (this != &specification)
        Base::operator=(specification);
    DropDenseTables();
}

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
void qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::LoadCompact(std::istream& in)
{
    Base specification;
    specification.ReadCompact(in);
    BuildTables(specification);
    Base::operator=(std::move(specification));
    DropDenseTables();
}

template <typename Symbol, typename Action, typename State, typename ListId, unsigned BlockWidth>
void qnOptimizedOutputFSMSpecification<Symbol, Action, State, ListId, BlockWidth>::Load(std::istream& in)
{
    Base specification;
    specification.Read(in);
    BuildTables(specification);
    Base::operator=(std::move(specification));
    DropDenseTables();
}

template class qnFSMSpecification<std::uint8_t, std::uint16_t>;
template class qnOutputFSMSpecification<std::uint8_t, std::uint8_t, std::uint16_t>;
template class qnOptimizedOutputFSMSpecification<std::uint8_t, std::uint8_t, std::uint16_t, std::uint8_t, 16>;
} // namespace misc
