#include <misc/qnAutoPointer.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using misc::qnAutoPointer;

namespace
{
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
        Counted::alive = 0;
        Counted::deleted = 0;
    }
    void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};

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
    a = alias;
    EXPECT_EQ(a.GetRefCount(), 2);
    a = b;
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(AutoPointer, AssignmentReleasesTheOldObject)
{
    qnAutoPointer<Counted> a(new Counted);
    qnAutoPointer<Counted> b(new Counted);
    a = b;
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(b.GetRefCount(), 2);
}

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
    const bool aFirst = a.Get() < b.Get();
    EXPECT_EQ(a < b, aFirst);
    EXPECT_EQ(b < a, !aFirst);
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
        std::vector<qnAutoPointer<Counted>> copies(6, qnAutoPointer<Counted>(new Counted));
        std::vector<std::thread> workers;
        for (auto& c : copies)
            workers.emplace_back([&c] { c = qnAutoPointer<Counted>(); });
        for (auto& w : workers)
            w.join();
    }
    EXPECT_EQ(Counted::deleted, 200);
}
