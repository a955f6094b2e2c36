/*
 * Checks that a collection of intersectors behaves like a single one: it passes each call on to
 * its members in the order they were appended and merges their answers. Fake members write what
 * reaches them into a log shared by the test, and return flags the test has set beforehand. The
 * tests then compare the log and the merged flags with what was set up. Appending is covered as
 * well, with the options a member must match and the reference counts that show who holds it, and
 * so are errors raised during a call.
 */
#include "SolidIntersection/Intersectors/qnvIntersectionRequest.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h"

#include <testsupport/GeometryTestSupport.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace solid_intersector_collection_test
{
using Ardeval::MoveStampInfo;
using Ardeval::qnvIntersectionRequest;
using Ardeval::qnvSolidIntersectorCollection;
using Ardeval::qnvSolidIntersectorInterface;
using Ardeval::qnvSolidIntersectResult;
using Options = Ardeval::qnvSolidIntersectorStaticOptions;
using IntersectorPointer = misc::qnAutoPointer<qnvSolidIntersectorInterface>;

namespace
{
// The trace and the drawing group are only passed through; the collection
// never looks at them, so any address stands for them.
alignas(16) unsigned char g_traceStorage[64];
alignas(16) unsigned char g_groupStorage[64];
// Returns the same address on each call, so a test can compare it with the pointer a member
// logged. No trace object lives there, so a member may take the address but must not read through
// it.
const Ardeval::qnvRevolvedLinearToolTrace& Trace()
{
    return *reinterpret_cast<const Ardeval::qnvRevolvedLinearToolTrace*>(g_traceStorage);
}
// Works like Trace(): a fixed address for comparison only.
Ardeval::qnvDebugDrawGroup& Group()
{
    return *reinterpret_cast<Ardeval::qnvDebugDrawGroup*>(g_groupStorage);
}

// One logged call. The pointers serve as identities and are not followed, since some of them refer
// to temporaries that are gone when the log is read. For DebugDraw the move field holds the
// address of the drawing group.
struct Call
{
    int member;
    std::string what;
    const void* move;
    const void* stamp;
    const void* request;
};

// A member that reports fixed flags and logs what reached it.
class FakeIntersector : public qnvSolidIntersectorInterface
{
public:
    // The log is kept by reference and has to outlive the member. Several members share one log,
    // which is what makes their order visible.
    FakeIntersector(int id, std::vector<Call>& log, const Options& options = Options())
        : qnvSolidIntersectorInterface(options), m_id(id), m_log(log)
    {
    }

    qnvSolidIntersectResult& Intersect(qnvSolidIntersectResult& result,
                                       const Ardeval::qnvRevolvedLinearToolTrace& move,
                                       const MoveStampInfo& stamp,
                                       const qnvIntersectionRequest& request) override
    {
        // Logged before the throw, so a failing call still leaves its entry.
        m_log.push_back({m_id, "Intersect", &move, &stamp, &request});
        if (throws)
            throw misc::qnException(0, L"member failed");
        // Overwrites the whole result and does not merge into it. The collection therefore has to
        // combine the flags itself: if it only handed its own result on, the last member's flags
        // would be all that remained.
        result = flags;
        return result;
    }
    bool Finish(bool& changed) override
    {
        m_log.push_back({m_id, "Finish", nullptr, nullptr, nullptr});
        // Overwrites as well, so a later member without changes would erase an earlier true unless
        // the collection keeps it.
        changed = finishChanged;
        return changed;
    }
    void DebugDraw(Ardeval::qnvDebugDrawGroup& group) override
    {
        m_log.push_back({m_id, "DebugDraw", &group, nullptr, nullptr});
    }

    qnvSolidIntersectResult flags;
    bool finishChanged = false;
    bool throws = false;

private:
    int m_id;
    std::vector<Call>& m_log;
};

// Only misuse puts an empty pointer into a collection; this is that misuse.
class CollectionWithEmptyMember : public qnvSolidIntersectorCollection
{
public:
    // Fills the member list directly, because AppendIntersector ignores an empty pointer.
    CollectionWithEmptyMember() : qnvSolidIntersectorCollection(Options()) { m_intersectors.emplace_back(); }
};

// A start value with all flags raised, to show that the collection clears what the caller passes
// in.
qnvSolidIntersectResult AllSet()
{
    qnvSolidIntersectResult r;
    r.nailsChanged = r.reservedPending = r.bufferPending = r.airMove = r.runOpen = r.orientationStepped =
        true;
    return r;
}

// The order must match the one in SetFlag, because the tests use the same index for both.
std::vector<bool> FlagsOf(const qnvSolidIntersectResult& r)
{
    return {r.nailsChanged, r.reservedPending, r.bufferPending, r.airMove, r.runOpen, r.orientationStepped};
}

// The index runs from 0 to 5 and is not checked.
void SetFlag(qnvSolidIntersectResult& r, int index)
{
    bool* flags[] = {&r.nailsChanged, &r.reservedPending, &r.bufferPending,
                     &r.airMove,      &r.runOpen,         &r.orientationStepped};
    *flags[index] = true;
}
} // namespace

TEST(SolidIntersectorCollection, EmptyCollectionReportsNothing)
{
    qnvSolidIntersectorCollection collection{Options()};
    qnvSolidIntersectResult result = AllSet();
    const MoveStampInfo stamp;
    const qnvIntersectionRequest request;
    // The addresses are compared: the returned reference must be the caller's own result.
    EXPECT_EQ(&result, &collection.Intersect(result, Trace(), stamp, request));
    EXPECT_EQ(std::vector<bool>(6, false), FlagsOf(result));
    // Starts as true, so the false below proves that Finish writes the value even without members.
    bool changed = true;
    EXPECT_FALSE(collection.Finish(changed));
    EXPECT_FALSE(changed);
    collection.DebugDraw(Group());
    EXPECT_EQ(0u, collection.GetCount());
}

TEST(SolidIntersectorCollection, MembersAreCalledInOrderAndTheirFlagsOred)
{
    // Each flag set by one member of two, in either position, reaches the result alone.
    for (int flag = 0; flag < 6; ++flag)
    {
        // Both positions are needed. A flag from member 0 is lost if member 1's result simply
        // replaces it, and a flag from member 1 is lost if the collection stops after the first.
        for (int setter = 0; setter < 2; ++setter)
        {
            SCOPED_TRACE("flag " + std::to_string(flag) + " from member " + std::to_string(setter));
            std::vector<Call> log;
            // The raw pointers stay at hand for setting the flags; ownership passes to the smart
            // pointers at the append.
            auto first = new FakeIntersector(0, log);
            auto second = new FakeIntersector(1, log);
            SetFlag((setter == 0 ? first : second)->flags, flag);
            qnvSolidIntersectorCollection collection{Options()};
            collection.AppendIntersector(IntersectorPointer(first));
            collection.AppendIntersector(IntersectorPointer(second));
            qnvSolidIntersectResult result;
            collection.Intersect(result, Trace(), MoveStampInfo(), qnvIntersectionRequest());
            std::vector<bool> expected(6, false);
            expected[flag] = true;
            EXPECT_EQ(expected, FlagsOf(result));
        }
    }

    std::vector<Call> log;
    qnvSolidIntersectorCollection collection{Options()};
    for (int id = 0; id < 6; ++id)
    {
        auto member = new FakeIntersector(id, log);
        SetFlag(member->flags, id);
        // Only member 4 reports a change, and member 5 answers false after it, so the collection
        // must hold on to the true.
        member->finishChanged = id == 4;
        collection.AppendIntersector(IntersectorPointer(member));
    }
    qnvSolidIntersectResult result;
    // Named objects and not temporaries, because their addresses are compared with the log further
    // down.
    const MoveStampInfo stamp{3, 2, true, false};
    const qnvIntersectionRequest request;
    collection.Intersect(result, Trace(), stamp, request);
    EXPECT_EQ(std::vector<bool>(6, true), FlagsOf(result));
    bool changed = false;
    EXPECT_TRUE(collection.Finish(changed));
    EXPECT_TRUE(changed);
    collection.DebugDraw(Group());

    // Six members times three calls, in blocks: 0 to 5 Intersect, 6 to 11 Finish, 12 to 17
    // DebugDraw. Member 4 is found at 4, 10 and 16.
    ASSERT_EQ(18u, log.size());
    for (int id = 0; id < 6; ++id)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(id, log[id].member);
        EXPECT_EQ("Intersect", log[id].what);
        EXPECT_EQ(static_cast<const void*>(&Trace()), log[id].move);
        EXPECT_EQ(static_cast<const void*>(&stamp), log[id].stamp);
        EXPECT_EQ(static_cast<const void*>(&request), log[id].request);
        EXPECT_EQ(id, log[6 + id].member);
        EXPECT_EQ("Finish", log[6 + id].what);
        EXPECT_EQ(id, log[12 + id].member);
        EXPECT_EQ("DebugDraw", log[12 + id].what);
        EXPECT_EQ(static_cast<const void*>(&Group()), log[12 + id].move);
    }
}

TEST(SolidIntersectorCollection, AppendRefusesIncompatibleMembersAndIgnoresEmptyPointers)
{
    Options collectionOptions;
    // Small enough to be tolerated: a member with the default offset is still accepted, while the
    // 2e-6 used below is refused.
    collectionOptions.offset = 1e-7f;
    collectionOptions.useSharedBuffer = true;
    std::vector<Call> log;
    qnvSolidIntersectorCollection collection(collectionOptions);

    Options compatible;
    compatible.useSharedBuffer = true;
    IntersectorPointer accepted(new FakeIntersector(0, log, compatible));
    collection.AppendIntersector(accepted);
    // One reference is held here and one by the collection.
    EXPECT_EQ(2, accepted.GetRefCount());

    collection.AppendIntersector(IntersectorPointer());
    EXPECT_EQ(1u, collection.GetCount());

    struct Case
    {
        const char* name;
        Options options;
    };
    // Each refused case differs from the compatible options in a single setting, so a refusal can
    // be traced to that setting.
    Options noSharedBuffer;
    Options vertical = compatible;
    vertical.verticalAxis = true;
    Options offset = compatible;
    offset.offset = 2e-6f;
    for (const Case& c : {Case{"without the shared buffer", noSharedBuffer}, Case{"vertical axis", vertical},
                          Case{"non-zero offset", offset}})
    {
        SCOPED_TRACE(c.name);
        IntersectorPointer refused(new FakeIntersector(1, log, c.options));
        geometry_test::ExpectRootMessage([&] { collection.AppendIntersector(refused); },
                                         L"IntersectorCollection cannot handle new intersector in "
                                         L"qnvSolidIntersectorCollection::AppendIntersector!");
        // Back to one reference: the refused append must not keep hold of the member.
        EXPECT_EQ(1, refused.GetRefCount());
        EXPECT_EQ(1u, collection.GetCount());
    }

    qnvSolidIntersectResult result;
    collection.Intersect(result, Trace(), MoveStampInfo(), qnvIntersectionRequest());
    // A single entry, from member 0, shows that no refused member reached the list.
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(0, log[0].member);
}

// Each of the three calls has to raise the error by itself, as each goes through the members
// separately.
TEST(SolidIntersectorCollection, EmptyMemberRaisesNullPointerAccess)
{
    CollectionWithEmptyMember collection;
    qnvSolidIntersectResult result;
    bool changed = false;
    geometry_test::ExpectRootMessage(
        [&] { collection.Intersect(result, Trace(), MoveStampInfo(), qnvIntersectionRequest()); },
        L"Accessing QN_NULL pointer");
    geometry_test::ExpectRootMessage([&] { collection.Finish(changed); }, L"Accessing QN_NULL pointer");
    geometry_test::ExpectRootMessage([&] { collection.DebugDraw(Group()); }, L"Accessing QN_NULL pointer");
}

// The failing member comes first, so the single entry is its own, and the second member is not
// called once the exception leaves the loop.
TEST(SolidIntersectorCollection, MemberErrorStopsTheMove)
{
    std::vector<Call> log;
    qnvSolidIntersectorCollection collection{Options()};
    auto failing = new FakeIntersector(0, log);
    failing->throws = true;
    collection.AppendIntersector(IntersectorPointer(failing));
    collection.AppendIntersector(IntersectorPointer(new FakeIntersector(1, log)));
    qnvSolidIntersectResult result;
    geometry_test::ExpectRootMessage(
        [&] { collection.Intersect(result, Trace(), MoveStampInfo(), qnvIntersectionRequest()); },
        L"member failed");
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(0, log[0].member);
}

// The inner block destroys the collection. The count going from 2 to 1 shows that it gives up only
// its own reference and the caller's member lives on.
TEST(SolidIntersectorCollection, SharesOwnershipWithTheCaller)
{
    std::vector<Call> log;
    IntersectorPointer member(new FakeIntersector(0, log));
    {
        qnvSolidIntersectorCollection collection{Options()};
        collection.AppendIntersector(member);
        EXPECT_EQ(2, member.GetRefCount());
    }
    EXPECT_EQ(1, member.GetRefCount());
}
} // namespace solid_intersector_collection_test
