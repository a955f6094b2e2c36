// The section plane pair: stored shift vectors, the shift read back for
// ordinary, tiny and zero normals, and the cap colour bytes.
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/rendering/qnvSectionPlane.h>

#include <gtest/gtest.h>

#include <string>

namespace section_plane_test
{
using Ardeval::qnvSectionPlane;
using P = qnvSectionPlane::Point;

TEST(SectionPlane, ShiftVectorsAndTheShiftReadBack)
{
    qnvSectionPlane plane;
    plane.Set(P(0, 0, 2), 3, true);
    // The stored vector is the given normal times the distance, 2 * 3 = 6 along z, with the normal
    // not brought to unit length first. Read returns the unit normal and still finds the distance
    // 3.
    EXPECT_EQ(P(0, 0, 6), plane.shiftVector);
    P n;
    float shift = 0;
    bool on = false;
    plane.Read(n, shift, on);
    EXPECT_EQ(P(0, 0, 1), n);
    EXPECT_EQ(3.0f, shift);
    EXPECT_TRUE(on);

    // The shift is the shift vector divided by the normal in one component, -2 / 2 = -1 in the
    // first case. Dividing by a tiny x would give 5 / 1e-6, five million, so z answers with 4 / 2
    // = 2. With y the largest the answer is 8e-6 / -4e-6 = -2, where x would give 1 and z 2. A
    // zero normal has no ratio and reads as 1.
    const struct
    {
        const char* name;
        P normal;
        P shiftVector;
        float shift;
    } cases[] = {
        {"x first", P(2, 4, 0), P(-2, -4, 0), -1},
        {"a tiny x: z", P(1e-6f, 0, 2), P(5, 0, 4), 2},
        {"only tiny components: the largest", P(1e-6f, 0, 0), P(3e-6f, 0, 0), 3},
        {"only tiny components, y largest", P(1e-7f, -4e-6f, 2e-6f), P(1e-7f, 8e-6f, 4e-6f), -2},
        {"zero normal", P(0, 0, 0), P(5, 5, 5), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.shift, qnvSectionPlane(c.normal, c.shiftVector, false).GetShift(), 1e-5f);
    }
    // Set with a tiny normal and read back: the distance given.
    qnvSectionPlane tiny;
    tiny.Set(P(1e-6f, 0, 0), 7, true);
    EXPECT_NEAR(7.0f, tiny.GetShift(), 1e-5f);
}

TEST(SectionPlane, OnlyTheZeroNormalWritesTheDebugLine)
{
    const settingstest::ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    const std::string line = "qnvSectionPlane can't calculate shift ortho vec close to zero.";
    {
        settingstest::DebugCapture capture;
        qnvSectionPlane(P(1e-6f, 0, 0), P(3e-6f, 0, 0), true).GetShift();
        EXPECT_EQ(std::string::npos, capture.Text().find(line));
    }
    // The earlier capture ended with its block, so this one holds the text of the zero normal
    // alone.
    settingstest::DebugCapture capture;
    EXPECT_EQ(1.0f, qnvSectionPlane(P(0, 0, 0), P(0, 0, 0), true).GetShift());
    EXPECT_NE(std::string::npos, capture.Text().find(line)) << capture.Text();
}

TEST(SectionPlane, PairDefaultsAndCapColour)
{
    Ardeval::qnvSectionPlanePair pair;
    EXPECT_EQ(P(0, -1, 0), pair.primary.normal);
    EXPECT_EQ(P(0, 0, -1), pair.secondary.normal);
    EXPECT_FALSE(pair.primary.enabled || pair.secondary.enabled);
    // A channel is kept as a byte: 0.9 * 255 = 229.5 becomes 230 and 0.5 * 255 = 127.5 becomes
    // 128. The read at the end therefore returns 230 / 255, about 0.902, and not the 0.9 handed
    // in.
    EXPECT_EQ(Ardeval::qnvColorData(230, 51, 51, 128).ToWord(), pair.capColor.ToWord());
    EXPECT_TRUE(pair.caps);
    EXPECT_TRUE(pair.unite);

    pair.SetSectionOutput(0.9f, 0.2f, 0.2f, 0.5f, false, true);
    EXPECT_EQ(Ardeval::qnvColorData(230, 51, 51, 128).ToWord(), pair.capColor.ToWord());
    float r, g, b, a;
    bool caps, unite;
    pair.GetSectionOutput(r, g, b, a, caps, unite);
    EXPECT_EQ(230 / 255.0f, r);
    EXPECT_EQ(51 / 255.0f, g);
    EXPECT_EQ(51 / 255.0f, b);
    EXPECT_EQ(128 / 255.0f, a);
    EXPECT_FALSE(caps);
    EXPECT_TRUE(unite);
}
} // namespace section_plane_test
