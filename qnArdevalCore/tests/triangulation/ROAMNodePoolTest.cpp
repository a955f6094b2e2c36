// The node pool of the adaptive surfaces: arena sizes from the budgets,
// refusal at the budget, reuse of freed nodes, foreign nodes, reset; and the
// engine utilities' exception.
#include <qnArdevalCore/triangulation/qnvROAMTreeNodePool.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ROAMNodePoolTest
{
using Ardeval::qnvException;
using Ardeval::qnvROAMTreeNode;
using Ardeval::qnvROAMTreeNodePool;

// Two mebibytes, 2^21.
constexpr std::uint64_t kArenaBytes = 2097152;

TEST(ROAMNodePool, BudgetsGiveArenasOf43690Nodes)
{
    // 2097152 / 48 is 43690 with 32 bytes left over. The node budget is then covered by whole
    // arenas, rounded up: 240 arenas hold 10485600 nodes, 160 short of 10485760, so 241 are
    // allowed.
    const qnvROAMTreeNodePool pool(kArenaBytes, 10485760);
    EXPECT_EQ(2097152u, pool.GetArenaBytes());
    EXPECT_EQ(10485760u, pool.GetMaxNodes());
    EXPECT_EQ(43690u, pool.GetNodesPerArena());
    EXPECT_EQ(241u, pool.GetMaxArenas());
    // Arenas are made on demand, so a pool that has handed out nothing holds none.
    EXPECT_EQ(0u, pool.GetArenaCount());
    // The arena counts in these tests rest on this size; a new member in the node would change
    // them.
    EXPECT_EQ(48u, sizeof(qnvROAMTreeNode));
}

TEST(ROAMNodePool, OneArenaRefusesThePairBeyondItUntilFreedOrReset)
{
    qnvROAMTreeNodePool pool(kArenaBytes, 43690);
    ASSERT_EQ(1u, pool.GetMaxArenas());
    // One parent for each of the 21845 pairs that fit, and one more for the pair that doesn't.
    std::vector<qnvROAMTreeNode> parents(43690 / 2 + 1);
    std::set<qnvROAMTreeNode*> seen;
    for (std::size_t k = 0; k < 43690 / 2; ++k)
    {
        ASSERT_TRUE(pool.AllocatePair(parents[k])) << k;
        seen.insert(parents[k].leftChild);
        seen.insert(parents[k].rightChild);
    }
    // A node handed out twice would make the set smaller than the number of allocations.
    EXPECT_EQ(43690u, seen.size()) << "every node handed out once";
    EXPECT_EQ(43690u, pool.GetArena(0)->GetUsed());
    // The high water mark is the index of the last node used, hence one less than the count.
    EXPECT_EQ(43689u, pool.GetArena(0)->GetHighWater());
    qnvROAMTreeNode& last = parents.back();
    // Set to null so that the check after the refusal can tell an untouched node from one half
    // filled.
    last.leftChild = last.rightChild = nullptr;
    EXPECT_FALSE(pool.AllocatePair(last)) << "node 43,691 would be needed";
    EXPECT_EQ(nullptr, last.leftChild) << "a refused node is left alone";
    EXPECT_FALSE(pool.AllocatePair(last));
    EXPECT_EQ(1u, pool.GetArenaCount());

    // Two freed nodes come back as the next pair, the last freed first.
    qnvROAMTreeNode* a = parents[7].leftChild;
    // A left child and a right child of different parents: freed nodes needn't be siblings to form
    // a new pair.
    qnvROAMTreeNode* b = parents[9].rightChild;
    pool.Free(a);
    // The refusal must also leave the single free node in the pool, because the next pair still
    // needs it.
    EXPECT_FALSE(pool.AllocatePair(last)) << "one free node is not a pair";
    pool.Free(b);
    ASSERT_TRUE(pool.AllocatePair(last));
    EXPECT_EQ(b, last.leftChild);
    EXPECT_EQ(a, last.rightChild);

    // Reset drops the arenas and with them all nodes handed out so far, so the children held in
    // parents must not be used from here on.
    pool.Reset();
    EXPECT_EQ(0u, pool.GetArenaCount());
    EXPECT_EQ(nullptr, pool.GetCurrentArena());
    ASSERT_TRUE(pool.AllocatePair(last));
    EXPECT_EQ(1u, pool.GetArenaCount()) << "a new first arena";
    EXPECT_EQ(pool.GetArena(0), pool.GetCurrentArena());
    EXPECT_EQ(2u, pool.GetArena(0)->GetUsed());
}

TEST(ROAMNodePool, FreedNodeIsTheNextHandedOut)
{
    qnvROAMTreeNodePool pool(kArenaBytes, 10485760);
    qnvROAMTreeNode n1{}, n2{};
    ASSERT_TRUE(pool.AllocatePair(n1));
    qnvROAMTreeNode* freed = n1.rightChild;
    pool.Free(freed);
    ASSERT_TRUE(pool.AllocatePair(n2));
    // A pair can be mixed: the one freed node becomes the left child, and the right child comes
    // from the unused part of the arena.
    EXPECT_EQ(freed, n2.leftChild);
    EXPECT_NE(freed, n2.rightChild);
}

TEST(ROAMNodePool, ForeignNodeThrowsAndLeavesThePool)
{
    qnvROAMTreeNodePool pool(kArenaBytes, 10485760), other(kArenaBytes, 10485760);
    qnvROAMTreeNode mine{}, theirs{};
    ASSERT_TRUE(pool.AllocatePair(mine));
    ASSERT_TRUE(other.AllocatePair(theirs));
    qnvROAMTreeNode onStack{};
    // One node from an arena of another pool with the same budgets, and one that belongs to no
    // arena.
    for (qnvROAMTreeNode* foreign : {theirs.leftChild, &onStack})
    {
        try
        {
            pool.Free(foreign);
            ADD_FAILURE() << "no throw";
        }
        catch (const qnvException& e)
        {
            EXPECT_EQ(0, e.GetCode());
            EXPECT_EQ(misc::qnstring(L"qnvROAMTreeNodePool::Free: Node not allocated by one of our arenas"),
                      e.GetMessage());
        }
    }
    // The throw must come before any bookkeeping: the count is unchanged, and the foreign node
    // hasn't joined the free nodes, where it would be the next left child.
    EXPECT_EQ(2u, pool.GetArena(0)->GetUsed());
    qnvROAMTreeNode next{};
    ASSERT_TRUE(pool.AllocatePair(next));
    EXPECT_NE(theirs.leftChild, next.leftChild);
}

TEST(ROAMNodePool, ExceptionTextAndPlainCopies)
{
    // The text is read as a C string, so it ends at the leading null character.
    const qnvException empty(0, L"\0ignored");
    EXPECT_TRUE(empty.GetMessage().empty());
    const qnvException e(7, L"Invalid field size");
    EXPECT_EQ(7, e.GetCode());
    // The clone has the root type and carries just code and text, so a handler for qnvException
    // won't catch it.
    const misc::qnAutoPointer<misc::qnException> copy = e.Clone();
    EXPECT_EQ(nullptr, dynamic_cast<const qnvException*>(copy.Get())) << "a plain root exception";
    EXPECT_EQ(7, copy->GetCode());
    EXPECT_EQ(e.GetMessage(), copy->GetMessage());
    // The handler for the derived type has to stand first; after the root's handler it could never
    // be reached.
    try
    {
        e.Throw();
    }
    catch (const qnvException&)
    {
        ADD_FAILURE() << "thrown as the root";
    }
    catch (const misc::qnException& thrown)
    {
        EXPECT_EQ(e.GetMessage(), thrown.GetMessage());
    }
}
} // namespace ROAMNodePoolTest
