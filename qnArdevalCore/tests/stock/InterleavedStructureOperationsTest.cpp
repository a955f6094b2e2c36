/*
 * Tests the same container with two other kinds of structure: one with its own Reset, drawing and
 * grouping, and one with just the required operations. This shows that optional operations are
 * used where a kind has them and replaced or skipped where it does not. The tests follow lookup,
 * resizing, resetting and the hand-over between a parallel and a sequential batch, mostly through
 * the owner's log. The last test is separate and recomputes the integer pair hash step by step.
 */
#include "RecordingIntersectionStructure.h"

#include <qnArdevalCore/simulation/HashIntPair.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructuresImpl.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace interleaved_structure_operations_test
{
// Named, not file-local: the class is instantiated whole over these kinds
// below, and the members no test calls would otherwise be unused functions
// of this file.
namespace interleavedops
{
using Owner = stocktest::RecordingOwner;

// The recording kind with grouping, a reset of its own and drawing.
class GroupedStructure : public stocktest::RecordingIntersectionStructure
{
public:
    // The base class and this class record into the same log of the owner, so the entries of both
    // appear in one common order.
    GroupedStructure(Owner& owner, const Ardeval::FieldInterleaving& interleaving)
        : RecordingIntersectionStructure(owner, interleaving), m_log(owner.log)
    {
    }
    // Writes "reset" where the base would write "clear", so the log tells whether the container
    // chose this operation or fell back to Clear.
    void Reset() { m_log.push_back("reset " + Name()); }
    void DebugDraw() { m_log.push_back("draw " + Name()); }
    void SetGroupsEnabled(bool on) { groups = on; }

    // Holds the last value the container passed in; the hand-over test reads it to see who has
    // grouping switched on.
    bool groups = false;

private:
    // A reference into the owner, which therefore has to outlive the structures. The tests declare
    // the owner first for this reason.
    std::vector<std::string>& m_log;
};

// A kind with only the required operations: Reset falls back to Clear.
class PlainStructure
{
public:
    PlainStructure(Owner& owner, const Ardeval::FieldInterleaving&) : m_owner(owner) {}
    // Reports that finishing changed nothing.
    bool Finish() { return false; }
    void Clear() { m_owner.log.push_back("clear"); }
    void CopyIntersectorCacheFrom(const PlainStructure&) {}
    void ClearIntersectorCache() {}

private:
    Owner& m_owner;
};
} // namespace interleavedops

namespace
{
using interleavedops::GroupedStructure;
using interleavedops::Owner;
using interleavedops::PlainStructure;
using Grouped = Ardeval::InterleavedIntersectionStructures<GroupedStructure, Owner>;
using Plain = Ardeval::InterleavedIntersectionStructures<PlainStructure, Owner>;
using Ardeval::FieldInterleaving;
using Strings = std::vector<std::string>;
} // namespace
} // namespace interleaved_structure_operations_test

// An explicit instantiation stands in a namespace that encloses the template's.
template class Ardeval::InterleavedIntersectionStructures<interleaved_structure_operations_test::GroupedStructure,
                                                          stocktest::RecordingOwner>;
// This kind has no Reset, DebugDraw, SetGroupsEnabled or ClearsAtNextUse. Compiling the whole
// template over it proves that no member requires them; a new unconditional call to one of them
// would break the build here.
template class Ardeval::InterleavedIntersectionStructures<interleaved_structure_operations_test::PlainStructure,
                                                          stocktest::RecordingOwner>;

namespace interleaved_structure_operations_test
{
TEST(InterleavedStructureOperations, GetAndGetByIndex)
{
    Owner owner;
    Grouped structures(&owner);
    geometry_test::ExpectRootMessage(
        [&] { structures.Get(FieldInterleaving()); },
        L"Single-core intersection-structures are null. Could not get intersection-structures!");
    // Before Recreate there is neither a division nor a single-core structure, so even index 0 is
    // out of range.
    geometry_test::ExpectRootMessage([&] { structures.GetByIndex(0); },
                                     L"The structure with this index does not exist.");
    structures.Recreate();
    structures.Resize(3);
    EXPECT_EQ("1/0", structures.Get(FieldInterleaving()).Name());
    EXPECT_EQ("3/2", structures.Get(FieldInterleaving(3, 2)).Name());
    geometry_test::ExpectRootMessage(
        [&] { structures.Get(FieldInterleaving(2, 1)); },
        L"Interleaving does not match interleaved-intersection-structure. Could not "
        L"get interleaved structure!");
    // Indices count the divisions first and put the single-core structure last: with three
    // divisions index 3 is 1/0 and index 4 is the first invalid one.
    const char* const byIndex[] = {"3/0", "3/1", "3/2", "1/0"};
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(byIndex[i], structures.GetByIndex(i).Name());
    geometry_test::ExpectRootMessage([&] { structures.GetByIndex(4); },
                                     L"The structure with this index does not exist.");
}

TEST(InterleavedStructureOperations, ResizeResetAndFinish)
{
    struct Case
    {
        std::uint64_t count;
        std::size_t divisions;
    };
    // Every case starts from four divisions. Counts 1 and 0 leave none, 2 replaces them by two,
    // and 4 changes nothing.
    for (const Case& c : {Case{1, 0}, Case{0, 0}, Case{2, 2}, Case{4, 4}})
    {
        SCOPED_TRACE(c.count);
        Owner owner;
        Grouped structures(&owner);
        structures.Recreate();
        structures.Resize(4);
        // Serves as a marker: it survives just when Resize keeps this very structure and does not
        // build a new one with the same name.
        structures.Get(FieldInterleaving(4, 1)).cache.push_back("kept");
        structures.Resize(c.count);
        EXPECT_EQ(c.divisions, structures.GetDivisionCount());
        if (c.count == 4)
        {
            EXPECT_EQ(Strings{"kept"}, structures.Get(FieldInterleaving(4, 1)).cache);
        }
    }
    Owner owner;
    Grouped structures(&owner);
    structures.Recreate();
    structures.Resize(2);
    owner.log.clear();
    structures.ResetOne(FieldInterleaving(2, 1));
    structures.ResetOne(FieldInterleaving());
    structures.ResetOne(FieldInterleaving(3, 2)); // no such entry: skipped
    structures.ResetAll();
    structures.DebugDrawAll();
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments. The expected order has the two single resets first, then ResetAll and the
    // drawing, both with 1/0 ahead of the divisions.
    EXPECT_EQ((Strings{"reset 2/1", "reset 1/0", "reset 1/0", "reset 2/0", "reset 2/1", "draw 1/0",
                       "draw 2/0", "draw 2/1"}),
              owner.log);
    EXPECT_FALSE(structures.FinishAll());
    owner.changing = {"2/1"};
    EXPECT_TRUE(structures.FinishAll());
    EXPECT_FALSE(structures.FinishSingle());
    owner.changing = {"1/0"};
    EXPECT_TRUE(structures.FinishAll());
    EXPECT_FALSE(structures.FinishDivisions());
    // ClearInterleaved and ResetSingle do not finish.
    owner.log.clear();
    // Both calls discard what they replace without a "finish" entry, so a caller that wants to
    // keep pending cuts has to finish first.
    structures.ClearInterleaved();
    structures.ResetSingle();
    EXPECT_EQ((Strings{"delete 2/0", "delete 2/1", "delete 1/0", "create 1/0"}), owner.log);
    EXPECT_EQ(0u, structures.GetDivisionCount());

    Owner plainOwner;
    Plain plain(&plainOwner);
    plain.Recreate();
    // There are no divisions, so the fallback to Clear is logged once. The drawing call after it
    // adds nothing, because this kind cannot draw.
    plain.ResetAll();
    plain.DebugDrawAll();
    EXPECT_EQ(Strings{"clear"}, plainOwner.log);
}

// A parallel batch of four, then a sequential run: grouping and the cache
// follow the structures in use; the four stay.
TEST(InterleavedStructureOperations, HandOverBetweenBatches)
{
    for (const bool groupsEnabled : {true, false})
    {
        SCOPED_TRACE(groupsEnabled);
        Owner owner;
        Grouped structures(&owner);
        structures.Recreate();
        structures.GetSingle()->cache.push_back("tool");
        structures.FinishSingle();
        // The divisions have to exist before SetActiveCount can hand them the cache and the
        // grouping.
        structures.Resize(4);
        structures.SetActiveCount(4, groupsEnabled);
        EXPECT_EQ(4u, structures.GetActiveCount());
        // Holds for both values of the flag: a structure that is not in use has grouping off even
        // when it is enabled for the batch.
        EXPECT_FALSE(structures.GetSingle()->groups);
        EXPECT_TRUE(structures.GetSingle()->cache.empty());
        for (std::uint64_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(groupsEnabled, structures.GetByIndex(k).groups);
            EXPECT_EQ(Strings{"tool"}, structures.GetByIndex(k).cache);
        }
        owner.log.clear();
        structures.FinishDivisions();
        EXPECT_EQ((Strings{"finish 4/0", "finish 4/1", "finish 4/2", "finish 4/3"}), owner.log);
        structures.SetActiveCount(1, groupsEnabled);
        // Making one structure active does not remove the four divisions, so the next parallel
        // batch can use them without building them again.
        EXPECT_EQ(4u, structures.GetDivisionCount());
        EXPECT_EQ(groupsEnabled, structures.GetSingle()->groups);
        EXPECT_EQ(Strings{"tool"}, structures.GetSingle()->cache);
        for (std::uint64_t k = 0; k < 4; ++k)
        {
            EXPECT_FALSE(structures.GetByIndex(k).groups);
            EXPECT_TRUE(structures.GetByIndex(k).cache.empty());
        }
    }
}

TEST(HashIntPair, FollowsTheMixingFormula)
{
    // The multiplication wraps modulo 2^32, and the result is then widened with its sign. For x =
    // 1 the product 2654435761 exceeds the int32 range and becomes -1640531535, so the upper 32
    // bits of the 64-bit value are all ones. Widening without the sign would give a different
    // hash.
    const auto h = [](std::int32_t x) -> std::uint64_t
    {
        const std::uint32_t product = std::uint32_t(x) * 2654435761u;
        return std::uint64_t(std::int64_t(std::int32_t(product)));
    };
    // The pairs cover negative values, a large value and zeros. For {0, 0} both products vanish
    // and the seed is the bare constant 2654435769.
    for (const auto& pair : {std::pair<int, int>{1, 2}, {-1, 7}, {0, 0}, {123456, -98765}})
    {
        const std::uint64_t seed = h(pair.first) + 2654435769u;
        // The seed of the first number is mixed into the second step with its shifts, which makes
        // the hash depend on the order of the pair, as the last check confirms.
        const std::uint64_t expected = seed ^ (h(pair.second) + 2654435769u + (seed << 6) + (seed >> 2));
        EXPECT_EQ(expected, Ardeval::HashIntPair(pair.first, pair.second));
    }
    EXPECT_NE(Ardeval::HashIntPair(1, 2), Ardeval::HashIntPair(2, 1));
}
} // namespace interleaved_structure_operations_test
