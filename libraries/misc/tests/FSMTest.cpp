#include "AddressSpaceLimit.h"
#include "MiscTestFolder.h"

#include <misc/qnAsciiFSM.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>

namespace fsm_test
{
using misc::qnAsciiFSM;
using misc::qnAsciiFSMSpecification;
using misc::qnFunctionalAsciiFSM;
using misc::qnSyntaxChecker;

namespace
{
// Writes specification streams in the compact and the full form.
class SpecWriter
{
public:
    SpecWriter& U8(std::uint32_t v)
    {
        m_bytes.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    SpecWriter& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
    SpecWriter& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    SpecWriter& Zero(const std::string& s)
    {
        m_bytes += s;
        return U8(0);
    }
    SpecWriter& Counted(const std::string& s)
    {
        U32(static_cast<std::uint32_t>(s.size()));
        m_bytes += s;
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

struct Transition
{
    std::uint16_t from, group, to;
};
struct Output
{
    std::uint16_t state, group;
    std::vector<std::uint8_t> actions;
};

struct CompactSpec
{
    std::uint32_t states = 1;
    std::uint16_t initial = 0, reserved = 0, error = 0;
    std::vector<std::vector<std::uint8_t>> groups;
    std::vector<Transition> transitions;
    std::vector<Output> outputs;
    std::vector<std::string> actionNames;

    std::string Bytes() const
    {
        SpecWriter w;
        w.U32(states).U16(initial).U16(reserved).U16(error).U32(static_cast<std::uint32_t>(groups.size()));
        for (const auto& g : groups)
        {
            w.U32(static_cast<std::uint32_t>(g.size()));
            for (auto b : g)
                w.U8(b);
        }
        w.U32(static_cast<std::uint32_t>(transitions.size()));
        for (const auto& t : transitions)
            w.U16(t.from).U16(t.group).U16(t.to);
        w.U32(static_cast<std::uint32_t>(outputs.size()));
        for (const auto& o : outputs)
        {
            w.U16(o.state).U16(o.group).U8(static_cast<std::uint32_t>(o.actions.size()));
            for (auto a : o.actions)
                w.U8(a);
        }
        w.U32(static_cast<std::uint32_t>(actionNames.size()));
        for (const auto& n : actionNames)
            w.Zero(n);
        return w.Bytes();
    }
};

qnAsciiFSMSpecification LoadCompact(const std::string& bytes)
{
    std::istringstream in(bytes);
    qnAsciiFSMSpecification spec;
    spec.LoadCompact(in);
    return spec;
}

// A small line grammar: state 0 reads letters (action {Letter}), a line feed
// goes to state 1 ({Line} then {Letter}), anything else leads to the error state 2.
CompactSpec LineGrammar()
{
    CompactSpec s;
    s.states = 3;
    s.initial = 0;
    s.reserved = 2;
    s.error = 2;
    std::vector<std::uint8_t> letters;
    for (int c = 'a'; c <= 'z'; ++c)
        letters.push_back(static_cast<std::uint8_t>(c));
    letters.push_back('\r');
    s.groups = {letters};
    s.transitions = {{0, 256, 0}, {1, 256, 0}, {0, '\n', 1}, {1, '\n', 1}, {2, 256, 2}};
    s.outputs = {{0, 256, {0}}, {1, 256, {0}}, {0, '\n', {1, 0}}};
    s.actionNames = {"{Letter}", "{Line}"};
    return s;
}
} // namespace

TEST(FSMSpecification, OneStateWithoutEntriesIsUniform)
{
    const auto spec = LoadCompact(CompactSpec().Bytes());
    ASSERT_EQ(16u, spec.GetBlocks().size());
    for (const auto& b : spec.GetBlocks())
    {
        EXPECT_EQ(-1, b.detailIndex);
        EXPECT_EQ(0, b.nextState);
        EXPECT_EQ(0, b.listId);
    }
    EXPECT_TRUE(spec.GetDetails().empty());
    ASSERT_EQ(1u, spec.GetDistinctLists().size());
    EXPECT_TRUE(spec.GetDistinctLists()[0].empty());
    EXPECT_TRUE(spec.GetNextStates().empty()) << "the dense table is dropped after the build";
    EXPECT_TRUE(spec.GetListIds().empty());
    EXPECT_TRUE(spec.GetLists().empty());
}

TEST(FSMSpecification, OneByteMakesItsBlockDetailedAndTheLaterEntryWins)
{
    CompactSpec s;
    s.states = 3;
    s.error = 2;
    s.transitions = {{0, 0x45, 0}, {0, 0x45, 1}};
    const auto spec = LoadCompact(s.Bytes());
    ASSERT_EQ(48u, spec.GetBlocks().size());
    const auto& block = spec.GetBlocks()[4];
    ASSERT_EQ(0, block.detailIndex);
    EXPECT_EQ(2, block.nextState) << "the first byte's pair stays in the entry";
    ASSERT_EQ(1u, spec.GetDetails().size());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(i == 5 ? 1 : 2, spec.GetDetails()[0].entries[i].nextState) << i;
        EXPECT_EQ(0, spec.GetDetails()[0].entries[i].listId);
    }
    EXPECT_EQ(2u, spec.GetTransitionCount()) << "both assignments lead away from the error state";
}

TEST(FSMSpecification, GroupCoveringABlockAndSharedActionLists)
{
    CompactSpec s;
    s.states = 2;
    s.error = 1;
    std::vector<std::uint8_t> block;
    for (int b = 0x30; b < 0x40; ++b)
        block.push_back(static_cast<std::uint8_t>(b));
    s.groups = {block};
    s.transitions = {{0, 256, 0}, {1, 'x', 0}};
    s.outputs = {{0, 256, {3, 1}}, {1, 'x', {3, 1}}, {1, 'y', {2}}};
    s.actionNames = {"{A}", "{B}", "{C}", "{D}"};
    const auto spec = LoadCompact(s.Bytes());
    const auto& uniform = spec.GetBlocks()[3];
    EXPECT_EQ(-1, uniform.detailIndex);
    EXPECT_EQ(0, uniform.nextState);
    EXPECT_EQ(1, uniform.listId) << "the first non-empty list gets id 1";
    ASSERT_EQ(3u, spec.GetDistinctLists().size());
    EXPECT_EQ((std::vector<std::uint8_t>{3, 1}), spec.GetDistinctLists()[1]);
    EXPECT_EQ((std::vector<std::uint8_t>{2}), spec.GetDistinctLists()[2]);
    const auto& mixed = spec.GetBlocks()[16 + 7]; // state 1, bytes 0x70..0x7F
    ASSERT_GE(mixed.detailIndex, 0);
    EXPECT_EQ(1, spec.GetDetails()[mixed.detailIndex].entries['x' & 15].listId) << "same list, same id";
    EXPECT_EQ(2, spec.GetDetails()[mixed.detailIndex].entries['y' & 15].listId);
    EXPECT_EQ(18u, spec.GetOutputCount());
    EXPECT_EQ(4u, spec.GetActionCount());
}

TEST(FSMSpecification, FullFormBuildsTheSameTableWithNames)
{
    const CompactSpec compact = LineGrammar();
    SpecWriter w;
    w.U32(3).U16(0).U16(2).U16(2);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> transitions;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> outputs;
    for (int state = 0; state < 3; ++state)
        for (int b = 0; b < 256; ++b)
        {
            const bool letter = (b >= 'a' && b <= 'z') || b == '\r';
            if (state == 2)
                transitions.push_back({2 * 256 + b, 2});
            else if (letter)
            {
                transitions.push_back({static_cast<std::uint32_t>(state * 256 + b), 0});
                outputs.push_back({static_cast<std::uint32_t>(state * 256 + b), {0}});
            }
            else if (b == '\n')
                transitions.push_back({static_cast<std::uint32_t>(state * 256 + b), 1});
        }
    outputs.push_back({'\n', {1, 0}});
    w.U32(static_cast<std::uint32_t>(transitions.size()));
    for (const auto& t : transitions)
        w.U32(t.first).U16(t.second);
    w.Counted("Start").Counted("NewLine").Counted("Error");
    for (int b = 0; b < 256; ++b)
        w.Counted("sym" + std::to_string(b));
    w.U32(static_cast<std::uint32_t>(outputs.size()));
    for (const auto& o : outputs)
    {
        w.U32(o.first).U8(static_cast<std::uint32_t>(o.second.size()));
        for (auto a : o.second)
            w.U8(a);
    }
    w.U32(2).Counted("{Letter}").Counted("{Line}");

    std::istringstream fullIn(w.Bytes());
    qnAsciiFSMSpecification full;
    full.Load(fullIn);
    const auto fromCompact = LoadCompact(compact.Bytes());
    ASSERT_EQ(fromCompact.GetBlocks().size(), full.GetBlocks().size());
    for (std::size_t i = 0; i < full.GetBlocks().size(); ++i)
    {
        EXPECT_EQ(fromCompact.GetBlocks()[i].nextState, full.GetBlocks()[i].nextState) << i;
        EXPECT_EQ(fromCompact.GetBlocks()[i].detailIndex, full.GetBlocks()[i].detailIndex) << i;
    }
    EXPECT_EQ(fromCompact.GetDistinctLists(), full.GetDistinctLists());
    EXPECT_EQ("NewLine", full.GetStateNames()[1]);
    EXPECT_EQ("sym65", full.GetSymbolNames()['A']);
    EXPECT_EQ(transitions.size(), full.GetTransitionCount());

    std::istringstream machineIn(w.Bytes());
    qnAsciiFSM machine(machineIn, false);
    EXPECT_TRUE(machine.AreNamesLoaded());
    EXPECT_EQ(0, machine.ProcessSymbol('a'));
    EXPECT_EQ(1, machine.ProcessSymbol('\n'));
    EXPECT_EQ(2, machine.ProcessSymbol('!'));
}

TEST(FSMSpecification, TruncatedOrInconsistentStreamsAreRefused)
{
    const std::string good = LineGrammar().Bytes();
    for (std::size_t cut = 0; cut < good.size(); ++cut)
    {
        std::istringstream in(good.substr(0, cut));
        qnAsciiFSMSpecification spec;
        EXPECT_THROW(spec.LoadCompact(in), misc::qnException) << "cut at " << cut;
    }

    struct Case
    {
        const char* what;
        CompactSpec spec;
    };
    std::vector<Case> cases;
    cases.push_back({"no state", CompactSpec()});
    cases.back().spec.states = 0;
    cases.push_back({"initial state", CompactSpec()});
    cases.back().spec.initial = 1;
    cases.push_back({"error state", CompactSpec()});
    cases.back().spec.error = 4;
    cases.push_back({"to-state", CompactSpec()});
    cases.back().spec.transitions = {{0, 'a', 1}};
    cases.push_back({"from-state", CompactSpec()});
    cases.back().spec.transitions = {{3, 'a', 0}};
    cases.push_back({"group", CompactSpec()});
    cases.back().spec.transitions = {{0, 257, 0}};
    cases.push_back({"output state", CompactSpec()});
    cases.back().spec.outputs = {{1, 'a', {0}}};
    cases.push_back({"output group", CompactSpec()});
    cases.back().spec.outputs = {{0, 300, {0}}};
    cases.push_back({"distinct lists", CompactSpec()});
    for (int b = 0; b < 256; ++b)
        cases.back().spec.outputs.push_back({0, static_cast<std::uint16_t>(b), {1, static_cast<std::uint8_t>(b)}});
    for (const Case& c : cases)
    {
        std::istringstream in(c.spec.Bytes());
        qnAsciiFSMSpecification spec;
        EXPECT_THROW(spec.LoadCompact(in), misc::qnException) << c.what;
    }

    SpecWriter bad;
    bad.U32(1).U16(0).U16(0).U16(0).U32(1).U32(256).U16(0); // index 256 is outside one state
    std::istringstream in(bad.Bytes());
    qnAsciiFSMSpecification spec;
    EXPECT_THROW(spec.Load(in), misc::qnException);
}

namespace
{
// The 26 bytes of a compact specification of 65536 states and no entries.
std::string LargestEmptySpec()
{
    CompactSpec s;
    s.states = 65536;
    return s.Bytes();
}

bool RefusedAsMalformed(const std::string& bytes, bool compact)
{
    std::istringstream in(bytes);
    qnAsciiFSMSpecification spec;
    try
    {
        if (compact)
            spec.LoadCompact(in);
        else
            spec.Load(in);
    }
    catch (const misc::qnException&)
    {
        return true;
    }
    return false;
}
} // namespace

TEST(FSMSpecification, LargestStateCountTakesAFewBytesPerPair)
{
    ASSERT_EQ(26u, LargestEmptySpec().size());
    const auto spec = LoadCompact(LargestEmptySpec());
    EXPECT_EQ(65536u * 16, spec.GetBlocks().size());
    EXPECT_TRUE(spec.GetDetails().empty());
    EXPECT_EQ(1u, spec.GetDistinctLists().size());

    if (!misctest::kAddressSpaceLimitWorks)
        GTEST_SKIP() << "the sanitizer's shadow memory defeats the address-space limit";
    // 16.7 million pairs: a vector per pair would need several hundred MiB.
    const misctest::LimitedRun run =
        misctest::RunWithAddressSpaceGrowth(192u << 20,
                                            []
                                            {
                                                const auto loaded = LoadCompact(LargestEmptySpec());
                                                return loaded.GetBlocks().size() == 65536u * 16;
                                            });
    EXPECT_EQ(misctest::kBodyTrue, run) << "2: out of memory";
}

TEST(FSMSpecification, CountsBeyondTheRemainingInputAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool compact;
    };
    std::vector<Case> cases;
    SpecWriter largest;
    largest.U32(65536).U16(0).U16(0).U16(0);
    cases.push_back({"full form naming 65536 states in a few bytes",
                     SpecWriter(largest).U32(0).Counted("s").Bytes(), false});
    cases.push_back({"compact form without its counts", SpecWriter(largest).U32(0).Bytes(), true});
    SpecWriter header;
    header.U32(1).U16(0).U16(0).U16(0);
    cases.push_back({"groups", SpecWriter(header).U32(0xFFFFFFFFu).U32(0).U32(0).U32(0).Bytes(), true});
    cases.push_back(
        {"group length", SpecWriter(header).U32(1).U32(0xFFFFFFF0u).U32(0).U32(0).U32(0).Bytes(), true});
    cases.push_back({"transitions", SpecWriter(header).U32(0).U32(0x40000000u).U32(0).U32(0).Bytes(), true});
    cases.push_back({"outputs", SpecWriter(header).U32(0).U32(0).U32(0x40000000u).U32(0).Bytes(), true});
    cases.push_back({"action names", SpecWriter(header).U32(0).U32(0).U32(0).U32(0x40000000u).Bytes(), true});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(RefusedAsMalformed(c.bytes, c.compact));
        if (!misctest::kAddressSpaceLimitWorks || c.compact)
            continue;
        // The full form must be refused before the dense tables exist.
        const misctest::LimitedRun run = misctest::RunWithAddressSpaceGrowth(
            8u << 20, [&] { return RefusedAsMalformed(c.bytes, c.compact); });
        EXPECT_EQ(misctest::kBodyTrue, run) << "2: out of memory";
    }
}

TEST(FSMSpecification, GroupsAreSetsAndListIdsAreGivenBack)
{
    // One byte listed 100000 times, used by 100000 transitions and outputs:
    // each entry assigns one pair, whatever the group's length.
    CompactSpec s;
    s.states = 2;
    s.error = 1;
    s.groups = {std::vector<std::uint8_t>(100000, 'a')};
    for (int i = 0; i < 100000; ++i)
    {
        s.transitions.push_back({0, 256, 0});
        // 300 distinct lists on one pair, each replacing the one before.
        if (i < 300)
            s.outputs.push_back(
                {0, 256, {static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)}});
    }
    s.actionNames = {"{A}", "{B}"};
    const auto started = std::chrono::steady_clock::now();
    const auto spec = LoadCompact(s.Bytes());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(100000u * 100000u, spec.GetTransitionCount()) << "counted as listed (modulo 2^32)";
    EXPECT_EQ(300u * 100000u, spec.GetOutputCount());
    ASSERT_EQ(2u, spec.GetDistinctLists().size()) << "only the last list is in use";
    EXPECT_EQ((std::vector<std::uint8_t>{299 & 0xFF, 299 >> 8}), spec.GetDistinctLists()[1]);
    const auto& block = spec.GetBlocks()['a' >> 4];
    ASSERT_GE(block.detailIndex, 0);
    EXPECT_EQ(1, spec.GetDetails()[block.detailIndex].entries['a' & 15].listId);
    EXPECT_EQ(0, spec.GetDetails()[block.detailIndex].entries['a' & 15].nextState);
}

TEST(FSMSpecification, OutputSpecificationKeepsOneListIdPerPair)
{
    std::istringstream in(LineGrammar().Bytes());
    misc::qnOutputFSMSpecification<std::uint8_t, std::uint8_t, std::uint16_t> spec;
    spec.ReadCompact(in);
    ASSERT_EQ(3u * 256, spec.GetListIds().size());
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0}), spec.GetActionList(0, '\n'));
    EXPECT_EQ((std::vector<std::uint8_t>{0}), spec.GetActionList(1, 'q'));
    EXPECT_TRUE(spec.GetActionList(2, 'q').empty());
    EXPECT_TRUE(spec.GetLists()[0].empty());
}

TEST(FSMSpecification, NamesFileReplacesStateCountButNotTheTable)
{
    misctest::TestFolder folder("fsmnames");
    const std::string path = folder.Path("names.bin");
    SpecWriter w;
    for (int b = 0; b < 256; ++b)
        w.Zero("s" + std::to_string(b));
    w.U32(4).Zero("A").Zero("B").Zero("C").Zero("D");
    misctest::WriteText(path, w.Bytes());

    auto spec = LoadCompact(LineGrammar().Bytes());
    const auto blocks = spec.GetBlocks().size();
    spec.LoadNames(misc::qnstring(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(4u, spec.GetStateCount());
    EXPECT_EQ("C", spec.GetStateNames()[2]);
    EXPECT_EQ("s10", spec.GetSymbolNames()[10]);
    EXPECT_EQ(blocks, spec.GetBlocks().size());

    // A truncated names file changes nothing; a missing one is ignored.
    misctest::WriteText(path, w.Bytes().substr(0, 300));
    auto other = LoadCompact(LineGrammar().Bytes());
    other.LoadNames(misc::qnstring(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(3u, other.GetStateCount());
    EXPECT_TRUE(other.GetStateNames().empty());
    other.LoadNames(misc::qnstring(L"/no/such/names"));
    EXPECT_EQ(3u, other.GetStateCount());
}

TEST(FSMSpecification, CopiesStepOnTheirOwnTables)
{
    auto original = std::make_unique<qnAsciiFSMSpecification>(LoadCompact(LineGrammar().Bytes()));
    const qnAsciiFSMSpecification copy(*original);
    original.reset();
    EXPECT_EQ(copy.GetBlocks().size(), 48u);
    const auto& block = copy.GetBlocks()[6]; // '`' and 'a' to 'o'
    ASSERT_GE(block.detailIndex, 0);
    EXPECT_EQ(2, block.nextState);
    EXPECT_EQ(0, copy.GetDetails()[block.detailIndex].entries['a' & 15].nextState);
    std::istringstream in(LineGrammar().Bytes());
    qnAsciiFSM machine(in, true);
    const qnAsciiFSM copied(machine);
    qnAsciiFSM stepped(copied);
    EXPECT_EQ(0, stepped.ProcessSymbol('a'));
    EXPECT_EQ(1, stepped.ProcessSymbol('\n'));
}

namespace
{
// Records the hook calls of one machine.
class RecordingFSM : public qnFunctionalAsciiFSM
{
public:
    explicit RecordingFSM(std::istream& in) : qnFunctionalAsciiFSM(in, true, &Record) {}
    std::vector<std::string> calls;

protected:
    void OnSymbol(std::uint8_t symbol) override { calls.push_back("symbol " + std::to_string(symbol)); }
    void OnAction(std::uint8_t action) override
    {
        calls.push_back("action " + std::to_string(action));
        qnFunctionalAsciiFSM::OnAction(action);
    }
    void OnTransition(std::uint16_t previous, std::uint8_t symbol, std::uint16_t current) override
    {
        calls.push_back("transition " + std::to_string(previous) + " " + std::to_string(symbol) + " " +
                        std::to_string(current));
    }

private:
    static void Record(qnFunctionalAsciiFSM* machine) { static_cast<RecordingFSM*>(machine)->calls.push_back("run"); }
};

int g_first = 0;
int g_second = 0;
void First(qnFunctionalAsciiFSM*) { ++g_first; }
void Second(qnFunctionalAsciiFSM*) { ++g_second; }
} // namespace

TEST(AsciiFSM, StepsCallSymbolThenActionsInOrderThenTransition)
{
    std::istringstream in(LineGrammar().Bytes());
    RecordingFSM m(in);
    EXPECT_EQ(2, m.GetPreviousState()) << "a fresh machine comes from the error state";
    EXPECT_EQ(0, m.GetCurrentState());
    EXPECT_FALSE(m.AreNamesLoaded());
    EXPECT_EQ(1, m.ProcessSymbol('\n'));
    const std::vector<std::string> expected = {"symbol 10", "action 1", "run", "action 0", "run", "transition 0 10 1"};
    EXPECT_EQ(expected, m.calls);
    EXPECT_EQ(0, m.GetPreviousState());
    EXPECT_EQ(10, m.GetCurrentSymbol());
    m.ProcessSymbol('q');
    EXPECT_EQ(10, m.GetPreviousSymbol());
    EXPECT_EQ('q', m.GetCurrentSymbol());
}

TEST(AsciiFSM, FunctionsBindByBracedName)
{
    std::istringstream in(LineGrammar().Bytes());
    qnFunctionalAsciiFSM m(in, true, nullptr);
    EXPECT_FALSE(m.SetFunction("Missing", &First));
    EXPECT_FALSE(m.SetFunction("{Letter}", &First)) << "the braces are added by the lookup";
    EXPECT_TRUE(m.SetFunction("Letter", &First));
    EXPECT_TRUE(m.SetFunction("Letter", &Second));
    g_first = g_second = 0;
    m.ProcessSymbol('a');
    m.ProcessSymbol('b');
    EXPECT_EQ(0, g_first);
    EXPECT_EQ(2, g_second);
}

TEST(AsciiFSM, UnboundActionNamesItself)
{
    CompactSpec s = LineGrammar();
    s.actionNames = {"{SetX}", "{Line}"};
    std::istringstream in(s.Bytes());
    qnFunctionalAsciiFSM m(in, true, nullptr);
    try
    {
        m.ProcessSymbol('a');
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Function {SetX} is not defined", std::wstring(e.GetMessage()));
        EXPECT_EQ(0, e.GetCode());
    }
    EXPECT_EQ(0, m.GetCurrentState()) << "the step happened before the action";

    CompactSpec beyond = LineGrammar();
    beyond.outputs = {{0, 'a', {7}}};
    std::istringstream in2(beyond.Bytes());
    qnFunctionalAsciiFSM m2(in2, true, &First);
    EXPECT_THROW(m2.ProcessSymbol('a'), misc::qnException) << "an action without a name";
}

namespace
{
class CheckerFixture : public ::testing::Test
{
protected:
    std::string Feed(const std::string& input, const misc::qnstring& names = misc::qnstring(L"/no/names"))
    {
        std::istringstream in(LineGrammar().Bytes());
        qnSyntaxChecker checker(in, names);
        checker.SetFunction("Letter", &First);
        checker.SetFunction("Line", &Second);
        std::ostringstream captured;
        std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
        for (char c : input)
            checker.ProcessSymbol(static_cast<std::uint8_t>(c));
        std::cout.rdbuf(previous);
        tracker = checker.GetLineTracker();
        return captured.str();
    }
    misc::qnLineTracker tracker;
};
} // namespace

TEST_F(CheckerFixture, ReportGivesLineColumnAndBothLines)
{
    const std::string report = Feed("ab\ncD");
    EXPECT_EQ("\tUnexpected symbol at: 1:2\n Previous line: 'ab'\n Current line: \"cD\"\n0 -> 68 -> 2\n", report);
    EXPECT_EQ(1u, tracker.line);
    EXPECT_EQ(2u, tracker.column);
}

TEST_F(CheckerFixture, CarriageReturnStaysInTheLineAndNamesAreUsed)
{
    misctest::TestFolder folder("checker");
    SpecWriter w;
    for (int b = 0; b < 256; ++b)
        w.Zero(b == '!' ? "'!'" : "s" + std::to_string(b));
    w.U32(3).Zero("Text").Zero("LineStart").Zero("Error");
    const std::string path = folder.Path("names.bin");
    misctest::WriteText(path, w.Bytes());
    const std::string report = Feed("x\r\nab\r\n!", misc::qnstring(std::wstring(path.begin(), path.end())));
    EXPECT_EQ("\tUnexpected symbol at: 2:1\n Previous line: 'ab\r'\n Current line: \"!\"\nLineStart -> '!' -> Error\n",
              report);
}

TEST_F(CheckerFixture, CleanInputReportsNothing)
{
    EXPECT_EQ("", Feed("abc\ndef\n"));
    EXPECT_EQ(2u, tracker.line);
    EXPECT_EQ(0u, tracker.column);
}
} // namespace fsm_test
