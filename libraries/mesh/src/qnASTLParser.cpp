#include "mesh/qnASTLParser.h"

#include "qnASTLAutomaton.h"

#include <misc/qnException.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cadcam
{
namespace
{
// Reads the built-in table in place.
class membuf : public std::streambuf
{
public:
    membuf(const unsigned char* data, std::size_t size)
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

class imemstream : public std::istream
{
public:
    imemstream(const unsigned char* data, std::size_t size) : std::istream(nullptr), m_buffer(data, size)
    {
        rdbuf(&m_buffer);
    }

private:
    membuf m_buffer;
};

std::atomic<std::uint32_t> g_specificationReads{0};

misc::qnAsciiFSMSpecification ReadASCIISTLSpecification()
{
    imemstream in(ASCIISTLAutomaton, ASCIISTLAutomatonSize);
    misc::qnAsciiFSMSpecification specification;
    specification.LoadCompact(in);
    g_specificationReads.fetch_add(1, std::memory_order_relaxed);
    return specification;
}

// What the actions of the built-in automaton do, for the driver that reads
// the tables directly; Other runs the bound function.
enum class Op : std::uint8_t
{
    Push,
    GetFloat,
    SetX,
    SetY,
    SetZ,
    SetNormal,
    SetFirstPoint,
    SetSecondPoint,
    SetThirdPoint,
    OutputTriangle,
    Other
};

// The parser's point registers.
enum Register : std::uint8_t
{
    kCurrent,
    kNormal,
    kFirst,
    kSecond,
    kThird,
    kNowhere
};

// A list that reads the number into one coordinate of the current point and
// may copy that point to a register, as one step: no branch per action.
struct NumberStore
{
    std::uint8_t axis; // 0 to 2; 3 for any other list
    std::uint8_t to;   // a Register
};
constexpr std::uint8_t kNoAxis = 3;

// The operations come in the order of the axes and of the registers.
static_assert(static_cast<int>(Op::SetZ) - static_cast<int>(Op::SetX) == 2 &&
                  static_cast<int>(Op::SetThirdPoint) - static_cast<int>(Op::SetNormal) == kThird - kNormal,
              "operations out of the axes' and registers' order");
std::uint8_t AxisOf(Op op)
{
    return static_cast<std::uint8_t>(static_cast<int>(op) - static_cast<int>(Op::SetX));
}

Register RegisterOf(Op op)
{
    return static_cast<Register>(kNormal + static_cast<int>(op) - static_cast<int>(Op::SetNormal));
}

bool IsSetAxis(Op op)
{
    return op == Op::SetX || op == Op::SetY || op == Op::SetZ;
}

bool IsSetRegister(Op op)
{
    return op == Op::SetNormal || op == Op::SetFirstPoint || op == Op::SetSecondPoint ||
           op == Op::SetThirdPoint;
}

// GetFloat, a coordinate set, and perhaps the point copied: one store.
NumberStore NumberStoreOf(const Op* ops, std::size_t size)
{
    if ((size != 2 && size != 3) || ops[0] != Op::GetFloat || !IsSetAxis(ops[1]) ||
        (size == 3 && !IsSetRegister(ops[2])))
        return NumberStore{kNoAxis, kNowhere};
    return NumberStore{AxisOf(ops[1]), size == 3 ? RegisterOf(ops[2]) : kNowhere};
}

// A word the automaton reads from a state through states that take one byte
// each and run no action: the bytes, and the steps as the last one leaves them.
struct Word
{
    std::uint64_t bytes;
    std::uint64_t mask;
    std::uint32_t length;
    std::uint32_t entry;
    std::uint32_t previous;
    std::uint32_t previousEntry;
};
// Entry bits 26 and up: the word of the next state, 0 for none.
constexpr std::uint32_t kWordShift = 26;
constexpr std::uint32_t kMaxWords = 63;

// How a run's end is found: sixteen bytes at a time for the byte sets the
// grammar has, one table step per byte for any other.
enum Scanner : std::uint32_t
{
    kScanTable,
    kScanWhitespace,
    kScanNumber,
    kScanBlanks,
    kScanText
};

bool InScannerSet(Scanner scanner, std::uint32_t b)
{
    switch (scanner)
    {
    case kScanWhitespace:
        return b == ' ' || b == '\t' || b == '\n' || b == '\r';
    case kScanNumber:
        return (b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.' || b == 'e' || b == 'E';
    case kScanBlanks:
        return b == ' ';
    case kScanText:
        return b >= 0x20 && b <= 0x7E;
    case kScanTable:
        break;
    }
    return false;
}

// The automaton's steps as one entry per (state, byte): next state in the
// low 16 bits, action list, its kind and the next state's word above; and
// each list's operations.
struct DenseTable
{
    // Bytes that step alike in every state share a class; an entry holds the
    // next state's row (state x classes), the list and its kind.
    std::uint8_t classOf[256];
    std::uint32_t classes = 0;
    std::vector<std::uint32_t> entries;
    std::vector<std::uint32_t> listBegin; // one more than there are lists
    std::vector<Op> ops;
    std::vector<std::uint8_t> actions;
    std::vector<NumberStore> stores; // per list
    std::vector<Word> words;         // the first not a word
    // By a state's row: the Scanner of the one run that steps back into it,
    // and the entry of the run's steps.
    std::vector<std::uint8_t> scannerOf;
    std::vector<std::uint32_t> runEntryOf;
    std::uint16_t errorState = 0;
    // The list that only outputs the triangle (none: past the lists), and
    // whether all digits, and both signs, step alike in every state.
    std::uint32_t outputList = 0xFFFFFFFFu;
    bool digitsAlike = false;
    bool signsAlike = false;
};

Op OpOf(const std::string& name)
{
    static const std::pair<const char*, Op> known[] = {{"{PushCurrentSymbol}", Op::Push},
                                                       {"{GetFloat}", Op::GetFloat},
                                                       {"{SetX}", Op::SetX},
                                                       {"{SetY}", Op::SetY},
                                                       {"{SetZ}", Op::SetZ},
                                                       {"{SetNormal}", Op::SetNormal},
                                                       {"{SetFirstPoint}", Op::SetFirstPoint},
                                                       {"{SetSecondPoint}", Op::SetSecondPoint},
                                                       {"{SetThirdPoint}", Op::SetThirdPoint},
                                                       {"{OutputTriangle}", Op::OutputTriangle}};
    for (const auto& k : known)
        if (name == k.first)
            return k.second;
    return Op::Other;
}

constexpr std::uint32_t kNoAction = 0;
constexpr std::uint32_t kPushOnly = 1;
constexpr std::uint32_t kActions = 2;

// The word from the state at `row`, if two bytes or more; the rows it passes
// after its first byte.
bool WordFrom(const DenseTable& table, std::uint32_t row, Word& word, std::vector<std::uint32_t>& through)
{
    const std::uint32_t errorRow = table.errorState * table.classes;
    word = Word{0, 0, 0, 0, 0, 0};
    std::uint32_t at = row;
    while (word.length < 8)
    {
        std::uint32_t taken = 256;
        std::uint32_t takers = 0;
        for (std::uint32_t b = 0; b < 256; ++b)
            if ((table.entries[at + table.classOf[b]] & 0xFFFFu) != errorRow)
            {
                taken = b;
                ++takers;
            }
        if (takers != 1)
            break;
        const std::uint32_t e = table.entries[at + table.classOf[taken]];
        if (((e >> 24) & 3u) != kNoAction || (e & 0xFFFFu) == at)
            break;
        if (word.length > 0)
            through.push_back(at);
        word.bytes |= static_cast<std::uint64_t>(taken) << (8 * word.length);
        word.previous = at;
        word.previousEntry = word.entry;
        word.entry = e;
        ++word.length;
        at = e & 0xFFFFu;
    }
    word.mask = word.length == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * word.length)) - 1;
    return word.length >= 2;
}

// Words for as many states as the entries have room for, first for the
// states where words begin.
void AddWords(DenseTable& table, std::uint32_t states)
{
    std::vector<Word> found(states);
    std::vector<bool> has(states, false);
    std::vector<bool> inner(states, false);
    for (std::uint32_t state = 0; state < states; ++state)
    {
        std::vector<std::uint32_t> through;
        if (state == table.errorState || !WordFrom(table, state * table.classes, found[state], through))
            continue;
        has[state] = true;
        for (const std::uint32_t row : through)
            inner[row / table.classes] = true;
    }
    std::vector<std::uint32_t> idOf(states, 0);
    table.words.assign(1, Word{0, 0, 0, 0, 0, 0});
    for (const bool innerToo : {false, true})
        for (std::uint32_t state = 0; state < states && table.words.size() <= kMaxWords; ++state)
            if (has[state] && inner[state] == innerToo)
            {
                idOf[state] = static_cast<std::uint32_t>(table.words.size());
                table.words.push_back(found[state]);
            }
    for (std::uint32_t& entry : table.entries)
        entry |= idOf[(entry & 0xFFFFu) / table.classes] << kWordShift;
    // A word's last step keeps the word bits of the state it leads to.
    for (Word& word : table.words)
        if (word.length > 0)
            word.entry |= idOf[(word.entry & 0xFFFFu) / table.classes] << kWordShift;
}

// A scanner for each state whose bytes that step back into it all step alike
// and form one of the scanners' sets.
void AddScanners(DenseTable& table, std::uint32_t states)
{
    table.scannerOf.assign(table.entries.size(), kScanTable);
    table.runEntryOf.assign(table.entries.size(), 0);
    for (std::uint32_t state = 0; state < states; ++state)
    {
        const std::uint32_t row = state * table.classes;
        const auto entryOf = [&](std::uint32_t b) { return table.entries[row + table.classOf[b]]; };
        std::uint32_t self = 0;
        bool found = false;
        bool one = true;
        for (std::uint32_t b = 0; b < 256; ++b)
        {
            const std::uint32_t e = entryOf(b);
            if ((e & 0xFFFFu) != row || ((e >> 24) & 3u) == kActions)
                continue;
            one = one && (!found || e == self);
            found = true;
            self = e;
        }
        if (!found || !one || state == table.errorState)
            continue;
        for (const Scanner scanner : {kScanWhitespace, kScanNumber, kScanBlanks, kScanText})
        {
            bool same = true;
            for (std::uint32_t b = 0; b < 256 && same; ++b)
                same = InScannerSet(scanner, b) == (entryOf(b) == self);
            if (same)
            {
                table.scannerOf[row] = static_cast<std::uint8_t>(scanner);
                table.runEntryOf[row] = self;
            }
        }
    }
}

DenseTable MakeDenseTable(const misc::qnAsciiFSMSpecification& spec)
{
    DenseTable table;
    const std::uint32_t states = spec.GetStateCount();
    const auto& blocks = spec.GetBlocks();
    const auto& details = spec.GetDetails();
    table.entries.resize(static_cast<std::size_t>(states) * 256);
    for (std::uint32_t state = 0; state < states; ++state)
        for (std::uint32_t symbol = 0; symbol < 256; ++symbol)
        {
            const auto& block = blocks[state * 16 + (symbol >> 4)];
            std::uint32_t next = block.nextState;
            std::uint32_t list = block.listId;
            if (block.detailIndex != -1)
            {
                const auto& detail =
                    details[static_cast<std::size_t>(block.detailIndex)].entries[symbol & 0x0F];
                next = detail.nextState;
                list = detail.listId;
            }
            table.entries[state * 256 + symbol] = next | (list << 16);
        }
    const auto& names = spec.GetActionNames();
    const auto& lists = spec.GetDistinctLists();
    // Bits 24 and up: no action, only PushCurrentSymbol, or anything else.
    for (std::uint32_t& entry : table.entries)
    {
        const auto& list = lists[(entry >> 16) & 0xFFu];
        const bool push = list.size() == 1 && list[0] < names.size() && OpOf(names[list[0]]) == Op::Push;
        entry |= (list.empty() ? kNoAction : (push ? kPushOnly : kActions)) << 24;
    }
    // The byte classes, then the entries by class with rows for states.
    std::vector<std::uint32_t> firstOfClass;
    for (std::uint32_t symbol = 0; symbol < 256; ++symbol)
    {
        std::uint32_t c = 0;
        for (; c < firstOfClass.size(); ++c)
        {
            bool same = true;
            for (std::uint32_t state = 0; state < states && same; ++state)
                same = table.entries[state * 256 + symbol] == table.entries[state * 256 + firstOfClass[c]];
            if (same)
                break;
        }
        if (c == firstOfClass.size())
            firstOfClass.push_back(symbol);
        table.classOf[symbol] = static_cast<std::uint8_t>(c);
    }
    table.classes = static_cast<std::uint32_t>(firstOfClass.size());
    std::vector<std::uint32_t> byClass(static_cast<std::size_t>(states) * table.classes);
    for (std::uint32_t state = 0; state < states; ++state)
        for (std::uint32_t c = 0; c < table.classes; ++c)
        {
            const std::uint32_t entry = table.entries[state * 256 + firstOfClass[c]];
            byClass[state * table.classes + c] = ((entry & 0xFFFFu) * table.classes) | (entry & 0xFFFF0000u);
        }
    table.entries.swap(byClass);
    for (const auto& list : lists)
    {
        table.listBegin.push_back(static_cast<std::uint32_t>(table.ops.size()));
        for (const std::uint8_t action : list)
        {
            table.ops.push_back(action < names.size() ? OpOf(names[action]) : Op::Other);
            table.actions.push_back(action);
        }
    }
    table.listBegin.push_back(static_cast<std::uint32_t>(table.ops.size()));
    for (std::size_t list = 0; list + 1 < table.listBegin.size(); ++list)
        table.stores.push_back(NumberStoreOf(table.ops.data() + table.listBegin[list],
                                             table.listBegin[list + 1] - table.listBegin[list]));
    table.errorState = spec.GetErrorState();
    for (std::size_t list = 0; list + 1 < table.listBegin.size(); ++list)
        if (table.listBegin[list + 1] == table.listBegin[list] + 1 &&
            table.ops[table.listBegin[list]] == Op::OutputTriangle && table.outputList == 0xFFFFFFFFu)
            table.outputList = static_cast<std::uint32_t>(list);
    const std::uint8_t* const digits = &table.classOf[std::uint8_t('0')];
    table.digitsAlike = std::all_of(digits, digits + 10, [&](std::uint8_t c) { return c == digits[0]; });
    table.signsAlike = table.classOf[std::uint8_t('+')] == table.classOf[std::uint8_t('-')];
    // A step into the error state counts as one with actions, so that the
    // quiet steps test for both at once; its list, empty or not, runs as any.
    for (std::uint32_t& entry : table.entries)
        if ((entry & 0xFFFFu) == table.errorState * table.classes)
            entry = (entry & ~(3u << 24)) | (kActions << 24);
    AddWords(table, states);
    AddScanners(table, states);
    return table;
}

const DenseTable& ASCIISTLDenseTable()
{
    static const DenseTable table = MakeDenseTable(detail::ASCIISTLSpecification());
    return table;
}

#if defined(__SSE2__)
// Bit k set where byte k of the sixteen lies in the scanner's set.
template <Scanner S> inline unsigned Inside(__m128i v)
{
    const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // Bytes from low to low + span, as unsigned differences.
    const auto within = [v](char low, char span)
    {
        const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(span)), d);
    };
    __m128i in;
    if (S == kScanWhitespace)
        in = _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\n'), is('\r')));
    else if (S == kScanNumber)
        in = _mm_or_si128(_mm_or_si128(within('0', 9), _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)),
                                                                      _mm_set1_epi8('e'))),
                          _mm_or_si128(is('.'), _mm_or_si128(is('+'), is('-'))));
    else if (S == kScanBlanks)
        in = is(' ');
    else
        in = within(0x20, 0x5E);
    return static_cast<unsigned>(_mm_movemask_epi8(in));
}

// Where the first byte outside the set lies, `found`; or, not found, where
// fewer than sixteen bytes are left.
template <Scanner S>
inline std::size_t ScanFrom(const std::uint8_t* bytes, std::size_t j, std::size_t count, bool& found)
{
    while (j + 16 <= count)
    {
        const unsigned outside =
            ~Inside<S>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j))) & 0xFFFFu;
        if (outside != 0)
        {
            found = true;
            return j + static_cast<std::size_t>(__builtin_ctz(outside));
        }
        j += 16;
    }
    found = false;
    return j;
}
#endif

// Where the run of bytes from k on that step with `self` from `row` ends:
// sixteen at a time over the scanner's set, which holds exactly the bytes
// that step with `self`; by the table near the end and for other states.
__attribute__((always_inline)) inline std::size_t RunEnd(std::uint32_t scanner, const std::uint32_t* row,
                                                         const std::uint8_t* classOf, std::uint32_t self,
                                                         const std::uint8_t* bytes, std::size_t k,
                                                         std::size_t count)
{
#if defined(__SSE2__)
    bool found = false;
    switch (scanner)
    {
    case kScanWhitespace:
        k = ScanFrom<kScanWhitespace>(bytes, k, count, found);
        break;
    case kScanNumber:
        k = ScanFrom<kScanNumber>(bytes, k, count, found);
        break;
    case kScanBlanks:
        k = ScanFrom<kScanBlanks>(bytes, k, count, found);
        break;
    case kScanText:
        k = ScanFrom<kScanText>(bytes, k, count, found);
        break;
    default:
        break;
    }
    if (found)
        return k;
#else
    (void)scanner;
#endif
    while (k < count && row[classOf[bytes[k]]] == self)
        ++k;
    return k;
}

// Where the automaton's steps stand, as the driver keeps them: states as their
// rows, the token's bytes not yet copied as [spanBegin, spanEnd), the next byte.
struct QuietSteps
{
    std::uint32_t state;
    std::uint32_t entry;
    std::uint32_t previous;
    std::uint32_t previousEntry;
    std::size_t spanBegin;
    std::size_t spanEnd;
    std::size_t at;
};

template <bool Ended> inline double ReadNumber(const char* text, std::size_t size);

// The number of the bytes [begin, end) of a piece `count` long.
inline double ReadPieceNumber(const std::uint8_t* bytes, std::size_t begin, std::size_t end,
                              std::size_t count);

// What the lists that read a number into a coordinate write: the current
// point and number, and the parser's point registers.
template <typename T> struct NumberRegisters
{
    const NumberStore* stores;
    qnTPoint3d<T>* points;
    T current[3];
    T number;
    // Whether no earlier piece of a token waits in the parser's buffer.
    bool tokenEmpty;
};

// The coordinates stay three scalars: packed into one vector they were
// unpacked again at every step.
#if defined(__GNUC__) && !defined(__clang__)
#define QN_ASTL_SCALAR_COORDINATES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define QN_ASTL_SCALAR_COORDINATES
#endif

// The steps from byte q.at on that take no action but a push extending the
// token, or a list that reads a number into a coordinate from a token in one
// piece, and lead not into the error state; stops before the first other one.
template <typename T>
__attribute__((noinline)) QN_ASTL_SCALAR_COORDINATES void
RunQuietSteps(const std::uint32_t* entries, const std::uint8_t* classOf, const Word* words,
              const std::uint8_t* scannerOf, const std::uint32_t* runEntryOf, std::uint32_t errorState,
              const std::uint8_t* bytes, std::size_t count, QuietSteps& q, NumberRegisters<T>& n)
{
    T x = n.current[0];
    T y = n.current[1];
    T z = n.current[2];
    T number = n.number;
    // In registers: the point stores could alias the fields.
    const NumberStore* const stores = n.stores;
    qnTPoint3d<T>* const points = n.points;
    const bool tokenEmpty = n.tokenEmpty;
    std::uint32_t qs = q.state;
    std::uint32_t qe = q.entry;
    std::uint32_t qp = q.previous;
    std::uint32_t qpe = q.previousEntry;
    std::size_t qb = q.spanBegin;
    std::size_t qend = q.spanEnd;
    std::size_t j = q.at;
    while (j < count)
    {
        const std::uint32_t next = entries[qs + classOf[bytes[j]]];
        const std::uint32_t kind = (next >> 24) & 3u;
        if (kind == kActions)
        {
            const NumberStore store = stores[(next >> 16) & 0xFFu];
            if (store.axis == kNoAxis || !tokenEmpty || (next & 0xFFFFu) == errorState)
                break;
            number = static_cast<T>(ReadPieceNumber(bytes, qb, qend, count));
            qb = qend = 0;
            x = store.axis == 0 ? number : x;
            y = store.axis == 1 ? number : y;
            z = store.axis == 2 ? number : z;
            points[store.to] = qnTPoint3d<T>(x, y, z);
        }
        else if (kind == kPushOnly)
        {
            if (qend != j || qend == qb)
            {
                if (qend != qb)
                    break;
                qb = j;
            }
            qend = j + 1;
        }
        qpe = qe;
        qp = qs;
        qe = next;
        qs = next & 0xFFFFu;
        ++j;
        if (qs == qp && kind != kActions)
        {
            // A run of bytes that step alike in a state that stays: their
            // loads do not wait on one another.
            const std::size_t k = RunEnd(scannerOf[qs], entries + qs, classOf, next, bytes, j, count);
            if (k > j)
            {
                if (kind == kPushOnly)
                    qend = k;
                qpe = next;
                j = k;
            }
        }
        else if (scannerOf[qs] == kScanNumber)
        {
            // A number's run from its second byte on: no step of its own to
            // find that the run began.
            const std::uint32_t self = runEntryOf[qs];
            const std::uint32_t* row = entries + qs;
            const bool push = ((self >> 24) & 3u) == kPushOnly;
            if (!push || qend == j || qend == qb)
            {
                const std::size_t k = RunEnd(kScanNumber, row, classOf, self, bytes, j, count);
                if (k > j)
                {
                    if (push)
                    {
                        qb = qend == j ? qb : j;
                        qend = k;
                    }
                    qpe = k == j + 1 ? next : self;
                    qp = qs;
                    qe = self;
                    j = k;
                }
            }
        }
        else if ((next >> kWordShift) != 0 && j + 8 <= count)
        {
            // A keyword's remaining letters at once.
            const Word& w = words[next >> kWordShift];
            std::uint64_t got;
            std::memcpy(&got, bytes + j, sizeof(got));
            if (((got ^ w.bytes) & w.mask) == 0)
            {
                j += w.length;
                qp = w.previous;
                qpe = w.previousEntry;
                qe = w.entry;
                qs = w.entry & 0xFFFFu;
            }
        }
    }
    q = QuietSteps{qs, qe, qp, qpe, qb, qend, j};
    n.current[0] = x;
    n.current[1] = y;
    n.current[2] = z;
    n.number = number;
}

// The steps from one output of a triangle to the next, as the automaton took
// them over a text: any text whose bytes fall into the same classes, from the
// same state, takes the same steps, so only its numbers are left to read.
struct FacetLayout
{
    static constexpr std::uint32_t kMaxNumbers = 16;
    const std::uint8_t* bytes;
    std::uint32_t length; // 0: none
    std::uint32_t state;  // and entry: both at the start and the end
    std::uint32_t entry;
    std::uint32_t previous; // at the end
    std::uint32_t previousEntry;
    std::uint32_t numbers;
    struct Number
    {
        std::uint32_t begin;
        std::uint32_t end;
        NumberStore store;
    } number[kMaxNumbers];
};

// The layout of the text `length` long that the steps from (state, entry)
// take to the output of a triangle at its last byte; false where the steps
// do anything else than quiet steps, pushes making a token in one piece,
// and numbers read into coordinates.
bool MakeFacetLayout(const DenseTable& table, const std::uint8_t* bytes, std::uint32_t length,
                     std::uint32_t state, std::uint32_t entry, FacetLayout& layout)
{
    const std::uint32_t errorRow = table.errorState * table.classes;
    layout.length = 0;
    layout.numbers = 0;
    std::uint32_t s = state;
    std::uint32_t e = entry;
    std::uint32_t p = 0;
    std::uint32_t pe = 0;
    std::uint32_t spanBegin = 0;
    std::uint32_t spanEnd = 0;
    bool output = false;
    for (std::uint32_t k = 0; k < length; ++k)
    {
        pe = e;
        p = s;
        e = table.entries[s + table.classOf[bytes[k]]];
        s = e & 0xFFFFu;
        const std::uint32_t kind = (e >> 24) & 3u;
        if (s == errorRow)
            return false;
        if (kind == kPushOnly)
        {
            if (spanEnd != k || spanEnd == spanBegin)
            {
                if (spanEnd != spanBegin)
                    return false;
                spanBegin = k;
            }
            spanEnd = k + 1;
        }
        else if (kind == kActions)
        {
            const std::uint32_t list = (e >> 16) & 0xFFu;
            if (k + 1 == length)
            {
                if (list != table.outputList || s != state || e != entry || spanBegin != spanEnd)
                    return false;
                output = true;
                break;
            }
            const NumberStore store = table.stores[list];
            if (store.axis == kNoAxis || spanBegin == spanEnd || layout.numbers == FacetLayout::kMaxNumbers)
                return false;
            layout.number[layout.numbers++] = FacetLayout::Number{spanBegin, spanEnd, store};
            spanBegin = spanEnd = 0;
        }
        else if (k + 1 == length)
            return false;
    }
    layout.bytes = bytes;
    layout.length = length;
    layout.state = state;
    layout.entry = entry;
    layout.previous = p;
    layout.previousEntry = pe;
    return output;
}

// Whether every byte of a falls into the class of the same byte of b.
inline bool SameClasses(const DenseTable& table, const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    // Equal bytes, or both digits or both signs where those step alike.
    const __m128i digitsMask = _mm_set1_epi8(table.digitsAlike ? -1 : 0);
    const __m128i signsMask = _mm_set1_epi8(table.signsAlike ? -1 : 0);
    const auto digits = [](__m128i v)
    {
        const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    };
    const auto signs = [](__m128i v)
    { return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-'))); };
    for (; k + 16 <= n; k += 16)
    {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const __m128i alike = _mm_or_si128(
            _mm_cmpeq_epi8(u, v), _mm_or_si128(_mm_and_si128(digitsMask, _mm_and_si128(digits(u), digits(v))),
                                               _mm_and_si128(signsMask, _mm_and_si128(signs(u), signs(v)))));
        if (_mm_movemask_epi8(alike) != 0xFFFF)
            return false;
    }
#endif
    for (; k < n; ++k)
        if (table.classOf[a[k]] != table.classOf[b[k]])
            return false;
    return true;
}

// Sixteen bytes at a time where SSE2 is there, else eight in a word: a zero
// byte of x ^ "\n\n..." marks a line break.
std::size_t CountLineBreaks(const char* text, std::size_t size)
{
    std::size_t breaks = 0;
    std::size_t k = 0;
#if defined(__SSE2__)
    // Per byte lane a count of up to 255 blocks (a match is -1), summed
    // across the lanes after each stretch: no bit count per block.
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (k + 16 <= size)
    {
        const std::size_t stretch = std::min<std::size_t>(255, (size - k) / 16);
        __m128i lanes = zero;
        const auto matches = [&](std::size_t at)
        { return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), newline); };
        std::size_t b = 0;
        // Four blocks a turn: the loop's own steps cost as much as a block's.
        for (; b + 4 <= stretch; b += 4, k += 64)
            lanes = _mm_sub_epi8(lanes, _mm_add_epi8(_mm_add_epi8(matches(k), matches(k + 16)),
                                                     _mm_add_epi8(matches(k + 32), matches(k + 48))));
        for (; b < stretch; ++b, k += 16)
            lanes = _mm_sub_epi8(lanes, matches(k));
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
    for (; k + 8 <= size; k += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, text + k, sizeof(word));
        const std::uint64_t x = word ^ (kOnes * '\n');
        // High bit set exactly in the zero bytes of x.
        const std::uint64_t zero = ~(((x & kLows) + kLows) | x | kLows);
        breaks += static_cast<std::size_t>(((zero >> 7) * kOnes) >> 56);
    }
    for (; k < size; ++k)
        breaks += text[k] == '\n' ? 1 : 0;
    return breaks;
}

// The tracker after the bytes, as the syntax checker's per-byte steps leave it.
void AdvanceLines(misc::qnLineTracker& t, const std::uint8_t* bytes, std::size_t count)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    const char* end = text + count;
    const char* last = nullptr;
    for (const char* p = end; p != text;)
        if (*--p == '\n')
        {
            last = p;
            break;
        }
    if (last == nullptr)
    {
        t.currentLine->append(text, count);
        t.column += count;
        return;
    }
    const std::size_t breaks = CountLineBreaks(text, static_cast<std::size_t>(last + 1 - text));
    if (breaks == 1)
        t.previousLine->assign(*t.currentLine).append(text, last);
    else
    {
        const char* before = last;
        while (*--before != '\n')
        {
        }
        t.previousLine->assign(before + 1, last);
    }
    t.currentLine->assign(last + 1, end);
    t.line += breaks;
    t.column = static_cast<std::uint64_t>(end - (last + 1));
}

// The bytes a number token of the automaton is made of.
inline bool IsNumberByte(char c)
{
    return static_cast<unsigned>(c - '0') < 10u || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// strtod's value where from_chars finds the number too large or too small for
// a double: its power of ten decides between infinity and zero. The text is
// the number from its first digit or point on, as from_chars read it.
double OutOfRange(const char* p, const char* end, bool negative)
{
    while (p != end && *p == '0')
        ++p;
    std::int64_t magnitude = 0;
    while (p != end && static_cast<unsigned>(*p - '0') < 10u)
    {
        ++magnitude;
        ++p;
    }
    if (p != end && *p == '.')
    {
        ++p;
        if (magnitude == 0)
            while (p != end && *p == '0')
            {
                --magnitude;
                ++p;
            }
        while (p != end && static_cast<unsigned>(*p - '0') < 10u)
            ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        const bool down = q != end && *q == '-';
        if (q != end && (*q == '+' || *q == '-'))
            ++q;
        // Held far below the limits: any such power is out of range.
        std::int64_t written = 0;
        for (; q != end && static_cast<unsigned>(*q - '0') < 10u; ++q)
            written = std::min<std::int64_t>(10 * written + (*q - '0'), std::int64_t(1) << 40);
        magnitude += down ? -written : written;
    }
    const double value = magnitude > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;

// The number eight digit bytes less '0' make, the first in the lowest byte:
// pairs, then fours, then all eight, each step in lanes that cannot carry.
inline std::uint64_t EightDigits(std::uint64_t x)
{
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
    return (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
}

// The decimal digits from p on taken into the mantissa (it wraps past 19
// digits, which the caller refuses); where they end. Eight bytes at a time
// while eight of the text are left, then one by one.
template <bool Ended>
__attribute__((always_inline)) inline const char* TakeDigits(const char* p, const char* const end,
                                                             std::uint64_t& mantissa)
{
    static constexpr std::uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    while (end - p >= 8)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        const std::uint64_t x = word ^ (kByteOnes * '0');
        // The high bit of each byte that is no digit: above 9 or with a high bit of its own.
        const std::uint64_t outside =
            (((x & (kByteOnes * 0x7F)) + kByteOnes * 0x76) | x) & (kByteOnes * 0x80);
        if (outside == 0)
        {
            mantissa = mantissa * 100000000 + EightDigits(x);
            p += 8;
            continue;
        }
        const unsigned n = static_cast<unsigned>(__builtin_ctzll(outside)) >> 3;
        // The digits moved up into the top bytes, zeros below them.
        if (n != 0)
            mantissa = mantissa * kScales[n] + EightDigits(x << (64 - 8 * n));
        return p + n;
    }
    for (; (Ended || p != end) && static_cast<unsigned>(*p - '0') < 10u; ++p)
        mantissa = 10 * mantissa + static_cast<unsigned>(*p - '0');
    return p;
}

// A text that is one whole decimal of at most 19 significant digits whose
// value is m x 10^e with m <= 2^53 and |e| <= 22: m and 10^e are doubles
// exactly, so one multiplication or division rounds as strtod does. False
// for any other text, the value then unspecified. Ended: the byte at `end`
// can be read and is no number byte, so it stops every scan by itself.
template <bool Ended>
__attribute__((always_inline)) inline bool ReadShortDecimal(const char* p, const char* const end,
                                                            double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = false;
    if ((Ended || p != end) && (*p == '-' || *p == '+'))
    {
        negative = *p == '-';
        ++p;
    }
    const char* const first = p;
    // Leading zeros add no significant digit.
    while ((Ended || p != end) && *p == '0')
        ++p;
    std::uint64_t mantissa = 0;
    const char* const whole = p;
    for (; (Ended || p != end) && static_cast<unsigned>(*p - '0') < 10u; ++p)
        mantissa = 10 * mantissa + static_cast<unsigned>(*p - '0');
    std::size_t significant = static_cast<std::size_t>(p - whole);
    bool any = p != first;
    int exponent = 0;
    if ((Ended || p != end) && *p == '.')
    {
        const char* const fraction = ++p;
        if (significant == 0)
            while ((Ended || p != end) && *p == '0')
                ++p;
        const char* const taken = p;
        p = TakeDigits<Ended>(p, end, mantissa);
        significant += static_cast<std::size_t>(p - taken);
        any = any || p != fraction;
        exponent = -static_cast<int>(p - fraction);
    }
    if (!any || significant > 19)
        return false;
    if ((Ended || p != end) && (*p == 'e' || *p == 'E'))
    {
        ++p;
        bool down = false;
        if ((Ended || p != end) && (*p == '-' || *p == '+'))
        {
            down = *p == '-';
            ++p;
        }
        if (p == end)
            return false;
        int written = 0;
        for (; (Ended || p != end) && static_cast<unsigned>(*p - '0') < 10u && written < 100000; ++p)
            written = 10 * written + (*p - '0');
        exponent += down ? -written : written;
    }
    if (p != end)
        return false;
    if (mantissa == 0)
    {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    if (mantissa > (std::uint64_t(1) << 53) || exponent < -22 || exponent > 22)
        return false;
    const double m = static_cast<double>(mantissa);
    value = exponent < 0 ? m / kPowers[-exponent] : m * kPowers[exponent];
    if (negative)
        value = -value;
    return true;
}

// ReadNumber's way for all that is no short decimal, out of the callers' loops.
__attribute__((noinline)) double ReadLongNumber(const char* text, std::size_t size)
{
    const char* begin = text;
    const char* const end = text + size;
    if (begin != end && *begin == '+')
    {
        ++begin;
        // from_chars would take the second sign.
        if (begin != end && *begin == '-')
            return 0.0;
    }
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(begin, end, value, std::chars_format::general);
    if (read.ec == std::errc())
        return value;
    if (read.ec == std::errc::result_out_of_range)
    {
        const bool negative = *begin == '-';
        return OutOfRange(begin + (negative ? 1 : 0), end, negative);
    }
    return 0.0;
}

// strtod's value of a text of number bytes only: a '+' taken, the longest
// leading part that forms a decimal, 0 when there is none. Ended as for
// ReadShortDecimal.
template <bool Ended>
__attribute__((always_inline)) inline double ReadNumber(const char* text, std::size_t size)
{
    double quick;
    if (ReadShortDecimal<Ended>(text, text + size, quick))
        return quick;
    return ReadLongNumber(text, size);
}
// A token at the end of the bytes, rare: not in the hot loops.
__attribute__((noinline)) double ReadUnendedNumber(const char* text, std::size_t size)
{
    return ReadNumber<false>(text, size);
}

__attribute__((always_inline)) inline double ReadPieceNumber(const std::uint8_t* bytes, std::size_t begin,
                                                             std::size_t end, std::size_t count)
{
    const char* const text = reinterpret_cast<const char*>(bytes);
    // The byte that ended the token is mostly right after it.
    if (end < count && !IsNumberByte(text[end]))
        return ReadNumber<true>(text + begin, end - begin);
    return ReadUnendedNumber(text + begin, end - begin);
}
} // namespace

namespace detail
{
double ParseSTLNumber(const char* text, std::size_t size)
{
    // Other bytes (spaces, hexadecimal, inf, nan) never come from the
    // automaton; strtod reads such texts.
    if (std::all_of(text, text + size, IsNumberByte))
    {
        // Short texts with a terminator after them, as the parser reads its tokens.
        char ended[64];
        if (size >= sizeof(ended))
            return ReadNumber<false>(text, size);
        std::memcpy(ended, text, size);
        ended[size] = '\0';
        return ReadNumber<true>(ended, size);
    }
    const std::string copy(text, size);
    return std::strtod(copy.c_str(), nullptr);
}

bool IsASCIISTLEndState(std::uint16_t state)
{
    for (std::size_t i = 0; i < ASCIISTLEndStateCount; ++i)
        if (ASCIISTLEndStates[i] == state)
            return true;
    return false;
}

const misc::qnAsciiFSMSpecification& ASCIISTLSpecification()
{
    static const misc::qnAsciiFSMSpecification specification = ReadASCIISTLSpecification();
    return specification;
}

std::uint32_t ASCIISTLSpecificationReads()
{
    return g_specificationReads.load(std::memory_order_relaxed);
}
} // namespace detail

template <typename T>
qnASTLParser<T>::qnASTLParser() : misc::qnSyntaxChecker(detail::ASCIISTLSpecification(), misc::qnstring())
{
    SetFunction("SetNormal", &SetNormal);
    SetFunction("SetFirstPoint", &SetFirstPoint);
    SetFunction("SetSecondPoint", &SetSecondPoint);
    SetFunction("SetThirdPoint", &SetThirdPoint);
    SetFunction("OutputTriangle", &CallOutputTriangle);
    SetFunction("SetX", &SetX);
    SetFunction("SetY", &SetY);
    SetFunction("SetZ", &SetZ);
    SetFunction("PushCurrentSymbol", &PushCurrentSymbol);
    SetFunction("GetFloat", &GetFloat);
}

template <typename T>
void qnASTLParser<T>::OutputTriangle(const point_type& /*normal*/, const point_type& /*first*/,
                                     const point_type& /*second*/, const point_type& /*third*/)
{
}

template <typename T>
void qnASTLParser<T>::ReportError(std::uint16_t /*previousState*/, std::uint8_t /*symbol*/,
                                  std::uint16_t /*newState*/)
{
    const misc::qnLineTracker& lines = GetLineTracker();
    std::ostringstream text;
    text << "\tUnexpected symbol at: " << lines.line << ":" << lines.column << "\n";
    text << " Previous line: '" << *lines.previousLine << "'\n";
    text << " Current line: \"" << *lines.currentLine << "\"\n";
    throw misc::qnException(0, misc::qnstring(text.str()));
}

template <typename T> void qnASTLParser<T>::PushCurrentSymbol(misc::qnFunctionalAsciiFSM* machine)
{
    qnASTLParser& self = Self(machine);
    self.m_token.push_back(static_cast<char>(self.GetCurrentSymbol()));
}

template <typename T> void qnASTLParser<T>::GetFloat(misc::qnFunctionalAsciiFSM* machine)
{
    qnASTLParser& self = Self(machine);
    // The longest leading part that forms a number; 0 when there is none.
    self.m_number = static_cast<T>(detail::ParseSTLNumber(self.m_token.data(), self.m_token.size()));
    self.m_token.clear();
}

template <typename T> void qnASTLParser<T>::PutChars(const std::uint8_t* bytes, std::size_t count)
{
    const DenseTable& table = ASCIISTLDenseTable();
    const std::uint32_t* const entries = table.entries.data();
    const std::uint8_t* const classOf = table.classOf;
    const std::uint32_t classes = table.classes;
    // States are kept as their rows in the loop.
    const std::uint32_t errorState = table.errorState * classes;
    const char* const text = reinterpret_cast<const char*>(bytes);
    const std::uint8_t symbolBefore = GetCurrentSymbol();
    // Where the steps stood before the last call that may throw: the hot
    // loop keeps its own copies in registers.
    struct Checkpoint
    {
        std::size_t i;
        std::uint32_t previous;
        std::uint32_t state;
        std::uint32_t previousEntry;
        std::uint32_t entry;
        std::size_t synced; // bytes before it are in the line tracker
    } at{0,
         GetPreviousState() * classes,
         GetCurrentState() * classes,
         static_cast<std::uint32_t>(GetPreviousListId()) << 16,
         static_cast<std::uint32_t>(GetCurrentListId()) << 16,
         0};
    // The current point and number in registers: a coordinate stored and the
    // point copied from memory at once would wait for the store.
    T current[3] = {m_points[kCurrent].x, m_points[kCurrent].y, m_points[kCurrent].z};
    T number = m_number;
    const auto keep = [&]()
    {
        m_points[kCurrent] = point_type(current[0], current[1], current[2]);
        m_number = number;
    };
    const auto setAxis = [&](std::uint32_t axis)
    {
        current[0] = axis == 0 ? number : current[0];
        current[1] = axis == 1 ? number : current[1];
        current[2] = axis == 2 ? number : current[2];
    };
    try
    {
        std::uint32_t state = at.state;
        std::uint32_t previous = at.previous;
        std::uint32_t entry = at.entry;
        std::uint32_t previousEntry = at.previousEntry;
        // The token's bytes not yet in m_token: [spanBegin, spanEnd).
        std::size_t spanBegin = 0;
        std::size_t spanEnd = 0;
        const auto mark =
            [&at](std::size_t i, std::uint32_t p, std::uint32_t s, std::uint32_t pe, std::uint32_t e)
        {
            at.i = i;
            at.previous = p;
            at.state = s;
            at.previousEntry = pe;
            at.entry = e;
        };
        // Layouts of the last facets of these bytes, and where the last
        // triangle was output with no token pending.
        constexpr std::uint32_t kLayouts = 4;
        constexpr std::size_t kLayoutBytes = 4096;
        FacetLayout layouts[kLayouts];
        std::uint32_t layoutCount = 0;
        std::uint32_t nextLayout = 0;
        std::size_t lastOutput = ~std::size_t(0);
        std::uint32_t lastOutputState = 0;
        std::uint32_t lastOutputEntry = 0;
        std::size_t tries = 0;
        std::size_t followed = 0;
        std::size_t misses = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            {
                // Quiet steps first, in a function of their own so that its
                // few values stay in registers.
                QuietSteps q{state, entry, previous, previousEntry, spanBegin, spanEnd, i};
                NumberRegisters<T> registers{table.stores.data(),
                                             m_points,
                                             {current[0], current[1], current[2]},
                                             number,
                                             m_token.empty()};
                RunQuietSteps(entries, classOf, table.words.data(), table.scannerOf.data(),
                              table.runEntryOf.data(), errorState, bytes, count, q, registers);
                current[0] = registers.current[0];
                current[1] = registers.current[1];
                current[2] = registers.current[2];
                number = registers.number;
                state = q.state;
                entry = q.entry;
                previous = q.previous;
                previousEntry = q.previousEntry;
                spanBegin = q.spanBegin;
                spanEnd = q.spanEnd;
                i = q.at;
                if (i == count)
                    break;
            }
            previousEntry = entry;
            previous = state;
            entry = entries[state + classOf[bytes[i]]];
            state = entry & 0xFFFFu;
            const std::uint32_t kind = (entry >> 24) & 3u;
            if (kind == kPushOnly)
            {
                if (spanEnd != i || spanEnd == spanBegin)
                {
                    if (spanEnd != spanBegin)
                    {
                        mark(i, previous, state, previousEntry, entry);
                        m_token.append(text + spanBegin, spanEnd - spanBegin);
                    }
                    spanBegin = i;
                }
                spanEnd = i + 1;
            }
            else if (kind == kActions)
            {
                mark(i, previous, state, previousEntry, entry);
                const std::uint32_t list = (entry >> 16) & 0xFFu;
                const NumberStore store = table.stores[list];
                const auto takeNumber = [&]()
                {
                    if (m_token.empty())
                        number = static_cast<T>(ReadPieceNumber(bytes, spanBegin, spanEnd, count));
                    else
                    {
                        m_token.append(text + spanBegin, spanEnd - spanBegin);
                        // The string's own terminator ends the text.
                        number = static_cast<T>(ReadNumber<true>(m_token.data(), m_token.size()));
                    }
                    m_token.clear();
                    spanBegin = spanEnd = 0;
                };
                if (store.axis != kNoAxis)
                {
                    takeNumber();
                    setAxis(store.axis);
                    m_points[store.to] = point_type(current[0], current[1], current[2]);
                }
                else
                    for (std::uint32_t k = table.listBegin[list]; k != table.listBegin[list + 1]; ++k)
                    {
                        switch (table.ops[k])
                        {
                        case Op::Push:
                            if (spanEnd != i || spanEnd == spanBegin)
                            {
                                m_token.append(text + spanBegin, spanEnd - spanBegin);
                                spanBegin = i;
                            }
                            spanEnd = i + 1;
                            break;
                        case Op::GetFloat:
                            takeNumber();
                            break;
                        case Op::SetX:
                        case Op::SetY:
                        case Op::SetZ:
                            setAxis(AxisOf(table.ops[k]));
                            break;
                        case Op::SetNormal:
                        case Op::SetFirstPoint:
                        case Op::SetSecondPoint:
                        case Op::SetThirdPoint:
                            m_points[RegisterOf(table.ops[k])] =
                                point_type(current[0], current[1], current[2]);
                            break;
                        case Op::OutputTriangle:
                            OutputTriangle(m_points[kNormal], m_points[kFirst], m_points[kSecond],
                                           m_points[kThird]);
                            break;
                        case Op::Other:
                            m_token.append(text + spanBegin, spanEnd - spanBegin);
                            spanBegin = spanEnd = 0;
                            SyncSteps(bytes, at.synced, i, symbolBefore, previous, state, previousEntry,
                                      entry);
                            at.synced = i + 1;
                            keep();
                            OnAction(table.actions[k]);
                            break;
                        }
                    }
                if (list == table.outputList && state != errorState && m_token.empty() &&
                    spanBegin == spanEnd)
                {
                    // Facets laid out as one of the last ones: their steps are known.
                    // Where the layouts keep missing, the facets differ: soon no more checks.
                    bool any = false;
                    for (bool check = misses <= 16 + 4 * followed; check;)
                    {
                        const FacetLayout* hit = nullptr;
                        for (std::uint32_t u = 0; u < layoutCount && hit == nullptr; ++u)
                        {
                            const FacetLayout& l = layouts[u];
                            if (l.state == state && l.entry == entry && i + l.length < count &&
                                SameClasses(table, bytes + i + 1, l.bytes, l.length))
                                hit = &l;
                        }
                        if (hit == nullptr)
                        {
                            misses += any || layoutCount == 0 ? 0 : 1;
                            break;
                        }
                        const std::size_t from = i + 1;
                        for (std::uint32_t u = 0; u < hit->numbers; ++u)
                        {
                            const FacetLayout::Number& read = hit->number[u];
                            number = static_cast<T>(
                                ReadPieceNumber(bytes, from + read.begin, from + read.end, count));
                            setAxis(read.store.axis);
                            m_points[read.store.to] = point_type(current[0], current[1], current[2]);
                        }
                        i += hit->length;
                        previous = hit->previous;
                        previousEntry = hit->previousEntry;
                        mark(i, previous, state, previousEntry, entry);
                        OutputTriangle(m_points[kNormal], m_points[kFirst], m_points[kSecond],
                                       m_points[kThird]);
                        ++followed;
                        any = true;
                    }
                    // The facet the steps took last, as a layout; fewer tries where few follow.
                    if (!any && lastOutput < i && i - lastOutput <= kLayoutBytes &&
                        lastOutputState == state && lastOutputEntry == entry && tries < 8 + followed / 16)
                    {
                        ++tries;
                        FacetLayout made;
                        if (MakeFacetLayout(table, bytes + lastOutput + 1,
                                            static_cast<std::uint32_t>(i - lastOutput), state, entry, made))
                        {
                            layouts[nextLayout] = made;
                            nextLayout = (nextLayout + 1) % kLayouts;
                            layoutCount = std::min(layoutCount + 1, kLayouts);
                        }
                    }
                    lastOutput = i;
                    lastOutputState = state;
                    lastOutputEntry = entry;
                }
            }
            if (state == errorState)
            {
                mark(i, previous, state, previousEntry, entry);
                m_token.append(text + spanBegin, spanEnd - spanBegin);
                spanBegin = spanEnd = 0;
                SyncSteps(bytes, at.synced, i, symbolBefore, previous, state, previousEntry, entry);
                at.synced = i + 1;
                keep();
                OnError(static_cast<std::uint16_t>(previous / classes), bytes[i],
                        static_cast<std::uint16_t>(state / classes));
            }
        }
        if (count > 0)
            mark(count - 1, previous, state, previousEntry, entry);
        m_token.append(text + spanBegin, spanEnd - spanBegin);
        keep();
    }
    catch (...)
    {
        keep();
        // The failing byte's own step was taken: its symbol is on the line.
        if (at.synced <= at.i && at.i < count)
            SyncSteps(bytes, at.synced, at.i, symbolBefore, at.previous, at.state, at.previousEntry,
                      at.entry);
        throw;
    }
    if (count > at.synced)
        SyncSteps(bytes, at.synced, count - 1, symbolBefore, at.previous, at.state, at.previousEntry,
                  at.entry);
}

template <typename T>
void qnASTLParser<T>::SyncSteps(const std::uint8_t* bytes, std::size_t from, std::size_t at,
                                std::uint8_t symbolBefore, std::uint32_t previous, std::uint32_t state,
                                std::uint32_t previousEntry, std::uint32_t entry)
{
    const std::uint32_t classes = ASCIISTLDenseTable().classes;
    SetStepState(static_cast<std::uint16_t>(previous / classes), static_cast<std::uint16_t>(state / classes),
                 at > 0 ? bytes[at - 1] : symbolBefore, bytes[at],
                 static_cast<std::int32_t>((previousEntry >> 16) & 0xFFu),
                 static_cast<std::int32_t>((entry >> 16) & 0xFFu));
    AdvanceLines(GetMutableLineTracker(), bytes + from, at + 1 - from);
}

template <typename T> void qnASTLParser<T>::SetX(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_points[kCurrent].x = Self(machine).m_number;
}

template <typename T> void qnASTLParser<T>::SetY(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_points[kCurrent].y = Self(machine).m_number;
}

template <typename T> void qnASTLParser<T>::SetZ(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_points[kCurrent].z = Self(machine).m_number;
}

template <typename T> void qnASTLParser<T>::SetNormal(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_points[kNormal] = Self(machine).m_points[kCurrent];
}

template <typename T> void qnASTLParser<T>::SetFirstPoint(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_points[kFirst] = Self(machine).m_points[kCurrent];
}

template <typename T> void qnASTLParser<T>::SetSecondPoint(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_points[kSecond] = Self(machine).m_points[kCurrent];
}

template <typename T> void qnASTLParser<T>::SetThirdPoint(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_points[kThird] = Self(machine).m_points[kCurrent];
}

template <typename T> void qnASTLParser<T>::CallOutputTriangle(misc::qnFunctionalAsciiFSM* machine)
{
    qnASTLParser& self = Self(machine);
    self.OutputTriangle(self.m_points[kNormal], self.m_points[kFirst], self.m_points[kSecond],
                        self.m_points[kThird]);
}

template class qnASTLParser<float>;
template class qnASTLParser<double>;
} // namespace cadcam
