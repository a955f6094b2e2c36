// The nail loop takes the heights of a shape that says so a block at a time
// ahead of the nails (from the shape's height, or from its 32-bit column
// index where the row allows), a fixed normal once per row, and writes a
// changed nail's words as blocks. A shape whose height is not const goes
// nail by nail and asks its normal per changed nail; all must leave every
// nail, group mark and counter as a plain nail-by-nail lowering written
// here from the writers' contract.
#include "NailLoweringTestSupport.h"

#include "../../src/qnvSINailLowering.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace nail_block_heights_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::MoveStampInfo;
using Ardeval::qnvSurfaceElement;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
// A sloped row: below the bottom at one end, and NaN at one column.
float RowHeight(std::int32_t k, float y)
{
    if (k == 70)
        return std::numeric_limits<float>::quiet_NaN();
    return 1.0f + 0.45f * (y - 4.1f) - 0.001f * float(k);
}

struct BlockShape : GivenNormal
{
    static constexpr bool kBlockHeights = true;
    float Height(std::int32_t k, float y) const { return RowHeight(k, y); }
};

// The same heights and normal through a non-const call: nail by nail, the
// normal asked for each nail that changes.
struct PlainShape : GivenNormal
{
    float Height(std::int32_t k, float y) { return RowHeight(k, y); }
};

// A const height without the shape's word: nail by nail, with its fixed normal.
struct FixedShape : GivenNormal
{
    float Height(std::int32_t k, float y) const { return RowHeight(k, y); }
};

// A height from the column index; the same height without the word.
using IndexShape = IndexRow;
struct PlainIndexShape : IndexShape
{
    static constexpr bool kIndexHeights = false;
};

static_assert(HasBlockHeights<BlockShape>::value && HasFixedNormal<BlockShape>::value, "blocks, fixed normal");
static_assert(!HasBlockHeights<PlainShape>::value && !HasFixedNormal<PlainShape>::value,
              "a height that may change the shape");
static_assert(!HasBlockHeights<FixedShape>::value && HasFixedNormal<FixedShape>::value, "no word, no blocks");
static_assert(!HasBlockHeights<LevelRow>::value && HasFixedNormal<LevelRow>::value,
              "one height per row has its own road");
static_assert(HasIndexHeights<IndexShape>::value && !HasBlockHeights<IndexShape>::value &&
                  !HasIndexHeights<PlainIndexShape>::value && !HasIndexHeights<BlockShape>::value,
              "index heights by the word only");

constexpr float kNormal[3] = {0.3f, -0.2f, 0.9f};

// 201 x 201 nails at 0.1, tops rising along both axes so that some nails
// lie below the row and some above it; flag bytes 0, 1 and 5 in turn.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> Stock(int interleaving)
{
    using P = Ardeval::qnvFieldWorkpiece::Point;
    auto stock = std::make_unique<Ardeval::qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(20, 20, 12)), 0.0f,
                                  Ardeval::qnvFieldWorkpiece::Box(), 0.1f, Ardeval::qnvFieldWorkpiece::Box());
    if (interleaving > 1)
        stock->SetInterleaving(std::uint64_t(interleaving), true);
    ShapeStock(*stock, [](double x, double y) { return 4.0 + 0.2 * x + 0.15 * y; });
    auto& elements = stock->GetHeightField().GetElements();
    const std::uint8_t flags[3] = {0, 1, 5};
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i].vertexData.flag0 = flags[i % 3];
    return stock;
}

// The changed marks of the division's groups, after clearing them all.

// The writers' contract nail by nail: a nail above max(height, 0) takes it,
// the deviation mark, the stamp and flag of the move and the normal (axes
// swapped with the scanner's, z at least 1e-5); report-only rows write only
// the normal; a stamp beyond the last move writes the first changed nail's
// height and deviation and stops there (returns false).
struct Oracle
{
    Oracle(Ardeval::qnvFieldWorkpiece& stock_, const FieldScanner& sc_, bool swapped_)
        : stock(stock_), sc(sc_), swapped(swapped_)
    {
    }

    Ardeval::qnvFieldWorkpiece& stock;
    const FieldScanner& sc;
    bool swapped;
    bool reportOnly = false;
    std::int32_t changed = 0;
    // Each row's nails from its first to its last changed one, as the
    // division's groups count them (column, row when swapped).
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;

    bool Lower(int a, int first, int last, const std::function<float(std::int32_t, float)>& height)
    {
        const MoveStampInfo& m = sc.stamp;
        int firstChanged = -1, lastChanged = -1;
        for (int k = first; k <= last; ++k)
        {
            const std::int32_t i = swapped ? k : a;
            const std::int32_t j = swapped ? sc.step * a + sc.offset : sc.step * k + sc.offset;
            qnvSurfaceElement& e = stock.GetHeightField().At(i, j);
            const float y = float(sc.columnStep * k + sc.columnOffset) * sc.columnSpacing + sc.columnOrigin;
            const float h = height(k, y);
            const float z = h < 0.0f ? 0.0f : h;
            if (!(e.height > z))
                continue;
            if (!reportOnly)
            {
                e.height = z;
                e.vertexData.deviation = -1;
                if (m.move > 1073741822)
                    return false;
                e.vertexData.stamp = m.move < 0 ? m.code - 1 : (m.move + 1) * 4 + m.code - 1;
                e.vertexData.flag0 = m.flagA || (e.vertexData.flag0 != 0 && m.flagB) ? 1 : 0;
                firstChanged = firstChanged < 0 ? k : firstChanged;
                lastChanged = k;
            }
            e.vertexData.normal[0] = swapped ? kNormal[1] : kNormal[0];
            e.vertexData.normal[1] = swapped ? kNormal[0] : kNormal[1];
            e.vertexData.normal[2] = std::max(kNormal[2], 1e-5f);
            ++changed;
        }
        for (int k = firstChanged; k >= 0 && k <= lastChanged; ++k)
            spans.emplace_back(swapped ? k : a, swapped ? a : k);
        return true;
    }
};

template <class Shape> Shape WithNormal(Shape shape)
{
    shape.normal[0] = kNormal[0];
    shape.normal[1] = kNormal[1];
    shape.normal[2] = kNormal[2];
    return shape;
}

// The row variant under test: cut with group marks, cut without, report only.
enum class Road
{
    Marks,
    NoMarks,
    ReportOnly
};
template <bool S, class Shape> void LowerWith(Road road, FieldScanner& sc, int a, int first, int last, Shape shape)
{
    if (road == Road::Marks)
        LowerRow<S, true, false>(sc, a, first, last, shape);
    else if (road == Road::NoMarks)
        LowerRow<S, false, false>(sc, a, first, last, shape);
    else
        LowerRow<S, true, true>(sc, a, first, last, shape);
}
template <class Shape>
void Lower(Road road, FieldScanner& sc, bool swapped, int a, int first, int last, const Shape& shape)
{
    if (swapped)
        LowerWith<true>(road, sc, a, first, last, WithNormal(shape));
    else
        LowerWith<false>(road, sc, a, first, last, WithNormal(shape));
}

// The index shapes of a row, its index column kIndex: indices near zero,
// negative ones, ones at the top of 32 bits, and ones beyond it (nail by nail).
IndexShape IndexRow(const FieldScanner& sc, int variant, int first, int last)
{
    IndexShape s;
    s.columnStep = sc.columnStep;
    s.columnOffset = sc.columnOffset;
    s.step = 0.0631f;
    s.z0 = 2.0f;
    s.k0 = sc.columnStep * first + sc.columnOffset;
    if (variant == 1)
    {
        s.k0 += 140;
        s.z0 = 6.5f;
    }
    else if (variant == 2)
    {
        s.k0 = std::int32_t(std::int64_t(sc.columnStep) * last + sc.columnOffset -
                            std::numeric_limits<std::int32_t>::max());
        s.step = 2.5e-9f;
        s.z0 = 0.0f;
    }
    else if (variant == 3)
    {
        s.k0 = std::numeric_limits<std::int32_t>::min() + 3;
        s.step = 2.5e-9f;
        s.z0 = 1.0f;
    }
    return s;
}
} // namespace

TEST(NailBlockHeights, BlocksLowerTheNailsAsTheNailByNailLoop)
{
    struct Case
    {
        bool swapped;
        int interleaving, division;
    };
    const Case cases[] = {{true, 1, 0}, {false, 1, 0}, {true, 3, 2}, {false, 3, 1}};
    // Empty, one nail, around one and two blocks, and every column.
    const std::pair<int, int> ranges[] = {{5, 4}, {9, 9}, {0, 62}, {1, 64}, {3, 67}, {10, 137}, {0, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "swapped " << c.swapped << ", division " << c.division << " of "
                                        << c.interleaving);
        auto blocks = Stock(c.interleaving), plain = Stock(c.interleaving), fixed = Stock(c.interleaving),
             oracle = Stock(c.interleaving);
        const FieldInterleaving interleaving(c.interleaving, c.division);
        for (auto* stock : {blocks.get(), plain.get(), fixed.get(), oracle.get()})
            ClearGroupMarks(*stock, interleaving);
        FieldScanner sb = ScannerOf(*blocks, c.swapped, interleaving);
        FieldScanner sp = ScannerOf(*plain, c.swapped, interleaving);
        FieldScanner sf = ScannerOf(*fixed, c.swapped, interleaving);
        const FieldScanner so = ScannerOf(*oracle, c.swapped, interleaving);
        Oracle expected(*oracle, so, c.swapped);
        const int columns = sb.columnCount;
        int a = 0;
        for (const auto& range : ranges)
        {
            SCOPED_TRACE(testing::Message() << "nails " << range.first << ".." << range.second);
            const int last = std::min(range.second, columns - 1);
            Lower(Road::Marks, sb, c.swapped, a, range.first, last, BlockShape());
            Lower(Road::Marks, sp, c.swapped, a, range.first, last, PlainShape());
            Lower(Road::Marks, sf, c.swapped, a, range.first, last, FixedShape());
            expected.Lower(a, range.first, last, RowHeight);
            EXPECT_TRUE(SameNails(*blocks, *plain));
            EXPECT_TRUE(SameNails(*fixed, *plain));
            EXPECT_TRUE(SameNails(*oracle, *plain));
            EXPECT_EQ(sp.changedNails, sf.changedNails);
            EXPECT_EQ(sp.visitedNails, sb.visitedNails);
            EXPECT_EQ(sp.changedNails, sb.changedNails);
            EXPECT_EQ(expected.changed, sb.changedNails);
            a += 5;
        }
        // Some nails changed and some did not.
        EXPECT_GT(sb.changedNails, 50);
        EXPECT_LT(sb.changedNails, sb.visitedNails);
        EXPECT_TRUE(sb.changed && sp.changed && sf.changed);
        // The seeking road marks the groups the nail-by-nail one does, and
        // every group that holds a changed nail is among them.
        const std::vector<bool> marks = GroupMarks(*blocks, interleaving);
        EXPECT_EQ(GroupMarks(*plain, interleaving), marks);
        EXPECT_EQ(GroupMarks(*fixed, interleaving), marks);
        auto& groups = oracle->GetNailGroups(interleaving);
        for (const auto& [i, r] : expected.spans)
            groups.MarkGroupChanged(i, r);
        EXPECT_EQ(GroupMarks(*oracle, interleaving), marks);
    }
}

TEST(NailBlockHeights, IndexHeightsLowerTheNailsAsTheirInt64Form)
{
    struct Case
    {
        bool swapped;
        int interleaving, division;
    };
    const Case cases[] = {{true, 1, 0}, {false, 1, 0}, {true, 3, 1}, {false, 3, 2}};
    const std::pair<int, int> ranges[] = {{5, 4}, {9, 9}, {0, 127}, {1, 128}, {3, 140}, {0, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "swapped " << c.swapped << ", division " << c.division << " of "
                                        << c.interleaving);
        for (int variant = 0; variant < 4; ++variant)
        {
            SCOPED_TRACE(testing::Message() << "index variant " << variant);
            auto blocks = Stock(c.interleaving), plain = Stock(c.interleaving), oracle = Stock(c.interleaving);
            const FieldInterleaving interleaving(c.interleaving, c.division);
            FieldScanner sb = ScannerOf(*blocks, c.swapped, interleaving);
            FieldScanner sp = ScannerOf(*plain, c.swapped, interleaving);
            const FieldScanner so = ScannerOf(*oracle, c.swapped, interleaving);
            Oracle expected(*oracle, so, c.swapped);
            int a = 1;
            for (const auto& range : ranges)
            {
                SCOPED_TRACE(testing::Message() << "nails " << range.first << ".." << range.second);
                const int last = std::min(range.second, sb.columnCount - 1);
                const IndexShape shape = IndexRow(sb, variant, range.first, last);
                Lower(Road::Marks, sb, c.swapped, a, range.first, last, shape);
                PlainIndexShape same;
                static_cast<IndexShape&>(same) = shape;
                Lower(Road::Marks, sp, c.swapped, a, range.first, last, same);
                expected.Lower(a, range.first, last,
                               [&](std::int32_t k, float)
                               {
                                   const std::int64_t index =
                                       std::int64_t(shape.columnStep) * k + shape.columnOffset - shape.k0;
                                   return shape.z0 + float(index) * shape.step;
                               });
                EXPECT_TRUE(SameNails(*blocks, *plain));
                EXPECT_TRUE(SameNails(*oracle, *blocks));
                EXPECT_EQ(sp.visitedNails, sb.visitedNails);
                EXPECT_EQ(sp.changedNails, sb.changedNails);
                EXPECT_EQ(expected.changed, sb.changedNails);
                a += 7;
            }
            EXPECT_GT(sb.changedNails, 10);
            EXPECT_LT(sb.changedNails, sb.visitedNails);
        }
    }
}

TEST(NailBlockHeights, ChangedNailsTakeTheStampAndFlagOfTheirMove)
{
    struct Case
    {
        std::int32_t move, code;
        bool flagA, flagB;
    };
    // Flags set, cleared and copied; no move; the last move.
    const Case cases[] = {{6, 2, true, false},  {6, 2, false, true}, {6, 2, false, false}, {6, 2, true, true},
                          {-1, 3, false, true}, {-1, 4, true, false}, {1073741822, 1, false, true}};
    const Road roads[] = {Road::Marks, Road::NoMarks, Road::ReportOnly};
    for (const Case& c : cases)
    {
        for (const Road road : roads)
        {
            for (const bool swapped : {true, false})
            {
                SCOPED_TRACE(testing::Message() << "move " << c.move << ", code " << c.code << ", flags "
                                                << c.flagA << c.flagB << ", road " << int(road) << ", swapped "
                                                << swapped);
                std::vector<std::unique_ptr<Ardeval::qnvFieldWorkpiece>> s;
                std::vector<FieldScanner> sc;
                for (int k = 0; k < 5; ++k)
                {
                    s.push_back(Stock(1));
                    sc.push_back(ScannerOf(*s.back(), swapped));
                    sc.back().stamp = MoveStampInfo{c.move, c.code, c.flagA, c.flagB};
                }
                Oracle expected(*s[4], sc[4], swapped);
                expected.reportOnly = road == Road::ReportOnly;
                for (int a = 0; a < 60; a += 6)
                {
                    const IndexShape index = IndexRow(sc[0], 0, 20, 180);
                    LevelRow level;
                    level.z = 5.5f;
                    Lower(road, sc[0], swapped, a, 20, 180, BlockShape());
                    Lower(road, sc[1], swapped, a, 20, 180, PlainShape());
                    Lower(road, sc[2], swapped, a, 20, 180, level);
                    Lower(road, sc[3], swapped, a, 20, 180, index);
                    expected.Lower(a, 20, 180, RowHeight);
                }
                EXPECT_TRUE(SameNails(*s[0], *s[4]));
                EXPECT_TRUE(SameNails(*s[1], *s[4]));
                EXPECT_EQ(expected.changed, sc[0].changedNails);
                EXPECT_EQ(expected.changed, sc[1].changedNails);
                EXPECT_GT(expected.changed, 100);
                // The level and index rows through the oracle of their heights.
                auto levelOracle = Stock(1), indexOracle = Stock(1);
                FieldScanner sl = ScannerOf(*levelOracle, swapped), si = ScannerOf(*indexOracle, swapped);
                sl.stamp = si.stamp = sc[0].stamp;
                Oracle levelExpected(*levelOracle, sl, swapped), indexExpected(*indexOracle, si, swapped);
                levelExpected.reportOnly = indexExpected.reportOnly = expected.reportOnly;
                for (int a = 0; a < 60; a += 6)
                {
                    const IndexShape index = IndexRow(si, 0, 20, 180);
                    levelExpected.Lower(a, 20, 180, [](std::int32_t, float) { return 5.5f; });
                    indexExpected.Lower(a, 20, 180, [&](std::int32_t k, float y) { return index.Height(k, y); });
                }
                EXPECT_TRUE(SameNails(*s[2], *levelOracle));
                EXPECT_TRUE(SameNails(*s[3], *indexOracle));
                EXPECT_EQ(levelExpected.changed, sc[2].changedNails);
                EXPECT_EQ(indexExpected.changed, sc[3].changedNails);
            }
        }
    }
}

TEST(NailBlockHeights, AStampBeyondTheLastMoveThrowsAtTheFirstChangedNail)
{
    for (const bool swapped : {true, false})
    {
        for (int shape = 0; shape < 4; ++shape)
        {
            SCOPED_TRACE(testing::Message() << "swapped " << swapped << ", shape " << shape);
            auto cut = Stock(1), oracle = Stock(1);
            FieldScanner sc = ScannerOf(*cut, swapped);
            FieldScanner so = ScannerOf(*oracle, swapped);
            sc.stamp.move = so.stamp.move = 1073741823;
            Oracle expected(*oracle, so, swapped);
            const IndexShape index = IndexRow(sc, 0, 20, 180);
            LevelRow level;
            level.z = 5.5f;
            const std::function<float(std::int32_t, float)> heights[] = {
                RowHeight, RowHeight, [](std::int32_t, float) { return 5.5f; },
                [&](std::int32_t k, float y) { return index.Height(k, y); }};
            std::wstring message;
            try
            {
                if (shape == 0)
                    Lower(Road::Marks, sc, swapped, 30, 20, 180, BlockShape());
                else if (shape == 1)
                    Lower(Road::Marks, sc, swapped, 30, 20, 180, PlainShape());
                else if (shape == 2)
                    Lower(Road::Marks, sc, swapped, 30, 20, 180, level);
                else
                    Lower(Road::Marks, sc, swapped, 30, 20, 180, index);
            }
            catch (const misc::qnException& x)
            {
                message = x.GetMessage();
            }
            EXPECT_EQ(std::wstring(L"Cannot handle more than 1073741822 moves!"), message);
            EXPECT_FALSE(expected.Lower(30, 20, 180, heights[shape]));
            EXPECT_TRUE(SameNails(*cut, *oracle));
            EXPECT_TRUE(sc.changed);
            EXPECT_EQ(0, sc.changedNails);
            EXPECT_EQ(0, sc.visitedNails);
        }
    }
}
} // namespace nail_block_heights_test
