// The swept box of a whole move, taken in one pass over its pieces without
// keeping them, against the boxes of its elements one by one over the stored
// pieces, on the engine's own tools and stocks and a table of lines, arcs,
// helices and threads; and the piece bound of the conversion itself.
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace engine_swept_box_test
{

using namespace enginecuttest;
using enginetooltest::ErrorText;

namespace
{
namespace sweep = Ardeval::qnSweepBBox;
using Q = MATH::Quaternion<float>;
using Behavior = ArdevalUtil::qnvToolBehavior;

Frame Posed(float x, float y, float z, const Q& q = Q())
{
    Frame f;
    f.position = Point(x, y, z);
    f.orientation = q;
    return f;
}

struct TraceCase
{
    std::string name;
    std::shared_ptr<Ardeval::qnvToolTrace> trace;
};

std::vector<TraceCase> Traces()
{
    using namespace Ardeval;
    const Q tilt = Q::FromAxisAngle(20.0f, 1.0f, 0.0f, 0.0f);
    const Point center(10, 10, 6), up(0, 0, 1);
    std::vector<TraceCase> cases;
    const auto add = [&](const std::string& name, qnvToolTrace* trace) {
        cases.push_back(TraceCase{name, std::shared_ptr<qnvToolTrace>(trace)});
    };
    add("line turning its axis", new qnvGeneralLinearToolTrace(Posed(2, 3, 8), Posed(17, 12, 6, tilt)));
    add("quarter arc", new qnvTwoPointHelixToolTrace(Posed(15, 10, 6), Posed(10, 15, 6), center, up));
    add("three quarters falling",
        new qnvTwoPointHelixToolTrace(Posed(15, 10, 8), Posed(10, 5, 4), center, up));
    add("sweep of 90 degrees", new qnvSweepHelixToolTrace(Posed(10, 4, 7), 90.0f, center, up, 0.0f, 0.0f));
    add("two turns down", new qnvSweepHelixToolTrace(Posed(10, 4, 9), 720.0f, center, up, -6.0f, 0.0f));
    // More pieces than one run of the box holds.
    add("ten turns widening", new qnvSweepHelixToolTrace(Posed(10, 7, 8), 3600.0f, center, up, -2.0f, 4.0f));
    add("a hundred turns back, tilted",
        new qnvSweepHelixToolTrace(Posed(10, 5, 8, tilt), -36000.0f, center, Point(0, 1, 1), -3.0f, 0.0f));
    add("helix thread", new qnvThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 1.5f, 0.25f, 0, false));
    add("fine helix thread",
        new qnvThreadToolTrace(Posed(6, 10, 8), Posed(14, 10, 8), 0.05f, 0.0f, 0, false));
    add("left-hand thread widening",
        new qnvThreadToolTrace(Posed(2, 10, 6), Posed(18, 12, 9), -0.8f, 0.1f, 0, false));
    add("point thread", new qnvThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 0.01f, 0.3f, 0, true));
    add("thread without pitch",
        new qnvThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 0.0f, 0.0f, 0, false));
    add("grinding thread", new qnvGrindingThreadToolTrace(Posed(2, 10, 8), Posed(18, 10, 8), 0));
    return cases;
}

class EngineSweptBox : public CutEngineTest
{
protected:
    // The tool's element boxes one by one, each over the stored pieces.
    sweep::Box ElementByElement(const Ardeval::qnvToolTrace& trace, const Ardeval::qnvTool& tool,
                                const sweep::MoveContext& context,
                                const Ardeval::qnvCollisionHandling::SafetyDistances& safety, bool includeAll)
    {
        const Ardeval::qnvAdditionalToolData& data = List().additionalToolData;
        const Behavior& behavior = data.GetToolBehavior(0, tool.uniqueId);
        sweep::Box result;
        for (const Ardeval::qnvToolElementPointer& pointer : tool.GetElements())
        {
            const Ardeval::qnvToolElement& element = *pointer;
            if (!data.HasElementData(element.GetElementId()))
                continue;
            const std::int32_t type = element.GetElementType();
            const ArdevalUtil::qnvToolElementBehavior& b = *Behavior::GetToolElementBehavior(behavior, type);
            if (!b.RemovesMaterial && !includeAll)
                continue;
            sweep::Pieces pieces;
            result += sweep::ComputeForToolElement(
                trace, element, b, data, context,
                Ardeval::qnvCollisionHandling::GetToolElementSafetyDistance(type, safety),
                *engine->GetWorkpiece(), pieces, tool.GetTool());
        }
        return result;
    }
};

TEST_F(EngineSweptBox, OnePassWithoutStoredPiecesGivesTheElementBoxesBitForBit)
{
    const std::vector<TraceCase> traces = Traces();
    Ardeval::qnvCollisionHandling::SafetyDistances safety;
    safety.flute = 0.5f;
    safety.shaft = 1.25f;
    safety.arbor = 2.0f;
    safety.holder = 3.0f;
    for (const std::int32_t model : {1, 3})
        for (const enginetooltest::ToolMaker& maker :
             {enginetooltest::ToolMaker{"end mill", [] { return enginetooltest::EndMill(); }},
              enginetooltest::ToolMaker{"bull-nose mill", [] { return enginetooltest::BullMill(); }},
              enginetooltest::ToolMaker{"generic revolved", [] { return enginetooltest::GenericRevolved(); }},
              enginetooltest::ToolMaker{"generic extruded",
                                        [] { return enginetooltest::GenericExtruded(); }}})
        {
            MakeEngine("", false, false);
            PlaceStock(model);
            engine->SetTool(maker.make(), 7);
            const Ardeval::qnvTool& tool = List().tools.GetToolEntry(List().tools.GetCount() - 1);
            for (const TraceCase& t : traces)
                for (const bool turning : {false, true})
                    for (const bool includeAll : {false, true})
                    {
                        SCOPED_TRACE(testing::Message()
                                     << "data model " << model << ", " << maker.name << ", " << t.name
                                     << (turning ? ", turning" : "") << (includeAll ? ", all elements" : ""));
                        sweep::MoveContext context;
                        context.turning = turning;
                        context.turningAxis = 0;
                        const sweep::Box expected =
                            ElementByElement(*t.trace, tool, context, safety, includeAll);
                        sweep::Pieces buffer;
                        const sweep::Box box = sweep::ComputeForToolMove(
                            *t.trace, sweep::MoveOfTool{0, tool.uniqueId}, tool, List().additionalToolData,
                            context, *engine->GetWorkpiece(), safety, includeAll, buffer);
                        ASSERT_TRUE(expected.IsInitialized());
                        EXPECT_EQ(box.min.x, expected.min.x);
                        EXPECT_EQ(box.min.y, expected.min.y);
                        EXPECT_EQ(box.min.z, expected.min.z);
                        EXPECT_EQ(box.max.x, expected.max.x);
                        EXPECT_EQ(box.max.y, expected.max.y);
                        EXPECT_EQ(box.max.z, expected.max.z);
                        // At most one run of pieces is ever kept.
                        EXPECT_LE(buffer.size(), 1024u);
                        EXPECT_LE(buffer.capacity(), 1024u);
                    }
        }
}

TEST_F(EngineSweptBox, ConversionRefusesATraceBeyondThePieceBoundBeforeItsFirstPiece)
{
    using namespace Ardeval;
    const std::string bound =
        "Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace: The move cannot be split "
        "into at most 16777216 linear pieces!";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Point center(10, 10, 6), up(0, 0, 1);
    struct Case
    {
        std::string name;
        std::shared_ptr<qnvToolTrace> trace;
    };
    const Case cases[] = {
        {"sweep of 3.6e8 degrees",
         std::make_shared<qnvSweepHelixToolTrace>(Posed(10, 5, 8), 3.6e8f, center, up, 0.0f, 0.0f)},
        {"sweep of 3e38 degrees",
         std::make_shared<qnvSweepHelixToolTrace>(Posed(10, 5, 8), 3e38f, center, up, 0.0f, 0.0f)},
        {"sweep of NaN degrees",
         std::make_shared<qnvSweepHelixToolTrace>(Posed(10, 5, 8), nan, center, up, 0.0f, 0.0f)},
        {"helix thread of pitch 2e-6",
         std::make_shared<qnvThreadToolTrace>(Posed(6, 10, 8), Posed(14, 10, 8), 2e-6f, 0.0f, 0, false)},
        {"helix thread of NaN pitch",
         std::make_shared<qnvThreadToolTrace>(Posed(6, 10, 8), Posed(14, 10, 8), nan, 0.0f, 0, false)},
        {"point thread of NaN pitch",
         std::make_shared<qnvThreadToolTrace>(Posed(6, 10, 8), Posed(14, 10, 8), nan, 0.0f, 0, true)},
        {"point thread of pitch 1.1e-6 over 20 mm",
         std::make_shared<qnvThreadToolTrace>(Posed(0, 10, 8), Posed(20, 10, 8), 1.1e-6f, 0.0f, 0, true)},
    };
    MakeEngine();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<qnvGeneralLinearToolTrace> pieces(3);
        EXPECT_EQ(
            ErrorText([&] { ToolTraceUtil::ConvertToGeneralLinearToolTrace(*c.trace, pieces, *stock, 0); }),
            bound);
        EXPECT_TRUE(pieces.empty());
    }
    // An ordinary thread still converts: 64 quarter turns of 30 or 31 chords.
    std::vector<qnvGeneralLinearToolTrace> pieces;
    ToolTraceUtil::ConvertToGeneralLinearToolTrace(
        qnvThreadToolTrace(Posed(6, 10, 8), Posed(14, 10, 8), 0.5f, 0.0f, 0, false), pieces, *stock, 0);
    EXPECT_GE(pieces.size(), 63u * 30u);
    EXPECT_LE(pieces.size(), 65u * 31u);
}
} // namespace
} // namespace engine_swept_box_test
