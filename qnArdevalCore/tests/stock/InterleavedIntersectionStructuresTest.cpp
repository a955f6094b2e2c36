/*
 * Tests the container that holds one single-core structure, named 1/0, and a set of divisions
 * named count/number. The structures record each operation in the log of their shared owner, so
 * the tests compare the exact order of calls as text. Recreate makes the single-core structure,
 * Resize makes the divisions, and SetActiveCount moves the cache to the ones in use. A second kind
 * answers ClearsAtNextUse, which lets the container put off clearing a finished division until it
 * is handed out again.
 */
#include "RecordingIntersectionStructure.h"

#include <qnArdevalCore/stock/InterleavedIntersectionStructuresImpl.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

// An explicit instantiation compiles every member of the template for this kind, including those
// that no test calls.
template class Ardeval::InterleavedIntersectionStructures<stocktest::RecordingIntersectionStructure,
                                                          stocktest::RecordingOwner>;

namespace interleaved_intersection_structures_test
{
// A kind whose finished structures may be cleared at their next use.
class ClearedAtNextUse : public stocktest::RecordingIntersectionStructure
{
public:
    using RecordingIntersectionStructure::RecordingIntersectionStructure;
    bool ClearsAtNextUse() const { return later; }
    // Public so that a test can switch a single structure to refusing the postponed clear.
    bool later = true;
};
} // namespace interleaved_intersection_structures_test

// The test namespace is closed before this line and reopened after it, because an explicit
// instantiation has to stand in a namespace that encloses the template's own.
template class Ardeval::InterleavedIntersectionStructures<
    interleaved_intersection_structures_test::ClearedAtNextUse, stocktest::RecordingOwner>;

namespace interleaved_intersection_structures_test
{
using Ardeval::FieldInterleaving;
using geometry_test::ExpectRootMessage;
using stocktest::RecordingIntersectionStructure;
using stocktest::RecordingOwner;

namespace
{
using Structures = Ardeval::InterleavedIntersectionStructures<RecordingIntersectionStructure, RecordingOwner>;

class InterleavedIntersectionStructuresTest : public ::testing::Test
{
protected:
    // The log since the last call.
    std::vector<std::string> TakeLog()
    {
        // Swapping with an empty vector empties the owner's log as well, so the next call returns
        // just what was recorded in between.
        std::vector<std::string> log;
        log.swap(owner.log);
        return log;
    }

    // Declared before the structures that get its address: members are destroyed in reverse order,
    // so the owner and its log outlive them.
    RecordingOwner owner;
    Structures structures{&owner};
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F(InterleavedIntersectionStructuresTest, GetNeedsTheMatchingStructure)
{
    ExpectRootMessage(
        [&] { structures.Get(FieldInterleaving()); },
        L"Single-core intersection-structures are null. Could not get intersection-structures!");
    structures.Recreate();
    EXPECT_EQ("1/0", structures.Get(FieldInterleaving()).Name());

    structures.Resize(4);
    EXPECT_EQ(4u, structures.GetDivisionCount());
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        // With four divisions in place an interleaving must match both the count and the number.
        // Asking for (3, 0) below throws and does not fall back to division 0 of four.
        const RecordingIntersectionStructure& division = structures.Get(FieldInterleaving(4, k));
        EXPECT_EQ(FieldInterleaving(4, k), division.interleaving);
    }
    ExpectRootMessage(
        [&] { structures.Get(FieldInterleaving(3, 0)); },
        L"Interleaving does not match interleaved-intersection-structure. Could not get interleaved "
        L"structure!");
    EXPECT_EQ(&owner, structures.GetOwner());
}

TEST_F(InterleavedIntersectionStructuresTest, ResizeFinishesOnlyStructuresItReplaces)
{
    structures.Recreate();
    structures.Resize(2);
    EXPECT_EQ(Lines({"create 1/0", "create 2/0", "create 2/1"}), TakeLog());
    structures.Resize(2);
    EXPECT_EQ(Lines(), TakeLog()) << "the same count keeps the structures and their caches";
    // The old divisions are finished first, then deleted, and the new ones are created last, so
    // cuts they still hold are not lost. The single-core structure does not take part.
    structures.Resize(3);
    EXPECT_EQ(Lines({"finish 2/0", "finish 2/1", "delete 2/0", "delete 2/1", "create 3/0", "create 3/1",
                     "create 3/2"}),
              TakeLog());
    // A count of 1 means that the single-core structure does the work, so no divisions are kept.
    structures.Resize(1);
    EXPECT_EQ(0u, structures.GetDivisionCount());
    structures.Resize(0);
    TakeLog();
    // The same request twice: the log was emptied after the first one, so this shows that a
    // repeated 0 touches nothing.
    structures.Resize(0);
    EXPECT_EQ(Lines(), TakeLog());
    EXPECT_EQ("1/0", structures.Get(FieldInterleaving()).Name()) << "the single-core structure stays";
}

TEST_F(InterleavedIntersectionStructuresTest, FinishAndClearReachTheirStructuresInOrder)
{
    structures.Recreate();
    structures.Resize(2);
    TakeLog();
    // Lists the structures whose Finish reports a change. FinishAll returns true if one of them
    // does, wherever it comes in the order, while FinishSingle and FinishDivisions answer for
    // their own part.
    owner.changing = {"2/1"};
    EXPECT_TRUE(structures.FinishAll());
    EXPECT_EQ(Lines({"finish 2/0", "finish 2/1", "finish 1/0"}), TakeLog());
    EXPECT_FALSE(structures.FinishSingle());
    EXPECT_TRUE(structures.FinishDivisions());
    TakeLog();
    // Now the structure that is finished last reports the change, and FinishAll still has to pass
    // it on.
    owner.changing = {"1/0"};
    EXPECT_TRUE(structures.FinishAll());
    EXPECT_FALSE(structures.FinishDivisions());
    TakeLog();

    structures.Finish(FieldInterleaving(2, 1));
    structures.Finish(FieldInterleaving());
    structures.Finish(FieldInterleaving(5, 4)); // beyond the divisions: nothing
    structures.Clear(FieldInterleaving(2, 0));
    structures.Clear(FieldInterleaving(7, 6));
    // ClearAll begins with the single-core structure and then takes the divisions, the reverse of
    // FinishAll, which does the divisions first.
    structures.ClearAll();
    EXPECT_EQ(Lines({"finish 2/1", "finish 1/0", "clear 2/0", "clear 1/0", "clear 2/0", "clear 2/1"}),
              TakeLog());

    structures.Recreate();
    EXPECT_EQ(Lines({"delete 2/0", "delete 2/1", "delete 1/0", "create 1/0"}), TakeLog())
        << "recreating deletes the divisions unfinished";
}

TEST_F(InterleavedIntersectionStructuresTest, ActiveCountHandsTheCacheToTheStructuresInUse)
{
    structures.Recreate();
    structures.Resize(3);
    structures.Get(FieldInterleaving()).cache = {"ball", "torus"};
    TakeLog();

    // Each division gets its copy before the source is emptied; clearing 1/0 any earlier would
    // hand empty caches to the rest.
    structures.SetActiveCount(3, true);
    EXPECT_EQ(3u, structures.GetActiveCount());
    EXPECT_EQ(Lines({"copy 1/0 -> 3/0", "copy 1/0 -> 3/1", "copy 1/0 -> 3/2", "clear cache 1/0"}), TakeLog());
    EXPECT_TRUE(structures.Get(FieldInterleaving()).cache.empty());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::vector<std::string>({"ball", "torus"}), structures.Get(FieldInterleaving(3, k)).cache);

    // Added to division 0 alone: the way back copies from that division, so the single-core
    // structure ends up with "cone" as well. The caches of divisions 1 and 2 are dropped without
    // being merged.
    structures.Get(FieldInterleaving(3, 0)).cache.push_back("cone");
    structures.SetActiveCount(1, false);
    EXPECT_EQ(1u, structures.GetActiveCount());
    EXPECT_EQ(Lines({"copy 3/0 -> 1/0", "clear cache 3/0", "clear cache 3/1", "clear cache 3/2"}), TakeLog());
    EXPECT_EQ(std::vector<std::string>({"ball", "torus", "cone"}), structures.Get(FieldInterleaving()).cache);

    structures.Resize(1);
    TakeLog();
    structures.SetActiveCount(1, false);
    EXPECT_EQ(Lines(), TakeLog()) << "no divisions: nothing to take over";
}

TEST_F(InterleavedIntersectionStructuresTest, FinishedDivisionsAreClearedByTheirNextUse)
{
    using Later = Ardeval::InterleavedIntersectionStructures<ClearedAtNextUse, RecordingOwner>;
    Later later(&owner);
    later.Recreate();
    later.Resize(3);
    for (int k = 0; k < 3; ++k)
        later.Get(FieldInterleaving(3, k));
    TakeLog();
    // Division 1 is handed out again after the finish: it may hold cuts.
    later.FinishAll();
    // Handing a division out marks it as in use again. ClearAll therefore clears 3/1 at once and
    // merely notes a clear for 3/0 and 3/2. The single-core structure is cleared at once too.
    later.Get(FieldInterleaving(3, 1));
    EXPECT_EQ(Lines({"finish 3/0", "finish 3/1", "finish 3/2", "finish 1/0"}), TakeLog());
    later.ClearAll();
    EXPECT_EQ(Lines({"clear 1/0", "clear 3/1"}), TakeLog());
    // The owed clears hold nothing to finish; division 1 is finished.
    EXPECT_FALSE(later.FinishDivisionsInParallel());
    // Division 0 still has its clear outstanding, so finishing it does nothing and the log shows
    // 3/1 alone.
    later.Finish(FieldInterleaving(3, 0));
    EXPECT_EQ(Lines({"finish 3/1"}), TakeLog());
    // Each owed clear comes with the division's next hand-out, once.
    later.Get(FieldInterleaving(3, 2));
    later.Get(FieldInterleaving(3, 2));
    EXPECT_EQ(Lines({"clear 3/2"}), TakeLog());
    // Access by index counts as a hand-out too: index 0 is division 3/0, whose outstanding clear
    // is made here.
    later.GetByIndex(0);
    EXPECT_EQ(Lines({"clear 3/0"}), TakeLog());
    // With the outstanding clears made, the divisions take part in finishing again.
    later.FinishAll();
    EXPECT_EQ(Lines({"finish 3/0", "finish 3/1", "finish 3/2", "finish 1/0"}), TakeLog());

    // A clear still owed goes with the structures; one the kind refuses is made at once.
    later.ClearAll();
    TakeLog();
    // The old divisions are deleted with neither a clear nor a finish in the log, since one with
    // an outstanding clear has nothing left to keep.
    later.Resize(2);
    EXPECT_EQ(Lines({"delete 3/0", "delete 3/1", "delete 3/2", "create 2/0", "create 2/1"}), TakeLog());
    // Set before FinishAll, because this Get is itself a hand-out. After the finish, 2/0 is
    // cleared at once by ClearAll since it refuses the delay, and 2/1 waits for its next Get.
    later.Get(FieldInterleaving(2, 0)).later = false;
    later.FinishAll();
    TakeLog();
    later.ClearAll();
    EXPECT_EQ(Lines({"clear 1/0", "clear 2/0"}), TakeLog());
    later.Get(FieldInterleaving(2, 0));
    later.Get(FieldInterleaving(2, 1));
    EXPECT_EQ(Lines({"clear 2/1"}), TakeLog());
}
} // namespace interleaved_intersection_structures_test
