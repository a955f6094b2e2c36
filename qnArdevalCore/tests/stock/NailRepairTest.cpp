// The repair of imported nails by mode, the open-bottom detection and its
// closing on a list surface.
#include "StockTestSupport.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>
#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nail_repair_test
{
using Ardeval::qnvListSurface;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using stocktest::Axis;

// A height with the nail component of its normal: < 0 an entry.
using Element = std::pair<float, float>;

qnvSurfaceElementList Nail(const std::vector<Element>& elements)
{
    qnvSurfaceElementList nail;
    for (const Element& e : elements)
    {
        qnvSurfaceElement element = Ardeval::MakePlainSurfaceElement(e.first, e.second);
        // The stamp marks elements that came from the test; one that the repair builds itself has
        // stamp 0.
        element.vertexData.stamp = 7;
        nail.push_back(element);
    }
    return nail;
}

// qncadcamException 2189 "Can't normalize null vector.".
template <typename F> void ExpectNullVector(F&& call)
{
    // The call runs twice, once for the code and once for the message, so it must fail again on
    // whatever its first failure left behind.
    geometry_test::ExpectCadcamCode(call, 2189);
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Can't normalize null vector.", std::wstring(e.GetMessage()));
    }
}

std::vector<Element> Elements(const qnvSurfaceElementList& nail)
{
    std::vector<Element> out;
    // Height and the third normal component are all that is kept, and these pairs are compared
    // exactly, without a float tolerance.
    for (const qnvSurfaceElement& e : nail)
        out.emplace_back(e.height, e.vertexData.normal[2]);
    return out;
}

TEST(NailRepair, ModesSortPairCloseAndFixNormals)
{
    struct Case
    {
        const char* what;
        int mode;
        std::vector<Element> in, out;
    };
    // Mode 2 sets a missing end off by a millionth of the height, here 3 - 0.000003. At height 0
    // such a step would be nothing, hence the FLT_MIN exit expected further down.
    const float gap = 3.0f - 3.0f * 1e-6f;
    // The mode decides where a missing end goes and whether the nail is cut to length. A lone exit
    // at 5 gets its entry at 0 in mode 0, but one at 3 gets it right beneath in mode 2. Mode 1
    // keeps the nail within 0..H, so 2 to 12 ends at 10, while mode 2 leaves -1 and 12 alone. In
    // each mode the wrong inner normals at 4 and 6 are turned, since entries and exits must
    // alternate by height.
    const std::vector<Case> cases = {
        {"0: a pair stays", 0, {{2, -1}, {5, 1}}, {{2, -1}, {5, 1}}},
        {"0: a lone exit opens at 0", 0, {{5, 1}}, {{0, -1}, {5, 1}}},
        {"0: a lone exit at 0 becomes an entry", 0, {{0, 1}}, {{0, -1}}},
        {"0: a near-duplicate entry goes", 0, {{2, -1}, {2.00005f, -1}, {5, 1}}, {{2, -1}, {5, 1}}},
        {"0: unsorted, entry first at one height", 0, {{5, 1}, {3, 1}, {3, -1}, {1, -1}},
         {{1, -1}, {3, 1}, {3, -1}, {5, 1}}},
        {"0: wrong inner normals", 0, {{2, -1}, {4, -1}, {6, 1}, {8, 1}}, {{2, -1}, {4, 1}, {6, -1}, {8, 1}}},
        {"1: clipped at H", 1, {{2, -1}, {12, 1}}, {{2, -1}, {10, 1}}},
        {"1: negative entry goes to 0", 1, {{-1, -1}, {3, 1}}, {{0, -1}, {3, 1}}},
        {"1: a lone entry closes at H", 1, {{2, -1}}, {{2, -1}, {10, 1}}},
        {"1: wrong inner normals", 1, {{2, -1}, {4, -1}, {6, 1}, {8, 1}}, {{2, -1}, {4, 1}, {6, -1}, {8, 1}}},
        {"2: a lone exit gets an entry just below", 2, {{3, 1}}, {{gap, -1}, {3, 1}}},
        {"2: a lone entry at 0 gets the smallest exit", 2, {{0, -1}}, {{0, -1}, {FLT_MIN, 1}}},
        {"2: positions decide the kinds", 2, {{2, -1}, {4, -1}, {6, 1}, {8, 1}},
         {{2, -1}, {4, 1}, {6, -1}, {8, 1}}},
        {"2: neither clipped nor cut at 0", 2, {{-1, -1}, {12, 1}}, {{-1, -1}, {12, 1}}},
        {"any mode: empty stays", 1, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        qnvSurfaceElementList nail = Nail(c.in);
        nail.Repair(10.0f, c.mode);
        EXPECT_EQ(c.out, Elements(nail));
    }
}

TEST(NailRepair, PairingNormalisesAndBuildsPlainClosingElements)
{
    // |z| = 5e-5 after normalising, at an even position of a forward walk.
    qnvSurfaceElementList nail = Nail({{2, -1}, {4, 1}, {6, 0}});
    // The normal (3, 0, -4) has length 5 and must come out as (0.6, 0, -0.8).
    nail[0].vertexData.normal[0] = 3.0f;
    nail[0].vertexData.normal[2] = -4.0f;
    nail[2].vertexData.normal[0] = 2.0f;
    nail[2].vertexData.normal[2] = 1e-4f;
    nail.Repair(10.0f, 2);
    // Three elements leave the last entry without an exit, so a fourth is added. The size is
    // asserted before nail[3] is read.
    ASSERT_EQ(4u, nail.size());
    EXPECT_FLOAT_EQ(0.6f, nail[0].vertexData.normal[0]);
    EXPECT_FLOAT_EQ(-0.8f, nail[0].vertexData.normal[2]);
    EXPECT_FLOAT_EQ(1.0f, nail[2].vertexData.normal[0]);
    // Position 2 has to be an entry, but its z is +0.00005 after normalising. It gets -0.0001, not
    // merely the opposite sign, and x stays 1.
    EXPECT_EQ(-1e-4f, nail[2].vertexData.normal[2]);
    // The closing exit carries the negated normal and the plain fields.
    const qnvSurfaceElement& closing = nail[3];
    EXPECT_FLOAT_EQ(6.0f + 6e-6f, closing.height);
    EXPECT_LT(6.0f, closing.height);
    EXPECT_FLOAT_EQ(-1.0f, closing.vertexData.normal[0]);
    EXPECT_EQ(1e-4f, closing.vertexData.normal[2]);
    EXPECT_EQ(0, closing.vertexData.stamp);
    EXPECT_EQ(-1, closing.vertexData.deviation);
    EXPECT_EQ(1, closing.vertexData.flag1);
    EXPECT_EQ(7, nail[0].vertexData.stamp);

    // A zero normal throws in mode 2 only.
    for (int mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        qnvSurfaceElementList zero = Nail({{2, -1}, {4, 0}});
        // With z already 0 from Nail, this makes the vector null. Modes 0 and 1 must get by
        // without normalising it.
        zero[1].vertexData.normal[0] = 0.0f;
        zero[1].vertexData.normal[1] = 0.0f;
        if (mode == 2)
            ExpectNullVector([&] { zero.Repair(10.0f, mode); });
        else
            EXPECT_NO_THROW(zero.Repair(10.0f, mode));
    }
}

// A surface of 4 by 3 nails along direction 2, the same component that Elements reads. SetUp
// leaves the cells without elements, and Set gives one cell a nail of its own.
class OpenBottom : public ::testing::Test
{
protected:
    OpenBottom() : surface(Ardeval::qnvCoordinateSelector(2u)) {}
    void SetUp() override { surface.Initialize(Axis(4), Axis(3), 0.0f, 10.0f); }
    void Set(int i, int j, const std::vector<Element>& elements)
    {
        *surface.GetNailForWrite(i, j) = Nail(elements);
    }
    qnvListSurface surface;
};

TEST_F(OpenBottom, DetectedOnlyForATwoByTwoBlockOfSingleElements)
{
    EXPECT_FALSE(surface.HasOpenBottom());
    Set(1, 1, {{7, 1}});
    EXPECT_FALSE(surface.HasOpenBottom()) << "one nail";
    // Cells 1 to 3 of row 1 become single elements, but no 2 by 2 block is complete.
    Set(2, 1, {{7, 1}});
    Set(3, 1, {{7, 1}});
    EXPECT_FALSE(surface.HasOpenBottom()) << "a row one cell wide";
    Set(1, 2, {{7, 1}});
    Set(2, 2, {{2, -1}, {7, 1}});
    EXPECT_FALSE(surface.HasOpenBottom()) << "one of the four holds a pair";
    // This completes the block of cells 1 and 2 in both directions. Its last element is at 6 and
    // the others at 7, so equal heights are no condition.
    Set(2, 2, {{6, 1}});
    EXPECT_TRUE(surface.HasOpenBottom());
}

TEST_F(OpenBottom, ClosingGivesMaterialFromTheBottomOrEmptiesTheNail)
{
    // Initialised again because SetUp uses offset 0, where the closing height and b would be the
    // same number.
    surface.Initialize(Axis(4), Axis(3), 2.0f, 10.0f);
    Set(0, 0, {{7, 1}});
    Set(1, 0, {{7, -1}});
    Set(2, 0, {{7, 0}});
    // The normal now points sideways along x. With z = 0 it is neither entry nor exit, and closing
    // gives it z = 0.0001 to make it an exit.
    surface.GetNailForWrite(2, 0)->front().vertexData.normal[0] = 1.0f;
    Set(3, 0, {{1, 1}});
    Set(0, 1, {{2, -1}, {7, 1}});
    surface.CloseOpenBottom(3.0f); // b = 1 above the base offset 2
    EXPECT_EQ((std::vector<Element>{{1, -1}, {7, 1}}), Elements(*surface.GetNail(0, 0)));
    EXPECT_EQ((std::vector<Element>{{1, -1}, {7, 1}}), Elements(*surface.GetNail(1, 0))) << "turned into an exit";
    EXPECT_EQ((std::vector<Element>{{1, -1}, {7, 1e-4f}}), Elements(*surface.GetNail(2, 0)));
    EXPECT_TRUE(surface.GetNail(3, 0)->empty()) << "b at the element";
    EXPECT_EQ((std::vector<Element>{{2, -1}, {7, 1}}), Elements(*surface.GetNail(0, 1))) << "pairs stay";
    // The untouched cell still points to the shared empty nail: closing must not give it a nail of
    // its own.
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(1, 1));

    Set(0, 2, {{7, 1}});
    // Now b = 9 - 2 = 7, level with the element, so no thickness remains and the nail is emptied
    // instead of closed.
    surface.CloseOpenBottom(9.0f);
    EXPECT_TRUE(surface.GetNail(0, 2)->empty()) << "b = 7";

    Set(1, 2, {{7, 0}});
    ExpectNullVector([&] { surface.CloseOpenBottom(3.0f); });
}

TEST_F(OpenBottom, RepairRunsOverEveryCellAndSharedNailsOnce)
{
    surface.SetAllToDefault(2.0f, 7.0f);
    // Given out of order and past the range: sorting makes it 2, 12, and mode 1 cuts 12 to 10.
    Set(0, 0, {{12, 1}, {2, -1}});
    Set(1, 0, {{5, 1}});
    surface.RepairNails(1);
    EXPECT_EQ((std::vector<Element>{{2, -1}, {10, 1}}), Elements(*surface.GetNail(0, 0)));
    EXPECT_EQ((std::vector<Element>{{0, -1}, {5, 1}}), Elements(*surface.GetNail(1, 0)));
    // Compared by pointer: the repair must leave this cell on the default nail and not give it a
    // copy.
    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(2, 2));
    EXPECT_EQ((std::vector<Element>{{2, -1}, {7, 1}}), Elements(*surface.GetDefaultNail()));
    EXPECT_TRUE(surface.GetEmptyNail()->empty());
}
} // namespace nail_repair_test

namespace nail_repair_test
{
// A surface big enough for the repair to split its cells over threads, with
// random unordered nails (doubles, unpaired ends, poor normals) and a few
// cells on the shared nails.
class ParallelRepair : public ::testing::Test
{
protected:
    static constexpr int kU = 150, kV = 120;
    ParallelRepair() : surface(Ardeval::qnvCoordinateSelector(2u)) {}
    void SetUp() override
    {
        surface.Initialize(Axis(kU), Axis(kV), 0.0f, 10.0f);
        surface.InitDefaultNail(3.0f, 8.0f);
        // The fixed seed makes each SetUp build the same nails, so runs with different modes and
        // thread counts start alike. Unsigned arithmetic wraps by definition, and the shift drops
        // the low bits, which repeat soonest in such a generator and would show in the small
        // remainders taken below.
        std::uint32_t state = 12345u;
        const auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
        for (int j = 0; j < kV; ++j)
            for (int i = 0; i < kU; ++i)
            {
                // Of the ten kinds, 0 leaves the cell empty, 1 points it to the shared default
                // nail and the other eight build a nail of its own.
                const std::uint32_t kind = next() % 10;
                if (kind == 0)
                    continue;
                if (kind == 1)
                {
                    *surface.GetNailSlot(i, j) = const_cast<qnvSurfaceElementList*>(surface.GetDefaultNail());
                    continue;
                }
                std::vector<Element> elements;
                const int count = 1 + int(next() % 5);
                for (int k = 0; k < count; ++k)
                {
                    // Heights run from -2 to 11.99, past both ends of the 0..10 range. A normal of
                    // exactly 0 is replaced by 0.5 below, since a null vector would throw in mode
                    // 2.
                    const float height = float(next() % 1400) * 0.01f - 2.0f;
                    const float normal = float(int(next() % 2001) - 1000) * 0.001f;
                    elements.emplace_back(height, normal == 0.0f ? 0.5f : normal);
                    // About one element in four gets a twin 0.00005 higher, the distance at which
                    // the mode table expects a near-duplicate to go.
                    if (next() % 4 == 0)
                        elements.emplace_back(height + 5e-5f, normal == 0.0f ? 0.5f : normal);
                }
                Set(i, j, elements);
            }
    }
    void Set(int i, int j, const std::vector<Element>& elements)
    {
        *surface.GetNailForWrite(i, j) = Nail(elements);
    }
    // Every nail repaired alone, in a copy: the oracle of the whole surface.
    std::vector<std::vector<Element>> RepairedOneByOne(int mode) const
    {
        std::vector<std::vector<Element>> out;
        for (int j = 0; j < kV; ++j)
            for (int i = 0; i < kU; ++i)
            {
                // Repairing a copy leaves the surface unrepaired for the RepairNails call that
                // follows.
                qnvSurfaceElementList nail = *surface.GetNail(i, j);
                nail.Repair(surface.GetRange(), mode);
                out.push_back(Elements(nail));
            }
        return out;
    }
    std::vector<std::vector<Element>> Cells() const
    {
        // Same order as RepairedOneByOne, i fastest, so cell c is (c % kU, c / kU) in both.
        std::vector<std::vector<Element>> out;
        for (int j = 0; j < kV; ++j)
            for (int i = 0; i < kU; ++i)
                out.push_back(Elements(*surface.GetNail(i, j)));
        return out;
    }
    qnvListSurface surface;
};

TEST_F(ParallelRepair, EveryThreadCountGivesTheNailsRepairedOneByOne)
{
    for (const int mode : {0, 1, 2})
        for (const int threads : {1, 3, 8})
        {
            // RepairNails works in place, so each combination needs fresh nails, and the oracle
            // has to be taken before the repair.
            SetUp();
            const std::vector<std::vector<Element>> expected = RepairedOneByOne(mode);
            surface.RepairNails(mode, threads);
            EXPECT_EQ(expected, Cells()) << "mode " << mode << ", " << threads << " threads";
            EXPECT_EQ((std::vector<Element>{{3, -1}, {8, 1}}), Elements(*surface.GetDefaultNail()));
            EXPECT_TRUE(surface.GetEmptyNail()->empty());
        }
}

// Zero normals in two cells of different threads' runs: the first in cell
// order is reported, and every nail before it is repaired.
TEST_F(ParallelRepair, FailureIsTheFirstFailingCellWithEveryNailBeforeItRepaired)
{
    for (const int threads : {1, 4})
    {
        SetUp();
        // These are cells 6007 and 15003 of 18000. Cut into four equal runs of 4500, they would
        // fall in the second and the fourth.
        const int first = kU * 40 + 7, second = kU * 100 + 3;
        for (const int cell : {first, second})
        {
            qnvSurfaceElementList& nail = *surface.GetNailForWrite(cell % kU, cell / kU);
            nail = Nail({{4, -1}, {6, 1}});
            nail[0].vertexData.normal[2] = 0.0f;
        }
        std::vector<std::vector<Element>> oracle;
        // The oracle ends before the first failing cell; the state of the cells behind it is left
        // open.
        for (int cell = 0; cell < first; ++cell)
        {
            qnvSurfaceElementList nail = *surface.GetNail(cell % kU, cell / kU);
            nail.Repair(surface.GetRange(), 2);
            oracle.push_back(Elements(nail));
        }
        // ExpectNullVector would run the repair a second time, over nails the first run has
        // already changed.
        geometry_test::ExpectCadcamCode([&] { surface.RepairNails(2, threads); }, 2189);
        const std::vector<std::vector<Element>> after = Cells();
        for (int cell = 0; cell < first; ++cell)
            ASSERT_EQ(oracle[std::size_t(cell)], after[std::size_t(cell)])
                << "cell " << cell << ", " << threads << " threads";
    }
}
} // namespace nail_repair_test
