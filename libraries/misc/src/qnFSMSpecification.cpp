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

// Length-prefixed text, read in pieces so that a false length cannot make
// one huge allocation before the stream runs out.
std::string ReadCountedText(std::istream& in)
{
    const std::uint32_t length = ReadLE<std::uint32_t>(in);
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

// The bytes of a compact-form group number.
template <typename Symbol>
void GroupSymbols(std::uint32_t group, const std::vector<std::vector<Symbol>>& groups, std::uint32_t symbolCount,
                  const Symbol*& begin, const Symbol*& end, Symbol& single)
{
    if (group < symbolCount)
    {
        single = static_cast<Symbol>(group);
        begin = &single;
        end = begin + 1;
        return;
    }
    const std::uint32_t index = group - symbolCount;
    if (index >= groups.size())
        Malformed(L"symbol group out of range");
    begin = groups[index].data();
    end = begin + groups[index].size();
}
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
    ResetNextStates();
    groups.clear();
    const std::uint32_t groupCount = ReadLE<std::uint32_t>(in);
    for (std::uint32_t g = 0; g < groupCount; ++g)
    {
        const std::uint32_t length = ReadLE<std::uint32_t>(in);
        std::vector<Symbol> group;
        for (std::uint32_t i = 0; i < length; ++i)
            group.push_back(ReadLE<Symbol>(in));
        groups.push_back(std::move(group));
    }
    const std::uint32_t transitions = ReadLE<std::uint32_t>(in);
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
        GroupSymbols(group, groups, kSymbolCount, begin, end, single);
        for (const Symbol* s = begin; s != end; ++s)
        {
            m_nextStates[static_cast<std::size_t>(from) * kSymbolCount + *s] = static_cast<State>(to);
            if (to != m_errorState)
                ++assigned;
        }
    }
    m_transitionCount = assigned;
}

template <typename Symbol, typename State> void qnFSMSpecification<Symbol, State>::Read(std::istream& in)
{
    ReadHeader(in);
    ResetNextStates();
    const std::uint32_t transitions = ReadLE<std::uint32_t>(in);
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
    const std::uint32_t states = this->m_stateCount;
    m_actionLists.assign(static_cast<std::size_t>(states) * Spec::kSymbolCount, ActionList());
    const std::uint32_t outputs = ReadLE<std::uint32_t>(in);
    std::uint32_t assigned = 0;
    ActionList actions;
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
        GroupSymbols(group, groups, Spec::kSymbolCount, begin, end, single);
        for (const Symbol* s = begin; s != end; ++s)
        {
            m_actionLists[static_cast<std::size_t>(state) * Spec::kSymbolCount + *s] = actions;
            ++assigned;
        }
    }
    m_outputCount = assigned;
    ReadActionNames(in, false);
}

template <typename Symbol, typename Action, typename State>
void qnOutputFSMSpecification<Symbol, Action, State>::Read(std::istream& in)
{
    using Spec = qnFSMSpecification<Symbol, State>;
    Spec::Read(in);
    const std::uint64_t cells = static_cast<std::uint64_t>(this->m_stateCount) * Spec::kSymbolCount;
    m_actionLists.assign(static_cast<std::size_t>(cells), ActionList());
    const std::uint32_t outputs = ReadLE<std::uint32_t>(in);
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
        m_actionLists[index] = actions;
    }
    m_outputCount = outputs;
    ReadActionNames(in, true);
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
    std::map<ActionList, ListId> ids;
    const std::uint64_t maxLists = static_cast<std::uint64_t>(std::numeric_limits<ListId>::max()) + 1;

    const std::uint32_t states = specification.GetStateCount();
    const std::vector<State>& next = specification.GetNextStates();
    const std::vector<ActionList>& actions = specification.GetActionLists();
    const std::size_t cells = static_cast<std::size_t>(states) * Base::kSymbolCount;
    if (next.size() != cells || actions.size() != cells)
        Malformed(L"tables do not match the state count");

    blocks.reserve(static_cast<std::size_t>(states) * kBlocksPerState);
    lists.push_back(ActionList());
    ids.emplace(ActionList(), ListId(0));
    DetailEntry entries[BlockWidth];
    for (std::uint32_t s = 0; s < states; ++s)
    {
        for (std::uint32_t k = 0; k < kBlocksPerState; ++k)
        {
            bool uniform = true;
            for (std::uint32_t i = 0; i < BlockWidth; ++i)
            {
                const std::size_t cell = static_cast<std::size_t>(s) * Base::kSymbolCount + k * BlockWidth + i;
                const ActionList& list = actions[cell];
                auto found = ids.find(list);
                if (found == ids.end())
                {
                    if (lists.size() >= maxLists)
                        Malformed(L"too many distinct action lists");
                    lists.push_back(list);
                    found = ids.emplace(list, static_cast<ListId>(lists.size() - 1)).first;
                }
                entries[i].nextState = next[cell];
                entries[i].listId = found->second;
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
    std::vector<ActionList>().swap(this->m_actionLists);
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
