/*
 * Runs pairs of option sets through IsCompatible, called on the candidate with the reference as
 * its argument, and pins the answer for each pair. Both sets start from their defaults and a row's
 * setter changes only the fields that row is about, so a failing row points at the rule it covers.
 * The relation is directional: swapping the sides changes the answer for the shared buffer and for
 * the vertical axis.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorStaticOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace solid_intersector_static_options_test
{
using Ardeval::FieldInterleaving;
using Options = Ardeval::qnvSolidIntersectorStaticOptions;

TEST(SolidIntersectorStaticOptions, CompatibilityRule)
{
    // NaN compares unequal even to itself, so the rows that put it on both sides still expect a
    // refusal.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The next float after 1e-6f, which together with the row for 1e-6f itself pins the zero limit
    // as inclusive.
    const float justAbove = std::nextafter(1e-6f, 1.0f);
    struct Case
    {
        const char* name;
        // The first parameter is the object IsCompatible is called on and the second is its
        // argument; swapping them would reverse the one-sided rows.
        std::function<void(Options& candidate, Options& reference)> set;
        bool compatible;
    };
    const Case cases[] = {
        {"defaults", [](Options&, Options&) {}, true},
        {"offset 0 joins 1e-7", [](Options&, Options& b) { b.offset = 1e-7f; }, true},
        {"offset 0 against 2e-6", [](Options&, Options& b) { b.offset = 2e-6f; }, false},
        {"offset 2e-6 against 0", [](Options& a, Options&) { a.offset = 2e-6f; }, false},
        {"both zero but 1.8e-6 apart",
         [](Options& a, Options& b)
         {
             // Each offset counts as zero by itself, yet they differ by 1.8e-6, so two zero-like
             // offsets must also lie close to each other.
             a.offset = 0.9e-6f;
             b.offset = -0.9e-6f;
         },
         false},
        {"1e-6 still counts as zero", [](Options& a, Options&) { a.offset = 1e-6f; }, true},
        {"one ulp above 1e-6 does not", [&](Options& a, Options&) { a.offset = justAbove; }, false},
        {"non-zero offsets within 1e-6",
         [](Options& a, Options& b)
         {
             // As floats these two differ by about 4.8e-7, which is inside the 1e-6 limit.
             a.offset = 0.5f;
             b.offset = 0.5000005f;
         },
         true},
        {"non-zero offsets apart",
         [](Options& a, Options& b)
         {
             a.offset = 0.5f;
             b.offset = 0.501f;
         },
         false},
        {"offsets of opposite sign",
         [](Options& a, Options& b)
         {
             // Equal magnitudes with a difference of 1.0; comparing absolute values would wrongly
             // accept this pair.
             a.offset = -0.5f;
             b.offset = 0.5f;
         },
         false},
        {"NaN offset",
         [&](Options& a, Options& b)
         {
             a.offset = nan;
             b.offset = nan;
         },
         false},
        {"whole field against a division",
         [](Options&, Options& b) { b.interleaving = FieldInterleaving(2, 0); }, false},
        {"same division",
         [](Options& a, Options& b) { a.interleaving = b.interleaving = FieldInterleaving(2, 1); }, true},
        {"other division number",
         [](Options& a, Options& b)
         {
             a.interleaving = FieldInterleaving(2, 0);
             b.interleaving = FieldInterleaving(2, 1);
         },
         false},
        {"equal cutValue", [](Options& a, Options& b) { a.cutValue = b.cutValue = 0.1f; }, true},
        {"cutValue one ulp apart",
         [](Options& a, Options& b)
         {
             // One step at 0.1f is about 7.5e-9, far below the offset tolerance, so cutValue has
             // to match exactly.
             a.cutValue = 0.1f;
             b.cutValue = std::nextafter(0.1f, 1.0f);
         },
         false},
        {"NaN cutValue on both", [&](Options& a, Options& b) { a.cutValue = b.cutValue = nan; }, false},
        {"NaN cutValue on the candidate", [&](Options& a, Options&) { a.cutValue = nan; }, false},
        {"cutValue 0 and -0",
         [](Options& a, Options& b)
         {
             // The two zeros compare equal as floats although their bits differ, so a bytewise
             // comparison of the options would break this row.
             a.cutValue = 0.0f;
             b.cutValue = -0.0f;
         },
         true},
        {"reference wants the shared buffer", [](Options&, Options& b) { b.useSharedBuffer = true; }, false},
        {"candidate has the shared buffer", [](Options& a, Options&) { a.useSharedBuffer = true; }, true},
        {"both shared", [](Options& a, Options& b) { a.useSharedBuffer = b.useSharedBuffer = true; }, true},
        {"vertical candidate, general reference", [](Options& a, Options&) { a.verticalAxis = true; }, false},
        {"general candidate, vertical reference", [](Options&, Options& b) { b.verticalAxis = true; }, true},
        {"both vertical", [](Options& a, Options& b) { a.verticalAxis = b.verticalAxis = true; }, true},
        {"fields that take no part",
         [](Options& a, Options& b)
         {
             // Each of these four fields is set on one side only, so the row fails if any of them
             // starts to count in the comparison.
             a.radialOffset = 0.3f;
             b.use3AxisIntersectors = true;
             a.stampInterpolationFlag = true;
             b.additive = true;
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Options candidate;
        Options reference;
        c.set(candidate, reference);
        EXPECT_EQ(c.compatible, candidate.IsCompatible(reference));
    }
}
} // namespace solid_intersector_static_options_test
