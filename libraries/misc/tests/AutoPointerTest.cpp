/*
 * Tests the reference-counted pointer: copying, assigning, moving, swapping, detaching and
 * ordering, alone and across threads. The objects pointed to count their own constructions and
 * deletions in static counters, which the fixture resets before a test and checks for leaks after
 * it. Most expectations pair the pointer's reference count with the number of deletions, because a
 * wrong count shows up as an early, a double or a missing delete. A separate helper checks the
 * exception that access through an empty pointer must raise.
 */
#include <misc/qnAutoPointer.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace auto_pointer_test
{
using misc::qnAutoPointer;

namespace
{
// The counters are atomic because some tests delete objects on worker threads. The virtual
// destructor lets a Derived be deleted through a Counted pointer and makes dynamic_cast possible;
// value is read back to show that the object is still alive.
struct Counted
{
    static std::atomic<int> alive;
    static std::atomic<int> deleted;
    Counted() { ++alive; }
    virtual ~Counted()
    {
        --alive;
        ++deleted;
    }
    int value = 42;
};
std::atomic<int> Counted::alive{0};
std::atomic<int> Counted::deleted{0};

struct Derived : Counted
{
    int extra = 7;
};

class AutoPointer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static counters outlive a test, so each one has to start again from zero.
        Counted::alive = 0;
        Counted::deleted = 0;
    }
    // Runs after the locals of the test body are gone, so an object still alive here was leaked.
    void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};

// Only the library's exception is caught; one of another type leaves the helper and fails the test
// by itself. The code and the text are both part of what is checked.
void ExpectNullAccess(const std::function<void()>& f)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(e.GetMessage(), L"Accessing QN_NULL pointer");
    }
}
} // namespace

TEST_F(AutoPointer, EmptyPointerCountsZeroAndThrowsOnAccess)
{
    qnAutoPointer<Counted> empty(nullptr);
    EXPECT_EQ(empty.GetRefCount(), 0);
    EXPECT_TRUE(empty.IsNull());
    ExpectNullAccess([&] { (void)empty->value; });
    ExpectNullAccess([&] { (void)*empty; });
    ExpectNullAccess([&] { (void)empty.Detach(); });
    // Copying and assigning an empty pointer must not throw, unlike access through it.
    qnAutoPointer<Counted> copy(empty);
    copy = empty;
    EXPECT_EQ(copy.GetRefCount(), 0);
}

TEST_F(AutoPointer, CountsFollowCopiesAndTheLastDeletesOnce)
{
    {
        qnAutoPointer<Counted> a(new Counted);
        EXPECT_EQ(a.GetRefCount(), 1);
        {
            qnAutoPointer<Counted> b(a);
            EXPECT_EQ(a.GetRefCount(), 2);
            EXPECT_EQ(b.GetRefCount(), 2);
            EXPECT_EQ(b->value, 42);
        }
        // The inner copy has ended: the count falls from 2 to 1 and the object stays. Only the end
        // of the outer block deletes it.
        EXPECT_EQ(a.GetRefCount(), 1);
        EXPECT_EQ(Counted::deleted, 0);
    }
    EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(AutoPointer, SelfAndSameBlockAssignmentKeepTheCount)
{
    qnAutoPointer<Counted> a(new Counted);
    qnAutoPointer<Counted> b(a);
    auto& alias = a;
    // Assigning through a reference makes source and target the same pointer; the count must stay
    // 2, one share each for a and b.
    a = alias;
    EXPECT_EQ(a.GetRefCount(), 2);
    // Here the two pointers differ but share one block, so a share released and a share taken must
    // cancel out.
    a = b;
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(AutoPointer, AssignmentReleasesTheOldObject)
{
    qnAutoPointer<Counted> a(new Counted);
    qnAutoPointer<Counted> b(new Counted);
    // The object first held by a loses its only share and is deleted, while the other gains one
    // and stands at 2.
    a = b;
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(b.GetRefCount(), 2);
}

// The count climbs to 3 with d, base and constructed, then falls to 1 as two of them are emptied.
// Reading extra through the remaining base pointer shows that the whole Derived object is still
// there.
TEST_F(AutoPointer, DerivedPointersShareTheBlockAndDeleteTheDerivedObject)
{
    qnAutoPointer<Derived> d(new Derived);
    qnAutoPointer<Counted> base;
    base = d;
    EXPECT_EQ(d.GetRefCount(), 2);
    qnAutoPointer<Counted> constructed(d);
    EXPECT_EQ(d.GetRefCount(), 3);
    d = qnAutoPointer<Derived>();
    constructed = qnAutoPointer<Counted>();
    EXPECT_EQ(base.GetRefCount(), 1);
    EXPECT_EQ(dynamic_cast<Derived*>(base.Get())->extra, 7);
}

// Detaching through one pointer holds for every pointer sharing the block: b still counts 2 and
// still reaches the object, yet the end of both deletes nothing. The test must delete it by hand,
// or the leak check would fail.
TEST_F(AutoPointer, DetachLeavesTheObjectToTheCaller)
{
    Counted* raw = nullptr;
    {
        qnAutoPointer<Counted> a(new Counted);
        qnAutoPointer<Counted> b(a);
        raw = a.Detach();
        EXPECT_EQ(b.GetRefCount(), 2);
        EXPECT_EQ(b.Get(), raw);
    }
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_EQ(raw->value, 42);
    delete raw;
}

TEST_F(AutoPointer, SwapWithEmpty)
{
    qnAutoPointer<Counted> a(new Counted);
    Counted* object = a.Get();
    qnAutoPointer<Counted> b;
    // Swapping with an empty pointer hands the single share over; the count stays 1 and nothing is
    // deleted.
    a.Swap(b);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(b.GetRefCount(), 1);
    EXPECT_EQ(b.Get(), object);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(AutoPointer, OrderingFollowsTheObjectAddressAndRefusesEmptyPointers)
{
    qnAutoPointer<Counted> a(new Counted());
    qnAutoPointer<Counted> b(new Counted());
    const qnAutoPointer<Counted> aAgain(a);
    // Which of two allocations has the lower address is not fixed, so the expected order is taken
    // from the raw pointers.
    const bool aFirst = a.Get() < b.Get();
    EXPECT_EQ(a < b, aFirst);
    EXPECT_EQ(b < a, !aFirst);
    // Two pointers to one object compare as neither less, which a strict ordering requires.
    EXPECT_FALSE(a < aAgain);
    EXPECT_FALSE(aAgain < a);
    const qnAutoPointer<Counted> empty;
    ExpectNullAccess([&] { (void)(empty < a); });
    ExpectNullAccess([&] { (void)(a < empty); });
}

TEST_F(AutoPointer, ConcurrentCopiesFromManyThreadsKeepTheCount)
{
    qnAutoPointer<Counted> shared(new Counted);
    const int threads = 8;
    std::vector<std::thread> workers;
    // Holds the workers back until all are created, so that their loops overlap. Each round takes
    // and drops two shares, and a lost update would leave the final count off 1.
    std::atomic<bool> go{false};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 20000; ++i)
            {
                qnAutoPointer<Counted> copy(shared);
                qnAutoPointer<Counted> other;
                other = copy;
                ASSERT_EQ(other->value, 42);
            }
        });
    go = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(shared.GetRefCount(), 1);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(AutoPointer, LastReleasesRacingOnManyThreadsDeleteExactlyOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        // The temporary that fills the vector is gone after this statement, so the six elements
        // hold all the shares. Each thread empties its own element, and only the shared count is
        // contended.
        std::vector<qnAutoPointer<Counted>> copies(6, qnAutoPointer<Counted>(new Counted));
        std::vector<std::thread> workers;
        for (auto& c : copies)
            workers.emplace_back([&c] { c = qnAutoPointer<Counted>(); });
        for (auto& w : workers)
            w.join();
    }
    // One object a round over 200 rounds: a smaller number means a missed delete, a larger one a
    // double delete.
    EXPECT_EQ(Counted::deleted, 200);
}

namespace
{
enum class MoveKind
{
    Construct,
    ConstructFromDerived,
    AssignToEmpty,
    AssignFromDerived,
    AssignOverHolding
};

// Moves the source into a new or existing target the way the kind says.
qnAutoPointer<Counted> MoveByKind(MoveKind kind, qnAutoPointer<Derived>& source)
{
    // A second share of the source's object. Each case gives up one of the two and moves the
    // other, so the target ends up with a single share whichever way was taken.
    qnAutoPointer<Counted> same(source);
    switch (kind)
    {
    case MoveKind::Construct:
    {
        source = qnAutoPointer<Derived>();
        qnAutoPointer<Counted> target(std::move(same));
        EXPECT_TRUE(same.IsNull());
        EXPECT_EQ(same.Get(), nullptr);
        EXPECT_EQ(same.GetRefCount(), 0);
        return target;
    }
    case MoveKind::ConstructFromDerived:
    {
        // Dropped first, so that the share reaching the target is the one moved out of source.
        same = qnAutoPointer<Counted>();
        qnAutoPointer<Counted> target(std::move(source));
        return target;
    }
    case MoveKind::AssignToEmpty:
    {
        source = qnAutoPointer<Derived>();
        qnAutoPointer<Counted> target;
        target = std::move(same);
        EXPECT_TRUE(same.IsNull());
        return target;
    }
    case MoveKind::AssignFromDerived:
    {
        same = qnAutoPointer<Counted>();
        qnAutoPointer<Counted> target;
        target = std::move(source);
        return target;
    }
    case MoveKind::AssignOverHolding:
    {
        source = qnAutoPointer<Derived>();
        // The target already owns an object, which the move must delete. The caller has reset the
        // counter, so exactly 1 is expected.
        qnAutoPointer<Counted> target(new Counted);
        target = std::move(same);
        EXPECT_EQ(Counted::deleted, 1);
        EXPECT_TRUE(same.IsNull());
        return target;
    }
    }
    // The listed kinds all return inside the switch; another value would end here with an empty
    // pointer.
    return qnAutoPointer<Counted>();
}

// Holds a pointer to another object, so that releasing it releases that one too.
struct Holder : Counted
{
    qnAutoPointer<Counted> member;
};
} // namespace

TEST_F(AutoPointer, MovesTakeTheShareAndLeaveTheSourceEmpty)
{
    const MoveKind kinds[] = {MoveKind::Construct, MoveKind::ConstructFromDerived, MoveKind::AssignToEmpty,
                              MoveKind::AssignFromDerived, MoveKind::AssignOverHolding};
    for (const MoveKind kind : kinds)
    {
        SCOPED_TRACE(static_cast<int>(kind));
        // Reset for each kind, as the over-holding case expects to count from zero.
        Counted::deleted = 0;
        qnAutoPointer<Derived> source(new Derived);
        Derived* object = source.Get();
        // Keeps the object alive through the moves and offers a second view of the count: with
        // target the total is 2 for each kind.
        const qnAutoPointer<Counted> witness(source);
        qnAutoPointer<Counted> target = MoveByKind(kind, source);
        EXPECT_TRUE(source.IsNull());
        EXPECT_EQ(source.Get(), nullptr);
        EXPECT_EQ(source.GetRefCount(), 0);
        EXPECT_EQ(target.Get(), object);
        EXPECT_EQ(target.GetRefCount(), 2);
        EXPECT_EQ(witness.GetRefCount(), 2);
        EXPECT_EQ(target.GetData(), witness.GetData());
        // Already 1 for the over-holding kind and 0 for the others, so the check below compares
        // with this value and not with zero.
        const int deletedBefore = Counted::deleted;
        target = qnAutoPointer<Counted>();
        EXPECT_EQ(witness.GetRefCount(), 1);
        EXPECT_EQ(Counted::deleted, deletedBefore);
        EXPECT_EQ(dynamic_cast<Derived*>(witness.Get())->extra, 7);
    }
}

TEST_F(AutoPointer, SelfMoveAndMoveFromTheSameBlockKeepTheObject)
{
    qnAutoPointer<Counted> a(new Counted);
    qnAutoPointer<Counted> b(a);
    auto& alias = a;
    // A move onto itself must not empty the pointer, which a plain take-then-clear would do.
    a = std::move(alias);
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_EQ(a->value, 42);
    // Both share one block: the target's share goes, the source's is taken.
    a = std::move(b);
    EXPECT_TRUE(b.IsNull());
    // Two shares became one: the move took over b's share and gave up the one a had.
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(Counted::deleted, 0);
    qnAutoPointer<Counted> empty;
    auto& emptyAlias = empty;
    empty = std::move(emptyAlias);
    EXPECT_TRUE(empty.IsNull());
}

// The source of the move lives inside the object that the target is about to release. The share
// has to be taken out before the Holder is deleted, or the source would be destroyed while still
// in use.
TEST_F(AutoPointer, MoveFromAMemberOfTheObjectTheTargetReleases)
{
    Holder* holder = new Holder;
    holder->member = qnAutoPointer<Counted>(new Counted);
    Counted* member = holder->member.Get();
    qnAutoPointer<Counted> target(holder);
    target = std::move(holder->member);
    // Only the Holder is gone; the object its member pointed to now belongs to target.
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(target.Get(), member);
    EXPECT_EQ(target.GetRefCount(), 1);
}

// The detached state travels with the share: after b is detached and moved on, emptying c brings
// the count to nothing without a delete, so the test deletes the object itself.
TEST_F(AutoPointer, DetachAfterAMoveWorksOnTheTargetOnly)
{
    qnAutoPointer<Counted> a(new Counted);
    Counted* object = a.Get();
    qnAutoPointer<Counted> b(std::move(a));
    ExpectNullAccess([&] { (void)a.Detach(); });
    EXPECT_EQ(b.Detach(), object);
    qnAutoPointer<Counted> c;
    c = std::move(b);
    EXPECT_EQ(c.GetRefCount(), 1);
    c = qnAutoPointer<Counted>();
    EXPECT_EQ(Counted::deleted, 0);
    delete object;
}

TEST_F(AutoPointer, SwapExchangesTheSharesAndKeepsTheCounts)
{
    qnAutoPointer<Counted> a(new Counted);
    qnAutoPointer<Counted> b(new Counted);
    const qnAutoPointer<Counted> aWitness(a);
    Counted* objectA = a.Get();
    Counted* objectB = b.Get();
    a.Swap(b);
    EXPECT_EQ(a.Get(), objectB);
    EXPECT_EQ(b.Get(), objectA);
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(b.GetRefCount(), 2);
    // The block itself changed hands and no new one was made, as the witness of the first object
    // still shares it.
    EXPECT_EQ(b.GetData(), aWitness.GetData());
    // Swapping a pointer with itself must leave it as it was.
    a.Swap(a);
    EXPECT_EQ(a.Get(), objectB);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(AutoPointer, VectorGrowthAndErasureKeepTheCount)
{
    const qnAutoPointer<Counted> shared(new Counted);
    std::vector<qnAutoPointer<Counted>> copies;
    for (int i = 0; i < 1000; ++i)
        copies.push_back(shared);
    // 1000 elements and the original make 1001. Growth of the vector relocates the elements
    // several times, and none of that may show in the count.
    EXPECT_EQ(shared.GetRefCount(), 1001);
    // Erasing the first half shifts the other 500 down by assignment, so 501 shares remain.
    copies.erase(copies.begin(), copies.begin() + 500);
    EXPECT_EQ(shared.GetRefCount(), 501);
    for (const qnAutoPointer<Counted>& copy : copies)
        EXPECT_EQ(copy.Get(), shared.Get());
    copies.clear();
    EXPECT_EQ(shared.GetRefCount(), 1);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(AutoPointer, SharesMovedBetweenThreadsWhileOthersCopyKeepTheCount)
{
    qnAutoPointer<Counted> shared(new Counted);
    const int pairs = 3;
    const int rounds = 20000;
    std::vector<std::vector<qnAutoPointer<Counted>>> slots(pairs);
    // A mutex can be neither copied nor moved, so the vector gets its full size at once. Each pair
    // of threads has one slot and one lock.
    std::vector<std::mutex> locks(pairs);
    std::vector<std::thread> workers;
    std::atomic<bool> go{false};
    std::atomic<int> taken{0};
    for (int p = 0; p < pairs; ++p)
    {
        // One thread makes copies and moves them into the slot ...
        workers.emplace_back(
            [&, p]
            {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < rounds; ++i)
                {
                    // Copied outside the lock, so the count is contended by all the pairs while
                    // the slot is touched by one thread at a time.
                    qnAutoPointer<Counted> copy(shared);
                    const std::lock_guard<std::mutex> guard(locks[p]);
                    slots[p].push_back(std::move(copy));
                }
            });
        // ... another moves them out, on to a copy of its own, and lets them go.
        workers.emplace_back(
            [&, p]
            {
                while (!go)
                    std::this_thread::yield();
                int mine = 0;
                while (mine < rounds)
                {
                    qnAutoPointer<Counted> out;
                    {
                        const std::lock_guard<std::mutex> guard(locks[p]);
                        // Leaving the block by continue releases the lock, so the filling thread
                        // can get in before the next try.
                        if (slots[p].empty())
                            continue;
                        out = std::move(slots[p].back());
                        // Removes a pointer that is empty by now, as its share was moved to out.
                        slots[p].pop_back();
                    }
                    qnAutoPointer<Counted> copy(out);
                    qnAutoPointer<Counted> moved(std::move(out));
                    ASSERT_EQ(moved->value, 42);
                    ++mine;
                }
                // Added once at the end of a thread; a failed assertion returns from the lambda
                // earlier and leaves the total short of 3 * 20000 = 60000.
                taken += mine;
            });
    }
    go = true;
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(taken, pairs * rounds);
    EXPECT_EQ(shared.GetRefCount(), 1);
    EXPECT_EQ(Counted::deleted, 0);
    // Emptying the last pointer must still delete the object, which shows that the count of 1 was
    // a true one.
    shared = qnAutoPointer<Counted>();
    EXPECT_EQ(Counted::deleted, 1);
}
} // namespace auto_pointer_test
