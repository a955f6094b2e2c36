#include <collprim/swept/qnProfToolMakers.h>

#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Konus.h>
#include <sweepdist/prof/Zylinder.h>

#include <testsupport/DynamicType.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace qn_prof_tool_makers_tests
{
namespace
{
struct MakerCase
{
    double H, r1, r2;
    const std::type_info& kind;
};

TEST(ProfToolMakers, ConeToolFitsItsDimensions)
{
    const MakerCase cases[] = {
        {4, 2, 2, typeid(prof::Zylinder_flach)},         {4.1, 2, 2, typeid(prof::Zylinder_hoch)},
        {4, 2, 2 + 5e-10, typeid(prof::Zylinder_flach)}, {4, 1, 4, typeid(prof::Konus_links_flach)},
        {4.1, 1, 4, typeid(prof::Konus_links_hoch)},     {4, 4, 1, typeid(prof::Konus_rechts_flach)},
        {4.1, 4, 1, typeid(prof::Konus_rechts_hoch)},
    };
    for (const MakerCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.H << " " << c.r1 << " " << c.r2);
        const auto tool = cc::MakeProfConeTool(c.H, c.r1, c.r2, 0);
        EXPECT_EQ(testsupport::DynamicType(*tool), c.kind);
    }
}

TEST(ProfToolMakers, CylinderToolAndRefusals)
{
    EXPECT_EQ(testsupport::DynamicType(*cc::MakeProfCylinderTool(4, 2, 0)), typeid(prof::Zylinder_flach));
    EXPECT_EQ(testsupport::DynamicType(*cc::MakeProfCylinderTool(4.1, 2, 0)), typeid(prof::Zylinder_hoch));
    EXPECT_THROW(cc::MakeProfCylinderTool(0.5e-9, 2, 0), prof::WerkzeugFehler);
    EXPECT_THROW(cc::MakeProfCylinderTool(1, 0.5e-9, 0), prof::WerkzeugFehler);
    EXPECT_THROW(cc::MakeProfConeTool(1, 0, 2, 0), prof::WerkzeugFehler);
    EXPECT_THROW(cc::MakeProfConeTool(1, 2, 0, 0), prof::WerkzeugFehler);
    EXPECT_THROW(cc::MakeProfConeTool(-1, 1, 2, 0), prof::WerkzeugFehler);
    EXPECT_NO_THROW(cc::MakeProfConeTool(1e-9, 1, 2, 0));
}
} // namespace
} // namespace qn_prof_tool_makers_tests
