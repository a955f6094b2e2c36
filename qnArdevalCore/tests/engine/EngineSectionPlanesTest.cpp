// The engine's section-plane operations through the public interface: the
// values of a fresh engine, what reads back after setting, the refusals,
// the colour bytes, a new stock's fresh output, the records and the frames.
#include "RecordingTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>

#include <gtest/gtest.h>

#include <string>

namespace engine_section_planes_test
{
using namespace enginecuttest;
using Ardeval::qnvEngineOperation;
namespace frame = Ardeval::frame;

// The fixture's helpers read the planes and the section output through the engine's getters, so
// the tests compare what a caller gets back. They dereference engine without a check, so a test
// has to call MakeEngine before it uses them.
class EngineSectionPlanes : public CutEngineTest
{
protected:
    struct Plane
    {
        Point normal;
        float distance;
        bool enabled;
    };
    Plane Primary()
    {
        // The struct starts with a normal and a distance that no test expects, so a getter that
        // leaves an argument unwritten fails in ExpectPlane instead of passing by luck.
        Plane p{Point(9, 9, 9), 9.0f, true};
        engine->GetSectionPlane(p.normal, p.distance, p.enabled);
        return p;
    }
    Plane Secondary()
    {
        Plane p{Point(9, 9, 9), 9.0f, true};
        engine->GetSecondarySectionPlane(p.normal, p.distance, p.enabled);
        return p;
    }
    static void ExpectPlane(const Plane& p, const Point& normal, float distance, bool enabled)
    {
        EXPECT_FLOAT_EQ(normal.x, p.normal.x);
        EXPECT_FLOAT_EQ(normal.y, p.normal.y);
        EXPECT_FLOAT_EQ(normal.z, p.normal.z);
        // The distance gets an absolute tolerance because it may come back through a division by
        // the normal's length, while the normal's parts are compared within a few float steps.
        EXPECT_NEAR(distance, p.distance, 1e-5f);
        EXPECT_EQ(enabled, p.enabled);
    }
    void ExpectInitial()
    {
        ExpectPlane(Primary(), Point(0, -1, 0), 0.0f, false);
        ExpectPlane(Secondary(), Point(0, 0, -1), 0.0f, false);
        Point color;
        float alpha = 0.0f;
        // Both start as the opposite of the expected value, so the getter has to write them.
        bool caps = false, unite = false;
        engine->GetSectionOutput(color, alpha, caps, unite);
        // The colour is kept in bytes and read back as byte / 255: 230 gives about 0.902 and 51
        // gives 0.2. The alpha byte 128 gives about 0.502, not 0.5.
        EXPECT_FLOAT_EQ(230.0f / 255.0f, color.x);
        EXPECT_FLOAT_EQ(51.0f / 255.0f, color.y);
        EXPECT_FLOAT_EQ(51.0f / 255.0f, color.z);
        EXPECT_FLOAT_EQ(128.0f / 255.0f, alpha);
        EXPECT_TRUE(caps);
        EXPECT_TRUE(unite);
    }
};

TEST_F(EngineSectionPlanes, AFreshEngineCreatesItsOutputAndReadsTheInitialValues)
{
    MakeEngine();
    // This has to be tested before ExpectInitial, whose getters create the output.
    EXPECT_TRUE(engine->GetSceneOutputHolder().IsNull());
    ExpectInitial();
    EXPECT_FALSE(engine->GetSceneOutputHolder().IsNull()) << "the getters made the output";
}

TEST_F(EngineSectionPlanes, PlanesReadBackNormalisedWithTheirDistance)
{
    MakeEngine();
    struct Case
    {
        Point normal;
        float distance;
        bool enabled;
        Point unit;
    };
    // The distance counts along the unit normal, so (0, 0, 2) with 5 reads back 5 and not 10. The
    // normal of length 1e-6 shows that a very short vector is still a direction, and (3, 4, 0) has
    // length 5 and gives (0.6, 0.8, 0). The disabled case shows that a plane that is off keeps its
    // values.
    const Case cases[] = {
        {Point(0, 0, 2), 5.0f, true, Point(0, 0, 1)},
        {Point(0, 0, -1), 3.0f, false, Point(0, 0, -1)},
        {Point(1e-6f, 0, 0), 7.0f, true, Point(1, 0, 0)},
        {Point(3, 4, 0), -2.0f, true, Point(0.6f, 0.8f, 0)},
    };
    for (const Case& c : cases)
    {
        // The four distances differ, so the distance is enough to name the failing case.
        SCOPED_TRACE(c.distance);
        engine->SetSectionPlane(c.normal, c.distance, c.enabled);
        ExpectPlane(Primary(), c.unit, c.distance, c.enabled);
        engine->SetSecondarySectionPlane(c.normal, c.distance, c.enabled);
        ExpectPlane(Secondary(), c.unit, c.distance, c.enabled);
    }
    // The pair the drawing reads holds the caller's normal as given.
    auto* output = dynamic_cast<Ardeval::qnvOpenGLOutput*>(engine->GetSceneOutputHolder().Get());
    ASSERT_NE(nullptr, output);
    // The loop's last case is still set: normal (3, 4, 0) and distance -2. The shift vector is the
    // unscaled normal times the distance, so its x is 3 * -2 = -6. Code that reads this pair has
    // to allow for the normal's length of 5.
    EXPECT_FLOAT_EQ(3.0f, output->GetSectionPlane()->primary.normal.x);
    EXPECT_FLOAT_EQ(-6.0f, output->GetSectionPlane()->primary.shiftVector.x);
}

TEST_F(EngineSectionPlanes, AZeroNormalIsRefusedAndChangesNothing)
{
    MakeEngine();
    // Both planes are moved away from their initial values first, so a refusal that reset them
    // would show. The refused calls below pass another distance and false, so a partial write
    // would show as well.
    engine->SetSectionPlane(Point(0, 0, 1), 4.0f, true);
    engine->SetSecondarySectionPlane(Point(1, 0, 0), 2.0f, true);
    EXPECT_EQ("SetSectionPlane called with zero length normal direction vector.",
              recordingtest::ThrownText([&] { engine->SetSectionPlane(Point(0, 0, 0), 1.0f, false); }));
    EXPECT_EQ("SetSecondarySectionPlane called with zero length normal direction vector.",
              recordingtest::ThrownText([&] { engine->SetSecondarySectionPlane(Point(0, 0, 0), 1.0f, false); }));
    ExpectPlane(Primary(), Point(0, 0, 1), 4.0f, true);
    ExpectPlane(Secondary(), Point(1, 0, 0), 2.0f, true);
}

TEST_F(EngineSectionPlanes, TheSectionOutputStoresRoundedClampedBytes)
{
    MakeEngine();
    // The parts are clamped to 0..1 before they become bytes: 1.2 gives 255 and -0.1 gives 0. For
    // 0.5 the product is 127.5, which rounds to 128 where cutting off the fraction would give 127.
    engine->SetSectionOutput(Point(1.2f, -0.1f, 0.5f), 0.5f, false, false);
    auto* output = dynamic_cast<Ardeval::qnvOpenGLOutput*>(engine->GetSceneOutputHolder().Get());
    ASSERT_NE(nullptr, output);
    const Ardeval::qnvColorData& c = output->GetSectionPlane()->capColor;
    EXPECT_EQ(255, c.red);
    EXPECT_EQ(0, c.green);
    EXPECT_EQ(128, c.blue);
    EXPECT_EQ(128, c.alpha);
    Point color;
    float alpha = 0.0f;
    bool caps = true, unite = true;
    engine->GetSectionOutput(color, alpha, caps, unite);
    EXPECT_FLOAT_EQ(1.0f, color.x);
    // The alpha set was 0.5, but what comes back is the stored byte, 128 / 255 or about 0.50196. A
    // caller can't expect the exact float it passed.
    EXPECT_FLOAT_EQ(128.0f / 255.0f, alpha);
    EXPECT_FALSE(caps);
    EXPECT_FALSE(unite);
}

TEST_F(EngineSectionPlanes, ANewStockBringsTheInitialValuesBack)
{
    MakeEngine();
    // The planes, the colour, the alpha and both switches are set to something other than the
    // initial values, so ExpectInitial can pass only if PlaceStock brought them back.
    engine->SetSectionPlane(Point(0, 0, 1), 4.0f, true);
    engine->SetSecondarySectionPlane(Point(1, 0, 0), 2.0f, true);
    engine->SetSectionOutput(Point(0, 0, 1), 1.0f, false, false);
    PlaceStock();
    ExpectInitial();
}

TEST_F(EngineSectionPlanes, TheSettersAreRecordedUnderTheirOwnNamesAlsoWhenRefused)
{
    MakeEngine();
    using recordingtest::RecordingRefusal;
    using recordingtest::RecordOneCall;
    const recordingtest::RecordedCall primary =
        RecordOneCall(*engine, [&] { engine->SetSectionPlane(Point(0, 0, 1), 1.0f, true); });
    EXPECT_EQ("", primary.thrown);
    EXPECT_EQ(31, primary.Opcode());
    // The two setters write records of the same size and are told apart by their opcode, 31 for
    // the primary plane and 273 for the secondary.
    EXPECT_EQ(33u, primary.bytes.size());
    const recordingtest::RecordedCall secondary =
        RecordOneCall(*engine, [&] { engine->SetSecondarySectionPlane(Point(0, 0, 1), 1.0f, true); });
    EXPECT_EQ("", secondary.thrown);
    EXPECT_EQ(273, secondary.Opcode());
    EXPECT_EQ(33u, secondary.bytes.size());
    const recordingtest::RecordedCall refused =
        RecordOneCall(*engine, [&] { engine->SetSecondarySectionPlane(Point(0, 0, 0), 1.0f, true); });
    EXPECT_EQ("SetSecondarySectionPlane called with zero length normal direction vector.", refused.thrown);
    EXPECT_EQ(273, refused.Opcode()) << "recorded before the normal is tested";
    EXPECT_EQ("", RecordingRefusal(*engine, [&] {
                  Point n;
                  float d = 0.0f, alpha = 0.0f;
                  bool on = false, caps = false, unite = false;
                  engine->GetSectionPlane(n, d, on);
                  engine->GetSecondarySectionPlane(n, d, on);
                  engine->SetSectionOutput(Point(1, 1, 1), 1.0f, true, true);
                  engine->GetSectionOutput(n, alpha, caps, unite);
              }));
}

TEST_F(EngineSectionPlanes, TheCallFrameTableGivesTheirProfiles)
{
    struct Case
    {
        qnvEngineOperation operation;
        const char* name;
        std::uint16_t profile;
    };
    // Just the two plane setters add R to their profile. SetSectionOutput also changes the output,
    // yet it has the same profile as the three getters.
    const Case cases[] = {
        {qnvEngineOperation::SetSectionPlane, "qnvEngine::SetSectionPlane", frame::F | frame::R},
        {qnvEngineOperation::SetSecondarySectionPlane, "qnvEngine::SetSecondarySectionPlane", frame::F | frame::R},
        {qnvEngineOperation::GetSectionPlane, "qnvEngine::GetSectionPlane", frame::F},
        {qnvEngineOperation::GetSecondarySectionPlane, "qnvEngine::GetSecondarySectionPlane", frame::F},
        {qnvEngineOperation::SetSectionOutput, "qnvEngine::SetSectionOutput", frame::F},
        {qnvEngineOperation::GetSectionOutput, "qnvEngine::GetSectionOutput", frame::F},
    };
    for (const Case& c : cases)
    {
        const Ardeval::qnvEngineOperationInfo& info = Ardeval::GetEngineOperationInfo(c.operation);
        // Wrapping the expected name in std::string makes this a comparison of the text, not of
        // two pointers.
        EXPECT_EQ(std::string(c.name), info.logName);
        EXPECT_EQ(c.profile, info.profile) << c.name;
    }
}
} // namespace engine_section_planes_test
