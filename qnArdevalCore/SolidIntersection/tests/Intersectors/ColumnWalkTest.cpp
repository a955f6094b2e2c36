// The column by column walk of an axis scan's rows: against a nail-by-nail
// lowering written from the writers' contract and against the row by row
// nail loop, every nail's bytes, the changed flag, both counters and the
// division's group marks are the same, for level and stepped rows, every
// division of an interleaving, with and without marks, and every pair of
// move flags over nails whose flag is set or clear.
#include "ThreeAxisCutSupport.h"

#include "../../src/qnvSIColumnWalk.h"

#include <gtest/gtest.h>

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
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
// One scanner row as the scans gather it.
struct TestRow
{
    std::int32_t firstColumn;
    std::int32_t lastColumn;
    bool oneHeight;
    float height;
    float base;
    std::int32_t column;
    float normal[3];
};

// A row of the stepped walk as the nail loop lowers it.
struct SteppedRow : GivenNormal
{
    static constexpr bool kIndexHeights = true;
    float z0;
    std::int32_t k0;
    float step;
    std::int32_t columnStep;
    std::int32_t columnOffset;

    float Height(std::int32_t k, float) const
    {
        return z0 + float(std::int64_t(columnStep) * k + columnOffset - k0) * step;
    }
};

struct SteppedHeights
{
    float step;
    std::int32_t columnStep;
    std::int32_t columnOffset;

    std::int64_t Column(std::int32_t k) const { return std::int64_t(columnStep) * k + columnOffset; }
    float At(const ColumnWalkRow& row, std::int64_t column) const
    {
        return std::max(row.base + float(column - row.column) * step, Ardeval::qnvHeightField2d::kBottom);
    }
};

// Rows a0.. over the table: columns inside, across the grid's ends and
// beyond them, some empty; heights about the stock's tops; normals with z
// below the floor now and then.
std::vector<TestRow> RandomRows(std::mt19937& random, std::int32_t count, bool level, float step)
{
    std::uniform_int_distribution<std::int32_t> start(-30, kTableNails + 10), length(-4, 80), pick(0, 9);
    std::uniform_real_distribution<float> top(-0.5f, 12.0f), unit(-1.0f, 1.0f);
    std::vector<TestRow> rows;
    // A level move's rows mostly share their columns.
    const std::int32_t shared0 = start(random), shared1 = shared0 + length(random);
    for (std::int32_t i = 0; i < count; ++i)
    {
        TestRow row;
        const bool same = level && pick(random) < 7;
        row.firstColumn = same ? shared0 : start(random);
        row.lastColumn = same ? shared1 : row.firstColumn + length(random);
        row.oneHeight = level && (step == 0.0f || pick(random) < 3);
        row.height = pick(random) == 0 ? 0.0f : top(random);
        row.base = row.height;
        row.column = row.firstColumn + (pick(random) == 0 ? 17 : 0);
        row.normal[0] = unit(random);
        row.normal[1] = unit(random);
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
    std::int32_t visited = 0;
    std::int32_t changed = 0;
    std::vector<bool> marks;
};
Expected LowerByContract(Ardeval::qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                         const FieldScanner& sc, std::int32_t a0, const std::vector<TestRow>& rows, bool level,
                         float step, bool marks)
{
    auto& groups = stock.GetNailGroups(interleaving);
    const Ardeval::qnvNailGroupLayout& layout = groups.GetLayout();
    Expected out;
    out.marks.assign(groups.GetGroupCount(), false);
    const Ardeval::MoveStampInfo& m = sc.stamp;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const TestRow& row = rows[i];
        const std::int32_t a = a0 + std::int32_t(i);
        std::int32_t firstChanged = -1, lastChanged = -1;
        for (std::int32_t k = 0; k < sc.columnCount; ++k)
        {
            const std::int64_t field = std::int64_t(sc.columnStep) * k + sc.columnOffset;
            if (field < row.firstColumn || field > row.lastColumn)
                continue;
            ++out.visited;
            qnvSurfaceElement& e = stock.GetHeightField().At(a, sc.step * k + sc.offset);
            const float h = level ? row.height : row.base + float(field - row.column) * step;
            const float z = h < 0.0f ? 0.0f : h;
            if (!(e.height > z))
                continue;
            ++out.changed;
            e.height = z;
            e.vertexData.deviation = -1;
            e.vertexData.stamp = (m.move + 1) * 4 + m.code - 1;
            e.vertexData.flag0 = m.flagA || (e.vertexData.flag0 != 0 && m.flagB) ? 1 : 0;
            e.vertexData.normal[0] = row.normal[0];
            e.vertexData.normal[1] = row.normal[1];
            e.vertexData.normal[2] = std::max(row.normal[2], 1e-5f);
            firstChanged = firstChanged < 0 ? k : firstChanged;
            lastChanged = k;
        }
        for (std::int32_t k = firstChanged; marks && k >= 0 && k <= lastChanged; ++k)
            out.marks[std::size_t(a / layout.groupWidth) +
                      std::size_t(k / layout.groupHeight) * std::size_t(layout.groupsPerRow)] = true;
    }
    return out;
}

// The rows through the nail loop, one after another.
template <bool B>
void LowerRowByRow(FieldScanner& sc, std::int32_t a0, const std::vector<TestRow>& rows, bool level, float step)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const TestRow& row = rows[i];
        const std::int32_t a = a0 + std::int32_t(i);
        const std::int32_t k0 = std::max(FirstLocalAt(row.firstColumn, sc.columnStep, sc.columnOffset), 0);
        const std::int32_t k1 =
            std::min(LastLocalAt(row.lastColumn, sc.columnStep, sc.columnOffset), sc.columnCount - 1);
        if (level)
        {
            LevelRow shape{{{row.normal[0], row.normal[1], row.normal[2]}}, row.height};
            LowerRow<false, B, false>(sc, a, k0, k1, shape);
        }
        else
        {
            SteppedRow shape{{{row.normal[0], row.normal[1], row.normal[2]}},
                             row.base,
                             row.column,
                             step,
                             sc.columnStep,
                             sc.columnOffset};
            LowerRow<false, B, false>(sc, a, k0, k1, shape);
        }
    }
}

template <bool B>
void Walk(FieldScanner& sc, std::int32_t a0, const std::vector<TestRow>& rows, bool level, float step)
{
    qnvSIColumnWalk walk(sc, a0);
    for (const TestRow& row : rows)
        ASSERT_TRUE(walk.Add(sc, row.firstColumn, row.lastColumn, row.oneHeight, row.height, row.base, row.column,
                             row.normal));
    if (level)
    {
        ASSERT_TRUE(walk.AllLevel());
    }
    if (level && walk.AllLevel())
        walk.Walk<B>(sc, LevelColumnHeights());
    else
        walk.Walk<B>(sc, SteppedHeights{step, sc.columnStep, sc.columnOffset});
}

// Every nail's flag set or clear at random, the same on each stock.
void ScatterFlags(Ardeval::qnvFieldWorkpiece& stock, unsigned seed)
{
    std::mt19937 random(seed);
    Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    for (int j = 0; j < field.GetScalingY().count; ++j)
        for (int i = 0; i < field.GetScalingX().count; ++i)
            field.At(i, j).vertexData.flag0 = std::uint8_t(random() & 1u);
}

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
            if (std::memcmp(&x.height, &y.height, sizeof x.height) == 0 &&
                std::memcmp(&x.vertexData, &y.vertexData, sizeof x.vertexData) == 0)
                continue;
            if (++count == 1)
                first = " first (" + std::to_string(i) + "," + std::to_string(j) + ")";
        }
    return count == 0 ? std::string() : std::to_string(count) + " nails differ" + first;
}

std::vector<bool> GroupMarks(Ardeval::qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving)
{
    auto& groups = stock.GetNailGroups(interleaving);
    const std::int32_t perRow = groups.GetLayout().groupsPerRow;
    std::vector<bool> marks;
    for (std::size_t g = 0; g < groups.GetGroupCount(); ++g)
        marks.push_back(groups.IsGroupChanged(std::int32_t(g % perRow), std::int32_t(g / perRow)));
    return marks;
}
void ClearGroupMarks(Ardeval::qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving)
{
    auto& groups = stock.GetNailGroups(interleaving);
    const std::int32_t perRow = groups.GetLayout().groupsPerRow;
    for (std::size_t g = 0; g < groups.GetGroupCount(); ++g)
        groups.GetCurrentGroup(std::int32_t(g % perRow), std::int32_t(g / perRow));
}

struct Case
{
    int divisions;
    bool level;
    float step;
    bool marks;
};
const Case kCases[] = {
    {1, true, 0.0f, true},    {2, true, 0.0f, true},     {3, true, 0.0f, false},    {8, true, 0.0f, true},
    {2, false, 0.013f, true}, {3, false, -0.021f, true}, {8, false, 0.007f, false}, {8, false, 0.0f, true},
    {3, true, 0.0f, true},
};
} // namespace

TEST(ColumnWalk, WalkedRowsLowerTheNailsMarkAndCountAsTheRowByRowLoop)
{
    std::mt19937 random(20270101u);
    for (const Case& c : kCases)
    {
        for (int t = 0; t < c.divisions; ++t)
        {
            for (int flags = 0; flags < 4; ++flags)
            {
                const std::string name = std::to_string(c.divisions) + " divisions, division " +
                                         std::to_string(t) + (c.level ? ", level" : ", stepped") +
                                         (c.marks ? ", marks" : "") + ", flags " + std::to_string(flags);
                SCOPED_TRACE(name);
                const FieldInterleaving interleaving(c.divisions, t);
                std::uniform_int_distribution<std::int32_t> first(0, 60), count(1, 140);
                const std::int32_t a0 = first(random);
                const std::vector<TestRow> rows =
                    RandomRows(random, std::min(count(random), kTableNails - a0), c.level, c.step);
                std::unique_ptr<Ardeval::qnvFieldWorkpiece> stocks[3];
                FieldScanner scanners[3];
                for (int s = 0; s < 3; ++s)
                {
                    stocks[s] = MakeTableStock(c.divisions, true);
                    ScatterFlags(*stocks[s], unsigned(flags + 7));
                    ClearGroupMarks(*stocks[s], interleaving);
                    scanners[s] = ScannerOf(*stocks[s], false, interleaving);
                    scanners[s].stamp.flagA = (flags & 1) != 0;
                    scanners[s].stamp.flagB = (flags & 2) != 0;
                }
                const Expected expected = LowerByContract(*stocks[0], interleaving, scanners[0], a0, rows, c.level,
                                                          c.step, c.marks);
                if (c.marks)
                {
                    LowerRowByRow<true>(scanners[1], a0, rows, c.level, c.step);
                    Walk<true>(scanners[2], a0, rows, c.level, c.step);
                }
                else
                {
                    LowerRowByRow<false>(scanners[1], a0, rows, c.level, c.step);
                    Walk<false>(scanners[2], a0, rows, c.level, c.step);
                }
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
                if (c.marks)
                    EXPECT_EQ(expected.marks, walked);
                else
                    EXPECT_EQ(std::vector<bool>(walked.size(), false), walked);
            }
        }
    }
}

// A walk holds as many rows as a share; rows beyond are refused, and rows
// without nails leave the nails, the counts and the marks alone.
TEST(ColumnWalk, RowsBeyondTheLimitAreRefusedAndEmptyRowsChangeNothing)
{
    const FieldInterleaving interleaving(3, 1);
    auto stock = MakeTableStock(3, true);
    auto untouched = MakeTableStock(3, true);
    ClearGroupMarks(*stock, interleaving);
    FieldScanner sc = ScannerOf(*stock, false, interleaving);
    qnvSIColumnWalk walk(sc, 0);
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    for (std::int32_t i = 0; i < qnvSIColumnWalk::kMaxRows; ++i)
        ASSERT_TRUE(walk.Add(sc, 50, 49 - i % 3, true, -1.0f, -1.0f, 0, normal));
    EXPECT_FALSE(walk.Add(sc, 0, 100, true, -1.0f, -1.0f, 0, normal));
    EXPECT_EQ(qnvSIColumnWalk::kMaxRows, walk.Count());
    walk.Walk<true>(sc, LevelColumnHeights());
    EXPECT_EQ("", Differences(*stock, *untouched));
    EXPECT_EQ(0, sc.visitedNails);
    EXPECT_EQ(0, sc.changedNails);
    EXPECT_FALSE(sc.changed);
    const std::vector<bool> marks = GroupMarks(*stock, interleaving);
    EXPECT_EQ(std::vector<bool>(marks.size(), false), marks);
}
} // namespace column_walk_test
