// The torus's row writers on a small flat stock: the ring's heights and
// normals inside the tube-centre circle, on the tube and just beyond the
// outer radius; the swept profile on the centre line and extrapolated beyond
// the table's ends; equal heights, report-only and group marks.
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSITorusRowWriters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torus_row_writers_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::NailWindow;
using Ardeval::qnvSurfaceElement;
using Ardeval::SweptProfileHeightFunction;
using Ardeval::TorusRingRecord;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
const NailWindow kOpen;

// Across offsets 2 .. 0.5: a quarter circle of radius 1.5 about (0.5, 0).
qnvSITorusProfile QuarterProfile()
{
    qnvSITorusProfile profile;
    for (int k = 0; k <= 6; ++k)
    {
        const float a = 3.14159265f / 2.0f * float(k) / 6.0f;
        profile.points.emplace_back(0.5f + 1.5f * std::cos(a), -1.5f * std::sin(a));
        profile.normals.emplace_back(0.0f, -std::cos(a), std::sin(a));
    }
    return profile;
}
} // namespace

TEST(TorusRowWriters, RingHeightsAndNormals)
{
    // Standing at (2, 2 - 1e-4) with Rc 1 and r 0.5 (R 1.5), tube-centre plane 9.5.
    const float cy = 2.0f - 1e-4f;
    struct Case
    {
        const char* name;
        int nail;
        float height, nz;
    };
    const auto tube = [cy](float y)
    {
        const float d = std::fabs(y - cy) - 1.0f;
        return std::sqrt(0.25f - d * d);
    };
    const Case cases[] = {{"inside the tube-centre circle", 4, 9.0f, 0.5f},
                          {"just inside Rc", 6, 9.0f, 0.5f},
                          {"on the tube", 2, 9.5f - tube(1.0f), tube(1.0f)},
                          {"just beyond R", 7, 9.5f, 1e-5f}};
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    TorusRingRecord ring(2.0f, cy, 9.5f, 1.0f, 0.5f, 0.25f);
    WriteRingRow<false, false, false>(sc, ring, 4, 2.0f, 0.0f, 5.0f, kOpen);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvSurfaceElement& e = stock->GetNail(4, c.nail);
        EXPECT_FLOAT_EQ(c.height, e.height);
        EXPECT_FLOAT_EQ(c.nz, e.vertexData.normal[2]);
        EXPECT_EQ(0.0f, e.vertexData.normal[0]);
        // Towards the nearest point of the tube-centre circle.
        const float dB = 0.5f * float(c.nail) - cy;
        EXPECT_FLOAT_EQ(dB / std::fabs(dB) - dB, e.vertexData.normal[1]);
        EXPECT_EQ(6, e.vertexData.GetMoveIndex());
        EXPECT_EQ(-1, e.vertexData.deviation);
    }
    // On the tube the normal has the tube's radius as its length.
    const float* n = stock->GetNail(4, 2).vertexData.normal;
    EXPECT_NEAR(0.5f, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6);
    EXPECT_EQ(11, sc.visitedNails);
}

TEST(TorusRowWriters, SweptProfileAlongTheMove)
{
    // From (1, 5, 4) along +A with slope 0.25, across = B - 5.
    const qnvSITorusProfile profile = QuarterProfile();
    struct Case
    {
        const char* name;
        int nail;
        float height;
    };
    // Extrapolated: the first segment beyond 2, the last one below 0.5.
    const float y0 = profile.points[0].y, y1 = profile.points[1].y;
    const float a0 = profile.points[0].x, a1 = profile.points[1].x;
    const float y5 = profile.points[5].y, y6 = profile.points[6].y;
    const float a5 = profile.points[5].x, a6 = profile.points[6].x;
    const Case cases[] = {
        {"on the centre line", 10, 4.0f + 0.25f * 3.0f + y5 + (0.0f - a5) / (a6 - a5) * (y6 - y5)},
        {"beyond the widest point", 15, 4.0f + 0.75f + y0 + (2.5f - a0) / (a1 - a0) * (y1 - y0)},
        {"beyond the widest point, other side", 5, 4.0f + 0.75f + y0 + (2.5f - a0) / (a1 - a0) * (y1 - y0)},
    };
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, true);
    SweptProfileHeightFunction side(1.0f, 5.0f, 4.0f, 0.25f, 0.0f, 0.0f, 1.0f, 0.0f, &profile);
    WriteSweptProfileRow<true, false, false>(sc, side, 8, 4.0f, 0.0f, 10.0f, kOpen);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Swapped: the column is the field's x index, the row its y index.
        EXPECT_NEAR(c.height, stock->GetNailHeight(c.nail, 8), 2e-6);
    }
    // The normal's across part turns with the side and is stored as (B, A, z).
    const float* right = stock->GetNail(14, 8).vertexData.normal;
    const float* left = stock->GetNail(6, 8).vertexData.normal;
    EXPECT_LT(right[0], 0.0f);
    EXPECT_FLOAT_EQ(-right[0], left[0]);
    EXPECT_FLOAT_EQ(0.0f, right[1]);
    EXPECT_FLOAT_EQ(right[2], left[2]);
    // Beyond the ends of the table the interpolation parameter leaves [0, 1].
    SweptProfileHeightFunction probe(1.0f, 5.0f, 6.0f, 0.25f, 0.0f, 0.0f, 1.0f, 0.0f, &profile);
    WriteSweptProfileRow<true, false, false>(sc, probe, 8, 4.0f, 5.0f, 5.0f, kOpen);
    EXPECT_GT(probe.t, 1.0f);
    WriteSweptProfileRow<true, false, false>(sc, probe, 8, 4.0f, 10.0f, 10.0f, kOpen);
    EXPECT_LT(probe.t, 0.0f);
}

TEST(TorusRowWriters, EqualHeightsAreNeitherChangedNorReported)
{
    auto stock = SmallStock(1, 9.0);
    FieldScanner sc = ScannerOf(*stock, false);
    NailCallbackRecorder recorder;
    sc.caller = Ardeval::qnvNailCallbackCaller(&recorder);
    // Inside Rc the ring lies at 9, the stock's top.
    TorusRingRecord ring(2.0f, 2.0f, 9.5f, 1.0f, 0.5f, 0.25f);
    WriteRingRow<false, true, false>(sc, ring, 4, 2.0f, 1.5f, 2.5f, kOpen);
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(0, sc.changedNails);
    EXPECT_EQ(3, sc.visitedNails);
    EXPECT_FALSE(sc.changed);
    EXPECT_EQ(0, stock->GetNail(4, 4).vertexData.stamp);
}

TEST(TorusRowWriters, ReportOnlyKeepsHeightsButStoresNormals)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    NailCallbackRecorder recorder;
    sc.caller = Ardeval::qnvNailCallbackCaller(&recorder);
    TorusRingRecord ring(2.0f, 2.0f, 9.5f, 1.0f, 0.5f, 0.25f);
    WriteRingRow<false, true, true>(sc, ring, 4, 2.0f, 0.5f, 3.5f, kOpen);
    ASSERT_EQ(7u, recorder.reports.size());
    for (const NailReport& r : recorder.reports)
    {
        EXPECT_EQ(4, r.first.kind);
        EXPECT_EQ(10.0f, r.first.to);
        const qnvSurfaceElement& e = stock->GetNail(r.nailA, r.nailB);
        EXPECT_EQ(10.0f, e.height);
        EXPECT_EQ(0, e.vertexData.stamp);
        EXPECT_GT(e.vertexData.normal[2], 0.0f);
    }
}

TEST(TorusRowWriters, OnlyLoweredNailsMarkTheirGroups)
{
    auto stock = SmallStock();
    Ardeval::qnvNailGroupField2d<Ardeval::HeightGroup>& groups = stock->GetNailGroups(FieldInterleaving());
    const std::int32_t w = groups.GetLayout().groupWidth, h = groups.GetLayout().groupHeight;
    ASSERT_LT(h, 21);
    // Nails of the first group along the row stand below the ring.
    for (int j = 0; j < h; ++j)
        stock->GetHeightField().At(4, j).height = 8.0f;
    struct Case
    {
        const char* name;
        void (*write)(FieldScanner&, TorusRingRecord&, std::int32_t, float, float, float, const NailWindow&);
        bool marks;
    };
    const Case cases[] = {{"cut with block maxima", &WriteRingRow<false, true, false>, true},
                          {"cut", &WriteRingRow<false, false, false>, false},
                          {"report-only with block maxima", &WriteRingRow<false, true, true>, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int g = 0; g * h < 21; ++g)
        {
            groups.GetCurrentGroup(4 / w, g);
            ASSERT_FALSE(groups.GetGroup(4 / w, g).changed);
        }
        FieldScanner sc = ScannerOf(*stock, false);
        // A ring wide enough for the whole row.
        TorusRingRecord ring(2.0f, 5.0f, 9.5f, 20.0f, 0.5f, 0.25f);
        c.write(sc, ring, 4, 2.0f, 0.0f, 10.0f, kOpen);
        EXPECT_FALSE(groups.GetGroup(4 / w, 0).changed);
        EXPECT_EQ(c.marks, groups.GetGroup(4 / w, 1).changed);
        ShapeStock(*stock, [](double, double) { return 10.0; });
        for (int j = 0; j < h; ++j)
            stock->GetHeightField().At(4, j).height = 8.0f;
        for (int g = 0; g * h < 21; ++g)
            groups.GetCurrentGroup(4 / w, g);
    }
}
} // namespace torus_row_writers_test
