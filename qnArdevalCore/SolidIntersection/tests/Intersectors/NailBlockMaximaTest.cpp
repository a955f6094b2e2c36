// Rows along X skip the blocks of 32 nails whose kept maximum is at or
// below the lowest height the row's shape gives there. Skipping must leave
// every nail field, counter, group mark and report as the plain loop does,
// also after heights were raised between runs (a stale maximum would keep
// a raised nail); the height field hands out a new serial on any access
// that may raise once bounds were taken.
#include "NailLoweringTestSupport.h"

#include "../../src/qnvSIColumnWalk.h"
#include "../../src/qnvSINailLowering.h"
#include "SolidIntersection/Intersectors/qnvSICylinderRowWriters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace nail_block_maxima_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::NailBlockMaxima;
using Ardeval::qnvHeightField2d;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvVertexData;
using sioracle::ToolShape;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
// One division of an interleaving, and the seed of its random stock.
struct DivisionCase
{
    int interleaving, division;
    unsigned seed;
};

// A sloped row of the kind whose heights are taken a block at a time.
struct SlopedRow : GivenNormal
{
    static constexpr bool kBlockHeights = true;
    static constexpr bool kPlanar = true;
    float z0, slope;
    float Height(std::int32_t, float y) const { return z0 + slope * y; }
};

static_assert(HasPlanarHeights<SlopedRow>::value && HasPlanarHeights<IndexRow>::value, "both block roads");

// 201 x 201 nails at 0.1: plateaus at the levels the rows cut to, so that
// blocks end at or below a row's height, and rough ground between; flag
// bytes 0, 1 and 5.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> Stock(int interleaving, unsigned seed)
{
    auto stock = MakeTableStock(interleaving);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> rough(3.0f, 8.0f);
    qnvHeightField2d& field = stock->GetHeightField();
    for (int j = 0; j < field.GetCountY(); ++j)
    {
        for (int i = 0; i < field.GetCountX(); ++i)
        {
            qnvSurfaceElement& e = field.At(i, j);
            const int band = (i / 37 + j / 23) % 4;
            e.height = band == 0 ? 5.0f : band == 1 ? 4.0f : rough(random);
            e.vertexData = qnvVertexData();
            e.vertexData.flag0 = std::uint8_t(std::uint32_t(i + j) % 3 == 0 ? 0 : (i + j) % 3 == 1 ? 1 : 5);
        }
    }
    stock->MarkAllNailsChanged();
    return stock;
}

// Raises the heights of a rectangle of nails through the field's own access.
void Raise(Ardeval::qnvFieldWorkpiece& stock, int i0, int j0, int size, float to)
{
    qnvHeightField2d& field = stock.GetHeightField();
    for (int j = j0; j < std::min(j0 + size, field.GetCountY()); ++j)
        for (int i = i0; i < std::min(i0 + size, field.GetCountX()); ++i)
            field.At(i, j).height = std::max(field.GetHeight(i, j), to);
}

// One random row of either block road or one height, on road 0 (marks), 1
// (no marks) or 2 (report only), through both scanners.
struct RowMaker
{
    std::mt19937 random;

    template <bool B, bool C, class Shape>
    static void Both(FieldScanner& a, FieldScanner& b, std::int32_t row, std::int32_t k0, std::int32_t k1,
                     const Shape& shape)
    {
        Shape s = shape, t = shape;
        LowerRow<true, B, C>(a, row, k0, k1, s);
        LowerRow<true, B, C>(b, row, k0, k1, t);
    }
    template <class Shape>
    static void OnRoad(int road, FieldScanner& a, FieldScanner& b, std::int32_t row, std::int32_t k0,
                       std::int32_t k1, const Shape& shape)
    {
        if (road == 0)
            Both<true, false>(a, b, row, k0, k1, shape);
        else if (road == 1)
            Both<false, false>(a, b, row, k0, k1, shape);
        else
            Both<true, true>(a, b, row, k0, k1, shape);
    }

    void Row(FieldScanner& a, FieldScanner& b, bool reportOnlyToo)
    {
        const int road = std::uniform_int_distribution<int>(0, reportOnlyToo ? 2 : 1)(random);
        const std::int32_t row = std::uniform_int_distribution<std::int32_t>(0, a.rowCount - 1)(random);
        const int span = std::uniform_int_distribution<int>(0, 3)(random);
        std::int32_t k0 = 0, k1 = a.columnCount - 1;
        if (span == 1)
        {
            k0 = std::uniform_int_distribution<std::int32_t>(0, a.columnCount - 1)(random);
            k1 = std::min(a.columnCount - 1, k0 + std::uniform_int_distribution<std::int32_t>(0, 40)(random));
        }
        else if (span == 2)
        {
            k0 = std::uniform_int_distribution<std::int32_t>(0, 60)(random);
            k1 = std::uniform_int_distribution<std::int32_t>(k0, a.columnCount - 1)(random);
        }
        const float levels[] = {5.0f, 4.0f, 5.0f, 6.5f, -1.0f, 4.0f};
        const float z = levels[std::uniform_int_distribution<int>(0, 5)(random)];
        a.stamp.move = b.stamp.move = std::uniform_int_distribution<std::int32_t>(-1, 500)(random);
        a.stamp.flagA = b.stamp.flagA = (random() & 1u) != 0;
        a.stamp.flagB = b.stamp.flagB = (random() & 2u) != 0;
        const float n[3] = {0.25f, -0.5f, 0.8f};
        const int kind = std::uniform_int_distribution<int>(0, 3)(random);
        if (kind <= 1)
        {
            LevelRow level{{{n[0], n[1], n[2]}}, z};
            OnRoad(road, a, b, row, k0, k1, level);
        }
        else if (kind == 2)
        {
            // Level, rising or falling along the row, through the row's height.
            const float slopes[] = {0.0f, 0.002f, -0.002f, 0.3f, -0.05f};
            const float slope = slopes[std::uniform_int_distribution<int>(0, 4)(random)];
            SlopedRow sloped{{{n[0], n[1], n[2]}}, z - slope * 10.0f, slope};
            OnRoad(road, a, b, row, k0, k1, sloped);
        }
        else
        {
            const float steps[] = {0.0f, 1e-4f, -1e-4f, 0.01f};
            IndexRow index{{{n[0], n[1], n[2]}},
                           z,
                           std::uniform_int_distribution<std::int32_t>(-50, 250)(random),
                           steps[std::uniform_int_distribution<int>(0, 3)(random)],
                           a.columnStep,
                           a.columnOffset};
            OnRoad(road, a, b, row, k0, k1, index);
        }
    }
};

void ExpectSame(Ardeval::qnvFieldWorkpiece& skipping, Ardeval::qnvFieldWorkpiece& plain,
                const FieldScanner& a, const FieldScanner& b, const FieldInterleaving& interleaving)
{
    EXPECT_TRUE(SameNails(skipping, plain));
    EXPECT_EQ(a.changedNails, b.changedNails);
    EXPECT_EQ(a.visitedNails, b.visitedNails);
    EXPECT_EQ(a.changed, b.changed);
    EXPECT_EQ(GroupMarks(skipping, interleaving), GroupMarks(plain, interleaving));
}

// How many kept maxima bound their blocks below the row's highest nail:
// blocks the rows can skip.
int TightBlocks(const NailBlockMaxima& maxima, const qnvHeightField2d& field)
{
    int tight = 0;
    for (std::size_t t = 0; t < maxima.tops.size(); ++t)
        tight += maxima.tops[t] < 8.0f &&
                         maxima.serials[t / std::size_t(maxima.rowStride)] == field.GetHeightSerial()
                     ? 1
                     : 0;
    return tight;
}
} // namespace

TEST(NailBlockMaxima, HeightSerialChangesOnlyWhereBoundsWereTaken)
{
    qnvHeightField2d field;
    field.Init({4, 1.0f, 3.0f, 0.0f}, {3, 1.0f, 2.0f, 0.0f}, 0.0f);
    const std::uint64_t s0 = field.GetHeightSerial();
    EXPECT_NE(0u, s0);
    // Nobody holds bounds: a mutable access keeps the serial.
    field.At(1, 1).height = 2.0f;
    EXPECT_EQ(s0, field.GetHeightSerial());
    EXPECT_EQ(s0, field.TakeHeightBounds());
    EXPECT_EQ(s0, field.TakeHeightBounds());
    const qnvHeightField2d& constant = field;
    EXPECT_EQ(2.0f, constant.At(1, 1).height);
    EXPECT_EQ(s0, field.GetHeightSerial());
    // Either mutable access renews it once, then it stays until taken again.
    field.At(0, 0);
    const std::uint64_t s1 = field.GetHeightSerial();
    EXPECT_NE(s0, s1);
    field.GetElements();
    EXPECT_EQ(s1, field.GetHeightSerial());
    EXPECT_EQ(s1, field.TakeHeightBounds());
    field.GetElements();
    const std::uint64_t s2 = field.GetHeightSerial();
    EXPECT_NE(s1, s2);
    // Copies, moves and a new layout never share a serial with bounds taken before.
    EXPECT_EQ(s2, field.TakeHeightBounds());
    qnvHeightField2d copy(field);
    EXPECT_NE(s2, copy.GetHeightSerial());
    EXPECT_EQ(2.0f, copy.GetHeight(1, 1));
    field = copy;
    EXPECT_NE(s2, field.GetHeightSerial());
    EXPECT_NE(copy.GetHeightSerial(), field.GetHeightSerial());
    const std::uint64_t s3 = field.TakeHeightBounds();
    qnvHeightField2d moved(std::move(field));
    EXPECT_NE(s3, moved.GetHeightSerial());
    EXPECT_NE(s3, field.GetHeightSerial());
    EXPECT_EQ(2.0f, moved.GetHeight(1, 1));
    const std::uint64_t s4 = moved.TakeHeightBounds();
    moved.Init({2, 1.0f, 0.0f, 1.0f}, {2, 1.0f, 0.0f, 1.0f}, 0.0f);
    EXPECT_NE(s4, moved.GetHeightSerial());
}

namespace
{
// What a row must hold when it is taken under a serial new to it: no bound
// on any block, no part gathered.
void ExpectUnbounded(const NailBlockMaxima& maxima, std::int32_t a)
{
    SCOPED_TRACE(testing::Message() << "row " << a);
    const std::size_t from = std::size_t(a) * std::size_t(maxima.rowStride);
    for (std::size_t k = from; k < from + std::size_t(maxima.rowStride); ++k)
    {
        ASSERT_EQ(std::numeric_limits<float>::infinity(), maxima.tops[k]) << "block " << k - from;
        ASSERT_EQ(0u, maxima.parts[k].nails) << "block " << k - from;
        ASSERT_EQ(0.0f, maxima.parts[k].highest) << "block " << k - from;
    }
}

// Writes a mark of its own into every block of row a.
void Scribble(NailBlockMaxima& maxima, std::int32_t a, float mark)
{
    float* const top = maxima.Row(a);
    NailBlockMaxima::Parts* const part = maxima.parts.data() + std::ptrdiff_t(a) * maxima.rowStride;
    for (std::int32_t k = 0; k < maxima.rowStride; ++k)
    {
        top[k] = mark + float(k);
        part[k] = {0x5a5au + std::uint32_t(k), mark};
    }
}
} // namespace

TEST(NailBlockMaxima, ARowTakenUnderANewSerialStartsWithoutBoundsOrParts)
{
    qnvHeightField2d field;
    field.Init({600, 0.1f, 0.0f, 0.0f}, {40, 0.1f, 0.0f, 0.0f}, 0.0f);
    NailBlockMaxima maxima;
    // Two layouts, the second over the first's written memory (one and two
    // cache lines a row).
    const std::int32_t layouts[2][2] = {{7, 100}, {5, 600}};
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(testing::Message() << layout[0] << " x " << layout[1]);
        maxima.Fit(layout[0], layout[1]);
        const std::int32_t rows = maxima.rows;
        ASSERT_EQ(layout[0], rows);
        ASSERT_EQ(0, maxima.rowStride % 16);
        for (std::int32_t a = 0; a < rows; ++a)
        {
            ExpectUnbounded(maxima, a);
            EXPECT_EQ(0u, maxima.serials[std::size_t(a)]);
        }
        // Rows taken one at a time keep what was written under their serial.
        maxima.CurrentRow(1, field);
        Scribble(maxima, 1, 1.0f);
        maxima.CurrentRow(4, field);
        Scribble(maxima, 4, 4.0f);
        EXPECT_EQ(1.0f, maxima.CurrentRow(1, field)[0]);
        maxima.CurrentRow(2, field);
        ExpectUnbounded(maxima, 2);
        // Taken across: the rows written keep theirs, the others start unbounded.
        maxima.CurrentRows(field);
        for (std::int32_t a = 0; a < rows; ++a)
        {
            if (a == 1 || a == 4)
                EXPECT_EQ(float(a) + 3.0f, maxima.Row(a)[3]);
            else
                ExpectUnbounded(maxima, a);
            Scribble(maxima, a, 10.0f * float(a + 1));
        }
        // A raise renews the serial: a row taken alone starts over, the
        // others only when taken.
        field.GetElements();
        maxima.CurrentRow(3, field);
        ExpectUnbounded(maxima, 3);
        EXPECT_EQ(10.0f, maxima.Row(0)[0]);
        EXPECT_EQ(0x5a5au, maxima.parts[0].nails);
        Scribble(maxima, 3, 40.0f);
        field.GetElements();
        maxima.CurrentRows(field);
        for (std::int32_t a = 0; a < rows; ++a)
        {
            ExpectUnbounded(maxima, a);
            EXPECT_EQ(field.GetHeightSerial(), maxima.serials[std::size_t(a)]);
            Scribble(maxima, a, -5.0f);
        }
    }
    // The same layout again leaves rows and serials as they are.
    const std::uint64_t serial = maxima.serials[2];
    maxima.Fit(5, 600);
    EXPECT_EQ(-5.0f, maxima.Row(2)[0]);
    EXPECT_EQ(serial, maxima.serials[2]);
}

TEST(NailBlockMaxima, SkippingRowsLowerTheNailsAsThePlainLoop)
{
    const DivisionCase cases[] = {{1, 0, 11u}, {3, 1, 12u}, {3, 2, 13u}};
    for (const DivisionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "division " << c.division << " of " << c.interleaving);
        auto skipping = Stock(c.interleaving, c.seed), plain = Stock(c.interleaving, c.seed);
        const FieldInterleaving interleaving(c.interleaving, c.division);
        NailBlockMaxima maxima;
        FieldScanner a(*skipping, interleaving, &skipping->GetNailGroups(interleaving), true, &maxima);
        FieldScanner b(*plain, interleaving, &plain->GetNailGroups(interleaving), true);
        ASSERT_EQ(&maxima, a.blockMaxima);
        ASSERT_EQ(nullptr, b.blockMaxima);
        RowMaker rows{std::mt19937(c.seed)};
        int tightest = 0;
        for (int run = 0; run < 6; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            for (int r = 0; r < 400; ++r)
                rows.Row(a, b, true);
            ExpectSame(*skipping, *plain, a, b, interleaving);
            tightest = std::max(tightest, TightBlocks(maxima, skipping->GetHeightField()));
            // Between runs: heights raised, or a copy restored, on both.
            if (run % 3 == 0)
            {
                for (auto* stock : {skipping.get(), plain.get()})
                    Raise(*stock, 20 * run, 10 + 15 * run, 60, 7.5f);
            }
            else if (run % 3 == 1)
            {
                for (auto* stock : {skipping.get(), plain.get()})
                {
                    qnvHeightField2d saved = stock->GetHeightField();
                    for (qnvSurfaceElement& e : stock->GetHeightField().GetElements())
                        e.height = 1.0f;
                    stock->GetHeightField() = saved;
                    Raise(*stock, 100, 5 * run, 90, 6.0f);
                }
            }
            else
            {
                for (auto* stock : {skipping.get(), plain.get()})
                {
                    auto& elements = stock->GetHeightField().GetElements();
                    for (std::size_t i = 0; i < elements.size(); i += 7)
                        elements[i].height += 2.0f;
                }
            }
            ExpectSame(*skipping, *plain, a, b, interleaving);
        }
        // Rows were skipped: many blocks were kept tight.
        EXPECT_GT(tightest, 100);
        EXPECT_GT(a.changedNails, 1000);
        EXPECT_LT(a.changedNails, a.visitedNails);
    }
}

TEST(NailBlockMaxima, AHeightRaisedBehindTheFieldsBackShowsAStaleBound)
{
    // The guard of the tests above: a raise the field does not see leaves
    // the kept bound stale, and the skipping row then differs.
    auto skipping = Stock(1, 5u), plain = Stock(1, 5u);
    const FieldInterleaving interleaving;
    NailBlockMaxima maxima;
    FieldScanner a(*skipping, interleaving, &skipping->GetNailGroups(interleaving), true, &maxima);
    FieldScanner b(*plain, interleaving, &plain->GetNailGroups(interleaving), true);
    LevelRow level{{{0.0f, 0.0f, 1.0f}}, 3.5f};
    RowMaker::OnRoad(0, a, b, 40, 0, a.columnCount - 1, level);
    ExpectSame(*skipping, *plain, a, b, interleaving);
    for (FieldScanner* sc : {&a, &b})
        sc->elements[std::ptrdiff_t(sc->step * 40 + sc->offset) * sc->elementStride + 77].height = 9.0f;
    RowMaker::OnRoad(0, a, b, 40, 0, a.columnCount - 1, level);
    EXPECT_FALSE(SameNails(*skipping, *plain));
    EXPECT_EQ(9.0f, skipping->GetHeightField().GetHeight(77, 40));
    EXPECT_EQ(3.5f, plain->GetHeightField().GetHeight(77, 40));
}

TEST(NailBlockMaxima, ABlockCutInPartsTakesTheHighestOfThem)
{
    auto skipping = Stock(1, 7u), plain = Stock(1, 7u);
    const FieldInterleaving interleaving;
    NailBlockMaxima maxima;
    FieldScanner a(*skipping, interleaving, &skipping->GetNailGroups(interleaving), true, &maxima);
    FieldScanner b(*plain, interleaving, &plain->GetNailGroups(interleaving), true);
    const std::int32_t row = 30;
    // Each visit takes the bounds (a row that passed over nothing a few
    // times rests from them).
    const auto cut = [&](std::int32_t k0, std::int32_t k1, float z)
    {
        maxima.misses[std::size_t(row)] = 0;
        LevelRow level{{{0.0f, 0.0f, 1.0f}}, z};
        RowMaker::OnRoad(0, a, b, row, k0, k1, level);
        ExpectSame(*skipping, *plain, a, b, interleaving);
    };
    // Block 1 (nails 32..63) in three parts, in no order; a report-only
    // row adds nothing.
    cut(40, 50, 2.0f);
    cut(51, 63, 2.5f);
    maxima.misses[std::size_t(row)] = 0;
    RowMaker::OnRoad(2, a, b, row, 32, 39, LevelRow{{{0.0f, 0.0f, 1.0f}}, 1.0f});
    EXPECT_EQ(std::numeric_limits<float>::infinity(), maxima.Row(row)[1]);
    cut(32, 39, 2.25f);
    EXPECT_EQ(2.5f, maxima.Row(row)[1]);
    // Parts again, lower: the block takes their highest once covered.
    cut(32, 47, 1.5f);
    EXPECT_EQ(2.5f, maxima.Row(row)[1]);
    cut(48, 63, 1.75f);
    EXPECT_EQ(1.75f, maxima.Row(row)[1]);
    // The grid's last block is covered where its nails end.
    const std::int32_t last = a.columnCount - 1, lastBlock = last / NailBlockMaxima::kBlockNails;
    const std::int32_t start = lastBlock * NailBlockMaxima::kBlockNails;
    ASSERT_LT(last - start, NailBlockMaxima::kBlockNails - 1);
    cut(start + 1, last, 3.0f);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), maxima.Row(row)[lastBlock]);
    cut(start, start, 2.0f);
    EXPECT_EQ(3.0f, maxima.Row(row)[lastBlock]);
    // The bounded block is passed over unread: a nail raised behind the
    // field's back stays.
    a.elements[std::ptrdiff_t(row) * a.elementStride + 50].height = 9.0f;
    maxima.misses[std::size_t(row)] = 0;
    LevelRow level{{{0.0f, 0.0f, 1.0f}}, 1.75f};
    LowerRow<true, true, false>(a, row, 32, 63, level);
    EXPECT_EQ(9.0f, skipping->GetHeightField().GetHeight(50, row));
}

TEST(NailBlockMaxima, DiscRowsAcrossTheBoundedRowsLowerAsThePlainLoop)
{
    const DivisionCase cases[] = {{1, 0, 21u}, {3, 2, 22u}};
    for (const DivisionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "division " << c.division << " of " << c.interleaving);
        auto skipping = Stock(c.interleaving, c.seed), plain = Stock(c.interleaving, c.seed);
        const FieldInterleaving interleaving(c.interleaving, c.division);
        NailBlockMaxima maxima;
        FieldScanner a(*skipping, interleaving, &skipping->GetNailGroups(interleaving), true, &maxima);
        FieldScanner b(*plain, interleaving, &plain->GetNailGroups(interleaving), true);
        FieldScanner across(*skipping, interleaving, &skipping->GetNailGroups(interleaving), false, &maxima);
        FieldScanner plainAcross(*plain, interleaving, &plain->GetNailGroups(interleaving), false);
        ASSERT_EQ(&maxima, across.rowMaxima);
        ASSERT_EQ(nullptr, across.blockMaxima);
        ASSERT_EQ(nullptr, plainAcross.rowMaxima);
        RowMaker rows{std::mt19937(c.seed)};
        std::mt19937& random = rows.random;
        const float levels[] = {5.0f, 4.0f, 6.5f, 3.0f, 8.5f};
        for (int run = 0; run < 4; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            for (int r = 0; r < 600; ++r)
            {
                if (r % 3 != 0)
                {
                    rows.Row(a, b, true);
                    continue;
                }
                // A disc's row across: one field column over a span of the rows.
                const std::int32_t column =
                    std::uniform_int_distribution<std::int32_t>(0, across.rowCount - 1)(random);
                const std::int32_t k0 =
                    std::uniform_int_distribution<std::int32_t>(0, across.columnCount - 1)(random);
                const std::int32_t k1 = std::min(
                    across.columnCount - 1, k0 + std::uniform_int_distribution<std::int32_t>(0, 50)(random));
                const float z = levels[std::uniform_int_distribution<int>(0, 4)(random)];
                across.stamp = plainAcross.stamp = a.stamp;
                const int road = std::uniform_int_distribution<int>(0, 3)(random);
                if (road == 3)
                {
                    // A disc's walk over the division's columns: a few
                    // field columns, each over its span of field rows.
                    std::int32_t spans[6][2];
                    const std::int32_t count = std::uniform_int_distribution<std::int32_t>(1, 6)(random);
                    const std::int32_t first = std::min(column, across.rowCount - count);
                    for (std::int32_t i = 0; i < count; ++i)
                    {
                        spans[i][0] =
                            across.step * k0 + std::uniform_int_distribution<std::int32_t>(-3, 3)(random);
                        spans[i][1] =
                            across.step * k1 + std::uniform_int_distribution<std::int32_t>(-3, 3)(random);
                    }
                    const Ardeval::NailWindow window;
                    EXPECT_TRUE(WalkLevelColumns<true>(across, first, spans, count, window, z));
                    EXPECT_TRUE(WalkLevelColumns<true>(plainAcross, first, spans, count, window, z));
                }
                else if (road == 0)
                {
                    WriteFlatNails<false, true, false>(across, z, column, k0, k1);
                    WriteFlatNails<false, true, false>(plainAcross, z, column, k0, k1);
                }
                else if (road == 1)
                {
                    WriteFlatNails<false, false, false>(across, z, column, k0, k1);
                    WriteFlatNails<false, false, false>(plainAcross, z, column, k0, k1);
                }
                else
                {
                    WriteFlatNails<false, true, true>(across, z, column, k0, k1);
                    WriteFlatNails<false, true, true>(plainAcross, z, column, k0, k1);
                }
            }
            ExpectSame(*skipping, *plain, a, b, interleaving);
            ExpectSame(*skipping, *plain, across, plainAcross, interleaving);
            if (run % 2 == 0)
            {
                for (auto* stock : {skipping.get(), plain.get()})
                    Raise(*stock, 10 + 30 * run, 20, 70, 7.5f);
            }
            else
            {
                for (auto* stock : {skipping.get(), plain.get()})
                {
                    auto& elements = stock->GetHeightField().GetElements();
                    for (std::size_t i = 0; i < elements.size(); i += 5)
                        elements[i].height += 1.5f;
                }
            }
        }
        // Nails were passed over across the rows: a bounded block's nail
        // raised behind the field's back stays.
        LevelRow level{{{0.0f, 0.0f, 1.0f}}, 2.0f};
        maxima.misses[7] = 0;
        RowMaker::OnRoad(0, a, b, 7, 0, a.columnCount - 1, level);
        ExpectSame(*skipping, *plain, a, b, interleaving);
        maxima.acrossMisses = 0;
        across.elements[std::ptrdiff_t(across.step * 7 + across.offset) * across.elementStride + 70].height =
            9.0f;
        WriteFlatNails<false, true, false>(across, 2.0f, 70, 6, 8);
        EXPECT_EQ(9.0f, skipping->GetHeightField().GetHeight(70, across.step * 7 + across.offset));
        EXPECT_EQ(across.visitedNails, plainAcross.visitedNails + 3);
    }
}

// One division of three stocks alike, for a road that passes rows over:
// passing (the pass-over where it allows, else the writer it stands for),
// looping (that writer with the same maxima) and plain (the writer without
// maxima). A stamp past the last move throws where a nail would take it, at
// the same nail on all three, which read their nails alike then: the cuts
// are caught and counted.
struct ThreeStocks
{
    ThreeStocks(int divisions, int division, unsigned seed)
        : passing(Stock(divisions, seed)), looping(Stock(divisions, seed)), plain(Stock(divisions, seed)),
          interleaving(divisions, division),
          p(*passing, interleaving, &passing->GetNailGroups(interleaving), true, &passed),
          l(*looping, interleaving, &looping->GetNailGroups(interleaving), true, &looped),
          b(*plain, interleaving, &plain->GetNailGroups(interleaving), true)
    {
    }
    template <class Cut> void Caught(Cut&& cut)
    {
        try
        {
            cut();
        }
        catch (...)
        {
            ++thrown;
        }
    }
    // What all three must leave alike: nails, counters and group marks.
    void ExpectSameNailsAndCounts() const
    {
        EXPECT_TRUE(SameNails(*passing, *looping));
        EXPECT_TRUE(SameNails(*passing, *plain));
        for (const FieldScanner* other : {&l, &b})
        {
            EXPECT_EQ(p.changedNails, other->changedNails);
            EXPECT_EQ(p.visitedNails, other->visitedNails);
            EXPECT_EQ(p.changed, other->changed);
        }
        EXPECT_EQ(GroupMarks(*passing, interleaving), GroupMarks(*plain, interleaving));
    }

    std::unique_ptr<Ardeval::qnvFieldWorkpiece> passing, looping, plain;
    FieldInterleaving interleaving;
    NailBlockMaxima passed, looped;
    FieldScanner p, l, b;
    int thrown = 0;
};

TEST(NailBlockMaxima, FlatRowsPassedOverWholeLeaveWhatTheNailLoopLeaves)
{
    // Three stocks: the rows passed over whole where they allow (else the
    // nail loop), the nail loop with the same maxima, and the plain loop.
    // The first two must leave the same maxima, misses and counters, all
    // three the same nails.
    const DivisionCase cases[] = {{1, 0, 31u}, {3, 1, 32u}};
    for (const DivisionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "division " << c.division << " of " << c.interleaving);
        ThreeStocks three(c.interleaving, c.division, c.seed);
        Ardeval::qnvFieldWorkpiece &passing = *three.passing, &looping = *three.looping,
                                   &plain = *three.plain;
        NailBlockMaxima &passed = three.passed, &looped = three.looped;
        FieldScanner &p = three.p, &l = three.l, &b = three.b;
        std::mt19937 random(c.seed);
        const float levels[] = {5.0f, 4.0f, 4.0f, 3.5f, 6.5f, -1.0f};
        int passes = 0;
        const auto span = [&](std::int32_t& k0, std::int32_t& k1)
        {
            k0 = std::uniform_int_distribution<std::int32_t>(0, p.columnCount - 1)(random);
            k1 =
                std::min(p.columnCount - 1, k0 + std::uniform_int_distribution<std::int32_t>(0, 110)(random));
        };
        const auto caught = [&](auto&& cut) { three.Caught(cut); };
        const auto flat = [&](int road, std::int32_t row, std::int32_t k0, std::int32_t k1, float z)
        {
            if (road == 0)
            {
                caught(
                    [&]
                    {
                        if (PassOverBoundedRow<false>(p, z, row, k0, k1))
                            ++passes;
                        else
                            WriteFlatNails<true, true, false>(p, z, row, k0, k1);
                    });
                caught([&] { WriteFlatNails<true, true, false>(l, z, row, k0, k1); });
                caught([&] { WriteFlatNails<true, true, false>(b, z, row, k0, k1); });
            }
            else
            {
                caught(
                    [&]
                    {
                        if (PassOverBoundedRow<true>(p, z, row, k0, k1))
                            ++passes;
                        else
                            WriteFlatNails<true, true, true>(p, z, row, k0, k1);
                    });
                caught([&] { WriteFlatNails<true, true, true>(l, z, row, k0, k1); });
                caught([&] { WriteFlatNails<true, true, true>(b, z, row, k0, k1); });
            }
        };
        const auto expectSame = [&]
        {
            three.ExpectSameNailsAndCounts();
            EXPECT_TRUE(
                std::memcmp(passed.tops.data(), looped.tops.data(), passed.tops.size() * sizeof(float)) == 0);
            EXPECT_EQ(passed.misses, looped.misses);
            // Serials are the field's own: which rows hold the current one.
            for (std::size_t a = 0; a < passed.serials.size(); ++a)
                EXPECT_EQ(passed.serials[a] == passing.GetHeightField().GetHeightSerial(),
                          looped.serials[a] == looping.GetHeightField().GetHeightSerial())
                    << "row " << a;
            ASSERT_EQ(passed.parts.size(), looped.parts.size());
            for (std::size_t k = 0; k < passed.parts.size(); ++k)
                EXPECT_TRUE(passed.parts[k].nails == looped.parts[k].nails &&
                            std::memcmp(&passed.parts[k].highest, &looped.parts[k].highest, sizeof(float)) ==
                                0)
                    << "block " << k;
        };
        for (int run = 0; run < 4; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            for (int r = 0; r < 900; ++r)
            {
                const std::int32_t row =
                    std::uniform_int_distribution<std::int32_t>(0, p.rowCount - 1)(random);
                std::int32_t k0 = 0, k1 = 0;
                span(k0, k1);
                const float z = levels[std::uniform_int_distribution<int>(0, 5)(random)];
                const std::int32_t moves[] = {-1, 7, 300, qnvVertexData::kMaxMoveIndex};
                const std::int32_t move = moves[std::uniform_int_distribution<int>(0, 7)(random) % 4];
                p.stamp.move = l.stamp.move = b.stamp.move = move;
                p.stamp.flagA = l.stamp.flagA = b.stamp.flagA = (random() & 1u) != 0;
                p.stamp.flagB = l.stamp.flagB = b.stamp.flagB = (random() & 2u) != 0;
                const int kind = std::uniform_int_distribution<int>(0, 5)(random);
                if (kind <= 1)
                {
                    // Ground cut first at one height, so that blocks get bounds.
                    LevelRow level{{{0.25f, -0.5f, 0.8f}}, z};
                    RowMaker::OnRoad(0, p, l, row, k0, k1, level);
                    LevelRow same = level;
                    LowerRow<true, true, false>(b, row, k0, k1, same);
                }
                else if (kind == 2)
                {
                    // A row cut lower on every visit passes over nothing and
                    // comes to rest from the bounds.
                    for (int k = 0; k < 6; ++k)
                    {
                        const float lower = 2.0f - 0.25f * float(k + run);
                        LevelRow level{{{0.0f, 0.0f, 1.0f}}, lower};
                        RowMaker::OnRoad(0, p, l, row, 0, p.columnCount - 1, level);
                        LevelRow same = level;
                        LowerRow<true, true, false>(b, row, 0, p.columnCount - 1, same);
                    }
                    flat(0, row, k0, k1, 2.0f);
                }
                else
                {
                    if (random() % 8 == 0)
                        p.stamp.move = l.stamp.move = b.stamp.move = qnvVertexData::kMaxMoveIndex + 1;
                    flat(kind == 5 ? 1 : 0, row, k0, k1, z);
                }
            }
            expectSame();
            // Between runs, heights raised through the field on all three.
            for (auto* stock : {&passing, &looping, &plain})
            {
                if (run % 2 == 0)
                    Raise(*stock, 15 + 40 * run, 10, 80, 7.5f);
                else
                {
                    auto& elements = stock->GetHeightField().GetElements();
                    for (std::size_t i = 0; i < elements.size(); i += 3)
                        elements[i].height += 1.0f;
                }
            }
            expectSame();
        }
        EXPECT_GT(passes, 150);
        EXPECT_EQ(0, three.thrown % 3);
        EXPECT_GT(three.thrown, 0);
        EXPECT_GT(p.changedNails, 1000);
        // A row passed over is not read: a nail raised behind the field's
        // back in a bounded block stays.
        const std::int32_t row = 3;
        LevelRow level{{{0.0f, 0.0f, 1.0f}}, 1.0f};
        passed.misses[std::size_t(row)] = 0;
        LowerRow<true, true, false>(p, row, 0, p.columnCount - 1, level);
        ASSERT_EQ(1.0f, passed.Row(row)[1]);
        p.elements[std::ptrdiff_t(p.step * row + p.offset) * p.elementStride + 40].height = 9.0f;
        const std::int32_t visited = p.visitedNails;
        EXPECT_TRUE(PassOverBoundedRow<false>(p, 1.0f, row, 33, 60));
        EXPECT_EQ(9.0f, passing.GetHeightField().GetHeight(40, p.step * row + p.offset));
        EXPECT_EQ(visited + 28, p.visitedNails);
        EXPECT_FALSE(PassOverBoundedRow<false>(p, 0.5f, row, 33, 60));
    }
}

// Discs walked across rows that span many blocks, some bounded at or below
// the disc's height and some not, against the flat row writers over a
// stock without maxima: the same nails, counts and marks, and some walks
// pass over most of their nails.
TEST(NailBlockMaxima, DiscsAcrossManyBoundedBlocksLowerAsTheFlatRowWriters)
{
    for (const int divisions : {2, 3, 8})
    {
        SCOPED_TRACE(testing::Message() << divisions << " divisions");
        auto skipping = Stock(divisions, 31u), plain = Stock(divisions, 31u);
        const FieldInterleaving interleaving(divisions, divisions - 1);
        NailBlockMaxima maxima;
        FieldScanner a(*skipping, interleaving, &skipping->GetNailGroups(interleaving), true, &maxima);
        FieldScanner b(*plain, interleaving, &plain->GetNailGroups(interleaving), true);
        FieldScanner across(*skipping, interleaving, &skipping->GetNailGroups(interleaving), false, &maxima);
        FieldScanner plainAcross(*plain, interleaving, &plain->GetNailGroups(interleaving), false);
        std::mt19937 random(unsigned(divisions) + 40u);
        // Level rows over the division's rows, every third over a part,
        // bound the blocks they cover whole.
        for (std::int32_t row = 0; row < a.rowCount; ++row)
        {
            const bool part = row % 3 == 0;
            const std::int32_t k0 = part ? std::uniform_int_distribution<std::int32_t>(0, 100)(random) : 0;
            const std::int32_t k1 =
                part ? std::min(a.columnCount - 1,
                                k0 + std::uniform_int_distribution<std::int32_t>(0, 120)(random))
                     : a.columnCount - 1;
            LevelRow level{{{0.0f, 0.0f, 1.0f}}, 5.0f};
            RowMaker::Both<true, false>(a, b, row, k0, k1, level);
        }
        ExpectSame(*skipping, *plain, a, b, interleaving);
        const float discs[][4] = {{10.0f, 10.0f, 7.5f, 5.0f},
                                  {4.3f, 15.2f, 4.2f, 4.5f},
                                  {16.1f, 3.7f, 6.05f, 6.0f},
                                  {9.2f, 0.5f, 3.3f, 5.5f},
                                  {12.4f, 12.9f, 7.0f, 5.25f}};
        int passing = 0;
        for (const auto& disc : discs)
        {
            const float cx = disc[0], cy = disc[1], r = disc[2], z = disc[3];
            across.stamp.move = plainAcross.stamp.move = std::int32_t(random() % 500u);
            across.stamp.flagA = plainAcross.stamp.flagA = (random() & 1u) != 0;
            across.stamp.flagB = plainAcross.stamp.flagB = true;
            const FieldScanner& sc = plainAcross;
            Ardeval::NailWindow window;
            window.firstRow = std::max(FirstRowAt(sc, cx - r, Bounds::Closed), 0);
            window.lastRow = std::min(LastRowAt(sc, cx + r, Bounds::Closed), sc.rowCount - 1);
            window.firstNail = FirstColumnAt(sc, cy - r, Bounds::Closed);
            window.lastNail = LastColumnAt(sc, cy + r, Bounds::Closed);
            std::int32_t columns[qnvSIScanShare::kMaxRows][2];
            std::int32_t count = 0;
            for (std::int32_t row = window.firstRow; row <= window.lastRow; ++row)
            {
                const float x = RowCoordinate(sc, row);
                const float d = x - cx;
                const float s = std::sqrt(std::max(r * r - d * d, 0.0f));
                WriteFlatRow<false, true, false>(plainAcross, &z, row, x, cy - s, cy + s, window);
                columns[count][0] = FirstIndexAt((cy - s - sc.columnOrigin) * sc.columnInverseSpacing);
                columns[count++][1] = LastIndexAt((cy + s - sc.columnOrigin) * sc.columnInverseSpacing);
            }
            ASSERT_GT(count, 2 * NailBlockMaxima::kBlockNails);
            maxima.acrossMisses = 1;
            EXPECT_TRUE(WalkLevelColumns<true>(across, window.firstRow, columns, count, window, z));
            passing += maxima.acrossMisses == 0 ? 1 : 0;
            ExpectSame(*skipping, *plain, across, plainAcross, interleaving);
        }
        EXPECT_GT(passing, 0);
    }
}

// Level rows of a disc's shape and others (plateaus, empty rows, rows to
// the grid's ends, a bump), walked across bounded and unbounded blocks and
// nails raised at the blocks' edges: the same nails, counts and marks as
// the flat row writers over a stock without maxima, and the pass counter
// as the nails in blocks bounded at or below the height make it.
TEST(NailBlockMaxima, ShapedLevelRowsLowerAsTheFlatRowWriters)
{
    for (const int divisions : {2, 3, 8})
    {
        SCOPED_TRACE(testing::Message() << divisions << " divisions");
        auto skipping = Stock(divisions, 33u), plain = Stock(divisions, 33u);
        const FieldInterleaving interleaving(divisions, divisions - 1);
        NailBlockMaxima maxima;
        FieldScanner a(*skipping, interleaving, &skipping->GetNailGroups(interleaving), true, &maxima);
        FieldScanner b(*plain, interleaving, &plain->GetNailGroups(interleaving), true);
        FieldScanner across(*skipping, interleaving, &skipping->GetNailGroups(interleaving), false, &maxima);
        FieldScanner plainAcross(*plain, interleaving, &plain->GetNailGroups(interleaving), false);
        std::mt19937 random(unsigned(divisions) + 70u);
        const auto uniform = [&](std::int32_t low, std::int32_t high)
        { return std::uniform_int_distribution<std::int32_t>(low, high)(random); };
        for (std::int32_t row = 0; row < a.rowCount; ++row)
        {
            const bool part = row % 3 == 0;
            const std::int32_t k0 = part ? uniform(0, 100) : 0;
            const std::int32_t k1 =
                part ? std::min(a.columnCount - 1, k0 + uniform(0, 120)) : a.columnCount - 1;
            LevelRow level{{{0.0f, 0.0f, 1.0f}}, 5.0f};
            RowMaker::Both<true, false>(a, b, row, k0, k1, level);
        }
        ExpectSame(*skipping, *plain, a, b, interleaving);
        const float heights[] = {5.0f, 4.0f, 5.5f, 3.5f, 6.5f, 7.0f};
        const std::int32_t steps[] = {0, 0, 0, 0, 1, 1, 2, 7};
        int skipped = 0, read = 0;
        for (int walk = 0; walk < 60; ++walk)
        {
            const float z = heights[walk % 6];
            // Ground raised behind the bounds' back: the rows under it
            // take new bounds.
            if (walk % 2 == 1)
            {
                const int i0 = uniform(0, 180), j0 = uniform(0, 180), size = uniform(20, 80);
                Raise(*skipping, i0, j0, size, 7.5f);
                Raise(*plain, i0, j0, size, 7.5f);
            }
            else
            {
                // A nail raised each side of a block's edge, the block
                // beside it then bounded by a level row.
                for (int k = 0; k < 12; ++k)
                {
                    const std::int32_t row = uniform(0, a.rowCount - 1);
                    const bool before = (random() & 1u) != 0;
                    const std::int32_t edge = 32 * uniform(1, 6) - (before ? 1 : 0);
                    Raise(*skipping, edge, a.step * row + a.offset, 1, 7.5f);
                    Raise(*plain, edge, a.step * row + a.offset, 1, 7.5f);
                    LevelRow level{{{0.0f, 0.0f, 1.0f}}, heights[uniform(0, 5)]};
                    if (before)
                        RowMaker::Both<true, false>(a, b, row, edge + 1, a.columnCount - 1, level);
                    else
                        RowMaker::Both<true, false>(a, b, row, 0, edge - 1, level);
                }
            }
            // Level rows bound again the blocks they cover.
            for (int k = 0; k < 12; ++k)
            {
                const std::int32_t row = uniform(0, a.rowCount - 1);
                LevelRow level{{{0.0f, 0.0f, 1.0f}}, heights[uniform(0, 5)]};
                RowMaker::Both<true, false>(a, b, row, 0, a.columnCount - 1, level);
            }
            ExpectSame(*skipping, *plain, a, b, interleaving);
            across.stamp.move = plainAcross.stamp.move = uniform(0, 499);
            across.stamp.flagA = plainAcross.stamp.flagA = (random() & 1u) != 0;
            across.stamp.flagB = plainAcross.stamp.flagB = true;
            const FieldScanner& sc = plainAcross;
            const std::int32_t count = uniform(1, std::min(sc.rowCount, qnvSIScanShare::kMaxRows));
            const std::int32_t firstRow = uniform(0, std::max(sc.rowCount - count, 0));
            if (firstRow + count > sc.rowCount)
                continue;
            // From the lowest first column and the highest last column out.
            std::int32_t columns[qnvSIScanShare::kMaxRows][2];
            const std::int32_t lowest = uniform(0, count - 1), highest = uniform(0, count - 1);
            columns[lowest][0] = uniform(-20, 150);
            columns[highest][1] = uniform(-20, 220);
            for (std::int32_t i = lowest - 1; i >= 0; --i)
                columns[i][0] = columns[i + 1][0] + steps[uniform(0, 7)];
            for (std::int32_t i = lowest + 1; i < count; ++i)
                columns[i][0] = columns[i - 1][0] + steps[uniform(0, 7)];
            for (std::int32_t i = highest - 1; i >= 0; --i)
                columns[i][1] = columns[i + 1][1] - steps[uniform(0, 7)];
            for (std::int32_t i = highest + 1; i < count; ++i)
                columns[i][1] = columns[i - 1][1] - steps[uniform(0, 7)];
            if (walk % 5 == 1)
            {
                columns[0][0] = INT_MAX;
                columns[count - 1][1] = INT_MIN;
            }
            if (walk % 5 == 2 && count >= 3)
            {
                // A bump.
                const std::int32_t i = uniform(1, count - 2);
                columns[i][0] = std::max(columns[i - 1][0], columns[i + 1][0]) + 3;
            }
            Ardeval::NailWindow window;
            window.firstRow = firstRow;
            window.lastRow = firstRow + count - 1;
            window.firstNail = uniform(-3, sc.columnCount / 4);
            window.lastNail = sc.columnCount - 1 - uniform(-3, sc.columnCount / 4);
            std::int32_t low = INT_MAX, high = INT_MIN;
            for (std::int32_t i = 0; i < count; ++i)
            {
                low = std::min(low, columns[i][0]);
                high = std::max(high, columns[i][1]);
            }
            const std::int32_t first =
                std::max(std::max(FirstLocalAt(low, sc.columnStep, sc.columnOffset), window.firstNail), 0);
            const std::int32_t last =
                std::min(std::min(LastLocalAt(high, sc.columnStep, sc.columnOffset), window.lastNail),
                         sc.columnCount - 1);
            maxima.CurrentRows(*across.heights);
            std::int64_t passed = 0, nails = 0;
            for (std::int32_t i = 0; i < count && low <= high; ++i)
            {
                const std::int32_t k0 =
                    std::max(FirstLocalAt(columns[i][0], sc.columnStep, sc.columnOffset), first);
                const std::int32_t k1 =
                    std::min(LastLocalAt(columns[i][1], sc.columnStep, sc.columnOffset), last);
                if (columns[i][0] > columns[i][1] || k0 > k1)
                    continue;
                for (std::int32_t k = k0; k <= k1; ++k)
                {
                    ++nails;
                    const std::size_t block =
                        std::size_t(k) * std::size_t(maxima.rowStride) + std::size_t((firstRow + i) / 32);
                    passed += maxima.tops[block] <= z ? 1 : 0;
                }
                WriteFlatNails<false, true, false>(plainAcross, z, firstRow + i, k0, k1);
            }
            maxima.acrossMisses = 1;
            EXPECT_TRUE(WalkLevelColumns<true>(across, firstRow, columns, count, window, z));
            if (nails > 0)
            {
                EXPECT_EQ(2 * passed >= nails ? 0 : 2, int(maxima.acrossMisses)) << "walk " << walk;
            }
            skipped += passed > 0 ? 1 : 0;
            read += passed < nails ? 1 : 0;
            ExpectSame(*skipping, *plain, across, plainAcross, interleaving);
        }
        EXPECT_GT(skipped, 5);
        EXPECT_GT(read, 10);
        EXPECT_GT(across.changedNails, 1000);
    }
}

// Whether every bound of a row under the field's serial holds: no nail of
// a block above its top, none of a block's gathered parts above their highest.
bool BoundsHold(const NailBlockMaxima& maxima, const FieldScanner& sc)
{
    bool hold = true;
    for (std::int32_t a = 0; a < sc.rowCount; ++a)
    {
        if (maxima.serials[std::size_t(a)] != sc.heights->GetHeightSerial())
            continue;
        const qnvSurfaceElement* row =
            sc.elements + std::ptrdiff_t(sc.step * a + sc.offset) * sc.elementStride;
        for (std::int32_t k = 0; k < sc.columnCount; ++k)
        {
            const std::size_t b = std::size_t(a) * std::size_t(maxima.rowStride) + std::size_t(k / 32);
            const NailBlockMaxima::Parts& part = maxima.parts[b];
            if (row[k].height > maxima.tops[b] ||
                (((part.nails >> (k % 32)) & 1u) != 0 && row[k].height > part.highest))
            {
                ADD_FAILURE() << "row " << a << " nail " << k << " at " << row[k].height << " over its bound";
                hold = false;
            }
        }
    }
    return hold;
}

// Whether two scanners' rows hold under their fields' serials alike, and
// those rows keep the same bounds and gathered parts, bit for bit.
bool SameBounds(const NailBlockMaxima& one, const FieldScanner& a, const NailBlockMaxima& other,
                const FieldScanner& b)
{
    bool same = true;
    for (std::int32_t r = 0; r < a.rowCount; ++r)
    {
        const bool current = one.serials[std::size_t(r)] == a.heights->GetHeightSerial();
        if (current != (other.serials[std::size_t(r)] == b.heights->GetHeightSerial()))
        {
            ADD_FAILURE() << "row " << r << " holds under its serial on one stock only";
            same = false;
            continue;
        }
        if (!current)
            continue;
        for (std::int32_t j = 0; j < one.rowStride; ++j)
        {
            const std::size_t t = std::size_t(r) * std::size_t(one.rowStride) + std::size_t(j);
            const NailBlockMaxima::Parts &p = one.parts[t], &q = other.parts[t];
            if (std::memcmp(&one.tops[t], &other.tops[t], sizeof(float)) != 0 || p.nails != q.nails ||
                (p.nails != 0 && std::memcmp(&p.highest, &q.highest, sizeof(float)) != 0))
            {
                ADD_FAILURE() << "row " << r << " block " << j << ": " << one.tops[t] << " against "
                              << other.tops[t];
                same = false;
            }
        }
    }
    return same;
}

TEST(NailBlockMaxima, SphereRowsPassedOverLowerAsTheSphereKernel)
{
    // Three stocks: sphere rows passed over where they allow (else the
    // sphere's writer bounding its end blocks), the writer never passing,
    // bounding the ends of rows not under their bounds, and the writer
    // without maxima. All three must leave the same nails and counters,
    // the first two the same bounds, which hold, and so the same misses:
    // a row under its bounds keeps them as they are on either road.
    const DivisionCase cases[] = {{1, 0, 41u}, {3, 2, 42u}};
    for (const DivisionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "division " << c.division << " of " << c.interleaving);
        ThreeStocks three(c.interleaving, c.division, c.seed);
        Ardeval::qnvFieldWorkpiece &passing = *three.passing, &looping = *three.looping,
                                   &plain = *three.plain;
        NailBlockMaxima &passed = three.passed, &looped = three.looped;
        FieldScanner &p = three.p, &l = three.l, &b = three.b;
        std::mt19937 random(c.seed);
        const float levels[] = {5.0f, 4.0f, 4.0f, 3.5f, 6.5f, -1.0f};
        int passes = 0;
        const auto caught = [&](auto&& cut) { three.Caught(cut); };
        const auto sphere =
            [&](std::int32_t row, float cB, float cz, float r, std::int32_t k0, std::int32_t k1)
        {
            const float x = RowCoordinate(p, row);
            // The centre within the ball's reach of the row, or just past it.
            const float cA = x + r * (float(std::int32_t(random() % 23u)) / 10.0f - 1.1f);
            const SphereRowRecord record(cA, cB, cz, r * r);
            caught(
                [&]
                {
                    SphereRowRecord s = record;
                    if (PassOverBoundedSphereRow(p, s, row, x, k0, k1))
                        ++passes;
                    else
                        WriteSphereNails<true, true, false>(p, s, row, x, k0, k1, true);
                });
            caught(
                [&]
                {
                    SphereRowRecord s = record;
                    WriteSphereNails<true, true, false>(l, s, row, x, k0, k1,
                                                        !SphereRowUnderBounds(l, s, row, x, k0, k1));
                });
            caught(
                [&]
                {
                    SphereRowRecord s = record;
                    WriteSphereNails<true, true, false>(b, s, row, x, k0, k1);
                });
        };
        const auto expectSame = [&]
        {
            three.ExpectSameNailsAndCounts();
            EXPECT_EQ(passed.misses, looped.misses);
            EXPECT_TRUE(SameBounds(passed, p, looped, l));
            EXPECT_TRUE(BoundsHold(passed, p));
            EXPECT_TRUE(BoundsHold(looped, l));
        };
        for (int run = 0; run < 4; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            for (int r = 0; r < 900; ++r)
            {
                const std::int32_t row =
                    std::uniform_int_distribution<std::int32_t>(0, p.rowCount - 1)(random);
                std::int32_t k0 = std::uniform_int_distribution<std::int32_t>(0, p.columnCount - 1)(random);
                std::int32_t k1 = std::min(p.columnCount - 1,
                                           k0 + std::uniform_int_distribution<std::int32_t>(0, 70)(random));
                const float z = levels[std::uniform_int_distribution<int>(0, 5)(random)];
                const std::int32_t moves[] = {-1, 7, 300, qnvVertexData::kMaxMoveIndex};
                p.stamp.move = l.stamp.move = b.stamp.move = moves[random() % 4u];
                p.stamp.flagA = l.stamp.flagA = b.stamp.flagA = (random() & 1u) != 0;
                p.stamp.flagB = l.stamp.flagB = b.stamp.flagB = (random() & 2u) != 0;
                const int kind = std::uniform_int_distribution<int>(0, 5)(random);
                if (kind <= 2)
                {
                    // Ground cut first at one height, its end blocks bounded
                    // as the ball's level rows bound them; whole blocks, and
                    // a ball over part of them.
                    if (kind == 2)
                    {
                        k0 &= ~31;
                        k1 = std::min(p.columnCount - 1, k1 | 31);
                    }
                    LevelRow level{{{0.25f, -0.5f, 0.8f}}, z};
                    RowMaker::OnRoad(0, p, l, row, k0, k1, level);
                    BoundVisitEnds(p, row, k0, k1, std::max(z, qnvHeightField2d::kBottom));
                    BoundVisitEnds(l, row, k0, k1, std::max(z, qnvHeightField2d::kBottom));
                    LevelRow same = level;
                    LowerRow<true, true, false>(b, row, k0, k1, same);
                    if (kind < 2)
                        continue;
                    k0 = std::min(k1, k0 + std::int32_t(random() % 12u));
                    k1 = std::max(k0, k1 - std::int32_t(random() % 12u));
                }
                if (random() % 8 == 0)
                    p.stamp.move = l.stamp.move = b.stamp.move = qnvVertexData::kMaxMoveIndex + 1;
                // A ball whose lowest point stands a little above, at or a
                // little below a level the ground was cut to, over the row
                // or beside it; balls again over ground balls cut.
                const float ballR = kind == 4 ? 0.4f : 1.5f;
                const float offsets[] = {0.0f, 0.0f, 0.01f, -0.01f, 0.3f, 1e-6f};
                const float cz = z + ballR + offsets[random() % 6u];
                const float cB = ColumnCoordinate(p, k0) + float(std::int32_t(random() % 40u)) * 0.1f - 1.0f;
                sphere(row, cB, cz, ballR, k0, k1);
                if (kind == 5)
                    sphere(row, cB + 0.05f, cz + 0.02f, ballR, k0, k1);
            }
            expectSame();
            // Between runs, heights raised through the field on all three.
            for (auto* stock : {&passing, &looping, &plain})
            {
                if (run % 2 == 0)
                    Raise(*stock, 15 + 40 * run, 10, 80, 7.5f);
                else
                {
                    auto& elements = stock->GetHeightField().GetElements();
                    for (std::size_t i = 0; i < elements.size(); i += 3)
                        elements[i].height += 1.0f;
                }
            }
            expectSame();
        }
        EXPECT_GT(passes, 150);
        EXPECT_EQ(0, three.thrown % 3);
        EXPECT_GT(three.thrown, 0);
        EXPECT_GT(p.changedNails, 1000);
        // A row passed over is not read: a nail raised behind the field's
        // back in a bounded block stays.
        const std::int32_t row = 3;
        p.stamp.move = 7;
        passed.misses[std::size_t(row)] = 0;
        LevelRow level{{{0.0f, 0.0f, 1.0f}}, 1.0f};
        LowerRow<true, true, false>(p, row, 0, p.columnCount - 1, level);
        ASSERT_EQ(1.0f, passed.Row(row)[1]);
        p.elements[std::ptrdiff_t(p.step * row + p.offset) * p.elementStride + 40].height = 9.0f;
        const float x = RowCoordinate(p, row);
        const SphereRowRecord ball(x + 0.3f, ColumnCoordinate(p, 45), 2.0f, 1.0f);
        const std::int32_t visited = p.visitedNails;
        EXPECT_TRUE(PassOverBoundedSphereRow(p, ball, row, x, 33, 60));
        EXPECT_EQ(9.0f, passing.GetHeightField().GetHeight(40, p.step * row + p.offset));
        EXPECT_EQ(visited + 28, p.visitedNails);
        // Its lowest point on the row under the bound, the ball may cut.
        const SphereRowRecord lower(x + 0.3f, ColumnCoordinate(p, 45), 1.9f, 1.0f);
        EXPECT_FALSE(PassOverBoundedSphereRow(p, lower, row, x, 33, 60));
        // Beside the row: every candidate NaN, no least to pass over with.
        const SphereRowRecord beside(x + 1.01f, ColumnCoordinate(p, 45), 2.0f, 1.0f);
        EXPECT_FALSE(PassOverBoundedSphereRow(p, beside, row, x, 33, 60));
    }
}

TEST(NailBlockMaxima, IntersectorsCutAsWithoutMaxima)
{
    struct Case
    {
        ToolShape shape;
        int interleaving;
        bool groups;
    };
    const Case cases[] = {{ToolShape::Ball, 1, true},
                          {ToolShape::FlatEnd, 1, true},
                          {ToolShape::Ball, 3, true},
                          {ToolShape::FlatEnd, 3, false},
                          {ToolShape::Torus, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << ShapeName(c.shape) << ", " << c.interleaving << " divisions, groups " << c.groups);
        auto skipping = MakeTableStock(c.interleaving, c.groups),
             plain = MakeTableStock(c.interleaving, c.groups);
        std::vector<std::unique_ptr<Ardeval::qnvSolidIntersector>> with, without;
        for (int k = 0; k < c.interleaving; ++k)
        {
            const FieldInterleaving interleaving(c.interleaving, k);
            plain->GetFieldStructures().Get(interleaving).GetNailBlockMaxima().enabled = false;
            with.push_back(MakeIntersector(c.shape, *skipping, interleaving, 3.0f));
            without.push_back(MakeIntersector(c.shape, *plain, interleaving, 3.0f));
        }
        std::mt19937 random(unsigned(c.interleaving * 10 + int(c.shape)));
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int run = 0; run < 4; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            // A level zig-zag along X at 0.5 mm step-over, a ramp, and random moves.
            std::vector<sioracle::OracleMove> moves;
            const double depth = 7.0 - 0.5 * double(run % 2);
            for (int pass = 0; pass < 14; ++pass)
            {
                const double y = 3.0 + 0.5 * pass;
                const bool forward = pass % 2 == 0;
                moves.push_back(M(forward ? 2.0 : 17.0, y, depth, forward ? 17.0 : 2.0, y, depth));
                moves.push_back(M(forward ? 17.0 : 2.0, y, depth, forward ? 17.0 : 2.0, y + 0.5, depth));
            }
            moves.push_back(M(2.0, 12.0, depth, 17.0, 12.0, depth - 1.5));
            moves.push_back(M(17.0, 12.0, depth - 1.5, 2.0, 12.5, depth - 1.5));
            for (int k = 0; k < 12; ++k)
            {
                const sioracle::Point3d from = moves.back().end;
                moves.push_back(M(from.x, from.y, from.z, 2.0 + 15.0 * unit(random),
                                  2.0 + 15.0 * unit(random), from.z + (unit(random) - 0.6)));
            }
            NailCallbackRecorder heard[2];
            for (int k = 0; k < c.interleaving; ++k)
            {
                RunOptions options;
                options.firstStamp = 100 * run;
                options.callback = &heard[0];
                RunMoves(*with[std::size_t(k)], moves, options);
                options.callback = &heard[1];
                RunMoves(*without[std::size_t(k)], moves, options);
            }
            EXPECT_TRUE(SameNails(*skipping, *plain));
            ASSERT_EQ(heard[0].reports.size(), heard[1].reports.size());
            for (std::size_t r = 0; r < heard[0].reports.size(); ++r)
            {
                const NailReport& x = heard[0].reports[r];
                const NailReport& y = heard[1].reports[r];
                EXPECT_TRUE(x.nailA == y.nailA && x.nailB == y.nailB && x.first.from == y.first.from &&
                            x.first.to == y.first.to && x.first.kind == y.first.kind)
                    << "report " << r;
            }
            // Between runs, the same heights raised on both through the stock.
            for (auto* stock : {skipping.get(), plain.get()})
            {
                if (run % 2 == 0)
                    Raise(*stock, 30 + 20 * run, 40, 50, 9.0f);
                else
                    ShapeStock(*stock, sioracle::TableStockHeight);
            }
        }
    }
}
// Level passes along X a step over apart, in moves whose start discs or
// balls stand on the move before: most rows meet ground an earlier pass
// cut, a little above, at or a little below the tool, where bounds pass
// them over; cut with maxima as without. The moves from the rim inward go
// rimDrop lower each.
void ExpectLevelPassesCutAsWithoutMaxima(ToolShape shape, double rimDrop)
{
    const int interleavings[] = {1, 3};
    for (const int interleaving : interleavings)
    {
        SCOPED_TRACE(testing::Message() << interleaving << " divisions");
        auto skipping = MakeTableStock(interleaving), plain = MakeTableStock(interleaving);
        std::vector<std::unique_ptr<Ardeval::qnvSolidIntersector>> with, without;
        for (int k = 0; k < interleaving; ++k)
        {
            const FieldInterleaving division(interleaving, k);
            plain->GetFieldStructures().Get(division).GetNailBlockMaxima().enabled = false;
            with.push_back(MakeIntersector(shape, *skipping, division, 3.0f));
            without.push_back(MakeIntersector(shape, *plain, division, 3.0f));
        }
        const double depths[] = {7.0, 7.0, 6.95, 7.02, 6.93, 6.9};
        for (int run = 0; run < 6; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            std::vector<sioracle::OracleMove> moves;
            const double depth = depths[run];
            for (int pass = 0; pass < 12; ++pass)
            {
                const double y = 4.0 + 0.4 * pass + 0.05 * (run % 3);
                const bool forward = pass % 2 == 0;
                // Report-only passes now and then.
                const bool cut = (pass + run) % 5 != 4;
                for (int k = 0; k < 3; ++k)
                {
                    const double x0 = forward ? 2.0 + 5.0 * k : 17.0 - 5.0 * k;
                    const double x1 = forward ? x0 + 5.0 : x0 - 5.0;
                    moves.push_back(M(x0, y, depth, x1, y, depth, cut));
                }
                const sioracle::Point3d end = moves.back().end;
                moves.push_back(M(end.x, end.y, depth, end.x, end.y + 0.4, depth));
            }
            // Moves from the swath's rim inward: their start discs or balls
            // reach uncut ground in a row's first block only.
            for (int k = 0; k < 4; ++k)
            {
                const double x0 = 0.9 + 0.35 * k, y = 5.0 + 0.9 * k;
                moves.push_back(M(x0, y, depth - rimDrop * k, x0 + 4.0, y, depth - rimDrop * k));
            }
            NailCallbackRecorder heard[2];
            for (int k = 0; k < interleaving; ++k)
            {
                RunOptions options;
                options.firstStamp = 100 * run;
                if (run % 2 == 1)
                    options.callback = &heard[0];
                RunMoves(*with[std::size_t(k)], moves, options);
                if (run % 2 == 1)
                    options.callback = &heard[1];
                RunMoves(*without[std::size_t(k)], moves, options);
            }
            EXPECT_TRUE(SameNails(*skipping, *plain));
            ASSERT_EQ(heard[0].reports.size(), heard[1].reports.size());
            for (std::size_t r = 0; r < heard[0].reports.size(); ++r)
            {
                const NailReport& x = heard[0].reports[r];
                const NailReport& y = heard[1].reports[r];
                EXPECT_TRUE(x.nailA == y.nailA && x.nailB == y.nailB && x.first.from == y.first.from &&
                            x.first.to == y.first.to && x.first.kind == y.first.kind)
                    << "report " << r;
            }
            if (run == 3)
            {
                for (auto* stock : {skipping.get(), plain.get()})
                    Raise(*stock, 40, 50, 60, 7.5f);
            }
        }
    }
}
TEST(NailBlockMaxima, FlatLevelPassesOverCutGroundAsWithoutMaxima)
{
    ExpectLevelPassesCutAsWithoutMaxima(ToolShape::FlatEnd, 0.0);
}
TEST(NailBlockMaxima, BallLevelPassesCutAsWithoutMaxima)
{
    ExpectLevelPassesCutAsWithoutMaxima(ToolShape::Ball, 0.01);
}
} // namespace nail_block_maxima_test
