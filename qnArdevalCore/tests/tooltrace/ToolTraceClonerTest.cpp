/*
 * Checks that qnvToolTraceCloner copies a trace as its own dynamic type with all the fields that
 * the accessors expose. AllKinds supplies one sample per kind, and ExpectEqualTraces compares a
 * source with its copy. The cloner is used in two ways: CloneUnsafe hands out a heap object that
 * the caller must delete, while CloneAsMember returns a reference into the cloner that the next
 * trace of the same kind overwrites. Both reject a kind they do not know.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceCloner.h>

#include "ToolTraceTestSupport.h"

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace tool_trace_cloner_test
{
using namespace Ardeval;
using namespace tracetest;

namespace
{
// One trace of every kind, every field away from its default.
struct AllKinds
{
    // Has to stay the first member: the traces below use it in their initialisers, and members are
    // initialised in the order of declaration.
    const Q q = Q::FromAxisAngle(25.0f, 1, 2, 3);
    qnvGeneralLinearToolTrace general{At(1, 2, 3, q), At(4, 5, 6)};
    qnvGrindingThreadToolTrace grinding{At(1, 2, 3), At(7, 8, 9, q), 2};
    qnvRevolvedLinearToolTrace revolved{P(1, 2, 3), P(0, 0.6f, 0.8f), P(4, 5, 6), P(1, 0, 0)};
    qnvTwoPointHelixToolTrace twoPoint{At(10, 0, 0, q), At(0, 10, 1), P(0, 0, 0.5f), P(0, 0, 2)};
    qnvSweepHelixToolTrace sweep{At(10, 0, 5, q), 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, -5.0f};
    qnvThreadToolTrace thread{At(0, 10, 0, q), At(4, 0, 10), 2.0f, 0.5f, 1, true};

    // The pointers refer to members of this object, so the list must not outlive it. The order
    // matters too, because the member-copy test picks general by index 0 and thread by index 5.
    std::vector<const qnvToolTrace*> List() const
    {
        return {&general, &grinding, &revolved, &twoPoint, &sweep, &thread};
    }
};

// Field-by-field equality through the public accessors.
void ExpectEqualTraces(const qnvToolTrace& expected, const qnvToolTrace& actual)
{
    // Has to come first and has to be an ASSERT: the static_casts of actual below are valid only
    // when both objects have the same dynamic type.
    ASSERT_EQ(typeid(expected), typeid(actual));
    ExpectSameFrame(expected.GetStartFrame(), actual.GetStartFrame());
    ExpectSameFrame(expected.GetEndFrame(), actual.GetEndFrame());
    // The blocks are separate ifs rather than an else chain, so a trace that matches several of
    // these types has the fields of each one compared.
    if (const auto* g = dynamic_cast<const qnvGrindingThreadToolTrace*>(&expected))
    {
        EXPECT_EQ(g->GetTurningRotaryAxis(),
                  static_cast<const qnvGrindingThreadToolTrace&>(actual).GetTurningRotaryAxis());
    }
    if (const auto* r = dynamic_cast<const qnvRevolvedLinearToolTrace*>(&expected))
    {
        const auto& c = static_cast<const qnvRevolvedLinearToolTrace&>(actual);
        EXPECT_EQ(r->GetStoredStartDirection(), c.GetStoredStartDirection());
        EXPECT_EQ(r->GetStoredEndDirection(), c.GetStoredEndDirection());
    }
    if (const auto* h = dynamic_cast<const qnvHelixToolTrace*>(&expected))
    {
        const auto& c = static_cast<const qnvHelixToolTrace&>(actual);
        EXPECT_EQ(h->GetCenter(), c.GetCenter());
        EXPECT_EQ(h->GetNormal(), c.GetNormal());
    }
    if (const auto* s = dynamic_cast<const qnvSweepHelixToolTrace*>(&expected))
    {
        const auto& c = static_cast<const qnvSweepHelixToolTrace&>(actual);
        EXPECT_EQ(s->GetSweepAngle(), c.GetSweepAngle());
        EXPECT_EQ(s->GetHeightChange(), c.GetHeightChange());
        EXPECT_EQ(s->GetRadiusChange(), c.GetRadiusChange());
    }
    if (const auto* t = dynamic_cast<const qnvThreadToolTrace*>(&expected))
    {
        const auto& c = static_cast<const qnvThreadToolTrace&>(actual);
        // The stored frames are compared besides the start and end frames above, since a thread's
        // reported end can differ from the far frame it was given.
        ExpectSameFrame(t->GetStoredStartFrame(), c.GetStoredStartFrame());
        ExpectSameFrame(t->GetFarFrame(), c.GetFarFrame());
        EXPECT_EQ(t->GetPitch(), c.GetPitch());
        EXPECT_EQ(t->GetOffset(), c.GetOffset());
        EXPECT_EQ(t->GetTurningAxis(), c.GetTurningAxis());
        EXPECT_EQ(t->IsNotAHelix(), c.IsNotAHelix());
    }
}
} // namespace

TEST(ToolTraceCloner, HeapCopiesOfEveryKind)
{
    const AllKinds kinds;
    for (const qnvToolTrace* trace : kinds.List())
    {
        SCOPED_TRACE(typeid(*trace).name());
        // CloneUnsafe returns a raw owning pointer; the unique_ptr deletes the copy even when an
        // ASSERT ends the test early.
        const std::unique_ptr<qnvToolTrace> copy(qnvToolTraceCloner::CloneUnsafe(*trace));
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(trace, copy.get());
        ExpectEqualTraces(*trace, *copy);
    }
    geometry_test::ExpectRootMessage(
        [] { delete qnvToolTraceCloner::CloneUnsafe(OtherTrace()); },
        L"Ardeval::qnvToolTraceCloner::CloneUnsafe::Dispatcher::Visit: Unknown qnvToolTrace!");
}

TEST(ToolTraceCloner, MemberCopiesOfEveryKind)
{
    AllKinds kinds;
    qnvToolTraceCloner cloner;
    // Until the first CloneAsMember there is no current clone; afterwards it is the copy returned
    // last.
    EXPECT_EQ(nullptr, cloner.GetCurrentClone());
    std::vector<qnvToolTrace*> copies;
    for (const qnvToolTrace* trace : kinds.List())
    {
        SCOPED_TRACE(typeid(*trace).name());
        qnvToolTrace& copy = cloner.CloneAsMember(*trace);
        EXPECT_NE(trace, &copy);
        EXPECT_EQ(&copy, cloner.GetCurrentClone());
        ExpectEqualTraces(*trace, copy);
        copies.push_back(&copy);
    }
    // Copies of different kinds live side by side.
    const auto list = kinds.List();
    // Compares again once all copies exist. If two kinds shared storage, a later copy would have
    // overwritten an earlier one, which the check inside the first loop could not notice.
    for (std::size_t k = 0; k < list.size(); ++k)
        ExpectEqualTraces(*list[k], *copies[k]);

    // Changing a copy leaves the source alone; a second trace of a kind reuses its member.
    auto& general = static_cast<qnvGeneralLinearToolTrace&>(*copies[0]);
    // copies[0] now ends at (-1, -1, -1), while the source must keep (4, 5, 6).
    general.SetEndFrame(At(-1, -1, -1));
    EXPECT_EQ(P(4, 5, 6), kinds.general.GetEndFrame().position);
    const qnvGeneralLinearToolTrace second(At(9, 9, 9), At(8, 8, 8));
    // Same address, new content: a reference from an earlier call stays valid but now shows the
    // second trace, starting at (9, 9, 9). Code that needs the old values has to copy them before
    // it clones the same kind again.
    EXPECT_EQ(copies[0], &cloner.CloneAsMember(second));
    EXPECT_EQ(P(9, 9, 9), copies[0]->GetStartFrame().position);
    // Reusing the general member must leave the members of other kinds untouched.
    ExpectEqualTraces(kinds.thread, *copies[5]);

    geometry_test::ExpectRootMessage(
        [&] { cloner.CloneAsMember(OtherTrace()); },
        L"Ardeval::qnvToolTraceCloner::CloneAsMember::Dispatcher::Visit: Unknown qnvToolTrace!");
}

// The sweep is built without an end frame, from its angle, height and radius changes, so equal
// ends show that the copy carries what the end is worked out from.
TEST(ToolTraceCloner, SweepCopyEndsAlike)
{
    const AllKinds kinds;
    const std::unique_ptr<qnvToolTrace> copy(qnvToolTraceCloner::CloneUnsafe(kinds.sweep));
    ExpectSameFrame(kinds.sweep.GetEndFrame(), copy->GetEndFrame());
    const std::unique_ptr<qnvToolTrace> thread(qnvToolTraceCloner::CloneUnsafe(kinds.thread));
    ExpectSameFrame(kinds.thread.GetEndFrame(), thread->GetEndFrame());
}
} // namespace tool_trace_cloner_test
