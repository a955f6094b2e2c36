// Sloped moves along X lower their rows along X in the scan itself when no
// one listens to the nails; with a listener the same rows go through the
// nail loop with its reports. Both must leave every nail byte, group mark,
// counter and result as the other, for the ball and the flat end, one and
// three divisions, groups on and off, block bounds on and off, and stamps
// whose flag byte is set, kept or cleared.
#include "../NailCallbackRecorder.h"
#include "NailLoweringTestSupport.h"

#include "../../src/qnvSINailLowering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace swapped_planar_rows_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::MoveStampInfo;
using Ardeval::NailBlockMaxima;
using Ardeval::qnvSurfaceElement;
using sioracle::ToolShape;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{

// Every group's changed mark of each division, the marks then cleared.
std::vector<bool> TakeMarks(Ardeval::qnvFieldWorkpiece& stock, int divisions)
{
    std::vector<bool> marks;
    for (int k = 0; k < divisions; ++k)
    {
        auto& groups = stock.GetNailGroups(FieldInterleaving(divisions, k));
        const std::int32_t perRow = groups.GetLayout().groupsPerRow;
        for (std::size_t g = 0; g < groups.GetGroupCount(); ++g)
        {
            const std::int32_t gi = std::int32_t(g % perRow), gj = std::int32_t(g / perRow);
            marks.push_back(groups.IsGroupChanged(gi, gj));
            groups.GetCurrentGroup(gi, gj);
        }
    }
    return marks;
}

// The moves cut with stamps of the given flags, then finished.
std::vector<Ardeval::qnvSolidIntersectResult> CutWithFlags(Ardeval::qnvSolidIntersector& intersector,
                                                           const std::vector<sioracle::OracleMove>& moves,
                                                           int firstMove, bool flagA, bool flagB,
                                                           Ardeval::qnvAbstractNailCallback* callback)
{
    std::vector<Ardeval::qnvSolidIntersectResult> results;
    Ardeval::qnvIntersectionRequest request(intersector.GetOptions());
    request.caller = Ardeval::qnvNailCallbackCaller(callback);
    int index = firstMove;
    for (const sioracle::OracleMove& m : moves)
    {
        request.cut = m.cut;
        MoveStampInfo stamp = Stamp(index++);
        stamp.flagA = flagA;
        stamp.flagB = flagB;
        Ardeval::qnvSolidIntersectResult result;
        results.push_back(
            intersector.IntersectPositions(result, Position(m.start), Position(m.end), stamp, request));
    }
    bool changed = false;
    intersector.Finish(changed);
    return results;
}

// Ramps along X as a pocket cuts them: passes 0.4 mm apart along a slope,
// each of three moves along one line, the passes turning at the ends; a
// report-only pass; random moves to finish.
std::vector<sioracle::OracleMove> Moves(std::mt19937& random, double middle, double slope)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<sioracle::OracleMove> moves;
    const auto z = [&](double x) { return middle + slope * (x - 9.5); };
    for (int pass = 0; pass < 12; ++pass)
    {
        const double y = 4.0 + 0.4 * pass;
        const bool forward = pass % 2 == 0;
        for (int k = 0; k < 3; ++k)
        {
            const double x0 = forward ? 2.0 + 5.0 * k : 17.0 - 5.0 * k;
            const double x1 = forward ? x0 + 5.0 : x0 - 5.0;
            moves.push_back(M(x0, y, z(x0), x1, y, z(x1), pass != 7));
        }
        const sioracle::Point3d end = moves.back().end;
        moves.push_back(M(end.x, end.y, end.z, end.x, end.y + 0.4, end.z));
    }
    for (int k = 0; k < 8; ++k)
    {
        const sioracle::Point3d from = moves.back().end;
        moves.push_back(M(from.x, from.y, from.z, 2.0 + 15.0 * unit(random), 2.0 + 15.0 * unit(random),
                          from.z + (unit(random) - 0.6)));
    }
    return moves;
}
// The flat end's row shape: linear in the column coordinate (the ball's is
// IndexRow).
struct LinearRow : GivenNormal
{
    static constexpr bool kBlockHeights = true;
    static constexpr bool kPlanar = true;
    float g, slope, h, offset;

    float Height(std::int32_t, float y) const { return g + slope * (y - h - offset); }
#if defined(__SSE2__)
    __m128 FourHeights(__m128 y) const
    {
        return _mm_add_ps(
            _mm_set1_ps(g),
            _mm_mul_ps(_mm_set1_ps(slope), _mm_sub_ps(_mm_sub_ps(y, _mm_set1_ps(h)), _mm_set1_ps(offset))));
    }
#endif
};

// A row over the band of the test below from its own random numbers: of one
// height at a plateau's level or between, below the bottom, above
// everything or NaN; or index
// and linear heights whose far end is infinite or NaN.
void ExtraRow(std::mt19937& random, SwappedPlanarRows<true>& rows, FieldScanner& plain, std::int32_t columns,
              const float normal[3])
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const std::int32_t a = std::int32_t(40 + 30 * unit(random));
    const std::int32_t first = std::int32_t(float(columns) * unit(random) * 0.8f);
    const std::int32_t last = std::min(columns - 1, first + std::int32_t(1 + 150 * unit(random)));
    const int kind = int(8.0f * unit(random));
    if (kind <= 4)
    {
        const float z = kind == 0   ? std::numeric_limits<float>::infinity()
                        : kind == 1 ? std::nanf("")
                        : kind == 2 ? (unit(random) < 0.2f ? -1.0f : 6.5f + 3.0f * unit(random))
                                    : 7.0f + 0.5f * float(int(5.0f * unit(random)));
        LevelRow shape{{{normal[0], normal[1], normal[2]}}, z};
        ASSERT_TRUE(rows.Lower(a, first, last, shape));
        LowerRow<true, true, false>(plain, a, first, last, shape);
    }
    else if (kind <= 6)
    {
        // Steps so steep that the heights overflow within the row.
        IndexRow shape;
        std::copy(normal, normal + 3, shape.normal);
        shape.z0 = 7.0f + unit(random);
        shape.k0 = first + std::int32_t(4 * unit(random));
        shape.step = (kind == 5 ? 1.0f : -1.0f) * 3e37f;
        shape.columnStep = 1;
        shape.columnOffset = 0;
        ASSERT_TRUE(rows.Lower(a, first, last, shape));
        LowerRow<true, true, false>(plain, a, first, last, shape);
    }
    else
    {
        LinearRow shape;
        std::copy(normal, normal + 3, shape.normal);
        shape.g = 7.5f;
        shape.slope = unit(random) < 0.5f ? std::nanf("") : std::numeric_limits<float>::infinity();
        shape.h = 10.0f;
        shape.offset = 0.0f;
        ASSERT_TRUE(rows.Lower(a, first, last, shape));
        LowerRow<true, true, false>(plain, a, first, last, shape);
    }
}
} // namespace

TEST(SwappedPlanarRows, RowsLowerAsThePlainNailLoopWithBoundsTriedAndPassedOver)
{
    std::mt19937 random(165);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::size_t changed = 0;
    for (const bool copied : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "flag copied " << copied);
        // Plateaus at the rows' levels beside rough ground; flag bytes 0, 1 and 5.
        std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[2] = {MakeTableStock(1), MakeTableStock(1)};
        for (auto& stock : stocks)
        {
            ShapeStock(*stock,
                       [](double x, double y)
                       {
                           const double wave = std::sin(0.9 * x) * std::cos(0.7 * y);
                           return x < 10.0 ? 7.0 + 0.5 * std::floor(2.0 * wave + 2.0) : 8.0 + 0.8 * wave;
                       });
            auto& elements = stock->GetHeightField().GetElements();
            for (std::size_t i = 0; i < elements.size(); ++i)
                elements[i].vertexData.flag0 = std::uint8_t(i % 3 == 2 ? 5 : i % 3);
        }
        const FieldInterleaving interleaving(1, 0);
        NailBlockMaxima& maxima = stocks[0]->GetFieldStructures().Get(interleaving).GetNailBlockMaxima();
        FieldScanner here(*stocks[0], interleaving, &stocks[0]->GetNailGroups(interleaving), true, &maxima);
        FieldScanner plain = ScannerOf(*stocks[1], true, interleaving);
        for (FieldScanner* sc : {&here, &plain})
            sc->stamp = MoveStampInfo{9, 2, false, copied};
        TakeMarks(*stocks[0], 1);
        TakeMarks(*stocks[1], 1);
        ASSERT_TRUE(here.caller.TargetsDoNothing());
        ASSERT_TRUE(!here.reportsNails || here.caller.TargetsDoNothing());
        const std::int32_t columns = here.columnCount;
        std::mt19937 extra(1670);
        for (int batch = 0; batch < 120; ++batch)
        {
            SCOPED_TRACE(testing::Message() << "batch " << batch);
            {
                SwappedPlanarRows<true> rows(here);
                for (int r = 0; r < 80; ++r)
                {
                    // Rows over a band, so that later rows meet bounds that
                    // earlier ones tightened; some rows lie above the stock.
                    const std::int32_t a = std::int32_t(40 + 30 * unit(random));
                    std::int32_t first = std::int32_t(float(columns) * unit(random) * 0.8f);
                    const std::int32_t last =
                        std::min(columns - 1, first + std::int32_t(1 + 150 * unit(random)));
                    const float normal[3] = {unit(random) - 0.5f, unit(random) - 0.5f, unit(random)};
                    // Most rows try their bounds; some rest.
                    maxima.misses[std::size_t(a)] = r % 5 == 0 ? std::uint8_t(4 + 12 * unit(random)) : 0;
                    // At a plateau's level or between, nearly level.
                    const float z = r % 3 == 0 ? 6.5f + 3.0f * unit(random)
                                               : 7.0f + 0.5f * float(int(5.0f * unit(random)));
                    if (r % 2 == 0)
                    {
                        IndexRow shape;
                        std::copy(normal, normal + 3, shape.normal);
                        shape.z0 = z;
                        shape.k0 = first;
                        shape.step = (r % 4 == 0 ? 0.004f : 0.0002f) * (unit(random) - 0.5f);
                        shape.columnStep = 1;
                        shape.columnOffset = 0;
                        ASSERT_TRUE(rows.Lower(a, first, last, shape));
                        LowerRow<true, true, false>(plain, a, first, last, shape);
                    }
                    else
                    {
                        LinearRow shape;
                        std::copy(normal, normal + 3, shape.normal);
                        shape.g = z;
                        shape.slope = (r % 4 == 1 ? 0.05f : 0.002f) * (unit(random) - 0.5f);
                        shape.h = 10.0f;
                        shape.offset = unit(random) - 0.5f;
                        ASSERT_TRUE(rows.Lower(a, first, last, shape));
                        LowerRow<true, true, false>(plain, a, first, last, shape);
                    }
                    // Now and then a row of one height over the same band,
                    // or one whose heights are not finite at an end (the
                    // bounds then taken a block of heights at a time).
                    if (r % 4 == 3)
                    {
                        ASSERT_NO_FATAL_FAILURE(ExtraRow(extra, rows, plain, columns, normal));
                    }
                }
            }
            ASSERT_TRUE(SameNails(*stocks[0], *stocks[1]));
            EXPECT_EQ(here.visitedNails, plain.visitedNails);
            EXPECT_EQ(here.changedNails, plain.changedNails);
            EXPECT_EQ(here.changed, plain.changed);
            ASSERT_EQ(TakeMarks(*stocks[1], 1), TakeMarks(*stocks[0], 1));
            // The rows' visits bound their blocks.
            if (batch % 9 == 7)
            {
                std::size_t bounded = 0;
                for (std::int32_t a = 40; a < 70; ++a)
                    for (std::int32_t b = 0; b < maxima.columns / NailBlockMaxima::kBlockNails; ++b)
                        bounded += maxima.Row(a)[b] < 100.0f ? 1 : 0;
                EXPECT_GT(bounded, 50u);
            }
            // Now and then heights raised through the field, which renews
            // its serial: the bounds start over.
            if (batch % 9 == 8)
                for (auto& stock : stocks)
                    ShapeStock(*stock, [](double x, double) { return 8.5 + 0.1 * x; });
        }
        changed += std::size_t(plain.changedNails);
    }
    EXPECT_GT(changed, 50000u);
}

TEST(SwappedPlanarRows, RowsAlongXLowerAsThroughTheReportingNailLoop)
{
    // Block bounds on the quiet and the heard stock: both, or the quiet
    // one's passed-over blocks against the heard one's plain walk.
    struct Case
    {
        ToolShape shape;
        int divisions;
        bool groups, quietBounds, heardBounds;
    };
    const Case cases[] = {
        {ToolShape::Ball, 1, true, true, true},    {ToolShape::FlatEnd, 1, true, true, true},
        {ToolShape::Ball, 3, true, true, false},   {ToolShape::FlatEnd, 3, true, false, false},
        {ToolShape::Ball, 1, false, false, false}, {ToolShape::FlatEnd, 3, false, true, true},
        {ToolShape::Ball, 1, true, true, false},   {ToolShape::FlatEnd, 1, true, true, false}};
    struct Flags
    {
        bool a, b;
    };
    // Set, kept and cleared flag bytes.
    const Flags flags[] = {{true, false}, {false, true}, {false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << ShapeName(c.shape) << ", " << c.divisions << " divisions, groups "
                                        << c.groups << ", bounds " << c.quietBounds << c.heardBounds);
        auto quiet = MakeTableStock(c.divisions, c.groups), heard = MakeTableStock(c.divisions, c.groups);
        std::vector<std::unique_ptr<Ardeval::qnvSolidIntersector>> inQuiet, inHeard;
        for (int k = 0; k < c.divisions; ++k)
        {
            const FieldInterleaving interleaving(c.divisions, k);
            quiet->GetFieldStructures().Get(interleaving).GetNailBlockMaxima().enabled = c.quietBounds;
            heard->GetFieldStructures().Get(interleaving).GetNailBlockMaxima().enabled = c.heardBounds;
            inQuiet.push_back(MakeIntersector(c.shape, *quiet, interleaving, 3.0f));
            inHeard.push_back(MakeIntersector(c.shape, *heard, interleaving, 3.0f));
        }
        if (c.groups)
        {
            TakeMarks(*quiet, c.divisions);
            TakeMarks(*heard, c.divisions);
        }
        std::mt19937 random(unsigned(10 * c.divisions + int(c.shape)));
        std::size_t marked = 0, reports = 0;
        for (int run = 0; run < 6; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            // Ramps falling and rising in turn, crossing the last one: where
            // a ramp lies over the last, its rows' bounds pass blocks over,
            // beside blocks it lowers.
            const double middles[6] = {7.5, 7.5, 7.0, 7.2, 6.8, 7.0};
            const std::vector<sioracle::OracleMove> moves =
                Moves(random, middles[run], run % 2 == 0 ? -0.15 : 0.15);
            const Flags& f = flags[run % 3];
            NailCallbackRecorder recorder;
            for (int k = 0; k < c.divisions; ++k)
            {
                const auto a = CutWithFlags(*inQuiet[std::size_t(k)], moves, 100 * run, f.a, f.b, nullptr);
                const auto b = CutWithFlags(*inHeard[std::size_t(k)], moves, 100 * run, f.a, f.b, &recorder);
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t m = 0; m < a.size(); ++m)
                    EXPECT_EQ(a[m].nailsChanged, b[m].nailsChanged) << "move " << m;
                for (int s = 0; s < 4; ++s)
                {
                    EXPECT_EQ(inQuiet[std::size_t(k)]->GetScanner(s).visitedNails,
                              inHeard[std::size_t(k)]->GetScanner(s).visitedNails);
                    EXPECT_EQ(inQuiet[std::size_t(k)]->GetScanner(s).changedNails,
                              inHeard[std::size_t(k)]->GetScanner(s).changedNails);
                }
            }
            reports += recorder.reports.size();
            ASSERT_TRUE(SameNails(*quiet, *heard));
            if (!c.groups)
                continue;
            const std::vector<bool> marks = TakeMarks(*heard, c.divisions);
            ASSERT_EQ(marks, TakeMarks(*quiet, c.divisions));
            for (const bool m : marks)
                marked += m ? 1 : 0;
        }
        EXPECT_GT(reports, 5000u);
        if (c.groups)
        {
            EXPECT_GT(marked, 100u);
        }
    }
}
// Nails go four to a compare: rows of 1 to 13 nails from each of eight
// first columns, every pattern of changed nails up to eight nails and
// random ones beyond, the others equal to their new height, below it or
// NaN; index, linear and one height, some below the bottom; with and
// without group marks, the flag byte set, kept or cleared. Each row against
// the reporting nail loop on a twin stock: every nail byte, the counters
// and the group marks.
template <bool BlockMaxima> void EveryPatternLowersAsTheNailLoop(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Flags
    {
        bool a, b;
    };
    std::size_t changed = 0;
    for (const Flags flags : {Flags{false, false}, Flags{false, true}, Flags{true, false}})
    {
        SCOPED_TRACE(testing::Message() << "flags " << flags.a << flags.b);
        std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[2] = {SmallStock(), SmallStock()};
        for (auto& stock : stocks)
        {
            auto& elements = stock->GetHeightField().GetElements();
            for (std::size_t i = 0; i < elements.size(); ++i)
                elements[i].vertexData.flag0 = std::uint8_t(i % 3 == 2 ? 5 : i % 3);
            ClearGroupMarks(*stock, FieldInterleaving());
        }
        FieldScanner here = ScannerOf(*stocks[0], true), plain = ScannerOf(*stocks[1], true);
        for (FieldScanner* sc : {&here, &plain})
            sc->stamp = MoveStampInfo{11, 1, flags.a, flags.b};
        // The twin reports its nails: its rows go nail by nail.
        NailCallbackRecorder recorder;
        plain.caller = Ardeval::qnvNailCallbackCaller(&recorder);
        plain.reportsNails = true;
        const std::int32_t rows = here.rowCount;
        ASSERT_GE(here.columnCount, 20);
        std::int32_t a = 0;
        for (std::int32_t count = 1; count <= 13; ++count)
        {
            for (std::int32_t first = 0; first < 8; ++first)
            {
                const std::uint32_t patterns = count <= 8 ? 1u << count : 64u;
                for (std::uint32_t p = 0; p < patterns; ++p)
                {
                    SCOPED_TRACE(testing::Message() << count << " nails from " << first << ", pattern " << p);
                    const std::uint32_t above = count <= 8 ? p : std::uint32_t(random());
                    a = (a + 1) % rows;
                    const float normal[3] = {unit(random) - 0.5f, unit(random) - 0.5f, unit(random)};
                    // Now and then rows that reach below the bottom.
                    const float z0 = p % 5 == 4 ? unit(random) - 0.5f : 4.0f + 4.0f * unit(random);
                    const float step = p % 3 == 0 ? 0.0f : 0.2f * (unit(random) - 0.5f);
                    // Rows in the scan, or of one height through the nail loop.
                    const auto lower = [&](auto& shape)
                    {
                        for (std::int32_t j = 0; j < count; ++j)
                        {
                            const std::int32_t k = first + j;
                            const float z = std::max(shape.Height(k, ColumnCoordinate(here, k)),
                                                     Ardeval::qnvHeightField2d::kBottom);
                            const int other = int(3.0f * unit(random));
                            const float old = (above >> j) & 1u ? z + 0.25f + unit(random)
                                              : other == 0      ? z
                                              : other == 1      ? z - 0.25f
                                                                : std::nanf("");
                            for (auto& stock : stocks)
                                stock->GetHeightField().At(k, a).height = old;
                        }
                        if constexpr (std::is_same<std::decay_t<decltype(shape)>, LevelRow>::value)
                            LowerRow<true, BlockMaxima, false>(here, a, first, first + count - 1, shape);
                        else
                        {
                            SwappedPlanarRows<BlockMaxima> lowered(here);
                            ASSERT_TRUE(lowered.Lower(a, first, first + count - 1, shape));
                        }
                        LowerRow<true, BlockMaxima, false>(plain, a, first, first + count - 1, shape);
                    };
                    // Index heights, heights linear in the column coordinate and
                    // one height in turn.
                    if (p % 3 == 2)
                    {
                        LevelRow shape{{{normal[0], normal[1], normal[2]}}, z0};
                        lower(shape);
                    }
                    else if (p % 3 == 0)
                    {
                        IndexRow shape;
                        std::copy(normal, normal + 3, shape.normal);
                        shape.z0 = z0;
                        shape.k0 = first;
                        shape.step = step;
                        shape.columnStep = 1;
                        shape.columnOffset = 0;
                        lower(shape);
                    }
                    else
                    {
                        LinearRow shape;
                        std::copy(normal, normal + 3, shape.normal);
                        shape.g = z0;
                        shape.slope = 0.4f * step;
                        shape.h = 1.5f;
                        shape.offset = unit(random) - 0.5f;
                        lower(shape);
                    }
                    ASSERT_TRUE(SameNails(*stocks[0], *stocks[1]));
                    ASSERT_EQ(here.visitedNails, plain.visitedNails);
                    ASSERT_EQ(here.changedNails, plain.changedNails);
                    ASSERT_EQ(here.changed, plain.changed);
                    ASSERT_EQ(GroupMarks(*stocks[1], FieldInterleaving()),
                              GroupMarks(*stocks[0], FieldInterleaving()));
                    for (auto& stock : stocks)
                        ClearGroupMarks(*stock, FieldInterleaving());
                }
            }
        }
        changed += std::size_t(plain.changedNails);
    }
    EXPECT_GT(changed, 50000u);
}

// Index rows whose highest index is INT_MAX are lowered, as the nail loop
// lowers them; one more and the row is refused with nothing touched (the
// nail loop then takes it nail by nail in 64 bits). Along X and on columns
// stepped by three (the 64-bit check).
TEST(SwappedPlanarRows, IndexRowsBeyond32BitsAreRefusedUntouched)
{
    for (const std::int32_t columnStep : {1, 3})
    {
        SCOPED_TRACE(testing::Message() << "column step " << columnStep);
        std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[2] = {SmallStock(), SmallStock()};
        FieldScanner here = ScannerOf(*stocks[0], true), plain = ScannerOf(*stocks[1], true);
        for (FieldScanner* sc : {&here, &plain})
            sc->stamp = MoveStampInfo{3, 1, true, false};
        const std::int32_t first = 2, last = std::min(here.columnCount - 1, 14);
        std::size_t lowered = 0;
        for (const std::int32_t beyond : {-1, 0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << "highest index INT_MAX + " << beyond);
            IndexRow shape;
            shape.normal[0] = 0.1f;
            shape.normal[1] = -0.2f;
            shape.normal[2] = 0.9f;
            // The highest index, columnStep * last - k0, is INT_MAX + beyond;
            // the heights fall from the row's start.
            shape.k0 = std::int32_t(std::int64_t(columnStep) * last -
                                    std::numeric_limits<std::int32_t>::max() - beyond);
            shape.columnStep = columnStep;
            shape.columnOffset = 0;
            shape.step = -1e-9f;
            shape.z0 = 2.0f;
            const std::uint64_t before = here.visitedNails;
            bool taken = false;
            {
                SwappedPlanarRows<true> rows(here);
                taken = rows.Lower(7, first, last, shape);
            }
            EXPECT_EQ(beyond <= 0, taken);
            if (taken)
            {
                LowerRow<true, true, false>(plain, 7, first, last, shape);
                ++lowered;
            }
            else
            {
                EXPECT_EQ(before, std::uint64_t(here.visitedNails));
            }
            ASSERT_TRUE(SameNails(*stocks[0], *stocks[1]));
            EXPECT_EQ(here.changedNails, plain.changedNails);
        }
        EXPECT_EQ(2u, lowered);
        EXPECT_GT(here.changedNails, 0);
    }
}

TEST(SwappedPlanarRows, EveryPatternOfChangedNailsLowersAsTheNailLoop)
{
    {
        SCOPED_TRACE("group marks");
        EveryPatternLowersAsTheNailLoop<true>(1661);
    }
    {
        SCOPED_TRACE("no group marks");
        EveryPatternLowersAsTheNailLoop<false>(1662);
    }
}
} // namespace swapped_planar_rows_test
