#include "EngineToolTestSupport.h"

#include <qnArdevalCore/tooltrace/qnToolCaster.h>

#include <tools/qnTypedExtrudedTool.h>

#include <gtest/gtest.h>

namespace tool_caster_test
{
namespace
{
using namespace enginetooltest;
namespace caster = cadcam::qnToolCaster;

const char* const kTypedMessage = "cadcam::qnToolCaster::qnCasting2TypedExtrudedToolChecker::Default: "
                                  "qnCasting2TypedExtrudedToolChecker: Illegal "
                                  "casting";
const char* const kGenericMessage = "cadcam::qnToolCaster::qnCastingToGenericExtrudedChecker::Default: "
                                    "qnCastingToExtrudedChecker: Illegal casting";

TEST(ToolCaster, TurningInsertsAreTypedExtruded)
{
    for (const ToolMaker& maker : TurningInserts())
    {
        SCOPED_TRACE(maker.name);
        const ToolPointer tool = maker.make();
        EXPECT_TRUE(caster::IsTypedExtrudedTool(*tool));
        EXPECT_EQ(static_cast<const void*>(&caster::CastToTypedExtrudedTool(*tool)),
                  static_cast<const void*>(tool.Get()));
        EXPECT_EQ(ErrorText([&] { caster::CastToGenericExtrudedTool(*tool); }), kGenericMessage);
    }
}

TEST(ToolCaster, OtherToolsAreNot)
{
    const std::vector<ToolMaker> others = {
        {"generic extruded", [] { return GenericExtruded(); }},
        {"end mill", [] { return EndMill(); }},
        {"wire", [] { return ToolPointer(new cadcam::qnWireTool(0.25f, 50.0f, kMm, true)); }},
        {"abstract", [] { return ToolPointer(new AbstractTool()); }},
    };
    for (const ToolMaker& maker : others)
    {
        SCOPED_TRACE(maker.name);
        const ToolPointer tool = maker.make();
        EXPECT_FALSE(caster::IsTypedExtrudedTool(*tool));
        EXPECT_EQ(ErrorText([&] { caster::CastToTypedExtrudedTool(*tool); }), kTypedMessage);
    }
    const ToolPointer extruded = GenericExtruded();
    EXPECT_EQ(&caster::CastToGenericExtrudedTool(*extruded), extruded.Get());
    EXPECT_EQ(ErrorText([] { caster::CastToGenericExtrudedTool(*EndMill()); }), kGenericMessage);
}
} // namespace
} // namespace tool_caster_test
