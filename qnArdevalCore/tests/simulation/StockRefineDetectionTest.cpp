/*
 * Checks the rules that decide how finely each sub-volume of a stock is refined. A rule turns a
 * feature such as a thread pitch, an edge, a diameter or a listed move into a required spacing, or
 * into kNoRequirement. ApplyRequiredSpacing then turns the spacing into a power-of-two factor that
 * can rise but not fall and that stays within the sub-volume's maximum. The remaining tests cover
 * what surrounds this: filtering and printing the grid of factors, estimating memory, reading move
 * numbers from stamps and finding the nails to scan.
 */
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/StockRefineDetection.h>

#include "simulation/ScopedValue.h"

#include <gtest/gtest.h>

#include <string>

namespace stock_refine_detection_test
{
using namespace Ardeval;
using ArdevalUtil::qnFieldCoordinateScaling;
using Detection = StockRefineFeatureDetection;
using Values = Detection::RefineValues;

namespace
{
constexpr float kNone = Detection::kNoRequirement;

using refinetest::ScopedValue;

// Just the factor and its cap are set; the inputs of the memory estimate keep their defaults.
Values WithMax(std::int32_t maxFactor, std::int32_t factor = 1)
{
    Values v;
    v.factor = factor;
    v.maxFactor = maxFactor;
    return v;
}

// Sizes are given in sub-volumes and multiplied by the edge length: Grid(2, 1, 1) has 8 by 4 by 4
// nails and so two elements.
Detection::RefineValuesGrid Grid(int nx, int ny, int nz, int edge = 4)
{
    auto axis = [](int count) { return qnFieldCoordinateScaling(count, 1.0f, float(count - 1), 0.0f); };
    return Detection::RefineValuesGrid(axis(nx * edge), axis(ny * edge), axis(nz * edge), edge, edge, edge);
}

// Runs one spacing through the factor rule and returns the factor, starting from an earlier factor
// so that tests can see whether it is kept.
std::int32_t FactorFor(float required, std::int32_t maxFactor, std::int32_t factor = 1,
                       float precision = 0.1f)
{
    Values v = WithMax(maxFactor, factor);
    Detection::ApplyRequiredSpacing(v, required, precision);
    return v.factor;
}
} // namespace

TEST(RefineFeatureDetection, ThreadPitchGivesPowerOfTwoFactor)
{
    struct Case
    {
        float pitch;
        float spacing;
        std::int32_t factor;
    } cases[] = {{1.0f, 0.0625f, 2}, {0.6f, 0.0375f, 4}, {0.3f, 0.01875f, 8}, {-0.6f, 0.0375f, 4}};
    // The spacing is the pitch over 16 nails, and the factor is the first power of two that brings
    // the precision of 0.1 down to it. Pitch 0.6 gives 0.0375; 0.1 / 0.0375 is about 2.7, so the
    // factor is 4. The sign of the pitch is ignored.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        const qnvThreadToolTrace trace(qnvToolTrace::Frame(), qnvToolTrace::Frame(), c.pitch, 0.0f, 2, false);
        const float spacing = Detection::ThreadSpacing(trace, 16.0f);
        EXPECT_FLOAT_EQ(c.spacing, spacing);
        EXPECT_EQ(c.factor, FactorFor(spacing, 32));
    }
    const qnvThreadToolTrace thread(qnvToolTrace::Frame(), qnvToolTrace::Frame(), 1.0f, 0.0f, 2, false);
    EXPECT_EQ(kNone, Detection::ThreadSpacing(thread, 0.0f)) << "no nails per pitch asks for nothing";
    const qnvSweepHelixToolTrace helix;
    EXPECT_EQ(kNone, Detection::ThreadSpacing(helix, 16.0f)) << "only thread traces count";
}

TEST(RefineFeatureDetection, FactorRuleRespectsMaxFactor)
{
    // A spacing equal to the precision asks for nothing, and exactly half of it needs 2, not 4.
    // Doubling ends at the cap: a power equal to the cap is kept, as 32 for the tiny spacing, but
    // one beyond it is dropped whole. With cap 6 a need of 8 therefore leaves the factor at 1 and
    // doesn't settle for 4.
    struct Case
    {
        const char* what;
        float required;
        std::int32_t maxFactor, before, after;
    } cases[] = {
        {"nothing required", kNone, 32, 1, 1},
        {"at precision", 0.1f, 32, 1, 1},
        {"just below precision", 0.0999f, 32, 1, 2},
        {"exactly half", 0.05f, 32, 1, 2},
        {"tiny spacing stops at 32", 1e-9f, 32, 1, 32},
        {"8 needed, cap 6: overshoot dropped", 0.0125f, 6, 1, 1},
        {"8 needed, cap 6 keeps an earlier factor", 0.0125f, 6, 2, 2},
        {"4 needed, cap 6", 0.025f, 6, 1, 4},
        {"never lowers", 0.05f, 32, 8, 8},
        {"max 1 refines nothing", 0.001f, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.after, FactorFor(c.required, c.maxFactor, c.before)) << c.what;
}

TEST(RefineFeatureDetection, EdgesGiveFactorTwo)
{
    // The spacing must come out below the precision but not below half of it, or the factor would
    // not be exactly 2 under a cap of 32.
    const float edge = Detection::EdgeSpacing(0.1f, 2.0f);
    EXPECT_EQ(2, FactorFor(edge, 32));
    EXPECT_EQ(2, FactorFor(edge, 2)) << "also when the cap is 2";
    EXPECT_EQ(8, FactorFor(edge, 32, 8)) << "keeps a larger earlier factor";
}

TEST(RefineFeatureDetection, DiameterAndWireRules)
{
    // Diameter 4 over 8 nails gives 0.5. A zero on either side means no requirement, which avoids
    // a division by zero and a spacing of zero.
    EXPECT_FLOAT_EQ(0.5f, Detection::DiameterSpacing(4.0f, 8));
    EXPECT_EQ(kNone, Detection::DiameterSpacing(4.0f, 0));
    EXPECT_EQ(kNone, Detection::DiameterSpacing(0.0f, 8));
    EXPECT_FLOAT_EQ(0.1f, Detection::WireSpacing(true, 0.3f));
    EXPECT_EQ(kNone, Detection::WireSpacing(false, 0.3f)) << "only after an infinite-wire move";
    EXPECT_EQ(kNone, Detection::WireSpacing(true, 0.0f));
}

TEST(RefineFeatureDetection, RefinedMovesList)
{
    const float p = 0.1f;
    // Ranges include both ends, so 10 and 20 are refined while 9 and 21 are not. An entry without
    // a factor, like 35, gets factor 2.
    const Detection::RefinedMoves moves = Detection::ParseRefinedMoves(L"10-20:4; 35", p);
    const Detection::RefinedTools none;
    struct Case
    {
        std::int32_t move;
        float spacing;
    } cases[] = {{9, kNone},  {10, p / 4}, {15, p / 4}, {20, p / 4},
                 {21, kNone}, {34, kNone}, {35, p / 2}, {36, kNone}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.spacing, Detection::ListedSpacing(moves, none, c.move, -1)) << c.move;
    EXPECT_EQ(2u, moves.size());

    // Entries that can't be used are skipped without an error: factor 1, since it refines nothing,
    // text that is no number, and negative moves.
    for (const wchar_t* bad : {L"7:1", L"abc", L"-5", L"7:1, abc, -5", L"", L";;"})
        EXPECT_TRUE(Detection::ParseRefinedMoves(bad, p).empty()) << std::wstring(bad);

    // Move 15 lies inside 10-20, so the result is one entry that still begins at 10 and takes the
    // finer spacing of the two, p / 8.
    const auto overlap = Detection::ParseRefinedMoves(L"10-20:2; 15:8", p);
    ASSERT_EQ(1u, overlap.size()) << "an overlapping range joins the earlier entry";
    EXPECT_EQ(10, overlap.begin()->first.begin);
    EXPECT_FLOAT_EQ(p / 8, overlap.begin()->second);
}

TEST(RefineFeatureDetection, RefinedToolsList)
{
    const float p = 0.1f;
    const Detection::RefinedMoves noMoves;
    struct Case
    {
        const wchar_t* text;
        std::int32_t tool;
        float spacing;
    } cases[] = {
        {L"3 : 8", 3, p / 8}, {L"3", 3, p / 2},  {L"3", 4, kNone},     {L"3:1", 3, kNone},
        {L"x:8", 3, kNone},   {L"-3", 3, kNone}, {L"3:abc", 3, p / 2},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.spacing,
                        Detection::ListedSpacing(noMoves, Detection::ParseRefinedTools(c.text, p), 0, c.tool))
            << std::wstring(c.text);

    const auto tools = Detection::ParseRefinedTools(L"3:3", p);
    EXPECT_EQ(4, FactorFor(Detection::ListedSpacing(noMoves, tools, 0, 3), 32)) << "factor 3 rounds up to 4";
    // Move 0 asks for p / 2 and tool 3 for p / 8; the finer one is returned.
    const auto moves = Detection::ParseRefinedMoves(L"0:2", p);
    EXPECT_FLOAT_EQ(p / 8, Detection::ListedSpacing(moves, Detection::ParseRefinedTools(L"3:8", p), 0, 3))
        << "the smaller of move and tool";
}

TEST(RefineFeatureDetection, SelectRefinedKeepsOnlyMatchingSubVolumes)
{
    Detection::RefineValuesGrid grid = Grid(4, 2, 2);
    for (Values& v : grid.elements)
        v = Values{4, 8, 10.0f, 5.0f, 0.5f};
    // An index of -1 matches any position on its axis, so this keeps the slice x = 2.
    Detection::ApplySelectRefined(grid, 2, -1, -1);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const Values& v = grid(x, y, z);
                if (x == 2)
                    EXPECT_EQ(4, v.factor);
                else
                {
                    // A filtered sub-volume gets factor 0, which sets it apart from an unrefined
                    // one at 1. Its cap of 1 stops later rules from raising it, and the zeroed
                    // inputs take it out of the memory estimate.
                    EXPECT_EQ(0, v.factor);
                    EXPECT_EQ(1, v.maxFactor);
                    EXPECT_EQ(0.0f, v.triangleDensity);
                    EXPECT_EQ(0.0f, v.surfaceElementCount);
                }
            }

    Detection::RefineValuesGrid untouched = Grid(2, 2, 2);
    for (Values& v : untouched.elements)
        v.factor = 4;
    Detection::ApplySelectRefined(untouched);
    for (const Values& v : untouched.elements)
        EXPECT_EQ(4, v.factor) << "the default selection filters nothing";
    // Without arguments the selection comes from the debug setting; here it keeps z = 1 on any x
    // and y.
    ScopedValue<qnvSettingVector3i> select(qnvEngineDebug::GetInstance()->m_SelectRefined.value,
                                           qnvSettingVector3i(-1, -1, 1));
    Detection::ApplySelectRefined(untouched);
    EXPECT_EQ(0, untouched(0, 0, 0).factor);
    EXPECT_EQ(4, untouched(1, 1, 1).factor);
}

TEST(RefineFeatureDetection, RefineMapText)
{
    Detection::RefineValuesGrid grid = Grid(2, 2, 2);
    // Factors of 1 are not printed, so a new grid gives no text. The element set to 0 below is
    // left out too.
    EXPECT_EQ(std::wstring(), std::wstring(Detection::GetRefineMapText(grid)));
    grid(1, 0, 0).factor = 2;
    grid(0, 1, 1).factor = 8;
    grid(0, 0, 1).factor = 0;
    EXPECT_EQ(std::wstring(L"(0,1,1)=8 (1,0,0)=2 "), std::wstring(Detection::GetRefineMapText(grid)))
        << "x outermost";
}

TEST(RefineFeatureDetection, MemoryEstimates)
{
    const Values v{4, 8, 100.0f, 100.0f, 0.5f};
    // The factor enters squared: 312 bytes times 100 triangles times 4 * 4.
    EXPECT_FLOAT_EQ(312.0f * 100.0f * 16.0f, v.EstimateTriangleMemory());
    EXPECT_FLOAT_EQ(312.0f, BytesPerTriangle());
    {
        // With quality drawing on, the surface term alone counts: 16 * 1.5 * 76 * 100 = 182400.
        // The inner scope ends this override before the next one begins.
        ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, true);
        EXPECT_FLOAT_EQ(16.0f * 1.5f * 76.0f * 100.0f, v.EstimateMemory());
    }
    ScopedValue<bool> quality(qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value, false);
    // With it off, the larger of two terms counts. Here 16 * (31200 + 7600) = 620800 beats 182400;
    // with a density of 1 the first term falls to 126592 and the surface term wins.
    EXPECT_FLOAT_EQ(16.0f * (312.0f * 100.0f + 76.0f * 100.0f), v.EstimateMemory());
    const Values fewTriangles{4, 8, 1.0f, 100.0f, 0.5f};
    EXPECT_FLOAT_EQ(16.0f * 1.5f * 76.0f * 100.0f, fewTriangles.EstimateMemory()) << "the larger term counts";
}

TEST(RefineFeatureDetection, CopyEstimateInputsKeepsFactors)
{
    Detection::RefineValuesGrid from = Grid(2, 1, 1), to = Grid(3, 1, 1);
    from.elements = {Values{8, 8, 1.0f, 2.0f, 0.5f}, Values{8, 8, 3.0f, 4.0f, 1.5f}};
    // The third element has no partner in the shorter grid and must keep its values. The source
    // factors of 8 must not come across either, as the first element still shows 1.
    to.elements[2] = Values{2, 4, 9.0f, 9.0f, 9.0f};
    Detection::CopyEstimateInputs(from, to);
    EXPECT_EQ(1, to.elements[0].factor);
    EXPECT_EQ(3.0f, to.elements[1].triangleDensity);
    EXPECT_EQ(4.0f, to.elements[1].surfaceElementCount);
    EXPECT_EQ(1.5f, to.elements[1].surfaceElementGrowth);
    EXPECT_EQ(9.0f, to.elements[2].triangleDensity) << "stops at the shorter grid";
}

TEST(RefineFeatureDetection, TipFactor)
{
    struct Case
    {
        // A tip factor t acts like a required spacing of precision / t: 3 rounds up to 4, 64 stops
        // at the cap of 32, and 8 under a cap of 6 is dropped, leaving 1.
        std::int32_t t, maxFactor, factor;
    } cases[] = {{1, 32, 1}, {2, 32, 2}, {3, 32, 4}, {8, 32, 8}, {64, 32, 32}, {8, 6, 1}};
    for (const Case& c : cases)
    {
        Values v = WithMax(c.maxFactor);
        Detection::ApplyTipFactor(v, 0.1f, c.t);
        EXPECT_EQ(c.factor, v.factor) << c.t << " " << c.maxFactor;
    }
}

TEST(RefineFeatureDetection, StampsNameMovesOfTheSnapshot)
{
    struct Case
    {
        // The move is stamp / 4 - 1 in whole numbers, so stamps 4 to 7 all name move 0 and those
        // below 4 name none. Stamp 44 would be move 10, which a snapshot of 10 moves lacks, so it
        // gives -1. The largest stamp must be treated as unsigned to reach 0x3FFFFFFE.
        std::uint32_t stamp;
        std::uint64_t moves;
        std::int64_t move;
    } cases[] = {{0, 10, -1}, {3, 10, -1},  {4, 10, 0},   {7, 10, 0}, {8, 10, 1},
                 {40, 10, 9}, {44, 10, -1}, {48, 10, -1}, {4, 0, -1}, {0xFFFFFFFFu, 1u << 30, 0x3FFFFFFEu}};
    for (const Case& c : cases)
        EXPECT_EQ(c.move, Detection::GetStampedMove(c.stamp, c.moves)) << c.stamp << " of " << c.moves;
}

TEST(RefineFeatureDetection, ScanNailRanges)
{
    // 10 nails in sub-volumes of 4: [0, 4), [4, 8), [8, 10).
    const SubVolumeAxis axis = SubVolumeAxis::Divide(qnFieldCoordinateScaling(10, 1.0f, 9.0f, 0.0f), 4);
    struct Case
    {
        // The range is half open. Reach adds one nail past the end, a margin widens both sides,
        // and the result is clipped to the axis: sub-volume 1 with margin 1 scans [3, 9), while
        // sub-volume 2 stops at 10.
        std::int32_t s, margin;
        bool reach;
        std::int32_t first, end;
    } cases[] = {{0, 0, true, 0, 5},  {1, 0, true, 4, 9},   {2, 0, true, 8, 10}, {0, 1, false, 0, 5},
                 {1, 1, false, 3, 9}, {2, 1, false, 7, 10}, {1, 0, false, 4, 8}};
    for (const Case& c : cases)
    {
        // Starting at -1, which no case expects, shows an output that was never written.
        std::int32_t first = -1, end = -1;
        Detection::GetScanNailRange(axis, c.s, c.margin, c.reach, first, end);
        EXPECT_EQ(c.first, first) << c.s << " " << c.margin;
        EXPECT_EQ(c.end, end) << c.s << " " << c.margin;
    }
}
} // namespace stock_refine_detection_test
