/*
 * Tests the slot through which threads share one target mesh: what a resource pointer designates,
 * which thread may use it and how long it holds the lock. SetMesh fills the slot under its own
 * short hold, and the tests then take a resource pointer whose lifetime is the lifetime of the
 * lock. CountedMesh counts its destructions, so the tests can tell a dropped reference from a
 * deleted mesh.
 */
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace shared_target_test
{
using Ardeval::qnvSharedTarget;
using settingstest::DebugCapture;

namespace
{
std::atomic<int> g_meshesDeleted{0};

class CountedMesh : public cadcam::qnTMesh<float>
{
public:
    CountedMesh() : cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters) {}
    // The mesh is deleted through its reference-counted pointer, out of the test's sight, so the
    // destructor leaves a trace in a counter.
    ~CountedMesh() override { ++g_meshesDeleted; }
};

// Puts a new mesh into the target's slot, as the engine's target operations do.
qnvSharedTarget::TargetPointer SetMesh(qnvSharedTarget& target)
{
    qnvSharedTarget::TargetPointer mesh(new CountedMesh());
    misc::qnSharedResourcePointer<qnvSharedTarget::TargetPointer*> slot = target.GetResourceSlotPointer();
    // The slot stores a raw pointer to a heap-allocated counted pointer. Deleting the old one
    // drops its reference to the previous mesh, and deleting null does nothing, so an empty slot
    // needs no special case.
    delete *slot;
    *slot = new qnvSharedTarget::TargetPointer(mesh);
    return mesh;
}
} // namespace

TEST(SharedTarget, ResourcePointerDesignatesTheSlotsCurrentValue)
{
    qnvSharedTarget target;
    {
        auto pointer = target.GetTargetResourcePointer();
        EXPECT_EQ(nullptr, pointer.Get()) << "no target yet";
    }
    const qnvSharedTarget::TargetPointer mesh = SetMesh(target);
    auto pointer = target.GetTargetResourcePointer();
    ASSERT_NE(nullptr, pointer.Get());
    EXPECT_EQ(mesh.Get(), pointer->Get());
    // SetMesh took a hold too, but its slot pointer ended with the function; the one hold left
    // belongs to pointer.
    EXPECT_EQ(1u, misc::qnSharedRecursiveMutex::CountHeldByThisThread()) << "the slot's own hold is gone";
}

TEST(SharedTarget, ResourcePointerIsBoundToItsThread)
{
    qnvSharedTarget target;
    SetMesh(target);
    auto pointer = target.GetTargetResourcePointer();
    std::wstring message;
    // The async policy forces a second thread, as a deferred call would run in get() on this one.
    // get() also waits, so message is complete when it is read.
    std::async(std::launch::async,
               [&]
               {
                   try
                   {
                       (void)pointer->Get();
                   }
                   catch (const misc::qnException& e)
                   {
                       message = e.GetMessage();
                   }
               })
        .get();
    EXPECT_EQ(L"qnSharedResourcePointer should only be used in a thread where it was created", message);
}

TEST(SharedTarget, OneThreadAtATimeHoldsTheTarget)
{
    qnvSharedTarget target;
    SetMesh(target);
    std::atomic<bool> otherIn{false};
    std::future<void> other;
    {
        auto pointer = target.GetTargetResourcePointer();
        // The future lives outside this block on purpose. The destructor of a future from
        // std::async waits for its task, so inside the block it would wait while pointer still
        // held the lock the task needs.
        other = std::async(std::launch::async,
                           [&]
                           {
                               auto theirs = target.GetTargetResourcePointer();
                               otherIn = true;
                           });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(otherIn);
    }
    other.get();
    EXPECT_TRUE(otherIn);
}

TEST(SharedTarget, DestroyingTheTargetDeletesItsMeshAndLeavesNoLock)
{
    DebugCapture capture;
    // The counter is shared by all tests of the process, so only the difference from here on is
    // meaningful.
    const int before = g_meshesDeleted;
    {
        auto target = std::make_unique<qnvSharedTarget>();
        SetMesh(*target);
        target.reset();
    }
    EXPECT_EQ(before + 1, g_meshesDeleted);
    EXPECT_EQ(0u, misc::qnSharedRecursiveMutex::CountHeldByThisThread());
    EXPECT_EQ("", capture.Text()) << "the mutex was not in use when it went";

    // A mesh still shared elsewhere loses the target's count only.
    qnvSharedTarget::TargetPointer kept;
    {
        qnvSharedTarget target;
        kept = SetMesh(target);
        // One count is held by kept and one by the slot; when the target goes, only the slot's is
        // dropped and the mesh lives on.
        EXPECT_EQ(2, kept.GetRefCount());
    }
    EXPECT_EQ(1, kept.GetRefCount());
    EXPECT_EQ(before + 1, g_meshesDeleted);

    // An empty target goes as quietly.
    {
        qnvSharedTarget empty;
    }
    EXPECT_EQ(0u, misc::qnSharedRecursiveMutex::CountHeldByThisThread());
}
} // namespace shared_target_test
