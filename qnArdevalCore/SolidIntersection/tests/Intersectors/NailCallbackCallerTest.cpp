/*
 * Exercises the object that passes nail reports on to a callback, and the starting state of the
 * intersection request that carries one. A caller holds its own do-nothing callback and aims at it
 * whenever no external target is given, so a copy must aim at its own callback and not at the one
 * inside its source. The tests compare target addresses, destroy sources before calling through
 * the copies, and use a recorder to see which heights, indices, attributes and kinds arrive after
 * the height offset is added.
 */
#include "SolidIntersection/Intersectors/qnvIntersectionRequest.h"
#include "SolidIntersection/Intersectors/qnvNailCallback.h"

#include "NailCallbackRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nail_callback_caller_test
{
using Ardeval::qnvIntersectionRequest;
using Ardeval::qnvNailCallbackCaller;
using Ardeval::qnvNailCallbackDoNothing;
using sitest::Attributes;
using sitest::NailCallbackRecorder;

namespace
{
// Returns nothing to check: the call itself is the test, since it has to go through whatever
// target the caller holds at that moment.
void CallOnce(const qnvNailCallbackCaller& caller)
{
    caller.Call(1, 2, 3.0f, 4.0f, Attributes(0), Attributes(1), 0, 0.0f, 0.0f, Attributes(0), Attributes(1),
                0);
}
} // namespace

TEST(NailCallbackCaller, DefaultForwardsIntoItsOwnDoNothingCallback)
{
    const qnvNailCallbackCaller caller;
    EXPECT_TRUE(caller.TargetsDoNothing());
    // The untyped pointers compare object identity: the target must be the callback inside this
    // very caller, not just some do-nothing callback.
    EXPECT_EQ(static_cast<const void*>(&caller.GetDoNothing()), static_cast<const void*>(caller.GetTarget()));
    EXPECT_EQ(0.0f, caller.heightOffset);
    EXPECT_EQ(0, caller.nailA);
    EXPECT_EQ(0, caller.nailB);
    CallOnce(caller);

    // The do-nothing callback keeps the base defaults.
    EXPECT_FALSE(caller.GetDoNothing().needsImmediateResults);
    EXPECT_TRUE(caller.GetDoNothing().allowsParallelMoves);
    const qnvNailCallbackDoNothing standalone;
    EXPECT_FALSE(standalone.needsImmediateResults);
    EXPECT_TRUE(standalone.allowsParallelMoves);
}

TEST(NailCallbackCaller, NullTargetMeansTheOwnDoNothingCallback)
{
    NailCallbackRecorder recorder;
    qnvNailCallbackCaller caller(&recorder, 2.0f);
    EXPECT_EQ(&recorder, caller.GetTarget());
    // The recorder is installed first, so passing null has to replace a real target rather than
    // leave the default in place.
    caller.SetTarget(nullptr);
    EXPECT_TRUE(caller.TargetsDoNothing());
    const qnvNailCallbackCaller fromNull(nullptr, 1.0f);
    EXPECT_TRUE(fromNull.TargetsDoNothing());
    // A null target affects only the destination; the offset given with it is kept.
    EXPECT_EQ(1.0f, fromNull.heightOffset);
}

TEST(NailCallbackCaller, CopiesReaimTheirOwnDoNothingTarget)
{
    NailCallbackRecorder recorder;
    struct Case
    {
        const char* name;
        bool external;
    };
    for (const Case& c : {Case{"do-nothing target", false}, Case{"external target", true}})
    {
        SCOPED_TRACE(c.name);
        qnvNailCallbackCaller source(c.external ? &recorder : nullptr, 10.0f);
        source.nailA = 7;
        source.nailB = 9;
        // Null stands here for "the copy's own do-nothing callback", whose address differs for
        // each copy and so cannot be named before the copies exist.
        const Ardeval::qnvAbstractNailCallback* expected = c.external ? &recorder : nullptr;

        const qnvNailCallbackCaller constructed(source);
        qnvNailCallbackCaller assigned;
        // Aiming at the recorder first makes the do-nothing case prove that assignment drops an
        // earlier external target.
        assigned.SetTarget(&recorder);
        assigned = source;
        // The cast gives both list entries the same pointer type, without which the loop could not
        // deduce its element type.
        for (const qnvNailCallbackCaller* copy :
             {&constructed, static_cast<const qnvNailCallbackCaller*>(&assigned)})
        {
            if (expected != nullptr)
                EXPECT_EQ(expected, copy->GetTarget());
            else
                EXPECT_EQ(static_cast<const void*>(&copy->GetDoNothing()),
                          static_cast<const void*>(copy->GetTarget()));
            EXPECT_EQ(10.0f, copy->heightOffset);
            EXPECT_EQ(7, copy->nailA);
            EXPECT_EQ(9, copy->nailB);
        }
    }

    qnvNailCallbackCaller self;
    const qnvNailCallbackCaller& alias = self;
    // Source and destination are one object here, so the target must still be its own callback
    // afterwards.
    self = alias;
    EXPECT_TRUE(self.TargetsDoNothing());
}

// Under AddressSanitizer a copy still aimed at its source's do-nothing
// callback would be caught calling into freed memory.
TEST(NailCallbackCaller, CopiesOutliveTheirSource)
{
    auto source = std::make_unique<qnvNailCallbackCaller>();
    const qnvNailCallbackCaller constructed(*source);
    auto assigned = std::make_unique<qnvNailCallbackCaller>();
    *assigned = *source;
    // Both copies exist by now, and the source must die before the calls below, or a stale target
    // would still point at a live object.
    source.reset();
    CallOnce(constructed);
    CallOnce(*assigned);
    EXPECT_TRUE(constructed.TargetsDoNothing());
    EXPECT_TRUE(assigned->TargetsDoNothing());

    // Reallocation copies every element into new storage and frees the old.
    std::vector<qnvNailCallbackCaller> callers(1);
    // Starting from one element this ends with 101, each copied from the last one, so a wrong
    // target would spread along the chain.
    for (int i = 0; i < 100; ++i)
        callers.push_back(callers.back());
    for (const qnvNailCallbackCaller& caller : callers)
    {
        EXPECT_TRUE(caller.TargetsDoNothing());
        CallOnce(caller);
    }

    // An intersector adopts the request's caller by the same rule.
    auto request = std::make_unique<qnvIntersectionRequest>();
    // Copying the whole request must apply the same rule to the caller inside it.
    const qnvIntersectionRequest copied(*request);
    qnvNailCallbackCaller adopted;
    adopted = request->caller;
    request.reset();
    CallOnce(copied.caller);
    CallOnce(adopted);
    EXPECT_TRUE(copied.caller.TargetsDoNothing());
    EXPECT_TRUE(adopted.TargetsDoNothing());
}

TEST(NailCallbackCaller, CallAddsTheOffsetToAllFourHeights)
{
    struct Case
    {
        float offset;
        float from1, to1, from2, to2;
        std::int32_t kind;
    };
    // Offsets and heights are exactly representable floats, as are their sums, so exact comparison
    // works: the lowered top's 1.0 and 0.5 with offset -2.5 arrive as -1.5 and -2.0.
    const Case cases[] = {
        {10.0f, 1.0f, 2.0f, 0.0f, 0.0f, 3}, // a hole: the empty second group arrives as the base height
        {10.0f, 5.0f, 4.0f, 0.0f, 0.0f, 0}, // a moved end: old above new stays in that order
        {-2.5f, 1.0f, 0.5f, 1.0f, 0.5f, 1}, // a lowered 3-axis top: both groups alike
        {0.0f, -3.0f, 3.0f, 0.25f, 0.75f, 7}, {100.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " kind " + std::to_string(c.kind));
        // A fresh recorder for each case keeps the report count at one.
        NailCallbackRecorder recorder;
        qnvNailCallbackCaller caller(&recorder, c.offset);
        caller.nailA = 5;
        caller.nailB = 6;
        // The indices forwarded are the ones passed in, not the caller's fields.
        caller.Call(11, -12, c.from1, c.to1, Attributes(0), Attributes(1), c.kind, c.from2, c.to2,
                    Attributes(2), Attributes(3), c.kind + 1);
        // Must stop the test on failure, because the next line indexes the first report.
        ASSERT_EQ(1u, recorder.reports.size());
        const sitest::NailReport& r = recorder.reports[0];
        EXPECT_EQ(11, r.nailA);
        EXPECT_EQ(-12, r.nailB);
        EXPECT_EQ(c.from1 + c.offset, r.first.from);
        EXPECT_EQ(c.to1 + c.offset, r.first.to);
        EXPECT_EQ(c.from2 + c.offset, r.second.from);
        EXPECT_EQ(c.to2 + c.offset, r.second.to);
        // Four different attributes, and a second kind one above the first, reveal any swap
        // between ends or groups.
        EXPECT_EQ(Attributes(0), r.first.fromAttributes);
        EXPECT_EQ(Attributes(1), r.first.toAttributes);
        EXPECT_EQ(Attributes(2), r.second.fromAttributes);
        EXPECT_EQ(Attributes(3), r.second.toAttributes);
        EXPECT_EQ(c.kind, r.first.kind);
        EXPECT_EQ(c.kind + 1, r.second.kind);
    }

    // The same rule against literal results: 1 and 2 become 11 and 12, and the empty second
    // group's zeros become 10.
    NailCallbackRecorder recorder;
    const qnvNailCallbackCaller caller(&recorder, 10.0f);
    caller.Call(0, 0, 1.0f, 2.0f, Attributes(0), Attributes(1), 3, 0.0f, 0.0f, Attributes(0), Attributes(1),
                3);
    ASSERT_EQ(1u, recorder.reports.size());
    EXPECT_EQ(11.0f, recorder.reports[0].first.from);
    EXPECT_EQ(12.0f, recorder.reports[0].first.to);
    EXPECT_EQ(10.0f, recorder.reports[0].second.from);
    EXPECT_EQ(10.0f, recorder.reports[0].second.to);
}

TEST(IntersectionRequest, StartsAsTheFirstMoveOfARunExpects)
{
    Ardeval::qnvSolidIntersectorStaticOptions options;
    options.offset = 0.5f;
    options.interleaving = Ardeval::FieldInterleaving(2, 1);
    const qnvIntersectionRequest request(options);
    EXPECT_EQ(0.5f, request.options.offset);
    EXPECT_EQ(Ardeval::FieldInterleaving(2, 1), request.options.interleaving);
    // From here on the values are the request's own defaults, not taken from the options. Code
    // that reuses a request must reset whatever an earlier move changed.
    EXPECT_FALSE(request.applyImmediately);
    EXPECT_TRUE(request.caller.TargetsDoNothing());
    EXPECT_EQ(nullptr, request.renderUpdate);
    EXPECT_TRUE(request.cut);
    EXPECT_EQ(0.0f, request.stampStep);
    EXPECT_FALSE(request.additive);
}
} // namespace nail_callback_caller_test
