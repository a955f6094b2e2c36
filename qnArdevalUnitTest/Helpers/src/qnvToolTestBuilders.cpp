/*
 * Builds solids and tools of simple known size, and engine setups that use them, for the tool
 * tests. Single solids serve as cutting part, arbor or holder, and the list functions combine them
 * so that a test can loop over the tool kinds. The order of those lists is fixed, which matters to
 * tests that pick an entry by index. The last two functions prepare an engine, and
 * CheckSafetyDistanceCrash also runs a cut and checks its result.
 */
#include <qnvToolTestBuilders.h>

#include <qnvVerificationResults.h>

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dPolyLine.h>
#include <mesh/qnTMesh.h>
#include <mesh/qnTriangleCollector.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnToolShaft.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Ardeval
{
namespace
{
constexpr measures::qnUnitsFactory::Units kMillimeters = measures::qnUnitsFactory::Millimeters;

using P3d = cadcam::qnTPoint3d<double>;
using P3f = cadcam::qnTPoint3d<float>;

SolidPointer MakeCylinderSolid(double diameter, double height)
{
    return SolidPointer(new cadcam::qnRevolvedSolidDefinition<double>(
        cadcam::MakeCylinderProfile(diameter, height), kMillimeters));
}

// The holder is passed separately and may be an empty definition, as in CheckSafetyDistanceCrash.
TestToolPointer MakeExtrudedTool(const cadcam::qnSolidDefinition<double>& cutting,
                                 const cadcam::qnHolderDefinition<double>& holder)
{
    return TestToolPointer(new cadcam::qnGenericExtrudedTool(cadcam::qnCuttingPartDefinition<double>(cutting),
                                                             holder, kMillimeters));
}
} // namespace

// Each face of the box consists of two triangles whose corner order makes the normals point
// outwards. The box needs a positive extent on each axis, as a flat one gives triangles with a
// zero cross product and so no direction to normalize.
BoxMeshPointer CreateBoxMesh(const cadcam::qn3dBoundingBox<double>& box,
                             measures::qnUnitsFactory::Units units)
{
    BoxMeshPointer mesh(new cadcam::qnContainerMeshD(units, 1e-12));
    cadcam::qnTriangleCollector<double> collector(1e-12);
    const P3d& lo = box.GetMin();
    const P3d& hi = box.GetMax();
    // Corner "xyz": each digit picks the minimum (0) or the maximum (1) of its axis.
    auto corner = [&](int code)
    { return P3d((code / 100) ? hi.x : lo.x, ((code / 10) % 10) ? hi.y : lo.y, (code % 10) ? hi.z : lo.z); };
    // The codes are plain decimals without leading zeros, since 010 would be octal 8 in C++. So 10
    // means minimum x, maximum y, minimum z. The first triangle, {0, 10, 100}, has the normal (0,
    // 0, -1) and lies on the bottom.
    static const int kTriangles[12][3] = {{0, 10, 100}, {100, 10, 110}, {1, 101, 11},    {101, 111, 11},
                                          {0, 1, 10},   {1, 11, 10},    {100, 110, 101}, {101, 110, 111},
                                          {0, 100, 1},  {100, 101, 1},  {10, 11, 110},   {110, 11, 111}};
    for (const auto& t : kTriangles)
    {
        const P3d a = corner(t[0]);
        const P3d b = corner(t[1]);
        const P3d c = corner(t[2]);
        P3d normal = (b - a).Cross(c - a);
        normal.Normalize();
        collector.AddTriangle(a, b, c, normal);
    }
    mesh->SetFromCollector(collector);
    return mesh;
}

SolidPointer CreateRevolvedSolid(float v)
{
    return MakeCylinderSolid(static_cast<double>(v), static_cast<double>(v));
}

SolidPointer CreateMeshSolid(float v)
{
    // The absolute value keeps the minimum corner below the maximum for a negative v. For v = 3
    // the cube runs from -1.5 to 1.5 on each axis.
    const double a = std::fabs(static_cast<double>(v) / 2.0);
    const BoxMeshPointer box =
        CreateBoxMesh(cadcam::qn3dBoundingBox<double>(P3d(-a, -a, -a), P3d(a, a, a)), kMillimeters);
    cadcam::qnTMesh<double> mesh(kMillimeters);
    mesh = *box;
    return SolidPointer(new cadcam::qnMeshSolidDefinition<double>(mesh));
}

SolidList CreateSolidsForToolTests(float v)
{
    return SolidList{CreateRevolvedSolid(v), CreateMeshSolid(v)};
}

TestToolPointer CreateGenericRevolvedTool(const cadcam::qnArborDefinition<double>& arbor,
                                          const cadcam::qnHolderDefinition<double>& holder)
{
    // The shaft parts are unit cylinders whatever the size of the arbor and holder, so only those
    // two vary between the tools built here.
    const SolidPointer unitCylinder = MakeCylinderSolid(1.0, 1.0);
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(*unitCylinder));
    parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(*unitCylinder));
    return TestToolPointer(new cadcam::qnGenericRevolvedTool(holder, arbor, parts, kMillimeters));
}

TestToolPointer CreateChainSawTool(const cadcam::qnHolderDefinition<double>& holder)
{
    // Blade length mode 1: the blade length is not held to the straight length.
    return TestToolPointer(
        new cadcam::qnChainSawTool(holder, 0.01, 0, 1, 0.1, 0.1, 2.0, 1.0, 1.0, kMillimeters));
}

// Returns six tools: two revolved ones, with arbor and holder first as cylinders and then as
// meshes, two extruded ones and two chain saws.
TestToolList CreateToolsForToolTests()
{
    TestToolList tools;
    tools.push_back(CreateGenericRevolvedTool(cadcam::qnArborDefinition<double>(*CreateRevolvedSolid(1)),
                                              cadcam::qnHolderDefinition<double>(*CreateRevolvedSolid(1))));
    tools.push_back(CreateGenericRevolvedTool(cadcam::qnArborDefinition<double>(*CreateMeshSolid(1)),
                                              cadcam::qnHolderDefinition<double>(*CreateMeshSolid(1))));
    const SolidList solids = CreateSolidsForToolTests(1);
    for (const SolidPointer& solid : solids)
        tools.push_back(MakeExtrudedTool(*solid, cadcam::qnHolderDefinition<double>(*solid)));
    for (const SolidPointer& solid : solids)
        tools.push_back(CreateChainSawTool(cadcam::qnHolderDefinition<double>(*solid)));
    return tools;
}

// The square is centred on the z axis and swept along z by v. For v = 2 its corners lie at -1 and
// 1, and the sweep vector is (0, 0, 2).
SolidPointer CreateExtrudedSolid(float v)
{
    const double a = static_cast<double>(v) / 2.0;
    cadcam::qn2dPolyLine<double> square;
    square.AddPoint(cadcam::qnTPoint2d<double>(-a, -a));
    square.AddPoint(cadcam::qnTPoint2d<double>(a, -a));
    square.AddPoint(cadcam::qnTPoint2d<double>(a, a));
    square.AddPoint(cadcam::qnTPoint2d<double>(-a, a));
    // Four points give only three sides; closing the line adds the fourth.
    square.Close();
    cadcam::qnPlanarPolyLineProfile profile;
    profile.polyLines.push_back(square);
    return SolidPointer(new cadcam::qnExtrudedSolidDefinition<double>(
        profile, cadcam::qn3dPoint<double>(P3d(0.0, 0.0, static_cast<double>(v))), kMillimeters));
}

SolidList CreateSolidsForBoundingBoxTests(float v)
{
    return SolidList{CreateRevolvedSolid(v), CreateExtrudedSolid(v), CreateMeshSolid(v)};
}

// Returns nine entries: an empty pointer, two revolved tools, three extruded tools and three chain
// saws. The size v reaches the arbors, holders and extruded cutting parts, but not the shaft
// cylinders of the revolved tools or the fixed dimensions of the chain saws.
TestToolList CreateToolsForBoundingBoxTests(float v)
{
    TestToolList tools;
    // The first entry holds no tool, so a test that walks the list has to expect a null pointer
    // there.
    tools.emplace_back();
    tools.push_back(CreateGenericRevolvedTool(cadcam::qnArborDefinition<double>(*CreateRevolvedSolid(v)),
                                              cadcam::qnHolderDefinition<double>(*CreateRevolvedSolid(v))));
    tools.push_back(CreateGenericRevolvedTool(cadcam::qnArborDefinition<double>(*CreateMeshSolid(v)),
                                              cadcam::qnHolderDefinition<double>(*CreateMeshSolid(v))));
    const SolidList solids = CreateSolidsForBoundingBoxTests(v);
    for (const SolidPointer& solid : solids)
        tools.push_back(MakeExtrudedTool(*solid, cadcam::qnHolderDefinition<double>(*solid)));
    for (const SolidPointer& solid : solids)
        tools.push_back(CreateChainSawTool(cadcam::qnHolderDefinition<double>(*solid)));
    return tools;
}

// Prepares a block of 20 by 20 by 10 with its bottom at z = 0 and lets all four tool elements
// remove material. Data model and precision are chosen before the stock is created.
void SetUpCubeStockEngine(qnvEngine& ardeval)
{
    ardeval.ForceDataModel(ArdevalUtil::QNV_FM_DEXELBLOCK);
    ardeval.SetPrecision(1.0f);
    ardeval.SetStockCube(P3f(-10, -10, 0), P3f(10, 10, 10), P3f(0, 0, 0), P3f(0, 0, 0));
    ArdevalUtil::qnvToolBehavior behavior;
    for (ArdevalUtil::qnvToolElementBehavior* element :
         {&behavior.Flute, &behavior.Shaft, &behavior.Arbor, &behavior.Holder})
    {
        *element = ArdevalUtil::qnvToolElementBehavior();
        element->RemovesMaterial = true;
    }
    ardeval.SetToolbehavior(behavior, false);
}

// Moves the tool past a cylindrical stock at an offset derived from the safety distance and
// expects exactly one result, a flute safety distance crash. Checks are switched on for the flute
// alone, and the holder is left empty.
void CheckSafetyDistanceCrash(qnvEngine& ardeval, const SolidPointer& solid, float safetyDistance,
                              std::int32_t spindleMode)
{
    ardeval.SetPrecision(0.1f);
    ardeval.ForceDataModel(ArdevalUtil::QNV_FM_DEXELBLOCK);
    ardeval.SetStockCylinder(10, 10, P3f(0, 0, 0), P3f(0, 1, 0), P3f(0, 0, 0), P3f(0, 0, 0));
    ardeval.SetTurningSpindleMode(spindleMode);
    ArdevalUtil::qnvToolBehavior behavior;
    behavior.Flute.IsCollisionChecked = true;
    behavior.Flute.SimulateThicknessInTurning = true;
    behavior.Flute.IsSafetyDistanceChecked = true;
    ardeval.SetToolbehavior(behavior, false);
    ardeval.SetSafetyDistance(safetyDistance);
    ardeval.SetCollisionTolerance(0);
    ardeval.SetTool(MakeExtrudedTool(*solid, cadcam::qnHolderDefinition<double>(kMillimeters)), 0);

    // The offset is 0.55 times the safety distance towards negative y, so a distance of 2 gives
    // -1.1.
    const float y0 = safetyDistance * -1.1f * 0.5f;
    const MATH::Quaternion<float> identity(1, 0, 0, 0);
    // The cut is only buffered here; the results are gathered when SimulateBufferedCuts runs
    // below.
    ardeval.BufferedCut(MATH::Frame<float>(P3f(0, y0, 0), identity),
                        MATH::Frame<float>(P3f(10, y0, 0), identity));
    std::vector<VerificationResult> verificationResults;
    SimulateBufferedCuts(ardeval, verificationResults);
    EXPECT_EQ(1, verificationResults.size());
    // EXPECT_EQ does not stop the test, so the first element may be read only after this check.
    if (!verificationResults.empty())
    {
        EXPECT_EQ(ArdevalUtil::VC_FLUTE_SAFETY_DISTANCE_CRASH, verificationResults[0].Code);
    }
}
} // namespace Ardeval
