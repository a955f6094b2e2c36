/*
 * Drives a progress wrapper through sections and compares the amounts it hands to a recording
 * handler with hand-worked lists. A section has a size and a weight: advancing by some units
 * reports their share of the weight, and ending the section reports what is left of it. Destroying
 * the wrapper reports one more step, so a list is complete only once the wrapper's scope has
 * closed.
 */
#include "BinaryTestSupport.h"

#include <moves/qnSerializationProgress.h>

#include <functional>

namespace qn_serialization_progress_tests
{
namespace
{
using Wrapper = misc::SerializationProgress::qnMultiSectionProgressWrapper;

TEST(SerializationProgress, StepsReported)
{
    struct Case
    {
        const char* name;
        std::int64_t limit;
        std::function<void(Wrapper&)> run;
        std::vector<std::uint32_t> steps; // including the final Step of the destruction
    };
    const Case cases[] = {
        {"size 3 weight 900",
         -1,
         [](Wrapper& w)
         {
             w.BeginSection(3, 900);
             for (int i = 0; i < 3; ++i)
                 w.Advance(1);
             w.EndSection();
         },
         {300, 300, 300, 0}},
        {"size 7 weight 10 closed early",
         -1,
         [](Wrapper& w)
         {
             w.BeginSection(7, 10);
             // One unit of seven is 10 / 7, cut to 1. Ending the section reports the other 9, so
             // rounding loses none of the weight.
             w.Advance(1);
             w.EndSection();
         },
         {1, 9, 0}},
        {"advancing past the end stops there",
         -1,
         [](Wrapper& w)
         {
             w.BeginSection(4, 8);
             // Three of four units give 8 * 3 / 4 = 6. The next call is held at unit 4 and gives
             // 2; the last finds nothing left and adds no entry.
             w.Advance(3);
             w.Advance(100);
             w.Advance(1);
             w.EndSection();
         },
         {6, 2, 0}},
        {"size 0 reports nothing",
         -1,
         [](Wrapper& w)
         {
             w.BeginSection(0, 500);
             w.Advance(1);
             w.EndSection();
         },
         {0}},
        {"limit 100 over two sections of 900",
         100,
         [](Wrapper& w)
         {
             for (int s = 0; s < 2; ++s)
             {
                 w.BeginSection(2, 900);
                 // Half of 900 is 450, which the limit cuts to 100. The later advances then add no
                 // entry.
                 w.Advance(1);
                 w.Advance(1);
                 w.EndSection();
             }
         },
         {100, 0}},
        {"limit 100 and one section of 60",
         100,
         [](Wrapper& w)
         {
             // The section uses 60 of the limit, and the remaining 40 comes with the final step.
             w.BeginSection(1, 60);
             w.Advance(1);
             w.EndSection();
         },
         {60, 40}},
        {"huge sections do not wrap",
         -1,
         [](Wrapper& w)
         {
             w.BeginSection(1ull << 40, 1ull << 30);
             // Multiplying 2^39 units by the weight 2^30 gives 2^69, which does not fit in 64
             // bits, yet half the weight, 2^29, must come out.
             w.Advance(1ull << 39);
             w.EndSection();
         },
         {1u << 29, 1u << 29, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bintest::RecordingProgressHandler handler;
        {
            Wrapper wrapper(&handler, c.limit);
            c.run(wrapper);
        }
        EXPECT_EQ(handler.steps, c.steps);
    }
}

TEST(SerializationProgress, SectionsDoNotNest)
{
    bintest::RecordingProgressHandler handler;
    for (qnIProgressHandlerBase* h :
         {static_cast<qnIProgressHandlerBase*>(&handler), static_cast<qnIProgressHandlerBase*>(nullptr)})
    {
        // The pass with a null handler must raise the same error and keep the same section state.
        // It records nothing, so the list checked after the loop comes from the first pass alone.
        Wrapper wrapper(h, -1);
        wrapper.BeginSection(4, 40);
        wrapper.Advance(1);
        bintest::ExpectError(
            [&] { wrapper.BeginSection(2, 900); }, 0,
            L"misc::SerializationProgress::qnMultiSectionProgressWrapper::BeginSection: Can not "
            L"start new section - already in section");
        EXPECT_TRUE(wrapper.IsInSection());
        wrapper.Advance(3);
        wrapper.EndSection();
        EXPECT_FALSE(wrapper.IsInSection());
    }
    // The open section went on as before: 10 after one unit, 30 for the other three.
    EXPECT_EQ(handler.steps, (std::vector<std::uint32_t>{10, 30, 0}));
}
} // namespace
} // namespace qn_serialization_progress_tests
