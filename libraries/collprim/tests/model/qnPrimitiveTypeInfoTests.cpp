#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/model/qnPrimitiveTypeInfo.h>

#include "ScriptedPrimitive.h"

#include <gtest/gtest.h>

namespace qn_primitive_type_info_tests
{
namespace
{
struct Flags
{
    bool cone, cylinder, sphere, torus, truncatedSphere, truncatedTorus;
};

void ExpectFlags(const cc::qnPrimitiveTypeInfo& info, const Flags& f)
{
    EXPECT_EQ(info.IsCone(), f.cone);
    EXPECT_EQ(info.IsCylinder(), f.cylinder);
    EXPECT_EQ(info.IsSphere(), f.sphere);
    EXPECT_EQ(info.IsTorus(), f.torus);
    EXPECT_EQ(info.IsTruncatedSphere(), f.truncatedSphere);
    EXPECT_EQ(info.IsTruncatedTorus(), f.truncatedTorus);
}

TEST(PrimitiveTypeInfo, FlagsPerKind)
{
    const cc::qnTolerance tol(measures::qnUnitsFactory::Millimeters, 0.01);
    cc::qnCollCylinder cylinder(0, 1, 2, 0, tol);
    cc::qnCollSphere sphere(0, 1, tol);
    {
        SCOPED_TRACE("cylinder");
        ExpectFlags(cc::qnPrimitiveTypeInfo(cylinder), {false, true, false, false, false, false});
    }
    {
        SCOPED_TRACE("sphere");
        ExpectFlags(cc::qnPrimitiveTypeInfo(sphere), {false, false, true, false, false, false});
    }
    // A later visit clears the flag of the earlier one.
    cc::qnPrimitiveTypeInfo info(cylinder);
    info.Visit(sphere);
    ExpectFlags(info, {false, false, true, false, false, false});
}

TEST(PrimitiveTypeInfo, UnknownPrimitiveThrows)
{
    testprim::ScriptedPrimitive unknown(std::make_shared<testprim::Script>());
    try
    {
        cc::qnPrimitiveTypeInfo info(unknown);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(e.GetMessage(), L"Unknown Primitive");
    }
}
} // namespace
} // namespace qn_primitive_type_info_tests
