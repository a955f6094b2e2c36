#include "MillTurnFieldSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>

namespace CentralPlaneUpdateTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

using millturn::MessageOf;

TEST(CentralNailLine, TheLineNearestTheAxisAndWhetherOneExists)
{
    struct Case
    {
        float origin;
        float spacing;
        int count;
        bool has;
        int index;
    };
    const Case cases[] = {
        {-2.0f, 1.0f, 5, true, 2},    // a line on the axis
        {-2.5f, 1.0f, 5, true, 3},    // midway: the ceiling
        {-2.25f, 1.0f, 5, true, 2},   // nearer below
        {-2.75f, 1.0f, 5, true, 3},   // nearer above
        {0.5f, 1.0f, 5, true, 0},     // the grid starts within a spacing
        {-4.5f, 1.0f, 5, true, 4},    // and ends within one
        {1.0f, 1.0f, 5, false, -1},   // t = -1
        {1.5f, 1.0f, 5, false, -1},   // farther than a spacing
        {-5.0f, 1.0f, 5, false, -1},  // t = count
        {-12.0f, 2.0f, 8, true, 6},   // t = 6
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.origin);
        const Scaling s(c.count, c.spacing, c.spacing * static_cast<float>(c.count - 1), c.origin);
        EXPECT_EQ(c.has, HasCentralNailLine(s));
        if (c.index >= 0)
            EXPECT_EQ(c.index, FindCentralNailIndex(s));
        else
            EXPECT_EQ(L"Cannot convert without central nail-line!", MessageOf([&] { FindCentralNailIndex(s); }));
    }
}

TEST(CentralPlaneUpdate, ACylinderGivesItsDiameterOnTheRadialNailsAndItsLengthOnTheAxialNails)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        auto stock = millturn::MakeStock({-12.0, -12.0, -12.0}, {12.0, 12.0, 12.0}, 1.0f,
                                         millturn::AxisCylinder(axis, 8.5, -10.0, 10.0));
        const millturn::Views v = millturn::MakeViews(*stock, axis);
        auto field = millturn::MakeField(*stock, axis, 12.0f, 1.0f);
        EXPECT_TRUE(qnvConvert3dToRotational::SimpleUpdate(v.a, *field->radialNails));
        EXPECT_TRUE(qnvConvert3dToRotational::SimpleUpdate(v.pSwapped, *field->axialNails));
        for (int i = 0; i < field->radialNails->GetCount(); ++i)
        {
            const float x = -12.0f + static_cast<float>(i);
            const auto got = millturn::Intervals(field->radialNails->GetNail(i), 0.0f);
            if (std::fabs(x) < 10.0f)
                EXPECT_EQ((std::vector<std::pair<float, float>>{{0.0f, 8.5f}}), got) << x;
            else
                EXPECT_TRUE(got.empty()) << x;
        }
        for (int j = 0; j < field->axialNails->GetCount(); ++j)
        {
            const auto got = millturn::Intervals(field->axialNails->GetNail(j), 0.0f);
            if (j < 8.5f)
                EXPECT_EQ((std::vector<std::pair<float, float>>{{-10.0f, 10.0f}}), got) << j;
            else
                EXPECT_TRUE(got.empty()) << j;
        }
    }
}

TEST(CentralPlaneUpdate, ElementAttributesArriveOnTheEndsWithTransposedNormalsExchanged)
{
    auto stock = millturn::MakeStock({-6.0, -6.0, -6.0}, {6.0, 6.0, 6.0}, 1.0f,
                                     millturn::AxisCylinder(0, 4.5, -3.0, 3.0));
    // The X nail at (y 0, z 2), as P' sees it at (2, 0).
    qnvSurfaceElementList& x = *stock->GetSurface(0).GetNailForWrite(6, 8);
    ASSERT_EQ(2u, x.size());
    qnvVertexData& entry = x[0].vertexData;
    entry.normal[0] = 0.1f;
    entry.normal[1] = 0.2f;
    entry.normal[2] = -0.97f;
    entry.stamp = 4 * 17 + 2;
    entry.deviation = 123;
    entry.chunkId = 9;
    entry.flag0 = 4;
    entry.flag1 = 5;
    entry.flag2 = 6;
    entry.auxId = 77;
    const millturn::Views v = millturn::MakeViews(*stock, 0);
    auto field = millturn::MakeField(*stock, 0, 6.0f, 1.0f);
    qnvConvert3dToRotational::SimpleUpdate(v.pSwapped, *field->axialNails);
    const qnvSurfaceElementList& nail = field->axialNails->GetNail(2);
    ASSERT_EQ(2u, nail.size());
    const qnvVertexData& got = nail[0].vertexData;
    EXPECT_EQ(0.2f, got.normal[0]);
    EXPECT_EQ(0.1f, got.normal[1]);
    EXPECT_EQ(-0.97f, got.normal[2]);
    EXPECT_EQ(4 * 17 + 2, got.stamp);
    EXPECT_EQ(123, got.deviation);
    // The union gives new ends no chunk and no turning mark.
    EXPECT_EQ(-1, got.chunkId);
    EXPECT_EQ(4, got.flag0);
    EXPECT_EQ(0, got.flag1);
    EXPECT_EQ(6, got.flag2);
    EXPECT_EQ(77, got.auxId);
    // The plain view hands its normals over as they are.
    qnvConvert3dToRotational::SimpleUpdate(v.a, *field->radialNails);
    const qnvSurfaceElementList& radial = field->radialNails->GetNail(6);
    ASSERT_EQ(2u, radial.size());
    EXPECT_EQ(stock->GetSurface(2).GetNail(6, 6)->back().vertexData.normal[2], radial[1].vertexData.normal[2]);
    EXPECT_EQ(7, radial[1].vertexData.deviation);
}

TEST(CentralPlaneUpdate, RangeErrorsAndAMissingCentralLine)
{
    auto stock = millturn::MakeStock({-6.0, -6.0, -6.0}, {6.0, 6.0, 6.0}, 1.0f,
                                     millturn::AxisCylinder(0, 4.5, -3.0, 3.0));
    const millturn::Views v = millturn::MakeViews(*stock, 0);
    // Radii 0 to 4 only: z 5 of P' finds nail 5, the count.
    auto field = millturn::MakeField(*stock, 0, 4.0f, 1.0f);
    EXPECT_EQ(L"Index for 1d-dexelfield is out of range!",
              MessageOf([&] { qnvConvert3dToRotational::SimpleUpdate(v.pSwapped, *field->axialNails); }));
    // Negative z found negative indices, skipped: nails 0 to 4 were filled.
    EXPECT_EQ(2u, field->axialNails->GetNail(4).size());

    auto high = millturn::MakeStock({-6.0, 1.5, -6.0}, {6.0, 8.5, 6.0}, 1.0f,
                                    millturn::AxisCylinder(0, 4.5, -3.0, 3.0));
    auto target = millturn::MakeField(*high, 0, 6.0f, 1.0f);
    target->radialNails->GetNail(3).push_back(MakePlainSurfaceElement(1.0f, -1.0f));
    target->radialNails->GetNail(3).push_back(MakePlainSurfaceElement(2.0f, 1.0f));
    EXPECT_EQ(L"Cannot convert without central nail-line!", MessageOf([&] {
                  qnvConvert3dToRotational::SimpleUpdate(millturn::MakeViews(*high, 0).a, *target->radialNails);
              }));
    EXPECT_EQ(2u, target->radialNails->GetNail(3).size());
}

// Stock grid lines off the field's nails (shifted, or of another spacing):
// the update reports that it did not complete and writes nothing; whole
// spacings apart, far from the origin, it completes.
TEST(CentralPlaneUpdate, GridLinesOffTheFieldsNailsAreRefused)
{
    auto stock = millturn::MakeStock({-12.0, -12.0, -12.0}, {12.0, 12.0, 12.0}, 1.0f,
                                     millturn::AxisCylinder(0, 8.5, -10.0, 10.0));
    const millturn::Views v = millturn::MakeViews(*stock, 0);
    const Scaling axial = stock->GetFieldScalings()[0];
    const struct
    {
        const char* name;
        Scaling radial, along;
        bool radialNails, axialNails; // whether each update completes
    } cases[] = {
        {"on the grid", Scaling(13, 1.0f, 12.0f, 0.0f), axial, true, true},
        {"a radial grid shifted by a quarter", Scaling(13, 1.0f, 12.0f, 0.25f), axial, true, false},
        {"a finer radial grid", Scaling(25, 0.5f, 12.0f, 0.0f), axial, true, false},
        {"nails along the axis shifted by a tenth", Scaling(13, 1.0f, 12.0f, 0.0f),
         Scaling(axial.count, 1.0f, axial.length, axial.origin + 0.1f), false, true},
        {"nails along the axis whole spacings off", Scaling(13, 1.0f, 12.0f, 0.0f),
         Scaling(axial.count + 10, 1.0f, axial.length + 10.0f, axial.origin - 10.0f), true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvRotationalField field(c.along, 0.0f, c.radial, 0.0f);
        field.ClearNails();
        const bool radial = qnvConvert3dToRotational::SimpleUpdate(v.a, *field.radialNails);
        const bool across = qnvConvert3dToRotational::SimpleUpdate(v.pSwapped, *field.axialNails);
        EXPECT_EQ(c.radialNails, radial);
        EXPECT_EQ(c.axialNails, across);
        std::size_t written[2] = {0, 0};
        for (std::int32_t k = 0; k < field.radialNails->GetCount(); ++k)
            written[0] += field.radialNails->GetNail(k).size();
        for (std::int32_t k = 0; k < field.axialNails->GetCount(); ++k)
            written[1] += field.axialNails->GetNail(k).size();
        EXPECT_EQ(radial, written[0] > 0);
        EXPECT_EQ(across, written[1] > 0);
    }
}
} // namespace CentralPlaneUpdateTest

namespace CentralPlaneUpdateTest
{
TEST(RotationalFieldUpdate, TheCentralPlaneServesRotationalStocksOrAllWhenTheFullConversionIsOff)
{
    millturn::Solid flat = millturn::AxisCylinder(0, 8.5, -10.0, 10.0);
    flat.holes.push_back(millturn::Primitive::MakeBox({-5.0, -20.0, 6.3}, {5.0, 20.0, 20.0}));
    auto cylinder = millturn::MakeStock({-12.0, -12.0, -12.0}, {12.0, 12.0, 12.0}, 1.0f,
                                        millturn::AxisCylinder(0, 8.5, -10.0, 10.0));
    auto milled = millturn::MakeStock({-12.0, -12.0, -12.0}, {12.0, 12.0, 12.0}, 1.0f, flat);
    const auto update = [](qnvExtFieldWorkpiece& stock, qnvRotationalField& field, int refine) {
        qnvRotationalConversionState state =
            qnvRotationalConversionState::WholeStock(qnvRotationalConversionViews::Create(stock, 0));
        state.refineFactor = refine;
        return qnvConvert3dToRotational::UpdateRotationalField(stock, 0, field, state);
    };
    auto field = millturn::MakeField(*cylinder, 0, 12.0f, 1.0f);
    EXPECT_TRUE(update(*cylinder, *field, 1));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0.0f, 8.5f}}),
              millturn::Intervals(field->radialNails->GetNail(12), 0.0f));
    EXPECT_FALSE(update(*cylinder, *field, 2));
    EXPECT_FALSE(update(*milled, *field, 1));
    // The full conversion keeps the turned envelope of the flat: radius 8.5.
    const auto full = millturn::Intervals(field->radialNails->GetNail(12), 0.0f);
    ASSERT_EQ(1u, full.size());
    EXPECT_NEAR(8.5f, full[0].second, 0.1f);

    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const bool old = settings.m_FullRotationalConversion.value;
    settings.m_FullRotationalConversion.value = false;
    const bool central = update(*milled, *field, 1);
    settings.m_FullRotationalConversion.value = old;
    EXPECT_TRUE(central);
    // Through its central plane the flat shows: the Z nail at y 0 ends at 6.3.
    const auto plane = millturn::Intervals(field->radialNails->GetNail(12), 0.0f);
    ASSERT_EQ(1u, plane.size());
    EXPECT_NEAR(6.3f, plane[0].second, 1e-5f);
}
} // namespace CentralPlaneUpdateTest
