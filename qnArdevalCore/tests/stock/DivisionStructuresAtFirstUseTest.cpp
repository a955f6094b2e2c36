// Division structures built by their first user, and flushes whose
// divisions finish on the calling thread or one thread each.
#include <qnArdevalCore/stock/InterleavedIntersectionStructuresImpl.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace division_structures_at_first_use_test
{
// Named, not file-local: the container is instantiated whole over this kind.
namespace firstuse
{
// What the structures of one container did, from any thread.
struct Ledger
{
    std::mutex mutex;
    std::vector<std::string> log;
    // Division numbers whose finish reports a change, and whose finish throws.
    std::set<int> changing, failing;

    void Write(const std::string& line)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        log.push_back(line);
    }
    std::vector<std::string> Take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> taken;
        taken.swap(log);
        std::sort(taken.begin(), taken.end());
        return taken;
    }
};

class CountedStructure
{
public:
    CountedStructure(Ledger& ledger, const Ardeval::FieldInterleaving& interleaving)
        : m_ledger(ledger), m_interleaving(interleaving), builtOn(omp_get_thread_num()),
          builtInTeam(omp_in_parallel() != 0)
    {
        m_ledger.Write("create " + Name());
    }
    bool Finish()
    {
        m_ledger.Write("finish " + Name());
        finishedInTeam = omp_in_parallel() != 0;
        const int k = m_interleaving.divisionNumber;
        if (m_ledger.failing.count(k) != 0)
            throw misc::qnException(0, L"failed " + std::to_wstring(k));
        return m_ledger.changing.count(k) != 0;
    }
    void Clear() { m_ledger.Write("clear " + Name()); }
    void Reset() { m_ledger.Write("reset " + Name()); }
    void DebugDraw() { m_ledger.Write("draw " + Name()); }
    void CopyIntersectorCacheFrom(const CountedStructure&) {}
    void ClearIntersectorCache() {}
    void SetGroupsEnabled(bool on) { groups = on; }

    std::string Name() const
    {
        return std::to_string(m_interleaving.divisionCount) + "/" +
               std::to_string(m_interleaving.divisionNumber);
    }
    const Ardeval::FieldInterleaving& Interleaving() const { return m_interleaving; }

private:
    Ledger& m_ledger;
    Ardeval::FieldInterleaving m_interleaving;

public:
    int builtOn;
    bool builtInTeam;
    bool finishedInTeam = false;
    // Unset until a count is given (SetActiveCount).
    bool groups = false;
};
} // namespace firstuse

namespace
{
using firstuse::CountedStructure;
using firstuse::Ledger;
using Structures = Ardeval::InterleavedIntersectionStructures<CountedStructure, Ledger>;
using Building = Structures::Building;
using Ardeval::FieldInterleaving;
using Lines = std::vector<std::string>;

// More than one thread to share a flush among.
bool TeamsAvailable()
{
    return omp_get_max_threads() > 1 && omp_get_thread_limit() > 1;
}
} // namespace
} // namespace division_structures_at_first_use_test

// An explicit instantiation stands in a namespace that encloses the template's.
template class Ardeval::InterleavedIntersectionStructures<
    division_structures_at_first_use_test::CountedStructure, division_structures_at_first_use_test::Ledger>;

namespace division_structures_at_first_use_test
{
// Until its first use a division is a new one: the operations on every
// structure pass it by; its first Get, on whichever thread asks, builds it.
TEST(DivisionStructuresAtFirstUse, EachIsBuiltByTheThreadThatFirstAsksForIt)
{
    Ledger ledger;
    Structures structures(&ledger);
    structures.Recreate();
    structures.Resize(4, Building::ByFirstUse);
    structures.SetActiveCount(4, true);
    EXPECT_EQ(Lines({"create 1/0"}), ledger.Take());
    EXPECT_EQ(4u, structures.GetDivisionCount());
    EXPECT_EQ(0u, structures.GetBuiltDivisionCount());

    EXPECT_FALSE(structures.FinishAll());
    structures.ClearAll();
    structures.ResetAll();
    structures.DebugDrawAll();
    structures.Finish(FieldInterleaving(4, 2));
    structures.Clear(FieldInterleaving(4, 2));
    structures.ResetOne(FieldInterleaving(4, 2));
    EXPECT_FALSE(structures.FinishDivisionsInParallel());
    EXPECT_EQ(Lines({"clear 1/0", "draw 1/0", "finish 1/0", "reset 1/0"}), ledger.Take());
    EXPECT_EQ(0u, structures.GetBuiltDivisionCount());
    EXPECT_THROW(structures.Get(FieldInterleaving(3, 0)), misc::qnException);

    std::vector<int> askedOn(4, -1);
#pragma omp parallel num_threads(4)
    {
        const int t = omp_get_thread_num();
        if (omp_get_num_threads() == 4)
        {
            askedOn[std::size_t(t)] = t;
            structures.Get(FieldInterleaving(4, t));
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        // A team short of four threads builds them below, on this one.
        const CountedStructure& division = structures.Get(FieldInterleaving(4, k));
        EXPECT_EQ(FieldInterleaving(4, k), division.Interleaving());
        EXPECT_TRUE(division.groups);
        if (askedOn[std::size_t(k)] >= 0)
        {
            EXPECT_EQ(k, division.builtOn);
            EXPECT_TRUE(division.builtInTeam || !TeamsAvailable());
        }
    }
    EXPECT_EQ(Lines({"create 4/0", "create 4/1", "create 4/2", "create 4/3"}), ledger.Take());
    EXPECT_EQ(4u, structures.GetBuiltDivisionCount());
    EXPECT_FALSE(structures.Get(FieldInterleaving()).groups);

    structures.Resize(4, Building::ByFirstUse);
    EXPECT_EQ(Lines(), ledger.Take()) << "the same count keeps them";
    structures.Resize(2, Building::ByFirstUse);
    EXPECT_EQ(Lines({"finish 4/0", "finish 4/1", "finish 4/2", "finish 4/3"}), ledger.Take())
        << "a new count finishes the built ones only";
    EXPECT_EQ(2u, structures.GetDivisionCount());
    EXPECT_EQ(0u, structures.GetBuiltDivisionCount());
    EXPECT_EQ(FieldInterleaving(2, 1), structures.GetByIndex(1).Interleaving());
    EXPECT_EQ(Lines({"create 2/1"}), ledger.Take());
    EXPECT_EQ("1/0", structures.GetByIndex(2).Name());
}

// A division built late is as one built at the count's change would be
// after the same hand-overs: its nail grouping follows the last count.
TEST(DivisionStructuresAtFirstUse, ALateOneHasTheGroupingOfOneBuiltAtOnce)
{
    struct Count
    {
        std::uint64_t count;
        bool flag;
    };
    const struct
    {
        const char* name;
        std::vector<Count> counts;
    } cases[] = {
        {"no count given", {}},
        {"parallel, grouped", {{3, true}}},
        {"parallel, not grouped", {{3, false}}},
        {"back to one thread", {{3, true}, {1, true}}},
        {"one thread, then parallel", {{1, true}, {3, true}}},
        {"grouping switched off", {{3, true}, {3, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ledger ledger;
        Structures atOnce(&ledger), late(&ledger);
        atOnce.Recreate();
        late.Recreate();
        atOnce.Resize(3, Building::InTurn);
        late.Resize(3, Building::ByFirstUse);
        for (const Count& count : c.counts)
        {
            atOnce.SetActiveCount(count.count, count.flag);
            late.SetActiveCount(count.count, count.flag);
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(atOnce.Get(FieldInterleaving(3, k)).groups, late.Get(FieldInterleaving(3, k)).groups)
                << k;
        EXPECT_EQ(atOnce.Get(FieldInterleaving()).groups, late.Get(FieldInterleaving()).groups);
    }
}

// However a flush is shared out, every division finishes once, the answer
// is whether any changed the field, and the first error by division number
// is thrown after all have finished.
TEST(DivisionFlush, EveryDivisionFinishesOnceInTurnOrSideBySide)
{
    const struct
    {
        const char* name;
        std::set<int> changing, failing;
        bool changed;
        const wchar_t* error;
    } cases[] = {
        {"nothing changes", {}, {}, false, nullptr},
        {"one changes", {3}, {}, true, nullptr},
        {"all change", {0, 1, 2, 3, 4}, {}, true, nullptr},
        {"one fails", {1}, {2}, false, L"failed 2"},
        {"two fail: the first by number", {}, {4, 1}, false, L"failed 1"},
    };
    const struct
    {
        const char* name;
        int handedOut;        // divisions asked for before the flush
        bool ownHistory;      // this container's flush before it was short
        bool kindHistory;     // another container's of the kind was
        std::int64_t belowNs; // finish in turn below this much work
        bool inTeam;
    } roads[] = {
        {"none cut since the last flush", 0, false, false, 1000000000, false},
        {"one cut since the last flush", 1, false, false, 1000000000, false},
        {"all cut, no threshold", 5, false, false, 0, true},
        {"all cut, a short flush before", 5, true, false, 1000000000, false},
        {"all cut, a short flush before, no threshold", 5, true, false, 0, true},
        {"all cut, a short flush of another container before", 5, false, true, 1000000000, false},
        {"all cut, a short flush before, a threshold below it", 5, true, false, 1, true},
    };
    for (const auto& road : roads)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            Ledger ledger;
            Structures structures(&ledger);
            structures.Recreate();
            structures.Resize(5, Building::InTurn);
            if (road.kindHistory)
            {
                Ledger other;
                Structures another(&other);
                another.Resize(5, Building::InTurn);
                for (int k = 0; k < 5; ++k)
                    another.Get(FieldInterleaving(5, k));
                another.FinishDivisionsInParallel(0);
            }
            if (road.ownHistory)
            {
                for (int k = 0; k < 5; ++k)
                    structures.Get(FieldInterleaving(5, k));
                structures.FinishDivisionsInParallel(0);
            }
            for (int k = 0; k < road.handedOut; ++k)
                structures.Get(FieldInterleaving(5, k));
            ledger.Take();
            ledger.changing = c.changing;
            ledger.failing = c.failing;
            bool changed = false;
            std::wstring error;
            try
            {
                changed = structures.FinishDivisionsInParallel(road.belowNs);
            }
            catch (const misc::qnException& e)
            {
                error = static_cast<const std::wstring&>(e.GetMessage());
            }
            EXPECT_EQ(c.error != nullptr ? std::wstring(c.error) : std::wstring(), error);
            EXPECT_EQ(c.changed, changed);
            EXPECT_EQ(Lines({"finish 5/0", "finish 5/1", "finish 5/2", "finish 5/3", "finish 5/4"}),
                      ledger.Take());
            if (TeamsAvailable())
            {
                for (int k = 0; k < 5; ++k)
                    EXPECT_EQ(road.inTeam, structures.Get(FieldInterleaving(5, k)).finishedInTeam) << k;
            }
        }
}

// A flush leaves its divisions as not cut: the next flush with nothing cut
// in between stays on the calling thread.
TEST(DivisionFlush, ASecondFlushWithNothingCutStaysOnTheCallingThread)
{
    if (!TeamsAvailable())
        GTEST_SKIP() << "one thread only";
    Ledger ledger;
    Structures structures(&ledger);
    structures.Recreate();
    structures.Resize(4, Building::ByFirstUse);
    for (int k = 0; k < 4; ++k)
        structures.Get(FieldInterleaving(4, k));
    structures.FinishDivisionsInParallel(0);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(structures.Get(FieldInterleaving(4, k)).finishedInTeam) << k;
    }
    // The Get calls above count as cuts: finish them away first.
    structures.FinishDivisions();
    structures.FinishDivisionsInParallel(0);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE(structures.GetByIndex(std::uint64_t(k)).finishedInTeam) << k;
    }
}
} // namespace division_structures_at_first_use_test
