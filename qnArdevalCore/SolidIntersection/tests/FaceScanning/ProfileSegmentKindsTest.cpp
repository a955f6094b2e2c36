/*
 * Puts a table of profile segments through three classifiers and compares every answer with the
 * expected flag. Many rows come in pairs on either side of a limit, often a single float step
 * apart, so a changed comparison or tolerance fails under the name of its row. The rows share no
 * state, so they can be added in any order.
 */
#include "SolidIntersection/FaceScanning/qnvProfileSegmentKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace profile_segment_kinds_test
{
namespace
{
// Gives the next float above v, for v below 1e30; a pair such as 0.9f and Up(0.9f) then tells <=
// from <.
float Up(float v)
{
    return std::nextafter(v, 1e30f);
}

struct Case
{
    const char* name;
    float dz;
    float rStart;
    float rEnd;
    float h;
    // A negligible row expects both other flags to be false: "short" has length sqrt(0.25 + 0.04)
    // = 0.54, under h' = 0.9. Rows that aren't negligible may have one, both or neither of the
    // other flags.
    bool negligible;
    bool cylinderLike;
    bool ringLike;
};

// h' = 0.9 h throughout, in single precision.
const Case kCases[] = {
    {"short", 0.5f, 1.0f, 1.2f, 1.0f, true, false, false},
    {"steep", 2.0f, 1.0f, 1.5f, 1.0f, false, true, false},
    {"flat", 0.5f, 1.0f, 3.0f, 1.0f, false, false, true},
    {"sloped", 2.0f, 0.0f, 2.0f, 1.0f, false, false, false},
    {"length exactly h'", 0.9f, 1.0f, 1.0f, 1.0f, true, false, false},
    {"length one ulp above h'", Up(0.9f), 1.0f, 1.0f, 1.0f, false, true, false},
    {"radius change exactly h'", 5.0f, 0.0f, 0.9f, 1.0f, false, true, false},
    {"radius change one ulp above h'", 5.0f, 0.0f, Up(0.9f), 1.0f, false, false, false},
    // Both tests hold here; the sweeper factory asks for a cylinder first.
    {"radius change 1e-6 above the height", 1.0f, 0.0f, 1.0f + 1e-6f, 1.2f, false, true, true},
    {"radius change beyond 1e-6 above the height", 1.0f, 0.0f, Up(1.0f + 1e-6f), 1.2f, false, false, true},
    {"height exactly h'", 0.9f, 0.0f, 3.0f, 1.0f, false, false, true},
    {"height one ulp above h'", Up(0.9f), 0.0f, 3.0f, 1.0f, false, false, false},
    // Far from the axis the radius change may reach 1e-5 of the largest extent.
    {"within 1e-5 of the radius", 10.0f, 1000.0f, 1000.0078125f, 1e-4f, false, true, false},
    {"beyond 1e-5 of the radius", 10.0f, 1000.0f, 1000.015625f, 1e-4f, false, false, false},
    {"within 1e-5 of the height", 2000.0f, 0.0f, 0.015625f, 1e-4f, false, true, false},
    {"beyond 1e-5 of the height", 1000.0f, 0.0f, 0.015625f, 1e-4f, false, false, false},
    {"radius change within h' of a tall segment", 1000.0f, 0.0f, 1.0f, 2.0f, false, true, false},
    {"shrinking radius", 2.0f, 1.5f, 1.0f, 1.0f, false, true, false},
    {"flat and shrinking", 0.5f, 3.0f, 1.0f, 1.0f, false, false, true},
    {"point", 0.0f, 1.0f, 1.0f, 1.0f, true, false, false},
};
} // namespace

TEST(ProfileSegmentKinds, ClassifiesAroundTheBoundaries)
{
    for (const Case& c : kCases)
    {
        std::ostringstream text;
        // Nine significant digits tell any two floats apart, so 0.9f and Up(0.9f) print
        // differently in a failure.
        text.precision(9);
        text << c.name << ": dz " << c.dz << " r " << c.rStart << " -> " << c.rEnd << " h " << c.h;
        SCOPED_TRACE(text.str());
        EXPECT_EQ(c.negligible, Ardeval::IsNegligibleProfileSegment(c.dz, c.rStart, c.rEnd, c.h));
        EXPECT_EQ(c.cylinderLike, Ardeval::IsCylinderLikeProfileSegment(c.dz, c.rStart, c.rEnd, c.h));
        EXPECT_EQ(c.ringLike, Ardeval::IsRingLikeProfileSegment(c.dz, c.rStart, c.rEnd, c.h));
    }
}
} // namespace profile_segment_kinds_test
