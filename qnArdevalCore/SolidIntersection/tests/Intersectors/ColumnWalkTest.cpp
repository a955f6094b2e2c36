// The column by column walk of an axis scan's rows: against a nail-by-nail
// lowering written from the writers' contract and against the row by row
// nail loop, every nail's bytes, the changed flag, both counters and the
// division's group marks are the same, for level and stepped rows, every
// division of an interleaving, with and without marks, and every pair of
// move flags over nails whose flag is set or clear.
#include "NailLoweringTestSupport.h"

#include "SolidIntersection/Intersectors/qnvSICylinderRowWriters.h"

#include "../../src/qnvSIColumnWalk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace column_walk_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::qnvSurfaceElement;
using Ardeval::SI::qnvSIScanShare;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
using Row = qnvSIScanShare::Row;

// A row of the stepped walk as the nail loop lowers it.
using SteppedRow = IndexRow;

// A level row's one height; a stepped row's from its height at its first
// column.
struct LevelHeights
{
    // A level row needs no column for its height, so this gives a dummy that At ignores.
    std::int32_t Column(std::int32_t) const { return 0; }
    float At(const Row& row, std::int32_t) const
    {
        // The floor at kBottom plays the part of the clamp at zero in LowerByContract.
        return std::max(row.height, Ardeval::qnvHeightField2d::kBottom);
    }
};
struct SteppedHeights
{
    // The change of height per field column, not per local nail: in a division of three,
    // neighbouring nails differ by three steps.
    float step;
    std::int32_t columnStep;
    std::int32_t columnOffset;

    // Turns the local nail k into its field column, in 64 bits so that the product cannot
    // overflow: with a step of 3 and an offset of 2, nail 4 is column 14.
    std::int64_t Column(std::int32_t k) const { return std::int64_t(columnStep) * k + columnOffset; }
    float At(const Row& row, std::int64_t column) const
    {
        // The height is counted from the row's own first column, even where that lies outside the
        // grid or belongs to another division. A row of height 5 from column 10 with a step of
        // 0.013 has 5.052 at column 14.
        return std::max(row.height + float(column - row.firstColumn) * step,
                        Ardeval::qnvHeightField2d::kBottom);
    }
};

// Rows over the table: columns inside, across the grid's ends and beyond
// them, some empty or inverted; heights about the stock's tops, some zero;
// normals with z below the floor now and then. A level move's rows mostly
// share their columns and are of one height where it is not zero, all of
// them or (mixed) most.
std::vector<Row> RandomRows(std::mt19937& random, std::int32_t count, bool level, bool mixed)
{
    // A negative length makes an inverted row, and starts from -30 to past kTableNails give rows
    // that cross the grid's ends or miss it.
    std::uniform_int_distribution<std::int32_t> start(-30, kTableNails + 10), length(-4, 80), pick(0, 9);
    std::uniform_real_distribution<float> top(-0.5f, 12.0f), unit(-1.0f, 1.0f);
    std::vector<Row> rows;
    const std::int32_t shared0 = start(random), shared1 = shared0 + length(random);
    for (std::int32_t i = 0; i < count; ++i)
    {
        Row row{};
        // About seven in ten level rows share their columns. In stepped sets the draw is skipped
        // by the short circuit, so both kinds use the random numbers differently.
        const bool same = level && pick(random) < 7;
        row.firstColumn = same ? shared0 : start(random);
        row.lastColumn = same ? shared1 : row.firstColumn + length(random);
        row.height = mixed && pick(random) == 0 ? 0.0f : top(random);
        // A zero height leaves oneHeight false even in a level set. One such row is enough to send
        // the whole set through the stepped walk, which the level and mixed cases do with a step
        // of 0.
        row.oneHeight = level && row.height != 0.0f;
        row.normal[0] = unit(random);
        row.normal[1] = unit(random);
        // One in ten normals gets a z just below zero, so that the floor of 1e-5 has something to
        // lift.
        row.normal[2] = pick(random) == 0 ? -1e-7f : std::fabs(unit(random));
        rows.push_back(row);
    }
    return rows;
}

// The contract nail by nail: a nail above max(height, 0) takes it, the
// deviation mark, the stamp and flag of the move and the normal (z at least
// 1e-5); the groups of each row's first to last changed nail are marked.
struct Expected
{
    // Nails of the division that lie within a row's columns, whether lowered or not; changed
    // counts just the lowered ones.
    std::int32_t visited = 0;
    std::int32_t changed = 0;
    std::vector<bool> marks;
};
// The reference for the walk. It tests every nail of each row against the column limits instead of
// computing a first and last nail, so an error in that index arithmetic cannot hide in both
// results. The scanner gives only geometry and stamp here, and its own counters stay untouched.
Expected LowerByContract(Ardeval::qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                         const FieldScanner& sc, std::int32_t a0, const std::vector<Row>& rows, float step,
                         bool marks)
{
    auto& groups = stock.GetNailGroups(interleaving);
    const Ardeval::qnvNailGroupLayout& layout = groups.GetLayout();
    Expected out;
    out.marks.assign(groups.GetGroupCount(), false);
    const Ardeval::MoveStampInfo& m = sc.stamp;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        const std::int32_t a = a0 + std::int32_t(i);
        std::int32_t firstChanged = -1, lastChanged = -1;
        for (std::int32_t k = 0; k < sc.columnCount; ++k)
        {
            const std::int64_t field = std::int64_t(sc.columnStep) * k + sc.columnOffset;
            // The limits are field columns, so k is mapped before the comparison. An inverted row
            // lets no column pass.
            if (field < row.firstColumn || field > row.lastColumn)
                continue;
            ++out.visited;
            // The nail's place in the field comes from step and offset, while the row's limits and
            // heights use columnStep and columnOffset. The two pairs must not be mixed up.
            qnvSurfaceElement& e = stock.GetHeightField().At(a, sc.step * k + sc.offset);
            const float h = row.oneHeight ? row.height : row.height + float(field - row.firstColumn) * step;
            const float z = h < 0.0f ? 0.0f : h;
            // A nail exactly at the new height is left alone, with its old stamp, flag and normal.
            // This is why cutting twice with the same shape changes nothing the second time.
            if (!(e.height > z))
                continue;
            ++out.changed;
            e.height = z;
            e.vertexData.deviation = -1;
            // Packs the move and its code into one number: move 2 with code 1 gives 3 * 4 + 0 =
            // 12.
            e.vertexData.stamp = (m.move + 1) * 4 + m.code - 1;
            // flagA sets the flag whatever it was, flagB alone keeps a flag that was set, and with
            // neither the flag is cleared.
            e.vertexData.flag0 = m.flagA || (e.vertexData.flag0 != 0 && m.flagB) ? 1 : 0;
            e.vertexData.normal[0] = row.normal[0];
            e.vertexData.normal[1] = row.normal[1];
            e.vertexData.normal[2] = std::max(row.normal[2], 1e-5f);
            // The first changed nail is kept once found, the last one moves on with every change.
            firstChanged = firstChanged < 0 ? k : firstChanged;
            lastChanged = k;
        }
        // With no changed nail firstChanged is -1 and the loop ends at once. Otherwise groups
        // between the first and last changed nail are marked even if none of their own nails
        // changed: with groups of 8 nails and changes at 3 and 20, groups 0, 1 and 2 are marked.
        for (std::int32_t k = firstChanged; marks && k >= 0 && k <= lastChanged; ++k)
            out.marks[std::size_t(a / layout.groupWidth) +
                      std::size_t(k / layout.groupHeight) * std::size_t(layout.groupsPerRow)] = true;
    }
    return out;
}

// The rows through the nail loop, one after another.
template <bool B>
void LowerRowByRow(FieldScanner& sc, std::int32_t a0, const std::vector<Row>& rows, float step)
{
    // The second reference: each row goes to the existing nail loop on its own, with the shape
    // that fits its oneHeight flag, so level and stepped rows can be mixed freely.
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        const std::int32_t a = a0 + std::int32_t(i);
        // Field columns become local nails, rounded inwards and cut to the grid. In a division
        // with step 3 and offset 1, columns 29 to 30 give nails 10 to 9, an empty range, as the
        // division has columns 28 and 31 only.
        const std::int32_t k0 = std::max(FirstLocalAt(row.firstColumn, sc.columnStep, sc.columnOffset), 0);
        const std::int32_t k1 =
            std::min(LastLocalAt(row.lastColumn, sc.columnStep, sc.columnOffset), sc.columnCount - 1);
        if (row.oneHeight)
        {
            LevelRow shape{{{row.normal[0], row.normal[1], row.normal[2]}}, row.height};
            LowerRow<false, B, false>(sc, a, k0, k1, shape);
        }
        else
        {
            // The row's first column and the step go along, because the height must be counted
            // from that column and not from the clamped k0.
            SteppedRow shape{{{row.normal[0], row.normal[1], row.normal[2]}},
                             row.height,
                             row.firstColumn,
                             step,
                             sc.columnStep,
                             sc.columnOffset};
            LowerRow<false, B, false>(sc, a, k0, k1, shape);
        }
    }
}

// The rows walked as the scans walk them: level where every row is of one
// height, else stepped.
template <bool B> bool Walk(FieldScanner& sc, std::int32_t a0, const std::vector<Row>& rows, float step)
{
    // The span must have taken in every row before the walk, as its oneHeight decides here which
    // height rule serves all of them.
    qnvSIScanShare::Span span;
    for (const Row& row : rows)
        span.Add(row);
    if (span.oneHeight)
        return WalkColumns<B>(sc, a0, rows.data(), std::int32_t(rows.size()), span, LevelHeights());
    // Rows of one height may be among these. Such sets come with a step of 0, so the stepped
    // formula still returns each row's plain height.
    return WalkColumns<B>(sc, a0, rows.data(), std::int32_t(rows.size()), span,
                          SteppedHeights{step, sc.columnStep, sc.columnOffset});
}

// Every nail's flag set or clear at random, the same on each stock.
void ScatterFlags(Ardeval::qnvFieldWorkpiece& stock, unsigned seed)
{
    // The generator is made anew from the seed and the nails are passed in a fixed order, which
    // gives stocks of the same size the same flags.
    std::mt19937 random(seed);
    Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    for (int j = 0; j < field.GetScalingY().count; ++j)
        for (int i = 0; i < field.GetScalingX().count; ++i)
            field.At(i, j).vertexData.flag0 = std::uint8_t(random() & 1u);
}

// Returns an empty text for equal stocks, so tests compare with "" and a failure shows how many
// nails differ and where the first one is. Sizes are read from the first stock, and the second
// must have the same.
std::string Differences(const Ardeval::qnvFieldWorkpiece& a, const Ardeval::qnvFieldWorkpiece& b)
{
    const Ardeval::qnvHeightField2d& fa = a.GetHeightField();
    const Ardeval::qnvHeightField2d& fb = b.GetHeightField();
    int count = 0;
    std::string first;
    for (int j = 0; j < fa.GetScalingY().count; ++j)
        for (int i = 0; i < fa.GetScalingX().count; ++i)
        {
            const qnvSurfaceElement& x = fa.At(i, j);
            const qnvSurfaceElement& y = fb.At(i, j);
            // Heights and vertex data are compared separately and by bytes, so even a 0.0 against
            // a -0.0 counts as a difference.
            if (std::memcmp(&x.height, &y.height, sizeof x.height) == 0 &&
                std::memcmp(&x.vertexData, &y.vertexData, sizeof x.vertexData) == 0)
                continue;
            if (++count == 1)
                first = " first (" + std::to_string(i) + "," + std::to_string(j) + ")";
        }
    return count == 0 ? std::string() : std::to_string(count) + " nails differ" + first;
}

// One set-up of the first test, run for each of its divisions with all four pairs of move flags.
struct Case
{
    int divisions;
    bool level;
    bool mixed;
    float step;
    bool marks;
};
// The divisions add up to 70, which with four flag pairs makes 280 runs. Level cases have a step
// of 0, because the mixed ones among them go through the stepped walk and must keep their heights.
const Case kCases[] = {
    {1, true, false, 0.0f, true},     {2, true, false, 0.0f, true},     {3, true, false, 0.0f, false},
    {8, true, false, 0.0f, true},     {2, false, false, 0.013f, true},  {3, false, true, -0.021f, true},
    {8, false, false, 0.007f, false}, {8, false, true, 0.0f, true},     {3, true, true, 0.0f, true},
    {16, true, true, 0.0f, true},     {16, false, false, 0.011f, true},
};
} // namespace

TEST(ColumnWalk, WalkedRowsLowerTheNailsMarkAndCountAsTheRowByRowLoop)
{
    // One generator serves all cases in turn, so adding or moving a case changes the rows of those
    // after it.
    std::mt19937 random(20270101u);
    for (const Case& c : kCases)
    {
        for (int t = 0; t < c.divisions; ++t)
        {
            for (int flags = 0; flags < 4; ++flags)
            {
                const std::string name = std::to_string(c.divisions) + " divisions, division " +
                                         std::to_string(t) + (c.level ? ", level" : ", stepped") +
                                         (c.mixed ? ", zero heights" : "") + (c.marks ? ", marks" : "") +
                                         ", flags " + std::to_string(flags);
                SCOPED_TRACE(name);
                const FieldInterleaving interleaving(c.divisions, t);
                std::uniform_int_distribution<std::int32_t> first(0, 60), count(1, 140);
                // The row count is cut to kTableNails - a0 below, which keeps the last row on the
                // table for any start.
                const std::int32_t a0 = first(random);
                const std::vector<Row> rows =
                    RandomRows(random, std::min(count(random), kTableNails - a0), c.level, c.mixed);
                std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[3];
                FieldScanner scanners[3];
                // Stock 0 is lowered by the contract, stock 1 row by row and stock 2 by the column
                // walk. All three start with the same flags and cleared marks, so what differs
                // afterwards comes from the lowering.
                for (int s = 0; s < 3; ++s)
                {
                    stocks[s] = MakeTableStock(c.divisions, true);
                    ScatterFlags(*stocks[s], unsigned(flags + 7));
                    ClearGroupMarks(*stocks[s], interleaving);
                    scanners[s] = ScannerOf(*stocks[s], false, interleaving);
                    // Bit 0 of the loop variable is flagA and bit 1 is flagB, so flags 0 to 3
                    // cover every pair.
                    scanners[s].stamp.flagA = (flags & 1) != 0;
                    scanners[s].stamp.flagB = (flags & 2) != 0;
                }
                // This changes stock 0 but not the counters of its scanner, so the expected counts
                // are read from the returned struct.
                const Expected expected =
                    LowerByContract(*stocks[0], interleaving, scanners[0], a0, rows, c.step, c.marks);
                // Marking is a template argument, so the run-time choice needs two separate calls.
                if (c.marks)
                {
                    LowerRowByRow<true>(scanners[1], a0, rows, c.step);
                    // The walk returns false when it refuses the rows, which must not happen with
                    // these row counts.
                    EXPECT_TRUE(Walk<true>(scanners[2], a0, rows, c.step));
                }
                else
                {
                    LowerRowByRow<false>(scanners[1], a0, rows, c.step);
                    EXPECT_TRUE(Walk<false>(scanners[2], a0, rows, c.step));
                }
                // The walk is compared with both references. If only one of the two comparisons
                // fails, the references themselves disagree.
                EXPECT_EQ("", Differences(*stocks[2], *stocks[0]));
                EXPECT_EQ("", Differences(*stocks[2], *stocks[1]));
                EXPECT_EQ(expected.visited, scanners[2].visitedNails);
                EXPECT_EQ(expected.changed, scanners[2].changedNails);
                EXPECT_EQ(scanners[1].visitedNails, scanners[2].visitedNails);
                EXPECT_EQ(scanners[1].changedNails, scanners[2].changedNails);
                EXPECT_EQ(expected.changed > 0, scanners[2].changed);
                EXPECT_EQ(scanners[1].changed, scanners[2].changed);
                const std::vector<bool> walked = GroupMarks(*stocks[2], interleaving);
                EXPECT_EQ(GroupMarks(*stocks[1], interleaving), walked);
                // Without marking, the group marks must stay as cleared, even though nails were
                // lowered.
                if (c.marks)
                    EXPECT_EQ(expected.marks, walked);
                else
                    EXPECT_EQ(std::vector<bool>(walked.size(), false), walked);
            }
        }
    }
}

// The joint ball's rows: one or two column ranges a row, reaching past the
// ball and the window, two that meet at one nail, some empty.
std::vector<Row> SphereRows(std::mt19937& random, const FieldScanner& sc, std::int32_t count, float cB,
                            float r)
{
    // Range ends are drawn up to 0.6 past the ball on each side, so some ranges must be narrowed
    // to the ball.
    std::uniform_real_distribution<float> at(cB - r - 0.6f, cB + r + 0.6f);
    std::uniform_int_distribution<std::int32_t> pick(0, 9);
    std::vector<Row> rows;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Row row{};
        float lo = at(random), hi = at(random);
        // Ends in the wrong order are put right in about eight of ten cases; the rest stay as
        // inverted, empty ranges.
        if (lo > hi && pick(random) < 8)
            std::swap(lo, hi);
        // Of ten rows, about four get two ranges, and about one in ten of the others gets none.
        row.jointRanges = std::int8_t(pick(random) < 4 ? 2 : pick(random) == 0 ? 0 : 1);
        // Two ranges: split at a nail both keep, or apart.
        const float split = float(sc.columnStep * (count % 7 + 95) + sc.columnOffset) * sc.columnSpacing;
        // Each inner end is chosen on its own: when both take split, the two ranges meet at that
        // nail, otherwise the first ends 0.35 after lo or the second shrinks to the point hi.
        const float ranges[2][2] = {{lo, pick(random) < 5 ? split : lo + 0.35f},
                                    {pick(random) < 5 ? split : hi, hi}};
        for (int j = 0; j < row.jointRanges; ++j)
        {
            row.joint[j][0] = row.jointRanges == 1 ? lo : ranges[j][0];
            row.joint[j][1] = row.jointRanges == 1 ? hi : ranges[j][1];
            // The columns are rounded inwards from the same ends that the row writers get as
            // coordinates. On a grid of spacing 0.1 from 0, a range from 6.93 to 12.93 holds
            // columns 70 to 129. If the two forms disagreed, the comparison would fail for the
            // input's sake.
            row.jointColumns[j][0] =
                CeilToIndex((row.joint[j][0] - sc.columnOrigin) * sc.columnInverseSpacing);
            row.jointColumns[j][1] =
                FloorToIndex((row.joint[j][1] - sc.columnOrigin) * sc.columnInverseSpacing);
        }
        rows.push_back(row);
    }
    return rows;
}

template <bool B>
void LowerSphereRowByRow(FieldScanner& sc, SphereRowRecord record, std::int32_t a0,
                         const std::vector<Row>& rows, const Ardeval::NailWindow& window)
{
    // Each range is a call of its own, so a nail that both ranges keep is handed to the writer
    // twice. The counts of the walk are compared with the totals that result.
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const std::int32_t a = a0 + std::int32_t(i);
        for (int j = 0; j < rows[i].jointRanges; ++j)
            WriteSphereRow<false, B, false>(sc, record, a, RowCoordinate(sc, a), rows[i].joint[j][0],
                                            rows[i].joint[j][1], window);
    }
}

// One ball row by row on stock 0 and by the column walk on stock 1: the two
// stocks' nails, counts, change flags and group marks alike.
void LowerSphereBothWays(FieldScanner (&scanners)[2],
                         const std::unique_ptr<Ardeval::qnvFieldWorkpiece> (&stocks)[2],
                         const FieldInterleaving& interleaving, bool marks, const SphereRowRecord& record,
                         std::int32_t a0, const std::vector<Row>& rows, const Ardeval::NailWindow& window)
{
    // Both ways get the same record, rows and window. The scanners' counters are not reset here,
    // so over several balls the running totals are compared.
    if (marks)
    {
        LowerSphereRowByRow<true>(scanners[0], record, a0, rows, window);
        EXPECT_TRUE(
            WalkSphereColumns<true>(scanners[1], record, a0, rows.data(), std::int32_t(rows.size()), window));
    }
    else
    {
        LowerSphereRowByRow<false>(scanners[0], record, a0, rows, window);
        EXPECT_TRUE(WalkSphereColumns<false>(scanners[1], record, a0, rows.data(), std::int32_t(rows.size()),
                                             window));
    }
    EXPECT_EQ("", Differences(*stocks[1], *stocks[0]));
    EXPECT_EQ(scanners[0].visitedNails, scanners[1].visitedNails);
    EXPECT_EQ(scanners[0].changedNails, scanners[1].changedNails);
    EXPECT_EQ(scanners[0].changed, scanners[1].changed);
    EXPECT_EQ(GroupMarks(*stocks[0], interleaving), GroupMarks(*stocks[1], interleaving));
}

TEST(ColumnWalk, SphereRowsLowerTheNailsMarkAndCountAsTheSphereRowWriters)
{
    std::mt19937 random(7u);
    const float cA = 10.05f, cB = 9.93f, r = 3.0f;
    for (const int divisions : {1, 2, 3, 8})
    {
        for (int t = 0; t < divisions; ++t)
        {
            for (const bool marks : {true, false})
            {
                // With a radius of 3 the balls' lowest points lie at 4.5, 7.5 and 0.2: deep in the
                // stock, shallow, and just above the floor.
                for (const float cz : {7.5f, 10.5f, 3.2f})
                {
                    SCOPED_TRACE(std::to_string(divisions) + " divisions, division " + std::to_string(t) +
                                 (marks ? ", marks" : "") + ", centre height " + std::to_string(cz));
                    const FieldInterleaving interleaving(divisions, t);
                    std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[2];
                    FieldScanner scanners[2];
                    // Makes both stocks and scanners anew. Scanners are taken after the flags are
                    // scattered and the marks cleared, and flagB lets flags that are set survive a
                    // cut.
                    const auto fresh = [&]
                    {
                        for (int s = 0; s < 2; ++s)
                        {
                            stocks[s] = MakeTableStock(divisions, true);
                            ScatterFlags(*stocks[s], unsigned(t + 3));
                            ClearGroupMarks(*stocks[s], interleaving);
                            scanners[s] = ScannerOf(*stocks[s], false, interleaving);
                            scanners[s].stamp.flagB = true;
                        }
                    };
                    fresh();
                    // A reference into the array, so after a later fresh() it names the new
                    // scanner and not the one of a stock already replaced.
                    const FieldScanner& sc = scanners[0];
                    const std::int32_t a0 = FirstRowAt(sc, cA - r), a1 = LastRowAt(sc, cA + r);
                    const std::vector<Row> all = SphereRows(random, sc, a1 - a0 + 1, cB, r);
                    // Every row, and the first rows only (the walk takes four
                    // rows at a time: the last, partial group then holds
                    // rows well inside the ball).
                    for (const std::size_t kept : {all.size(), all.size() - 2, all.size() / 2 + 1})
                    {
                        // With 60 rows, say, the three sizes are 60, 58 and 31, which leave groups
                        // of 0, 2 and 3 rows after the full fours. The subtraction of 2 is
                        // unsigned and needs at least two rows.
                        SCOPED_TRACE(std::to_string(kept) + " rows");
                        // The first size uses the stocks made above. Later sizes need uncut ones,
                        // or most nails would already be down.
                        if (kept != all.size())
                            fresh();
                        const std::vector<Row> rows(all.begin(), all.begin() + std::ptrdiff_t(kept));
                        Ardeval::NailWindow window;
                        // For the highest ball the window is three nails narrower at the start and
                        // two at the end, so that the window and not the ball ends its rows.
                        window.firstNail = FirstColumnAt(sc, cB - r) + (cz > 10.0f ? 3 : 0);
                        window.lastNail = LastColumnAt(sc, cB + r) - (cz > 10.0f ? 2 : 0);
                        const SphereRowRecord record(cA, cB, cz, r * r);
                        LowerSphereBothWays(scanners, stocks, interleaving, marks, record, a0, rows, window);
                        EXPECT_LT(0, scanners[1].changedNails);
                    }
                }
            }
        }
    }
}

// Balls one after another over the same rows, each a little further along
// and at another height, one of them again as it was: most nails stand
// under an earlier ball's rim and only some of the later ball's rows lower
// any. The walk lowers, marks and counts as the sphere row writers, ball by
// ball.
TEST(ColumnWalk, SphereRowsOverEarlierBallsLowerAsTheSphereRowWriters)
{
    const float cA = 10.05f, r = 3.0f;
    for (const int divisions : {2, 3, 8})
    {
        for (int t = 0; t < divisions; ++t)
        {
            // The seed also picks the kind of rows: 0 and 1 take random ranges, 2 a whole disc, 3
            // a disc cut at 10.3 and 4 a disc split at a nail. Even seeds run with marks.
            for (unsigned seed = 0; seed < 5; ++seed)
            {
                const bool marks = (seed & 1) == 0;
                SCOPED_TRACE(std::to_string(divisions) + " divisions, division " + std::to_string(t) +
                             ", seed " + std::to_string(seed));
                // Built from the seed, division and count of divisions, so each combination can be
                // repeated without running those before it.
                std::mt19937 random(101u + seed + 7u * unsigned(t) + 31u * unsigned(divisions));
                std::uniform_real_distribution<float> jitter(-0.12f, 0.12f), height(7.4f, 8.8f);
                const FieldInterleaving interleaving(divisions, t);
                std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[2];
                FieldScanner scanners[2];
                // The stocks are made once for all six balls, as later balls have to meet the
                // surface left by earlier ones.
                for (int s = 0; s < 2; ++s)
                {
                    stocks[s] = MakeTableStock(divisions, true);
                    ScatterFlags(*stocks[s], unsigned(t + 5));
                    ClearGroupMarks(*stocks[s], interleaving);
                    scanners[s] = ScannerOf(*stocks[s], false, interleaving);
                    scanners[s].stamp.flagB = true;
                }
                const FieldScanner& sc = scanners[0];
                const std::int32_t a0 = FirstRowAt(sc, cA - r), a1 = LastRowAt(sc, cA + r);
                // Rows over every ball's columns, the same for each: random
                // ranges, or a disc's (one run of rows a column), some cut
                // by a half line.
                std::vector<Row> rows = SphereRows(random, sc, a1 - a0 + 1, 9.6f, 4.0f);
                // Seed 1: one range a row at most; 4: a disc's rows as two
                // ranges meeting at one nail.
                const auto columns = [&](float lo, float hi, std::int32_t(&out)[2])
                {
                    out[0] = CeilToIndex((lo - sc.columnOrigin) * sc.columnInverseSpacing);
                    out[1] = FloorToIndex((hi - sc.columnOrigin) * sc.columnInverseSpacing);
                };
                for (std::size_t i = 0; i < rows.size(); ++i)
                {
                    Row& row = rows[i];
                    // The second range, if there was one, stays in the row but is not used once
                    // the count is 1.
                    if (seed == 1)
                        row.jointRanges = std::min<std::int8_t>(row.jointRanges, 1);
                    if (seed < 2)
                        continue;
                    const float d = RowCoordinate(sc, a0 + std::int32_t(i)) - cA, disc = 2.9f;
                    // Half the disc's chord in this row, or -1 where the row misses the disc. A
                    // row 2.0 from the centre has sqrt(8.41 - 4) = 2.1, so it runs from 7.5 to
                    // 11.7, or to 10.3 with seed 3.
                    const float half = d * d < disc * disc ? std::sqrt(disc * disc - d * d) : -1.0f;
                    const float lo = 9.6f - half, hi = std::min(9.6f + half, seed == 3 ? 10.3f : 99.0f);
                    row.jointRanges = half >= 0.0f && lo <= hi ? 1 : 0;
                    // A nail of the division's near the middle.
                    const std::int32_t k = (96 - sc.columnOffset) / sc.columnStep;
                    const float split = float(sc.columnStep * k + sc.columnOffset) * sc.columnSpacing;
                    // A split is made only strictly inside the range, so neither part is inverted.
                    if (seed == 4 && row.jointRanges == 1 && lo < split && split < hi)
                        row.jointRanges = 2;
                    // Both ranges are filled in any case; jointRanges tells how many of them
                    // count.
                    row.joint[0][0] = lo;
                    row.joint[0][1] = row.jointRanges == 2 ? split : hi;
                    row.joint[1][0] = split;
                    row.joint[1][1] = hi;
                    for (int j = 0; j < row.jointRanges; ++j)
                        columns(row.joint[j][0], row.joint[j][1], row.jointColumns[j]);
                }
                Ardeval::NailWindow window;
                // The window holds all six balls: their centres lie between 8.08 and 11.07, so
                // with a radius of 3 they reach from 5.08 to 14.07, within 5.0 to 14.2.
                window.firstNail = FirstColumnAt(sc, 9.6f - 4.6f);
                window.lastNail = LastColumnAt(sc, 9.6f + 4.6f);
                std::int32_t passing = 0;
                // The centre is a filler, replaced before its first use because ball 0 sets a new
                // record.
                SphereRowRecord record(cA, 0.0f, 0.0f, r * r);
                for (int ball = 0; ball < 6; ++ball)
                {
                    SCOPED_TRACE("ball " + std::to_string(ball));
                    // Ball 2 keeps the record of ball 1. The order in which the arguments draw
                    // their random numbers is not fixed by the language, but the record is built
                    // once and then shared by both ways.
                    if (ball != 2)
                        record =
                            SphereRowRecord(cA + jitter(random), 8.2f + 0.55f * float(ball) + jitter(random),
                                            height(random), r * r);
                    std::int32_t visited[2], changed[2];
                    for (int s = 0; s < 2; ++s)
                    {
                        // The counters run on from ball to ball, so their values are kept to get
                        // this ball's share. The changed flag is cleared, or an earlier ball would
                        // hide a wrong flag.
                        visited[s] = scanners[s].visitedNails;
                        changed[s] = scanners[s].changedNails;
                        scanners[s].changed = false;
                    }
                    LowerSphereBothWays(scanners, stocks, interleaving, marks, record, a0, rows, window);
                    const std::int32_t walkChanged = scanners[1].changedNails - changed[1];
                    const std::int32_t walkVisited = scanners[1].visitedNails - visited[1];
                    // The same ball again finds every nail it holds cut.
                    if (ball == 2)
                    {
                        // Only nails strictly above the ball are lowered, and ball 1 has already
                        // brought them down to it.
                        EXPECT_EQ(0, walkChanged);
                    }
                    // Counts balls that lowered some of their nails but not all, the mix this test
                    // is about.
                    if (ball > 0 && walkChanged > 0 && walkChanged < walkVisited)
                        ++passing;
                }
                // Most later balls lower some nails and pass others.
                EXPECT_LE(2, passing);
            }
        }
    }
}

// A disc's rows as the flat writers lower them, closed at the rim, against
// the walk over the same rows' columns: off the grid's edge, narrowed by a
// window, below and above the stock's tops.
TEST(ColumnWalk, DiscRowsLowerTheNailsMarkAndCountAsTheFlatRowWriters)
{
    // The first disc lies well inside; the second reaches below row zero, since 1.2 - 3.05 is
    // negative, and the third below column zero.
    const float centres[][2] = {{10.05f, 9.93f}, {1.2f, 18.7f}, {19.96f, 0.4f}};
    const float r = 3.05f;
    for (const int divisions : {2, 3, 8, 16})
        for (int t = 0; t < divisions; ++t)
            for (const bool marks : {true, false})
                for (int c = 0; c < 3; ++c)
                    for (const float z : {7.5f, 10.5f, -0.25f})
                    {
                        SCOPED_TRACE(std::to_string(divisions) + " divisions, division " + std::to_string(t) +
                                     (marks ? ", marks" : "") + ", centre " + std::to_string(c) +
                                     ", height " + std::to_string(z));
                        const FieldInterleaving interleaving(divisions, t);
                        std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[2];
                        FieldScanner scanners[2];
                        for (int s = 0; s < 2; ++s)
                        {
                            stocks[s] = MakeTableStock(divisions, true);
                            ScatterFlags(*stocks[s], unsigned(t + 11));
                            ClearGroupMarks(*stocks[s], interleaving);
                            scanners[s] = ScannerOf(*stocks[s], false, interleaving);
                            // The highest disc also gets flagA, which must leave no trace as that
                            // disc lowers no nail.
                            scanners[s].stamp.flagA = z > 10.0f;
                            scanners[s].stamp.flagB = true;
                        }
                        const FieldScanner& sc = scanners[0];
                        const float cx = centres[c][0], cy = centres[c][1];
                        Ardeval::NailWindow window;
                        // Rows are cut to the grid here, because each of them is handed to a
                        // writer below. The nail limits are not cut and may lie beyond the grid.
                        window.firstRow = std::max(FirstRowAt(sc, cx - r, Bounds::Closed), 0);
                        window.lastRow = std::min(LastRowAt(sc, cx + r, Bounds::Closed), sc.rowCount - 1);
                        window.firstNail = FirstColumnAt(sc, cy - r, Bounds::Closed) + (z > 10.0f ? 2 : 0);
                        window.lastNail = LastColumnAt(sc, cy + r, Bounds::Closed) - (z > 10.0f ? 1 : 0);
                        // Sized for the most rows a walk accepts, so the disc must not cover more.
                        std::int32_t columns[qnvSIScanShare::kMaxRows][2];
                        std::int32_t count = 0;
                        for (std::int32_t a = window.firstRow; a <= window.lastRow; ++a)
                        {
                            const float x = RowCoordinate(sc, a);
                            const float d = x - cx;
                            // With closed bounds a rim row may lie a rounding error beyond r. The
                            // max keeps the root from a negative number, and the row shrinks to
                            // the centre line instead of turning into NaN.
                            const float s = std::sqrt(std::max(r * r - d * d, 0.0f));
                            if (marks)
                                WriteFlatRow<false, true, false>(scanners[0], &z, a, x, cy - s, cy + s,
                                                                 window);
                            else
                                WriteFlatRow<false, false, false>(scanners[0], &z, a, x, cy - s, cy + s,
                                                                  window);
                            columns[count][0] =
                                FirstIndexAt((cy - s - sc.columnOrigin) * sc.columnInverseSpacing);
                            // The count moves on with the second end, once both ends of the row
                            // are stored. The columns are left uncut, so the walk itself has to
                            // apply the window and the grid.
                            columns[count++][1] =
                                LastIndexAt((cy + s - sc.columnOrigin) * sc.columnInverseSpacing);
                        }
                        if (marks)
                            EXPECT_TRUE(WalkLevelColumns<true>(scanners[1], window.firstRow, columns, count,
                                                               window, z));
                        else
                            EXPECT_TRUE(WalkLevelColumns<false>(scanners[1], window.firstRow, columns, count,
                                                                window, z));
                        EXPECT_EQ("", Differences(*stocks[1], *stocks[0]));
                        EXPECT_EQ(scanners[0].visitedNails, scanners[1].visitedNails);
                        EXPECT_EQ(scanners[0].changedNails, scanners[1].changedNails);
                        EXPECT_EQ(scanners[0].changed, scanners[1].changed);
                        // Two truth values are compared: nails must change exactly when z is below
                        // 10. The disc at 10.5 passes over the stock, and the one at -0.25 cuts
                        // although its height is below zero.
                        EXPECT_EQ(z<10.0f, scanners[1].changedNails> 0);
                        EXPECT_EQ(GroupMarks(*stocks[0], interleaving), GroupMarks(*stocks[1], interleaving));
                    }
}

// Rows of any column ranges (ragged, inverted, one column, clamped to the
// int32 ends), over nails some of which stand above the height and some
// below, walked against the flat writers row by row over each row's own
// nails: the same nails, marks and counts.
TEST(ColumnWalk, RaggedLevelRowsLowerTheNailsMarkAndCountAsTheFlatNailWriters)
{
    std::mt19937 random(41);
    for (const int divisions : {1, 3, 8})
        for (int t = 0; t < divisions; ++t)
            for (const bool marks : {true, false})
                for (const std::int32_t count : {1, 4, 37, 100})
                {
                    SCOPED_TRACE(std::to_string(divisions) + " divisions, division " + std::to_string(t) +
                                 (marks ? ", marks" : "") + ", " + std::to_string(count) + " rows");
                    const FieldInterleaving interleaving(divisions, t);
                    const float z = 9.0f;
                    std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[2];
                    FieldScanner scanners[2];
                    // Drawn once outside the loop, so that both stocks build the same heights from
                    // it.
                    const unsigned seed = unsigned(random());
                    for (int s = 0; s < 2; ++s)
                    {
                        stocks[s] = MakeTableStock(divisions, true);
                        ScatterFlags(*stocks[s], unsigned(t + 5));
                        // Nails above and below the height, alike in both.
                        std::mt19937 heights(seed);
                        Ardeval::qnvHeightField2d& field = stocks[s]->GetHeightField();
                        // About two in three nails get a height from 8.0 to 10.0 in quarters, the
                        // rest keep theirs. A remainder of 6 gives 9.5, which is lowered, and 4
                        // gives exactly 9.0, which must stay. The cast to int comes before the
                        // subtraction, as an unsigned value would wrap.
                        for (int j = 0; j < field.GetScalingY().count; ++j)
                            for (int i = 0; i < field.GetScalingX().count; ++i)
                                if (heights() % 3 != 0)
                                    field.At(i, j).height = z + float(int(heights() % 9) - 4) * 0.25f;
                        ClearGroupMarks(*stocks[s], interleaving);
                        scanners[s] = ScannerOf(*stocks[s], false, interleaving);
                        scanners[s].stamp.flagA = true;
                    }
                    const FieldScanner& sc = scanners[0];
                    // Chosen so that the last of the count rows is still on the grid.
                    const std::int32_t firstRow = std::int32_t(random() % unsigned(sc.rowCount - count + 1));
                    Ardeval::NailWindow window;
                    window.firstRow = firstRow;
                    window.lastRow = firstRow + count - 1;
                    // The window starts at nail -3 to 2 and ends from two nails before the grid's
                    // last to three after it, so sometimes the window and sometimes the grid is
                    // the tighter limit.
                    window.firstNail = std::int32_t(random() % 6) - 3;
                    window.lastNail = sc.columnCount - 1 - std::int32_t(random() % 6) + 3;
                    std::int32_t columns[qnvSIScanShare::kMaxRows][2];
                    std::int32_t low = INT_MAX, high = INT_MIN;
                    for (std::int32_t i = 0; i < count; ++i)
                    {
                        const std::int32_t a = std::int32_t(random() % 220) - 10;
                        // The length runs from -8 to 51, so about 8 in 60 of these rows are
                        // inverted.
                        const std::int32_t b = a + std::int32_t(random() % 60) - 8;
                        switch (random() % 8)
                        {
                        case 0:
                            // The full int32 range, as clamped columns give it; finding the local
                            // nails must not overflow on it.
                            columns[i][0] = INT_MIN;
                            columns[i][1] = INT_MAX;
                            break;
                        case 1:
                            columns[i][0] = a;
                            columns[i][1] = a;
                            break;
                        case 2:
                            columns[i][0] = a;
                            columns[i][1] = INT_MAX;
                            break;
                        default:
                            columns[i][0] = a;
                            columns[i][1] = b;
                        }
                        // The outer limits over all rows, inverted ones included. They can only be
                        // wider than a single row's own, so they cut no nail from it.
                        low = std::min(low, columns[i][0]);
                        high = std::max(high, columns[i][1]);
                    }
                    // The part common to all rows: outer columns, window and grid. Each row is
                    // then narrowed to its own nails within it.
                    const std::int32_t first = std::max(
                        std::max(FirstLocalAt(low, sc.columnStep, sc.columnOffset), window.firstNail), 0);
                    const std::int32_t last =
                        std::min(std::min(LastLocalAt(high, sc.columnStep, sc.columnOffset), window.lastNail),
                                 sc.columnCount - 1);
                    for (std::int32_t i = 0; i < count; ++i)
                    {
                        const std::int32_t k0 =
                            std::max(FirstLocalAt(columns[i][0], sc.columnStep, sc.columnOffset), first);
                        const std::int32_t k1 =
                            std::min(LastLocalAt(columns[i][1], sc.columnStep, sc.columnOffset), last);
                        // Skips inverted rows and those whose columns fall between the division's,
                        // since the flat writer is given a real range of nails only.
                        if (columns[i][0] > columns[i][1] || k0 > k1)
                            continue;
                        if (marks)
                            WriteFlatNails<false, true, false>(scanners[0], z, firstRow + i, k0, k1);
                        else
                            WriteFlatNails<false, false, false>(scanners[0], z, firstRow + i, k0, k1);
                    }
                    if (marks)
                        EXPECT_TRUE(WalkLevelColumns<true>(scanners[1], firstRow, columns, count, window, z));
                    else
                        EXPECT_TRUE(
                            WalkLevelColumns<false>(scanners[1], firstRow, columns, count, window, z));
                    EXPECT_EQ("", Differences(*stocks[1], *stocks[0]));
                    EXPECT_EQ(scanners[0].visitedNails, scanners[1].visitedNails);
                    EXPECT_EQ(scanners[0].changedNails, scanners[1].changedNails);
                    EXPECT_EQ(scanners[0].changed, scanners[1].changed);
                    EXPECT_EQ(GroupMarks(*stocks[0], interleaving), GroupMarks(*stocks[1], interleaving));
                    if (count >= 37)
                    {
                        // One or four rows may by chance hold nothing to lower, so a cut is
                        // demanded from 37 rows upwards.
                        EXPECT_GT(scanners[1].changedNails, 0);
                    }
                }
}

// A walk takes as many rows as a share holds: more are refused with no
// nail touched; rows without nails for the division (inverted, or between
// its columns) leave the nails, the counts and the marks alone.
TEST(ColumnWalk, RowsBeyondAShareAreRefusedAndRowsWithoutNailsChangeNothing)
{
    const FieldInterleaving interleaving(3, 1);
    auto stock = MakeTableStock(3, true);
    auto untouched = MakeTableStock(3, true);
    ClearGroupMarks(*stock, interleaving);
    FieldScanner sc = ScannerOf(*stock, false, interleaving);
    // One row more than a share holds, the smallest number that has to be refused.
    std::vector<Row> rows(qnvSIScanShare::kMaxRows + 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Row& row = rows[i];
        row = Row{};
        // Field rows 29, 30, 32 and 33 are divisions 2 and 0's; 50 > 49 is inverted.
        row.firstColumn = i % 2 == 0 ? 50 : i % 4 == 1 ? 32 : 29;
        row.lastColumn = i % 2 == 0 ? 49 : row.firstColumn + 1;
        // A height below the floor would lower any nail that was reached by mistake, so a wrong
        // visit shows up in the stock as well as in the counts.
        row.height = -1.0f;
        row.oneHeight = true;
        row.normal[2] = 1.0f;
    }
    // The span covers all rows and is used for both calls, so its limits are right for the shorter
    // set too.
    qnvSIScanShare::Span span;
    for (const Row& row : rows)
        span.Add(row);
    // The refusal must come before any nail is touched, because the same stock goes on to the next
    // call.
    EXPECT_FALSE(WalkColumns<true>(sc, 0, rows.data(), std::int32_t(rows.size()), span, LevelHeights()));
    // Capped at kTableNails, as the rows start at 0 and must lie on the table. True here means
    // that the walk took the rows, not that it lowered a nail.
    EXPECT_TRUE(WalkColumns<true>(sc, 0, rows.data(), std::min(std::int32_t(rows.size()), kTableNails), span,
                                  LevelHeights()));
    // One check covers both calls: neither the refused walk nor the empty one may have left a
    // trace.
    EXPECT_EQ("", Differences(*stock, *untouched));
    EXPECT_EQ(0, sc.visitedNails);
    EXPECT_EQ(0, sc.changedNails);
    EXPECT_FALSE(sc.changed);
    const std::vector<bool> marks = GroupMarks(*stock, interleaving);
    EXPECT_EQ(std::vector<bool>(marks.size(), false), marks);
}
} // namespace column_walk_test
